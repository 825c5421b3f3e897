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

TEST (StandaloneWindow, ScreenshotAtTheDesignSize)
{
    ASSERT_TRUE (velka::test::toolExists ("Xvfb"));
    ASSERT_TRUE (velka::test::toolExists ("xwininfo"));
    ASSERT_TRUE (velka::test::toolExists ("import"));
    velka::test::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE));
    ASSERT_TRUE (failed.isEmpty()) << failed;

    // Without a window manager JUCE frames the editor itself: a 4-pixel border
    // and a 26-pixel title bar around the 1440 x 932 editor.
    constexpr int kBorder = 4, kTitleBar = 26;
    const juce::Point<int> origin (kBorder, kTitleBar + kBorder);

    // The app runs the same theme start-up on its first editor.
    zib::velka::installVelkaThemeSeams();
    ZibDesign::setActiveTheme (std::string (ZibDesign::activeThemeId()), nullptr);

    // The app sizes its window a while after showing it, and paints it a
    // while after that: captured until it has the design size and the
    // editor's background is drawn.
    const auto shot = velka::test::testOutputDir().getChildFile ("window").getChildFile ("standalone_design_size.png");
    shot.getParentDirectory().createDirectory();
    juce::Image image;
    auto at = [&] (int x, int y) { return image.getPixelAt (origin.x + x, origin.y + y).withAlpha (1.0f); };
    const bool painted = velka::test::pollUntil ([&] {
        const auto window = app.findWindow();
        if (window.width != 1440 + 2 * kBorder || window.height != 932 + kTitleBar + 2 * kBorder)
            return false;
        shot.deleteFile();
        app.run ({ "import", "-window", window.id, shot.getFullPathName() });
        image = juce::ImageFileFormat::loadFrom (shot);
        return image.isValid() && at (6, 6) == ZIBColors::COLOR_WINDOW;
    });
    EXPECT_TRUE (app.isRunning());
    app.stop();
    ASSERT_TRUE (painted) << "the window at the design size was not painted within " << velka::test::kAppCeilingMs << " ms";
    ASSERT_TRUE (image.isValid()) << shot.getFullPathName();
    ASSERT_EQ (image.getWidth(), 1440 + 2 * kBorder);
    ASSERT_EQ (image.getHeight(), 932 + kTitleBar + 2 * kBorder);

    EXPECT_EQ (at (6, 6), ZIBColors::COLOR_WINDOW);
    // Inside the header's first row, past its outline: the card surface.
    EXPECT_EQ (at (24, 74), ZIBColors::COLOR_SURFACE);
    // Right of that row: its hard shadow, then the window again.
    EXPECT_EQ (at (1426, 40), ZIBColors::COLOR_BORDER);
    EXPECT_EQ (at (1431, 40), ZIBColors::COLOR_WINDOW);
}
