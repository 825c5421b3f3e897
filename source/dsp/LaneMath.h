#pragma once

// Register-sized vectors for the audio path: four floats or two doubles
// (GCC/Clang vector extension), which map one to one onto SSE2 registers;
// wider vector types get split through the stack there. Each operation is the
// same IEEE operation per lane as the scalar code it stands for, so a lane
// computes exactly what the scalar code does. Also the C library's expf and
// fastTanh on lanes, bit for bit, and eight-lane forms of them for kernels
// built for AVX-512 (VectorWidth.h), where eight doubles fill one register.

#include "dsp/DspHelpers.h"

#include <cstdint>
#include <cstring>

namespace zib::dsp::lanes
{
using Quad = float __attribute__ ((vector_size (16)));
using QuadMask = std::int32_t __attribute__ ((vector_size (16)));
using QuadHalf = float __attribute__ ((vector_size (8)));
using Pair = double __attribute__ ((vector_size (16)));
using PairBits = std::uint64_t __attribute__ ((vector_size (16)));

// Any vector of floats from and to memory, unaligned; wide vectors pass by
// reference (by value they change the calling convention).
template <typename V>
[[gnu::always_inline]] inline void loadLanes (const float* p, V& v) noexcept
{
    std::memcpy (&v, p, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void storeLanes (float* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline Quad loadQuad (const float* p) noexcept
{
    Quad v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void storeQuad (float* p, const Quad& v) noexcept { std::memcpy (p, &v, sizeof v); }

inline Quad splatQuad (float v) noexcept { return Quad { v, v, v, v }; }

// mask ? yes : no, lane by lane.
inline Quad selectQuad (const QuadMask& mask, const Quad& yes, const Quad& no) noexcept
{
    return reinterpret_cast<Quad> ((reinterpret_cast<QuadMask> (yes) & mask) | (reinterpret_cast<QuadMask> (no) & ~mask));
}

inline bool anySet (const QuadMask& m) noexcept
{
    std::uint64_t halves[2];
    std::memcpy (halves, &m, sizeof halves);
    return (halves[0] | halves[1]) != 0u;
}

// Rows become columns: r[j][l] goes to r[l][j].
inline void transpose (Quad& r0, Quad& r1, Quad& r2, Quad& r3) noexcept
{
    const Quad t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
    const Quad t1 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
    const Quad t2 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
    const Quad t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
}

// Two pairs of doubles rounded to one quad of floats.
inline Quad toQuad (const Pair& lo, const Pair& hi) noexcept
{
    return __builtin_shufflevector (__builtin_convertvector (lo, QuadHalf), __builtin_convertvector (hi, QuadHalf), 0, 1, 2, 3);
}

inline Pair lowPair (const Quad& q) noexcept { return __builtin_convertvector (__builtin_shufflevector (q, q, 0, 1), Pair); }
inline Pair highPair (const Quad& q) noexcept { return __builtin_convertvector (__builtin_shufflevector (q, q, 2, 3), Pair); }

// The table of the C library's expf: 2^(k/32), with k's bits taken out.
struct ExpTable
{
    std::uint64_t entry[32];

    ExpTable() noexcept
    {
        for (int i = 0; i < 32; ++i)
        {
            const auto v = static_cast<double> (std::exp2 (static_cast<long double> (i) / 32.0L));
            std::uint64_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            entry[i] = bits - (static_cast<std::uint64_t> (i) << 47);
        }
    }
};
inline const ExpTable kExpTable; // built at load time, never on the audio thread

// The C library's expf on lanes of doubles: 2^(k/32) from the table times a
// cubic in double precision, to be rounded to single. Rounded, it gives the
// library's own results for every float from 0 to 18, the range fastTanh
// takes it over (checked exhaustively; a test walks the range), without a
// call per sample. lookup (k, t) sets t to the table entries of k's low bits.
template <typename V, typename Bits, typename Lookup>
inline void expLanes (const V& x, V& y, const Lookup& lookup) noexcept
{
    constexpr double kInvLn2Scaled = 0x1.71547652b82fep+0 * 32.0;
    constexpr double kShift = 0x1.8p+52;
    constexpr double c0 = 0x1.c6af84b912394p-5 / 32.0 / 32.0 / 32.0;
    constexpr double c1 = 0x1.ebfce50fac4f3p-3 / 32.0 / 32.0;
    constexpr double c2 = 0x1.62e42ff0c52d6p-1 / 32.0;
    const V z = kInvLn2Scaled * x;
    V kd = z + kShift;
    const auto ki = reinterpret_cast<Bits> (kd);
    kd -= kShift;
    const V r = z - kd;
    Bits t;
    lookup (ki, t);
    t += ki << 47;
    const auto s = reinterpret_cast<V> (t);
    const V p = c0 * r + c1;
    const V r2 = r * r;
    V e = c2 * r + 1.0;
    e = p * r2 + e;
    y = e * s;
}

// expLanes on two lanes.
inline Pair expPair (const Pair& x) noexcept
{
    Pair y;
    expLanes<Pair, PairBits> (x, y, [] (const PairBits& k, PairBits& t) {
        t = PairBits { kExpTable.entry[k[0] % 32u], kExpTable.entry[k[1] % 32u] };
    });
    return y;
}

// fastTanh of a magnitude a >= 0 on four lanes (the sign is the caller's);
// only the lanes in wanted need be right.
inline Quad tanhOfMagnitude (const Quad& a, const QuadMask& wanted = QuadMask {} - 1) noexcept
{
    const Quad one = splatQuad (1.0f), two = splatQuad (2.0f);
    const QuadMask seriesLanes = a < splatQuad (kTanhSeriesLimit);
    // The series' division only where a wanted lane takes it.
    const Quad series = anySet (seriesLanes & wanted) ? a * (one - a * a / splatQuad (3.0f)) : Quad {};
    const Quad twiceA = two * a;
    const Quad e = toQuad (expPair (lowPair (twiceA)), expPair (highPair (twiceA)));
    const Quad curve = one - two / (e + one);
    const Quad upper = selectQuad (a > splatQuad (kTanhSaturated), one, curve);
    return selectQuad (seriesLanes, series, upper);
}

// fastTanh on four lanes, bit for bit (x * (1 - x^2 / 3) is the series of
// |x| with x's sign, as the IEEE operations are symmetric in sign).
inline Quad tanhQuad (const Quad& x) noexcept
{
    const QuadMask sign = QuadMask {} + static_cast<std::int32_t> (0x80000000u);
    const auto bits = reinterpret_cast<QuadMask> (x);
    const Quad t = tanhOfMagnitude (reinterpret_cast<Quad> (bits & ~sign));
    return reinterpret_cast<Quad> (reinterpret_cast<QuadMask> (t) | (bits & sign));
}

using Octet = float __attribute__ ((vector_size (32)));
using OctetMask = std::int32_t __attribute__ ((vector_size (32)));
using Wide = double __attribute__ ((vector_size (64)));
using WideBits = std::uint64_t __attribute__ ((vector_size (64)));

// The eight-lane forms pass by reference: vectors wider than the baseline's
// registers change the calling convention between instruction sets. They are
// meant to be inlined into kernels built for a wide target.

inline void selectOctet (const OctetMask& mask, const Octet& yes, const Octet& no, Octet& result) noexcept
{
    result = reinterpret_cast<Octet> ((reinterpret_cast<OctetMask> (yes) & mask) | (reinterpret_cast<OctetMask> (no) & ~mask));
}

// Rows become columns: r[j][l] goes to r[l][j].
inline void transpose (Octet (&r)[8]) noexcept
{
    Octet t[8], u[8];
    for (int p = 0; p < 8; p += 2)
    {
        t[p] = __builtin_shufflevector (r[p], r[p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[p + 1] = __builtin_shufflevector (r[p], r[p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int q = 0; q < 8; q += 4)
        for (int h = 0; h < 2; ++h)
        {
            u[q + 2 * h] = __builtin_shufflevector (t[q + h], t[q + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[q + 2 * h + 1] = __builtin_shufflevector (t[q + h], t[q + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int j = 0; j < 4; ++j)
    {
        r[j] = __builtin_shufflevector (u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = __builtin_shufflevector (u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

inline bool anySet (const OctetMask& m) noexcept
{
    std::uint64_t quarters[4];
    std::memcpy (quarters, &m, sizeof quarters);
    return (quarters[0] | quarters[1] | quarters[2] | quarters[3]) != 0u;
}

// expLanes on eight lanes.
inline void expWide (const Wide& x, Wide& y) noexcept
{
    expLanes<Wide, WideBits> (x, y, [] (const WideBits& k, WideBits& t) {
#if defined(__GNUC__) && ! defined(__clang__)
        // The table in four registers: a two-register permute picks by the
        // low four bits of the index, the fifth bit picks the half.
        WideBits table[4];
        std::memcpy (table, kExpTable.entry, sizeof table);
        const WideBits low = __builtin_shuffle (table[0], table[1], k);
        const WideBits high = __builtin_shuffle (table[2], table[3], k);
        const WideBits upper = -((k >> 4) & 1u);
        t = (high & upper) | (low & ~upper);
#else
        for (int l = 0; l < 8; ++l)
            t[l] = kExpTable.entry[k[l] % 32u];
#endif
    });
}

// tanhOfMagnitude on eight lanes.
inline void tanhOfMagnitude (const Octet& a, const OctetMask& wanted, Octet& result) noexcept
{
    const Octet one = Octet {} + 1.0f, two = Octet {} + 2.0f;
    const OctetMask seriesLanes = a < kTanhSeriesLimit;
    const Octet series = anySet (seriesLanes & wanted) ? a * (one - a * a / 3.0f) : Octet {};
    const Octet twiceA = two * a;
    Wide e;
    expWide (__builtin_convertvector (twiceA, Wide), e);
    const Octet curve = one - two / (__builtin_convertvector (e, Octet) + one);
    Octet upper;
    selectOctet (a > kTanhSaturated, one, curve, upper);
    selectOctet (seriesLanes, series, upper, result);
}

// tanhQuad on eight lanes.
inline void tanhOctet (const Octet& x, Octet& result) noexcept
{
    const OctetMask sign = OctetMask {} + static_cast<std::int32_t> (0x80000000u);
    const auto bits = reinterpret_cast<OctetMask> (x);
    Octet t;
    tanhOfMagnitude (reinterpret_cast<Octet> (bits & ~sign), OctetMask {} - 1, t);
    result = reinterpret_cast<Octet> (reinterpret_cast<OctetMask> (t) | (bits & sign));
}
} // namespace zib::dsp::lanes
