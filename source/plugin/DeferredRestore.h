#pragma once

// A state a host restores from a thread other than the message thread while
// a window is open: the window edits the same model and pads on the message
// thread, so the restore waits here and runs there. A later restore
// replaces a waiting one, and one made elsewhere meanwhile drops it.
//
// Every call and the restore itself run under the owner's state lock (the
// one its host's state calls hold), so a waiting text is taken and restored
// in one step: a restore from another thread can come before it or after
// it, never in between. defer and drop: any thread; the restore: the
// message thread.

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <string>

namespace zib::velka
{
class DeferredRestore final : private juce::AsyncUpdater
{
public:
    DeferredRestore (juce::CriticalSection& stateLock, std::function<void (const std::string&)> restore);
    ~DeferredRestore() override;

    // Keeps the text and asks the message thread to restore it.
    void defer (std::string text);
    // Forgets a waiting text (a later restore made elsewhere wins).
    void drop();

private:
    void handleAsyncUpdate() override;

    juce::CriticalSection& lock_;
    std::function<void (const std::string&)> restore_;
    std::optional<std::string> text_; // guarded by lock_
};
} // namespace zib::velka
