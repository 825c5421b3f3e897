/*
 * Checks when stutter runs start, switch rate and stop, and what the sequencer plays while one is
 * active. The first group steps a StutterClock through ticks and compares the events it returns,
 * along with the run state it keeps between calls. Held pads start open runs on a chosen grid,
 * while automatic runs have a fixed end and may change rate halfway. The second group skips the
 * clock: a Replay fixture fills in a StutterRun by hand and asks the Sequencer which source ticks
 * sound, which live hits are hidden and which triggers result.
 */
#include "core/Sequencer.h"
#include "core/StutterClock.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zib::velka
{
namespace
{
using dsp::stutter::Start;
using PadHit = Sequencer::PadHit;

// The defaults match the values a stop event carries, so a stop can be listed with just its tick
// and kind, and a start only needs the fields that differ.
struct Expected
{
    long long tick;
    int kind;
    int rate = 3;
    double sliceQ = 0.25;
    double lengthQ = 0.0;
};

// Drives the clock tick by tick (posQ without swing) and checks each event.
void expectEvents (StutterClock& clock, Model& m, long long from, long long to, const std::vector<Expected>& expected,
                   int heldFrom = -1, int held = -1, int heldBefore = -1)
{
    // Entries must be in ascending tick order and inside the range, because next advances only
    // when the tick matches. A tick without an entry must return no event, and the final count
    // catches entries that were never reached. The clock and model come in by reference, so a
    // later call continues the same run.
    size_t next = 0;
    for (long long tick = from; tick <= to; ++tick)
    {
        // A negative heldFrom leaves the model's held rate as the caller set it. Otherwise the
        // held rate changes at that tick, and heldBefore describes the pad held until then, with
        // -1 for none.
        if (heldFrom >= 0)
            m.heldRate = tick >= heldFrom ? held : heldBefore;
        const auto e = clock.atTick (m, tick, static_cast<double> (tick) * 0.25);
        if (next < expected.size() && expected[next].tick == tick)
        {
            const auto& x = expected[next++];
            EXPECT_EQ (e.kind, x.kind) << "tick " << tick;
            if (x.kind == StutterEvent::kStart)
            {
                EXPECT_EQ (e.rate, x.rate) << "tick " << tick;
                EXPECT_DOUBLE_EQ (e.sliceQ, x.sliceQ) << "tick " << tick;
                EXPECT_DOUBLE_EQ (e.lengthQ, x.lengthQ) << "tick " << tick;
            }
        }
        else
        {
            EXPECT_EQ (e.kind, StutterEvent::kNone) << "tick " << tick;
        }
    }
    EXPECT_EQ (next, expected.size()) << "every expected event seen";
}

// The state after a reset and after a stop. An end of -1 stands for a run without a fixed end, and
// a switch position of -1 means that no rate change is pending.
void expectIdle (const StutterClock& c)
{
    EXPECT_FALSE (c.active);
    EXPECT_FALSE (c.automatic);
    EXPECT_EQ (c.rate, 3);
    EXPECT_EQ (c.startTick, 0);
    EXPECT_EQ (c.startQ, 0.0);
    EXPECT_EQ (c.sliceQ, 0.25);
    EXPECT_EQ (c.endQ, -1.0);
    EXPECT_EQ (c.switchQ, -1.0);
    EXPECT_EQ (c.switchRate, 3);
}

// A run begins on the first tick at or after the press that is a multiple of the grid: a press at
// tick 5 waits until 16 on a bar grid, and one at tick 3 waits until 4 on an eighth grid. The
// length of 0 marks a run that lasts until the pad is released.
TEST (StutterClock, HeldPadStartsOnTheStartGrid)
{
    struct Case { Start start; int heldFrom; long long startTick; };
    const Case cases[] {
        { Start::Bar, 5, 16 },      // a bar grid waits for the next bar line
        { Start::Sixteenth, 5, 5 }, // starts on the first tick seen
        { Start::Eighth, 3, 4 },
        { Start::Beat, 4, 4 },
        { static_cast<Start> (9), 5, 5 }, // an unknown grid is a sixteenth
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.start));
        Model m;
        m.stutterStart = c.start;
        StutterClock clock;
        expectEvents (clock, m, 0, 20, { { c.startTick, StutterEvent::kStart, 2, 1.0 / 3.0, 0.0 } }, c.heldFrom, 2);
        EXPECT_TRUE (clock.active);
        EXPECT_FALSE (clock.automatic);
        EXPECT_EQ (clock.startTick, c.startTick);
        EXPECT_DOUBLE_EQ (clock.startQ, static_cast<double> (c.startTick) * 0.25);
        EXPECT_EQ (clock.endQ, -1.0);
    }
}

