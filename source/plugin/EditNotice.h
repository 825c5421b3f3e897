#pragma once

// Tells the host, on the message thread, that the user changed the project
// (the plug-in's state): once until the host has the state again (it saved
// or restored it), and never more often than once per kMinGapMs, so a knob
// dragged for seconds is one notice, also for a host that saves after each.
// A host marks its project modified on it and asks to save before quitting.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace zib::velka
{
class EditNotice final : private juce::Timer, private juce::AsyncUpdater
{
public:
    static constexpr int kMinGapMs = 1000;

    // tell: called on the message thread with each notice.
    explicit EditNotice (std::function<void()> tell);
    ~EditNotice() override;

    // The user changed what a save writes. Any thread.
    void edited() noexcept;
    // The host has the state as it is now. Any thread.
    void hostHasState() noexcept;

private:
    void handleAsyncUpdate() override { tellWhenDue(); }
    void timerCallback() override;
    void tellWhenDue();

    std::function<void()> tell_;
    std::atomic<bool> pending_ { false };
    std::atomic<bool> toldSinceHostHad_ { false };
    juce::uint32 lastToldMs_ = 0; // message thread
    bool toldEver_ = false;       // message thread
};
} // namespace zib::velka
