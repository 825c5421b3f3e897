#include "window/UndoHistory.h"

#include "window/SavedFiles.h"

#include <algorithm>
#include <utility>

namespace zib::velka
{
struct UndoHistory::Poll final : juce::Timer
{
    explicit Poll (UndoHistory& o) : owner (o) {}
    void timerCallback() override { owner.poll(); }
    UndoHistory& owner;
};

UndoHistory::UndoHistory() : timer (std::make_unique<Poll> (*this))
{
    mouseButtonHeld = [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };
}

UndoHistory::~UndoHistory()
{
    *alive = false;
    timer->stopTimer();
}

std::string UndoHistory::currentSnapshot() const
{
    return snapshotText ? snapshotText() : std::string();
}

void UndoHistory::buttonsChanged()
{
    if (onButtonsChanged)
        onButtonsChanged();
}

void UndoHistory::reset (bool startTimer)
{
    // A move still on its way lands on the new history as any change does.
    moves.clear();
    waitingOperations.clear();
    shownStateOwed = false;
    history.reset (currentSnapshot());
    settlePolls = kSettlePolls;
    unchangedPolls = 0;
    if (startTimer)
        timer->startTimer (kPollMs);
    buttonsChanged();
}

void UndoHistory::stop() { timer->stopTimer(); }

bool UndoHistory::isPolling() const noexcept { return timer->isTimerRunning(); }

int UndoHistory::pollIntervalMs() const noexcept { return timer->isTimerRunning() ? timer->getTimerInterval() : 0; }

void UndoHistory::wake()
{
    unchangedPolls = 0;
    if (timer->isTimerRunning() && timer->getTimerInterval() != kPollMs)
        timer->startTimer (kPollMs);
}

void UndoHistory::pollFound (bool change)
{
    if (change)
        wake();
    else if (++unchangedPolls == kQuietAfterPolls && timer->isTimerRunning())
        timer->startTimer (kQuietPollMs);
}

void UndoHistory::poll()
{
    if (isRestoring() || (mouseButtonHeld && mouseButtonHeld()))
        return;

    if (settlePolls > 0)
    {
        --settlePolls;
        history.currentText = currentSnapshot();
        history.hasCurrent = true;
        pollFound (false);
        return;
    }

    const bool change = history.record (currentSnapshot(), {});
    if (change)
        buttonsChanged();
    pollFound (change);
}

void UndoHistory::beginOperation()
{
    // While a move loads nothing is recorded: its step is taken at the end.
    if (moves.empty())
        poll();
}

void UndoHistory::recordOperation (const std::string& label, std::uint32_t pads)
{
    if (! moves.empty())
    {
        // The step starts where the move goes, which is not shown yet.
        auto shown = currentSnapshot();
        auto goingTo = goingToText ? goingToText (pads) : shown;
        waitingOperations.push_back ({ label, std::move (shown), std::move (goingTo) });
        return;
    }
    if (history.record (currentSnapshot(), label))
        buttonsChanged();
}

void UndoHistory::recordWaitingOperations (bool moved)
{
    // Each its own step: the state the move went to with the pads operated
    // so far as they were left, or, the move dropped, as it was made; the
    // last ends where the window shows.
    for (std::size_t i = 0; i + 1 < waitingOperations.size(); ++i)
    {
        const auto& op = waitingOperations[i];
        history.record (moved ? op.goingTo : op.shown, op.label);
    }
    history.record (currentSnapshot(), waitingOperations.back().label);
    waitingOperations.clear();
}

void UndoHistory::undo()
{
    poll();
    if (auto text = history.undo())
        restore (*text, Move::Kind::undo);
}

void UndoHistory::redo()
{
    poll();
    if (auto text = history.redo())
        restore (*text, Move::Kind::redo);
}

void UndoHistory::restoreSnapshot (const std::string& text) { restore (text, Move::Kind::restore); }

void UndoHistory::restore (const std::string& text, Move::Kind kind)
{
    const auto parsed = zib::ui::json::parse (text.data(), text.size());
    const int id = ++nextMoveId;
    moves.push_back ({ kind, id });
    if (kind != Move::Kind::restore)
        buttonsChanged(); // the next undo or redo goes on from here, loaded or not
    if (saved_files::isObject (parsed) && applySnapshot)
    {
        ScopedRestoring guard (*this);
        applySnapshot (parsed, [this, flag = alive, id] (bool applied) {
            if (*flag)
                moveDone (id, applied);
        });
    }
    else
    {
        moveDone (id, true);
    }
}

void UndoHistory::moveDone (int id, bool applied)
{
    const auto it = std::find_if (moves.begin(), moves.end(), [id] (const Move& m) { return m.id == id; });
    if (it == moves.end())
        return; // the history was reset meanwhile
    if (! applied && std::next (it) != moves.end())
        return; // a newer move dropped it and goes on from where it went
    if (! applied)
    {
        // Nothing of it applied: the history goes back, newest move first.
        for (auto m = moves.rbegin(); m != moves.rend(); ++m)
        {
            if (m->kind == Move::Kind::undo)
                history.redo();
            else if (m->kind == Move::Kind::redo)
                history.undo();
        }
    }
    moves.clear();
    const bool owed = std::exchange (shownStateOwed, false);
    if (! waitingOperations.empty())
        recordWaitingOperations (applied);
    else if (applied || owed)
        takeShownState();
    buttonsChanged();
}

void UndoHistory::takeShownState()
{
    if (! moves.empty())
    {
        shownStateOwed = true;
        return;
    }
    // The state now shown, not the entry: a restore that cannot reproduce
    // its snapshot exactly (a sample gone missing) must not read as a change.
    history.currentText = currentSnapshot();
    history.hasCurrent = true;
}

void UndoHistory::styleButton (juce::Component& button, bool enabled)
{
    button.setEnabled (enabled);
    button.setAlpha (enabled ? 1.0f : kDisabledAlpha);
}

void UndoHistory::styleButtons (juce::Component& undoButton, juce::Component& redoButton) const
{
    styleButton (undoButton, canUndo());
    styleButton (redoButton, canRedo());
}
} // namespace zib::velka
