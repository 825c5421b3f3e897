#pragma once

// Small math shared by the master chain's translation units: a four-lane
// float vector (GCC/Clang vector extension, plain IEEE single arithmetic) and
// tanh in scalar and four-lane form. Internal to the compressor.

#include "dsp/DspHelpers.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace zib::dsp::master_math
{
using Lanes = float __attribute__ ((vector_size (16)));
using LaneBits = int32_t __attribute__ ((vector_size (16)));

// The shared scalar tanh of the saturation stages (DspHelpers.h).
inline float tanh (float x) { return fastTanh (x); }

// exp for 0 <= x <= 2 * kTanhSaturated: range reduction by ln 2 in two parts
// and a degree-6 polynomial, within about one unit in the last place.
inline Lanes expSmallPositive (Lanes x)
{
    constexpr float kLog2e = 1.44269504088896341f;
    constexpr float kLn2High = 0.693359375f;
    constexpr float kLn2Low = -2.12194440e-4f;
    const LaneBits n = __builtin_convertvector (x * kLog2e + 0.5f, LaneBits); // x >= 0: truncation rounds
    const Lanes nf = __builtin_convertvector (n, Lanes);
    const Lanes r = x - nf * kLn2High - nf * kLn2Low;
    Lanes p = Lanes {} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    const LaneBits scale = (n + 127) << 23;
    return p * std::bit_cast<Lanes> (scale);
}

// The scalar tanh above on four lanes at once, up to rounding.
inline Lanes tanh (Lanes x)
{
    const LaneBits bits = std::bit_cast<LaneBits> (x);
    const LaneBits signBit = bits & int32_t (0x80000000u);
    const LaneBits absBits = bits & 0x7fffffff;
    const Lanes a = std::bit_cast<Lanes> (absBits);
    const Lanes clamped = a < kTanhSaturated ? a : Lanes {} + kTanhSaturated;
    const Lanes big = 1.0f - 2.0f / (expSmallPositive (2.0f * clamped) + 1.0f);
    const Lanes series = a * (1.0f - a * a / 3.0f);
    Lanes r = a < kTanhSeriesLimit ? series : big;
    r = a > kTanhSaturated ? Lanes {} + 1.0f : r;
    return std::bit_cast<Lanes> (std::bit_cast<LaneBits> (r) | signBit);
}
} // namespace zib::dsp::master_math
