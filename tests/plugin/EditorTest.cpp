// The editor shell and the host bridge: the opening size from the display,
// the letter-boxed scaling of the window, the bridge's reads, triggers and
// drains on a running processor, and the built VST3's editor opened, closed
// and opened again by a host without touching the plug-in's state.

#include "plugin/DrumPluginEditor.h"
#include "plugin/PluginDrumHost.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/Vst3TestHost.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/BundledFonts.h"

#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using zib::velka::DrumPluginEditor;
using zib::velka::DrumUiHost;
using zib::velka::PluginDrumHost;
using zib::velka::ZibVelkaAudioProcessor;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// A processor built the way the host builds it, driven block by block.
class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = zib::test::preparedProcessor (&playHead, kSampleRate, kBlock);
        ASSERT_NE (processor, nullptr);
        audio.setSize (2, kBlock);
        host = std::make_unique<PluginDrumHost> (*processor);
    }

    void TearDown() override { host.reset(); }

    // Runs blocks; while playing, the play head moves at 120 BPM.
    void run (int blocks, bool playing)
    {
        constexpr double kBpm = 120.0;
        for (int b = 0; b < blocks; ++b)
        {
            playHead.info.setBpm (kBpm);
            playHead.info.setIsPlaying (playing);
            playHead.info.setPpqPosition (ppq);
            playHead.info.setTimeInSamples (samples);
            playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
            midi.clear();
            audio.clear();
            processor->processBlock (audio, midi);
            for (const auto meta : midi)
                midiOut.push_back (meta.getMessage());
            if (playing)
            {
                ppq += kBlock / kSampleRate * kBpm / 60.0;
                samples += kBlock;
            }
        }
    }

    // Editors opened here post the pack offer over their empty workspace, an
    // alert window that takes the focus: no focus test runs meanwhile.
    velka::test::ScopedDisplayLock display;
    zib::test::SetPlayHead playHead;
    zib::test::PreparedProcessor processor;
    std::unique_ptr<PluginDrumHost> host;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<juce::MidiMessage> midiOut;
    double ppq = 0.0;
    juce::int64 samples = 0;
};

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

TEST (EditorShell, OpeningSizeFollowsTheDisplaysUserArea)
{
    struct Case
    {
        std::optional<juce::Rectangle<int>> userArea;
        int width, height;
    };
    const Case cases[] = {
        { juce::Rectangle<int> (1920, 1080), 1440, 932 },
        { juce::Rectangle<int> (1280, 800), 1087, 704 },
        { juce::Rectangle<int> (1440, 900), 1242, 804 },
        { juce::Rectangle<int> (800, 600), 864, 559 },   // never below 0.6, even beyond the screen
        { juce::Rectangle<int> (30, 40), 864, 559 },     // margins larger than the area
        { juce::Rectangle<int> (100, 50, 1920, 1080), 1440, 932 },
        { std::nullopt, 1440, 932 },                     // no display known
    };
    for (const auto& c : cases)
    {
        const auto [w, h] = DrumPluginEditor::initialSizeFor (c.userArea);
        const auto what = c.userArea ? c.userArea->toString() : juce::String ("none");
        EXPECT_EQ (w, c.width) << what;
        EXPECT_EQ (h, c.height) << what;
    }
}

TEST_F (BridgeTest, EditorScalesTheWindowLetterBoxedAndCentred)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    const auto [w, h] = DrumPluginEditor::initialSizeFor (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
    EXPECT_EQ (editor->getWidth(), w);
    EXPECT_EQ (editor->getHeight(), h);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 864);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 2796);
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 1440.0 / 932.0, 1e-9);

    struct Case
    {
        int width, height;
        float scale, dx, dy;
    };
    const Case cases[] = {
        { 1440, 932, 1.0f, 0.0f, 0.0f },
        { 2880, 1864, 2.0f, 0.0f, 0.0f },
        { 2880, 1000, 1000.0f / 932.0f, (2880.0f - 1440.0f * 1000.0f / 932.0f) / 2.0f, 0.0f },
        { 864, 932, 0.6f, 0.0f, (932.0f - 932.0f * 0.6f) / 2.0f },
    };
    auto& window = editor->window();
    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 1440, 932)) << c.width << " x " << c.height;
        const auto t = window.getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1e-5) << c.width << " x " << c.height;
        EXPECT_NEAR (t.mat11, c.scale, 1e-5);
        EXPECT_NEAR (t.mat02, c.dx, 1e-3) << c.width << " x " << c.height;
        EXPECT_NEAR (t.mat12, c.dy, 1e-3) << c.width << " x " << c.height;
    }
}

