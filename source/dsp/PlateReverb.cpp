/*
 * Adds a reverb tail in place by sending the mono input through a low cut, a pre-delay and four
 * diffusers into a tank of two cross-fed halves, whose delay lines are then tapped for left and
 * right. Setters store clamped values and mark the targets dirty; process refreshes the targets,
 * and the current values glide towards them sample by sample. All lines share one buffer, each
 * with its own offset and write position. With the room scale and pre-delay standing still, taps
 * are read in blocks, otherwise per sample. After enough silence the tank is cleared and rests.
 * prepare sets the sample rate and resets everything, so it belongs before processing.
 */
#include "dsp/PlateReverb.h"

#include "dsp/DspHelpers.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
    using namespace reverb_layout;

    constexpr float kTwoPi = 6.28318530717958647692f;
    constexpr float kDefaultRate = 48000.0f;
    // Glides within this distance land exactly on the target, which lets settled and process
    // compare with plain equality.
    constexpr float kSnap = 0.000001f;

    // Mean of the two tank halves' reference lengths (10645 and 10944).
    constexpr float kMeanHalfLoopRef = 10794.5f;
    constexpr float kMaxPreDelaySamples = 24002.0f;
    constexpr float kWetScale = 0.6f;
    constexpr float kModulationRate = 5.0265484f; // 2 pi x 0.8 Hz
    // Counted in reference samples and scaled by the room. The oscillator term runs from 0 to 2,
    // so the modulated delays lengthen by 0 to 32 of them.
    constexpr float kModulationDepth = 16.0f;

    // The tank rests once every stored value is below -120 dB with the input
    // silent; it is examined after this much silence, and again as often.
    constexpr float kRestLevel = 1.0e-6f;
    constexpr float kRestCheckSeconds = 0.25f;

    // Per-sample limits on the sweeping delays so a size or pre-delay change
    // glides instead of clicking.
    constexpr float kMaxRoomScaleStep = 0.000017965416f;
    // Measured in samples per sample, so a moving pre-delay shifts pitch by 8 percent at most. A
    // change of 480 samples, 10 ms at 48 kHz, needs at least 6000 samples.
    constexpr float kMaxPreDelayStep = 0.08f;

    constexpr float kInputDiffusion1 = 0.75f;
    constexpr float kInputDiffusion2 = 0.625f;
    constexpr float kModulatedDiffusion = -0.7f;
    constexpr float kDecayDiffusionOffset = 0.15f;
    constexpr float kMinDecayDiffusion = 0.25f;
    constexpr float kMaxDecayDiffusion = 0.5f;

    // The values index both kRefLength and lines_, so the order must match the length table. The
    // four diffusers must stay consecutive, because tankReads reaches them by adding to the first.
    enum Line
    {
        kDiffuser1,
        kDiffuser2,
        kDiffuser3,
        kDiffuser4,
        kLeftModAllpass,
        kLeftDelay1,
        kLeftDecayAllpass,
        kLeftDelay2,
        kRightModAllpass,
        kRightDelay1,
        kRightDecayAllpass,
        kRightDelay2
    };

    inline float ref (int line) { return float (kRefLength[line]); }

    // A step that no longer moves the value (single precision stalls short of
    // the snap distance with slow coefficients) lands it too.
    inline float glideTo (float current, float target, float coefficient)
    {
        const float next = current + (target - current) * coefficient;
        return (std::fabs (next - target) <= kSnap || next == current) ? target : next;
    }

    inline float sweepTo (float current, float target, float coefficient, float maxStep)
    {
        // Far from the target the step is capped and the motion linear; nearer, it eases in like
        // glideTo. For the pre-delay at 48 kHz the coefficient is about 0.000174, so the cap of
        // 0.08 applies beyond roughly 461 samples.
        const float step = std::clamp ((target - current) * coefficient, -maxStep, maxStep);
        const float next = current + step;
        return (std::fabs (next - target) <= kSnap || next == current) ? target : next;
    }
} // namespace

Reverb::Reverb()
    : buffer_ (std::make_unique<float[]> (kBufferLength))
{
    // Usable before prepare: the layout and 48 kHz coefficients, with the
    // targets still marked dirty.
    setLayoutAndCoefficients (kDefaultRate);
}

