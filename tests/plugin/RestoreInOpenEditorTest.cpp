// A state the host restores while the editor is open: the window takes it in
// as a window opening over it would, so that what it shows, what plays and
// what the next save writes are the restored state, whatever the format, the
// page shown, the thread the host restores from, and however many restores
// come in a row. One table of document keys, each changed between a fresh
// instance's state A and a state B, is read back from the next saved state
// (through the VST3 test host, editor open) and from the widget that shows it
// (the processor and editor built in this process).

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/RhythmControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::DrumWindow;
using zib::velka::Model;

constexpr int kKickFrames = 12000;
constexpr int kSnareFrames = 9000;

double numberAt (const juce::var& document, const juce::String& path)
{
    auto copy = document;
    const auto* at = slotAt (copy, path);
    if (at == nullptr)
        return std::nan ("");
    return at->isBool() ? (static_cast<bool> (*at) ? 1.0 : 0.0) : static_cast<double> (*at);
}

// One document key: its value in state B, how it is written and read back,
// and the widget that shows it (none where no widget is read).
struct Key
{
    juce::String what;
    double b = 0.0;
    std::function<void (juce::var& document, double value)> write;
    std::function<double (const juce::var& document)> read;
    std::function<double (DrumWindow& window)> shown;
};

// A key of the kit part, written with the type it has in A.
Key kitKey (const juce::String& path, double b, std::function<double (DrumWindow&)> shown = {})
{
    return { path, b,
             [path] (juce::var& document, double value) {
                 auto* at = slotAt (document, path);
                 ASSERT_NE (at, nullptr) << path;
                 *at = at->isBool() ? juce::var (value != 0.0) : at->isInt() ? juce::var (juce::roundToInt (value)) : juce::var (value);
             },
             [path] (const juce::var& document) { return numberAt (document, path); }, std::move (shown) };
}

// A key of the rhythm model, carried as preset text under "model".
Key modelKey (const juce::String& what, double b, std::function<void (Model&, double)> set, std::function<double (const Model&)> get,
              std::function<double (DrumWindow&)> shown = {})
{
    return { "model: " + what, b,
             [set] (juce::var& document, double value) {
                 auto model = modelOf (document);
                 set (model, value);
                 setModel (document, model);
             },
             [get] (const juce::var& document) { return get (modelOf (document)); }, std::move (shown) };
}

double on (bool lit) { return lit ? 1.0 : 0.0; }

