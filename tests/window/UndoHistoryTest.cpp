// The window's undo driver: settle polls, one step per poll however many
// changes, nothing while a button is held or a restore runs, undo and redo
// through the kit document restoring engine values and a cleared sample, and
// actions whose sounds still load: a step at once, their landing none.

#include "window/UndoHistory.h"

#include "DocumentTestKit.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/SavedFiles.h"
#include "window/SoundClaims.h"

#include <gtest/gtest.h>

#include <array>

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
// A window whose actions load their sounds: an action is a step from the
// moment it is made, its pad awaiting its sound ("end" 0), and a landing
// brings the sound in and nothing else: it sets the pad's "end". Its texts
// are written as the window's own are.
struct LoadingWindow
{
    std::string s = "start";
    int end = 1;
    bool mouseDown = false;
    UndoHistory undo;
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };

    LoadingWindow()
    {
        undo.snapshotText = [this] { return state(); };
        undo.applySnapshot = [this] (const juce::var& v) {
            s = v.getProperty ("s", "").toString().toStdString();
            end = static_cast<int> (v.getProperty ("end", 0));
        };
        undo.mouseButtonHeld = [this] { return mouseDown; };
        undo.onButtonsChanged = [this] { undo.styleButtons (undoButton, redoButton); };
        undo.reset (false);
    }

    std::string state() const { return text (s, end); }
    static std::string text (const std::string& s, int end)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("s", juce::String (s));
        object->setProperty ("end", end);
        return zib::velka::saved_files::jsonLine (juce::var (object)).toStdString();
    }

    void settle()
    {
        for (int i = 0; i < UndoHistory::kSettlePolls; ++i)
            undo.poll();
    }
    // Steps "one", "two", "three" recorded; "three" shown.
    void threeSteps()
    {
        s = "one";
        settle();
        for (const auto* step : { "two", "three" })
        {
            s = step;
            undo.poll();
        }
        ASSERT_EQ (undo.history.undoStack.size(), 2u);
    }
    // An operation whose state goes to s (its sound still on its way).
    void operate (const std::string& to, const std::string& label)
    {
        const UndoHistory::Operation step (&undo, label);
        s = to;
        end = 0;
    }
    // The sound lands: only the pad's end changes.
    void land (int frames)
    {
        undo.beforeLanding();
        end = frames;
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

std::string text (const std::string& s, int end = 1) { return LoadingWindow::text (s, end); }
} // namespace