// Places the lines and derives the rate-dependent steps. It leaves the buffer's contents alone
// although the write positions return to zero, so prepare follows it with reset.
void Reverb::setLayoutAndCoefficients (float sampleRate)
{
    sampleRate_ = sampleRate;
    // The pre-delay takes the start of the shared buffer and the tank lines follow back to back.
    // The lengths don't depend on the sample rate, so preparing again needs no new memory.
    int offset = kPreDelayLength;
    for (int i = 0; i < kLineCount; ++i)
    {
        lines_[i] = { offset, lineLength (i), 0 };
        offset += lineLength (i);
    }
    preDelay_ = { 0, kPreDelayLength, 0 };

    // A one-pole step that covers about 63 percent of the remaining distance in the named time.
    // For 5 ms at 48 kHz, or 240 samples, it is about 0.0042.
    smooth5ms_ = 1.0f - std::exp (-1.0f / (sampleRate_ * 0.005f));
    smooth120ms_ = 1.0f - std::exp (-1.0f / (sampleRate_ * 0.12f));
    // The enable fade is linear and takes 30 ms, which is 1440 samples at 48 kHz.
    fadeStep_ = 1.0f / (sampleRate_ * 0.03f);
    modIncrement_ = kModulationRate / sampleRate_;
    restCheckSamples_ = std::max (1, int (kRestCheckSeconds * sampleRate_));
}

void Reverb::prepare (float sampleRate)
{
    // Zero, negative and NaN rates all fail this comparison and fall back to the default.
    setLayoutAndCoefficients (sampleRate > 0.0f ? sampleRate : kDefaultRate);
    reset();
}

// Silences the tank and skips every glide. The targets must be refreshed before landing, or stale
// ones would be copied.
void Reverb::reset()
{
    clearTank();
    updateTargets();
    landOnTargets();
    fade_ = enabled_ ? 1.0f : 0.0f;
}

void Reverb::clearTank()
{
    std::fill_n (buffer_.get(), kBufferLength, 0.0f);
    for (auto& line : lines_)
        line.writePos = 0;
    preDelay_.writePos = 0;
    lowCutX_ = lowCutY_ = 0.0f;
    dampL_ = dampR_ = 0.0f;
    tankOutL_ = tankOutR_ = 0.0f;
    modPhase_ = 0.0f;
    silentRun_ = 0;
    resting_ = false;
}

// Jumps the current values to their targets. The flag tells process that they hold real values to
// glide from.
void Reverb::landOnTargets()
{
    current_ = target_;
    smoothedReady_ = true;
}

// Setters ignore non-finite input but still mark the targets dirty, which
// keeps the caller's "something changed" contract simple.
void Reverb::setMix (float mix)
{
    if (std::isfinite (mix))
        mix_ = std::clamp (mix, 0.0f, 1.0f);
    targetsDirty_ = true;
}

void Reverb::setSize (float size)
{
    if (std::isfinite (size))
        size_ = std::clamp (size, 0.0f, 1.0f);
    targetsDirty_ = true;
}

void Reverb::setDecay (float seconds)
{
    if (std::isfinite (seconds))
        decay_ = std::clamp (seconds, kMinDecaySec, kMaxDecaySec);
    targetsDirty_ = true;
}

void Reverb::setPreDelayMs (float ms)
{
    if (std::isfinite (ms))
        preDelayMs_ = std::clamp (ms, 0.0f, kMaxPreDelayMs);
    targetsDirty_ = true;
}

void Reverb::setDamping (float hz)
{
    if (std::isfinite (hz))
        dampingHz_ = std::clamp (hz, kMinDampingHz, kMaxDampingHz);
    targetsDirty_ = true;
}

void Reverb::setLowCut (float hz)
{
    if (std::isfinite (hz))
        lowCutHz_ = std::clamp (hz, kMinLowCutHz, kMaxLowCutHz);
    targetsDirty_ = true;
}

// Unlike the setters, this treats a non-finite offset as no modulation and marks the targets dirty
// only on a change, so repeated calls with the same values cost no recalculation.
void Reverb::setModulation (float mixOffset, float decayOffset)
{
    if (! std::isfinite (mixOffset))
        mixOffset = 0.0f;
    if (! std::isfinite (decayOffset))
        decayOffset = 0.0f;
    if (mixOffset != mixOffset_ || decayOffset != decayOffset_)
    {
        mixOffset_ = mixOffset;
        decayOffset_ = decayOffset;
        targetsDirty_ = true;
    }
}

float Reverb::roomScale (float size) const
{
    // Size 0 gives 0.25 of the reference room, 0.6 gives 1 and 1 gives 1.5, before scaling to the
    // sample rate. The cap bounds the delays, since the line lengths are fixed.
    return std::min ((size * 1.25f + 0.25f) * sampleRate_ / kRefRate, kMaxRoomScale);
}

