#pragma once

// Tells the host, on the message thread, that the user changed the project
// (the plug-in's state): once until the host has the state again (it saved
// or restored it), and never more often than once per kMinGapMs, so a knob
// dragged for seconds is one notice, also for a host that saves after each.
// A host marks its project modified on it and asks to save before quitting.
//
// A host marks its project unmodified once a save is done, on whatever
// thread it saves: a notice told while a save may be under way (one began
// after the notice was asked for, or runs as it is told) may be followed by
// that mark, so it stands for nothing, and the next edit tells again. Only
// a notice told with no save near it holds back the edits after it, until
// the next save begins.

#include "host/ScopedBracket.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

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
    // A save: the host takes the state from the first call on (an edit
    // from then on tells again) until the second. Any thread; saves on
    // several threads may overlap.
    void saveBegins() noexcept;
    void saveEnds() noexcept;
    using Save = ScopedBracket<EditNotice, &EditNotice::saveBegins, &EditNotice::saveEnds>;
    // The host has the state as it is now (it restored it). Any thread.
    void hostHasState() noexcept;
    // Whether a notice is on its way: asked for and not yet told (it may
    // wait out the minimum gap). Any thread.
    bool owed() const noexcept { return pending_.load (std::memory_order_acquire); }

private:
    static constexpr std::uint64_t kNotHeld = std::numeric_limits<std::uint64_t>::max();

    void handleAsyncUpdate() override { tellWhenDue(); }
    void timerCallback() override;
    void tellWhenDue();

    std::function<void()> tell_;
    std::atomic<bool> pending_ { false };
    std::atomic<std::uint64_t> savesBegun_ { 0 };
    std::atomic<std::uint64_t> savesEnded_ { 0 };
    // The saves begun when the notice on its way was first asked for.
    std::atomic<std::uint64_t> askedAt_ { 0 };
    // The saves begun when the last notice was told with no save near it
    // (kNotHeld after any other): edits are held back while it is the count.
    std::atomic<std::uint64_t> heldAt_ { kNotHeld };
    juce::uint32 lastToldMs_ = 0; // message thread
    bool toldEver_ = false;       // message thread
};
} // namespace zib::velka
