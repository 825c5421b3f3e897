/*
 * Works on rhythms as sets of step numbers in a cycle of n steps: spreads onsets evenly, remaps
 * them, weighs steps and compares patterns up to rotation. The vector functions size a buffer and
 * hand it to their "Into" twins, which write to the caller's array without allocating. Both twins
 * finish in the same sort, so their results are ascending and without repeats.
 */
#include "core/Euclid.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zib::velka
{
namespace
{
// Sorts out[0..count) in place and drops adjacent duplicates; returns the
// distinct count. Insertion sort: at most 32 entries, no allocation.
int sortDistinct (int* out, int count) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        const int v = out[i];
        int j = i - 1;
        while (j >= 0 && out[j] > v)
        {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = v;
    }

    // Compacts in place: 0,0,1,2,3 becomes 0,1,2,3 and returns 4. Entries past the returned count
    // are leftovers.
    int distinct = count > 0 ? 1 : 0;
    for (int i = 1; i < count; ++i)
        if (out[i] != out[distinct - 1])
            out[distinct++] = out[i];
    return distinct;
}

// Non-negative remainder for any sign of e.
int wrap (int e, int n) noexcept { return (e % n + n) % n; }

std::string joinSteps (const std::vector<int>& steps)
{
    std::string text;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        if (i > 0)
            text += ',';
        text += std::to_string (steps[i]);
    }
    return text;
}
} // namespace

int gcd (int a, int b) noexcept
{
    while (b != 0)
    {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int lcm (int a, int b) noexcept
{
    if (a == 0 || b == 0)
        return 0;
    // Divides first to keep the intermediate small: for 12 and 18, 12 / 6 * 18 = 36.
    return (a / gcd (a, b)) * b;
}

std::vector<int> euclid (int k, int n)
{
    // n <= 0 has no steps to place onsets on (and would divide by zero).
    if (k <= 0 || n <= 0)
        return {};

    std::vector<int> steps (static_cast<size_t> (k));
    const int count = euclidInto (k, n, steps.data(), k);
    steps.resize (static_cast<size_t> (count));
    return steps;
}

// Onset i lands on i * n / k, rounded down: 3 onsets in 8 steps give 0, 2, 5. Capacity must be k
// even when k exceeds n, because repeats are only merged afterwards.
int euclidInto (int k, int n, int* out, int capacity) noexcept
{
    if (out == nullptr || capacity < k || n <= 0 || k <= 0)
        return 0;

    const auto un = static_cast<unsigned> (n);
    const auto uk = static_cast<unsigned> (k);
    unsigned sum = 0; // i * n as a running sum
    for (unsigned i = 0; i < uk; ++i, sum += un)
        out[i] = static_cast<int> ((sum / uk) % un);
    return sortDistinct (out, k);
}

std::vector<int> affine (const std::vector<int>& set, int n, int mult, int offset)
{
    if (set.empty() || n <= 0)
        return {};

    std::vector<int> mapped (set.size());
    const int count = affineInto (set.data(), static_cast<int> (set.size()), n, mult, offset,
                                  mapped.data(), static_cast<int> (mapped.size()));
    mapped.resize (static_cast<size_t> (count));
    return mapped;
}

// A multiplier sharing a factor with n can merge steps: 0,2,5 in 8 times 3 plus 1 gives 0,1,7, but
// times 4 gives just 0,4.
int affineInto (const int* values, int count, int n, int mult, int offset, int* out, int capacity) noexcept
{
    if (values == nullptr || out == nullptr || capacity < count || n <= 0 || count <= 0)
        return 0;

    for (int i = 0; i < count; ++i)
        out[i] = wrap (offset + mult * values[i], n);
    return sortDistinct (out, count);
}

std::vector<int> units (int n)
{
    std::vector<int> result;
    for (int u = 1; u <= n - 1; ++u)
        if (gcd (u, n) == 1)
            result.push_back (u);
    return result;
}

// Unlike units, keeps multipliers that share a factor with n.
std::vector<int> multiplierChoices (int n)
{
    if (n < 2)
        return { 1 };

    std::vector<int> result;
    for (int m = 1; m <= n - 1; ++m)
        result.push_back (m);
    return result;
}

std::vector<int> divisors (int n)
{
    std::vector<int> result;
    for (int d = 1; d <= n; ++d)
        if (n % d == 0)
            result.push_back (d);
    return result;
}

// Step 0 ranks highest, with n itself: in 8 steps, step 0 gives 8, step 4 gives 4 and step 3 gives
// 1.
int stratum (int a, int n) noexcept
{
    if (a == 0 || n == 0)
        return a != 0 ? a : n;
    return gcd (a, n);
}

float metricWeight (int step, int n, const int* onsets, int count) noexcept
{
    int strongest = 1;
    for (int i = 0; onsets != nullptr && i < count; ++i)
        strongest = std::max (strongest, stratum (onsets[i], n));
    // Also covers no onsets; log2 of 1 would make the divisor below zero.
    if (strongest <= 1)
        return 1.0f;
    // Relative to the strongest onset, so it can exceed 1. With onsets 4 and 6 in 8 steps, step 6
    // gives 0.5 and step 0 gives 1.5.
    return std::log2 (static_cast<float> (stratum (step, n))) / std::log2 (static_cast<float> (strongest));
}

// Names a pattern by the smallest text among its n rotations, so 0,2,5 and 1,3,6 in 8 steps both
// give "0,2,5". The order is that of text, not numbers. Steps must not be negative.
std::string canon (const std::vector<int>& set, int n)
{
    if (n <= 0 || set.empty())
        return {};

    std::string best;
    std::vector<int> rotated (set.size());
    for (int i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < set.size(); ++j)
            rotated[j] = (n + set[j] - i) % n;
        std::sort (rotated.begin(), rotated.end());

        auto text = joinSteps (rotated);
        // The first rotation must be taken outright, as no text sorts before the empty string.
        if (i == 0 || text < best)
            best = std::move (text);
    }
    return best;
}

// Counts the patterns, rotations aside, that coprime multipliers make of euclid (k, n). For 3 in
// 8, multipliers 1 and 7 give "0,2,5" while 3 and 5 give "0,1,2", so the answer is 2.
int strideReach (int k, int n)
{
    if (n <= 1)
        return 0;

    const auto pattern = euclid (k, n);
    std::set<std::string> reached;
    for (const int u : units (n))
        reached.insert (canon (affine (pattern, n, u, 0), n));
    return static_cast<int> (reached.size());
}
} // namespace zib::velka
