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
// and a degree-6 polynomial, within about one unit in the last place. Any
// float vector V with its int32 vector B; wide kernels inline it.
template <typename V, typename B>
[[gnu::always_inline]] inline void expSmallPositiveOf (const V& x, V& result)
{
    constexpr float kLog2e = 1.44269504088896341f;
    constexpr float kLn2High = 0.693359375f;
    constexpr float kLn2Low = -2.12194440e-4f;
    const B n = __builtin_convertvector (x * kLog2e + 0.5f, B); // x >= 0: truncation rounds
    const V nf = __builtin_convertvector (n, V);
    const V r = x - nf * kLn2High - nf * kLn2Low;
    V p = V {} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    const B scale = (n + 127) << 23;
    result = p * reinterpret_cast<V> (scale);
}

// The scalar tanh above on the lanes of V, up to rounding.
template <typename V, typename B>
[[gnu::always_inline]] inline void tanhOf (const V& x, V& result)
{
    const B bits = reinterpret_cast<B> (x);
    const B signBit = bits & int32_t (0x80000000u);
    const B absBits = bits & 0x7fffffff;
    const V a = reinterpret_cast<V> (absBits);
    const V clamped = a < kTanhSaturated ? a : V {} + kTanhSaturated;
    V e;
    expSmallPositiveOf<V, B> (2.0f * clamped, e);
    const V big = 1.0f - 2.0f / (e + 1.0f);
    const V series = a * (1.0f - a * a / 3.0f);
    V r = a < kTanhSeriesLimit ? series : big;
    r = a > kTanhSaturated ? V {} + 1.0f : r;
    result = reinterpret_cast<V> (reinterpret_cast<B> (r) | signBit);
}

inline Lanes expSmallPositive (Lanes x)
{
    Lanes result;
    expSmallPositiveOf<Lanes, LaneBits> (x, result);
    return result;
}

inline Lanes tanh (Lanes x)
{
    Lanes result;
    tanhOf<Lanes, LaneBits> (x, result);
    return result;
}
// Two single sections (the left and the right channel's) stepped together in
// the first two lanes, each lane with its own section's coefficients and the
// same arithmetic as the section's process.
template <typename Section>
struct SectionPair
{
    Lanes b0, b1, b2, a1, a2, z1, z2;

    SectionPair (const Section& l, const Section& r)
        : b0 { l.b0, r.b0, 0.0f, 0.0f }, b1 { l.b1, r.b1, 0.0f, 0.0f }, b2 { l.b2, r.b2, 0.0f, 0.0f }, a1 { l.a1, r.a1, 0.0f, 0.0f },
          a2 { l.a2, r.a2, 0.0f, 0.0f }, z1 { l.z1, r.z1, 0.0f, 0.0f }, z2 { l.z2, r.z2, 0.0f, 0.0f }
    {
    }

    Lanes process (Lanes x)
    {
        const Lanes y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void storeTo (Section& l, Section& r) const
    {
        l.z1 = z1[0];
        l.z2 = z2[0];
        r.z1 = z1[1];
        r.z2 = z2[1];
    }
};
} // namespace zib::dsp::master_math
