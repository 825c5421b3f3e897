#pragma once

// Undo and redo by whole snapshots: two stacks of snapshot texts and the text
// of the state shown now. Recording a different text pushes the state it
// leaves behind; undo and redo move entries between the stacks. The undo side
// keeps at most maxEntries entries and both sides together about maxBytes of
// text; the oldest undo entries go first. Each state has an id, larger for
// each state recorded later, which it keeps on either side: what a late
// outcome rewrites can tell the states made after a change from those
// before it. Plain class; message thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace zib::ui
{
class SnapshotHistory
{
public:
    struct Entry
    {
        std::string text;  // a snapshot
        std::string label; // the operation that left this state; empty for polled changes
        std::uint64_t state = 0; // the state's id
    };

    // The first call only makes text current. Afterwards: false when text is
    // the current text; else pushes the current state, drops every redo
    // entry, makes text current, trims and returns true.
    bool record (std::string text, std::string label);

    // Edits every state, both stacks' and the current one (edit gives the
    // new text, or nothing to leave it). True when anything changed.
    using Edit = std::function<std::optional<std::string> (const std::string& text, std::uint64_t state)>;
    bool edit (const Edit& edit);
    // Drops the steps that come to nothing: an entry equal to its neighbour
    // towards the current state, or to the current text itself. True when
    // any went.
    bool fold();

    void trim();
    std::optional<std::string> undo();
    std::optional<std::string> redo();

    // Empties both stacks and makes text the current state.
    void reset (std::string text);

    bool canUndo() const noexcept { return ! undoStack.empty(); }
    bool canRedo() const noexcept { return ! redoStack.empty(); }

    std::deque<Entry> undoStack; // oldest first
    std::deque<Entry> redoStack; // oldest first
    std::string currentText;
    bool hasCurrent = false;
    std::uint64_t currentState = 0; // the current text's id
    std::uint64_t lastState = 0;    // the largest id given so far
    std::size_t maxEntries = 500;
    std::size_t maxBytes = 64u * 1024u * 1024u;
    std::size_t textBytes = 0; // texts of both stacks; labels and currentText do not count
};
} // namespace zib::ui