float Reverb::halfLoopSec (float roomScaleValue) const
{
    return roomScaleValue * kMeanHalfLoopRef / sampleRate_;
}

// A half loop of 0.3 s with a decay of 3 s gives 10^-0.15, about 0.71. Two passes make 0.5, or -6
// dB, and ten half loops reach -60 dB. The limit of 0.99 keeps the loop losing energy when the
// room is small and the decay long.
float Reverb::loopGain (float decaySeconds, float halfLoopSeconds) const
{
    // Applied twice per half loop, so the tank falls 60 dB in decaySeconds.
    return std::min (std::pow (10.0f, -1.5f * halfLoopSeconds / decaySeconds), 0.99f);
}

void Reverb::updateTargets()
{
    const float a = std::clamp (mix_ + mixOffset_, 0.0f, 1.0f);
    // Dry and wet cross so that both are full at the middle: a mix of 0.25 keeps dry at 1 with wet
    // at half, 0.75 halves dry with wet full. The wet scale comes on top.
    target_.dry = std::min (2.0f * (1.0f - a), 1.0f);
    target_.wet = std::min (2.0f * a, 1.0f) * kWetScale;

    target_.roomScale = roomScale (size_);
    const float d = std::clamp (decayOffset_, -2.0f, 2.0f);
    // An offset of 0.5 doubles the decay and -0.5 halves it; the clamp on the offset limits the
    // factor to between 1/16 and 16.
    const float t = std::clamp (decay_ * std::exp2 (2.0f * d), kMinDecaySec, kMaxDecaySec);
    // Needs the room scale set just above: a larger room goes round less often, so each pass must
    // lose more for the same decay time.
    target_.loopGain = loopGain (t, halfLoopSec (target_.roomScale));

    target_.preDelaySamples = std::min (sampleRate_ * preDelayMs_ / 1000.0f, kMaxPreDelaySamples);
    // The pole of the tank's low-pass filter. Limiting the cutoff to 0.45 of the sample rate holds
    // it below half the rate when the rate is low.
    target_.damping = std::exp (-kTwoPi * std::min (0.45f * sampleRate_, dampingHz_) / sampleRate_);
    target_.lowCut = std::exp (-kTwoPi * lowCutHz_ / sampleRate_);
    targetsDirty_ = false;
}

namespace
{
    // The line primitives, inline for the per-sample tank.
    inline Reverb::FixedRead fixedRead (const Reverb::Delay& d, float delaySamples)
    {
        // The limit leaves room for the next older value that interpolation needs and ensures that
        // readFixed has to wrap at most once. A delay of 10.25 becomes whole 10 and fraction 0.25.
        const float t = std::clamp (delaySamples, 0.0f, float (d.length - 3));
        const int whole = int (t);
        return { whole, t - float (whole) };
    }

    inline float readFixed (const float* buffer, const Reverb::Delay& d, Reverb::FixedRead r)
    {
        // writePos is the next slot to fill, so the newest value lies one behind it and a delay of
        // zero returns that value.
        int i = d.writePos - 1 - r.whole;
        if (i < 0)
            i += d.length;
        const int older = i > 0 ? i - 1 : d.length - 1;
        const float* base = buffer + d.offset;
        return base[i] + (base[older] - base[i]) * r.frac;
    }

    inline float readLine (const float* buffer, const Reverb::Delay& d, float delaySamples)
    {
        return readFixed (buffer, d, fixedRead (d, delaySamples));
    }

    inline void writeLine (float* buffer, Reverb::Delay& d, float value)
    {
        // The slot is filled before the position moves on; readFixed relies on writePos standing
        // just past the newest value.
        buffer[d.offset + d.writePos] = flushTiny (value);
        if (++d.writePos >= d.length)
            d.writePos = 0;
    }

    // The read is one sample short so the value is delaySamples old once v is
    // written: r reads at delaySamples - 1.
    inline float allpassFixed (float* buffer, Reverb::Delay& d, float input, Reverb::FixedRead r, float coefficient)
    {
        // The read has to come before the write, because the value stored next depends on it.
        const float delayed = readFixed (buffer, d, r);
        const float v = flushTiny (input + coefficient * delayed);
        writeLine (buffer, d, v);
        // The same coefficient feeds back with plus and forward with minus. For whole-sample
        // delays this spreads the signal in time while keeping the level of every frequency.
        return delayed - coefficient * v;
    }

