/*
 * A stereo tape-style echo works in place on the caller's buffers: one delay line takes the mono
 * sum of the input, two modulated taps read it, and low-pass filters and a tanh curve shape what
 * they read. The filtered left tap also goes through a DC blocker and back into the line as
 * feedback. Setters store clamped values and mark the targets dirty; the next active process()
 * turns them into glide targets and picks a path. Blocks with no glide or fade in progress take a
 * vector path, others go sample by sample, and both carry the same states from block to block.
 * prepare() sets the rate-dependent coefficients and has to run before process().
 */
#include "dsp/AnalogDelay.h"

#include "dsp/LaneMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zib::dsp
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
constexpr float kMaxHighCutHz = 7500.0f;
constexpr float kHighCutWarmthBase = 0.16f; // 7500 Hz * 0.16 = 1200 Hz at full warmth
constexpr float kMaxToneFraction = 0.45f;
// Drive is 1 + 2.5 * warmth, so it runs from 1.0 to 3.5 and never falls below 1, which keeps the
// division by it harmless.
constexpr float kDrivePerWarmth = 2.5f;
constexpr float kHissFloor = 0.0002f;
constexpr float kHissPerWarmth = 0.0008f;
constexpr std::uint32_t kLcgMultiplier = 1664525u;
constexpr std::uint32_t kLcgIncrement = 1013904223u;
constexpr float kInvTwoPow31 = 1.0f / 2147483648.0f;
// The threshold as raw bits: for finite floats with the sign removed, integer order is the same as
// float order, so the vector path can test for tiny values with integer compares.
constexpr std::int32_t kTinyBits = std::bit_cast<std::int32_t> (kTinyStateF);

// Clamping the delay first keeps the four-point read inside the line's allowed range;
// readLineLanes applies the same limits, so both paths read alike.
inline float readLine (const float* line, int w, float d) noexcept
{
    return readCubic (line, AnalogDelay::kLineSize, w,
                      std::clamp (d, AnalogDelay::kMinReadDelay, AnalogDelay::kMaxReadDelay));
}

// Takes off at most one turn, so it suits a phase in 0..1 advanced by less than a whole turn per
// sample.
inline float wrapPhase (float phase) noexcept { return phase >= 1.0f ? phase - 1.0f : phase; }

// The tone filters (two poles a side) and the DC blocker on the left, each
// state flushed when tiny.
[[gnu::always_inline]] inline void toneAndDcStep (float readL, float readR, float k, float dcCoef, float& l1, float& l2,
                                                  float& r1, float& r2, float& dc, float& dcLast) noexcept
{
    // The order matters: the second pole takes the value the first has just produced, and the DC
    // blocker takes the new second pole. Swapping the lines would add a sample of delay between
    // stages.
    l1 = flushTiny (l1 + (readL - l1) * k);
    l2 = flushTiny (l2 + (l1 - l2) * k);
    r1 = flushTiny (r1 + (readR - r1) * k);
    r2 = flushTiny (r2 + (r1 - r2) * k);
    // A one-pole high-pass: it adds the change in l2 and then decays by dcCoef. With a constant l2
    // the change is zero and the output dies away, so an offset cannot build up round the feedback
    // loop.
    dc = flushTiny (dcCoef * (dc + l2 - dcLast));
    dcLast = l2;
}
} // namespace

// The cutoff falls exponentially with warmth, in equal ratios for equal steps: 0 gives 7500 Hz,
// 0.5 gives 7500 * 0.4 = 3000 Hz and 1 gives 1200 Hz. Values outside 0..1 get the nearer end.
float AnalogDelay::highCutHz (float w) noexcept
{
    if (w < 0.0f)
        return kMaxHighCutHz;
    return kMaxHighCutHz * std::pow (kHighCutWarmthBase, std::min (w, 1.0f));
}

// A rate that is zero, negative or NaN falls back to 48 kHz, so the divisions below stay defined.
// It ends in reset(), so any sounding echo is lost, while the control settings are kept.
void AnalogDelay::prepare (float rate) noexcept
{
    sampleRate = rate > 0.0f ? rate : kDefaultRate;
    const float coef = onePoleCoef (sampleRate, kGlideSeconds);
    for (auto* glide : { &feedbackGlide, &toneGlide, &driveGlide, &dryGlide, &wetGlide, &wobbleGlide, &inputGlide,
                         &noiseGlide })
        glide->coef = coef;
    // The share of the remaining distance the delay covers per sample; after kSlideSeconds about
    // 63% of a jump in delay time is done.
    delayCoef = 1.0f - std::exp (-1.0f / (sampleRate * kSlideSeconds));
    wowInc = kWowHz / sampleRate;
    flutterInc = kFlutterHz / sampleRate;
    dcCoef = std::exp (-kDcRadiansPerSecond / sampleRate);
    fadeStep = 1.0f / (sampleRate * kFadeSeconds);
    targetsDirty = true;
    reset();
}

