/*
 * Keeps a song position in quarter notes, a tempo and a play state that one of three sources
 * drives: the internal tempo, a MIDI clock or a host. The handlers of each source move the
 * position only while that source is selected. A MIDI start or continue locks and empties the
 * clock history, the clocks then step the position and, from the second on, set the tempo, and
 * tick() unlocks when they stay away. Host jumps, MIDI transport messages and lock changes raise
 * the generation, which marks a break in the steady flow.
 */
#include "dsp/TransportClock.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
constexpr double kSecondsPerMinute = 60.0;
constexpr double kSixteenthsPerQuarter = 4.0;

double clampBpm (double value) noexcept { return std::clamp (value, Transport::kMinBpm, Transport::kMaxBpm); }

// Adds without losing a concurrent store: a failed exchange reloads current, so the sum is built
// again on the newest value.
void atomicAdd (std::atomic<double>& target, double delta) noexcept
{
    double current = target.load (std::memory_order_relaxed);
    while (! target.compare_exchange_weak (current, current + delta, std::memory_order_acq_rel,
                                           std::memory_order_relaxed))
    {
    }
}
} // namespace

// The tempo is remembered whatever the source, but bpm and playing change only under the internal
// one, so a MIDI or host tempo is not overwritten.
void Transport::setInternal (double newBpm, bool play) noexcept
{
    const double tempo = clampBpm (newBpm);
    internalBpm.store (tempo, std::memory_order_relaxed);
    if (sourceIs (Source::Internal))
    {
        bpm.store (tempo, std::memory_order_relaxed);
        playing.store (play, std::memory_order_relaxed);
    }
}

void Transport::advanceInternal (double dt) noexcept
{
    if (! sourceIs (Source::Internal) || ! playing.load (std::memory_order_relaxed))
        return;
    // 0.01 s at 120 BPM gives 0.01 * 120 / 60 = 0.02 quarter notes.
    const double dq = dt * internalBpm.load (std::memory_order_relaxed) / kSecondsPerMinute;
    if (dq > 0.0)
        atomicAdd (ppq, dq);
}

void Transport::publishHost (double hostPpq, double hostBpm, bool hostPlaying) noexcept
{
    if (! sourceIs (Source::Host))
        return;
    bpm.store (clampBpm (hostBpm), std::memory_order_relaxed);
    playing.store (hostPlaying, std::memory_order_relaxed);
    const double previous = lastHostPpq.load (std::memory_order_relaxed);
    // A negative previous position means there is none to compare with, as after reset(). A move
    // from 4.0 to 5.5 counts as a jump, one of exactly 1.0 does not.
    if (previous >= 0.0 && std::abs (hostPpq - previous) > kHostJumpQuarters)
        bumpGeneration();
    lastHostPpq.store (hostPpq, std::memory_order_relaxed);
    ppq.store (hostPpq, std::memory_order_release);
}

void Transport::storeClockTime (double t) noexcept
{
    const int write = clockWrite.load (std::memory_order_relaxed);
    clockTimes[write] = t;
    clockWrite.store ((write + 1) % kClockHistory, std::memory_order_relaxed);
}

void Transport::updateMidiTempo (double t) noexcept
{
    const int n = clockCount.load (std::memory_order_relaxed);
    if (n < 2)
        return;
    const int write = clockWrite.load (std::memory_order_relaxed);
    // The ring's oldest time lies n entries behind the write index; adding kClockHistory keeps the
    // remainder from going negative. With n = 25 it is the slot to be overwritten next.
    const double oldest = clockTimes[(write - n + kClockHistory) % kClockHistory];
    const double dt = t - oldest;
    if (dt <= 0.0)
        return;
    // n times span n - 1 intervals: 25 clocks over 0.5 s give 0.5 * 24 / 24 = 0.5 s per quarter,
    // so 120 BPM.
    const double secondsPerQuarter = dt * kClocksPerQuarter / static_cast<double> (n - 1);
    if (secondsPerQuarter > 0.0)
        bpm.store (clampBpm (kSecondsPerMinute / secondsPerQuarter), std::memory_order_relaxed);
}

