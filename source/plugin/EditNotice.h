#pragma once

// Tells the host, on the message thread, that the user changed the project
// (the plug-in's state): once until the host has the state again (it saved
// or restored it), and never more often than once per kMinGapMs, so a knob
// dragged for seconds is one notice, also for a host that saves after each.
// A host marks its project modified on it and asks to save before quitting.
//
// A host marks its project unmodified once a save ends, on whatever thread
// it saves. A save holds the edits made before it began (the snapshot is
// taken before edited() is called, and a save reads it after saveBegins()).
// A notice told while a save runs that began before the last edit it tells
// of is told again once that save has ended: a notice too many rather than
// an edit the host loses. A host that saves on and on is not told for ever:
// the saves begun after an edit hold it. Only a notice told with no save
// near it holds back the edits after it, until the next save begins.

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
    // A save: the host takes the state from saveBegins on (an edit from then
    // on tells again) until saveEnds with the ordinal saveBegins gave. Any
    // thread; saves on several threads may overlap and end in any order.
    [[nodiscard]] std::uint64_t saveBegins() noexcept;
    void saveEnds (std::uint64_t ordinal) noexcept;
    // The two for a scope, however it is left.
    class Save
    {
    public:
        explicit Save (EditNotice& notice) noexcept : notice_ (notice), ordinal_ (notice.saveBegins()) {}
        ~Save() { notice_.saveEnds (ordinal_); }
        Save (const Save&) = delete;
        Save& operator= (const Save&) = delete;

    private:
        EditNotice& notice_;
        const std::uint64_t ordinal_;
    };
    // The host has the state as it is now (it restored it). Any thread.
    void hostHasState() noexcept;
    // Whether a notice is on its way: asked for, or owed again after a save,
    // and not yet told (it may wait out the minimum gap). Any thread.
    bool owed() const noexcept { return pending_.load (std::memory_order_acquire) || owedAgain_.load (std::memory_order_acquire); }

private:
    static constexpr std::uint64_t kNotHeld = std::numeric_limits<std::uint64_t>::max();

    void handleAsyncUpdate() override { tellWhenDue(); }
    void timerCallback() override;
    void tellWhenDue();

    std::function<void()> tell_;
    std::atomic<bool> pending_ { false };
    // A save that began before an edit a notice told of while it ran has ended.
    std::atomic<bool> owedAgain_ { false };
    // Saves are numbered from 1 as they begin; a restore takes a number too.
    std::atomic<std::uint64_t> savesBegun_ { 0 };
    std::atomic<std::uint64_t> savesEnded_ { 0 };
    // The saves begun when the notice on its way was first asked for.
    std::atomic<std::uint64_t> askedAt_ { 0 };
    // The saves begun at the latest edit: the saves numbered up to it may
    // not hold it.
    std::atomic<std::uint64_t> editedAt_ { 0 };
    // editedAt_ as the last notice was told: a save numbered up to it that
    // ends after that owes the notice again.
    std::atomic<std::uint64_t> toldAt_ { 0 };
    // The saves begun when the last notice was told with no save near it
    // (kNotHeld after any other): edits are held back while it is the count.
    std::atomic<std::uint64_t> heldAt_ { kNotHeld };
    juce::uint32 lastToldMs_ = 0; // message thread
    bool toldEver_ = false;       // message thread
};
} // namespace zib::velka