// Every group of the document: pads and their Sampler settings, sends, pans,
// buses, pad effects and their order, master effects, the volume, the
// switches, the ring assignments and the rhythm.
const std::vector<Key>& keys()
{
    static const std::vector<Key> table {
        kitKey ("pads/0/reverse", 1, [] (DrumWindow& w) { return w.padCard.directionControl().selectedIndex(); }),
        kitKey ("pads/0/attackMs", 12, [] (DrumWindow& w) { return w.padCard.pad().params.fadeInMs; }),
        kitKey ("pads/0/releaseMs", 70),
        kitKey ("pads/0/gain", 0.2511886, // -12 dB, a step of the mixer's fader
               [] (DrumWindow& w) { return std::pow (10.0, w.mixer.volumeDb (0) / 20.0); }),
        kitKey ("pads/0/semitones", 3, [] (DrumWindow& w) { return w.padCard.pad().semitones; }),
        kitKey ("pads/0/pitch", 3),
        kitKey ("pads/0/muteGroup", 2, [] (DrumWindow& w) { return w.padCard.pad().choke; }),
        kitKey ("pads/1/loop", 1),
        kitKey ("pads/1/start", 300),
        kitKey ("pads/0/filterOn", 1),
        kitKey ("pads/0/filterCutoff", 2500),
        kitKey ("pads/0/distOn", 1),
        kitKey ("pads/0/distDrive", 2.5),
        kitKey ("pads/0/filterFirst", 1),
        kitKey ("sends/0/0", 0.5, [] (DrumWindow& w) { return w.mixer.send (0, 0); }),
        kitKey ("sends/0/1", 0.25, [] (DrumWindow& w) { return w.mixer.send (0, 1); }),
        kitKey ("sends/1/1", 0.75, [] (DrumWindow& w) { return w.mixer.send (1, 1); }),
        kitKey ("pans/0", -0.5, [] (DrumWindow& w) { return w.mixer.pan (0); }),
        kitKey ("pans/2", 0.4, [] (DrumWindow& w) { return w.mixer.pan (2); }),
        kitKey ("sendPreFader/0", 1),
        kitKey ("busDelay/enabled", 0),
        kitKey ("busDelay/sync", 1, [] (DrumWindow& w) { return on (w.digitalDelayCard.sync.getToggleState()); }),
        kitKey ("busDelay/division", 3),
        kitKey ("busDelay/feedback", 0.6, [] (DrumWindow& w) { return w.digitalDelayCard.feedback.value() / 100.0; }),
        kitKey ("busReverb/enabled", 0, [] (DrumWindow& w) { return on (w.reverbCard.power.getToggleState()); }),
        kitKey ("busReverb/decaySec", 4.5, [] (DrumWindow& w) { return w.reverbCard.decay.value(); }),
        kitKey ("fx/filter/enabled", 1, [] (DrumWindow& w) { return on (w.masterFilterCard.power.getToggleState()); }),
        kitKey ("fx/filter/cutoff", 3300, [] (DrumWindow& w) { return w.masterFilterCard.cutoff.value(); }),
        kitKey ("fx/filterFirst", 1),
        kitKey ("fx/comp/output/ceiling", -1.0),
        kitKey ("fx/comp/saturation/drive", 6.0),
        kitKey ("volume", 0.5, [] (DrumWindow& w) { return w.volumeKnob.value() / 100.0; }),
        kitKey ("playOnSelect", 0, [] (DrumWindow& w) { return on (w.playOnSelectButton.getToggleState()); }),
        kitKey ("multiSource", 0, [] (DrumWindow& w) { return on (w.multiSourceButton.getToggleState()); }),
        kitKey ("multiInput", 0, [] (DrumWindow& w) { return on (w.multiInputButton.getToggleState()); }),
        kitKey ("ringPadMasks/0", 5, [] (DrumWindow& w) {
            int mask = 0;
            for (int pad = 0; pad < 16; ++pad)
                if ((w.padGrid.padState (pad).onsetRings & 1) != 0)
                    mask |= 1 << pad;
            return mask;
        }),
        kitKey ("ringPadInverts/1", 1),
        kitKey ("centrePad", 2, // 1-based: the snare on pad 1
                [] (DrumWindow& w) { return w.centrePadStepper.value() + 1; }),
        modelKey ("ring 1 pads", 5, [] (Model& m, double v) { m.rings[0].pads = static_cast<std::uint32_t> (v); },
                  [] (const Model& m) { return m.rings[0].pads; }),
        modelKey ("centre pad", 1, [] (Model& m, double v) { m.centre.pad = static_cast<int> (v); },
                  [] (const Model& m) { return m.centre.pad; }),
        modelKey ("ring 2 onsets", 5, [] (Model& m, double v) { m.rings[1].k = static_cast<int> (v); },
                  [] (const Model& m) { return m.rings[1].k; },
                  [] (DrumWindow& w) { return w.ringsCard.rings()[1].hits; }),
        modelKey ("ring 1 mute", 1, [] (Model& m, double v) { m.rings[0].mute = v != 0.0; },
                  [] (const Model& m) { return on (m.rings[0].mute); },
                  [] (DrumWindow& w) { return on (w.ringsCard.muteChip (0).getToggleState()); }),
        modelKey ("swing", 0.55, [] (Model& m, double v) { m.swing = v; }, [] (const Model& m) { return m.swing; },
                  [] (DrumWindow& w) { return zib::velka::swingFromPercent (w.swingKnob.value()); }),
        modelKey ("centre rate", 3, [] (Model& m, double v) { m.centre.rate = static_cast<int> (v); },
                  [] (const Model& m) { return m.centre.rate; },
                  [] (DrumWindow& w) { return w.centreRateStepper.value(); }),
    };
    return table;
}

