// The Standalone under Xvfb shows the full window at its design size: a
// screenshot of the running app, kept in the test output, with the header's
// card and its hard shadow where the layout puts them.

#include "support/StandaloneCapture.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kStartWaitMs = 12000;
} // namespace

TEST (StandaloneWindow, ScreenshotAtTheDesignSize)
{
    ASSERT_TRUE (velka::test::toolExists ("Xvfb"));
    ASSERT_TRUE (velka::test::toolExists ("xwininfo"));
    ASSERT_TRUE (velka::test::toolExists ("import"));
    velka::test::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE), kStartWaitMs);
    ASSERT_TRUE (failed.isEmpty()) << failed;
    juce::Thread::sleep (1500); // sized and painted
    const auto window = app.findWindow();

    const auto shot = velka::test::testOutputDir().getChildFile ("window").getChildFile ("standalone_design_size.png");
    shot.getParentDirectory().createDirectory();
    app.run ({ "import", "-window", window.id, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    EXPECT_TRUE (app.isRunning());
    app.stop();
    ASSERT_TRUE (image.isValid()) << shot.getFullPathName();

    // Without a window manager JUCE frames the editor itself: a 4-pixel border
    // and a 26-pixel title bar around the 1440 x 932 editor.
    constexpr int kBorder = 4, kTitleBar = 26;
    ASSERT_EQ (image.getWidth(), 1440 + 2 * kBorder);
    ASSERT_EQ (image.getHeight(), 932 + kTitleBar + 2 * kBorder);
    const juce::Point<int> origin (kBorder, kTitleBar + kBorder);

    // The app runs the same theme start-up on its first editor.
    zib::velka::installVelkaThemeSeams();
    ZibDesign::setActiveTheme (std::string (ZibDesign::activeThemeId()), nullptr);
    auto at = [&] (int x, int y) { return image.getPixelAt (origin.x + x, origin.y + y).withAlpha (1.0f); };
    EXPECT_EQ (at (6, 6), ZIBColors::COLOR_WINDOW);
    // Inside the header's first row, past its outline: the card surface.
    EXPECT_EQ (at (24, 74), ZIBColors::COLOR_SURFACE);
    // Right of that row: its hard shadow, then the window again.
    EXPECT_EQ (at (1426, 40), ZIBColors::COLOR_BORDER);
    EXPECT_EQ (at (1431, 40), ZIBColors::COLOR_WINDOW);
}
