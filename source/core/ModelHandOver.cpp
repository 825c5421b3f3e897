/*
 * Passes whole model records through one locked slot and a version counter, with a waiting lock
 * for the publisher and a single attempt for the audio thread.
 */
#include "core/ModelHandOver.h"

#include <thread>

namespace zib::velka
{
void SpinLock::lock() noexcept
{
    // The audio thread holds the lock only for one 400-byte copy.
    while (! tryLock())
        std::this_thread::yield();
}

void ModelHandOver::publish (const Model& model) noexcept
{
    lock_.lock();
    pending_ = model;
    lock_.unlock();
    version_.fetch_add (1, std::memory_order_acq_rel);
}

bool ModelHandOver::adopt (Model& audioModel) noexcept
{
    const auto seen = version_.load (std::memory_order_acquire);
    if (seen == audioVersion_ || ! lock_.tryLock())
        return false;
    audioModel = pending_;
    lock_.unlock();
    // Keeps the version read before the copy. A publish that lands in between leaves the counter
    // ahead, so the next adopt copies again.
    audioVersion_ = seen;
    return true;
}

void ModelHandOver::requestReadoption() noexcept
{
    audioVersion_ = version_.load (std::memory_order_acquire) - 1;
}

Model ModelHandOver::published() noexcept
{
    lock_.lock();
    const Model copy = pending_;
    lock_.unlock();
    return copy;
}
} // namespace zib::velka
