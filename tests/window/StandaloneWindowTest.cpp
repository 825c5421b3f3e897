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
constexpr int kPollMs = 250;

juce::String privateDisplay;

juce::String run (const juce::StringArray& command) { return velka::test::runOnDisplay (privateDisplay, command); }
velka::test::XWindowInfo findAppWindow() { return velka::test::findWindowNamed (privateDisplay, "ZIB Velka"); }
} // namespace

TEST (StandaloneWindow, ScreenshotAtTheDesignSize)
{
    ASSERT_TRUE (velka::test::toolExists ("Xvfb"));
    ASSERT_TRUE (velka::test::toolExists ("xwininfo"));
    ASSERT_TRUE (velka::test::toolExists ("import"));
    velka::test::PrivateXServer server;
    ASSERT_TRUE (server.display().isNotEmpty()) << "Xvfb -displayfd gave no display";
    privateDisplay = server.display();
    const juce::File app (VELKA_STANDALONE);
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    juce::ChildProcess process;
    juce::StringArray command { "env" };
    command.addArray (velka::test::appEnvironment (home.getFile()));
    command.add ("DISPLAY=" + privateDisplay);
    command.add (app.getFullPathName());
    ASSERT_TRUE (process.start (command, 0));

    velka::test::XWindowInfo window;
    for (int waited = 0; waited < kStartWaitMs && window.id.isEmpty(); waited += kPollMs)
    {
        juce::Thread::sleep (kPollMs);
        window = findAppWindow();
    }
    ASSERT_TRUE (window.id.isNotEmpty()) << run ({ "xwininfo", "-root", "-tree" });
    juce::Thread::sleep (1500); // sized and painted
    window = findAppWindow();

    const auto shot = velka::test::testOutputDir().getChildFile ("window").getChildFile ("standalone_design_size.png");
    shot.getParentDirectory().createDirectory();
    run ({ "import", "-window", window.id, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    EXPECT_TRUE (process.isRunning());
    process.kill();
    home.getFile().deleteRecursively();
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
