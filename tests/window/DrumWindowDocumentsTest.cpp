// The documents through the main window itself: a kit and a project saved
// from one window and loaded into a fresh one, undo of an engine edit, and
// the ring-preset chooser at start-up.

#include "window/DrumWindow.h"

#include "DocumentTestKit.h"
#include "PadLoadWaits.h"
#include "WindowTestBridge.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

using velka::test::FakeDrumUiHost;
using velka::test::ScriptedDialogs;
using zib::velka::DrumWindow;

namespace
{
// Opens a window over the folder `ws`, with scripted dialogs in place and its start-up pad loads
// finished, so that a test can edit at once. The environment variable has to be set before the
// window is built, because the window reads its workspace from it. Several of these may be open at
// the same time, as long as they are given the same folder, since the variable belongs to the
// whole process.
struct OpenWindow
{
    explicit OpenWindow (const juce::File& ws)
    {
        ::setenv ("VELKA_PACK_DIR", ws.getFullPathName().toRawUTF8(), 1);
        window = std::make_unique<DrumWindow> (bridge);
        auto d = std::make_unique<ScriptedDialogs>();
        // The window's documents take ownership of the dialogs below; this raw pointer stays
        // behind so that a test can set answers and read what was recorded.
        dialogs = d.get();
        window->documents->setDialogs (std::move (d));
        velka::test::waitForPadLoads (*window);
        // The audio side's first block: a fresh window's start-up pad load
        // fills the engine's command ring, which only the audio thread drains.
        velka::test::runAudioBlock (*bridge.engine());
        // Polling the undo history must not depend on the real mouse, so the test answers that no
        // button is held.
        window->documents->undo.mouseButtonHeld = [] { return false; };
    }
    ~OpenWindow() { ::unsetenv ("VELKA_PACK_DIR"); }

    // Declared before the window, which is built on it, so that it is destroyed after the window.
    FakeDrumUiHost bridge;
    std::unique_ptr<DrumWindow> window;
    ScriptedDialogs* dialogs = nullptr;
};
} // namespace

TEST (DrumWindowDocuments, KitAndProjectRoundTripIntoAFreshWindow)
{
    velka::test::TemporaryHome home;
    OpenWindow first (home.workspace());
    ASSERT_NE (first.window->documents, nullptr);
    auto& engine = *first.window->engine;
    for (int i = 0; i < 16; ++i)
    {
        const auto f = home.workspace().getChildFile ("Kit").getChildFile ("p" + juce::String (i) + ".wav");
        ASSERT_TRUE (velka::test::writeSine (f, 1000 + 50 * i, 100.0 + 30.0 * i));
        ASSERT_TRUE (first.window->kitActions->loadWavIntoPad (i, f, nullptr));
        // Gains run from 0.1 on pad 0 to 0.7 on pad 15, which is about -20 dB to -3.1 dB, so the
        // clamp below never cuts a level and each pad keeps its own.
        engine.setPadGain (i, 0.1f + 0.04f * i);
        // The pad record as loading a sample leaves it: the whole sound, the level of the gain.
        auto& pad = first.window->kitBench.pads.settings[static_cast<size_t> (i)];
        pad.semitones = i - 5;
        pad.params.endFrame = 1000 + 50 * i;
        pad.params.levelDb = std::clamp (20.0f * std::log10 (0.1f + 0.04f * i), -24.0f, 6.0f);
        // Each pad's settings go through the engine's command ring, so one block is processed per
        // pad to empty it before the next pad adds more.
        first.window->kitBench.pads.pushPadParams (engine, i, false);
        std::vector<float> l (64), r (64);
        float* ch[] = { l.data(), r.data() };
        engine.process (ch, 2, 64);
    }
    EXPECT_EQ (first.bridge.padSampleName (3), "Kit/p3.wav");

    // Neither answer has an extension. The project is opened further down as "song.zdrums", so
    // saving has to add it.
    first.dialogs->saveAnswer = home.workspace().getChildFile ("Set");
    first.window->documents->saveKit();
    first.dialogs->saveAnswer = home.workspace().getChildFile ("song");
    first.window->documents->saveProject();

    OpenWindow fresh (home.workspace());
    ASSERT_EQ (fresh.window->kitCombo.getNumItems(), 1);
    // The synchronous notification runs the combo's handler inside this call, so the load panel
    // must already be there on the next line.
    fresh.window->kitCombo.setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_NE (fresh.window->documents->kits.backdrop(), nullptr);
    velka::test::renderToTestOutput (*fresh.window, "window/drum_window_kit_load");
    fresh.window->documents->kits.load ({ true, true });
    velka::test::waitForPadLoads (*fresh.window);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (fresh.window->kitBench.pads.settings[static_cast<size_t> (i)]
                     == first.window->kitBench.pads.settings[static_cast<size_t> (i)]);
        // Compared exactly, not within a tolerance: a gain must come back from the kit file as the
        // same float.
        EXPECT_EQ (fresh.window->engine->padConfig (i).gain, engine.padConfig (i).gain);
        EXPECT_EQ (fresh.bridge.padSampleName (i), first.bridge.padSampleName (i));
    }
    EXPECT_EQ (zib::velka::saved_files::jsonLine (fresh.window->documents->buildKitState()),
               zib::velka::saved_files::jsonLine (first.window->documents->buildKitState()));

    OpenWindow third (home.workspace());
    third.dialogs->openAnswer = home.workspace().getChildFile ("song.zdrums");
    third.window->documents->loadProject();
    // The snapshot is comparable only once the project's samples have landed on their pads.
    velka::test::waitForPadLoads (*third.window);
    EXPECT_EQ (third.window->documents->snapshotText(), first.window->documents->snapshotText());
    // Choosers are not counted here; a load report, a refused sample, an overwrite question or a
    // failed write would be.
    EXPECT_EQ (third.dialogs->dialogCount(), 0);
}

TEST (DrumWindowDocuments, UndoThroughTheWindowAndTheRingChooserAtStartUp)
{
    velka::test::TemporaryHome home;
    OpenWindow w (home.workspace());
    EXPECT_FALSE (w.window->undoButton.isEnabled());
    EXPECT_EQ (w.window->ringsCombo.getNumItems(), 5);
    EXPECT_EQ (w.window->ringsCombo.getText(), "Doubles");

    auto& undo = w.window->documents->undo;
    // Lets the history settle on the fresh window's state first, so that the cutoff change below
    // is a step of its own.
    for (int i = 0; i < zib::velka::UndoHistory::kSettlePolls; ++i)
        undo.poll();
    // Set on the engine directly, past every control, so only the poll can notice the change.
    w.window->engine->setPadFilterCutoff (2, 2500.0f);
    undo.poll();
    EXPECT_TRUE (w.window->undoButton.isEnabled());
    w.window->undoButton.triggerClick();
    // triggerClick posts a message instead of acting at once, so the undo happens while messages
    // are pumped.
    zib::test::pumpMessages (50);
    EXPECT_NE (w.window->engine->padConfig (2).filterCutoff, 2500.0f);
    EXPECT_TRUE (w.window->redoButton.isEnabled());
    w.window->redoButton.triggerClick();
    zib::test::pumpMessages (50);
    EXPECT_EQ (w.window->engine->padConfig (2).filterCutoff, 2500.0f);
}
