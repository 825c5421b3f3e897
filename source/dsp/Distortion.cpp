#include "dsp/Distortion.h"

#include "dsp/DspHelpers.h"
#include "dsp/LaneMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zib::dsp
{
namespace
{
constexpr float kPreGainPerDrive = 4.0f;         // p = x * (1 + 4 d)
constexpr float kOverdriveGainPerDrive2 = 1.6f;  // u = x * (1 + 1.6 d^2)
constexpr float kOverdriveBias = 0.2f;           // asymmetry of the overdrive curve
constexpr float kWetFadeInDrive = 20.0f;         // wet share reaches full at drive 0.05
constexpr float kDriveChangeForCoef = 0.01f;
constexpr float kOverdriveMaxCutoffHz = 12000.0f;
constexpr float kOverdriveCutoffPerDrive = 1400.0f;
constexpr float kOverdriveMaxNormalisedCutoff = 0.45f;
constexpr float kDcBlockerPole = 0.9974f;
constexpr int kMaxCrushBits = 15;
constexpr float kCrushBitsPerDrive = 1.5f;
constexpr std::uint32_t kLcgMultiplier = 1664525u;
constexpr std::uint32_t kLcgIncrement = 1013904223u;
constexpr float kDitherScale = 1.0f / 16777216.0f; // 2^-24

inline float clampUnit (float x) noexcept { return std::clamp (x, -1.0f, 1.0f); }

// The overdrive curve's offset and scale, evaluated once.
const float kOverdriveBiasTanh = fastTanh (kOverdriveBias);
const float kOverdriveNormaliser = 1.0f / (1.0f + kOverdriveBiasTanh);
} // namespace

const char* distortionStyleLabel (DistortionStyle style) noexcept
{
    switch (style)
    {
        case DistortionStyle::SoftClip: return "Soft Clip";
        case DistortionStyle::HardClip: return "Hard Clip";
        case DistortionStyle::Overdrive: return "Overdrive";
        case DistortionStyle::Foldback: return "Foldback";
        case DistortionStyle::BitCrusher: return "BitCrusher";
    }
    return "";
}

void Distortion::prepare (float rate) noexcept
{
    sampleRate = std::max (rate, 1.0f);
    smoothCoef = 1.0f - std::exp (-1.0f / (sampleRate * kGlideSeconds));
    fadeStep = 1.0f / (sampleRate * kCrossfadeSeconds);
    reset();
}

void Distortion::reset() noexcept
{
    crushHeld = 0.0f;
    noiseState = kDitherSeed;
    crushCounter = 0;
    odPrevInput = odPrevShaped = odDc = odLowpass = 0.0f;
    odCoefDrive = -1.0f;
    drive = targetDrive;
    mix = targetMix;
    level = targetLevel;
    running = false;
    prevStyle = style;
    fade = 0.0f;
}

void Distortion::setDrive (float d) noexcept
{
    targetDrive = std::clamp (d, 0.0f, kMaxDrive);
    if (! running)
        drive = targetDrive;
}

void Distortion::setMix (float m) noexcept
{
    targetMix = std::clamp (m, 0.0f, 1.0f);
    if (! running)
        mix = targetMix;
}

void Distortion::setLevel (float l) noexcept
{
    targetLevel = std::clamp (l, 0.0f, 1.0f);
    if (! running)
        level = targetLevel;
}

float Distortion::softClip (float x) noexcept { return fastTanh (x); }

float Distortion::hardClip (float x) noexcept { return clampUnit (x); }

float Distortion::overdriveGain (float d) noexcept { return 1.0f + kOverdriveGainPerDrive2 * d * d; }

float Distortion::overdriveCurve (float u) noexcept
{
    return (fastTanh (u + kOverdriveBias) - kOverdriveBiasTanh) * kOverdriveNormaliser;
}

void Distortion::updateOverdriveCoef() noexcept
{
    if (std::fabs (drive - odCoefDrive) > kDriveChangeForCoef)
    {
        odCoefDrive = drive;
        const float fc = std::min (kOverdriveMaxNormalisedCutoff * sampleRate,
                                   kOverdriveMaxCutoffHz - kOverdriveCutoffPerDrive * drive);
        odLowpassCoef = 1.0f - std::exp (-kTwoPiF * fc / sampleRate);
    }
}

float Distortion::overdrive (float u) noexcept
{
    updateOverdriveCoef();
    const float mid = 0.5f * (u + odPrevInput);
    odPrevInput = u;
    // Averaging the curve over the sample and the midpoint tames aliasing.
    const float shaped = 0.5f * (overdriveCurve (u) + overdriveCurve (mid));
    odDc = flushTiny ((shaped - odPrevShaped) + kDcBlockerPole * odDc);
    odPrevShaped = shaped;
    odLowpass = flushTiny (odLowpass + odLowpassCoef * (odDc - odLowpass));
    // A non-finite input would stay in the DC blocker and the low-pass for
    // good: the memory starts over, silent.
    if (! std::isfinite (odLowpass))
    {
        odPrevInput = odPrevShaped = odDc = odLowpass = 0.0f;
        return 0.0f;
    }
    return odLowpass;
}

float Distortion::foldback (float v) noexcept
{
    for (int i = 0; i < kMaxFolds && (v > 1.0f || v < -1.0f); ++i)
    {
        if (v > 1.0f)
            v = 2.0f - v;
        if (v < -1.0f)
            v = -2.0f - v;
    }
    return std::clamp (v, -1.0f, 1.0f);
}

float Distortion::crushStep (float d) noexcept
{
    const int bits = std::clamp (kMaxCrushBits - static_cast<int> (kCrushBitsPerDrive * d), 1, kMaxCrushBits);
    return std::ldexp (1.0f, 1 - bits);
}

float Distortion::bitCrusher (float p) noexcept
{
    crushCounter = (crushCounter + 1) % crushHold;
    if (crushCounter != 0)
        return crushHeld;
    const float step = crushStep (drive);
    noiseState = noiseState * kLcgMultiplier + kLcgIncrement;
    const float dither = static_cast<float> (noiseState >> 8) * kDitherScale - 0.5f;
    crushHeld = step * std::round (p / step) + step * dither;
    return crushHeld;
}

float Distortion::wetFor (DistortionStyle s, float x) noexcept
{
    const float p = x * (1.0f + kPreGainPerDrive * drive);
    switch (s)
    {
        case DistortionStyle::SoftClip: return softClip (p);
        case DistortionStyle::HardClip: return hardClip (p);
        case DistortionStyle::Overdrive: return overdrive (x * overdriveGain (drive));
        case DistortionStyle::Foldback: return foldback (p);
        case DistortionStyle::BitCrusher: return bitCrusher (p);
    }
    return p;
}

float Distortion::process (float x) noexcept
{
    const bool wasRunning = running;
    running = true;

    drive += (targetDrive - drive) * smoothCoef;
    mix += (targetMix - mix) * smoothCoef;
    level += (targetLevel - level) * smoothCoef;

    if (wasRunning && style != prevStyle)
    {
        fadeStyle = prevStyle;
        prevStyle = style;
        fade = 1.0f;
        if (style == DistortionStyle::Overdrive)
        {
            // Prime the overdrive's memory with the current input so it starts without a jump.
            odPrevInput = x * overdriveGain (drive);
            odPrevShaped = odDc = odLowpass = 0.0f;
        }
    }
    else if (! wasRunning)
        prevStyle = style;

    if (drive <= 0.0f || mix <= 0.0f)
    {
        fade = 0.0f;
        return x * level;
    }

    const float amount = std::min (kWetFadeInDrive * drive, 1.0f) * mix;
    float wet = wetFor (style, x);
    if (fade > 0.0f)
    {
        const float old = wetFor (fadeStyle, x);
        wet += (old - wet) * fade;
        fade = std::max (fade - fadeStep, 0.0f);
    }
    return level * (x + (wet - x) * amount);
}

// Nothing moves any more: no crossfade or pending style change and the three
// glides stalled on their targets.
[[gnu::always_inline]] inline bool Distortion::settled() const noexcept
{
    return running && fade <= 0.0f && style == prevStyle && drive + (targetDrive - drive) * smoothCoef == drive
           && mix + (targetMix - mix) * smoothCoef == mix && level + (targetLevel - level) * smoothCoef == level;
}

namespace
{
using namespace lanes;
using Sixteen = float __attribute__ ((vector_size (64)));

template <typename Wet>
[[gnu::always_inline]] inline void mixWet (float* samples, int count, float amount, float level, Wet&& wet) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        samples[i] = level * (x + (wet (x) - x) * amount);
    }
}

