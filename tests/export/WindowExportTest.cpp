// The export flow inside the main window: the header's button opens the
// card over the whole window, and the window's resize keeps it centred.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "window/DrumWindow.h"
#include "window/WindowTestBridge.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Preferences, themes and the pack folder go to a private home.
const bool privateHome = [] {
    char pattern[] = "/tmp/velka-export-home-XXXXXX";
    if (const char* dir = ::mkdtemp (pattern))
        ::setenv ("HOME", dir, 1);
    return true;
}();
} // namespace

TEST (WindowExport, HeaderButtonOpensTheCardOverTheWindow)
{
    velka::test::lookAndFeel();
    velka::test::ScopedTestTheme theme;
    velka::test::FakeDrumUiHost bridge;
    zib::velka::DrumWindow window (bridge);
    window.setSize (1440, 932);

    EXPECT_EQ (window.exportButton.getButtonText(), "Export Audio Loop");
    EXPECT_EQ (window.exportButton.getTooltip(), "Save the loop played 3 times with its tail as a WAV, plus its MIDI file");
    window.exportButton.triggerClick();
    velka::test::pumpUntil ([&] { return window.exportFlow.isCardShown(); });
    ASSERT_TRUE (window.exportFlow.isCardShown());
    EXPECT_EQ (window.exportFlow.backdrop()->getParentComponent(), &window);
    EXPECT_EQ (window.exportFlow.backdrop()->getBounds(), window.getLocalBounds());
    EXPECT_EQ (window.exportFlow.card.getBounds(), juce::Rectangle<int> (490, 283, 460, 366));
    window.tick(); // the render shows the window after a frame, however long the pump took
    velka::test::renderToTestOutput (window, "export/window_export_card");
    const auto dimmed = velka::test::sampleAt (window, { 60.0f, 900.0f });

    window.setSize (1200, 800);
    EXPECT_EQ (window.exportFlow.card.getBounds(), juce::Rectangle<int> (370, 217, 460, 366));
    velka::test::pressKey (window.exportFlow.card, juce::KeyPress::escapeKey);
    EXPECT_FALSE (window.exportFlow.isCardShown());
    window.setSize (1440, 932);
    // The backdrop dimmed what lies outside the card.
    EXPECT_LT (dimmed.getBrightness(), velka::test::sampleAt (window, { 60.0f, 900.0f }).getBrightness());
}
