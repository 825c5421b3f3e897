#include "window/PadLoads.h"

#include <algorithm>

namespace zib::velka
{
PadLoads::PadLoads (Ready ready) : juce::Thread ("ZIB Pad Loads"), ready_ (std::move (ready))
{
    self_ = this;
}

PadLoads::~PadLoads()
{
    // The decode polls for exit between blocks, so the join waits for one
    // block at most; the thread is never killed mid-read.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void PadLoads::load (int pad, const juce::File& file)
{
    if (! PadSamples::validPad (pad))
        return;
    const auto p = static_cast<std::size_t> (pad);
    {
        const juce::ScopedLock sl (lock_);
        const int generation = generations_[p].fetch_add (1, std::memory_order_acq_rel) + 1;
        jobs_.erase (std::remove_if (jobs_.begin(), jobs_.end(), [pad] (const Job& j) { return j.pad == pad; }), jobs_.end());
        jobs_.push_back ({ pad, file, generation });
    }
    awaiting_[p] = true;
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
    notify();
}

void PadLoads::forget (int pad)
{
    if (! PadSamples::validPad (pad))
        return;
    const auto p = static_cast<std::size_t> (pad);
    if (! awaiting_[p])
        return;
    {
        const juce::ScopedLock sl (lock_);
        generations_[p].fetch_add (1, std::memory_order_acq_rel);
        jobs_.erase (std::remove_if (jobs_.begin(), jobs_.end(), [pad] (const Job& j) { return j.pad == pad; }), jobs_.end());
    }
    awaiting_[p] = false;
}

void PadLoads::forgetAll()
{
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        forget (pad);
}

bool PadLoads::isLoading (int pad) const noexcept
{
    return PadSamples::validPad (pad) && awaiting_[static_cast<std::size_t> (pad)];
}

bool PadLoads::isBusy() const noexcept
{
    return std::any_of (awaiting_.begin(), awaiting_.end(), [] (bool a) { return a; });
}

bool PadLoads::isLatest (int pad, int generation) const noexcept
{
    return generations_[static_cast<std::size_t> (pad)].load (std::memory_order_acquire) == generation;
}

void PadLoads::run()
{
    while (! threadShouldExit())
    {
        Job job;
        bool have = false;
        {
            const juce::ScopedLock sl (lock_);
            if (! jobs_.empty())
            {
                job = std::move (jobs_.front());
                jobs_.pop_front();
                have = true;
            }
        }
        if (have)
            decode (job);
        else
            wait (-1); // load() and the destructor notify: an idle window costs no wake-ups
    }
}

void PadLoads::decode (const Job& job)
{
    const auto stop = [this, &job] { return threadShouldExit() || ! isLatest (job.pad, job.generation); };
    Result result { job.pad, job.file, PadSamples::decodeForPad (job.file, stop) };
    if (stop())
        return; // the window is closing, or the pad has moved on
    juce::MessageManager::callAsync ([self = self_, generation = job.generation,
                                      result = std::move (result)]() mutable {
        if (auto* loads = self.get())
            loads->deliver (std::move (result), generation);
    });
}

void PadLoads::deliver (Result result, int generation)
{
    const auto p = static_cast<std::size_t> (result.pad);
    if (! awaiting_[p] || ! isLatest (result.pad, generation))
        return; // superseded or forgotten while the result was on its way
    awaiting_[p] = false;
    if (ready_)
        ready_ (std::move (result));
}
} // namespace zib::velka