// mixWet a vector of V at a time while whole vectors fit, with wet (i, x, out)
// giving the wet vector of the samples from i on; returns how many it did.
template <typename V, typename Wet>
[[gnu::always_inline]] inline int mixWetLanes (float* samples, int count, float amount, float level, Wet&& wet) noexcept
{
    constexpr int n = static_cast<int> (sizeof (V) / sizeof (float));
    int i = 0;
    for (; i + n <= count; i += n)
    {
        V x, w;
        std::memcpy (&x, samples + i, sizeof x);
        wet (i, x, w);
        const V out = level * (x + (w - x) * amount);
        std::memcpy (samples + i, &out, sizeof out);
    }
    return i;
}

template <typename V, typename M>
[[gnu::always_inline]] inline void pick (const M& mask, const V& yes, const V& no, V& result) noexcept
{
    result = reinterpret_cast<V> ((reinterpret_cast<M> (yes) & mask) | (reinterpret_cast<M> (no) & ~mask));
}

// clampUnit on lanes: below, then above, else the value, so a NaN stays.
template <typename V>
[[gnu::always_inline]] inline void clampLanes (const V& v, V& result) noexcept
{
    const V one = V {} + 1.0f, minusOne = V {} - 1.0f;
    const V upper = one < v ? one : v;
    result = v < minusOne ? minusOne : upper;
}

