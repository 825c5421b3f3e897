// The snapshot history on its own: what a record pushes, how undo and redo
// move entries and their byte count, and the two limits.

#include "window/SnapshotHistory.h"

#include <gtest/gtest.h>

#include <string>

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

TEST (SnapshotHistory, AStepThatCameToNothingIsWithdrawnAndTheByteCountFollows)
{
    SnapshotHistory h;
    h.record ("one", {});
    h.record ("two", "Clear Pad");
    h.record ("three", {});
    h.undo(); // "three" waits on the redo side
    ASSERT_EQ (h.currentText, "two");

    // Only the newest undo entry can be withdrawn, and only by its own text.
    EXPECT_FALSE (h.withdrawLastStep ("two"));
    EXPECT_FALSE (h.withdrawLastStep ("zero"));
    EXPECT_EQ (h.undoStack.size(), 1u);
    EXPECT_EQ (h.currentText, "two");

    EXPECT_TRUE (h.withdrawLastStep ("one"));
    EXPECT_FALSE (h.canUndo());
    EXPECT_EQ (h.currentText, "one");
    EXPECT_TRUE (h.canRedo()) << "withdrawing a step leaves the redo side";
    EXPECT_EQ (h.textBytes, summedBytes (h));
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