TEST_F (BridgeTest, OpeningAndClosingTheEditorLeavesTheStateAlone)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    processor->model().rings[0].k = 5; // a state the host might have restored
    processor->notifyModelChanged();
    host->setPadSampleName (2, "Kits/snare.wav");
    const auto before = stateOf (*processor);

    for (int round = 0; round < 2; ++round)
    {
        auto editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setVisible (true);
        zib::test::pumpMessages (150); // the window's timer publishes and drains
        EXPECT_EQ (&editor->host().model(), &processor->model());
    }
    EXPECT_EQ (stateOf (*processor), before);
    EXPECT_EQ (processor->model().rings[0].k, 5);
    EXPECT_EQ (host->padSampleName (2), "Kits/snare.wav");
}

// A restored state that a new instance could also start with, apart from its
// pads: the editor opened afterwards keeps those pads instead of filling them
// from the workspace.
TEST_F (BridgeTest, ARestoredStateWinsOverTheStartUpPads)
{
    host->setPadSampleName (5, "/elsewhere/kept.wav");
    const auto saved = stateOf (*processor);
    std::unique_ptr<ZibVelkaAudioProcessor> restored (dynamic_cast<ZibVelkaAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_TRUE (restored->stateRestored());
    const auto before = stateOf (*restored);

    auto editor = std::make_unique<DrumPluginEditor> (*restored);
    EXPECT_TRUE (editor->host().holdsState());
    zib::test::pumpMessages (100);
    editor.reset();
    EXPECT_EQ (stateOf (*restored), before);
    PluginDrumHost bridge (*restored);
    EXPECT_EQ (bridge.padSampleName (5), "/elsewhere/kept.wav");
}

TEST_F (BridgeTest, ReadsTheProcessorsModelEngineAndPosition)
{
    EXPECT_EQ (&host->model(), &processor->model());
    EXPECT_EQ (host->engine(), processor->engine());
    EXPECT_FALSE (host->ownsTransport());
    EXPECT_EQ (host->deviceManager(), nullptr);
    EXPECT_EQ (host->player(), nullptr);
    EXPECT_FALSE (host->transport().playing.load());
    EXPECT_DOUBLE_EQ (host->transport().bpm.load(), 120.0);

    run (40, true);
    EXPECT_TRUE (host->hostIsPlaying());
    EXPECT_EQ (host->hostTick(), processor->hostTick());
    EXPECT_GT (host->hostTickFrac(), 0.0);
    EXPECT_DOUBLE_EQ (host->hostTickFrac(), processor->hostTickFrac());
    EXPECT_EQ (host->stutterRate(), processor->stutterRate());
    EXPECT_DOUBLE_EQ (host->stutterSinceQ(), processor->stutterSinceQ());
    EXPECT_EQ (host->stutterHeardTick(), processor->stutterHeardTick());
    run (1, false);
    EXPECT_FALSE (host->hostIsPlaying());
}

TEST_F (BridgeTest, PadSampleNamesOutsideThePadsAreEmptyAndIgnored)
{
    host->setPadSampleName (5, "Pack/clap.wav");
    EXPECT_EQ (host->padSampleName (5), "Pack/clap.wav");
    EXPECT_EQ (processor->padSampleName (5), "Pack/clap.wav");

    for (const int pad : { -1, 16, 1000 })
    {
        host->setPadSampleName (pad, "nowhere.wav");
        EXPECT_TRUE (host->padSampleName (pad).isEmpty()) << pad;
    }
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_NE (host->padSampleName (pad), "nowhere.wav") << pad;
}

TEST_F (BridgeTest, ManualTriggersBecomeMidiWithClampedVelocity)
{
    const int base = processor->model().padBaseNote;
    struct Case
    {
        int pad;
        float velocity;
        int expectedVelocityByte; // 0: no note
    };
    const Case cases[] = { { 3, 1.5f, 127 }, { 0, 0.5f, 64 }, { 16, 1.0f, 0 }, { -1, 1.0f, 0 } };
    for (const auto& c : cases)
    {
        midiOut.clear();
        host->triggerPadMidi (c.pad, c.velocity);
        run (1, false);
        std::vector<juce::MidiMessage> ons;
        for (const auto& m : midiOut)
            if (m.isNoteOn())
                ons.push_back (m);
        if (c.expectedVelocityByte == 0)
        {
            EXPECT_TRUE (ons.empty()) << c.pad;
            continue;
        }
        ASSERT_EQ (ons.size(), 1u) << c.pad;
        EXPECT_EQ (ons[0].getNoteNumber(), base + c.pad);
        EXPECT_EQ (ons[0].getChannel(), 1);
        EXPECT_EQ (ons[0].getVelocity(), c.expectedVelocityByte) << c.pad;
    }
}

TEST_F (BridgeTest, DrainsHandOutAtMostSixtyFourOldestFirst)
{
    // Long enough that more than 64 flashes and ring ticks wait.
    run (static_cast<int> (40.0 * kSampleRate / kBlock), true);
    run (1, false);

    std::vector<DrumUiHost::PadFlashEvent> flashes (100);
    const int first = host->drainPadFlashes (flashes.data(), 100);
    ASSERT_EQ (first, 64);
    for (int i = 0; i < first; ++i)
    {
        EXPECT_GE (flashes[static_cast<size_t> (i)].pad, 0);
        EXPECT_LT (flashes[static_cast<size_t> (i)].pad, 16);
        EXPECT_GE (flashes[static_cast<size_t> (i)].voice, -1);
        EXPECT_LE (flashes[static_cast<size_t> (i)].voice, 3);
    }
    EXPECT_GT (host->drainPadFlashes (flashes.data(), 100), 0); // the rest waited
    EXPECT_EQ (host->drainPadFlashes (flashes.data(), 0), 0);
    EXPECT_EQ (host->drainPadFlashes (nullptr, 10), 0);

    std::vector<int> cells (100, -7);
    const int ticks = host->drainRingFlashes (cells.data(), 100);
    ASSERT_EQ (ticks, 64);
    for (int i = 0; i < ticks; ++i)
    {
        EXPECT_GE (cells[static_cast<size_t> (i)], 0);
        EXPECT_LE (cells[static_cast<size_t> (i)], 60);
    }
    EXPECT_EQ (cells[64], -7); // nothing written past the count
    EXPECT_EQ (host->drainRingFlashes (cells.data(), 3), 3);
    EXPECT_EQ (host->drainRingFlashes (cells.data(), -1), 0);
}

TEST (PluginEntry, EveryInstanceRunsTheThemeStartUpAndRegistersFontsOnce)
{
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    ASSERT_NE (dynamic_cast<ZibVelkaAudioProcessor*> (first.get()), nullptr);
    EXPECT_FALSE (ZibDesign::allThemes().empty());
    const auto mono = zib::ui::keptTypefaceFor ("JetBrains Mono", false);
    const auto letterBold = zib::ui::keptTypefaceFor ("DejaVu Sans", true);
    ASSERT_NE (mono, nullptr);
    ASSERT_NE (letterBold, nullptr);

    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (ZibDesign::allThemes().empty());
    EXPECT_EQ (zib::ui::keptTypefaceFor ("JetBrains Mono", false), mono);
    EXPECT_EQ (zib::ui::keptTypefaceFor ("DejaVu Sans", true), letterBold);
}

namespace
{
constexpr const char* kChildRunVariable = "VELKA_EDITOR_CHILD_RUN";
} // namespace

// The host opens the built bundle's editor, closes it and opens it again; the
// plug-in's own state is the same bytes afterwards. It opens desktop windows,
// so it runs as the child of the test below, which prepares the display.
void openCloseInHost()
{
    ASSERT_TRUE (hasDisplay());

    zib::test::Vst3TestHost host;
    const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    host.prepare (kSampleRate, kBlock);
    host.play (120.0);
    host.processInBlocks (kBlock * 20, kBlock);
    host.stop();
    host.process (kBlock);
    const auto before = host.getPluginState();

    for (int round = 0; round < 2; ++round)
    {
        auto* editor = host.openEditor();
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), 1440); // Xvfb's 1920 x 1080 screen leaves room for the design size
        EXPECT_EQ (editor->getHeight(), 932);
        zib::test::pumpMessages (200);
        host.process (kBlock);
        host.closeEditor();
        zib::test::pumpMessages (50);
    }
    EXPECT_EQ (host.getPluginState(), before);
}