// Distortion::foldback on lanes: a lane that is back in range stays put
// while others keep folding, and none folds more often than alone.
template <typename V, typename M>
[[gnu::always_inline]] inline void foldbackLanes (const V& in, V& result) noexcept
{
    const V one = V {} + 1.0f, minusOne = V {} - 1.0f, two = V {} + 2.0f, minusTwo = V {} - 2.0f;
    V v = in;
    for (int k = 0; k < Distortion::kMaxFolds; ++k)
    {
        const M over = v > one;
        if (! anySet (over | (v < minusOne)))
            break;
        pick<V, M> (over, two - v, v, v);
        pick<V, M> (v < minusOne, minusTwo - v, v, v);
    }
    clampLanes (v, result);
}

// Samples this far below overflow keep every style's arithmetic finite
// (the largest gain is 41), so the only NaNs it makes are the default one.
constexpr float kModestInput = 1.0e30f;

// All of s modest (no NaN, no infinity, no overflow ahead).
template <typename V>
[[gnu::always_inline]] inline bool modest (const float* s, int count) noexcept
{
    using M = decltype (V {} < V {});
    constexpr int n = static_cast<int> (sizeof (V) / sizeof (float));
    const M magnitude = M {} + 0x7fffffff;
    const V bound = V {} + kModestInput;
    M fine = M {} - 1;
    int i = 0;
    for (; i + n <= count; i += n)
    {
        V x;
        std::memcpy (&x, s + i, sizeof x);
        fine &= reinterpret_cast<V> (reinterpret_cast<M> (x) & magnitude) < bound;
    }
    if (anySet (~fine))
        return false;
    for (; i < count; ++i)
        if (! (std::fabs (s[i]) < kModestInput))
            return false;
    return true;
}

