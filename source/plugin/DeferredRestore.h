#pragma once

// A state a host restores from a thread other than the message thread while
// a window is open: the window edits the same model and pads on the message
// thread, so the restore waits here and runs there. Until it has run, the
// state saves as the text restored. A later restore replaces a waiting one.
// defer and pending may be called from any thread; the restore runs on the
// message thread.

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zib::velka
{
class DeferredRestore final : private juce::AsyncUpdater
{
public:
    explicit DeferredRestore (std::function<void (const std::string&)> restore);
    ~DeferredRestore() override;

    // Keeps the text and asks the message thread to restore it.
    void defer (std::string text);
    // The text waiting, if any.
    std::optional<std::string> pending() const;
    // Forgets a waiting text (a later restore made on the message thread wins).
    void drop();

private:
    void handleAsyncUpdate() override;

    std::function<void (const std::string&)> restore_;
    mutable juce::CriticalSection lock_;
    std::optional<std::string> text_;
    std::uint64_t generation_ = 0; // counts defers and drops
};
} // namespace zib::velka
