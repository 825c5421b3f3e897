// The window's pads, mixer and library wiring end to end over a test bridge:
// a dropped file lands on the pad and names it to the host, the mixer's level
// reaches the Sampler card, ring dots follow the switches into the model.

#include "PadLoadWaits.h"
#include "WindowTestBridge.h"

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// The pack folder the processor resolves relative names against.
class ScopedPackDir
{
public:
    // Points VELKA_PACK_DIR at the folder for the lifetime of the object.
    explicit ScopedPackDir (const juce::File& folder)
    {
        // The old value is copied into saved_ before setenv(), which may invalidate the pointer
        // getenv() returned. had_ records that there was a value at all.
        if (const char* old = std::getenv ("VELKA_PACK_DIR"))
            saved_ = old, had_ = true;
        ::setenv ("VELKA_PACK_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    // Puts the earlier value back, or removes the variable if there was none, so one test's pack
    // does not carry over into the next.
    ~ScopedPackDir()
    {
        if (had_)
            ::setenv ("VELKA_PACK_DIR", saved_.toRawUTF8(), 1);
        else
            ::unsetenv ("VELKA_PACK_DIR");
    }

private:
    juce::String saved_;
    bool had_ = false;
};

// Member order matters here: scratch comes before pack, which lies inside it, and packDir sets the
// variable before SetUp() builds the window. Destruction runs in reverse, so the variable is
// restored while the scratch folder still exists.
class WindowSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.createDirectory();
        // One value per channel, 0.5 left and -0.25 right, so a read of the wrong channel is
        // noticed.
        kick = files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f, -0.25f }, 4800);
        window = std::make_unique<DrumWindow> (bridge);
    }
    void TearDown() override { window.reset(); }

    velka::test::ScopedTestTheme theme;
    files::ScratchFolder scratch;
    juce::File pack = scratch.file ("Pack");
    ScopedPackDir packDir { pack };
    juce::File kick;
    velka::test::FakeDrumUiHost bridge;
    std::unique_ptr<DrumWindow> window;
};

TEST_F (WindowSoundTest, DroppedFileLandsOnThePadAndIsNamedToTheHost)
{
    velka::test::dropAndWait (*window, 4, kick);
    auto& engine = *bridge.engine();
    ASSERT_TRUE (engine.isPadLoaded (4));
    EXPECT_FLOAT_EQ (engine.sampleData (4)[10], 0.5f) << "the left channel";
    EXPECT_EQ (window->selectedPad, 4);
    // A file inside the pack is named by its path relative to the pack. The snare below lies
    // outside it and is named by its full path.
    EXPECT_EQ (bridge.padSampleName (4), "Drums/kick.wav");
    EXPECT_EQ (window->padCard.sampleName(), "kick");
    // The card counts pads from 1, so index 4 reads as 5.
    EXPECT_EQ (window->padCard.padNumber(), 5);
    EXPECT_NEAR (window->padCard.pad().params.levelDb, -6.0f, 1e-3f);
    EXPECT_EQ (window->resolveSampleRef ("kick.wav"), kick) << "a bare name is found in the pack";
    velka::test::renderToTestOutput (*window, "window/window_pad_loaded");

    const auto outside = files::writeWav (scratch.file ("Elsewhere/snare.wav"), { 0.5f }, 480);
    velka::test::dropAndWait (*window, 5, outside);
    EXPECT_EQ (bridge.padSampleName (5), outside.getFullPathName());

    // This file is never written. The drop must load nothing and leave the selection on pad 5 from
    // the drop before.
    velka::test::dropAndWait (*window, 6, scratch.file ("Elsewhere/readme.txt"));
    EXPECT_FALSE (engine.isPadLoaded (6));
    EXPECT_EQ (window->selectedPad, 5);

    window->clearCell (4);
    EXPECT_FALSE (engine.isPadLoaded (4));
    EXPECT_TRUE (bridge.padSampleName (4).isEmpty());
}

