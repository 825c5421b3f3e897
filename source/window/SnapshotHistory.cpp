/*
 * Keeps the current text between two stacks whose backs are its nearest neighbours. A step pushes
 * the current text onto one stack and takes the other's back in its place, id included. textBytes
 * follows what enters and leaves the stacks, so code that changes an entry's text has to adjust it
 * too, or trim works from a wrong sum.
 */
#include "window/SnapshotHistory.h"

#include <utility>

namespace zib::ui
{
bool SnapshotHistory::record (std::string text, std::string label)
{
    if (! hasCurrent)
    {
        reset (std::move (text));
        return false;
    }

    // Returns before the redo side is dropped, so polling an unchanged state costs no redo steps.
    if (text == currentText)
        return false;

    textBytes += currentText.size();
    undoStack.push_back (Entry { std::move (currentText), std::move (label), currentState });
    currentState = ++lastState;

    for (const auto& e : redoStack)
        textBytes -= e.text.size();
    redoStack.clear();

    currentText = std::move (text);
    trim();
    return true;
}

bool SnapshotHistory::edit (const Edit& edit)
{
    bool changed = false;
    const auto editOne = [&] (std::string& text, std::uint64_t state, bool counted) {
        auto edited = edit (text, state);
        if (! edited || *edited == text)
            return;
        // The sizes have to be read before the move below replaces text and empties edited.
        if (counted)
            textBytes = textBytes - text.size() + edited->size();
        text = std::move (*edited);
        changed = true;
    };
    for (auto* stack : { &undoStack, &redoStack })
        for (auto& e : *stack)
            editOne (e.text, e.state, true);
    if (hasCurrent)
        editOne (currentText, currentState, false);
    return changed;
}

bool SnapshotHistory::fold()
{
    bool changed = false;
    for (auto* stack : { &undoStack, &redoStack })
    {
        // Newest first: an entry the same as the state after it is a step
        // that changes nothing (the newest one's next state is the current).
        std::deque<Entry> kept;
        // The back of either stack is the neighbour of the current text, so one loop serves both.
        // Undo texts A, B, B with current B leave only A.
        const std::string* next = &currentText;
        for (auto it = stack->rbegin(); it != stack->rend(); ++it)
        {
            if (it->text == *next)
            {
                textBytes -= it->text.size();
                changed = true;
                continue;
            }
            kept.push_front (std::move (*it));
            next = &kept.front().text; // push_front keeps references to the elements valid
        }
        *stack = std::move (kept);
    }
    return changed;
}

void SnapshotHistory::trim()
{
    // Stops at an empty undo side even when the redo texts alone exceed maxBytes.
    while (! undoStack.empty() && (undoStack.size() > maxEntries || textBytes > maxBytes))
    {
        textBytes -= undoStack.front().text.size();
        undoStack.pop_front();
    }
}

std::optional<std::string> SnapshotHistory::undo()
{
    if (undoStack.empty())
        return std::nullopt;

    auto e = std::move (undoStack.back());
    undoStack.pop_back();
    textBytes -= e.text.size();

    textBytes += currentText.size();
    // The label belongs to the step, not the state: undoing a step from A to B puts B on the redo
    // side under the label A had.
    redoStack.push_back (Entry { std::move (currentText), e.label, currentState });
    currentText = std::move (e.text);
    currentState = e.state;
    return currentText;
}

std::optional<std::string> SnapshotHistory::redo()
{
    if (redoStack.empty())
        return std::nullopt;

    auto e = std::move (redoStack.back());
    redoStack.pop_back();
    textBytes -= e.text.size();

    textBytes += currentText.size();
    undoStack.push_back (Entry { std::move (currentText), e.label, currentState });
    currentText = std::move (e.text);
    currentState = e.state;
    return currentText;
}

void SnapshotHistory::reset (std::string text)
{
    undoStack.clear();
    redoStack.clear();
    textBytes = 0;
    currentText = std::move (text);
    hasCurrent = true;
    // lastState is not cleared, so ids given before the reset are not used again.
    currentState = ++lastState;
}
} // namespace zib::ui
