#pragma once

// Sample decoding on one worker thread, so a large or slow file never holds
// the window up: the sounds pads await, each file fetched once and handed
// back by itself as soon as it is decoded (the window's), and sets of sounds
// handed back together (the instance's). Work is taken in the order asked
// for, and each result is handed back on the message thread. The last set
// wins: a newer one stops an older decode between blocks and drops an older
// result still on its way, and forgetSet() / stopFetching() do the same when
// nothing wants the sound any more; dropFromSet() does it for one file of the
// set. Destroying this stops the decode between blocks, whether it reads the
// file or summarises its wave, and joins the thread; no result arrives
// afterwards. Message thread only (the worker is private).

#include "window/PadSamples.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

namespace zib::velka
{
class PadLoads : private juce::Thread
{
public:
    // One file of a set, decoded (or refused, with its reason).
    struct Sound
    {
        juce::File file;
        PadSamples::PadSound sound;
    };
    using SetReady = std::function<void (std::vector<Sound>)>;

    PadLoads();
    ~PadLoads() override;

    // Decodes each file once, superseding an earlier set; ready hears them
    // all together, in the order given.
    void loadSet (std::vector<juce::File> files, SetReady ready);
    // Drops the set, decoding or on its way back.
    void forgetSet();
    // Drops one file of the set: its decode stops between blocks (or never
    // starts) and the set arrives without it.
    void dropFromSet (const juce::File& file);

    // Decodes the file once and hands its sound (or its refusal) to fetched
    // as soon as it is done; nothing when it is being fetched already. A
    // fetch waits behind the work asked for before it.
    using Fetched = std::function<void (Sound)>;
    void fetch (const juce::File& file, Fetched fetched);
    // Nothing wants the file's sound any more: its decode stops between
    // blocks (or never starts) and nothing is handed back.
    void stopFetching (const juce::File& file);
    bool isFetching (const juce::File& file) const noexcept;

    bool isLoadingSet() const noexcept { return static_cast<bool> (setReady_); }

private:
    static constexpr int kSetJob = -1;
    static constexpr int kFetchJob = -2;

    struct Job
    {
        int kind = kSetJob; // kSetJob: a set; kFetchJob: one fetched file
        std::vector<juce::File> files;
        int generation = 0; // a fetch's: its id
    };

    struct Fetch
    {
        juce::File file;
        int id = 0;
        Fetched fetched;
    };

    void run() override;
    void decodeSet (const Job& job);
    void decodeFetch (const Job& job);
    bool fetchStopped (int id) const;
    void deliverFetch (Sound sound, int id);
    void deliverSet (std::vector<Sound> sounds, int generation);
    bool droppedFromSet (const juce::File& file) const;
    void dropSetJobs();

    SetReady setReady_; // the latest set's, until it is delivered or dropped; message thread
    juce::CriticalSection lock_; // guards jobs_ and setDropped_
    std::deque<Job> jobs_;
    std::vector<juce::File> setDropped_; // files of the latest set that nothing needs now
    std::atomic<int> setDrops_ { 0 };    // bumped by each dropFromSet: the worker looks only then
    std::vector<int> liveFetches_;        // ids of the fetches still wanted; guarded by lock_
    std::atomic<int> fetchStops_ { 0 };   // bumped by each stopFetching: the worker looks only then
    std::vector<Fetch> fetches_;          // message thread
    int nextFetchId_ = 0;                 // message thread
    // Bumped by every set asked for or forgotten: an older set's decode
    // stops, its result is dropped. Written on the message thread, read by
    // the worker.
    std::atomic<int> setGeneration_ { 0 };
    juce::WeakReference<PadLoads> self_; // made on the message thread; the worker copies it
    JUCE_DECLARE_WEAK_REFERENCEABLE (PadLoads)
};
} // namespace zib::velka