// Empties the sound held in the loop and the filters. The glides, fade, modulation phases, delay
// length and noise state stay as they are, so it can be called between blocks without moving a
// control.
void AnalogDelay::clearLine() noexcept
{
    std::fill (line, line + kLineSize, 0.0f);
    position = 0;
    feedbackSample = 0.0f;
    toneL1 = toneL2 = toneR1 = toneR2 = 0.0f;
    dcPrev = dcOut = 0.0f;
}

void AnalogDelay::landGlides() noexcept
{
    for (auto* glide : { &feedbackGlide, &toneGlide, &driveGlide, &dryGlide, &wetGlide, &wobbleGlide, &inputGlide,
                         &noiseGlide })
        glide->land();
}

// The targets are worked out before the glides land, because landing takes whatever target is
// current. The fade jumps to its end value too, so the next block starts settled. The noise state
// is left running.
void AnalogDelay::reset() noexcept
{
    clearLine();
    updateTargets();
    landGlides();
    delaySamples = targetDelaySamples;
    wowPhase = flutterPhase = 0.0f;
    fade = enabled ? 1.0f : 0.0f;
    glidesReady = true;
    targetsDirty = false;
}

void AnalogDelay::updateTargets() noexcept
{
    const float fs = sampleRate;
    // Freeze recirculates the loop at a feedback gain of 1 and glides the new input to silence.
    // The stored feedback is untouched and comes back when freeze is switched off; the hiss gain
    // does not depend on freeze.
    feedbackGlide.target = freeze ? 1.0f : feedback;
    inputGlide.target = freeze ? 0.0f : 1.0f;
    // Turns the cutoff into a one-pole coefficient. The cutoff is held to 0.45 of the sample rate:
    // at 8 kHz, the 7500 Hz of zero warmth becomes 3600 Hz.
    toneGlide.target = 1.0f - std::exp (-kTwoPiF * std::min (kMaxToneFraction * fs, highCutHz (warmth)) / fs);
    driveGlide.target = 1.0f + kDrivePerWarmth * warmth;
    noiseGlide.target = kHissFloor + kHissPerWarmth * warmth;
    // Dry and wet both stand at full level at mix 0.5, and beyond the middle one of them falls:
    // mix 0.25 gives dry 1 and wet 0.5, mix 0.75 gives dry 0.5 and wet 1.
    dryGlide.target = std::min (2.0f * (1.0f - mix), 1.0f);
    wetGlide.target = std::min (2.0f * mix, 1.0f);
    wobbleGlide.target = wobble;
    // The longest base delay leaves kModulationRoom seconds free, since wow and flutter only
    // lengthen the delay from here.
    targetDelaySamples = std::min (fs * timeSec, kMaxDelayBase - kModulationRoom * fs);
    targetsDirty = false;
}

// Switching on after a complete fade-out starts from an empty line and makes the next process()
// jump to the current settings. Switching back on during a fade-out keeps the echoes and fades up
// from the present level. The test needs the old value of enabled, so the assignment comes last.
void AnalogDelay::setEnabled (bool on) noexcept
{
    if (on && ! enabled && fade <= 0.0f)
    {
        clearLine();
        glidesReady = false;
    }
    enabled = on;
}

void AnalogDelay::setTime (float seconds) noexcept
{
    // The delay does not jump to the new time: process() slides towards it sample by sample,
    // unless the glides are waiting to be landed.
    timeSec = std::clamp (seconds, kMinTime, kMaxTime);
    targetsDirty = true;
}

void AnalogDelay::setFeedback (float fb) noexcept
{
    feedback = std::clamp (fb, 0.0f, kMaxFeedback);
    targetsDirty = true;
}

void AnalogDelay::setWarmth (float w) noexcept
{
    warmth = std::clamp (w, 0.0f, 1.0f);
    targetsDirty = true;
}

void AnalogDelay::setWobble (float w) noexcept
{
    wobble = std::clamp (w, 0.0f, 1.0f);
    targetsDirty = true;
}

void AnalogDelay::setMix (float m) noexcept
{
    mix = std::clamp (m, 0.0f, 1.0f);
    targetsDirty = true;
}

