#pragma once

// Small shared pieces of the zib::dsp effects: the two-stage control glide,
// one-pole coefficients, the four-point delay-line read and denormal guards.
// Header-only, plain C++, safe on the audio thread (no allocation, no locks).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zib::dsp
{
// Single-precision pi and 2 pi, widened where a formula works in double, so
// that coefficients match the float constants the curves were tuned with.
inline constexpr float kPiF = 3.14159265358979f;
inline constexpr float kTwoPiF = 6.28318530717959f;
// Pi in double precision, for filter designs computed in double.
inline constexpr double kPiD = 3.14159265358979323846;

// Values below this magnitude in recursive states are flushed to zero so that
// decaying tails never reach the slow denormal range.
inline constexpr float kTinyStateF = 1.0e-20f;

// Glides snap onto their target once both stages are this close, relative to
// (|target| + 1).
inline constexpr float kGlideSnapTolerance = 0.000001f;

inline float flushTiny (float v) noexcept { return std::fabs (v) < kTinyStateF ? 0.0f : v; }

// One-pole coefficient for a time constant: 1 - exp(-1 / (seconds * rate)),
// or 1 (no smoothing) when the time constant is one sample or less.
inline float onePoleCoef (float sampleRate, float seconds) noexcept
{
    const float samples = sampleRate * seconds;
    return samples > 1.0f ? 1.0f - std::exp (-1.0f / samples) : 1.0f;
}

// sin(2 pi phase) for modulation oscillators: folded to a quarter wave and
// evaluated by its odd Taylor series to the 11th power (error below 1e-7),
// several times cheaper than std::sin.
inline float sinTwoPi (float phase) noexcept
{
    float x = phase - std::floor (phase + 0.5f); // -0.5 .. 0.5
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    const float a = kTwoPiF * x;
    const float a2 = a * a;
    constexpr float c3 = -1.0f / 6.0f, c5 = 1.0f / 120.0f, c7 = -1.0f / 5040.0f, c9 = 1.0f / 362880.0f,
                    c11 = -1.0f / 39916800.0f;
    return a * (1.0f + a2 * (c3 + a2 * (c5 + a2 * (c7 + a2 * (c9 + a2 * c11)))));
}

inline float cosTwoPi (float phase) noexcept { return sinTwoPi (phase + 0.25f); }

inline constexpr float kTanhSeriesLimit = 0.01f;
inline constexpr float kTanhSaturated = 9.0f; // tanh is 1 in single precision beyond this

// tanh for every saturation stage on the audio path, the one curve they all
// share: the series below kTanhSeriesLimit in magnitude, 1 - 2 / (e^2x + 1)
// above. Within 1e-7 of the library's, odd by construction (no even harmonics
// from a symmetric curve), never above 1 in magnitude and several times
// cheaper than std::tanh, which goes through expm1.
inline float fastTanh (float x) noexcept
{
    const float a = std::fabs (x);
    if (a < kTanhSeriesLimit)
        return x * (1.0f - x * x / 3.0f);
    if (a > kTanhSaturated)
        return std::copysign (1.0f, x);
    return std::copysign (1.0f - 2.0f / (std::exp (2.0f * a) + 1.0f), x);
}

// Bit-pattern tests for the bus effects' rest state: the loops vectorise, and
// a NaN never counts as quiet. allZero treats -0 as zero.
inline std::int32_t magnitudeBits (float v) noexcept
{
    std::int32_t bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits & 0x7fffffff;
}

inline bool allZero (const float* x, int n) noexcept
{
    std::int32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= magnitudeBits (x[i]);
    return any == 0;
}

// True when every |x[i]| < level (level positive, +infinity included).
// Positive floats order as their bits do, and a NaN's magnitude bits lie
// above those of infinity (0x7f800000): a NaN is never below any level.
inline bool allBelow (const float* x, int n, float level) noexcept
{
    std::int32_t peak = 0;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, magnitudeBits (x[i]));
    return peak < magnitudeBits (level);
}

// True when no x[i] is NaN or an infinity.
inline bool allFinite (const float* x, int n) noexcept
{
    return allBelow (x, n, std::numeric_limits<float>::infinity());
}

// A control smoothed by two one-pole stages in series; `value` is what the
// audio path uses. Plain value type, audio thread only.
struct TwoStageGlide
{
    float target = 0.0f;
    float stage1 = 0.0f;
    float value = 0.0f;
    float coef = 1.0f;

    float step() noexcept
    {
        const float nextStage1 = stage1 + (target - stage1) * coef;
        const float nextValue = value + (nextStage1 - value) * coef;
        const float tolerance = (std::fabs (target) + 1.0f) * kGlideSnapTolerance;
        const bool close = std::fabs (nextStage1 - target) <= tolerance && std::fabs (nextValue - target) <= tolerance;
        // With slow coefficients single precision stalls a little short of the
        // target, outside the tolerance; a step that moves nothing lands too.
        const bool stalled = nextStage1 == stage1 && nextValue == value;
        if (close || stalled)
            stage1 = value = target;
        else
        {
            stage1 = nextStage1;
            value = nextValue;
        }
        return value;
    }

    void land() noexcept { stage1 = value = target; }
    bool landed() const noexcept { return stage1 == target && value == target; }
};

// Four-point Catmull-Rom read of a circular line of `size` samples at a delay
// of d samples behind the write position w: y0 is d samples older than the
// sample about to be written. The caller limits d to 2 .. size - 3.
inline float readCubic (const float* line, int size, int w, float d) noexcept
{
    const int p = static_cast<int> (d);
    const float f = d - static_cast<float> (p);
    int base = w - p; // index of y0
    if (base < 0)
        base += size;
    float ym1, y0, y1, y2;
    if (base >= 2 && base + 1 < size)
    {
        ym1 = line[base + 1];
        y0 = line[base];
        y1 = line[base - 1];
        y2 = line[base - 2];
    }
    else
    {
        auto at = [line, size] (int index) noexcept { return line[index < 0 ? index + size : (index >= size ? index - size : index)]; };
        ym1 = at (base + 1);
        y0 = at (base);
        y1 = at (base - 1);
        y2 = at (base - 2);
    }
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return y0 + f * (c1 + f * (c2 + f * c3));
}
} // namespace zib::dsp
