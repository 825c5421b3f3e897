// One record per pad on a real window: whatever replaces the pads (undo and
// redo, a loaded project, a kit through its card, Clear Pad, Swap, Random
// Fill), the grid's labels and loaded marks, the Sampler card's name and
// waveform, the host's sample names and the engine's sample data all show
// the same sample on every pad.

#include "DocumentTestKit.h"
#include "PadLoadWaits.h"
#include "WindowTestBridge.h"

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// A synthesised sound: a constant value (exact in 16 bits) and a length of
// its own, so the engine's data tells which file a pad holds.
struct Sound
{
    float value;
    int frames;
};

const std::map<juce::String, Sound> kSounds {
    { "kick", { 0.5f, 4800 } },  { "snare", { -0.25f, 2400 } }, { "hat", { 0.125f, 1200 } },
    { "tom", { 0.375f, 3600 } }, { "clap", { -0.5f, 3000 } },   { "rim", { 0.25f, 1800 } },
};

// A window over its own bridge, with dialogs that answer from the test and
// an undo history that polls only when the test asks.
struct OpenWindow
{
    OpenWindow()
    {
        bridge.engine()->prepare (48000.0f);
        // As over an instance that holds a state: the start-up only lists the
        // pack, so the pads start empty instead of filled from it.
        bridge.setHoldsState (true);
        window = std::make_unique<DrumWindow> (bridge);
        auto d = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = d.get();
        window->documents->setDialogs (std::move (d));
        velka::test::settleUndoByHand (window->documents->undo);
    }

    // Runs the audio side once, as the host would between two gestures, so
    // the engine's command queue never fills in a test.
    void drain() { velka::test::runAudioBlock (*bridge.engine()); }

    void poll()
    {
        drain();
        window->documents->undo.poll();
    }

    velka::test::FakeDrumUiHost bridge;
    std::unique_ptr<DrumWindow> window;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

class WindowPadRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        ::setenv ("VELKA_PACK_DIR", pack.getFullPathName().toRawUTF8(), 1);
        for (const auto& [name, sound] : kSounds)
            files::writeWav (soundFile (name), { sound.value }, sound.frames);
        first = std::make_unique<OpenWindow>();
    }
    void TearDown() override
    {
        first.reset();
        ::unsetenv ("VELKA_PACK_DIR");
    }

    juce::File soundFile (const juce::String& name) const { return pack.getChildFile ("Drums/" + name + ".wav"); }

    // Drops the named sounds onto pads 0, 1, ... (an empty name leaves the pad).
    void dropAll (OpenWindow& w, const std::vector<juce::String>& names)
    {
        for (size_t pad = 0; pad < names.size(); ++pad)
        {
            if (names[pad].isNotEmpty())
                velka::test::dropAndWait (*w.window, static_cast<int> (pad), soundFile (names[pad]));
            w.drain();
        }
    }

    // The pads' sample names, pad 0 first, as the window's record holds them.
    static std::vector<juce::String> recordNames (const DrumWindow& w, size_t count)
    {
        std::vector<juce::String> names;
        for (size_t pad = 0; pad < count; ++pad)
            names.push_back (w.kitBench.pads.files[pad].getFileNameWithoutExtension());
        return names;
    }

    // Grid, Sampler card, host and engine show what the record holds.
    static void expectAgreement (OpenWindow& w)
    {
        auto& window = *w.window;
        auto& engine = *w.bridge.engine();
        auto& pads = window.kitBench.pads;

        // The card as the operation left it, before any selection refreshes it.
        const auto selected = static_cast<size_t> (window.selectedPad);
        EXPECT_EQ (window.padCard.padNumber(), window.selectedPad + 1);
        EXPECT_EQ (window.padCard.sampleName(), pads.files[selected].getFileNameWithoutExtension()) << "the Sampler card's name";
        EXPECT_EQ (window.padCard.inspector().wave(), pads.waves[selected]) << "the Sampler card's waveform";

        for (int pad = 0; pad < 16; ++pad)
        {
            SCOPED_TRACE ("pad " + std::to_string (pad + 1));
            const auto p = static_cast<size_t> (pad);
            const auto& file = pads.files[p];
            const auto name = file.getFileNameWithoutExtension();
            const bool holds = file != juce::File();

            EXPECT_EQ (window.padGrid.padState (pad).label, name);
            EXPECT_EQ (window.padGrid.padState (pad).loaded, holds);
            EXPECT_EQ (engine.isPadLoaded (pad), holds);
            EXPECT_EQ (w.bridge.padSampleName (pad), holds ? window.sampleRef (file) : juce::String());
            if (! holds)
            {
                EXPECT_EQ (pads.waves[p], nullptr);
                continue;
            }
            ASSERT_EQ (kSounds.count (name), 1u) << name;
            const auto& sound = kSounds.at (name);
            ASSERT_NE (pads.waves[p], nullptr);
            EXPECT_EQ (pads.waves[p]->numFrames(), sound.frames);
            ASSERT_EQ (engine.sampleFrames (pad), sound.frames);
            EXPECT_NEAR (engine.sampleData (pad)[sound.frames / 2], sound.value, 1e-4f) << "the engine plays " << name;
        }
    }

    static void showSampler (DrumWindow& w) { w.tabs.setSelectedIndex (DrumWindow::samplerTab, juce::sendNotificationSync); }

    velka::test::ScopedTestTheme theme;
    files::ScopedHome home;
    files::ScratchFolder scratch { "velka-pad-records" };
    juce::File pack = scratch.file ("Pack");
    std::unique_ptr<OpenWindow> first;
};

