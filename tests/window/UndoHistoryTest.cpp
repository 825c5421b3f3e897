// The window's undo driver: settle polls, one step per poll however many
// changes, nothing while a button is held or a restore runs, undo and redo
// through the kit document restoring engine values and a cleared sample, and
// actions whose sounds still load: a step at once, their landing none.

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
        undo.applySnapshot = [this] (const juce::var& v)
        {
            ++applied;
            state = "{\"s\":\"" + v.getProperty ("s", "").toString().toStdString() + "\"}";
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
    w.undo.applySnapshot = [&w] (const juce::var&) { w.state = "what the window could rebuild"; };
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
    undo.applySnapshot = [&] (const juce::var& v) { zib::velka::kit_document::apply (v, {}, pads.bench, pads.engine, pads); };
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

namespace
{
// A window whose actions load their sounds: its snapshot is the state it goes
// to from the moment an action is made (what a save holds, "end" 0 on a pad
// whose sound is on its way), and a landing turns that into the state with
// the sound in.
struct LoadingWindow : StringWindow
{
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
    // An operation whose state goes to s (its sounds still on their way).
    void operate (const std::string& s, const std::string& label)
    {
        const UndoHistory::Operation step (&undo, label);
        set (s);
    }
    // What was on its way lands, leaving the state s.
    void land (const std::string& s)
    {
        undo.beforeLanding();
        set (s);
        undo.landed();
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

// Each action is a step from the moment it is made, whatever still loads;
// what lands is no step, and leaves the redo side as it was.
TEST (UndoHistory, ALoadingActionIsAStepAtOnceAndItsLandingIsNone)
{
    struct Case
    {
        const char* name;
        std::function<void (LoadingWindow&)> run;
        std::string expected; // the stacks afterwards
    };
    const Case cases[] = {
        { "an operation, then its landing",
          [] (LoadingWindow& w) {
              w.operate ("load", "Load Sample");
              w.land ("load landed");
          },
          text ("one") + " " + text ("two") + " " + text ("three") + "/Load Sample [" + text ("load landed") + "]" },
        { "an operation undone at once, before its landing",
          [] (LoadingWindow& w) {
              w.operate ("load", "Load Sample");
              w.undo.undo();
          },
          text ("one") + " " + text ("two") + " [" + text ("three") + "] " + text ("load") + "/Load Sample" },
        { "two operations in a row, both still loading",
          [] (LoadingWindow& w) {
              w.operate ("kit a", {});
              w.operate ("kit b", {});
          },
          text ("one") + " " + text ("two") + " " + text ("three") + " " + text ("kit a") + " [" + text ("kit b") + "]" },
        { "an undo whose step loads, then its landing: redo stays",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.land ("two landed");
          },
          text ("one") + " [" + text ("two landed") + "] " + text ("three") },
        { "a redo back, loading again, and its landing",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.undo.undo();
              w.undo.redo();
              w.land ("two landed");
          },
          text ("one") + " [" + text ("two landed") + "] " + text ("three") },
        { "an edit while an undo loads is a step before the landing",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.set ("two edited");
              w.land ("two edited landed");
          },
          text ("one") + " " + text ("two") + " [" + text ("two edited landed") + "]" },
        { "a landing that comes to nothing takes its operation's step out",
          [] (LoadingWindow& w) {
              w.operate ("refused", "Load Sample");
              w.land ("three");
          },
          text ("one") + " " + text ("two") + " [" + text ("three") + "]" },
        { "a landing inside an operation is that operation's step",
          [] (LoadingWindow& w) {
              const UndoHistory::Operation step (&w.undo, "Clear Pad");
              w.set ("cleared");
              w.land ("cleared, the rest landed");
          },
          text ("one") + " " + text ("two") + " " + text ("three") + "/Clear Pad [" + text ("cleared, the rest landed") + "]" },
        { "a landing in the middle of a drag: the drag so far is a step",
          [] (LoadingWindow& w) {
              w.mouseDown = true;
              w.set ("dragged");
              w.undo.poll();
              w.land ("dragged landed");
              w.mouseDown = false;
              w.undo.poll();
          },
          text ("one") + " " + text ("two") + " " + text ("three") + " [" + text ("dragged landed") + "]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadingWindow w;
        w.threeSteps();
        c.run (w);
        EXPECT_EQ (w.stacks(), c.expected);
        EXPECT_EQ (w.undoButton.isEnabled(), w.undo.canUndo());
        EXPECT_EQ (w.redoButton.isEnabled(), w.undo.canRedo());
        w.undo.poll();
        EXPECT_EQ (w.stacks(), c.expected) << "the next poll found a step";
    }
}

// The first action after a reset is undoable at once, loading or not.
TEST (UndoHistory, UndoIsEnabledAsSoonAsTheFirstActionIsMade)
{
    LoadingWindow w;
    w.settle();
    EXPECT_FALSE (w.undoButton.isEnabled());
    w.operate ("load", "Load Sample");
    EXPECT_TRUE (w.undoButton.isEnabled());
    w.undo.undo();
    EXPECT_EQ (w.state, text ("start"));
    EXPECT_FALSE (w.undoButton.isEnabled());
    EXPECT_TRUE (w.redoButton.isEnabled());
    w.undo.redo();
    EXPECT_EQ (w.state, text ("load"));
    w.land ("load landed");
    EXPECT_TRUE (w.undoButton.isEnabled());
    EXPECT_FALSE (w.redoButton.isEnabled());
}