void AnalogDelay::setFreeze (bool on) noexcept
{
    freeze = on;
    targetsDirty = true;
}

namespace
{
// noise() without a call per sample on the audio path.
inline float nextNoise (std::int32_t& state) noexcept
{
    // The arithmetic is unsigned because the product is meant to wrap modulo 2^32; overflow in a
    // signed type would be undefined.
    const auto next = static_cast<std::uint32_t> (state) * kLcgMultiplier + kLcgIncrement;
    state = static_cast<std::int32_t> (next);
    // Read as a signed number, the state spans -2^31 to 2^31 - 1, which scales to the range -1 to
    // 1.
    return static_cast<float> (state) * kInvTwoPow31;
}

// Settled stretches on vector lanes: four floats on SSE2, eight on AVX2 and
// AVX-512. Each lane does the scalar code's IEEE operations in its order.
using lanes::loadLanes;
using lanes::Octet;
using lanes::OctetMask;
using lanes::Quad;
using lanes::QuadMask;
using lanes::storeLanes;

// Pairs a float vector with the integer vector of the same width and its lane count, so the code
// below is written once for four and eight lanes.
template <typename V>
struct LaneTraits;
template <>
struct LaneTraits<Quad>
{
    using Mask = QuadMask;
    static constexpr int size = 4;
};
template <>
struct LaneTraits<Octet>
{
    using Mask = OctetMask;
    static constexpr int size = 8;
};
template <typename V>
using MaskOf = typename LaneTraits<V>::Mask;

// A bitwise choice: mask lanes have to be all ones or all zeros, as vector comparisons give them.
// The result is assigned after both inputs are read, so it may be the same variable as one of
// them.
template <typename V>
[[gnu::always_inline]] inline void select (const MaskOf<V>& mask, const V& yes, const V& no, V& result) noexcept
{
    using M = MaskOf<V>;
    result = reinterpret_cast<V> ((reinterpret_cast<M> (yes) & mask) | (reinterpret_cast<M> (no) & ~mask));
}

template <typename M>
[[gnu::always_inline]] inline void laneIndices (M& indices) noexcept
{
    for (int l = 0; l < static_cast<int> (sizeof (M) / sizeof (std::int32_t)); ++l)
        indices[l] = l;
}

// Two overloads under one name let the templates reach the tanh that fits their vector type.
[[gnu::always_inline]] inline void tanhLanes (const Quad& x, Quad& result) noexcept { result = lanes::tanhQuad (x); }
[[gnu::always_inline]] inline void tanhLanes (const Octet& x, Octet& result) noexcept { lanes::tanhOctet (x, result); }

// std::floor: truncation steps down for negative fractions; magnitudes from
// 2^23 up (and NaN) are their own floor.
template <typename V>
[[gnu::always_inline]] inline void floorLanes (const V& y, V& result) noexcept
{
    using M = MaskOf<V>;
    const V truncated = __builtin_convertvector (__builtin_convertvector (y, M), V);
    // Where truncation went up, the mask lets the bits of 1.0 through and one is subtracted: -0.3
    // truncates to 0, which is greater, and becomes -1. Elsewhere 0.0 is subtracted.
    const V down = truncated - reinterpret_cast<V> (reinterpret_cast<M> (V {} + 1.0f) & (truncated > y));
    const V magnitude = reinterpret_cast<V> (reinterpret_cast<M> (y) & 0x7fffffff);
    // Large values may not fit the integer conversion above, so their lanes take y itself. NaN
    // fails the comparison and passes through the same way.
    select<V> (magnitude < 8388608.0f, down, y, result);
}

// sinTwoPi, folded and summed as the scalar one.
template <typename V>
[[gnu::always_inline]] inline void sinTwoPiLanes (const V& phase, V& result) noexcept
{
    V whole;
    floorLanes<V> (phase + 0.5f, whole);
    // x is the phase less its nearest whole turn, about -0.5 to 0.5. The folds then mirror it into
    // a quarter turn either side of zero: phase 0.7 gives -0.3, which folds to -0.2 and has the
    // same sine. A phase above 1, as in the cosine's added quarter turn, needs no wrapping first.
    const V x = phase - whole;
    V folded;
    select<V> (x < -0.25f, -0.5f - x, x, folded);
    select<V> (x > 0.25f, 0.5f - x, folded, folded);
    const V a = kTwoPiF * folded;
    const V a2 = a * a;
    // Taylor coefficients of the sine up to the eleventh power; the fold keeps the angle within
    // about pi/2, where so few terms suffice.
    constexpr float c3 = -1.0f / 6.0f, c5 = 1.0f / 120.0f, c7 = -1.0f / 5040.0f, c9 = 1.0f / 362880.0f,
                    c11 = -1.0f / 39916800.0f;
    result = a * (1.0f + a2 * (c3 + a2 * (c5 + a2 * (c7 + a2 * (c9 + a2 * c11)))));
}

// readLine on lanes: lane l reads at delay[l] behind write position w[l].
// Reads of neighbouring samples at the same whole delay are neighbours in
// the line and load as vectors; otherwise each lane gathers its own four.
template <typename V>
[[gnu::always_inline]] inline void readLineLanes (const float* line, const MaskOf<V>& w, const V& delay, V& result) noexcept
{
    using M = MaskOf<V>;
    constexpr int n = LaneTraits<V>::size;
    constexpr int size = AnalogDelay::kLineSize;
    V d;
    select<V> (delay < AnalogDelay::kMinReadDelay, V {} + AnalogDelay::kMinReadDelay, delay, d);
    select<V> (AnalogDelay::kMaxReadDelay < d, V {} + AnalogDelay::kMaxReadDelay, d, d);
    // The delay splits into whole samples p and a fraction f; the read then falls between p and p
    // + 1 samples back.
    const M p = __builtin_convertvector (d, M);
    const V f = d - __builtin_convertvector (p, V);
    M base = w - p;
    // The comparison mask is all ones where the index is negative, so size is added just there: w
    // = 3 and p = 10 give -7, which becomes size - 7.
    base += (base < 0) & size;
    M indices;
    laneIndices (indices);
    V ym1, y0, y1, y2;
    const int first = base[0];
    // The direct loads touch first - 2 up to first + n, so both ends have to lie inside the line,
    // and each lane's index has to follow the one before it. A wrap or a change in whole delay
    // between lanes fails this test.
    if (first >= 2 && first + n < size && ! lanes::anySet (base != first + indices))
    {
        loadLanes (line + first + 1, ym1);
        loadLanes (line + first, y0);
        loadLanes (line + first - 1, y1);
        loadLanes (line + first - 2, y2);
    }
    else
    {
        // Each neighbour wraps on its own, because one lane's four points may straddle the line's
        // end.
        M after = base + 1, before = base - 1, twoBefore = base - 2;
        after -= (after >= size) & size;
        before += (before < 0) & size;
        twoBefore += (twoBefore < 0) & size;
        for (int l = 0; l < n; ++l)
        {
            ym1[l] = line[after[l]];
            y0[l] = line[base[l]];
            y1[l] = line[before[l]];
            y2[l] = line[twoBefore[l]];
        }
    }
    // A cubic through y0 and y1, with ym1 and y2 shaping the slopes: f = 0 gives y0 exactly, and f
    // = 1 works out to y1, the older sample. Delay 10.25 thus lies a quarter of the way from 10 to
    // 11 samples back.
    const V c1 = 0.5f * (y1 - ym1);
    const V c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const V c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    result = y0 + f * (c1 + f * (c2 + f * c3));
}

// A settled block (no glide moving, the fade at rest), in passes: the
// modulation of a whole pass first, on lanes; then, when no read of the pass
// reaches back into it, the reads on lanes, the recursive filters sample by
// sample, and the line's writes at the pass's end; otherwise the per-sample
// order. The curves of the feedback and the output taps run on lanes last.
template <typename V>
[[gnu::always_inline]] inline void processSettled (AnalogDelay& d, float* left, float* right, int count) noexcept
{
    using M = MaskOf<V>;
    constexpr int n = LaneTraits<V>::size;
    constexpr int size = AnalogDelay::kLineSize;
    constexpr int kPass = 64;
    // Rounding a pass up to whole vectors must not overrun the kPass-sized buffers.
    static_assert (kPass % n == 0);

    const float fb = d.feedbackGlide.value, k = d.toneGlide.value, v = d.driveGlide.value, m = d.wobbleGlide.value,
                inGain = d.inputGlide.value, noiseGain = d.noiseGlide.value, fade = d.fade;
    // Dividing by the drive after the tanh leaves quiet signals near unity gain and holds loud
    // ones to about 1 / v, or 0.29 at the full drive of 3.5.
    const float invDrive = 1.0f / v;
    // The dry gain moves from 1 to the glide's value as the fade rises, so a faded-out effect
    // leaves the input at full level.
    const float dryGain = 1.0f + (d.dryGlide.value - 1.0f) * fade, wetGain = d.wetGlide.value * fade;
    const float wowDepth = AnalogDelay::kWowDepthSeconds * d.sampleRate;
    const float flutterDepth = AnalogDelay::kFlutterDepthSeconds * d.sampleRate;
    // The greatest combined swing of wow and flutter. Adding it to the base makes the modulated
    // delay run from slide to slide + 2 * offset, never shorter than the set time.
    const float offset = m * (wowDepth + flutterDepth);
    const float target = d.targetDelaySamples, delayCoef = d.delayCoef, dcCoef = d.dcCoef;
    float* const line = d.line;
    // The recursive states live in locals: the line and output writes could
    // otherwise alias them and force a trip through memory every sample.
    float slide = d.delaySamples, wow = d.wowPhase, flutterAt = d.flutterPhase;
    float tL1 = d.toneL1, tL2 = d.toneL2, tR1 = d.toneR1, tR2 = d.toneR2, dc = d.dcOut, dcLast = d.dcPrev;
    float fbSample = d.feedbackSample;
    std::int32_t pos = d.position, noiseState = d.noiseState;
    M indices;
    laneIndices (indices);

    for (int passStart = 0; passStart < count; passStart += kPass)
    {
        const int passLength = std::min (kPass, count - passStart);
        // Rounds up to whole vectors: 10 samples become 12 with four lanes and 16 with eight. The
        // surplus lanes are padded and their results are not used.
        const int lanesLength = (passLength + n - 1) / n * n;
        alignas (64) float slideAt[kPass], wowAt[kPass], flutterPhaseAt[kPass];
        // Once the slide stops moving it never moves again.
        if (slide + (target - slide) * delayCoef == slide)
            std::fill (slideAt, slideAt + lanesLength, slide);
        else
            for (int j = 0; j < lanesLength; ++j)
                slideAt[j] = j < passLength ? (slide += (target - slide) * delayCoef) : slide;
        for (int j = 0; j < passLength; ++j)
        {
            wow = wrapPhase (wow + d.wowInc);
            flutterAt = wrapPhase (flutterAt + d.flutterInc);
            wowAt[j] = wow;
            flutterPhaseAt[j] = flutterAt;
        }
        std::fill (wowAt + passLength, wowAt + lanesLength, wow);
        std::fill (flutterPhaseAt + passLength, flutterPhaseAt + lanesLength, flutterAt);

        alignas (64) float delayL[kPass], delayR[kPass];
        M near {};
        for (int j = 0; j < lanesLength; j += n)
        {
            V slideV, wowV, flutterV, sinWow, cosWow, sinFlutter;
            loadLanes (slideAt + j, slideV);
            loadLanes (wowAt + j, wowV);
            loadLanes (flutterPhaseAt + j, flutterV);
            sinTwoPiLanes<V> (flutterV, sinFlutter);
            sinTwoPiLanes<V> (wowV, sinWow);
            sinTwoPiLanes<V> (wowV + 0.25f, cosWow);
            const V flutter = flutterDepth * sinFlutter;
            const V base = slideV + offset;
            const V dL = base + m * (wowDepth * sinWow + flutter);
            const V dR = base + m * (wowDepth * cosWow + flutter);
            storeLanes (delayL + j, dL);
            storeLanes (delayR + j, dR);
            // 65 is the least delay that keeps a full pass clear of itself. The cubic also reads
            // one sample newer than the whole delay, so the last sample, at index 63, reaches
            // index 63 - 65 + 1 = -1, just before the pass.
            constexpr float kFar = static_cast<float> (kPass + 1);
            // Padding lanes are masked out so they cannot force the slow path. The test is negated
            // so that a NaN delay counts as near.
            near |= ~((dL >= kFar) & (dR >= kFar)) & (indices < passLength - j);
        }

        alignas (64) float inL[kPass], inR[kPass], toneOutL[kPass], toneOutR[kPass], fed[kPass];
        if (! lanes::anySet (near))
        {
            // No read of the pass reaches back into it: the writes wait for
            // the pass's end and every sample still reads what it read before.
            alignas (64) float readL[kPass], readR[kPass], fresh[kPass];
            for (int j = 0; j < lanesLength; j += n)
            {
                M w = pos + j + indices;
                // pos is below size and a pass is short, so one subtraction brings the write
                // positions back into the line.
                w -= (w >= size) & size;
                V dL, dR, rL, rR;
                loadLanes (delayL + j, dL);
                loadLanes (delayR + j, dR);
                readLineLanes<V> (line, w, dL, rL);
                readLineLanes<V> (line, w, dR, rR);
                storeLanes (readL + j, rL);
                storeLanes (readR + j, rR);
            }
            // flushTiny leaves every value but those below kTinyStateF in
            // magnitude (zero aside) as it is: the filters run without it,
            // and again with it in the rare pass where a value lands there.
            // That takes the flush off the chain from sample to sample.
            alignas (64) float firstL[kPass], firstR[kPass];
            // Kept so that the filters can be run again from the same point if a tiny value turns
            // up.
            const float startL1 = tL1, startL2 = tL2, startR1 = tR1, startR2 = tR2, startDc = dc, startDcLast = dcLast;
            for (int j = 0; j < passLength; ++j)
            {
                tL1 = tL1 + (readL[j] - tL1) * k;
                tL2 = tL2 + (tL1 - tL2) * k;
                tR1 = tR1 + (readR[j] - tR1) * k;
                tR2 = tR2 + (tR1 - tR2) * k;
                dc = dcCoef * (dc + tL2 - dcLast);
                dcLast = tL2;
                const float L = left[passStart + j];
                const float R = right != nullptr ? right[passStart + j] : L;
                // The line's new content without its feedback, which is added on lanes once the
                // curve has been applied.
                fresh[j] = fade * (inGain * 0.5f * (L + R) + noiseGain * nextNoise (noiseState));
                firstL[j] = tL1;
                firstR[j] = tR1;
                fed[j] = dc;
                toneOutL[j] = tL2;
                toneOutR[j] = tR2;
                inL[j] = L;
                inR[j] = R;
            }
            // Zero padding gives the surplus lanes defined values, and plain zero does not count
            // as tiny below.
            for (float* a : { firstL, firstR, fed, fresh, toneOutL, toneOutR, inL, inR })
                std::fill (a + passLength, a + lanesLength, 0.0f);
            M tiny {};
            for (int j = 0; j < lanesLength; j += n)
                for (const float* a : { firstL, firstR, fed, toneOutL, toneOutR })
                {
                    V x;
                    loadLanes (a + j, x);
                    const M bits = reinterpret_cast<M> (x);
                    // Finds nonzero bits whose magnitude is under the threshold. A negative zero
                    // also matches, which merely sends the pass through the second run.
                    tiny |= (bits != 0) & ((bits & 0x7fffffff) < kTinyBits);
                }
            if (lanes::anySet (tiny))
            {
                // The rerun repeats the filters and nothing else. The noise was drawn in the first
                // run and stays in fresh, so the generator still advances once per sample.
                tL1 = startL1, tL2 = startL2, tR1 = startR1, tR2 = startR2, dc = startDc, dcLast = startDcLast;
                for (int j = 0; j < passLength; ++j)
                {
                    toneAndDcStep (readL[j], readR[j], k, dcCoef, tL1, tL2, tR1, tR2, dc, dcLast);
                    fed[j] = dc;
                    toneOutL[j] = tL2;
                    toneOutR[j] = tR2;
                }
            }
            for (int j = 0; j < lanesLength; j += n)
            {
                V x, y;
                loadLanes (fed + j, x);
                tanhLanes (v * x, y);
                y *= invDrive;
                storeLanes (fed + j, y);
                loadLanes (fresh + j, x);
                // fed now holds the shaped feedback, and fresh becomes what the line stores:
                // feedback gain times that, plus the input and hiss.
                storeLanes (fresh + j, fb * y + x);
            }
            // Splits the write at the line's end: with pos = size - 10 and 64 samples, 10 go to
            // the end and 54 to the front. Without a wrap the second copy has length zero.
            const int firstRun = std::min (passLength, size - pos);
            std::memcpy (line + pos, fresh, sizeof (float) * static_cast<size_t> (firstRun));
            std::memcpy (line, fresh + firstRun, sizeof (float) * static_cast<size_t> (passLength - firstRun));
            pos += passLength;
            if (pos >= size)
                pos -= size;
            fbSample = fed[passLength - 1];
        }
        else
        {
            // A read here may need a sample written earlier in this pass, so each write has to
            // land in the line before the next sample's reads.
            for (int j = 0; j < passLength; ++j)
            {
                const float readL = readLine (line, pos, delayL[j]);
                const float readR = readLine (line, pos, delayR[j]);
                toneAndDcStep (readL, readR, k, dcCoef, tL1, tL2, tR1, tR2, dc, dcLast);
                const float L = left[passStart + j];
                const float R = right != nullptr ? right[passStart + j] : L;
                fbSample = fastTanh (v * dc) * invDrive;
                line[pos] = fb * fbSample + fade * (inGain * 0.5f * (L + R) + noiseGain * nextNoise (noiseState));
                if (++pos >= size)
                    pos = 0;
                toneOutL[j] = tL2;
                toneOutR[j] = tR2;
                inL[j] = L;
                inR[j] = R;
            }
            for (float* a : { toneOutL, toneOutR, inL, inR })
                std::fill (a + passLength, a + lanesLength, 0.0f);
        }

        // The output taps.
        for (int j = 0; j < lanesLength; j += n)
        {
            V toneL, toneR, tapL, tapR, L, R;
            loadLanes (toneOutL + j, toneL);
            loadLanes (toneOutR + j, toneR);
            // The taps use the tone filters' output from before the DC blocker, with the same
            // drive as the feedback.
            tanhLanes (v * toneL, tapL);
            tanhLanes (v * toneR, tapR);
            tapL *= invDrive;
            tapR *= invDrive;
            loadLanes (inL + j, L);
            if (right != nullptr)
            {
                loadLanes (inR + j, R);
                storeLanes (inL + j, L * dryGain + wetGain * tapL);
                storeLanes (inR + j, R * dryGain + wetGain * tapR);
            }
            else
                storeLanes (inL + j, L * dryGain + wetGain * 0.5f * (tapL + tapR));
        }
        // The mix was made in the scratch buffers, and just the real samples are copied out, so
        // padding never reaches the caller's memory past count.
        std::memcpy (left + passStart, inL, sizeof (float) * static_cast<size_t> (passLength));
        if (right != nullptr)
            std::memcpy (right + passStart, inR, sizeof (float) * static_cast<size_t> (passLength));
    }

    d.delaySamples = slide;
    d.wowPhase = wow;
    d.flutterPhase = flutterAt;
    d.toneL1 = tL1;
    d.toneL2 = tL2;
    d.toneR1 = tR1;
    d.toneR2 = tR2;
    d.dcOut = dc;
    d.dcPrev = dcLast;
    d.feedbackSample = fbSample;
    d.position = pos;
    d.noiseState = noiseState;
}

void processSettledBaseline (AnalogDelay& d, float* left, float* right, int count) noexcept
{
    processSettled<Quad> (d, left, right, count);
}

#if ZIB_VECTOR_DISPATCH
// processSettled is forced inline, so its body is compiled here with this function's instruction
// set; the caller has to know that the processor supports it.
ZIB_TARGET_AVX2 void processSettledAvx2 (AnalogDelay& d, float* left, float* right, int count) noexcept
{
    processSettled<Octet> (d, left, right, count);
}

// Still eight lanes: this build differs from the AVX2 one in the instructions available, not in
// the vector type.
ZIB_TARGET_AVX512 void processSettledAvx512 (AnalogDelay& d, float* left, float* right, int count) noexcept
{
    processSettled<Octet> (d, left, right, count);
}
#endif

// The width is looked up per block; without dispatch, or on a baseline processor, the four-lane
// version runs.
void processSettledAtWidth (AnalogDelay& d, float* left, float* right, int count) noexcept
{
#if ZIB_VECTOR_DISPATCH
    switch (vectorWidth())
    {
        case VectorWidth::Avx512: return processSettledAvx512 (d, left, right, count);
        case VectorWidth::Avx2: return processSettledAvx2 (d, left, right, count);
        case VectorWidth::Baseline: break;
    }
#endif
    processSettledBaseline (d, left, right, count);
}
} // namespace

