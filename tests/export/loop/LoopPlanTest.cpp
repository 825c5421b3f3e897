// Loop planning: cycle and loop lengths, and the pad events of several passes.

#include "core/Sequencer.h"
#include "export/loop/LoopExport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zib::velka;
using namespace zib::velka::loop_export;

namespace
{
// Sets up ring lengths for the planning tests. Each ring gets a third of its steps as onsets, but
// at least one, so that lengths such as 0 or -3 still leave a positive count. No pads are
// assigned, because cycle lengths depend on steps, centre rate and swing.
Model ringsModel (int a, int b, int c, int d, int centreRate, double swing)
{
    Model m;
    const int steps[] = { a, b, c, d };
    for (int r = 0; r < kNumRings; ++r)
    {
        m.rings[r].n = steps[r];
        m.rings[r].k = std::max (1, steps[r] / 3);
        m.rings[r].pads = 0;
    }
    m.centre.rate = centreRate;
    m.swing = swing;
    return m;
}

// Only ring 0 plays: every step an onset on pad 2.
Model oneRingModel()
{
    Model m = ringsModel (4, 4, 4, 4, 4, 0.5);
    // A pad of -1 silences the centre, so the events come from ring 0.
    m.centre.pad = -1;
    m.rings[0].k = 3;
    m.rings[0].n = 4;
    // `pads` is a bit mask, one bit for each pad; bit 2 selects pad 2.
    m.rings[0].pads = 1u << 2;
    return m;
}
} // namespace

TEST (LoopPlan, CycleTicks)
{
    struct Case
    {
        int a, b, c, d, rate;
        double swing;
        std::uint64_t expected;
    };
    // The cycle is the least common multiple of the ring lengths and the centre's period: 8, 12,
    // 16 and 24 give 48. Swing delays odd ticks, so an odd cycle would start its next pass on the
    // wrong parity and has to be doubled; 48 is even and stays. With four rings of 2 steps the
    // result shows the centre's share, from 16 ticks at rate 0 down to 2 at rate 10.
    const Case cases[] = {
        { 8, 12, 16, 24, 4, 0.5, 48 },
        { 8, 12, 16, 24, 4, 0.6, 48 },
        { 3, 5, 7, 9, 7, 0.55, 630 },           // odd lcm 315 doubles under swing
        { 3, 5, 7, 9, 7, 0.5 + 1e-10, 315 },    // within 1e-9 of straight
        { 3, 5, 7, 9, 7, 0.5 + 1e-8, 630 },
        { 2, 2, 2, 2, 0, 0.5, 16 },             // the centre's division folds in
        { 2, 2, 2, 2, 1, 0.5, 12 },
        { 2, 2, 2, 2, 5, 0.5, 6 },
        { 2, 2, 2, 2, 10, 0.5, 2 },             // x4 hits every tick
        { 1, 0, -3, 1, 7, 0.5, 1 },             // steps below 2 count as 1
        { 2, 2, 2, 2, 99, 0.5, 2 },             // rate clamped to x4
        { 2, 2, 2, 2, -5, 0.5, 16 },            // rate clamped to /16
        { 29, 31, 32, 27, 1, 0.5, 29ull * 31 * 32 * 27 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << "," << c.b << "," << c.c << "," << c.d << " rate " << c.rate << " swing " << c.swing);
        const Model m = ringsModel (c.a, c.b, c.c, c.d, c.rate, c.swing);
        EXPECT_EQ (cycleTicks (m), c.expected);
    }
}

