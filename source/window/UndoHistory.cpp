/*
 * Turns differences between project snapshots into undo steps and puts snapshots back through the
 * window's hooks. Three paths write to the history: the timer's poll for plain edits, operations
 * that bracket an action and record it when they end, and landings or refusals of sounds that
 * rewrite states without adding a step. The restoring flag and the operation count hold the poll
 * and the landings back while another path is at work. beforeLanding must come before landed,
 * which measures the landing's change from the text kept there.
 */
#include "window/UndoHistory.h"

#include "window/SavedFiles.h"
#include "window/SnapshotDelta.h"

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

UndoHistory::~UndoHistory() { timer->stopTimer(); }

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
    operations = 0;
    history.reset (currentSnapshot());
    // Four polls at 250 ms only take over what is shown, so what the window still adjusts in about
    // the first second is not a step.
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
    // Restarting a timer that already runs at full rate would push its next poll back with every
    // movement of the user.
    if (timer->isTimerRunning() && timer->getTimerInterval() != kPollMs)
        timer->startTimer (kPollMs);
}

void UndoHistory::pollFound (bool change)
{
    // Equality, not "at least", so the timer is restarted once: the eighth quiet poll, about two
    // seconds in, sets 1000 ms and the ninth leaves it alone.
    if (change)
        wake();
    else if (++unchangedPolls == kQuietAfterPolls && timer->isTimerRunning())
        timer->startTimer (kQuietPollMs);
}

void UndoHistory::poll()
{
    // An operation records its own step when it ends.
    if (restoring || operations > 0 || (mouseButtonHeld && mouseButtonHeld()))
        return;

    if (settlePolls > 0)
    {
        --settlePolls;
        takeShownState();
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
    // Polls before counting up, as poll() does nothing once an operation is open; edits made
    // earlier thus stay out of the operation's step.
    poll();
    ++operations;
}

void UndoHistory::recordOperation (const std::string& label)
{
    // reset() may have zeroed the count while an Operation was alive; its destructor must not take
    // it below zero.
    if (operations > 0)
        --operations;
    if (history.record (currentSnapshot(), label))
        buttonsChanged();
}

UndoHistory::Operation::Operation (UndoHistory* h, std::string l) : history (h), label (std::move (l))
{
    if (history != nullptr)
        history->beginOperation();
}

UndoHistory::Operation::~Operation()
{
    if (history != nullptr)
        history->recordOperation (label);
}

void UndoHistory::beforeLanding()
{
    landingFrom.reset();
    if (restoring || operations > 0)
        return;
    // The user's edits so far are a step of their own; a drag under way is
    // one step once it ends, whatever lands meanwhile.
    const bool dragging = mouseButtonHeld && mouseButtonHeld();
    if (settlePolls == 0 && ! dragging && history.record (currentSnapshot(), {}))
        buttonsChanged();
    landingFrom = currentSnapshot();
}

void UndoHistory::landed (const zib::ui::SnapshotHistory::Edit& rule)
{
    // Taken out even when the next line returns, so an old text never serves a later landing.
    const auto from = std::exchange (landingFrom, std::nullopt);
    if (restoring || operations > 0)
        return;
    // What is not recorded yet (a drag under way) stays out of the current
    // text: it takes only what the landing itself changed.
    const bool unrecorded = from && history.hasCurrent && *from != history.currentText;
    bool changed = rule && history.edit (rule);
    auto shown = currentSnapshot();
    if (unrecorded)
        history.currentText = snapshot_delta::carried (history.currentText, *from, shown);
    else
        history.currentText = std::move (shown);
    history.hasCurrent = true;
    // fold() stands first because "changed ||" would skip it whenever the rule had already changed
    // something.
    changed = history.fold() || changed;
    if (changed)
        buttonsChanged();
}

void UndoHistory::soundRefused (const zib::ui::SnapshotHistory::Edit& rule, const std::string& shownBefore)
{
    if (! history.hasCurrent || ! rule)
        return;
    // The rule is applied to the earlier text too, so the difference carried below holds only what
    // the window did beyond the rule; edit() has already brought the rule's part into the current
    // text.
    const auto ruledBefore = rule (shownBefore, history.currentState).value_or (shownBefore);
    bool changed = history.edit (rule);
    auto current = snapshot_delta::carried (history.currentText, ruledBefore, currentSnapshot());
    if (current != history.currentText)
    {
        history.currentText = std::move (current);
        changed = true;
    }
    changed = history.fold() || changed;
    if (changed)
        buttonsChanged();
}

void UndoHistory::undo()
{
    // An edit not yet polled becomes its own step first, so undo takes back that edit and not the
    // one before it.
    poll();
    if (auto text = history.undo())
        restore (*text);
}

void UndoHistory::redo()
{
    poll();
    if (auto text = history.redo())
        restore (*text);
}

void UndoHistory::restoreSnapshot (const std::string& text) { restore (text); }

void UndoHistory::restore (const std::string& text)
{
    const auto parsed = zib::ui::json::parse (text.data(), text.size());
    if (saved_files::isObject (parsed) && applySnapshot)
    {
        ScopedRestoring guard (*this);
        applySnapshot (parsed);
    }
    // What the window goes to now, not the entry: a restore that cannot
    // reproduce its snapshot exactly (a sample gone missing) must not read
    // as a change.
    takeShownState();
    buttonsChanged();
}

void UndoHistory::takeShownState()
{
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