// Advances the same state as the audio path, so a call from outside shifts the hiss that follows.
float AnalogDelay::noise() noexcept { return nextNoise (noiseState); }

// Works in place. A null right means mono: the left input feeds the line alone and the two taps
// are averaged into left. A null left does nothing.
void AnalogDelay::process (float* left, float* right, int count) noexcept
{
    if (left == nullptr || (! enabled && fade <= 0.0f))
        return;

    if (targetsDirty)
        updateTargets();
    // The first block after switching on from silence starts at the current settings, with no
    // audible slide from old ones. It has to follow updateTargets() so that it lands on fresh
    // values.
    if (! glidesReady)
    {
        landGlides();
        delaySamples = targetDelaySamples;
        glidesReady = true;
    }

    const float fadeTarget = enabled ? 1.0f : 0.0f;
    TwoStageGlide* const glides[] = { &feedbackGlide, &toneGlide, &driveGlide, &dryGlide,
                                      &wetGlide,      &wobbleGlide, &inputGlide, &noiseGlide };
    // Settled controls are read once per block instead of stepped per sample
    // (a landed glide steps onto itself, so the reference paths step them).
    if (! referencePaths() && fade == fadeTarget
        && std::all_of (std::begin (glides), std::end (glides), [] (const TwoStageGlide* g) { return g->landed(); }))
        processSettledAtWidth (*this, left, right, count);
    else
        processGliding (left, right, count, fadeTarget);

    // Checked once per block, after the output is written: a NaN or infinity in any of the three
    // makes the sum non-finite, and left in the loop it would circulate for good. Clearing lets
    // the next block start from silence.
    if (! std::isfinite (feedbackSample + toneL2 + toneR2) || std::fabs (toneL2) > kRunawayLevel)
        clearLine();
    else if (! enabled && fade <= 0.0f)
        clearLine();
}