// No value of v[0, count) below flushTiny's threshold in magnitude.
template <typename V>
[[gnu::always_inline]] inline bool noneTiny (const float* v, int count) noexcept
{
    using M = decltype (V {} < V {});
    constexpr int n = static_cast<int> (sizeof (V) / sizeof (float));
    const M magnitude = M {} + 0x7fffffff;
    const V tiny = V {} + kTinyStateF;
    M some = M {};
    int i = 0;
    for (; i + n <= count; i += n)
    {
        V x;
        std::memcpy (&x, v + i, sizeof x);
        some |= reinterpret_cast<V> (reinterpret_cast<M> (x) & magnitude) < tiny;
    }
    if (anySet (some))
        return false;
    for (; i < count; ++i)
        if (std::fabs (v[i]) < kTinyStateF)
            return false;
    return true;
}

[[gnu::always_inline]] inline void tanhLanes (const Quad& x, Quad& result) noexcept { result = tanhQuad (x); }
[[gnu::always_inline]] inline void tanhLanes (const Octet& x, Octet& result) noexcept { tanhOctet (x, result); }

// overdriveCurve on lanes, bit for bit.
template <typename V>
[[gnu::always_inline]] inline void overdriveCurveLanes (const V& u, V& result) noexcept
{
    V t;
    tanhLanes (u + kOverdriveBias, t);
    result = (t - kOverdriveBiasTanh) * kOverdriveNormaliser;
}

// The overdrive's averaged curve for m samples of s into shaped; prev is the
// gained input before s[0]. Returns the last gained input.
template <typename V>
[[gnu::always_inline]] inline float shapeOverdrive (const float* s, int m, float gain, float prev, float* shaped) noexcept
{
    int i = 0;
    if constexpr (sizeof (V) == sizeof (Octet))
    {
        Octet last = Octet {} + prev;
        for (; i + 8 <= m; i += 8)
        {
            Octet x;
            loadLanes (s + i, x);
            const Octet u = x * gain;
            const Octet before = __builtin_shufflevector (last, u, 7, 8, 9, 10, 11, 12, 13, 14);
            const Octet mid = 0.5f * (u + before);
            Octet atU, atMid;
            overdriveCurveLanes (u, atU);
            overdriveCurveLanes (mid, atMid);
            storeLanes (shaped + i, 0.5f * (atU + atMid));
            last = u;
        }
        prev = last[7];
    }
    for (; i + 4 <= m; i += 4)
    {
        const Quad u = loadQuad (s + i) * gain;
        const Quad before { prev, u[0], u[1], u[2] };
        const Quad mid = 0.5f * (u + before);
        Quad atU, atMid;
        overdriveCurveLanes (u, atU);
        overdriveCurveLanes (mid, atMid);
        storeQuad (shaped + i, 0.5f * (atU + atMid));
        prev = u[3];
    }
    for (; i < m; ++i)
    {
        const float u = s[i] * gain;
        const float mid = 0.5f * (u + prev);
        prev = u;
        shaped[i] = 0.5f * (Distortion::overdriveCurve (u) + Distortion::overdriveCurve (mid));
    }
    return prev;
}
} // namespace

