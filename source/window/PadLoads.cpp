/*
 * Queues decode jobs from the message thread, runs them one by one on a worker and posts the
 * results back. Cancelling works at three points: a queued job is erased, a running decode sees a
 * changed counter through its stop function, and a posted result is checked again on arrival. Sets
 * are told apart by a generation number, fetches by an id. Callbacks stay on the message thread
 * and never travel with a job. The lock is held for list work only, not during a decode.
 */
#include "window/PadLoads.h"

#include <algorithm>

namespace zib::velka
{
PadLoads::PadLoads() : juce::Thread ("ZIB Pad Loads")
{
    // Made here so the worker only ever copies an existing reference; creating the first one from
    // the worker would race with the message thread.
    self_ = this;
}

PadLoads::~PadLoads()
{
    // Every stage of a decode (reading, converting, summarising) looks for
    // exit between blocks, so the join waits for one block at most; the
    // thread is never killed mid-read.
    signalThreadShouldExit();
    // An idle worker sleeps without a timeout, so it has to be woken to see the exit flag;
    // otherwise the join below would never end.
    notify();
    waitForThreadToExit (-1);
}

// The caller must hold lock_. Fetch jobs keep their places in the queue.
void PadLoads::dropSetJobs()
{
    jobs_.erase (std::remove_if (jobs_.begin(), jobs_.end(), [] (const Job& j) { return j.kind == kSetJob; }), jobs_.end());
}

void PadLoads::loadSet (std::vector<juce::File> files, SetReady ready)
{
    {
        const juce::ScopedLock sl (lock_);
        // fetch_add returns the old value, so the 1 added gives this set's own number: at 4 the
        // counter becomes 5 and the job carries 5. A decode still running for 4 then stops.
        const int generation = setGeneration_.fetch_add (1, std::memory_order_acq_rel) + 1;
        dropSetJobs();
        // Drops belong to the set before; kept, they would remove the same file from the new one.
        setDropped_.clear();
        jobs_.push_back ({ kSetJob, std::move (files), generation });
    }
    // Replaces an earlier callback without calling it, so a superseded set is never reported.
    setReady_ = std::move (ready);
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
    notify();
}

void PadLoads::dropFromSet (const juce::File& file)
{
    if (! setReady_)
        return;
    const juce::ScopedLock sl (lock_);
    // Listed before the counter moves: a worker that sees the new count must find the file when it
    // looks.
    setDropped_.push_back (file);
    setDrops_.fetch_add (1, std::memory_order_acq_rel);
}

bool PadLoads::droppedFromSet (const juce::File& file) const
{
    const juce::ScopedLock sl (lock_);
    return std::find (setDropped_.begin(), setDropped_.end(), file) != setDropped_.end();
}

void PadLoads::forgetSet()
{
    if (! setReady_)
        return;
    {
        const juce::ScopedLock sl (lock_);
        setGeneration_.fetch_add (1, std::memory_order_acq_rel);
        dropSetJobs();
    }
    setReady_ = nullptr;
}

void PadLoads::fetch (const juce::File& file, Fetched fetched)
{
    // A second request for the same file is ignored together with its callback; only the first
    // caller hears the result.
    if (isFetching (file))
        return;
    const int id = ++nextFetchId_;
    fetches_.push_back ({ file, id, std::move (fetched) });
    {
        const juce::ScopedLock sl (lock_);
        liveFetches_.push_back (id);
        jobs_.push_back ({ kFetchJob, { file }, id });
    }
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
    notify();
}

void PadLoads::stopFetching (const juce::File& file)
{
    const auto it = std::find_if (fetches_.begin(), fetches_.end(), [&file] (const Fetch& f) { return f.file == file; });
    if (it == fetches_.end())
        return;
    const int id = it->id;
    fetches_.erase (it);
    {
        const juce::ScopedLock sl (lock_);
        // Taken off the live list before fetchStops_ is bumped below, so the worker's next look
        // already finds the id gone.
        liveFetches_.erase (std::remove (liveFetches_.begin(), liveFetches_.end(), id), liveFetches_.end());
        jobs_.erase (std::remove_if (jobs_.begin(), jobs_.end(), [id] (const Job& j) { return j.kind == kFetchJob && j.generation == id; }),
                     jobs_.end());
    }
    fetchStops_.fetch_add (1, std::memory_order_acq_rel);
}

bool PadLoads::isFetching (const juce::File& file) const noexcept
{
    return std::any_of (fetches_.begin(), fetches_.end(), [&file] (const Fetch& f) { return f.file == file; });
}

bool PadLoads::fetchStopped (int id) const
{
    const juce::ScopedLock sl (lock_);
    return std::find (liveFetches_.begin(), liveFetches_.end(), id) == liveFetches_.end();
}

void PadLoads::run()
{
    while (! threadShouldExit())
    {
        Job job;
        bool have = false;
        {
            // The job is moved out under the lock and decoded after its release, so the message
            // thread can queue or cancel meanwhile.
            const juce::ScopedLock sl (lock_);
            if (! jobs_.empty())
            {
                job = std::move (jobs_.front());
                jobs_.pop_front();
                have = true;
            }
        }
        // A notify that comes between the empty check and this wait is not lost: the thread's
        // event stays signalled until a wait consumes it.
        if (! have)
            wait (-1); // load() and the destructor notify: an idle window costs no wake-ups
        else if (job.kind == kSetJob)
            decodeSet (job);
        else
            decodeFetch (job);
    }
}

void PadLoads::decodeSet (const Job& job)
{
    const auto stop = [this, &job] { return threadShouldExit() || setGeneration_.load (std::memory_order_acquire) != job.generation; };
    std::vector<Sound> sounds;
    sounds.reserve (job.files.size());
    for (const auto& file : job.files)
    {
        // The lock is taken only when a drop came since the last look.
        int seenDrops = setDrops_.load (std::memory_order_acquire);
        // Asked after the counter was read. A drop arriving between the two changes the count, so
        // the next look asks again; in the reverse order it could be missed.
        bool dropped = droppedFromSet (file);
        const auto stopFile = [&] {
            if (! dropped)
            {
                if (const int drops = setDrops_.load (std::memory_order_acquire); drops != seenDrops)
                {
                    seenDrops = drops;
                    dropped = droppedFromSet (file);
                }
            }
            return dropped || stop();
        };
        if (dropped)
            continue;
        auto sound = PadSamples::decodeForPad (file, stopFile);
        // Tested apart from the drop: a stopped set returns with no delivery, while a dropped file
        // is merely left out and the loop goes on. Refused files are still added, with their
        // reason.
        if (stop())
            return; // the window is closing, or a newer set replaced this one
        if (! stopFile())
            sounds.push_back ({ file, std::move (sound) });
    }
    // The weak reference is resolved on the message thread, where this object is destroyed, so it
    // cannot vanish between the check and the call. A set with no files left still delivers an
    // empty list.
    juce::MessageManager::callAsync ([self = self_, generation = job.generation, sounds = std::move (sounds)]() mutable {
        if (auto* loads = self.get())
            loads->deliverSet (std::move (sounds), generation);
    });
}

void PadLoads::decodeFetch (const Job& job)
{
    // The lock is taken only when a stop came since the last look.
    int seenStops = fetchStops_.load (std::memory_order_acquire);
    bool stopped = fetchStopped (job.generation);
    const auto stop = [&] {
        if (! stopped)
        {
            if (const int stops = fetchStops_.load (std::memory_order_acquire); stops != seenStops)
            {
                seenStops = stops;
                stopped = fetchStopped (job.generation);
            }
        }
        return stopped || threadShouldExit();
    };
    if (stop())
        return;
    Sound sound { job.files.front(), PadSamples::decodeForPad (job.files.front(), stop) };
    if (stop())
        return;
    juce::MessageManager::callAsync ([self = self_, id = job.generation, sound = std::move (sound)]() mutable {
        if (auto* loads = self.get())
            loads->deliverFetch (std::move (sound), id);
    });
}

void PadLoads::deliverFetch (Sound sound, int id)
{
    // Looked up by id, not by file: after a stop and a new fetch of the same file, the old result
    // must not answer the new request.
    const auto it = std::find_if (fetches_.begin(), fetches_.end(), [id] (const Fetch& f) { return f.id == id; });
    if (it == fetches_.end())
        return; // stopped while it was on its way
    // The callback is moved out and its entry erased before the call, so it may fetch the same
    // file again without being turned away as a duplicate.
    auto fetched = std::move (it->fetched);
    fetches_.erase (it);
    {
        const juce::ScopedLock sl (lock_);
        liveFetches_.erase (std::remove (liveFetches_.begin(), liveFetches_.end(), id), liveFetches_.end());
    }
    if (fetched)
        fetched (std::move (sound));
}

void PadLoads::deliverSet (std::vector<Sound> sounds, int generation)
{
    if (! setReady_ || setGeneration_.load (std::memory_order_acquire) != generation)
        return; // superseded or forgotten while the sounds were on their way
    // Cleared before the call, so the callback sees no set loading and can start another without
    // having it wiped afterwards.
    auto ready = std::move (setReady_);
    setReady_ = nullptr;
    ready (std::move (sounds));
}
} // namespace zib::velka
