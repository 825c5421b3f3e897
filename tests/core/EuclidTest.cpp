/*
 * Checks integer arithmetic on a ring of n steps: spreading k onsets over it, mapping onset sets
 * to new ones, and rating or naming the result. Onset sets are sorted lists of distinct steps from
 * 0 to n - 1, and the output of euclid feeds affine in the same form. Both functions also have a
 * form that writes to a caller's buffer and returns a count, which must agree with the allocating
 * form. The tests share no state and can run in any order. Many rows cover empty sets and rings of
 * no steps, where a division or remainder by n would fail.
 */
#include "core/Euclid.h"

#include <gtest/gtest.h>

#include <vector>

namespace zib::velka
{
namespace
{
using Steps = std::vector<int>;

TEST (Euclid, GcdAndLcm)
{
    struct Case { int a, b, gcd, lcm; };
    // An lcm with a 0 in it is 0. For 0 and 0 the gcd is 0 as well, so it cannot be used as a
    // divisor there.
    const Case cases[] {
        { 8, 12, 4, 24 }, { 12, 8, 4, 24 }, { 7, 11, 1, 77 }, { 0, 5, 5, 0 },
        { 5, 0, 5, 0 },   { 0, 0, 0, 0 },   { 16, 16, 16, 16 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (gcd (c.a, c.b), c.gcd) << c.a << "," << c.b;
        EXPECT_EQ (lcm (c.a, c.b), c.lcm) << c.a << "," << c.b;
    }
}

TEST (Euclid, OnsetSets)
{
    struct Case { int k, n; Steps expected; };
    // Onset i lies at i * n / k, rounded down: 3 onsets in 8 steps give 0, 2.67 and 5.33, so 0, 2
    // and 5. With 6 onsets in 4 steps the values 0, 0, 1, 2, 2, 3 merge to four.
    const Case cases[] {
        { 3, 8, { 0, 2, 5 } },
        { 5, 12, { 0, 2, 4, 7, 9 } },
        { 5, 16, { 0, 3, 6, 9, 12 } },
        { 7, 24, { 0, 3, 6, 10, 13, 17, 20 } },
        { 8, 32, { 0, 4, 8, 12, 16, 20, 24, 28 } },
        { 0, 8, {} },
        { 4, 4, { 0, 1, 2, 3 } },
        { 6, 4, { 0, 1, 2, 3 } }, // more onsets than steps merge
        { 3, 0, {} },             // no steps: nothing, rather than a division by zero
        { -2, 8, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (euclid (c.k, c.n), c.expected) << "k=" << c.k << " n=" << c.n;
}

TEST (Euclid, EuclidIntoRefusesBadArgumentsWithoutWriting)
{
    struct Case { int k, n, capacity; bool nullOut; };
    // A buffer too small for all k onsets is refused whole, not filled in part: 5 onsets do not
    // fit a capacity of 4.
    const Case cases[] { { 5, 16, 4, false }, { 0, 8, 8, false }, { 3, 0, 8, false }, { 3, -8, 8, false }, { 3, 8, 8, true } };
    for (const auto& c : cases)
    {
        // No step is negative, so a -7 that changed shows a write.
        int out[8] { -7, -7, -7, -7, -7, -7, -7, -7 };
        EXPECT_EQ (euclidInto (c.k, c.n, c.nullOut ? nullptr : out, c.capacity), 0) << c.k << "/" << c.n;
        for (const int v : out)
            EXPECT_EQ (v, -7);
    }
}

TEST (Euclid, AffineMapsSortsAndMerges)
{
    struct Case { Steps set; int n, mult, offset; Steps expected; };
    // Each step s becomes (s * mult + offset) mod n, then the set is sorted and duplicates merge.
    // For 0, 2, 5 times 3 plus 1 that is 1, 7 and 16, which wraps to 0. The remainder of a
    // negative value is negative in C++ and has to be brought back into 0 to n - 1: -100 becomes 4
    // in a ring of 8.
    const Case cases[] {
        { { 0, 2, 5 }, 8, 3, 1, { 0, 1, 7 } },
        { { 0, 2, 5 }, 8, 2, 0, { 0, 2, 4 } },
        { { 0, 4 }, 8, 2, 0, { 0 } },
        { { 0, 2, 5 }, 8, 1, -3, { 2, 5, 7 } },  // negative offset wraps
        { { 1, 2 }, 8, -3, 0, { 2, 5 } },        // negative product wraps
        { { 0, 2, 5 }, 8, -9, -100, { 2, 4, 7 } },
        { {}, 8, 3, 1, {} },
        { { 0, 1 }, 0, 1, 0, {} },               // no steps
    };
    for (const auto& c : cases)
        EXPECT_EQ (affine (c.set, c.n, c.mult, c.offset), c.expected) << "n=" << c.n << " mult=" << c.mult << " offset=" << c.offset;
}

TEST (Euclid, AffineIntoRefusesBadArgumentsAndAllowsDistinctBuffers)
{
    const int values[] { 0, 2, 5 };
    int out[3] { -7, -7, -7 };
    // Room for 2 is too little for 3 input steps; the other calls each spoil one argument of the
    // good call further down.
    EXPECT_EQ (affineInto (values, 3, 8, 3, 1, out, 2), 0);
    EXPECT_EQ (affineInto (values, 3, 0, 3, 1, out, 3), 0);
    EXPECT_EQ (affineInto (values, 0, 8, 3, 1, out, 3), 0);
    EXPECT_EQ (affineInto (nullptr, 3, 8, 3, 1, out, 3), 0);
    EXPECT_EQ (affineInto (values, 3, 8, 3, 1, nullptr, 3), 0);
    EXPECT_EQ (out[0], -7);

    ASSERT_EQ (affineInto (values, 3, 8, 3, 1, out, 3), 3);
    EXPECT_EQ (Steps (out, out + 3), (Steps { 0, 1, 7 }));
    EXPECT_EQ (Steps (values, values + 3), (Steps { 0, 2, 5 })) << "input is left alone";
}

TEST (Euclid, BufferFormsEqualAllocatingFormsForEveryRing)
{
    for (int n = 2; n <= 32; ++n)
        for (int k = 0; k <= n; ++k)
        {
            // Left uninitialised, since only the first count entries are read; 32 slots match the
            // largest n.
            int onsets[32];
            const int count = euclidInto (k, n, onsets, 32);
            ASSERT_EQ (Steps (onsets, onsets + count), euclid (k, n)) << k << "/" << n;

            for (int mult = -1; mult <= n; ++mult)
                for (const int offset : { 0, 1, n - 1, -n - 1 })
                {
                    int mapped[32];
                    const int m = affineInto (onsets, count, n, mult, offset, mapped, 32);
                    ASSERT_EQ (Steps (mapped, mapped + m), affine (euclid (k, n), n, mult, offset))
                        << k << "/" << n << " mult " << mult << " offset " << offset;
                }
        }
}

TEST (Euclid, UnitsMultipliersAndDivisors)
{
    // The units of n are the numbers from 1 to n - 1 that share no factor with it.
    EXPECT_EQ (units (8), (Steps { 1, 3, 5, 7 }));
    EXPECT_EQ (units (12), (Steps { 1, 5, 7, 11 }));
    EXPECT_EQ (units (2), (Steps { 1 }));
    EXPECT_TRUE (units (1).empty());
    EXPECT_TRUE (units (0).empty());

    // Multipliers need not be units, so some of these merge onsets, as 2 does with 0 and 4 in a
    // ring of 8. A ring of one step still offers 1, where units gives nothing.
    EXPECT_EQ (multiplierChoices (1), (Steps { 1 }));
    EXPECT_EQ (multiplierChoices (8), (Steps { 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (multiplierChoices (2), (Steps { 1 }));

    EXPECT_EQ (divisors (12), (Steps { 1, 2, 3, 4, 6, 12 }));
    EXPECT_EQ (divisors (7), (Steps { 1, 7 }));
    EXPECT_TRUE (divisors (0).empty());
}

TEST (Euclid, Stratum)
{
    struct Case { int a, n, expected; };
    // The stratum is the gcd of step and ring, so step 0 gets the whole ring: 16 of 16.
    const Case cases[] { { 0, 16, 16 }, { 4, 16, 4 }, { 3, 16, 1 }, { 8, 16, 8 }, { 6, 24, 6 }, { 5, 0, 5 }, { 0, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (stratum (c.a, c.n), c.expected) << c.a << "/" << c.n;
}

TEST (Euclid, MetricWeightScalesTheStratumByTheStrongestOnset)
{
    struct Case
    {
        const char* name;
        Steps onsets;
        int n, step;
        float expected;
    };
    // Onsets 0, 2, 5 of 8 have strata 8, 2 and 1: log2 over log2 8.
    const Case cases[] = {
        { "the downbeat", { 0, 2, 5 }, 8, 0, 1.0f },
        { "stratum 2", { 0, 2, 5 }, 8, 2, 1.0f / 3.0f },
        { "stratum 1", { 0, 2, 5 }, 8, 5, 0.0f },
        { "a rest of stratum 4", { 0, 2, 5 }, 8, 4, 2.0f / 3.0f },
        { "onsets all of stratum 1", { 1, 3, 5 }, 7, 3, 1.0f },
        { "no onsets", {}, 8, 4, 1.0f },
        { "a rest stronger than every onset", { 1, 2 }, 8, 0, 3.0f }, // log2 8 over log2 2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (metricWeight (c.step, c.n, c.onsets.data(), static_cast<int> (c.onsets.size())), c.expected, 1e-6f);
    }
    // A null pointer counts as no onsets, whatever the count says.
    EXPECT_EQ (metricWeight (3, 8, nullptr, 4), 1.0f);
}

TEST (Euclid, CanonComparesTextNotNumbers)
{
    struct Case { Steps set; int n; const char* expected; };
    // Every onset in turn is moved to 0 and the smallest text wins. From 0 and 2 in a ring of 12
    // come "0,2" and "0,10"; "0,10" wins because the character 1 sorts before 2, though 10 is the
    // larger number.
    const Case cases[] {
        { { 0, 2 }, 12, "0,10" },
        { { 3, 6 }, 8, "0,3" },
        { { 0, 2, 5 }, 8, "0,2,5" },
        { { 1, 4, 7 }, 8, "0,2,5" },  // the rotation 0,3,5 loses
        { { 0, 6 }, 8, "0,2" },
        { {}, 8, "" },
        { { 0, 1 }, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (canon (c.set, c.n), c.expected) << "n=" << c.n;
}

TEST (Euclid, StrideReach)
{
    struct Case { int k, n, expected; };
    // The result depends on k as well as n: in 16 steps, 4 onsets give 1 and 5 give 4. Rings of
    // one step or none give 0.
    const Case cases[] { { 3, 8, 2 }, { 4, 16, 1 }, { 3, 7, 3 }, { 5, 16, 4 }, { 3, 1, 0 }, { 3, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (strideReach (c.k, c.n), c.expected) << c.k << "/" << c.n;
}
} // namespace
} // namespace zib::velka