void Transport::onMidiClock (double t) noexcept
{
    if (! sourceIs (Source::MidiClock))
        return;

    const double last = lastClockTime.load (std::memory_order_relaxed);
    // Without a lock or a last time this clock only opens a new history; a tempo needs a second
    // one.
    if (! midiLocked.load (std::memory_order_acquire) || last < 0.0)
    {
        clockCount.store (0, std::memory_order_relaxed);
        clockWrite.store (0, std::memory_order_relaxed);
        lastClockTime.store (t, std::memory_order_relaxed);
        if (! midiLocked.exchange (true, std::memory_order_acq_rel))
            bumpGeneration();
        storeClockTime (t);
        clockCount.store (1, std::memory_order_relaxed);
    }
    else
    {
        const int n = clockCount.load (std::memory_order_relaxed);
        // At 120 BPM a clock lasts 60 / 120 / 24 = 0.0208 s, so a gap above about 0.083 s restarts
        // the history. The old tempo stands until the next clock.
        const double period = kSecondsPerMinute / std::max (bpm.load (std::memory_order_relaxed), kMinBpm) / kClocksPerQuarter;
        if (n < 2)
        {
            storeClockTime (t);
            clockCount.store (n + 1, std::memory_order_relaxed);
            lastClockTime.store (t, std::memory_order_relaxed);
            if (n + 1 >= 2)
                updateMidiTempo (t);
        }
        else if (t - last > kRestartPeriods * period)
        {
            // A long pause: the old intervals say nothing about the new tempo.
            clockWrite.store (0, std::memory_order_relaxed);
            storeClockTime (t);
            clockCount.store (1, std::memory_order_relaxed);
            lastClockTime.store (t, std::memory_order_relaxed);
        }
        else
        {
            storeClockTime (t);
            clockCount.store (std::min (n + 1, kClockHistory), std::memory_order_relaxed);
            lastClockTime.store (t, std::memory_order_relaxed);
            updateMidiTempo (t);
        }
    }
    // The position follows the clocks, not time, so it stays in phase with the master.
    atomicAdd (ppq, 1.0 / kClocksPerQuarter);
}

// Storing t as the last time sends the next clock down the locked path with an empty history, and
// starts the watchdog in tick() even if no clock follows.
void Transport::lockMidi (double t) noexcept
{
    clockCount.store (0, std::memory_order_relaxed);
    clockWrite.store (0, std::memory_order_relaxed);
    lastClockTime.store (t, std::memory_order_relaxed);
    if (! midiLocked.exchange (true, std::memory_order_acq_rel))
        bumpGeneration();
}

void Transport::onMidiStart (double t) noexcept
{
    if (! sourceIs (Source::MidiClock))
        return;
    ppq.store (0.0, std::memory_order_release);
    playing.store (true, std::memory_order_relaxed);
    bumpGeneration();
    lockMidi (t);
}

void Transport::onMidiContinue (double t) noexcept
{
    if (! sourceIs (Source::MidiClock))
        return;
    playing.store (true, std::memory_order_relaxed);
    bumpGeneration();
    lockMidi (t);
}

void Transport::onMidiStop (double) noexcept
{
    if (! sourceIs (Source::MidiClock))
        return;
    playing.store (false, std::memory_order_relaxed);
    bumpGeneration();
}

void Transport::onMidiSongPosition (unsigned short beats, double) noexcept
{
    if (! sourceIs (Source::MidiClock))
        return;
    // Song position counts sixteenths: 8 gives 2.0 quarter notes.
    ppq.store (static_cast<double> (beats) / kSixteenthsPerQuarter, std::memory_order_release);
    bumpGeneration();
}

void Transport::tick (double now) noexcept
{
    if (! sourceIs (Source::MidiClock))
        return;
    const double last = lastClockTime.load (std::memory_order_relaxed);
    if (last < 0.0 || now - last <= kWatchdogSeconds)
        return;
    if (midiLocked.exchange (false, std::memory_order_acq_rel))
    {
        playing.store (false, std::memory_order_relaxed);
        bumpGeneration();
    }
    // Further ticks now return early, and the next clock begins a new history. Clocks alone lock
    // again but do not set playing.
    lastClockTime.store (-1.0, std::memory_order_relaxed);
}

void Transport::addPpq (double dq) noexcept { atomicAdd (ppq, dq); }

// Source and both tempos survive; -1 marks the clock time and host position as unknown.
void Transport::reset() noexcept
{
    ppq.store (0.0, std::memory_order_release);
    playing.store (false, std::memory_order_relaxed);
    clockCount.store (0, std::memory_order_relaxed);
    clockWrite.store (0, std::memory_order_relaxed);
    lastClockTime.store (-1.0, std::memory_order_relaxed);
    lastHostPpq.store (-1.0, std::memory_order_relaxed);
    midiLocked.store (false, std::memory_order_release);
    bumpGeneration();
}

bool Transport::isRunning() const noexcept
{
    if (! playing.load (std::memory_order_relaxed))
        return false;
    return ! sourceIs (Source::MidiClock) || midiLocked.load (std::memory_order_acquire);
}
} // namespace zib::dsp
