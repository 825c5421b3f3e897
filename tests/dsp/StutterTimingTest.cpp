/*
 * Pins down the stutter's timing arithmetic with tables of values that can be checked by hand:
 * grids and slice lengths, the clamping of settings, the bars on which automatic runs fire, and
 * the placement and shape of repeats. Positions and lengths are in quarter notes, while automatic
 * firing is asked per sixteenth tick, 16 to a bar. Two helpers turn results into plain vectors:
 * firingTicks scans a range of ticks through autoFiresAt, and starts reduces a filled Repeat array
 * to its start positions. The test of repeatsBetween leans on repeatLengthQ and repeatLevel, which
 * are checked against fixed numbers before it.
 */
#include "dsp/StutterTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zib::dsp::stutter
{
namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST (StutterTiming, RateAndStartGrid)
{
    const double slices[] { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625 };
    for (int r = 0; r < kNumRates; ++r)
        EXPECT_DOUBLE_EQ (rateQ (static_cast<Rate> (r)), slices[r]) << r;
    // Casts can carry numbers outside the enum; 8 is the first past the end, and both it and 255
    // must give the sixteenth's 0.25.
    EXPECT_EQ (rateQ (static_cast<Rate> (8)), 0.25);
    EXPECT_EQ (rateQ (static_cast<Rate> (255)), 0.25);

    const double grids[] { 0.25, 0.5, 1.0, 4.0 };
    for (int s = 0; s < kNumStarts; ++s)
        EXPECT_EQ (startGridQ (static_cast<Start> (s)), grids[s]) << s;
    EXPECT_EQ (startGridQ (static_cast<Start> (4)), 0.25);

    struct Case { Start start; double posQ, expected; };
    // nextStartQ rounds up to the grid and keeps a position already on a line: 3.2 on the beat
    // grid gives 4. 3.0 + 1e-10 must count as being on 3, or rounding noise would delay the start
    // by a whole beat. Up means later in time below zero as well, so -0.7 in eighths gives -0.5,
    // not -1.
    const Case cases[] {
        { Start::Beat, 3.0 + 1e-10, 3.0 }, { Start::Beat, 3.2, 4.0 }, { Start::Bar, 0.0, 0.0 },
        { Start::Bar, 0.1, 4.0 },          { Start::Sixteenth, 1.3, 1.5 }, { Start::Eighth, -0.7, -0.5 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (nextStartQ (c.start, c.posQ), c.expected) << c.posQ;
}

TEST (StutterTiming, ClampedAutoSnaps)
{
    struct Case { int every; float length; std::uint8_t rate; int chance; int everyOut; float lengthOut; std::uint8_t rateOut; int chanceOut; };
    // Lengths snap down to 0.5, 1 or 2 quarters, so 1.5 becomes 1 and 0.99 becomes 0.5, while 0.2
    // is raised to the least, 0.5. Rate modes above 2 become 0. A non-finite length becomes 2,
    // even -infinity, which an ordinary clamp would turn into 0.5.
    const Case cases[] {
        { 3, 1.5f, 2, 150, 2, 1.0f, 2, 100 },
        { 0, 0.2f, 1, -5, 1, 0.5f, 1, 0 },
        { 1, 0.99f, 3, 60, 1, 0.5f, 0, 60 },
        { 4, 2.0f, 0, 0, 4, 2.0f, 0, 0 },
        { 9, 7.0f, 200, 100, 4, 2.0f, 0, 100 },
        { 2, kNaN, 0, 50, 2, 2.0f, 0, 50 },
        { 2, -kInf, 0, 50, 2, 2.0f, 0, 50 },
        { -7, 1.0f, 0, 50, 1, 1.0f, 0, 50 },
    };
    for (const auto& c : cases)
    {
        Auto a;
        a.on = true;
        // A negative seed is legal and must pass through clamped unchanged, as must the on flag.
        a.seed = -42;
        a.every = c.every;
        a.length = c.length;
        a.rate = c.rate;
        a.chance = c.chance;
        const Auto out = clamped (a);
        EXPECT_EQ (out.every, c.everyOut) << c.every;
        EXPECT_EQ (out.length, c.lengthOut) << c.length;
        EXPECT_EQ (out.rate, c.rateOut);
        EXPECT_EQ (out.chance, c.chanceOut);
        EXPECT_TRUE (out.on);
        EXPECT_EQ (out.seed, -42);
    }
}

TEST (StutterTiming, ClampedSettingsReplacesNonFiniteAndClamps)
{
    Settings s;
    s.gate = kNaN;
    s.decay = kInf;
    s.pitch = 20.0f;
    s.ramp = -kInf;
    s.filter = -3.0f;
    s.mix = kInf;
    s.reverse = 5;
    Settings c = clamped (s);
    // Non-finite fields fall back to a fixed value, not the nearest limit: decay at +infinity
    // gives 0, although its maximum is 1. Finite ones go to the nearest limit, as pitch 20 to 12.
    // An unknown reverse mode becomes 0 rather than the highest mode, 2.
    EXPECT_EQ (c.gate, 1.0f);
    EXPECT_EQ (c.decay, 0.0f);
    EXPECT_EQ (c.pitch, 12.0f);
    EXPECT_EQ (c.ramp, 0.0f);
    EXPECT_EQ (c.filter, -1.0f);
    EXPECT_EQ (c.mix, 1.0f);
    EXPECT_EQ (c.reverse, 0);

    s = {};
    s.gate = 0.0f;
    s.decay = 1.5f;
    s.pitch = -13.0f;
    s.ramp = 0.4f;
    s.filter = 0.3f;
    s.mix = -1.0f;
    s.reverse = 2;
    c = clamped (s);
    // The lower limit of gate is 0.1, not 0. The 0.4 and 0.3 below lie inside their ranges and
    // must come back exactly.
    EXPECT_FLOAT_EQ (c.gate, 0.1f);
    EXPECT_EQ (c.decay, 1.0f);
    EXPECT_EQ (c.pitch, -12.0f);
    EXPECT_EQ (c.ramp, 0.4f);
    EXPECT_EQ (c.filter, 0.3f);
    EXPECT_EQ (c.mix, 0.0f);
    EXPECT_EQ (c.reverse, 2);
}

// Leaves every and length unclamped, so the cases that pass 0, 3 or 1.7 also show that autoFiresAt
// applies the limits itself. Chance 100 takes the per-bar draw out of the result.
Auto alwaysAuto (int every, float length)
{
    Auto a;
    a.on = true;
    a.every = every;
    a.length = length;
    a.chance = 100;
    return a;
}

std::vector<long long> firingTicks (const Auto& a, long long upTo)
{
    std::vector<long long> ticks;
    // Starting two bars below zero makes a tick that wrongly fires there show up as an extra entry
    // in the compared list.
    for (long long t = -32; t < upTo; ++t)
    {
        AutoFire fire;
        if (autoFiresAt (a, t, Rate::Sixteenth, fire))
            ticks.push_back (t);
    }
    return ticks;
}

TEST (StutterTiming, AutoFiresSoThatTheRunEndsOnTheBarLine)
{
    struct Case { int every; float length; std::vector<long long> ticks; };
    // A run takes length * 4 ticks and must end on the bar line: length 1 starts at 16 - 4 = 12,
    // length 2 at 8. With every 2 the last bar of each pair fires, first at 16 + 12 = 28; with
    // every 4 it is the fourth bar, at 3 * 16 + 12 = 60.
    const Case cases[] {
        { 1, 1.0f, { 12, 28, 44, 60, 76, 92, 108, 124 } },
        { 1, 0.5f, { 14, 30, 46, 62, 78, 94, 110, 126 } },
        { 1, 2.0f, { 8, 24, 40, 56, 72, 88, 104, 120 } },
        { 1, 1.7f, { 12, 28, 44, 60, 76, 92, 108, 124 } }, // snapped to 1
        { 2, 1.0f, { 28, 60, 92, 124 } },                  // bars 1, 3, 5, 7
        { 3, 1.0f, { 28, 60, 92, 124 } },                  // every 3 acts as 2
        { 4, 1.0f, { 60, 124 } },                          // bars 3, 7
        { 0, 1.0f, { 12, 28, 44, 60, 76, 92, 108, 124 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (firingTicks (alwaysAuto (c.every, c.length), 128), c.ticks) << "every " << c.every << " length " << c.length;

    Auto a = alwaysAuto (1, 1.0f);
    AutoFire fire;
    // Tick 13 lies inside the run begun at 12; only the starting tick reports a fire.
    EXPECT_FALSE (autoFiresAt (a, 13, Rate::Sixteenth, fire));
    EXPECT_FALSE (autoFiresAt (a, -4, Rate::Sixteenth, fire)) << "negative ticks never fire";
    a.chance = 0;
    EXPECT_TRUE (firingTicks (a, 1024).empty());
    a.chance = 100;
    a.on = false;
    EXPECT_TRUE (firingTicks (a, 1024).empty());
}

TEST (StutterTiming, AutoFireChanceAndRandomRateArePerBarAndSeed)
{
    // Bars that fire at chance 60 and the random rate of each firing bar.
    struct Case { int seed; std::vector<int> bars; std::vector<int> randomRates; };
    // These lists fix the outcome of the draw, so a change to how seed and bar are mixed fails
    // here even if it still averages 60 percent.
    const Case cases[] {
        { 0, { 6, 7, 8, 9, 10, 11 }, { 5, 6, 5, 5, 2, 5 } },
        { 7, { 0, 1, 4, 5, 7, 9, 11 }, { 4, 4, 2, 4, 6, 2, 6 } },
        { -3, { 1, 2, 3, 8, 10, 11 }, { 5, 6, 1, 6, 3, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seed);
        Auto a = alwaysAuto (1, 1.0f);
        a.chance = 60;
        a.seed = c.seed;
        std::vector<int> bars, rates;
        for (int bar = 0; bar < 12; ++bar)
        {
            AutoFire fire;
            // Mode 0 takes the rate handed in, Eighth, which is index 1. It is set again for each
            // bar because the second half of the loop leaves mode 1 behind.
            a.rate = 0;
            const bool fires = autoFiresAt (a, bar * 16 + 12, Rate::Eighth, fire);
            if (! fires)
                continue;
            bars.push_back (bar);
            EXPECT_EQ (fire.lengthQ, 1.0);
            EXPECT_EQ (fire.rate, 1);
            EXPECT_EQ (fire.secondRate, 1);

            a.rate = 1;
            AutoFire random, again;
            // The bar fired in mode 0, so it must fire in mode 1 too: the rate mode has no say in
            // whether a bar fires. Asking twice shows that the draw doesn't advance from call to
            // call.
            ASSERT_TRUE (autoFiresAt (a, bar * 16 + 12, Rate::Eighth, random));
            ASSERT_TRUE (autoFiresAt (a, bar * 16 + 12, Rate::Eighth, again));
            EXPECT_EQ (random.rate, random.secondRate);
            EXPECT_EQ (random.rate, again.rate) << "the same bar and seed choose the same rate";
            rates.push_back (random.rate);
        }
        EXPECT_EQ (bars, c.bars);
        EXPECT_EQ (rates, c.randomRates);
    }
}

TEST (StutterTiming, AutoFireSecondRate)
{
    struct Case { std::uint8_t mode; Rate rate; int first, second; };
    // Mode 2 gives a faster second rate by halving the slice: rate 4, 1/6 quarter, leads to 6,
    // 1/12. Half of 1/12 isn't in the table, so 6 leads to the last rate, 7, which stays as it is.
    // Mode 3 is out of range and acts as 0.
    const Case cases[] {
        { 2, Rate::SixteenthTriplet, 4, 6 }, { 2, Rate::ThirtySecondTriplet, 6, 7 }, { 2, Rate::SixtyFourth, 7, 7 },
        { 0, Rate::Sixteenth, 3, 3 },        { 3, Rate::Sixteenth, 3, 3 },
    };
    for (const auto& c : cases)
    {
        Auto a = alwaysAuto (1, 0.5f);
        a.rate = c.mode;
        AutoFire fire;
        // Half a quarter is two ticks, so the run starts at 16 - 2 = 14.
        ASSERT_TRUE (autoFiresAt (a, 14, c.rate, fire));
        EXPECT_EQ (fire.lengthQ, 0.5);
        EXPECT_EQ (fire.rate, c.first);
        EXPECT_EQ (fire.secondRate, c.second);
    }
}

TEST (StutterTiming, RepeatShape)
{
    Settings s;
    s.ramp = 1.0f;
    // At full ramp each repeat is half the one before, down to a floor of 1/32 quarter, reached at
    // repeat 3: 0.25 / 8 = 1/32.
    const double lengths[] { 0.25, 0.125, 0.0625, 1.0 / 32.0, 1.0 / 32.0, 1.0 / 32.0 };
    for (int j = 0; j < 6; ++j)
        EXPECT_DOUBLE_EQ (repeatLengthQ (s, 0.25, j), lengths[j]) << j;
    EXPECT_DOUBLE_EQ (repeatLengthQ (s, 1.0 / 64.0, 3), 1.0 / 64.0) << "a slice shorter than the floor stays whole";
    s.ramp = 0.0f;
    EXPECT_EQ (repeatLengthQ (s, 0.25, 9), 0.25);

    s.decay = 1.0f;
    EXPECT_EQ (repeatLevel (s, 0), 1.0f);
    // Full decay multiplies the level by 0.15 per repeat, so repeat 2 has 0.15 * 0.15 = 0.0225.
    EXPECT_NEAR (repeatLevel (s, 1), 0.15f, 1e-6);
    EXPECT_NEAR (repeatLevel (s, 2), 0.0225f, 1e-6);
    s.decay = 0.0f;
    EXPECT_EQ (repeatLevel (s, 5), 1.0f);

    struct Case { std::uint8_t reverse; bool expected[4]; };
    // Mode 1 reverses the odd repeats, mode 2 those after repeat 0. Repeat 0 is the capture pass
    // and plays forward in all three modes.
    const Case cases[] { { 0, { false, false, false, false } }, { 1, { false, true, false, true } }, { 2, { false, true, true, true } } };
    for (const auto& c : cases)
    {
        s.reverse = c.reverse;
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (repeatReversed (s, j), c.expected[j]) << int (c.reverse) << " j " << j;
    }
}

std::vector<double> starts (const Repeat* r, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back (r[i].startQ);
    return v;
}

TEST (StutterTiming, RepeatsBetween)
{
    Settings s;
    Repeat out[64];
    // The window includes its start but not its end, so repeat 1, at 0.25, is still outside 0 to
    // 0.25.
    EXPECT_EQ (repeatsBetween (s, 0.25, 0.0, 0.25, out, 64), 0) << "the window ends within the capture";
    EXPECT_EQ (repeatsBetween (s, 0.25, 0.5, 0.5, out, 64), 0);
    EXPECT_EQ (repeatsBetween (s, 0.0, 0.0, 1.0, out, 64), 0);
    EXPECT_EQ (repeatsBetween (s, 0.25, 0.0, 1.0, nullptr, 64), 0);
    // Three repeats fit the window, but the count stops at the capacity passed in.
    EXPECT_EQ (repeatsBetween (s, 0.25, 0.0, 1.0, out, 1), 1);

    EXPECT_EQ (starts (out, repeatsBetween (s, 0.25, 0.0, 1.0, out, 64)), (std::vector<double> { 0.25, 0.5, 0.75 }));
    EXPECT_EQ (starts (out, repeatsBetween (s, 0.25, 0.5, 1.0, out, 64)), (std::vector<double> { 0.5, 0.75 }));

    s.ramp = 1.0f;
    s.decay = 0.5f;
    s.pitch = 2.0f;
    s.reverse = 1;
    const int n = repeatsBetween (s, 0.25, 0.0, 0.5, out, 64);
    ASSERT_EQ (n, 4);
    // The ramped lengths add up to these starts: 0.25 + 0.125 = 0.375, then + 0.0625, then + 1/32.
    // The next would fall on 0.5, the excluded end.
    EXPECT_EQ (starts (out, n), (std::vector<double> { 0.25, 0.375, 0.4375, 0.46875 }));
    for (int i = 0; i < n; ++i)
    {
        // The capture, repeat 0, isn't listed, so entry i describes repeat i + 1.
        const int j = i + 1;
        EXPECT_EQ (out[i].lengthQ, repeatLengthQ (s, 0.25, j));
        EXPECT_EQ (out[i].level, repeatLevel (s, j));
        EXPECT_EQ (out[i].pitch, 2.0f * static_cast<float> (j));
        EXPECT_EQ (out[i].reversed, j % 2 == 1);
    }

    Settings broken;
    broken.ramp = kNaN;
    broken.pitch = kInf;
    broken.decay = 5.0f;
    ASSERT_EQ (repeatsBetween (broken, 0.25, 0.0, 1.0, out, 64), 3) << "a non-finite ramp counts as none";
    EXPECT_EQ (out[0].pitch, 0.0f);
    EXPECT_NEAR (out[0].level, 0.15f, 1e-6) << "decay clamped to 1";

    // A tiny slice stops at repeat 4095, never running on.
    std::vector<Repeat> many (5000);
    // About a million slices would fit the window and the array has room for 5000, so neither of
    // them sets this count.
    EXPECT_EQ (repeatsBetween ({}, 1e-6, 0.0, 1.0, many.data(), 5000), 4095);
}

TEST (StutterTiming, Layout)
{
    Settings s;
    Repeat out[16];
    ASSERT_EQ (layout (s, 0.25, 1.0, out, 1), 1);
    EXPECT_EQ (out[0].startQ, 0.0);
    EXPECT_EQ (out[0].lengthQ, 0.25);
    EXPECT_FALSE (out[0].reversed);

    // Unlike repeatsBetween, layout lists the capture too, as the entry at 0.
    EXPECT_EQ (starts (out, layout (s, 0.25, 1.0, out, 16)), (std::vector<double> { 0.0, 0.25, 0.5, 0.75 }));
    EXPECT_EQ (layout (s, 1.0, 1.0, out, 16), 1) << "the slice fills the span";
    EXPECT_EQ (layout (s, 0.25, 4.0, out, 5), 5);
    EXPECT_EQ (layout (s, 0.25, 0.0, out, 16), 0);
    EXPECT_EQ (layout (s, 0.0, 1.0, out, 16), 0);
    EXPECT_EQ (layout (s, 0.25, 1.0, nullptr, 16), 0);

    s.ramp = 1.0f;
    s.reverse = 2;
    const int n = layout (s, 0.25, 0.5, out, 16);
    // The 0.5 span holds the capture and the same four ramped repeats as the window above.
    EXPECT_EQ (starts (out, n), (std::vector<double> { 0.0, 0.25, 0.375, 0.4375, 0.46875 }));
    EXPECT_TRUE (out[1].reversed);
}
} // namespace
} // namespace zib::dsp::stutter