TEST_F (WindowPadRecordTest, UndoAndRedoOfADropBringBackWhatEveryPartShows)
{
    auto& w = *first;
    dropAll (w, { "kick", "snare" });
    w.poll();
    velka::test::dropAndWait (*w.window, 0, soundFile ("hat"));
    w.poll();
    ASSERT_TRUE (w.window->undoButton.isEnabled());
    showSampler (*w.window);

    velka::test::undoAndWait (*w.window);
    w.drain();
    EXPECT_EQ (recordNames (*w.window, 3), (std::vector<juce::String> { "kick", "snare", "" }));
    expectAgreement (w);
    velka::test::renderToTestOutput (*w.window, "window/pad_records_undo");

    velka::test::redoAndWait (*w.window);
    w.drain();
    EXPECT_EQ (recordNames (*w.window, 3), (std::vector<juce::String> { "hat", "snare", "" }));
    expectAgreement (w);
    velka::test::renderToTestOutput (*w.window, "window/pad_records_redo");
}

TEST_F (WindowPadRecordTest, PadOperationsAndTheirUndoKeepEveryPartInStep)
{
    auto& w = *first;
    dropAll (w, { "kick", "snare", "hat", "tom" });
    w.window->libraryWiring->syncLibraryRoot (pack);
    w.window->padGrid.onPadSelected (1);
    showSampler (*w.window);
    w.poll();
    const std::vector<juce::String> start { "kick", "snare", "hat", "tom" };

    struct Case
    {
        const char* name;
        std::function<void (DrumWindow&)> run;
        std::vector<juce::String> after; // empty: every pad holds one of the sounds
    };
    const Case cases[] = {
        { "Clear Pad", [] (DrumWindow& d) { d.clearCell (1); }, { "kick", "", "hat", "tom" } },
        { "Swap Pads", [] (DrumWindow& d) { d.swapPads (0, 1); }, { "snare", "kick", "hat", "tom" } },
        { "Random Fill", [] (DrumWindow& d) { d.randomFill(); }, {} },
        { "Clear Grid", [] (DrumWindow& d) { d.clearGrid(); }, { "", "", "", "" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.run (*w.window);
        velka::test::waitForPadLoads (*w.window);
        w.drain();
        EXPECT_EQ (w.window->documents->undo.history.undoStack.back().label, c.name);
        if (c.after.empty())
        {
            for (int pad = 0; pad < 16; ++pad)
                EXPECT_NE (w.window->kitBench.pads.files[static_cast<size_t> (pad)], juce::File()) << pad;
        }
        else
        {
            EXPECT_EQ (recordNames (*w.window, c.after.size()), c.after);
        }
        expectAgreement (w);
        velka::test::renderToTestOutput (*w.window, "window/pad_records_" + juce::String (c.name).toLowerCase().replace (" ", "_"));

        velka::test::undoAndWait (*w.window);
        w.drain();
        EXPECT_EQ (recordNames (*w.window, start.size()), start) << "undo brings every pad back";
        expectAgreement (w);
        velka::test::renderToTestOutput (*w.window, "window/pad_records_" + juce::String (c.name).toLowerCase().replace (" ", "_") + "_undone");
    }
}

TEST_F (WindowPadRecordTest, ProjectAndKitLoadsReplaceWhatThePadsShow)
{
    auto& source = *first;
    dropAll (source, { "kick", "", "snare", "tom" });
    source.dialogs->saveAnswer = pack.getChildFile ("song");
    source.window->documents->saveProject();
    source.dialogs->saveAnswer = pack.getChildFile ("Set");
    source.window->documents->saveKit();

    OpenWindow other;
    dropAll (other, { "clap", "rim", "hat", "", "clap" });
    showSampler (*other.window);
    other.window->padGrid.onPadSelected (0);
    other.poll();

    other.dialogs->openAnswer = pack.getChildFile ("song.zdrums");
    other.window->documents->loadProject();
    velka::test::waitForPadLoads (*other.window);
    other.drain();
    EXPECT_EQ (recordNames (*other.window, 5), (std::vector<juce::String> { "kick", "", "snare", "tom", "" }));
    expectAgreement (other);
    EXPECT_EQ (other.window->documents->snapshotText(), source.window->documents->snapshotText());
    velka::test::renderToTestOutput (*other.window, "window/pad_records_project_loaded");

    other.poll();
    velka::test::undoAndWait (*other.window);
    other.drain();
    EXPECT_EQ (recordNames (*other.window, 5), (std::vector<juce::String> { "clap", "rim", "hat", "", "clap" }))
        << "undo of the project load";
    expectAgreement (other);

    ASSERT_EQ (other.window->kitCombo.getNumItems(), 1);
    other.window->kitCombo.setSelectedItemIndex (0, juce::sendNotificationSync);
    other.window->documents->kits.load ({ true, true });
    velka::test::waitForPadLoads (*other.window);
    other.drain();
    EXPECT_EQ (recordNames (*other.window, 5), (std::vector<juce::String> { "kick", "", "snare", "tom", "" }));
    expectAgreement (other);
    velka::test::renderToTestOutput (*other.window, "window/pad_records_kit_loaded");

    other.poll();
    velka::test::undoAndWait (*other.window);
    other.drain();
    EXPECT_EQ (recordNames (*other.window, 5), (std::vector<juce::String> { "clap", "rim", "hat", "", "clap" }))
        << "undo of the kit load";
    expectAgreement (other);
}
} // namespace

namespace
{
// Mixer, bus and ring-dot edits live in the same record the documents read:
// a snapshot holds them and undo gives every control its earlier value.
TEST_F (WindowPadRecordTest, MixerBusAndRingDotEditsAreInTheDocumentsAndUndo)
{
    auto& w = *first;
    auto& window = *w.window;
    dropAll (w, { "", "", "", "kick" });
    w.poll();

    window.mixer.onSendChange (3, 1, 0.625f);
    window.mixer.onPanChange (3, -0.5f);
    window.digitalDelayCard.setSync (true, juce::dontSendNotification);
    window.digitalDelayCard.time.setValue (4.0, juce::dontSendNotification);
    window.digitalDelayCard.onChange();
    window.padGrid.onRingAssign (3, 2, 1);
    window.multiInputButton.setToggleState (false, juce::dontSendNotification);
    window.multiInputButton.onClick();
    w.poll();

    const auto kit = window.documents->buildKitState();
    EXPECT_DOUBLE_EQ (static_cast<double> (kit["sends"][3][1]), 0.625);
    EXPECT_DOUBLE_EQ (static_cast<double> (kit["pans"][3]), -0.5);
    EXPECT_TRUE (static_cast<bool> (kit["busDelay"]["sync"]));
    EXPECT_EQ (static_cast<int> (kit["busDelay"]["division"]), 4);
    EXPECT_EQ (static_cast<int> (kit["ringPadMasks"][2]), 1 << 3);
    EXPECT_FALSE (static_cast<bool> (kit["multiInput"]));

    window.undoButton.onClick();
    w.drain();
    EXPECT_EQ (window.kitBench.padSends[3][1], 0.0f);
    EXPECT_EQ (window.kitBench.padPans[3], 0.0f);
    EXPECT_FALSE (window.busWiring->delaySync);
    EXPECT_FALSE (window.digitalDelayCard.sync.getToggleState()) << "the card follows the restored switch";
    EXPECT_EQ (window.padGrid.padState (3).onsetRings, 0) << "the ring dot is off again";
    EXPECT_EQ (w.bridge.model().rings[2].pads & 0xffffu, 0u);
    EXPECT_TRUE (window.kitBench.multiInput);
    EXPECT_TRUE (window.multiInputButton.getToggleState());
    expectAgreement (w);

    window.redoButton.onClick();
    w.drain();
    EXPECT_EQ (window.kitBench.padSends[3][1], 0.625f);
    EXPECT_EQ (window.kitBench.padPans[3], -0.5f);
    EXPECT_TRUE (window.busWiring->delaySync);
    EXPECT_EQ (window.busWiring->delayDivision, 4);
    EXPECT_EQ (window.padGrid.padState (3).onsetRings, 1 << 2);
    EXPECT_FALSE (window.multiInputButton.getToggleState());
    expectAgreement (w);
}
} // namespace
