// The window's undo driver: settle polls, one step per poll however many
// changes, nothing while a button is held or a restore runs, undo and redo
// through the kit document restoring engine values and a cleared sample.

#include "window/UndoHistory.h"

#include "DocumentTestKit.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

using zib::velka::UndoHistory;

namespace
{
// A window stand-in whose state is one string.
struct StringWindow
{
    std::string state = "{\"s\":\"start\"}";
    int applied = 0;
    bool mouseDown = false;
    UndoHistory undo;
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };

    StringWindow()
    {
        undo.snapshotText = [this] { return state; };
        undo.applySnapshot = [this] (const juce::var& v, std::function<void (bool)> done)
        {
            ++applied;
            state = "{\"s\":\"" + v.getProperty ("s", "").toString().toStdString() + "\"}";
            done (true);
        };
        undo.mouseButtonHeld = [this] { return mouseDown; };
        undo.onButtonsChanged = [this] { undo.styleButtons (undoButton, redoButton); };
        undo.reset (false);
    }

    void set (const std::string& s) { state = "{\"s\":\"" + s + "\"}"; }
    void settle()
    {
        for (int i = 0; i < UndoHistory::kSettlePolls; ++i)
            undo.poll();
    }
};
} // namespace

TEST (UndoHistory, SettlePollsAbsorbStartUpChangesThenEachPollIsOneStep)
{
    StringWindow w;
    EXPECT_FALSE (w.undoButton.isEnabled());
    EXPECT_FLOAT_EQ (w.undoButton.getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (w.redoButton.getAlpha(), 0.4f);

    w.set ("startup");
    w.settle();
    EXPECT_FALSE (w.undo.canUndo()) << "changes in the first polls cannot be undone";
    EXPECT_EQ (w.undo.history.currentText, w.state);

    w.set ("a");
    w.set ("b"); // two changes within one poll
    w.undo.poll();
    EXPECT_EQ (w.undo.history.undoStack.size(), 1u);
    EXPECT_TRUE (w.undoButton.isEnabled());
    EXPECT_FLOAT_EQ (w.undoButton.getAlpha(), 1.0f);

    w.undo.poll(); // nothing changed
    EXPECT_EQ (w.undo.history.undoStack.size(), 1u);
}

TEST (UndoHistory, AHeldButtonDefersTheStepUntilRelease)
{
    StringWindow w;
    w.settle();
    w.mouseDown = true;
    for (int i = 0; i < 10; ++i)
    {
        w.set ("drag" + std::to_string (i));
        w.undo.poll();
    }
    EXPECT_FALSE (w.undo.canUndo());
    w.mouseDown = false;
    w.undo.poll();
    EXPECT_EQ (w.undo.history.undoStack.size(), 1u);
}

TEST (UndoHistory, UndoAndRedoRestoreAndTheRestoreIsNotRecorded)
{
    StringWindow w;
    w.set ("one");
    w.settle();
    w.set ("two");
    w.undo.undo(); // polls first, so "two" becomes a step, then goes back
    EXPECT_EQ (w.state, "{\"s\":\"one\"}");
    EXPECT_TRUE (w.redoButton.isEnabled());
    w.undo.poll();
    EXPECT_EQ (w.undo.history.undoStack.size(), 0u);

    w.undo.redo();
    EXPECT_EQ (w.state, "{\"s\":\"two\"}");
    EXPECT_FALSE (w.redoButton.isEnabled());

    // Nothing polls while a restore (or a swap the window applies) runs.
    {
        UndoHistory::ScopedRestoring guard (w.undo);
        w.set ("swap");
        w.undo.poll();
    }
    EXPECT_EQ (w.undo.history.currentText, "{\"s\":\"two\"}");
}

TEST (UndoHistory, ARestoreThatCannotReproduceItsSnapshotTakesTheShownStateAsCurrent)
{
    StringWindow w;
    w.settle();
    w.undo.applySnapshot = [&w] (const juce::var&, std::function<void (bool)> done) {
        w.state = "what the window could rebuild";
        done (true);
    };
    w.set ("x");
    w.undo.poll();
    w.undo.undo();
    EXPECT_EQ (w.undo.history.currentText, "what the window could rebuild");
    w.undo.poll();
    EXPECT_FALSE (w.undo.canUndo());

    // Text that is no object applies nothing and still refreshes the current text.
    const int before = w.applied;
    w.undo.restoreSnapshot ("[1, 2]");
    w.undo.restoreSnapshot ("not json");
    EXPECT_EQ (w.applied, before);
    EXPECT_EQ (w.undo.history.currentText, w.state);
}

TEST (UndoHistory, ThePollRunsEvery250MsAfterAReset)
{
    StringWindow w;
    EXPECT_FALSE (w.undo.isPolling());
    w.undo.reset();
    EXPECT_TRUE (w.undo.isPolling());
    velka::test::pumpUntil ([&] { return w.undo.settlePollsLeft() == 0; });
    ASSERT_EQ (w.undo.settlePollsLeft(), 0);
    w.set ("later");
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return w.undo.canUndo(); })) << "the poll records the change";
    w.undo.stop();
    EXPECT_FALSE (w.undo.isPolling());
}

