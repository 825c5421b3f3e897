#pragma once

// Comparisons the signal tests share: bit-for-bit equality of samples and
// states (a block path against the per-sample one, one vector width against
// another), where a signal peaks and how much energy a stretch holds.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace zib::test
{
inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
inline bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

inline bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Bits compared as they are, except that any NaN equals any NaN: which NaN an
// operation returns when both operands are NaN is up to operand order, which
// the compiler may swap; a NaN where a number was, or the reverse, fails.
inline bool sameBitsOrBothNaN (const float* a, const float* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (! (std::isnan (a[i]) && std::isnan (b[i])) && std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return false;
    return true;
}

inline bool sameBitsOrBothNaN (float a, float b) { return sameBitsOrBothNaN (&a, &b, 1); }

// The index of the largest magnitude in [from, to), clipped to the signal;
// the first one on a tie, from itself when the range is empty.
inline std::size_t peakIndex (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        if (std::fabs (x[i]) > std::fabs (x[best]))
            best = i;
    return best;
}

// The energy (sum of squares) of [from, to), clipped to the signal.
inline double energyOver (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        s += static_cast<double> (x[i]) * x[i];
    return s;
}
} // namespace zib::test