bool near (double a, double b) { return std::abs (a - b) <= 1e-4 * std::max (1.0, std::abs (b)); }

// State B: A with every key of the table changed (the host's own values left out).
juce::var stateB (const juce::var& a)
{
    auto b = copyOf (a);
    b.getDynamicObject()->removeProperty ("hostValues");
    for (const auto& key : keys())
    {
        SCOPED_TRACE (key.what);
        EXPECT_FALSE (near (key.read (a), key.b)) << "A must differ from B";
        key.write (b, key.b);
    }
    return b;
}

void expectSaved (const juce::var& saved, const juce::var& expected)
{
    ASSERT_TRUE (saved.isObject());
    for (const auto& key : keys())
        EXPECT_PRED2 (near, key.read (saved), key.read (expected)) << "saved " << key.what;
}

void expectShown (DrumWindow& window, const juce::var& expected)
{
    for (const auto& key : keys())
    {
        if (! key.shown)
            continue;
        EXPECT_PRED2 (near, key.shown (window), key.read (expected)) << "shown " << key.what;
    }
}

// ---------------------------------------------------------------------------
// Through the VST3 test host, editor open.

class RestoreInHostEditor : public ::testing::Test
{
protected:
    // A fresh instance's state A and state B, the editor open over A.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        pack.add ("kick.wav", kKickFrames);
        pack.add ("snare.wav", kSnareFrames);
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (kTestRate, kTestBlock);
        a = saved();
        b = stateB (a);
        ASSERT_NE (host.openEditor(), nullptr);
        idle (300);
    }

    juce::var saved() { return documentOf (textOf (host.getPluginState())); }
    void restore (const juce::var& document) { host.setPluginState (blockOf (textOfDocument (document))); }

    // The window's tick and undo poll run between stopped blocks for a while.
    void idle (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages (20);
            host.process (kTestBlock);
        }
    }

    PackFolder pack;
    Vst3TestHost host;
    juce::var a, b;
};

TEST_F (RestoreInHostEditor, EveryKeyOfARestoredStateIsSavedAndPlayed)
{
    restore (a);
    for (int block = 0; block < 100; ++block)
        host.process (kTestBlock);
    restore (b);
    idle (1000);
    expectSaved (saved(), b);
    // As many blocks as below: however few the idle ran on a slow machine,
    // the engine's smoothed settings have arrived.
    host.processInBlocks (kTestBlock * 100, kTestBlock);
    const auto withEditor = renderTwoBars (host);
    ASSERT_GT (*std::max_element (withEditor.begin(), withEditor.end()), 0.01f);

    // What plays is what the same state plays with no editor open.
    host.closeEditor();
    host.release();
    const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loaded.wasOk());
    host.prepare (kTestRate, kTestBlock);
    restore (b);
    host.processInBlocks (kTestBlock * 100, kTestBlock); // the engine's smoothed settings arrive, as above
    const auto withoutEditor = renderTwoBars (host);
    ASSERT_EQ (withEditor.size(), withoutEditor.size());
    for (std::size_t i = 0; i < withEditor.size(); ++i)
        ASSERT_NEAR (withEditor[i], withoutEditor[i], 1e-6f) << "sample " << i;
}

TEST_F (RestoreInHostEditor, ThreeRestoresInARowEndOnTheLast)
{
    // Back to back, then with the window ticking between them.
    restore (b);
    restore (a);
    restore (b);
    idle (500);
    expectSaved (saved(), b);

    restore (a);
    idle (300);
    expectSaved (saved(), a);
    restore (b);
    idle (300);
    restore (a);
    idle (300);
    expectSaved (saved(), a);
    host.closeEditor();
    expectSaved (saved(), a);
}