TEST (LoopPlan, LoopTicksAndLongCycles)
{
    struct Case
    {
        Model model;
        int bars;
        std::uint64_t expected;
        bool longCycle;
    };
    // A positive bar count fixes the length at 16 ticks a bar, whatever the cycle is; 0 or less
    // asks for the whole cycle. A cycle over 1024 ticks falls back to 256, which is 16 bars. The
    // long flag describes the cycle and not the chosen length, so 29, 31, 32 and 27 report it even
    // with 4 bars. Under swing, 31 * 32 = 992 is already even and isn't doubled.
    const Case cases[] = {
        { ringsModel (8, 12, 16, 24, 4, 0.5), 4, 64, false },
        { ringsModel (29, 31, 32, 27, 1, 0.5), 4, 64, true },
        { ringsModel (8, 12, 16, 24, 4, 0.5), 0, 48, false },
        { ringsModel (8, 12, 16, 24, 4, 0.5), -2, 48, false },
        { ringsModel (32, 32, 32, 32, 0, 0.5), 0, 32, false },
        { ringsModel (31, 32, 2, 2, 0, 0.5), 0, 992, false },
        { ringsModel (32, 32, 32, 32, 0, 0.5), 64, 1024, false },
        { ringsModel (31, 32, 2, 2, 0, 0.55), 0, 992, false },
        { ringsModel (31, 33 - 1, 3, 2, 0, 0.5), 0, 256, true },   // 2976 ticks
        { ringsModel (25, 2, 2, 2, 0, 0.55), 0, 400, false },
        { ringsModel (32, 2, 2, 2, 0, 0.5), 0, 32, false },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (loopTicks (cases[i].model, cases[i].bars), cases[i].expected);
        EXPECT_EQ (isLongCycle (cases[i].model), cases[i].longCycle);
    }
}

TEST (LoopPlan, SwingPushesAnOddCycleOverTheLongLimit)
{
    // Ring sizes up to 32 can not make exactly 1024 or 1025 ticks; 1023 is the
    // nearest cycle below the limit, and swing doubles it past.
    Model straight = ringsModel (31, 3, 11, 2, 7, 0.5);
    // 31 * 3 * 11 is 1023, and the ring of 2 steps doubles it.
    EXPECT_EQ (cycleTicks (straight), 2046u);
    Model odd = ringsModel (31, 3, 11, 11, 7, 0.5);
    EXPECT_EQ (cycleTicks (odd), 1023u);
    EXPECT_FALSE (isLongCycle (odd));
    EXPECT_EQ (loopTicks (odd, 0), 1023u);
    odd.swing = 0.6;
    // The swing alone moves the same rings from 1023 to 2046 ticks, so the limit has to be tested
    // after the doubling.
    EXPECT_EQ (cycleTicks (odd), 2046u);
    EXPECT_TRUE (isLongCycle (odd));
    EXPECT_EQ (loopTicks (odd, 0), 256u);
}

TEST (LoopPlan, CollectEmptyForNoTicksOrLoops)
{
    const Model m = oneRingModel();
    // The control case: this model does produce events, so the empty lists below come from the
    // lengths and counts.
    EXPECT_FALSE (collect (m, 16, 1).empty());
    EXPECT_TRUE (collect (m, 0, 3).empty());
    EXPECT_TRUE (collect (m, 16, 0).empty());
    EXPECT_TRUE (collect (m, -16, 3).empty());
    EXPECT_TRUE (collect (m, 16, -1).empty());
}