// Each action is a step from the moment it is made, whatever still loads;
// what lands is no step, takes in nothing the user did meanwhile (a drag
// under way included), and leaves the redo side as it was.
TEST (UndoHistory, ALoadingActionIsAStepAtOnceAndItsLandingIsNone)
{
    struct Case
    {
        const char* name;
        std::function<void (LoadingWindow&)> run;
        std::string expected; // the stacks afterwards
    };
    const auto one = text ("one"), two = text ("two"), three = text ("three");
    const Case cases[] = {
        { "an operation, then its landing",
          [] (LoadingWindow& w) {
              w.operate ("load", "Load Sample");
              w.land (7);
          },
          one + " " + two + " " + three + "/Load Sample [" + text ("load", 7) + "]" },
        { "an operation undone at once, before its landing",
          [] (LoadingWindow& w) {
              w.operate ("load", "Load Sample");
              w.undo.undo();
          },
          one + " " + two + " [" + three + "] " + text ("load", 0) + "/Load Sample" },
        { "two operations in a row, both still loading",
          [] (LoadingWindow& w) {
              w.operate ("kit a", {});
              w.operate ("kit b", {});
          },
          one + " " + two + " " + three + " " + text ("kit a", 0) + " [" + text ("kit b", 0) + "]" },
        { "an undo whose step loads, then its landing: redo stays",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.end = 0; // the step's sound is on its way again
              w.undo.takeShownState();
              w.land (5);
          },
          one + " [" + text ("two", 5) + "] " + three },
        { "an edit while an undo loads is a step before the landing, and redo goes",
          [] (LoadingWindow& w) {
              w.undo.undo();
              w.end = 0;
              w.undo.takeShownState();
              w.s = "two edited";
              w.land (5);
          },
          one + " " + text ("two", 0) + " [" + text ("two edited", 5) + "]" },
        { "a landing inside an operation is that operation's step",
          [] (LoadingWindow& w) {
              const UndoHistory::Operation step (&w.undo, "Clear Pad");
              w.s = "cleared";
              w.land (3);
          },
          one + " " + two + " " + three + "/Clear Pad [" + text ("cleared", 3) + "]" },
        { "a drag across a landing is one step",
          [] (LoadingWindow& w) {
              w.operate ("load", "Load Sample");
              w.mouseDown = true;
              w.s = "dragged";
              w.undo.poll();
              w.land (9);
              w.s = "dragged further";
              w.undo.poll();
              w.mouseDown = false;
              w.undo.poll();
          },
          one + " " + two + " " + three + "/Load Sample " + text ("load", 9) + " [" + text ("dragged further", 9) + "]" },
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

// A sound a pad refuses leaves no step naming it: every step whose pad names
// the file (also one with later steps after it, on either side) takes the
// pad as the refusal left it, and a step that then changes nothing goes, so
// an undo never empties a pad the state it goes to holds.
TEST (UndoHistory, ARefusedSoundLeavesNoStepNamingIt)
{
    struct PadsWindow
    {
        std::array<std::string, 2> files { "a.wav", "b.wav" };
        int swing = 0;
        UndoHistory undo;
        PadsWindow()
        {
            undo.snapshotText = [this] { return state(); };
            undo.applySnapshot = [this] (const juce::var& v) {
                for (int pad = 0; pad < 2; ++pad)
                    files[static_cast<std::size_t> (pad)] = v.getProperty ("pads", {})[pad].getProperty ("file", {}).toString().toStdString();
                swing = static_cast<int> (v.getProperty ("swing", 0));
            };
            undo.mouseButtonHeld = [] { return false; };
            undo.reset (false);
            for (int i = 0; i < UndoHistory::kSettlePolls; ++i)
                undo.poll();
        }
        std::string state() const
        {
            juce::Array<juce::var> cells;
            for (const auto& f : files)
            {
                auto* cell = new juce::DynamicObject();
                cell->setProperty ("file", juce::String (f));
                cell->setProperty ("gain", 0.5);
                cells.add (juce::var (cell));
            }
            auto* root = new juce::DynamicObject();
            root->setProperty ("pads", cells);
            root->setProperty ("swing", swing);
            return zib::velka::saved_files::jsonLine (juce::var (root)).toStdString();
        }
    };

    PadsWindow w;
    const auto start = w.state();
    const auto parsed = [] (const std::string& text) { return zib::ui::json::parse (text.data(), text.size()); };
    const auto cell = [&w, &parsed] (int pad) { return parsed (w.state()).getProperty ("pads", {})[pad]; };
    zib::velka::SoundClaim claim;
    claim.pad = claim.padGiven = 1;
    claim.since = w.undo.history.currentState;
    claim.ifRefused = cell (1);
    {
        // Pad 1 is offered x.wav: it awaits it from now on.
        const UndoHistory::Operation step (&w.undo, "Load Sample");
        w.files[1] = "x.wav";
    }
    claim.given = cell (1);
    w.swing = 10; // a later step, the sound still on its way
    w.undo.poll();
    const auto swung = w.state();
    ASSERT_EQ (w.undo.history.undoStack.size(), 2u);

    // Refused: the pad is left as it was before the offer.
    const auto refuse = [&w, &parsed] (const zib::velka::SoundClaim& by) {
        const auto shownBefore = w.state();
        w.files[static_cast<std::size_t> (by.pad)] = by.cellAfterRefusal (parsed (shownBefore).getProperty ("pads", {})[by.pad])
                                                         .getProperty ("file", {})
                                                         .toString()
                                                         .toStdString();
        w.undo.soundRefused (
            [by] (const std::string& text, std::uint64_t state) { return zib::velka::textAfterRefusal (text, state, { by }); },
            shownBefore);
    };
    refuse (claim);
    EXPECT_EQ (w.files[1], "b.wav");
    EXPECT_EQ (w.undo.history.currentText, w.state());
    ASSERT_EQ (w.undo.history.undoStack.size(), 1u) << "the offer's step, now the same as the state before it, is gone";
    EXPECT_EQ (w.undo.history.undoStack.back().text, start);
    w.undo.undo();
    EXPECT_EQ (w.files[1], "b.wav") << "the undo keeps the pad's sound";
    EXPECT_EQ (w.swing, 0);
    w.undo.redo();
    EXPECT_EQ (w.state(), w.undo.history.currentText);
    EXPECT_EQ (w.swing, 10);
    EXPECT_EQ (w.files[1], "b.wav");
    EXPECT_NE (swung, w.state()) << "the step with the swing no longer names the refused sound";

    // A state from before the claim's change that names the file elsewhere
    // is left without it, never given the claim's pad's sound.
    w.files[0] = "x.wav";
    w.undo.poll();
    w.files[0] = "c.wav";
    w.undo.poll();
    claim.since = w.undo.history.currentState;
    refuse (claim);
    for (const auto& e : w.undo.history.undoStack)
        EXPECT_EQ (e.text.find ("x.wav"), std::string::npos) << e.text;
    w.undo.undo();
    EXPECT_EQ (w.files[0], "") << "the state that named it holds no sample there";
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
    EXPECT_EQ (w.state(), text ("start"));
    EXPECT_FALSE (w.undoButton.isEnabled());
    EXPECT_TRUE (w.redoButton.isEnabled());
    w.undo.redo();
    EXPECT_EQ (w.state(), text ("load", 0));
    w.land (4);
    EXPECT_TRUE (w.undoButton.isEnabled());
    EXPECT_FALSE (w.redoButton.isEnabled());
}