TEST_F (RestoreInHostEditor, AnOlderStateKeepsWhatItDoesNotCarry)
{
    restore (b);
    idle (300);

    // The older format carries the model and pad references only: pad 0
    // takes the snare, everything else stays as B had it.
    Model older = doublesModel();
    older.rings[2].k = 7;
    host.setPluginState (blockOf (stateText (older, "0=snare.wav\n")));
    idle (500);
    const auto after = saved();
    EXPECT_EQ (presetTextOf (textOf (host.getPluginState())), zib::velka::savePresetText (older));
    EXPECT_EQ (after.getProperty ("pads", {})[0].getProperty ("file", {}).toString(), "snare.wav");
    EXPECT_EQ (static_cast<int> (after.getProperty ("pads", {})[0].getProperty ("end", {})), kSnareFrames)
        << "the Sampler's region is the new sample's";
    for (const auto* path : { "sends/0/0", "pans/2", "busDelay/sync", "busReverb/decaySec", "playOnSelect", "volume", "fx/filter/cutoff" })
        EXPECT_PRED2 (near, numberAt (after, path), numberAt (b, path)) << path;
}

// ---------------------------------------------------------------------------
// The processor and its editor in this process: what the widgets show.

class RestoreInEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.add ("kick.wav", kKickFrames);
        pack.add ("snare.wav", kSnareFrames);
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        a = stateOf();
        b = stateB (a);
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
        pumpMessages (100);
    }

    DrumWindow& window() { return editor->window(); }

    juce::var stateOf()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return documentOf (textOf (block));
    }

    void restore (const juce::var& document)
    {
        const auto text = textOfDocument (document);
        processor->setStateInformation (text.data(), static_cast<int> (text.size()));
    }

    // The window's ticks and undo polls of about a second, and the undo's
    // settling polls after a reset done: an edit during them is no step of
    // its own (a loaded machine runs them late).
    void tickAWhile()
    {
        pumpMessages (1000);
        velka::test::pumpUntil ([this] { return window().documents->undo.settlePollsLeft() == 0; });
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // The editor's windows post alerts of their own: no focus test meanwhile.
    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
    juce::var a, b;
};

TEST_F (RestoreInEditor, EveryPageShowsTheRestoredState)
{

    struct Page
    {
        DrumWindow::Tab tab;
        const char* render;
    };
    const Page pages[] = { { DrumWindow::samplerTab, "plugin/editor_restored_sampler" },
                           { DrumWindow::mixerTab, "plugin/editor_restored_mixer" },
                           { DrumWindow::fxBusTab, "plugin/editor_restored_fx_bus" },
                           { DrumWindow::mainOutTab, "plugin/editor_restored_main_out" } };
    for (const auto& page : pages)
    {
        SCOPED_TRACE (page.render);
        window().tabs.setSelectedIndex (page.tab, juce::sendNotificationSync);
        restore (a);
        tickAWhile();
        expectShown (window(), a);
        restore (b);
        tickAWhile();
        expectShown (window(), b);
        expectSaved (stateOf(), b);
        velka::test::renderToTestOutput (*editor, page.render);
    }
}

TEST_F (RestoreInEditor, ThreeRestoresInARowShowTheLast)
{
    window().tabs.setSelectedIndex (DrumWindow::mixerTab, juce::sendNotificationSync);

    restore (b);
    restore (a);
    restore (b);
    expectShown (window(), b);
    expectSaved (stateOf(), b);
    tickAWhile();
    expectShown (window(), b);
    expectSaved (stateOf(), b);
}

