#pragma once

// The window's undo: a 250 ms poll that compares the project snapshot with
// the last one and records each difference as one step (slowing down while
// nothing changes and nobody touches the window), the first polls after a
// reset only settling the current text, and undo/redo that restore
// a snapshot through the window's own apply. An undo or redo whose
// snapshot is still loading when something else drops it leaves the history
// as it was before it; one a newer undo or redo supersedes is carried by
// that one. The window hands in its snapshot, apply and button hooks;
// nothing here knows the window. Message thread only.

#include "window/SnapshotHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // The project document as one line of JSON text.
    std::function<std::string()> snapshotText;
    // The same of the state the window goes to once the undo or redo still
    // loading has applied, the pads given left as they are now, as it
    // leaves every pad taken out of it: what an operation made meanwhile
    // is a step to. Without it, such a step is the state shown.
    std::function<std::string (std::uint32_t operatedPads)> goingToText;
    // Applies a parsed snapshot object (the window's project apply and its
    // resynchronisation), at once or once its samples are in, and then calls
    // done: true when it applied, false when a newer change dropped it; never
    // called for text that is not an object. Until done, the poll records
    // nothing.
    std::function<void (const juce::var& snapshot, std::function<void (bool applied)> done)> applySnapshot;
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

    // For the pad operations: poll before changing anything, then record
    // the result under its label (pads: those it operated on, bit p for
    // pad p). While an undo or redo loads, each step waits for it: once it
    // applied, each is the state the window went to with that operation's
    // pads, and those of the ones before, as the operation left them (as
    // the window keeps them); once it was dropped, the history goes back
    // first and each is recorded as it was made.
    void beginOperation();
    void recordOperation (const std::string& label, std::uint32_t pads);
    // The state now shown becomes the current text without a step: what a
    // later change is measured from. While an undo or redo loads, the entry
    // is its target: the state is taken when it is done.
    void takeShownState();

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
    bool isRestoring() const noexcept { return restoring || ! moves.empty(); }
    int settlePollsLeft() const noexcept { return settlePolls; }
    bool isPolling() const noexcept;

    // Enables a button exactly when its stack holds something and dims it when not.
    static void styleButton (juce::Component& button, bool enabled);
    void styleButtons (juce::Component& undoButton, juce::Component& redoButton) const;

    zib::ui::SnapshotHistory history;

private:
    struct Poll;
    // An undo, a redo or a plain restore whose snapshot is on its way.
    struct Move
    {
        enum class Kind
        {
            undo,
            redo,
            restore
        };
        Kind kind = Kind::restore;
        int id = 0;
    };
    std::string currentSnapshot() const;
    void buttonsChanged();
    void pollFound (bool change);
    void restore (const std::string& text, Move::Kind kind);
    void moveDone (int id, bool applied);

    bool restoring = false;
    std::vector<Move> moves; // on their way, oldest first
    int nextMoveId = 0;
    // Operations made while a move loads, oldest first: the state shown
    // after each, and the state it goes to once the move applies.
    struct WaitingOperation
    {
        std::string label;
        std::string shown;
        std::string goingTo;
    };
    std::vector<WaitingOperation> waitingOperations;
    bool shownStateOwed = false; // takeShownState asked for while a move loads
    void recordWaitingOperations (bool moved);
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    int settlePolls = kSettlePolls;
    int unchangedPolls = 0;
    std::unique_ptr<Poll> timer;
};
} // namespace zib::velka