// The sample-by-sample path steps the glides and the fade as it goes, so it handles moving
// controls; settled ones come through it unchanged.
void AnalogDelay::processGliding (float* left, float* right, int count, float fadeTarget) noexcept
{
    const float wowDepth = kWowDepthSeconds * sampleRate;
    const float flutterDepth = kFlutterDepthSeconds * sampleRate;
    // The recursive states live in locals through the loop: the line and
    // output writes could otherwise alias them and force a trip through
    // memory every sample.
    float slide = delaySamples, wow = wowPhase, flutterAt = flutterPhase;
    float tL1 = toneL1, tL2 = toneL2, tR1 = toneR1, tR2 = toneR2, dc = dcOut, dcLast = dcPrev, fbSample = feedbackSample;
    std::int32_t pos = position;
    for (int i = 0; i < count; ++i)
    {
        // A linear fade that stops exactly on its target: min and max cut off the last step's
        // overshoot, and a fade already there stays put.
        fade = fade < fadeTarget ? std::min (fade + fadeStep, fadeTarget) : std::max (fade - fadeStep, fadeTarget);
        const float fb = feedbackGlide.step();
        const float k = toneGlide.step();
        const float v = driveGlide.step();
        const float dry = dryGlide.step();
        const float wet = wetGlide.step();
        const float m = wobbleGlide.step();
        const float inGain = inputGlide.step();
        const float n = noiseGlide.step();
        const float invDrive = 1.0f / v;

        // A sliding delay time bends the pitch like a tape machine.
        slide += (targetDelaySamples - slide) * delayCoef;
        wow = wrapPhase (wow + wowInc);
        flutterAt = wrapPhase (flutterAt + flutterInc);

        const float flutter = flutterDepth * sinTwoPi (flutterAt);
        // Offsetting by the full depth keeps the delay at or above delaySamples.
        const float base = slide + m * (wowDepth + flutterDepth);
        const float delayL = base + m * (wowDepth * sinTwoPi (wow) + flutter);
        const float delayR = base + m * (wowDepth * cosTwoPi (wow) + flutter);

        const float readL = readLine (line, pos, delayL);
        const float readR = readLine (line, pos, delayR);
        toneAndDcStep (readL, readR, k, dcCoef, tL1, tL2, tR1, tR2, dc, dcLast);
        fbSample = fastTanh (v * dc) * invDrive;

        const float L = left[i];
        const float R = right != nullptr ? right[i] : L;
        const float F = fade;

        // Both taps are read before this write, and the position moves on after it. The fade
        // scales the input and hiss but not the feedback, so a fade-out stops feeding the loop
        // while its echoes go on circulating under the falling wet level.
        line[pos] = fb * fbSample + F * (inGain * 0.5f * (L + R) + n * nextNoise (noiseState));
        if (++pos >= kLineSize)
            pos = 0;

        const float S = 1.0f + (dry - 1.0f) * F;
        const float tapL = fastTanh (v * tL2) * invDrive;
        const float tapR = fastTanh (v * tR2) * invDrive;
        if (right != nullptr)
        {
            left[i] = L * S + wet * F * tapL;
            right[i] = R * S + wet * F * tapR;
        }
        else
            left[i] = L * S + wet * F * 0.5f * (tapL + tapR);
    }

    // The fade and the glides were stepped in the members themselves; the states held in locals
    // have to be stored here for the next block, whichever path it takes.
    delaySamples = slide;
    wowPhase = wow;
    flutterPhase = flutterAt;
    toneL1 = tL1;
    toneL2 = tL2;
    toneR1 = tR1;
    toneR2 = tR2;
    dcOut = dc;
    dcPrev = dcLast;
    feedbackSample = fbSample;
    position = pos;
}
} // namespace zib::dsp