TEST_F (WindowSoundTest, MixerLevelReachesTheEngineAndTheSelectedPadsCard)
{
    velka::test::dropAndWait (*window, 2, kick);
    window->tabs.setSelectedIndex (DrumWindow::mixerTab, juce::sendNotification);
    window->mixer.onVolumeChange (2, -12.0f);
    // Decibels become a factor by 10^(dB/20), so -12 dB is a gain of about 0.251.
    EXPECT_NEAR (bridge.engine()->padConfig (2).gain, std::pow (10.0f, -12.0f / 20.0f), 1e-5f);
    EXPECT_NEAR (window->padCard.pad().params.levelDb, -12.0f, 1e-3f);
    velka::test::renderToTestOutput (*window, "window/window_mixer_after_volume");

    // A Sampler edit that keeps the level leaves the mixer's gain alone.
    auto edited = window->padCard.pad();
    edited.semitones = 3;
    // The callback hands over the whole pad, level included. If the card still held the load's -6
    // dB, this edit would raise the gain from 0.251 to about 0.501.
    window->padCard.onChange (edited);
    EXPECT_NEAR (bridge.engine()->padConfig (2).gain, std::pow (10.0f, -12.0f / 20.0f), 1e-5f);
    EXPECT_NEAR (bridge.engine()->padConfig (2).pitch, 3.0f, 1e-5f);
}

TEST_F (WindowSoundTest, MixerShowsWhatTheEnginePlaysAfterATabSwitchAndAGridMute)
{
    // Edits made while the mixer is hidden: a load (-6 dB, the pad filter at
    // the engine's 1 kHz) and the grid's M and S chips.
    velka::test::dropAndWait (*window, 0, kick);
    window->padGrid.onPadMuteChanged (3, true);
    window->padGrid.onPadSoloChanged (7, true);
    window->tabs.setSelectedIndex (DrumWindow::mixerTab, juce::sendNotification);
    ASSERT_TRUE (window->mixer.isVisible());

    // The position is log(f / 20) / log(20000 / 20), so 1 kHz gives log 50 / log 1000, about
    // 0.566.
    const float kHzPosition = std::log (1000.0f / 20.0f) / std::log (1000.0f); // 20 Hz..20 kHz, log scale
    EXPECT_NEAR (window->mixer.volumeDb (0), -6.0f, 1e-3f);
    EXPECT_NEAR (window->mixer.cutoff (0), kHzPosition, 1e-4f);
    EXPECT_TRUE (window->mixer.isMuted (3));
    EXPECT_TRUE (window->mixer.isSoloed (7));
    EXPECT_FALSE (window->mixer.isMuted (2));

    // While it shows, the grid's chips reach it too, both ways.
    window->padGrid.onPadMuteChanged (5, true);
    window->padGrid.onPadSoloChanged (7, false);
    window->padGrid.onPadMuteChanged (3, false);
    // Comparing all 16 pads catches a chip that reached the engine but not the mixer, on whichever
    // pad it happens.
    for (int pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE (pad);
        EXPECT_EQ (window->mixer.isMuted (pad), bridge.engine()->padConfig (pad).mute);
        EXPECT_EQ (window->mixer.isSoloed (pad), bridge.engine()->padConfig (pad).solo);
    }
    EXPECT_TRUE (window->mixer.isMuted (5));
    EXPECT_FALSE (window->mixer.isSoloed (7));
    velka::test::renderToTestOutput (*window, "window/window_mixer_after_grid_mute");
}

TEST_F (WindowSoundTest, RingDotsFollowTheSwitchesIntoTheModel)
{
    window->padGrid.onRingAssign (1, 0, 1);
    window->padGrid.onRingAssign (2, 0, 1);
    // The callback takes pad, ring and dot state. Pads 1 and 2 in state 1 set bits 1 and 2 of ring
    // 0's mask, which gives 0b110.
    EXPECT_EQ (bridge.model().rings[0].pads & 0b110u, 0b110u);

    window->multiSourceButton.triggerClick();
    // triggerClick() only posts the click, so messages must run before the switch is read.
    zib::test::pumpMessages (20);
    ASSERT_FALSE (window->kitBench.multiSource);
    window->padGrid.onRingAssign (3, 0, 2);
    // Pads 1 and 2 are no longer in the onset mask at this point. State 2 puts pad 3 in padInverts
    // instead, as bit 3 (0b1000).
    EXPECT_EQ (bridge.model().rings[0].pads, 0u);
    EXPECT_EQ (bridge.model().rings[0].padInverts, 0b1000u);
}
} // namespace