// Holding one pad across several grid lines gives a single start. After a change of pad the old
// run carries on until the next grid line, and then a new start replaces it with no stop in
// between, so consumers must accept a start while a run is active.
TEST (StutterClock, SamePadKeepsTheRunAnotherPadRestartsOnTheGrid)
{
    Model m;
    m.stutterStart = Start::Beat; // four ticks
    StutterClock clock;
    expectEvents (clock, m, 0, 11, { { 0, StutterEvent::kStart } }, 0, 3);

    // Switch to the pad of rate 5 at tick 13: next grid line is 16.
    expectEvents (clock, m, 12, 20, { { 16, StutterEvent::kStart, 5, 0.125 } }, 13, 5, 3);
    EXPECT_EQ (clock.startTick, 16);

    // A held rate above 7 plays rate 7.
    expectEvents (clock, m, 21, 24, { { 24, StutterEvent::kStart, 7, 0.0625 } }, 21, 12, 5);
}

// The clock can be told of a release in two ways. A poll between ticks stops the run immediately
// and returns the state to idle, so the following tick does not report a second stop. If nobody
// polls, the next tick does the same job up to a tick later.
TEST (StutterClock, ReleasedPadStopsAtOnceOrOnTheNextTick)
{
    Model m;
    StutterClock clock;
    m.heldRate = 1;
    ASSERT_EQ (clock.atTick (m, 0, 0.0).kind, StutterEvent::kStart);
    EXPECT_EQ (clock.poll (m).kind, StutterEvent::kNone) << "still held";

    m.heldRate = -1;
    const auto stop = clock.poll (m);
    EXPECT_EQ (stop.kind, StutterEvent::kStop);
    EXPECT_EQ (stop.rate, 3);
    EXPECT_EQ (stop.sliceQ, 0.25);
    EXPECT_EQ (stop.lengthQ, 0.0);
    expectIdle (clock);
    EXPECT_EQ (clock.poll (m).kind, StutterEvent::kNone);
    EXPECT_EQ (clock.atTick (m, 1, 0.25).kind, StutterEvent::kNone);

    m.heldRate = 1;
    ASSERT_EQ (clock.atTick (m, 2, 0.5).kind, StutterEvent::kStart);
    m.heldRate = -1;
    EXPECT_EQ (clock.atTick (m, 3, 0.75).kind, StutterEvent::kStop) << "without a poll the next tick stops it";
    expectIdle (clock);
}

// A chance of 100 makes the automatic run certain, which lets tests name exact ticks. The run is
// one beat long and ends on a bar line, so it begins at tick 16 - 4 = 12. The mode decides whether
// the rate changes on the way.
Model autoModel (std::uint8_t mode)
{
    Model m;
    m.stutterAuto.on = true;
    m.stutterAuto.every = 1;
    m.stutterAuto.length = 1.0f;
    m.stutterAuto.chance = 100;
    m.stutterAuto.rate = mode;
    m.stutterRate = 3;
    return m;
}

// Mode 2 splits the run in half: from 12 to 14 it plays rate 3, then rate 5 for the remaining 0.5.
// The change is reported as another start with the remaining length, and it moves startTick, so
// startTick is the start of the current slice pattern and not of the whole run. The end at beat 8
// is unaffected.
TEST (StutterClock, AutomaticRunSwitchesRateAndStopsOnTheBarLine)
{
    Model m = autoModel (2);
    StutterClock clock;
    expectEvents (clock, m, 0, 31,
                  {
                      { 12, StutterEvent::kStart, 3, 0.25, 1.0 },
                      { 14, StutterEvent::kStart, 5, 0.125, 0.5 },
                      { 16, StutterEvent::kStop },
                      { 28, StutterEvent::kStart, 3, 0.25, 1.0 },
                      { 30, StutterEvent::kStart, 5, 0.125, 0.5 },
                  });
    EXPECT_TRUE (clock.active && clock.automatic);
    EXPECT_EQ (clock.startTick, 30);
    EXPECT_DOUBLE_EQ (clock.endQ, 8.0);
    EXPECT_EQ (clock.switchQ, -1.0);

    EXPECT_EQ (clock.poll (m).kind, StutterEvent::kNone) << "poll never stops an automatic run";
    EXPECT_TRUE (clock.active);
}

