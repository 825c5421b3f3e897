// The real processor and its editor on an X display: a host restores a state
// saved by another instance while the editor is open. On the window's next
// tick the mixer, the pad grid and the engine show the state's pad mute and
// solo flags, and the pads show the samples the processor loaded (the wave
// of what the pad plays); later ticks leave the adopted samples alone.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/PadSamples.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
using zib::velka::DrumWindow;
using zib::velka::ZibVelkaAudioProcessor;
namespace files = zib::test::window;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

zib::test::PreparedProcessor makeProcessor() { return zib::test::preparedProcessor (nullptr, kSampleRate, kBlock); }

struct HostStateInEditor : ::testing::Test
{
    void SetUp() override
    {
        velka::test::lookAndFeel();
        files::writeWav (pack.getChildFile ("Drums/snare.wav"), { -0.25f }, 2400);
        ::setenv ("VELKA_PACK_DIR", pack.getFullPathName().toRawUTF8(), 1);
        processor = makeProcessor();
        ASSERT_NE (processor, nullptr);
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        peer = std::make_unique<velka::test::ScopedDesktopPeer> (*editor);
        window = &dynamic_cast<zib::velka::DrumPluginEditor&> (*editor).window();
    }

    void TearDown() override
    {
        peer.reset();
        editor.reset();
        processor.reset();
        ::unsetenv ("VELKA_PACK_DIR");
    }

    velka::test::ScopedTestTheme theme;
    files::ScopedHome home;
    files::ScratchFolder scratch;
    juce::File pack = scratch.file ("Pack");
    zib::test::PreparedProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<velka::test::ScopedDesktopPeer> peer;
    DrumWindow* window = nullptr;
};

TEST_F (HostStateInEditor, RestoredPadsShowAfterOneTick)
{
    juce::MemoryBlock state;
    {
        auto other = makeProcessor();
        ASSERT_NE (other, nullptr);
        other->model().padMute[3] = true;
        other->model().padSolo[7] = true;
        other->setPadSampleName (5, "Drums/snare.wav");
        other->getStateInformation (state);
    }
    window->tabs.setSelectedIndex (DrumWindow::mixerTab, juce::sendNotificationSync);
    window->tick();
    ASSERT_FALSE (window->mixer.isMuted (3));

    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (processor->engine()->isPadLoaded (5)) << "the processor loads the sample itself";
    window->tick();

    EXPECT_TRUE (window->mixer.isMuted (3));
    EXPECT_TRUE (window->mixer.isSoloed (7));
    EXPECT_TRUE (window->padGrid.padState (3).muted);
    EXPECT_TRUE (window->padGrid.padState (7).soloed);
    EXPECT_TRUE (processor->engine()->padConfig (3).mute);
    EXPECT_TRUE (processor->engine()->padConfig (7).solo);

    EXPECT_EQ (window->padGrid.padState (5).label, "snare");
    EXPECT_TRUE (window->padGrid.padState (5).loaded);
    EXPECT_EQ (window->kitBench.pads.files[5], pack.getChildFile ("Drums/snare.wav"));
    const auto wave = window->kitBench.pads.waves[5];
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (processor->padSampleName (5), "Drums/snare.wav") << "the window keeps the host's reference";
    velka::test::renderToTestOutput (*editor, "window/editor_host_state_restored");

    for (int i = 0; i < 5; ++i)
        window->tick();
    EXPECT_EQ (window->kitBench.pads.waves[5], wave) << "adopted once";
    EXPECT_TRUE (window->mixer.isMuted (3));
}

// The pad plays a stereo file's first channel: the restored pad's wave is
// that channel, the same wave a load in the window makes, and its region
// ends at the file's end.
TEST_F (HostStateInEditor, ARestoredStereoSampleShowsTheChannelThePadPlays)
{
    constexpr int kFrames = 2400;
    std::vector<float> left (kFrames), right (kFrames, -0.25f);
    for (int i = 0; i < kFrames; ++i)
        left[static_cast<std::size_t> (i)] = static_cast<float> (i % 64) / 128.0f; // exact in 16 bits
    const auto stereo = files::writeWavChannels (pack.getChildFile ("Drums/stereo.wav"), { left, right }, kSampleRate);
    ASSERT_TRUE (stereo.existsAsFile());

    juce::MemoryBlock state;
    {
        auto other = makeProcessor();
        ASSERT_NE (other, nullptr);
        other->setPadSampleName (6, "Drums/stereo.wav");
        other->getStateInformation (state);
    }
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (processor->engine()->isPadLoaded (6));
    window->tick();

    const auto wave = window->kitBench.pads.waves[6];
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->frames(), left);
    EXPECT_EQ (window->kitBench.pads.settings[6].params.endFrame, kFrames);

    zib::velka::DrumEngine engine;
    engine.prepare (static_cast<float> (kSampleRate));
    zib::velka::PadSamples loaded;
    ASSERT_TRUE (loaded.loadWavIntoPad (engine, 6, stereo));
    EXPECT_EQ (wave->frames(), loaded.waves[6]->frames());
}
} // namespace