    inline float allpassLine (float* buffer, Reverb::Delay& d, float input, float delaySamples, float coefficient)
    {
        return allpassFixed (buffer, d, input, fixedRead (d, delaySamples - 1.0f), coefficient);
    }

    // The output taps: line, position in reference samples, added or taken
    // away; the left output reads the right half of the tank and the other
    // way round. The first tap starts each sum.
    struct Tap
    {
        Line line;
        float at;
        bool add;
    };
    constexpr Tap kLeftTaps[Reverb::kOutputTaps] = { { kRightDelay1, 266.0f, true },        { kRightDelay1, 2974.0f, true },
                                                     { kRightDecayAllpass, 1913.0f, false }, { kRightDelay2, 1996.0f, true },
                                                     { kLeftDelay1, 1990.0f, false },        { kLeftDecayAllpass, 187.0f, false },
                                                     { kLeftDelay2, 1066.0f, false } };
    constexpr Tap kRightTaps[Reverb::kOutputTaps] = { { kLeftDelay1, 353.0f, true },        { kLeftDelay1, 3627.0f, true },
                                                      { kLeftDecayAllpass, 1228.0f, false }, { kLeftDelay2, 2673.0f, true },
                                                      { kRightDelay1, 2111.0f, false },      { kRightDecayAllpass, 335.0f, false },
                                                      { kRightDelay2, 121.0f, false } };

    // Samples per pass of the block path. An output tap read after the pass
    // must still find the value its sample would have read: the line may not
    // have come round to it again, so the pass stays shorter than the
    // distance from any tap to its line's end at the largest room.
    constexpr int kTapBlock = 256;
    constexpr bool tapsOutlastThePass (const Tap (&taps)[Reverb::kOutputTaps])
    {
        for (const auto& t : taps)
            if (lineLength (t.line) - 3 - int (t.at * kMaxRoomScale) - 1 <= kTapBlock)
                return false;
        return true;
    }
    static_assert (tapsOutlastThePass (kLeftTaps) && tapsOutlastThePass (kRightTaps));

    // Walks a circular line in straight runs, so the inner loop needs no wrap test. With length
    // 10, first 8 and count 5 it reads 8 and 9 as one run, then 0 alone, then 1 and 2.
    template <typename Combine>
    void forTapSamples (const float* base, int length, int first, float frac, int count, float* acc, Combine combine)
    {
        int n = 0;
        int i = first;
        while (n < count)
        {
            // Index 0 stands alone because its older neighbour is the line's last element, not the
            // one before it in memory.
            if (i == 0)
            {
                combine (acc[n], base[0] + (base[length - 1] - base[0]) * frac);
                ++n;
                ++i;
                continue;
            }
            const int run = std::min (count - n, length - i);
            const float* at = base + i;
            float* out = acc + n;
            for (int k = 0; k < run; ++k)
                combine (out[k], at[k] + (at[k - 1] - at[k]) * frac);
            n += run;
            i += run;
            if (i >= length)
                i = 0;
        }
    }

    // The sum of the taps for count samples whose tank ticks ran since the
    // lines stood at startPos: the same reads, in the same order, as the
    // per-sample sum.
    void sumTaps (const float* buffer, const Reverb::Delay* lines, const int32_t* startPos, const Tap (&taps)[Reverb::kOutputTaps],
                  const Reverb::FixedRead (&reads)[Reverb::kOutputTaps], int count, float* acc)
    {
        for (int t = 0; t < Reverb::kOutputTaps; ++t)
        {
            const Reverb::Delay& d = lines[taps[t].line];
            // Sample n reads index startPos + n - whole (readFixed after n + 1 writes).
            int first = startPos[taps[t].line] - reads[t].whole;
            // A start position of 10 with a whole delay of 30 gives -20, which is moved up by the
            // line's length.
            if (first < 0)
                first += d.length;
            const float* base = buffer + d.offset;
            const float frac = reads[t].frac;
            // The first tap assigns instead of adding, so acc may arrive uninitialised.
            if (t == 0)
                forTapSamples (base, d.length, first, frac, count, acc, [] (float& a, float v) { a = v; });
            else if (taps[t].add)
                forTapSamples (base, d.length, first, frac, count, acc, [] (float& a, float v) { a = a + v; });
            else
                forTapSamples (base, d.length, first, frac, count, acc, [] (float& a, float v) { a = a - v; });
        }
    }
} // namespace

