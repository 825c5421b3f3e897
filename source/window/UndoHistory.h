#pragma once

// The window's undo: a 250 ms poll that compares the project snapshot with
// the last one and records each difference as one step (slowing down while
// nothing changes and nobody touches the window), the first polls after a
// reset only settling the current text, and undo/redo that restore a
// snapshot through the window's own apply. The snapshot is the state the
// window goes to, as a save holds it: an action still loading its sounds is
// a step from the moment it is made, and its landing is no step of its own.
// The window hands in its snapshot, apply and button hooks; nothing here
// knows the window. Message thread only.

#include "window/SnapshotHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zib::velka
{
class UndoHistory
{
public:
    static constexpr int kPollMs = 250;
    static constexpr int kSettlePolls = 4;
    // After this many polls in a row that found nothing, the poll slows to
    // kQuietPollMs until it finds a change or wake() is called.
    static constexpr int kQuietAfterPolls = 8;
    static constexpr int kQuietPollMs = 1000;
    static constexpr float kDisabledAlpha = 0.4f;

    UndoHistory();
    ~UndoHistory();

    // The project document as one line of JSON text: the state the window
    // shows, a pad whose sound is still on its way holding its file.
    std::function<std::string()> snapshotText;
    // Applies a parsed snapshot object (the window's project apply and its
    // resynchronisation) at once, pads whose sounds are not at hand awaiting
    // them; never called for text that is not an object.
    std::function<void (const juce::var& snapshot)> applySnapshot;
    // Called whenever canUndo or canRedo may have changed.
    std::function<void()> onButtonsChanged;
    // Whether a mouse button is held; a drag becomes one step after release.
    std::function<bool()> mouseButtonHeld;

    // Empties the history, makes the current snapshot its base, starts the
    // settle polls and (when start) the poll timer.
    void reset (bool startTimer = true);
    void stop();

    void poll();
    // The user pressed, dragged or scrolled in the window: poll at the full
    // rate again, so each edit stays a step of its own.
    void wake();
    // The poll timer's period now (0 when it is stopped).
    int pollIntervalMs() const noexcept;
    void undo();
    void redo();
    // Applies a snapshot that moves nothing in the history.
    void restoreSnapshot (const std::string& text);

    // For the window's operations: poll before changing anything, then
    // record the state it goes to under its label. Prefer Operation.
    void beginOperation();
    void recordOperation (const std::string& label);

    // One operation of the user's as one labelled step, from the poll before
    // it to the record after it; what lands meanwhile is part of it.
    class Operation
    {
    public:
        Operation (UndoHistory* history, std::string label);
        ~Operation();
        Operation (const Operation&) = delete;
        Operation& operator= (const Operation&) = delete;

    private:
        UndoHistory* history;
        std::string label;
    };

    // The state now shown becomes the current text without a step: what a
    // later change is measured from.
    void takeShownState();

    // What the user did meanwhile is a step of its own (a drag under way
    // becomes one when it ends); then a sound comes in and lands.
    void beforeLanding();
    // It landed: every state goes by rule (each that awaited the sound
    // takes what the landing changed: a region only the sound's length
    // could limit), the current text takes what the landing changed but no
    // edit not recorded yet, no step of its own, the redo side stays, and
    // the steps that then change nothing go. Inside an operation, the
    // operation's step holds it.
    void landed (const zib::ui::SnapshotHistory::Edit& rule = {});
    // A sound came back refused and the window's pads took the refusal:
    // every state of the history, both stacks' and the current one, goes
    // by the same rule (a state's text as the refusal leaves it, or nothing
    // to leave it), and the steps that then change nothing go. shownBefore:
    // the window's state just before it took the refusal; what the window
    // made of it beyond the rule (a region limited to the sound a pad went
    // back to) reaches the current text, an edit not recorded yet (a drag
    // under way) does not.
    void soundRefused (const zib::ui::SnapshotHistory::Edit& rule, const std::string& shownBefore);

    // Marks a change the window applies itself (a pad swap) so the poll
    // leaves it alone.
    struct ScopedRestoring
    {
        explicit ScopedRestoring (UndoHistory& h) : history (h), was (h.restoring) { h.restoring = true; }
        ~ScopedRestoring() { history.restoring = was; }
        UndoHistory& history;
        bool was;
    };

    bool canUndo() const noexcept { return history.canUndo(); }
    bool canRedo() const noexcept { return history.canRedo(); }
    bool isRestoring() const noexcept { return restoring; }
    int settlePollsLeft() const noexcept { return settlePolls; }
    bool isPolling() const noexcept;

    // Enables a button exactly when its stack holds something and dims it when not.
    static void styleButton (juce::Component& button, bool enabled);
    void styleButtons (juce::Component& undoButton, juce::Component& redoButton) const;

    zib::ui::SnapshotHistory history;

private:
    struct Poll;
    std::string currentSnapshot() const;
    void buttonsChanged();
    void pollFound (bool change);
    void restore (const std::string& text);

    bool restoring = false;
    int operations = 0; // operations begun and not yet recorded
    std::optional<std::string> landingFrom; // the state shown just before a landing
    int settlePolls = kSettlePolls;
    int unchangedPolls = 0;
    std::unique_ptr<Poll> timer;
};
} // namespace zib::velka
