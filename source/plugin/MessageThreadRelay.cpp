#include "plugin/MessageThreadRelay.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zib::velka
{
// Whether the relay (and with it the jobs' owner) still lives. Read and
// cleared on the message thread only, where jobs run and the relay dies.
struct MessageThreadRelay::Owner
{
    bool alive = true;
};

namespace
{
struct Call
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;  // guarded by mutex
    bool abandoned = false; // guarded by mutex: the caller stopped waiting
    std::optional<std::string> result;
};
} // namespace

MessageThreadRelay::MessageThreadRelay() : owner_ (std::make_shared<Owner>()) {}

MessageThreadRelay::~MessageThreadRelay() { owner_->alive = false; }

std::optional<std::string> MessageThreadRelay::call (std::function<std::string()> job, int timeoutMs)
{
    auto call = std::make_shared<Call>();
    const bool posted = juce::MessageManager::callAsync ([owner = owner_, call, job = std::move (job)] {
        {
            const std::lock_guard<std::mutex> hold (call->mutex);
            if (call->abandoned || ! owner->alive)
                return;
        }
        auto result = job();
        const std::lock_guard<std::mutex> hold (call->mutex);
        call->result = std::move (result);
        call->finished = true;
        call->done.notify_all();
    });
    if (! posted)
        return std::nullopt;

    std::unique_lock<std::mutex> hold (call->mutex);
    if (! call->done.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] { return call->finished; }))
    {
        call->abandoned = true;
        return std::nullopt;
    }
    return std::move (call->result);
}
} // namespace zib::velka
