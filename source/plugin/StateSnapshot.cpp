/*
 * Publishes immutable values by swapping shared pointers under one lock, so a reader keeps what it
 * took whatever replaces it later.
 */
#include "plugin/StateSnapshot.h"

namespace zib::velka
{
void StateSnapshot::take (Parts parts)
{
    // Built outside the lock: a save waits only for the swap.
    auto taken = std::make_shared<const Parts> (std::move (parts));
    const std::lock_guard<std::mutex> hold (lock_);
    // The old parts leave in taken, which outlives the lock and lets go of them after it.
    parts_.swap (taken);
    restoring_.reset();
}

void StateSnapshot::restoring (std::string text, bool followsHost)
{
    auto kept = std::make_shared<const std::string> (std::move (text));
    const std::lock_guard<std::mutex> hold (lock_);
    restoring_.swap (kept);
    restoringFollowsHost_ = followsHost;
}

void StateSnapshot::endRestoring() noexcept
{
    std::shared_ptr<const std::string> ended;
    const std::lock_guard<std::mutex> hold (lock_);
    restoring_.swap (ended);
}

StateSnapshot::Saved StateSnapshot::read() const
{
    std::shared_ptr<const std::string> text;
    Saved saved;
    {
        const std::lock_guard<std::mutex> hold (lock_);
        text = restoring_;
        // Means something only beside a text: take and endRestoring leave the last flag standing.
        saved.restoringFollowsHost = restoringFollowsHost_;
        saved.parts = parts_;
    }
    // Copied unlocked: the local pointer keeps the text alive if a take drops it meanwhile.
    if (text != nullptr)
        saved.restoring = *text;
    return saved;
}
} // namespace zib::velka
