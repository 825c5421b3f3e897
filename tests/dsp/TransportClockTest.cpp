/*
 * Checks how Transport derives tempo, position and running state from MIDI clock, the host or its
 * internal tempo. The MIDI handlers and tick take the time as an argument, so the tests simulate
 * seconds of clock without waiting. A MIDI clock moves the position by 1/24 quarter and adds to a
 * short history from which the tempo is estimated, while a start, a lost clock or a host jump
 * raises generation. The last test sends clocks from one thread while another reads the position
 * and calls addPpq and tick.
 */
#include "dsp/TransportClock.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using zib::dsp::Transport;

namespace
{
// Selects the MIDI clock source before any event is sent, since events of a source that isn't
// selected have no effect.
struct MidiTransport
{
    MidiTransport() { t.source.store (Transport::Source::MidiClock); }

    // n clocks `period` seconds apart starting at `start`; returns the last time.
    double clocks (int n, double start, double period)
    {
        double time = start;
        for (int i = 0; i < n; ++i)
        {
            // Multiplying from start, rather than adding period each time, keeps rounding errors
            // from building up in the timestamps.
            time = start + period * i;
            t.onMidiClock (time);
        }
        return time;
    }

    Transport t;
};

double ppq (const Transport& t) { return t.ppq.load(); }
int generation (const Transport& t) { return t.generation.load(); }
} // namespace

static_assert (std::atomic<double>::is_always_lock_free, "the position must be readable without a lock");

TEST (TransportClock, MidiClockTempoAndPosition)
{
    struct Case
    {
        const char* name;
        int clocks;
        double period, bpm;
    };
    // The tempo is 60 / (24 * period), so 1/48 s gives 120. The position counts clocks, not
    // intervals: 25 clocks read 25/24 quarters.
    const Case cases[] = {
        { "25 clocks at 1/48 s: 120 BPM", 25, 1.0 / 48.0, 120.0 },
        { "90 BPM", 25, 60.0 / 90.0 / 24.0, 90.0 },
        { "more than a quarter: averages the last 24 intervals", 60, 60.0 / 140.0 / 24.0, 140.0 },
        { "1/480 s is 1200 BPM, clamped", 25, 1.0 / 480.0, 999.0 },
    };
    for (const auto& c : cases)
    {
        MidiTransport m;
        m.clocks (c.clocks, 10.0, c.period);
        EXPECT_NEAR (m.t.bpm.load(), c.bpm, 1e-6) << c.name;
        EXPECT_NEAR (ppq (m.t), c.clocks / 24.0, 1e-12) << c.name;
        EXPECT_TRUE (m.t.midiLocked.load()) << c.name;
        // The history stops at 25 timestamps, which enclose 24 intervals, one quarter.
        EXPECT_EQ (m.t.clockCount.load(), std::min (c.clocks, 25)) << c.name;
    }
}

TEST (TransportClock, MidiHistoryRestartsAndStartStop)
{
    MidiTransport m;
    double t = m.clocks (25, 1.0, 1.0 / 48.0);
    // 0.1 s gap (more than four clock periods at 120 BPM): history restarts, tempo kept.
    t += 0.1;
    m.t.onMidiClock (t);
    // The limit here is 4 / 48 = 0.083 s. Without the restart the pause would be averaged in as
    // one very slow interval.
    EXPECT_EQ (m.t.clockCount.load(), 1);
    EXPECT_NEAR (m.t.bpm.load(), 120.0, 1e-9);
    // The next clock estimates from those two entries alone.
    m.t.onMidiClock (t + 1.0 / 24.0);
    // One interval of 1/24 s means one quarter per second, 60 BPM; older entries would pull the
    // result away from that.
    EXPECT_NEAR (m.t.bpm.load(), 60.0, 1e-9);

    // Start: position 0, playing, locked; the first clock after it starts a
    // fresh history and the second gives the first estimate.
    const int before = generation (m.t);
    m.t.onMidiStart (5.0);
    EXPECT_EQ (ppq (m.t), 0.0);
    EXPECT_TRUE (m.t.playing.load());
    EXPECT_EQ (generation (m.t), before + 1); // already locked: no second bump
    m.t.onMidiClock (5.01);
    EXPECT_EQ (m.t.clockCount.load(), 1);
    EXPECT_NEAR (m.t.bpm.load(), 60.0, 1e-9);
    m.t.onMidiClock (5.01 + 1.0 / 48.0);
    EXPECT_NEAR (m.t.bpm.load(), 120.0, 1e-9);
    EXPECT_NEAR (ppq (m.t), 2.0 / 24.0, 1e-12);

    // Stop clears playing only; clocks still move the position; Continue keeps it.
    m.t.onMidiStop (5.1);
    EXPECT_FALSE (m.t.playing.load());
    EXPECT_TRUE (m.t.midiLocked.load());
    m.clocks (24, 5.1, 1.0 / 48.0);
    // The 24 clocks add one quarter to the 2/24 counted since the start, although playing is
    // false.
    EXPECT_NEAR (ppq (m.t), 2.0 / 24.0 + 1.0, 1e-12);
    m.t.onMidiContinue (5.7);
    EXPECT_TRUE (m.t.playing.load());
    EXPECT_NEAR (ppq (m.t), 2.0 / 24.0 + 1.0, 1e-12);
    EXPECT_TRUE (m.t.isRunning());

    // Song Position Pointer counts sixteenths.
    m.t.onMidiSongPosition (32, 6.0);
    // 32 sixteenths / 4 = 8 quarters, replacing the old position rather than adding to it.
    EXPECT_EQ (ppq (m.t), 8.0);
}

