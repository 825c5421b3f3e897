// The snapshot history on its own: what a record pushes, how undo and redo
// move entries and their byte count, and the two limits.

#include "window/SnapshotHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <optional>
#include <string>
#include <vector>

using zib::ui::SnapshotHistory;

namespace
{
std::size_t summedBytes (const SnapshotHistory& h)
{
    std::size_t n = 0;
    for (const auto& e : h.undoStack)
        n += e.text.size();
    for (const auto& e : h.redoStack)
        n += e.text.size();
    return n;
}
} // namespace

TEST (SnapshotHistory, FirstRecordOnlySetsTheBaseAndAnEqualTextIsNoStep)
{
    SnapshotHistory h;
    EXPECT_FALSE (h.record ("a", "x"));
    EXPECT_TRUE (h.hasCurrent);
    EXPECT_EQ (h.currentText, "a");
    EXPECT_FALSE (h.canUndo());

    EXPECT_FALSE (h.record ("a", {}));
    EXPECT_FALSE (h.canUndo());

    EXPECT_TRUE (h.record ("bb", "Clear Pad"));
    ASSERT_EQ (h.undoStack.size(), 1u);
    EXPECT_EQ (h.undoStack.back().text, "a");
    EXPECT_EQ (h.undoStack.back().label, "Clear Pad");
    EXPECT_EQ (h.currentText, "bb");
    EXPECT_EQ (h.textBytes, 1u);
}

TEST (SnapshotHistory, UndoAndRedoMoveEntriesWithTheirLabelsAndKeepTheByteCount)
{
    SnapshotHistory h;
    h.record ("one", {});
    h.record ("two", "Random Fill");
    h.record ("three", {});

    EXPECT_EQ (h.undo().value(), "two");
    EXPECT_EQ (h.currentText, "two");
    EXPECT_EQ (h.undo().value(), "one");
    EXPECT_FALSE (h.undo().has_value());
    ASSERT_EQ (h.redoStack.size(), 2u);
    EXPECT_EQ (h.redoStack.back().text, "two");
    EXPECT_EQ (h.redoStack.back().label, "Random Fill");
    EXPECT_EQ (h.textBytes, summedBytes (h));

    EXPECT_EQ (h.redo().value(), "two");
    EXPECT_EQ (h.undoStack.back().label, "Random Fill");
    EXPECT_EQ (h.textBytes, summedBytes (h));

    // Any new change empties the redo side.
    EXPECT_TRUE (h.record ("four", {}));
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.textBytes, summedBytes (h));
    EXPECT_EQ (h.undo().value(), "two");
}

// An edit reaches every state, on both sides and the current one; a fold
// then drops every step that came to nothing: an entry equal to the state
// after it (towards the current state), on either side, and the newest one
// equal to the current text. States keep their ids through both.
TEST (SnapshotHistory, AnEditReachesEveryStateAndAFoldDropsTheStepsThatChangeNothing)
{
    SnapshotHistory walk;
    for (const auto* text : { "a", "b1", "c", "b2", "b1x", "d", "b3" })
        walk.record (text, text);
    walk.undo();
    walk.undo(); // current "b1x"; redo holds "d", "b3"
    ASSERT_EQ (walk.currentText, "b1x");

    // Every "b..." becomes "c": the steps b1 -> c, c -> b2 and b1x's own
    // fold; "d" and "b3" stay on the redo side, b3 as "c".
    const auto currentId = walk.currentState;
    std::vector<std::uint64_t> seen;
    const bool changed = walk.edit ([&seen] (const std::string& text, std::uint64_t state) -> std::optional<std::string> {
        seen.push_back (state);
        if (text.rfind ("b", 0) == 0)
            return std::string ("c");
        return std::nullopt;
    });
    EXPECT_TRUE (changed);
    EXPECT_EQ (walk.currentText, "c") << "the current state is edited too";
    std::sort (seen.begin(), seen.end());
    EXPECT_EQ (std::adjacent_find (seen.begin(), seen.end()), seen.end()) << "each state once, each with its own id";
    EXPECT_EQ (seen.size(), 7u);
    EXPECT_TRUE (walk.fold());
    EXPECT_EQ (walk.currentState, currentId);
    std::vector<std::string> undo, redo;
    for (const auto& e : walk.undoStack)
        undo.push_back (e.text);
    for (const auto& e : walk.redoStack)
        redo.push_back (e.text);
    EXPECT_EQ (undo, (std::vector<std::string> { "a" })) << "a -> c is the one step left before the current state";
    EXPECT_EQ (redo, (std::vector<std::string> { "c", "d" })) << "redo: c -> d -> c";
    EXPECT_EQ (walk.textBytes, summedBytes (walk));

    // Walking it: undo to "a", redo back through "c", "d", "c".
    EXPECT_EQ (walk.undo().value(), "a");
    EXPECT_EQ (walk.redo().value(), "c");
    EXPECT_EQ (walk.redo().value(), "d");
    EXPECT_EQ (walk.redo().value(), "c");
    EXPECT_FALSE (walk.canRedo());

    // An edit that changes nothing leaves the history alone.
    EXPECT_FALSE (walk.edit ([] (const std::string&, std::uint64_t) -> std::optional<std::string> { return std::nullopt; }));
    EXPECT_FALSE (walk.fold());
    EXPECT_EQ (walk.textBytes, summedBytes (walk));
}