TEST (StutterClock, AnAutomaticRunEndsByAHostLoopsEnd)
{
    // A host loop 2-3.5 played on a timeline: the run that fires at beat 3
    // ends where the loop wraps, before its rate switch; the loop's next
    // repeat (beat 2 again, at 3.5 on the timeline) starts without it. A
    // run that fits keeps its length, and an end at or before the tick's
    // position changes nothing.
    struct Case
    {
        const char* name;
        double endByQ;
        double lengthQ, endQ, switchQ;
    };
    // The switch stays at half of the uncut length, 3 + 0.5 = 3.5, even when the run is shortened
    // to 0.75. In the first case the switch and the end coincide, and the end has to win.
    const Case cases[] {
        { "cut before the switch", 3.5, 0.5, 3.5, 3.5 },
        { "cut after the switch", 3.75, 0.75, 3.75, 3.5 },
        { "a run that fits", 4.0, 1.0, 4.0, 3.5 },
        { "no loop", std::numeric_limits<double>::infinity(), 1.0, 4.0, 3.5 },
        { "an end behind the tick", 3.0, 1.0, 4.0, 3.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model m = autoModel (2);
        StutterClock clock;
        for (long long tick = 0; tick < 12; ++tick)
            EXPECT_EQ (clock.atTick (m, tick, static_cast<double> (tick) * 0.25, c.endByQ).kind, StutterEvent::kNone);
        const auto start = clock.atTick (m, 12, 3.0, c.endByQ);
        EXPECT_EQ (start.kind, StutterEvent::kStart);
        EXPECT_DOUBLE_EQ (start.lengthQ, c.lengthQ);
        EXPECT_DOUBLE_EQ (clock.endQ, c.endQ);
        EXPECT_DOUBLE_EQ (clock.switchQ, c.switchQ);
    }

    Model m = autoModel (2);
    StutterClock clock;
    // Plays up to the start at beat 3 with the loop ending at 3.5. The tick number then jumps back
    // to 8 while the position goes on to 3.5, so ends must be judged by position; comparing ticks
    // would miss this one.
    for (long long tick = 0; tick <= 12; ++tick)
        clock.atTick (m, tick, static_cast<double> (tick) * 0.25, 3.5);
    EXPECT_EQ (clock.atTick (m, 13, 3.25, 3.5).kind, StutterEvent::kNone);
    // The loop's next repeat: beat 2's tick, at the loop's end on the timeline.
    EXPECT_EQ (clock.atTick (m, 8, 3.5, 5.0).kind, StutterEvent::kStop) << "no rate switch past the loop's end";
    expectIdle (clock);

    m.heldRate = 4;
    const auto held = clock.atTick (m, 16, 4.0, 4.25); // on every start grid
    EXPECT_EQ (held.kind, StutterEvent::kStart);
    EXPECT_EQ (held.lengthQ, 0.0) << "a held pad's run stays open";
    EXPECT_EQ (clock.endQ, -1.0);
}

TEST (StutterClock, AutomaticRunWithoutSwitch)
{
    Model m = autoModel (0);
    m.stutterRate = 11; // clamped to 7
    StutterClock clock;
    // The one-beat run keeps its rate throughout, so nothing is reported at tick 14 where a switch
    // would fall.
    expectEvents (clock, m, 0, 17, { { 12, StutterEvent::kStart, 7, 0.0625, 1.0 }, { 16, StutterEvent::kStop } });
    expectIdle (clock);
}

// The pad goes down at tick 13 and its eighth grid opens at 14, the same tick at which the
// automatic run would change rate. The held pad wins. Its run is open, so the bar line at tick 16,
// where the automatic run would have stopped, passes without an event.
TEST (StutterClock, HeldPadTakesOverAnAutomaticRun)
{
    Model m = autoModel (2);
    m.stutterStart = Start::Eighth;
    StutterClock clock;
    expectEvents (clock, m, 0, 12, { { 12, StutterEvent::kStart, 3, 0.25, 1.0 } });
    expectEvents (clock, m, 13, 20, { { 14, StutterEvent::kStart, 6, 1.0 / 12.0, 0.0 } }, 13, 6);
    EXPECT_FALSE (clock.automatic);
    EXPECT_EQ (clock.endQ, -1.0);
    EXPECT_EQ (clock.switchQ, -1.0) << "the pending rate switch is dropped";
    EXPECT_EQ (clock.atTick (m, 21, 5.25).kind, StutterEvent::kNone) << "still held";
}

// The first run ends at 2.5 + 0.5 = 3.0, exactly where tick 12 fires the next automatic run. One
// call returns one event, so the start stands in for the stop as well.
TEST (StutterClock, RunEndingWhereTheNextFiresGivesOneStart)
{
    Model m = autoModel (0);
    StutterClock clock;
    const auto begun = clock.begin (2, 10, 2.5, 0.5, true);
    EXPECT_EQ (begun.kind, StutterEvent::kStart);
    EXPECT_DOUBLE_EQ (clock.endQ, 3.0);
    EXPECT_EQ (clock.atTick (m, 11, 2.75).kind, StutterEvent::kNone);

    const auto e = clock.atTick (m, 12, 3.0);
    EXPECT_EQ (e.kind, StutterEvent::kStart);
    EXPECT_EQ (e.rate, 3);
    EXPECT_EQ (e.lengthQ, 1.0);
    EXPECT_EQ (clock.startTick, 12);
}

// Rates are clamped to 0..7, so 9 becomes 7 and -4 becomes 0. The end is start plus length, 10 + 2
// = 12, except that a zero length gives -1 rather than an end equal to the start. Since begin
// keeps a pending switch, a path that must drop it has to clear it separately.
TEST (StutterClock, BeginAndReset)
{
    StutterClock clock;
    clock.switchQ = 7.5;
    const auto e = clock.begin (9, 40, 10.0, 2.0, false);
    EXPECT_EQ (e.kind, StutterEvent::kStart);
    EXPECT_EQ (e.rate, 7);
    EXPECT_EQ (e.sliceQ, 0.0625);
    EXPECT_EQ (e.lengthQ, 2.0);
    EXPECT_TRUE (clock.active);
    EXPECT_FALSE (clock.automatic);
    EXPECT_EQ (clock.startTick, 40);
    EXPECT_EQ (clock.startQ, 10.0);
    EXPECT_EQ (clock.endQ, 12.0);
    EXPECT_EQ (clock.switchQ, 7.5) << "begin leaves a pending switch";

    EXPECT_EQ (clock.begin (-4, 0, 1.0, 0.0, true).rate, 0);
    EXPECT_EQ (clock.endQ, -1.0) << "zero length is an open run";

    // Moves the field off its default first, so that the idle check proves reset restores it.
    clock.switchRate = 6;
    clock.reset();
    expectIdle (clock);
    expectIdle (StutterClock {});
}

// Replay fixture: a run of the given rate starting at tick 8, no swing.
struct Replay
{
    Model model;
    StutterRun run;

    // Sets only what the replay needs, with the slice length derived from the rate: rate 0 gives
    // one quarter, or four ticks, and rate 3 gives one tick. The start position assumes straight
    // timing, so it would not match tickQ for an odd start tick in a swung model.
    explicit Replay (int rate, long long startTick = 8)
    {
        run.active = true;
        run.rate = rate;
        run.startTick = startTick;
        run.startQ = static_cast<double> (startTick) * 0.25;
        run.sliceQ = dsp::stutter::rateQ (static_cast<dsp::stutter::Rate> (rate));
    }

    std::vector<long long> repeatTicks (int tick, int capacity = 16) const
    {
        std::vector<long long> out (static_cast<size_t> (capacity));
        out.resize (static_cast<size_t> (Sequencer (model).stutterRepeatTicks (model, run, tick, out.data(), capacity)));
        return out;
    }

    // Returns the source tick heard at a position. The extra quarters move that position inside
    // the tick, which matters for reversed slices, where a tick's exact start lies on the border
    // between two sources.
    long long heard (long long tick, double extraQ = 0.0) const
    {
        const Sequencer seq (model);
        return seq.stutterHeardTick (model, run, tick, seq.tickQ (tick) + extraQ);
    }

    std::vector<PadHit> hits (int tick, int capacity = 64) const
    {
        std::vector<PadHit> out (static_cast<size_t> (capacity));
        out.resize (static_cast<size_t> (Sequencer (model).collectStutterHits (model, run, tick, out.data(), capacity)));
        return out;
    }
};

TEST (StutterReplay, HidesHitsPastTheSlice)
{
    Replay r (0); // slice of one quarter: ticks 8..11
    const Sequencer seq (r.model);
    for (int tick = 8; tick < 20; ++tick)
    {
        EXPECT_EQ (seq.stutterHidesHits (r.model, r.run, tick, true), tick >= 12) << tick;
        EXPECT_EQ (seq.stutterHidesHits (r.model, r.run, tick, false), tick >= 12) << tick;
    }

    r.model.stutter.mix = 0.5f;
    EXPECT_FALSE (seq.stutterHidesHits (r.model, r.run, 14, true)) << "the live sound still shows through";
    EXPECT_TRUE (seq.stutterHidesHits (r.model, r.run, 14, false));

    r.run.active = false;
    EXPECT_FALSE (seq.stutterHidesHits (r.model, r.run, 14, false));
}

// With a slice as long as a tick, every later tick holds exactly one repeat of tick 8. The extra
// 0.2 stays below the tick length of 0.25, so the answer must not change.
TEST (StutterReplay, OneTickSliceRepeatsItsSourceTick)
{
    Replay r (3);
    EXPECT_TRUE (r.repeatTicks (8).empty()) << "still capturing";
    EXPECT_EQ (r.heard (8), 8);
    for (int tick = 9; tick < 40; ++tick)
    {
        EXPECT_EQ (r.repeatTicks (tick), (std::vector<long long> { 8 })) << tick;
        EXPECT_EQ (r.heard (tick), 8) << tick;
        EXPECT_EQ (r.heard (tick, 0.2), 8) << tick;
    }
}

// The slice covers beats 5 to 6. Tick 24 plus 0.1 is 0.1 into the first repeat, which mirrors to
// 5.9 and so to tick 23. Tick 28 begins the next repeat and gives 23 again, since this setting
// reverses every repeat.
TEST (StutterReplay, ReversedSliceIsMirrored)
{
    Replay r (0, 20); // four-tick slice, every repeat backwards
    r.model.stutter.reverse = 2;
    EXPECT_EQ (r.heard (26), 22) << "the middle of the slice played backwards";
    EXPECT_EQ (r.repeatTicks (26), (std::vector<long long> { 21 })) << "its onset, mirrored, falls just inside the tick";

    // Heard a little into each tick; repeated onsets within each tick.
    struct Case { int tick; long long heard; std::vector<long long> repeats; };
    const Case cases[] { { 24, 23, { 23 } }, { 25, 22, { 22 } }, { 26, 21, { 21 } }, { 27, 20, { 20 } }, { 28, 23, { 23 } } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (r.heard (c.tick, 0.1), c.heard) << c.tick;
        EXPECT_EQ (r.repeatTicks (c.tick), c.repeats) << c.tick;
    }
    for (int tick = 20; tick < 24; ++tick)
        EXPECT_EQ (r.heard (tick, 0.1), tick) << "before the slice ended the tick is its own";
}

// A gate of 0.5 on a one-quarter slice leaves the first half quarter of each repeat audible, which
// is two ticks. Sources 0 and 1 return at ticks 4 and 5, sources 2 and 3 are cut, and tick 8 opens
// the next repeat.
TEST (StutterReplay, GateSilencesTheTailOfEachRepeat)
{
    Replay r (0, 0);
    r.model.stutter.gate = 0.5f;
    struct Case { int tick; std::vector<long long> repeats; };
    const Case cases[] { { 4, { 0 } }, { 5, { 1 } }, { 6, {} }, { 7, {} }, { 8, { 0 } } };
    for (const auto& c : cases)
        EXPECT_EQ (r.repeatTicks (c.tick), c.repeats) << c.tick;
}

TEST (StutterReplay, InactiveRunAndBadBuffers)
{
    Replay r (3);
    r.run.active = false;
    EXPECT_TRUE (r.repeatTicks (12).empty());
    EXPECT_EQ (r.heard (12), 12);

    r.run.active = true;
    // The value -1 is a marker: it must survive the call with zero capacity, which shows that
    // nothing was written.
    long long one = -1;
    const Sequencer seq (r.model);
    EXPECT_EQ (seq.stutterRepeatTicks (r.model, r.run, 12, nullptr, 4), 0);
    EXPECT_EQ (seq.stutterRepeatTicks (r.model, r.run, 12, &one, 0), 0);
    EXPECT_EQ (one, -1);
    EXPECT_EQ (seq.collectStutterHits (r.model, r.run, 12, nullptr, 4), 0);
}

TEST (StutterReplay, CollectStutterHitsReplaysTheSliceAsTriggers)
{
    Replay r (3); // one-tick slice at tick 8
    r.model.masterVol = 1.0f;
    r.model.centre.mute = true;
    r.model.rings[0].pads = 1u << 2; // ring 0 (8 steps, onsets 0, 2, 5) fires pad 2
    r.model.stutter.decay = 0.5f;
    const Sequencer seq (r.model);

    PadHit live[8];
    ASSERT_EQ (seq.collectPadHits (r.model, 8, live, 8), 1);
    const auto own = r.hits (8);
    ASSERT_EQ (own.size(), 1u) << "inside the slice the tick plays itself";
    EXPECT_EQ (own[0].velocity, live[0].velocity);

    for (int tick = 9; tick < 12; ++tick) // tick 10 has its own onset, which the run replaces
    {
        const auto hits = r.hits (tick);
        ASSERT_EQ (hits.size(), 1u) << tick;
        // The slice is one tick long, so the distance from tick 8 is also the number of the
        // repeat, and that number sets how far the decay has lowered the velocity.
        const int j = tick - 8;
        EXPECT_EQ (hits[0].pad, 2);
        EXPECT_EQ (hits[0].voice, 0);
        EXPECT_EQ (hits[0].subCount, 1);
        EXPECT_NEAR (hits[0].offsetQ, 0.0, 1e-12);
        EXPECT_FLOAT_EQ (hits[0].velocity, live[0].velocity * dsp::stutter::repeatLevel (r.model.stutter, j));
        // A replayed note lasts no longer than 90 percent of the slice, here 0.25 * 0.9 = 0.225,
        // or its own gate if that is shorter.
        EXPECT_DOUBLE_EQ (hits[0].gateQ, std::min (0.25 * 0.9, live[0].gateQ));
    }

    r.run.active = false;
    const auto plain = r.hits (10);
    ASSERT_EQ (plain.size(), 1u);
    EXPECT_FLOAT_EQ (plain[0].velocity, seq.velOf (r.model.rings[0], 2)) << "without a run, the tick's own triggers";
}

TEST (StutterReplay, CollectStutterHitsPlacesCentreSubHitsAndMirrors)
{
    Replay r (0, 0); // slice of ticks 0..3
    r.model.masterVol = 1.0f;
    r.model.centre.rate = 8; // x2: two sub-hits per tick on pad 5
    r.model.centre.pad = 5;
    r.model.centre.gate = 100;

    const auto forward = r.hits (4);
    ASSERT_EQ (forward.size(), 2u);
    EXPECT_NEAR (forward[0].offsetQ, 0.0, 1e-12);
    // Replay turns each centre sub-hit into a trigger of its own, placed by offsetQ: the second of
    // two falls half a tick in, at 0.125. That is why sub is 0 and subCount 1 for both, unlike
    // live triggers, so the place in the tick is not counted twice.
    EXPECT_NEAR (forward[1].offsetQ, 0.125, 1e-12);
    EXPECT_FLOAT_EQ (forward[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (forward[1].velocity, 0.62f);
    for (const auto& h : forward)
    {
        EXPECT_EQ (h.pad, 5);
        EXPECT_EQ (h.voice, -1);
        EXPECT_EQ (h.sub, 0);
        EXPECT_EQ (h.subCount, 1);
        EXPECT_DOUBLE_EQ (h.gateQ, 0.25) << "the source's own gate, shorter than the repeat";
    }

    r.model.stutter.reverse = 2;
    const auto backward = r.hits (6); // window [1.5, 1.75) of a mirrored slice
    ASSERT_EQ (backward.size(), 2u);
    // Sources in slice order: 0.25 (a first sub-hit) mirrors to 0.75, 0.375 to 0.625.
    EXPECT_NEAR (backward[0].offsetQ, 0.25 - 1e-6, 1e-9);
    // Mirrored times are pulled back by a millionth of a quarter. Without that the source at 0.25
    // would land on 0.75, which is already the start of the next tick. Triggers come in slice
    // order, so their offsets descend here, and a consumer must not assume that they are sorted by
    // time.
    EXPECT_NEAR (backward[1].offsetQ, 0.125 - 1e-6, 1e-9);
    EXPECT_FLOAT_EQ (backward[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (backward[1].velocity, 0.62f);

    EXPECT_EQ (r.hits (6, 1).size(), 1u) << "capacity truncates";
}
} // namespace
} // namespace zib::velka