// processSettled's loops compiled once per vector width.
struct DistortionWidths
{
    // mixWet over overdrive at a constant drive. The curve, the costly part,
    // depends only on the input, so it runs a vector at a time ahead of the
    // filters' per-sample recurrences; each sample meets the same arithmetic.
    template <typename V>
    [[gnu::always_inline]] static void overdrive (Distortion& d, float* samples, int count, float amount,
                                                  float gain) noexcept
    {
        d.updateOverdriveCoef(); // the drive holds still over the stretch
        constexpr int kStretch = 64;
        float wet[kStretch], lows[kStretch];
        // The recurrences in locals: the stores to samples could alias the members.
        float prev = d.odPrevInput, prevShaped = d.odPrevShaped, dc = d.odDc, low = d.odLowpass;
        const float coef = d.odLowpassCoef, level = d.level;
        for (int start = 0; start < count; start += kStretch)
        {
            const int m = std::min (kStretch, count - start);
            float* const s = samples + start;
            prev = shapeOverdrive<V> (s, m, gain, prev, wet);
            // First without flushing, which is exact while no state comes
            // near the threshold; the flush test then runs on vectors after.
            // Not from rest, where silence would flush at once.
            float dcs[kStretch];
            float dcTry = dc, lowTry = low;
            const bool atRest = dc == 0.0f && low == 0.0f;
            if (! atRest)
                for (int i = 0; i < m; ++i)
                {
                    dcTry = (wet[i] - (i == 0 ? prevShaped : wet[i - 1])) + kDcBlockerPole * dcTry;
                    dcs[i] = dcTry;
                    lowTry = lowTry + coef * (dcTry - lowTry);
                    lows[i] = lowTry;
                }
            if (! atRest && noneTiny<V> (dcs, m) && noneTiny<V> (lows, m))
            {
                dc = dcTry;
                low = lowTry;
                prevShaped = wet[m - 1];
            }
            else
                for (int i = 0; i < m; ++i)
                {
                    dc = flushTiny ((wet[i] - prevShaped) + kDcBlockerPole * dc);
                    prevShaped = wet[i];
                    low = flushTiny (low + coef * (dc - low));
                    lows[i] = low;
                }
            const float* const w = lows;
            const int done = mixWetLanes<V> (s, m, amount, level,
                                             [w] (int k, const V&, V& out) { std::memcpy (&out, w + k, sizeof out); });
            for (int k = done; k < m; ++k)
            {
                const float x = s[k];
                s[k] = level * (x + (w[k] - x) * amount);
            }
        }
        d.odPrevInput = prev;
        d.odPrevShaped = prevShaped;
        d.odDc = dc;
        d.odLowpass = low;
    }

    // mixWet over bitCrusher for a counter within its hold: the counter
    // steps without a division and the step, fixed with the drive, is worked
    // out once.
    [[gnu::always_inline]] static void crush (Distortion& d, float* samples, int count, float amount, float preGain) noexcept
    {
        const float step = Distortion::crushStep (d.drive), level = d.level;
        const int hold = d.crushHold;
        int counter = d.crushCounter;
        std::uint32_t noise = d.noiseState;
        float held = d.crushHeld;
        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            if (++counter == hold)
            {
                counter = 0;
                noise = noise * kLcgMultiplier + kLcgIncrement;
                const float dither = static_cast<float> (noise >> 8) * kDitherScale - 0.5f;
                held = step * std::round ((x * preGain) / step) + step * dither;
            }
            samples[i] = level * (x + (held - x) * amount);
        }
        d.crushCounter = counter;
        d.noiseState = noise;
        d.crushHeld = held;
    }

    // process() for a settled distortion, with the per-sample decisions taken
    // once. Curves run on V (tanh's cost grows with the width where doubles
    // split across registers), folding on Fold, hard clipping on Clip.
    // False, touching nothing, where a NaN could meet another NaN: which
    // one's payload survives depends on the instructions' operand order, which
    // is the compiler's, so such stretches go through process(). The
    // memoryless styles only ever meet a NaN with itself (the wet signal of a
    // NaN is that NaN) or make the default NaN from infinities.
    template <typename V, typename Fold, typename FoldMask, typename Clip>
    [[gnu::always_inline]] static bool settled (Distortion& d, float* samples, int count) noexcept
    {
        const float level = d.level;
        if (d.drive <= 0.0f || d.mix <= 0.0f)
        {
            for (int i = 0; i < count; ++i)
                samples[i] *= level;
            return true;
        }
        // The styles with memory can hold a NaN till another one arrives.
        if (d.style == DistortionStyle::Overdrive
            && ! (modest<V> (samples, count) && std::isfinite (d.odPrevInput) && std::isfinite (d.odPrevShaped)
                  && std::isfinite (d.odDc) && std::isfinite (d.odLowpass)))
            return false;
        if (d.style == DistortionStyle::BitCrusher && ! (modest<V> (samples, count) && std::isfinite (d.crushHeld)))
            return false;
        const float amount = std::min (kWetFadeInDrive * d.drive, 1.0f) * d.mix;
        const float preGain = 1.0f + kPreGainPerDrive * d.drive;
        int i = 0;
        switch (d.style)
        {
            case DistortionStyle::SoftClip:
                i = mixWetLanes<V> (samples, count, amount, level,
                                    [preGain] (int, const V& x, V& out) { tanhLanes (x * preGain, out); });
                mixWet (samples + i, count - i, amount, level,
                        [preGain] (float x) { return Distortion::softClip (x * preGain); });
                return true;
            case DistortionStyle::HardClip:
                i = mixWetLanes<Clip> (samples, count, amount, level,
                                       [preGain] (int, const Clip& x, Clip& out) { clampLanes (x * preGain, out); });
                mixWet (samples + i, count - i, amount, level, [preGain] (float x) { return clampUnit (x * preGain); });
                return true;
            case DistortionStyle::Overdrive:
                overdrive<V> (d, samples, count, amount, Distortion::overdriveGain (d.drive));
                return true;
            case DistortionStyle::Foldback:
                i = mixWetLanes<Fold> (samples, count, amount, level,
                                       [preGain] (int, const Fold& x, Fold& out) {
                                           foldbackLanes<Fold, FoldMask> (x * preGain, out);
                                       });
                mixWet (samples + i, count - i, amount, level,
                        [preGain] (float x) { return Distortion::foldback (x * preGain); });
                return true;
            case DistortionStyle::BitCrusher:
                if (d.crushHold > 0 && d.crushCounter >= 0 && d.crushCounter < d.crushHold)
                    crush (d, samples, count, amount, preGain);
                else
                    mixWet (samples, count, amount, level, [&d, preGain] (float x) { return d.bitCrusher (x * preGain); });
                return true;
        }
        mixWet (samples, count, amount, level, [preGain] (float x) { return x * preGain; });
        return true;
    }

    static bool baseline (Distortion& d, float* samples, int count) noexcept
    {
        return settled<Quad, Quad, QuadMask, Quad> (d, samples, count);
    }