// Every state recorded gets an id above all earlier ones, and keeps it as it
// moves between the stacks: a state recorded after an undo is newer than
// every state the undo left, and a reset starts above them all.
TEST (SnapshotHistory, StatesKeepTheirIdsAndLaterStatesHaveLargerOnes)
{
    SnapshotHistory h;
    h.record ("a", {});
    const auto a = h.currentState;
    h.record ("b", {});
    const auto b = h.currentState;
    h.record ("c", {});
    const auto c = h.currentState;
    EXPECT_LT (a, b);
    EXPECT_LT (b, c);

    h.undo();
    EXPECT_EQ (h.currentState, b);
    EXPECT_EQ (h.redoStack.back().state, c);
    h.undo();
    EXPECT_EQ (h.currentState, a);
    h.redo();
    EXPECT_EQ (h.currentState, b);
    EXPECT_EQ (h.undoStack.back().state, a);

    h.record ("d", {});
    EXPECT_GT (h.currentState, c) << "newer than the redo states it dropped";
    const auto d = h.currentState;
    h.reset ("e");
    EXPECT_GT (h.currentState, d);
}

TEST (SnapshotHistory, The501stStepDropsTheOldest)
{
    SnapshotHistory h;
    h.record ("s0", {});
    for (int i = 1; i <= 500; ++i)
        ASSERT_TRUE (h.record ("s" + std::to_string (i), {}));
    ASSERT_EQ (h.undoStack.size(), 500u);
    EXPECT_EQ (h.undoStack.front().text, "s0");

    ASSERT_TRUE (h.record ("s501", {}));
    EXPECT_EQ (h.undoStack.size(), 500u);
    EXPECT_EQ (h.undoStack.front().text, "s1");
    EXPECT_EQ (h.textBytes, summedBytes (h));

    int undone = 0;
    while (h.undo())
        ++undone;
    EXPECT_EQ (undone, 500);
    EXPECT_EQ (h.currentText, "s1");
}

TEST (SnapshotHistory, TextBeyondTheByteLimitDropsTheOldestUndoEntriesButNeverRedoEntries)
{
    SnapshotHistory h;
    h.maxBytes = 10;
    h.record (std::string (4, 'a'), {});
    h.record (std::string (4, 'b'), {});
    h.record (std::string (4, 'c'), {}); // stacks: aaaa bbbb = 8
    ASSERT_EQ (h.undoStack.size(), 2u);
    h.record (std::string (4, 'd'), {}); // 12 > 10: aaaa goes
    ASSERT_EQ (h.undoStack.size(), 2u);
    EXPECT_EQ (h.undoStack.front().text, "bbbb");
    EXPECT_EQ (h.textBytes, 8u);

    // Undo and redo do not trim, even above the limit.
    h.undo();
    h.undo();
    EXPECT_EQ (h.redoStack.size(), 2u);
    EXPECT_EQ (h.textBytes, summedBytes (h));
}