TEST (UndoHistory, AQuietPollSlowsDownUntilAChangeOrTheUsersInput)
{
    StringWindow w;
    w.undo.reset();
    EXPECT_EQ (w.undo.pollIntervalMs(), UndoHistory::kPollMs);

    const auto quiet = [&w] {
        for (int i = 0; i < UndoHistory::kQuietAfterPolls; ++i)
            w.undo.poll();
    };
    quiet();
    EXPECT_EQ (w.undo.pollIntervalMs(), UndoHistory::kQuietPollMs);

    // A change found at the slow rate is still one step, and the rate is full again.
    w.set ("automated");
    w.undo.poll();
    EXPECT_EQ (w.undo.history.undoStack.size(), 1u);
    EXPECT_EQ (w.undo.pollIntervalMs(), UndoHistory::kPollMs);

    quiet();
    w.undo.wake();
    EXPECT_EQ (w.undo.pollIntervalMs(), UndoHistory::kPollMs);
    w.undo.stop();
    w.undo.wake(); // a stopped poll stays stopped
    EXPECT_EQ (w.undo.pollIntervalMs(), 0);
}

// Undo through the kit document: engine values and a cleared sample return.
TEST (UndoHistory, UndoAndRedoOfKitSnapshotsRestoreEngineValuesAndAClearedSample)
{
    velka::test::TemporaryHome home;
    const auto wav = home.workspace().getChildFile ("kick.wav");
    ASSERT_TRUE (velka::test::writeSine (wav, 4800, 60.0));

    velka::test::TestPads pads (home.workspace());
    ASSERT_TRUE (pads.loadWavIntoPad (3, wav));

    UndoHistory undo;
    undo.snapshotText = [&] { return pads.kitLine().toStdString(); };
    undo.applySnapshot = [&] (const juce::var& v, std::function<void (bool)> done) {
        zib::velka::kit_document::apply (v, {}, pads.bench, pads.engine, pads);
        done (true);
    };
    undo.mouseButtonHeld = [] { return false; };
    undo.reset (false);
    for (int i = 0; i < UndoHistory::kSettlePolls; ++i)
        undo.poll();

    pads.engine.setPadGain (3, 0.25f);
    pads.engine.setPadFilterCutoff (3, 3300.0f);
    undo.poll();
    ASSERT_TRUE (undo.canUndo());

    undo.undo();
    EXPECT_FLOAT_EQ (pads.engine.padConfig (3).gain, zib::velka::PadSamples::kLoadGain) << "the gain the load left";
    EXPECT_FLOAT_EQ (pads.engine.padConfig (3).filterCutoff, 1000.0f);
    undo.redo();
    EXPECT_FLOAT_EQ (pads.engine.padConfig (3).gain, 0.25f);
    EXPECT_FLOAT_EQ (pads.engine.padConfig (3).filterCutoff, 3300.0f);

    // "Clear Pad": poll before, record after with its label.
    undo.beginOperation();
    pads.clearPadSample (3);
    undo.recordOperation ("Clear Pad");
    ASSERT_FALSE (pads.engine.isPadLoaded (3));
    EXPECT_EQ (undo.history.undoStack.back().label, "Clear Pad");

    undo.undo();
    EXPECT_TRUE (pads.engine.isPadLoaded (3));
    EXPECT_EQ (pads.bench.pads.files[3], wav);
    EXPECT_EQ (pads.engine.sampleFrames (3), 4800);

    undo.redo();
    EXPECT_FALSE (pads.engine.isPadLoaded (3));
}