#if ZIB_VECTOR_DISPATCH
    ZIB_TARGET_AVX2 static bool avx2 (Distortion& d, float* samples, int count) noexcept
    {
        return settled<Quad, Octet, OctetMask, Octet> (d, samples, count);
    }

    ZIB_TARGET_AVX512 static bool avx512 (Distortion& d, float* samples, int count) noexcept
    {
        return settled<Octet, Octet, OctetMask, Sixteen> (d, samples, count);
    }
#endif

    static bool run (Distortion& d, float* samples, int count) noexcept
    {
#if ZIB_VECTOR_DISPATCH
        switch (vectorWidth())
        {
            case VectorWidth::Avx512: return avx512 (d, samples, count);
            case VectorWidth::Avx2: return avx2 (d, samples, count);
            case VectorWidth::Baseline: break;
        }
#endif
        return baseline (d, samples, count);
    }
};

bool Distortion::processSettled (float* samples, int count) noexcept
{
    return DistortionWidths::run (*this, samples, count);
}

void Distortion::processBlock (float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;
    int i = 0;
    for (; i < count && ! settled(); ++i)
        samples[i] = process (samples[i]);
    // Once settled, process() keeps it so.
    if (i < count && processSettled (samples + i, count - i))
        return;
    for (; i < count; ++i)
        samples[i] = process (samples[i]);
}

float Distortion::transfer (float x, float d) const noexcept
{
    const float p = x * (1.0f + kPreGainPerDrive * d);
    switch (style)
    {
        case DistortionStyle::SoftClip: return fastTanh (p) / (1.0f + 2.0f * d);
        case DistortionStyle::HardClip: return hardClip (p / (1.0f + 0.5f * d));
        case DistortionStyle::Overdrive: return overdriveCurve (x * overdriveGain (d));
        case DistortionStyle::Foldback: return foldback (p / (1.0f + 0.3f * d));
        case DistortionStyle::BitCrusher:
        {
            const float step = crushStep (d);
            return step * std::round (p / step);
        }
    }
    return x;
}
} // namespace zib::dsp
