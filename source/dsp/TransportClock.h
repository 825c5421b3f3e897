#pragma once

// The musical clock a sequencer follows without a host: position in quarter
// notes, tempo and play state from the internal tempo, an external MIDI clock
// or a host play head. MIDI handlers run on the MIDI input thread; tick,
// setInternal, advanceInternal and the follower's reads on the follower's
// thread; publishHost where the host position is taken. Lock-free: every
// field another thread reads is atomic; the clock history belongs to the MIDI
// handlers.

#include <atomic>
#include <cstdint>

namespace zib::dsp
{
class Transport
{
public:
    enum class Source : std::int32_t
    {
        Internal = 0,
        MidiClock = 1,
        Host = 2,
    };

    static constexpr int kClockHistory = 25; // 24 clock intervals: one quarter note
    static constexpr int kClocksPerQuarter = 24;
    static constexpr double kMinBpm = 1.0, kMaxBpm = 999.0;
    static constexpr double kWatchdogSeconds = 0.5;
    static constexpr double kRestartPeriods = 4.0; // a pause longer than this restarts the history
    static constexpr double kHostJumpQuarters = 1.0;

    std::atomic<Source> source { Source::Internal };
    std::atomic<double> ppq { 0.0 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> midiLocked { false };
    std::atomic<std::int32_t> generation { 0 };
    std::atomic<double> lastClockTime { -1.0 };
    std::atomic<double> lastHostPpq { -1.0 };
    double clockTimes[kClockHistory] {};
    std::atomic<std::int32_t> clockCount { 0 };
    std::atomic<std::int32_t> clockWrite { 0 };
    std::atomic<double> internalBpm { 120.0 };

    void setInternal (double newBpm, bool play) noexcept;
    void advanceInternal (double dt) noexcept;
    void publishHost (double hostPpq, double hostBpm, bool hostPlaying) noexcept;

    void onMidiClock (double t) noexcept;
    void onMidiStart (double t) noexcept;
    void onMidiContinue (double t) noexcept;
    void onMidiStop (double t) noexcept;
    void onMidiSongPosition (unsigned short beats, double t) noexcept;

    void lockMidi (double t) noexcept;
    void updateMidiTempo (double t) noexcept;
    void tick (double now) noexcept;
    void addPpq (double dq) noexcept;
    void reset() noexcept;

    // Follower view: playing, and for MIDI clock also locked.
    bool isRunning() const noexcept;

private:
    bool sourceIs (Source s) const noexcept { return source.load (std::memory_order_relaxed) == s; }
    void storeClockTime (double t) noexcept;
    void bumpGeneration() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }
};
} // namespace zib::dsp
