#pragma once

// The sounds the user offers to pads (a drop, Load to Pad), decoded on a
// worker thread one after another, so a large or slow file never holds the
// window up; each result is handed back on the message thread. The last load
// asked for a pad wins: a newer one stops an older decode between blocks and
// drops an older result still on its way, and forget() does the same when
// something else replaced the pad. Destroying this stops the decode between
// blocks and joins the thread; no result arrives afterwards.
// Message thread only (the worker is private).

#include "window/PadSamples.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>

namespace zib::velka
{
class PadLoads : private juce::Thread
{
public:
    struct Result
    {
        int pad = 0;
        juce::File file;
        PadSamples::PadSound sound; // refused when sound.decoded.ok() is false
    };
    using Ready = std::function<void (Result)>;

    explicit PadLoads (Ready ready);
    ~PadLoads() override;

    // Decodes the file for the pad, superseding the pad's earlier load.
    void load (int pad, const juce::File& file);
    // Drops the pad's load, decoding or on its way back.
    void forget (int pad);
    void forgetAll();

    bool isLoading (int pad) const noexcept;
    bool isBusy() const noexcept;

private:
    struct Job
    {
        int pad = 0;
        juce::File file;
        int generation = 0;
    };

    void run() override;
    void decode (const Job& job);
    void deliver (Result result, int generation);
    bool isLatest (int pad, int generation) const noexcept;

    Ready ready_;
    juce::CriticalSection lock_; // guards jobs_
    std::deque<Job> jobs_;
    // Bumped by every load and forget of a pad: an older decode of it stops,
    // an older result is dropped. Written on the message thread, read by the worker.
    std::array<std::atomic<int>, PadSamples::kNumPads> generations_ {};
    std::array<bool, PadSamples::kNumPads> awaiting_ {}; // message thread
    juce::WeakReference<PadLoads> self_; // made on the message thread; the worker copies it
    JUCE_DECLARE_WEAK_REFERENCEABLE (PadLoads)
};
} // namespace zib::velka
