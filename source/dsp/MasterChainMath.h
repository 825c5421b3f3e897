#pragma once

// Small math shared by the master chain's translation units (saturation and
// output stage). Internal to the compressor; plain inline functions.

#include <cmath>

namespace zib::dsp::master_math
{
inline constexpr float kTanhSeriesLimit = 0.01f;
inline constexpr float kTanhSaturated = 9.0f;

// tanh through one exponential: several times cheaper than the library's and
// within 1e-7 of it, odd by construction (no even harmonics from a symmetric
// curve) and never above 1. Tiny inputs take the series, which keeps them exact.
inline float tanh (float x)
{
    const float a = std::fabs (x);
    if (a < kTanhSeriesLimit)
        return x * (1.0f - x * x / 3.0f);
    if (a > kTanhSaturated)
        return std::copysign (1.0f, x);
    return std::copysign (1.0f - 2.0f / (std::exp (2.0f * a) + 1.0f), x);
}
} // namespace zib::dsp::master_math
