// The meters the window's timer feeds: the mixer's activity lights follow the
// pad grid's flashes, and the Main Out cards take the compressor's readings
// and taps only while that page shows.

#include "PadLoadWaits.h"
#include "WindowTestBridge.h"

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// Drives the window by direct calls instead of waiting for its timer: a test sets state on the pad
// grid or the engine, calls tick() or feedCompCards(), then reads the widgets back. SetUp() points
// VELKA_PACK_DIR at a scratch folder before the window is built, and TearDown() destroys the
// window before clearing the variable. The bridge is declared before the window and so outlives
// it.
class WindowMetersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        ::setenv ("VELKA_PACK_DIR", scratch.file ("Pack").getFullPathName().toRawUTF8(), 1);
        window = std::make_unique<DrumWindow> (bridge);
    }
    void TearDown() override
    {
        window.reset();
        ::unsetenv ("VELKA_PACK_DIR");
    }

    velka::test::ScopedTestTheme theme;
    files::ScopedHome home;
    files::ScratchFolder scratch;
    velka::test::FakeDrumUiHost bridge;
    std::unique_ptr<DrumWindow> window;
};

TEST_F (WindowMetersTest, MixerLightsFollowThePadFlashes)
{
    window->padGrid.flashPad (3);
    window->tabs.setSelectedIndex (DrumWindow::mixerTab, juce::sendNotificationSync);
    window->tick();
    EXPECT_GT (window->mixer.lightLevel (3), 0.0f);
    // The light must equal the grid's current flash, so a light that decayed on its own would fail
    // here.
    EXPECT_FLOAT_EQ (window->mixer.lightLevel (3), window->padGrid.padState (3).flash);
    EXPECT_FLOAT_EQ (window->mixer.lightLevel (4), 0.0f);
    velka::test::renderToTestOutput (*window, "window/window_mixer_light");
}

TEST_F (WindowMetersTest, CompressorCardsAreFedOnlyWhileMainOutShows)
{
    auto& engine = *bridge.engine();
    engine.prepare (48000.0f);
    const auto kick = files::writeWav (scratch.file ("kick.wav"), { 0.9f }, 9600);
    velka::test::dropAndWait (*window, 0, kick);
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < 20; ++i)
    {
        // Hits fall on blocks 0, 5, 10 and 15. The 9600-frame kick outlasts the 2560 frames
        // between hits, so the compressor has signal throughout.
        if (i % 5 == 0)
            engine.triggerPad (0, 1.0f, 0.0);
        block.clear();
        float* channels[] = { block.getWritePointer (0), block.getWritePointer (1) };
        engine.process (channels, 2, 512);
    }

    // Cleared by hand, so the check inside feedCompCards() itself is what keeps the cards empty.
    window->mainOutShown = false;
    window->feedCompCards();
    EXPECT_EQ (window->saturationCard.scopePointCount(), 0) << "a hidden page is not fed";

    window->tabs.setSelectedIndex (DrumWindow::mainOutTab, juce::sendNotificationSync);
    window->tick();
    window->tick(); // fed on every second tick
    EXPECT_GT (window->saturationCard.scopePointCount(), 0);
    // No block is processed after the ticks, so these are still the readings the cards were given.
    const auto readings = engine.bank.compressor()->readings();
    for (int band = 0; band < 3; ++band)
        EXPECT_FLOAT_EQ (window->multibandCard.gainReduction (band), readings.bandGainReductionDb[band]) << band;
    velka::test::renderToTestOutput (*window, "window/window_main_out_fed");
}
} // namespace
