#include "window/UndoHistory.h"

#include "window/SavedFiles.h"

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

void UndoHistory::recordOperation (const std::string& label)
{
    if (history.record (currentSnapshot(), label))
        buttonsChanged();
}

void UndoHistory::undo()
{
    poll();
    if (auto text = history.undo())
        restoreSnapshot (*text);
}

void UndoHistory::redo()
{
    poll();
    if (auto text = history.redo())
        restoreSnapshot (*text);
}

void UndoHistory::restoreSnapshot (const std::string& text)
{
    const auto parsed = zib::ui::json::parse (text.data(), text.size());
    ++restoresPending;
    if (saved_files::isObject (parsed) && applySnapshot)
    {
        ScopedRestoring guard (*this);
        applySnapshot (parsed, [this, flag = alive] {
            if (*flag)
                restoreApplied();
        });
    }
    else
    {
        restoreApplied();
    }
}

void UndoHistory::restoreApplied()
{
    if (--restoresPending > 0)
        return; // a later restore is on its way: it settles the text
    // The state now shown, not the entry: a restore that cannot reproduce
    // its snapshot exactly (a sample gone missing) must not read as a change.
    history.currentText = currentSnapshot();
    history.hasCurrent = true;
    buttonsChanged();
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