TEST (LoopPlan, PassesContinueTheTickCountAndSwing)
{
    Model m = oneRingModel();
    m.rings[0].n = 2;
    m.rings[0].k = 1;        // onset on even steps, rest on odd ones
    m.rings[0].pads = 1u << 2;
    // Inverted pads sound on the rests, so pads 2 and 5 alternate and each tick has exactly one
    // hit.
    m.rings[0].padInverts = 1u << 5;
    m.swing = 0.6;
    // The delay of odd ticks in quarter notes: 0.05 at a swing of 0.6.
    const double d = (2.0 * 0.6 - 1.0) * 0.25;

    const auto events = collect (m, 16, 3);
    // 16 ticks in 3 passes with one hit each.
    ASSERT_EQ (events.size(), 48u);
    // Independently: tick i lies at i / 4 quarters, odd ticks d later.
    for (int i = 0; i < 48; ++i)
    {
        SCOPED_TRACE (i);
        const double expected = i * 0.25 + (i % 2 ? d : 0.0);
        EXPECT_NEAR (events[static_cast<size_t> (i)].time, expected, 1e-12);
        EXPECT_EQ (events[static_cast<size_t> (i)].pad, i % 2 ? 5 : 2);
        EXPECT_EQ (events[static_cast<size_t> (i)].voice, 0);
    }
    // Tick 17 is the second tick of pass two. It lies at 4.25 + 0.05 = 4.3 quarters, so time runs
    // on over the seam and doesn't restart.
    EXPECT_NEAR (events[17].time, 4.25 + d, 1e-12);

    // The caller's model is untouched, the held stutter ignored.
    Model held = m;
    held.heldRate = 2;
    const auto heldEvents = collect (held, 16, 3);
    EXPECT_EQ (held.heldRate, 2);
    ASSERT_EQ (heldEvents.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ (heldEvents[i].time, events[i].time);
}

TEST (LoopPlan, CentreSubHitsSplitTheSwungTick)
{
    for (double swing : { 0.5, 0.62 })
    {
        SCOPED_TRACE (swing);
        Model m = oneRingModel();
        // With the ring silent, the 12 events are the centre's: 4 ticks of 3 hits.
        m.rings[0].pads = 0;
        m.centre.pad = 7;
        m.centre.rate = 9; // x3
        m.swing = swing;
        const double d = (2.0 * swing - 1.0) * 0.25;

        const auto events = collect (m, 4, 1);
        ASSERT_EQ (events.size(), 12u);
        for (int tick = 0; tick < 4; ++tick)
        {
            const double q = tick * 0.25 + (tick % 2 ? d : 0.0);
            // The hits share the real distance to the next tick, which swing makes uneven. At 0.62
            // the delay is 0.06, so an even tick spans 0.31 quarters and an odd one 0.19; the hits
            // of tick 1 lie near 0.31, 0.373 and 0.437.
            const double gap = tick % 2 ? 0.25 - d : 0.25 + d;
            for (int s = 0; s < 3; ++s)
            {
                const auto& e = events[static_cast<size_t> (tick * 3 + s)];
                EXPECT_NEAR (e.time, q + gap * s / 3.0, 1e-12);
                EXPECT_EQ (e.pad, 7);
                // Voice -1 marks the centre; the rings use their index.
                EXPECT_EQ (e.voice, -1);
            }
        }
    }
}

TEST (LoopPlan, EventsMatchTheSequencerIncludingMuteAndSolo)
{
    Model m = ringsModel (8, 12, 16, 24, 4, 0.55);
    for (int r = 0; r < kNumRings; ++r)
        m.rings[r].pads = 1u << r;
    m.centre.pad = 9;
    // Muting works at two levels: ring 1 drops out as a voice, and pad 2 is dropped whichever
    // voice plays it.
    m.rings[1].mute = true;
    m.padMute[2] = true;

    const auto events = collect (m, 48, 1);
    // Every hit of a 48-tick walk through the sequencer itself, nothing more.
    Sequencer seq (m);
    Sequencer::PadHit hits[132];
    size_t expected = 0;
    for (int t = 0; t < 48; ++t)
        expected += static_cast<size_t> (seq.collectPadHits (m, t, hits, 132));
    EXPECT_EQ (events.size(), expected);
    for (const auto& e : events)
    {
        EXPECT_NE (e.voice, 1);
        EXPECT_NE (e.pad, 2);
        EXPECT_GE (e.velocity, 0.0f);
        EXPECT_LE (e.velocity, 1.0f);
        EXPECT_GT (e.gate, 0.0);
    }

    m.rings[3].solo = true;
    for (const auto& e : collect (m, 48, 1))
        EXPECT_EQ (e.voice, 3);
}

TEST (LoopPlan, EqualTimesKeepTheSequencerOrder)
{
    Model m = oneRingModel();
    // Puts several hits on one time, with pad numbers that don't follow the voices. Sorting by
    // time must therefore leave ties in the order in which the sequencer delivered them.
    m.rings[0].pads = (1u << 4) | (1u << 1);
    m.rings[1].n = 4;
    m.rings[1].k = 3;
    m.rings[1].pads = 1u << 3;
    m.centre.pad = 0;
    m.centre.rate = 7;

    const auto events = collect (m, 16, 1);
    Sequencer seq (m);
    Sequencer::PadHit hits[132];
    size_t i = 0;
    for (int t = 0; t < 16; ++t)
    {
        const int n = seq.collectPadHits (m, t, hits, 132);
        // `i` runs on across the ticks, so the whole list is compared as one sequence.
        for (int h = 0; h < n; ++h, ++i)
        {
            ASSERT_LT (i, events.size());
            EXPECT_EQ (events[i].pad, hits[h].pad);
            EXPECT_EQ (events[i].voice, hits[h].voice);
        }
    }
    // Catches surplus events after the last expected one.
    EXPECT_EQ (i, events.size());
}