float Reverb::readRaw (const Delay& d, float delaySamples) const { return readLine (buffer_.get(), d, delaySamples); }

void Reverb::writeRaw (float* buffer, Delay& d, float value) { writeLine (buffer, d, value); }

void Reverb::write (int line, float value) { writeLine (buffer_.get(), lines_[line], value); }

float Reverb::read (int line, float delaySamples) const { return readLine (buffer_.get(), lines_[line], delaySamples); }

float Reverb::allpass (int line, float input, float delaySamples, float coefficient)
{
    return allpassLine (buffer_.get(), lines_[line], input, delaySamples, coefficient);
}

// Turns the delays into read positions for one room scale. Allpass delays are one sample short
// because they are read before their line is written; the others are read after. The two modulated
// allpasses are left out, as their delay changes with every sample.
void Reverb::tankReads (TankReads& r, float s, float preDelaySamples) const
{
    r.preDelay = fixedRead (preDelay_, preDelaySamples);
    for (int j = 0; j < 4; ++j)
        r.diffuser[j] = fixedRead (lines_[kDiffuser1 + j], ref (kDiffuser1 + j) * s - 1.0f);
    r.delay1[0] = fixedRead (lines_[kLeftDelay1], ref (kLeftDelay1) * s);
    r.decayAllpass[0] = fixedRead (lines_[kLeftDecayAllpass], ref (kLeftDecayAllpass) * s - 1.0f);
    r.delay2[0] = fixedRead (lines_[kLeftDelay2], ref (kLeftDelay2) * s);
    r.delay1[1] = fixedRead (lines_[kRightDelay1], ref (kRightDelay1) * s);
    r.decayAllpass[1] = fixedRead (lines_[kRightDecayAllpass], ref (kRightDecayAllpass) * s - 1.0f);
    r.delay2[1] = fixedRead (lines_[kRightDelay2], ref (kRightDelay2) * s);
}

void Reverb::outputReads (FixedRead (&left)[kOutputTaps], FixedRead (&right)[kOutputTaps], float s) const
{
    for (int t = 0; t < kOutputTaps; ++t)
    {
        left[t] = fixedRead (lines_[kLeftTaps[t].line], kLeftTaps[t].at * s);
        right[t] = fixedRead (lines_[kRightTaps[t].line], kRightTaps[t].at * s);
    }
}

// Advances every line by one sample without producing output; the taps are read afterwards. The
// positions in r must have been made for the current room scale and pre-delay.
void Reverb::tank (float input, const TankReads& r)
{
    float* const buffer = buffer_.get();
    const float s = current_.roomScale;
    const float g = current_.loopGain;
    const float p = current_.damping;

    // A one-pole high-pass: steady input cancels between lowCutX_ and the new sample, so a
    // constant offset dies away before it reaches the tank.
    const float y = flushTiny (current_.lowCut * (input + lowCutY_ - lowCutX_));
    lowCutX_ = input;
    lowCutY_ = y;

    // Writing before reading lets a pre-delay of zero return this very sample.
    writeLine (buffer, preDelay_, y);
    float e = readFixed (buffer, preDelay_, r.preDelay);

    e = allpassFixed (buffer, lines_[kDiffuser1], e, r.diffuser[0], kInputDiffusion1);
    e = allpassFixed (buffer, lines_[kDiffuser2], e, r.diffuser[1], kInputDiffusion1);
    e = allpassFixed (buffer, lines_[kDiffuser3], e, r.diffuser[2], kInputDiffusion2);
    e = allpassFixed (buffer, lines_[kDiffuser4], e, r.diffuser[3], kInputDiffusion2);

    // Wrapping keeps the phase small, so single precision doesn't coarsen as the oscillator runs
    // on.
    modPhase_ += modIncrement_;
    if (modPhase_ >= kTwoPi)
        modPhase_ -= kTwoPi;

    // Follows the loop gain within limits: 0.2 gives 0.35, while gains of 0.35 and above stay at
    // 0.5 and those of 0.1 and below at 0.25.
    const float rd = std::clamp (g + kDecayDiffusionOffset, kMinDecayDiffusion, kMaxDecayDiffusion);
    const float modDepth = kModulationDepth * s;

    // The left half is fed by the right half's output from the previous sample, which closes the
    // figure-of-eight loop.
    float v = allpassLine (buffer, lines_[kLeftModAllpass], e + tankOutR_,
                           ref (kLeftModAllpass) * s + modDepth * (1.0f + std::sin (modPhase_)), kModulatedDiffusion);
    writeLine (buffer, lines_[kLeftDelay1], v);
    // The low-pass takes more from the delay line the smaller p is. The loop gain is applied to
    // its result on the next line and again after the second delay, the two passes that loopGain
    // counts on.
    dampL_ = flushTiny ((1.0f - p) * readFixed (buffer, lines_[kLeftDelay1], r.delay1[0]) + p * dampL_);
    writeLine (buffer, lines_[kLeftDelay2], allpassFixed (buffer, lines_[kLeftDecayAllpass], g * dampL_, r.decayAllpass[0], rd));
    const float newLeft = g * readFixed (buffer, lines_[kLeftDelay2], r.delay2[0]);

    // Still uses the left output of the previous sample, since newLeft is held back. The cosine
    // runs a quarter cycle ahead of the left side's sine, so the halves don't sweep together.
    v = allpassLine (buffer, lines_[kRightModAllpass], e + tankOutL_,
                     ref (kRightModAllpass) * s + modDepth * (1.0f + std::cos (modPhase_)), kModulatedDiffusion);
    writeLine (buffer, lines_[kRightDelay1], v);
    dampR_ = flushTiny ((1.0f - p) * readFixed (buffer, lines_[kRightDelay1], r.delay1[1]) + p * dampR_);
    writeLine (buffer, lines_[kRightDelay2], allpassFixed (buffer, lines_[kRightDecayAllpass], g * dampR_, r.decayAllpass[1], rd));
    const float newRight = g * readFixed (buffer, lines_[kRightDelay2], r.delay2[1]);

    // Both outputs are stored only after both halves have run; storing the left one earlier would
    // feed the right half a sample ahead and break the symmetry.
    tankOutL_ = flushTiny (newLeft);
    tankOutR_ = flushTiny (newRight);
}

