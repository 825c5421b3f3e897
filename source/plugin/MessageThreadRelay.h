#pragma once

// Runs a job on the message thread for another thread and waits a bounded
// time for its result: what an open window holds may only be read there.
// A job that does not run in time is given up (the caller falls back) and,
// if it still runs later, does nothing. Once the relay is destroyed (on the
// message thread) jobs still queued do nothing either, so a job may use its
// owner freely.
//
// call: any thread but the message thread. Construction and destruction:
// the message thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zib::velka
{
class MessageThreadRelay
{
public:
    MessageThreadRelay();
    ~MessageThreadRelay();

    MessageThreadRelay (const MessageThreadRelay&) = delete;
    MessageThreadRelay& operator= (const MessageThreadRelay&) = delete;

    // The job's result, or nothing when it did not run within timeoutMs (the
    // message thread is busy or gone).
    std::optional<std::string> call (std::function<std::string()> job, int timeoutMs);

private:
    struct Owner;
    std::shared_ptr<Owner> owner_;
};
} // namespace zib::velka