TEST (TransportClock, WatchdogUnlocksOnce)
{
    MidiTransport m;
    m.t.onMidiStart (0.0);
    m.clocks (10, 0.01, 1.0 / 48.0);
    // Ten clocks span nine intervals; the watchdog measures its 0.5 s from this last one.
    const double last = 0.01 + 9.0 / 48.0;
    m.t.tick (last + 0.4); // within 0.5 s: nothing
    EXPECT_TRUE (m.t.midiLocked.load());
    const int before = generation (m.t);
    m.t.tick (last + 0.6);
    EXPECT_FALSE (m.t.midiLocked.load());
    EXPECT_FALSE (m.t.playing.load());
    EXPECT_FALSE (m.t.isRunning());
    EXPECT_EQ (generation (m.t), before + 1);
    m.t.tick (last + 0.9);
    // Once unlocked, further silence must not raise generation again.
    EXPECT_EQ (generation (m.t), before + 1);
    // The next clock locks again.
    m.t.onMidiClock (last + 1.0);
    EXPECT_TRUE (m.t.midiLocked.load());
    EXPECT_EQ (generation (m.t), before + 2);
    EXPECT_EQ (m.t.clockCount.load(), 1);
}

TEST (TransportClock, InternalAndHostSources)
{
    Transport t;
    t.setInternal (90.0, true);
    EXPECT_EQ (t.bpm.load(), 90.0);
    t.advanceInternal (2.0);
    // 90 BPM is 1.5 quarters a second, so 2 s give 3. Zero and negative times below must leave
    // that alone.
    EXPECT_NEAR (ppq (t), 3.0, 1e-12);
    t.advanceInternal (-1.0);
    t.advanceInternal (0.0);
    EXPECT_NEAR (ppq (t), 3.0, 1e-12);
    t.setInternal (90.0, false);
    t.advanceInternal (1.0);
    EXPECT_NEAR (ppq (t), 3.0, 1e-12);
    t.setInternal (0.0, true);
    // The internal tempo has a lower limit of 1 BPM.
    EXPECT_EQ (t.internalBpm.load(), 1.0);

    // Operations of another source do nothing.
    t.onMidiClock (1.0);
    t.publishHost (16.0, 100.0, true);
    EXPECT_NEAR (ppq (t), 3.0, 1e-12);

    Transport h;
    h.source.store (Transport::Source::Host);
    const int g0 = generation (h);
    h.publishHost (4.0, 128.0, true); // a first position never bumps
    h.publishHost (4.5, 128.0, true);
    // A step of 0.5 quarters counts as ordinary playback, so generation stays.
    EXPECT_EQ (generation (h), g0);
    h.publishHost (6.0, 2000.0, true); // a jump of 1.5 quarters
    EXPECT_EQ (generation (h), g0 + 1);
    EXPECT_EQ (ppq (h), 6.0);
    EXPECT_EQ (h.bpm.load(), 999.0);
    EXPECT_TRUE (h.isRunning());
    h.setInternal (2000.0, false); // stores the internal tempo only
    EXPECT_EQ (h.internalBpm.load(), 999.0);
    EXPECT_EQ (h.bpm.load(), 999.0);
    EXPECT_TRUE (h.playing.load());

    h.reset();
    EXPECT_EQ (ppq (h), 0.0);
    EXPECT_FALSE (h.playing.load());
    // A reset raises generation once more and sets lastHostPpq to -1.0.
    EXPECT_EQ (h.lastHostPpq.load(), -1.0);
    EXPECT_EQ (generation (h), g0 + 2);
}

TEST (TransportClock, MidiThreadAndFollowerShareWithoutLocks)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    MidiTransport m;
    m.t.onMidiStart (0.0);
    constexpr int kClocks = 24 * 400;
    std::atomic<bool> done { false };
    std::thread midi ([&] {
        zib::test::RealtimeScope scope;
        for (int i = 0; i < kClocks; ++i)
            m.t.onMidiClock (0.001 + i / 48.0);
        EXPECT_EQ (scope.counts().locks, 0u);
        EXPECT_EQ (scope.counts().allocations, 0u);
        done.store (true);
    });
    // Opened after the thread is built, so that the cost of creating it stays out of the counts.
    zib::test::RealtimeScope scope;
    double lastSeen = 0.0;
    while (! done.load())
    {
        // Adding zero still writes to the position while the other thread moves it; a lost clock
        // would show in the final sum.
        m.t.addPpq (0.0);
        // One load serves both the comparison and lastSeen, as a second could already return a
        // later position.
        const double now = ppq (m.t);
        EXPECT_GE (now, lastSeen); // the position only moves forward
        lastSeen = now;
        // Time 0.0 is before the clocks sent, so the watchdog runs alongside them without
        // unlocking.
        m.t.tick (0.0);
    }
    midi.join();
    EXPECT_EQ (scope.counts().locks, 0u);
    // 9600 clocks make 400 quarters; the tolerance is far below one clock, 1/24, so a single lost
    // update fails.
    EXPECT_NEAR (ppq (m.t), kClocks / 24.0, 1e-6);
    EXPECT_NEAR (m.t.bpm.load(), 120.0, 1e-6);
}