// Recalculates all read positions for each sample, which is what a moving room scale or pre-delay
// needs.
void Reverb::tick (float input, float& outLeft, float& outRight)
{
    TankReads r;
    tankReads (r, current_.roomScale, current_.preDelaySamples);
    tank (input, r);
    FixedRead left[kOutputTaps], right[kOutputTaps];
    outputReads (left, right, current_.roomScale);
    const float* const buffer = buffer_.get();
    const auto sum = [this, buffer] (const Tap (&taps)[kOutputTaps], const FixedRead (&reads)[kOutputTaps]) {
        float acc = readFixed (buffer, lines_[taps[0].line], reads[0]);
        for (int t = 1; t < kOutputTaps; ++t)
        {
            const float v = readFixed (buffer, lines_[taps[t].line], reads[t]);
            acc = taps[t].add ? acc + v : acc - v;
        }
        return acc;
    };
    outLeft = sum (kLeftTaps, left);
    outRight = sum (kRightTaps, right);
}

// Exact comparison works because the glides land on their targets and the fade is clamped to its
// own.
bool Reverb::settled (float fadeTarget) const
{
    return fade_ == fadeTarget && current_.lowCut == target_.lowCut && current_.dry == target_.dry
           && current_.wet == target_.wet && current_.loopGain == target_.loopGain && current_.damping == target_.damping
           && current_.roomScale == target_.roomScale && current_.preDelaySamples == target_.preDelaySamples;
}

// The modulation runs on while the tank rests, so it resumes where it would
// have been.
void Reverb::advanceModulation (int count)
{
    // Adding step by step repeats the rounding of the tank's own phase, which one multiplication
    // might not.
    for (int n = 0; n < count; ++n)
    {
        modPhase_ += modIncrement_;
        if (modPhase_ >= kTwoPi)
            modPhase_ -= kTwoPi;
    }
}

// Scanning the whole buffer is costly, so it happens only once the silence has lasted
// restCheckSamples_, 12000 at 48 kHz. A tank that is still ringing waits as long again.
void Reverb::checkForRest (int count)
{
    silentRun_ += count;
    if (silentRun_ < restCheckSamples_)
        return;
    silentRun_ = 0;
    if (! allBelow (buffer_.get(), kBufferLength, kRestLevel))
        return;
    // clearTank zeroes the phase and drops the resting flag, so the phase is saved across the call
    // and the flag set after it.
    const float phase = modPhase_;
    clearTank();
    modPhase_ = phase;
    resting_ = true;
}