TEST_F (RestoreInEditor, AnOlderStateShowsItsModelAndSamplesAndKeepsTheRest)
{
    restore (b);
    tickAWhile();

    Model older = doublesModel();
    older.rings[1].k = 6;
    const auto text = stateText (older, "0=snare.wav\n");
    processor->setStateInformation (text.data(), static_cast<int> (text.size()));
    tickAWhile();

    EXPECT_EQ (window().ringsCard.rings()[1].hits, 6);
    EXPECT_EQ (window().padGrid.padState (0).label, "snare");
    EXPECT_EQ (window().padCard.pad().params.endFrame, kSnareFrames);
    EXPECT_NEAR (window().mixer.send (0, 0), 0.5, 1e-6) << "what the older state does not carry stays";
    EXPECT_NEAR (window().mixer.pan (2), 0.4, 1e-6);
    EXPECT_FALSE (window().playOnSelectButton.getToggleState());
    EXPECT_EQ (stateOf().getProperty ("pads", {})[0].getProperty ("file", {}).toString(), "snare.wav");
    velka::test::renderToTestOutput (*editor, "plugin/editor_restored_older_state");
}

TEST_F (RestoreInEditor, ARestoreFromAnotherThreadIsTakenInOnTheMessageThread)
{
    window().tabs.setSelectedIndex (DrumWindow::fxBusTab, juce::sendNotificationSync);

    const auto text = textOfDocument (b);
    std::thread hostThread ([&] { processor->setStateInformation (text.data(), static_cast<int> (text.size())); });
    hostThread.join();

    // Until the message thread has taken it in, the state saves as restored
    // (its model following the host's parameters, which hold its values).
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    expectSaved (documentOf (textOf (block)), b);
    EXPECT_EQ (presetTextOf (textOf (block)), presetTextOf (text));
    tickAWhile();
    expectShown (window(), b);
    expectSaved (stateOf(), b);
}

TEST_F (RestoreInEditor, ARestoreIsTheNewStartOfUndo)
{
    tickAWhile();

    // An edit in the window becomes an undo step ...
    window().mixer.onSendChange (3, 0, 0.9f);
    velka::test::pumpUntil ([&] { return window().undoButton.isEnabled(); }); // the window's undo poll
    ASSERT_TRUE (window().undoButton.isEnabled());

    // ... which a host restore discards: undo has nothing to go back to.
    restore (b);
    EXPECT_FALSE (window().undoButton.isEnabled());
    EXPECT_FALSE (window().redoButton.isEnabled());
    window().documents->undo.undo();
    expectSaved (stateOf(), b);
    expectShown (window(), b);

    // An edit after the restore undoes back to the restored state exactly.
    tickAWhile();
    const auto restored = stateOf();
    window().mixer.onSendChange (3, 0, 0.9f);
    velka::test::pumpUntil ([&] { return window().undoButton.isEnabled(); }); // the window's undo poll
    ASSERT_TRUE (window().undoButton.isEnabled());
    window().documents->undo.undo();
    EXPECT_EQ (textOfDocument (stateOf()), textOfDocument (restored));
}

// A window that loaded another sample leaves the processor knowing it: a
// state restored after the editor closed plays its own samples.
TEST_F (RestoreInEditor, AfterTheEditorClosedARestorePlaysItsOwnSamples)
{
    ASSERT_EQ (processor->engine()->sampleFrames (0), kKickFrames);
    ASSERT_TRUE (window().loadWavIntoPad (0, pack.folder().getChildFile ("snare.wav")));
    processor->applyEngineCommandsWithoutAudio();
    ASSERT_EQ (processor->engine()->sampleFrames (0), kSnareFrames);
    editor.reset();

    restore (a);
    processor->applyEngineCommandsWithoutAudio();
    EXPECT_EQ (processor->engine()->sampleFrames (0), kKickFrames);
    EXPECT_EQ (stateOf().getProperty ("pads", {})[0].getProperty ("file", {}).toString(), "kick.wav");
}
} // namespace