const bool kOpenCloseRegistered = zib::test::registerChildTest (kChildRunVariable, "EditorInHost",
                                                                "OpensClosesAndOpensAgainWithoutTouchingTheState",
                                                                __FILE__, __LINE__, openCloseInHost);

// JUCE's leak detector reports at exit (in builds that compile it in), so the
// open-close test runs in a child process whose whole output is checked.
TEST (EditorInHost, ChildRunOfOpenAndCloseReportsNoLeaks)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
    if (zib::test::isChildRun (kChildRunVariable))
        GTEST_SKIP() << "already the child run";

    // A bare Xvfb has no window manager, so atoms such as WM_PROTOCOLS do
    // not exist and JUCE's X11 code (which only looks them up) sends
    // requests with atom 0 when it opens a desktop window: Xlib then ends
    // the child. Named here, on a connection held open while it runs.
    const velka::test::WindowManagerAtoms atoms {
        "WM_PROTOCOLS",  "WM_TAKE_FOCUS",        "WM_DELETE_WINDOW",         "WM_CHANGE_STATE",
        "WM_STATE",      "_NET_WM_PING",         "_NET_WM_WINDOW_TYPE",      "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_MOTIF_WM_HINTS"
    };
    ASSERT_TRUE (atoms.ready());

    const auto child = zib::test::runChildTest (kChildRunVariable, "EditorInHost.OpensClosesAndOpensAgainWithoutTouchingTheState");
    ASSERT_TRUE (child.started);
    EXPECT_TRUE (child.passed()) << child.output;
    EXPECT_FALSE (child.output.containsIgnoreCase ("Leaked objects")) << child.output;
}