// Works in place; a null right channel means mono. Once disabled and fully faded out it returns at
// once and leaves the audio as it is.
void Reverb::process (float* left, float* right, int count)
{
    if (left == nullptr || count < 1 || (! enabled_ && fade_ <= 0.0f))
        return;
    if (targetsDirty_)
        updateTargets();
    if (! smoothedReady_)
        landOnTargets();

    const float fadeTarget = enabled_ ? 1.0f : 0.0f;

    // Silent input into a rested tank gives silence: the buffer already
    // holds it. Moving controls still take the full path (on a clear tank).
    const bool silentInput = allZero (left, count) && (right == nullptr || allZero (right, count));
    if (! silentInput)
    {
        resting_ = false;
        silentRun_ = 0;
    }
    else if (resting_ && settled (fadeTarget))
    {
        // The skip requires settled controls as well as silence, otherwise glides and the fade
        // would freeze halfway.
        advanceModulation (count);
        return;
    }

    // While the room scale and pre-delay stand still every read position is
    // fixed: the output taps are then read block by block (the reference
    // paths run every sample through tick instead).
    const bool roomSettled = current_.roomScale == target_.roomScale && current_.preDelaySamples == target_.preDelaySamples;
    // Settled before the call means settled throughout it: the targets are not changed while
    // processing, and sweepTo returns a value already on its target unchanged.
    if (roomSettled && ! referencePaths())
        processBlockTaps (left, right, count);
    else
        processPerSample (left, right, count);

    // A blown-up tank (non-finite input) would ring forever: start over.
    const float health = tankOutL_ + tankOutR_ + dampL_ + dampR_ + lowCutY_;
    // One infinite or NaN term makes the sum non-finite, so a single test covers them all.
    // Clearing after the fade-out also keeps an old tail from sounding when the reverb is enabled
    // again.
    if (! std::isfinite (health) || (! enabled_ && fade_ <= 0.0f))
        clearTank();
    else if (silentInput && ! resting_)
        checkForRest (count);
}

// Runs once per sample before the tank. Gains and filters settle with the 5 ms step, while the
// delay lengths use the slower, capped one because moving them bends pitch.
void Reverb::stepControls (float fadeTarget)
{
    const float c5 = smooth5ms_;
    const float c120 = smooth120ms_;
    current_.lowCut = glideTo (current_.lowCut, target_.lowCut, c5);
    current_.dry = glideTo (current_.dry, target_.dry, c5);
    current_.wet = glideTo (current_.wet, target_.wet, c5);
    current_.loopGain = glideTo (current_.loopGain, target_.loopGain, c5);
    current_.damping = glideTo (current_.damping, target_.damping, c5);
    current_.roomScale = sweepTo (current_.roomScale, target_.roomScale, c120, kMaxRoomScaleStep);
    current_.preDelaySamples = sweepTo (current_.preDelaySamples, target_.preDelaySamples, c120, kMaxPreDelayStep);

    // The clamps make the fade hit 0 or 1 exactly, the values process tests for.
    if (fade_ < fadeTarget)
        fade_ = std::min (fade_ + fadeStep_, fadeTarget);
    else if (fade_ > fadeTarget)
        fade_ = std::max (fade_ - fadeStep_, fadeTarget);
}

void Reverb::processPerSample (float* left, float* right, int count)
{
    const float fadeTarget = enabled_ ? 1.0f : 0.0f;
    for (int n = 0; n < count; ++n)
    {
        stepControls (fadeTarget);
        const float in = right != nullptr ? (left[n] + right[n]) * 0.5f : left[n];
        float outL = 0.0f, outR = 0.0f;
        // The fade scales the input as well as the wet output, so little new sound enters the tank
        // while it fades out.
        tick (in * fade_, outL, outR);

        // The dry gain goes from 1 at no fade to the mix value at full fade: with dry at 0.2 and
        // the fade at 0.5 it is 0.6.
        const float dryGain = 1.0f + (current_.dry - 1.0f) * fade_;
        const float wetGain = fade_ * current_.wet;
        if (right != nullptr)
        {
            left[n] = left[n] * dryGain + wetGain * outL;
            right[n] = right[n] * dryGain + wetGain * outR;
        }
        else
        {
            // Mono output takes the average of the two tap sums.
            left[n] = left[n] * dryGain + wetGain * (outL + outR) * 0.5f;
        }
    }
}

