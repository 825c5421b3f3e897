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
    undo.recordOperation ("Clear Pad", 1u);
    ASSERT_FALSE (pads.engine.isPadLoaded (3));
    EXPECT_EQ (undo.history.undoStack.back().label, "Clear Pad");

    undo.undo();
    EXPECT_TRUE (pads.engine.isPadLoaded (3));
    EXPECT_EQ (pads.bench.pads.files[3], wav);
    EXPECT_EQ (pads.engine.sampleFrames (3), 4800);

    undo.redo();
    EXPECT_FALSE (pads.engine.isPadLoaded (3));
}

namespace
{
// A window whose restores load first: each waits until the test lands it
// (its snapshot applied) or drops it (a newer change replaced it).
struct LoadingWindow : StringWindow
{
    struct Restore
    {
        std::string s;
        std::function<void (bool)> done;
    };
    std::vector<Restore> loading;

    LoadingWindow()
    {
        undo.applySnapshot = [this] (const juce::var& v, std::function<void (bool)> done) {
            loading.push_back ({ v.getProperty ("s", "").toString().toStdString(), std::move (done) });
        };
    }
    void land (std::size_t i)
    {
        set (loading[i].s);
        loading[i].done (true);
    }
    void drop (std::size_t i) { loading[i].done (false); }

    // Steps "one", "two", "three" recorded; "three" shown.
    void threeSteps()
    {
        set ("one");
        settle();
        for (const auto* s : { "two", "three" })
        {
            set (s);
            undo.poll();
        }
        ASSERT_EQ (undo.history.undoStack.size(), 2u);
    }
    std::string stacks() const
    {
        std::string out;
        for (const auto& e : undo.history.undoStack)
            out += e.text + (e.label.empty() ? "" : "/" + e.label) + " ";
        out += "[" + undo.history.currentText + "]";
        for (const auto& e : undo.history.redoStack)
            out += " " + e.text + (e.label.empty() ? "" : "/" + e.label);
        return out;
    }
};

std::string text (const char* s) { return "{\"s\":\"" + std::string (s) + "\"}"; }
} // namespace

TEST (UndoHistory, AnUndoOrRedoDroppedWhileLoadingLeavesTheHistoryAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void (LoadingWindow&)> run;
        std::string expected; // the stacks afterwards
    };
    const auto asBefore = text ("one") + " " + text ("two") + " [" + text ("three") + "]";
    const Case cases[] = {
        { "an undo dropped",
          [] (LoadingWindow& w) {
              w.undo.undo();
              EXPECT_TRUE (w.redoButton.isEnabled()) << "the next redo goes on from the undo";
              w.drop (0);
          },
          asBefore },
        { "two undos, the first dropped for the second, the second dropped",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.undo.undo();
              w.drop (0);
              EXPECT_TRUE (w.undo.isRestoring());
              w.drop (1);
          },
          asBefore },
        { "an undo and a redo, the undo dropped for the redo, the redo dropped",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.undo.redo();
              w.drop (0);
              w.drop (1);
          },
          asBefore },
        { "two undos, the first dropped for the second, which lands",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.undo.undo();
              w.drop (0);
              w.land (1);
          },
          "[" + text ("one") + "] " + text ("three") + " " + text ("two") },
        { "an undo dropped, then one that lands",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.drop (0);
              w.undo.undo();
              w.land (1);
          },
          text ("one") + " [" + text ("two") + "] " + text ("three") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadingWindow w;
        w.threeSteps();
        c.run (w);
        EXPECT_FALSE (w.undo.isRestoring());
        EXPECT_EQ (w.stacks(), c.expected);
        EXPECT_EQ (w.redoButton.isEnabled(), w.undo.canRedo());
        EXPECT_EQ (w.undoButton.isEnabled(), w.undo.canUndo());
    }
}

TEST (UndoHistory, AnOperationWhileAnUndoLoadsIsAStepFromWhereTheUndoEnds)
{
    struct Case
    {
        const char* name;
        bool lands;
        std::string expected;
    };
    const Case cases[] = {
        // Its step starts at the state the undo went to.
        { "the undo lands", true, text ("one") + " " + text ("two") + "/Clear Pad [" + text ("cleared") + "]" },
        // The history goes back first: its step starts where the undo left.
        { "the undo is dropped", false, text ("one") + " " + text ("two") + " " + text ("three") + "/Clear Pad [" + text ("cleared") + "]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadingWindow w;
        w.threeSteps();
        w.undo.undo();
        w.undo.beginOperation();
        w.set ("edited meanwhile");
        w.undo.poll(); // nothing is recorded while the undo loads
        w.set ("cleared");
        w.undo.recordOperation ("Clear Pad", 1u);
        EXPECT_EQ (w.undo.history.undoStack.size(), 1u) << "recorded before the undo ended";
        if (c.lands)
        {
            w.loading[0].done (true); // what the window shows is the undo with the clear on it
        }
        else
        {
            w.drop (0);
        }
        EXPECT_EQ (w.stacks(), c.expected);
        EXPECT_FALSE (w.redoButton.isEnabled());
    }
}