// Automation a host sends from its own thread reaches the message-side model:
// through the window's tick while an editor is open (the processor's drain
// timer sleeps then, so an idle window wakes nothing else), and through the
// timer again once the editor has closed.
TEST_F (BridgeTest, QueuedAutomationReachesTheModelWithAndWithoutAnOpenWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    const auto automate = [this] (float rate) {
        std::thread hostThread ([this, rate] {
            auto* parameter = processor->parameters().getParameter ("cRate");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (rate));
        });
        hostThread.join();
    };
    EXPECT_TRUE (processor->queueTimerRunning());

    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    editor->setVisible (true);
    velka::test::pumpUntil ([&] { return ! processor->queueTimerRunning(); });
    EXPECT_FALSE (processor->queueTimerRunning()) << "the window's tick takes the queue in";

    automate (7.0f);
    EXPECT_NE (processor->model().centre.rate, 7);
    editor->window().tick();
    EXPECT_EQ (processor->model().centre.rate, 7);
    EXPECT_FALSE (processor->queueTimerRunning());

    editor.reset();
    EXPECT_TRUE (processor->queueTimerRunning());
    automate (3.0f);
    velka::test::pumpUntil ([&] { return processor->model().centre.rate == 3; });
    EXPECT_EQ (processor->model().centre.rate, 3);
    EXPECT_TRUE (processor->queueTimerRunning()) << "without a window the timer keeps watching";
}