// processPerSample with the room settled: the tank runs sample by sample with
// its reads placed once, then each output tap is read over the whole pass.
void Reverb::processBlockTaps (float* left, float* right, int count)
{
    const float fadeTarget = enabled_ ? 1.0f : 0.0f;
    TankReads reads;
    tankReads (reads, current_.roomScale, current_.preDelaySamples);
    FixedRead leftReads[kOutputTaps], rightReads[kOutputTaps];
    outputReads (leftReads, rightReads, current_.roomScale);
    float outL[kTapBlock], outR[kTapBlock], dryGains[kTapBlock], wetGains[kTapBlock];
    int32_t startPos[kLineCount];
    for (int start = 0; start < count; start += kTapBlock)
    {
        // A count of 600 runs as passes of 256, 256 and 88.
        const int m = std::min (kTapBlock, count - start);
        float* const l = left + start;
        float* const r = right != nullptr ? right + start : nullptr;
        // Taken before the tank moves the write positions, because sumTaps counts its reads from
        // here.
        for (int i = 0; i < kLineCount; ++i)
            startPos[i] = lines_[i].writePos;
        for (int n = 0; n < m; ++n)
        {
            stepControls (fadeTarget);
            const float in = r != nullptr ? (l[n] + r[n]) * 0.5f : l[n];
            tank (in * fade_, reads);
            // The gains may still glide while the room stands still, so each sample's pair is kept
            // for the mixing loop after the pass.
            dryGains[n] = 1.0f + (current_.dry - 1.0f) * fade_;
            wetGains[n] = fade_ * current_.wet;
        }
        const float* const buffer = buffer_.get();
        // Reads the taps only now, with the whole pass written. The audio is overwritten later
        // still, so the tank has already taken its input from it.
        sumTaps (buffer, lines_, startPos, kLeftTaps, leftReads, m, outL);
        sumTaps (buffer, lines_, startPos, kRightTaps, rightReads, m, outR);
        if (r != nullptr)
            for (int n = 0; n < m; ++n)
            {
                l[n] = l[n] * dryGains[n] + wetGains[n] * outL[n];
                r[n] = r[n] * dryGains[n] + wetGains[n] * outR[n];
            }
        else
            for (int n = 0; n < m; ++n)
                l[n] = l[n] * dryGains[n] + wetGains[n] * (outL[n] + outR[n]) * 0.5f;
    }
}

// Estimates the time to fall 60 dB at one frequency from the stored settings, without the
// modulation offsets or the glides.
float Reverb::decayTimeAt (float hz) const
{
    const float s = roomScale (size_);
    const float h = s * kMeanHalfLoopRef / sampleRate_;
    const float g = std::min (std::pow (10.0f, -1.5f * h / decay_), 0.99f);
    const float p = std::exp (-kTwoPi * std::min (0.45f * sampleRate_, dampingHz_) / sampleRate_);
    // Keeps the frequency between 1 Hz and just under half the sample rate, where the filter
    // formula holds.
    const float f = hz < 1.0f ? 1.0f : std::min (hz, 0.49f * sampleRate_);
    const float w = kTwoPi * f / sampleRate_;
    // The damping filter's response at this frequency, 1 at the bottom end and falling as it
    // rises. The floor guards the square root and division when the sum rounds to nearly zero.
    const float magnitude = (1.0f - p) / std::sqrt (std::max (1.0f - 2.0f * p * std::cos (w) + p * p, 1.0e-12f));
    // A half loop passes the gain twice and the filter once. With h 0.3 s, a squared gain of 0.5
    // and no damping the logarithm is about -0.3, which gives 3 s and agrees with loopGain.
    return -3.0f * h / std::log10 (std::max (g * g * magnitude, 0.000001f));
}

// Renders the wet response to a single unit sample at the current settings, leaving out dry signal
// and mix. It uses the live tank, so a tail that is still ringing is lost.
void Reverb::renderImpulse (float* left, float* right, int count)
{
    if (left == nullptr || right == nullptr || count < 1)
        return;
    const bool wasEnabled = enabled_;
    enabled_ = true;
    clearTank();
    updateTargets();
    landOnTargets();
    fade_ = 1.0f;

    for (int n = 0; n < count; ++n)
    {
        float outL = 0.0f, outR = 0.0f;
        tick (n == 0 ? 1.0f : 0.0f, outL, outR);
        left[n] = kWetScale * outL;
        right[n] = kWetScale * outR;
    }

    // Restored before reset, which sets the fade from it; reset then removes the impulse's tail.
    enabled_ = wasEnabled;
    reset();
}
} // namespace zib::dsp
