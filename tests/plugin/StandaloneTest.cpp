// The Standalone under Xvfb: its window shows the themed editor at the size
// fitted to the screen, captured as a screenshot and read back.

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"

#include "support/ScratchFolder.h"
#include "support/StandaloneCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kStartWaitMs = 3000;
constexpr int kPollMs = 250;

bool toolExists (const char* name) { return velka::test::toolExists (name); }
} // namespace

TEST (Standalone, ScreenshotShowsTheThemedEditorAtItsFittedSize)
{
    // scripts/setup-deps.sh installs these.
    ASSERT_TRUE (toolExists ("xwininfo")) << "xwininfo (x11-utils) finds the window";
    ASSERT_TRUE (toolExists ("import")) << "ImageMagick's import captures it";
    ASSERT_TRUE (toolExists ("Xvfb"));

    velka::test::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE), kStartWaitMs * 4, kPollMs);
    ASSERT_TRUE (failed.isEmpty()) << failed;

    // Without a window manager JUCE frames the editor itself: a 4-pixel border
    // and a 26-pixel title bar. Xvfb's 1920 x 1080 screen leaves room for the
    // editor's design size.
    constexpr int kBorder = 4, kTitleBar = 26;
    constexpr int kFramedWidth = 1440 + 2 * kBorder, kFramedHeight = 932 + kTitleBar + 2 * kBorder;

    // On a busy machine the app sizes its window a while after showing it:
    // wait for the final size, then for a frame to be painted.
    velka::test::XWindowInfo window;
    for (int waited = 0; waited < kStartWaitMs * 4; waited += kPollMs)
    {
        window = app.findWindow();
        if (window.width == kFramedWidth && window.height == kFramedHeight)
            break;
        juce::Thread::sleep (kPollMs);
    }
    juce::Thread::sleep (kStartWaitMs / 3);

    const auto shot = app.home().getChildFile ("standalone.png");
    app.run ({ "import", "-window", window.id, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    EXPECT_TRUE (app.isRunning());
    app.stop();
    ASSERT_TRUE (image.isValid()) << shot.getFullPathName();
    EXPECT_EQ (image.getWidth(), window.width);
    EXPECT_EQ (image.getHeight(), window.height);

    EXPECT_EQ (window.width, kFramedWidth);
    EXPECT_EQ (window.height, kFramedHeight);
    const juce::Rectangle<int> editor (kBorder, kTitleBar + kBorder, 1440, 932);

    // The app starts on the default theme: the same start-up here gives its colours.
    zib::velka::installVelkaThemeSeams();
    ZibDesign::setActiveTheme (std::string (ZibDesign::activeThemeId()), nullptr);
    const auto background = ZIBColors::COLOR_WINDOW;
    for (const auto corner : { editor.getTopLeft() + juce::Point<int> (10, 10), editor.getBottomRight() - juce::Point<int> (10, 10) })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).withAlpha (1.0f), background) << corner.toString();

    // The product name is drawn across the middle.
    int inked = 0;
    const auto centre = editor.getCentre();
    for (int x = centre.x - 150; x < centre.x + 150; ++x)
        for (int y = centre.y - 30; y < centre.y + 30; ++y)
            inked += image.getPixelAt (x, y).withAlpha (1.0f) != background ? 1 : 0;
    EXPECT_GT (inked, 200);

    const juce::File output (VELKA_TEST_OUTPUT_DIR);
    output.createDirectory();
    shot.copyFileTo (output.getChildFile ("standalone-window.png"));
}

TEST (Standalone, WithoutASoundCardSaysOnceThatNoAudioDeviceCouldBeOpened)
{
    ASSERT_TRUE (toolExists ("xwininfo"));
    ASSERT_TRUE (toolExists ("import"));
    ASSERT_TRUE (toolExists ("Xvfb"));

    // An empty ALSA configuration, which the app inherits: no device opens, sound card or not.
    juce::TemporaryFile noAlsa (".conf");
    ASSERT_TRUE (noAlsa.getFile().replaceWithText (""));
    ::setenv ("ALSA_CONFIG_PATH", noAlsa.getFile().getFullPathName().toRawUTF8(), 1);
    velka::test::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE), kStartWaitMs * 4, kPollMs);
    ::unsetenv ("ALSA_CONFIG_PATH");
    ASSERT_TRUE (failed.isEmpty()) << failed;

    // Top-level windows titled so, in xwininfo's tree.
    auto notices = [&app] {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (app.run ({ "xwininfo", "-root", "-tree" })))
            count += line.contains ("\"No Audio Device\": (") ? 1 : 0;
        return count;
    };
    int seen = 0;
    for (int waited = 0; waited < kStartWaitMs * 4 && seen == 0; waited += kPollMs)
    {
        juce::Thread::sleep (kPollMs);
        seen = notices();
    }
    EXPECT_EQ (seen, 1) << app.run ({ "xwininfo", "-root", "-tree" });
    // Still one a while later: told once.
    juce::Thread::sleep (kStartWaitMs / 3);
    EXPECT_EQ (notices(), 1);

    // It is drawn: not one flat colour.
    juce::String noticeId;
    for (const auto& line : juce::StringArray::fromLines (app.run ({ "xwininfo", "-root", "-tree" })))
        if (line.contains ("\"No Audio Device\": ("))
            noticeId = line.trim().upToFirstOccurrenceOf (" ", false, false);
    ASSERT_TRUE (noticeId.isNotEmpty());
    const auto shot = app.home().getChildFile ("notice.png");
    app.run ({ "import", "-window", noticeId, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    const auto corner = image.getPixelAt (2, 2);
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            drawn += image.getPixelAt (x, y) != corner ? 1 : 0;
    EXPECT_GT (drawn, 100);
    const juce::File output (VELKA_TEST_OUTPUT_DIR);
    output.createDirectory();
    shot.copyFileTo (output.getChildFile ("standalone-no-audio-notice.png"));
    EXPECT_TRUE (app.isRunning());
    app.stop();
}

namespace
{
// The window's size once it has stopped changing (the app sizes it a while
// after showing it); the last size read when it keeps changing.
velka::test::XWindowInfo settledWindow (velka::test::StandaloneRun& app, int waitMs)
{
    auto last = app.findWindow();
    int steady = 0;
    for (int waited = 0; waited < waitMs && steady < 4; waited += kPollMs)
    {
        juce::Thread::sleep (kPollMs);
        const auto now = app.findWindow();
        steady = now.width == last.width && now.height == last.height && now.width > 0 ? steady + 1 : 0;
        last = now;
    }
    return last;
}
} // namespace

TEST (Standalone, KeepsItsEditorSizeAcrossRestarts)
{
    ASSERT_TRUE (toolExists ("xdotool")) << "xdotool resizes the window (scripts/setup-deps.sh installs it)";
    ASSERT_TRUE (toolExists ("xwininfo"));
    zib::test::ScratchFolder home ("velka-app-home");

    velka::test::XWindowInfo resized;
    {
        velka::test::StandaloneRun app (home.folder());
        const auto failed = app.start (juce::File (VELKA_STANDALONE), kStartWaitMs * 4, kPollMs);
        ASSERT_TRUE (failed.isEmpty()) << failed;
        const auto opened = settledWindow (app, kStartWaitMs * 4);
        ASSERT_GT (opened.width, 1200);

        // Smaller, as a user drags it: the editor keeps its aspect inside.
        app.run ({ "xdotool", "windowsize", opened.id, "1191", "800" });
        resized = settledWindow (app, kStartWaitMs * 2);
        ASSERT_LT (resized.width, opened.width);
        ASSERT_LE (resized.width, 1191);
        ASSERT_LE (resized.height, 800);
        juce::Thread::sleep (1500); // past the moment the size is written
        EXPECT_TRUE (app.isRunning());
        app.stop(); // ended as by a crash: nothing more is written on the way out
    }

    velka::test::StandaloneRun again (home.folder());
    const auto failed = again.start (juce::File (VELKA_STANDALONE), kStartWaitMs * 4, kPollMs);
    ASSERT_TRUE (failed.isEmpty()) << failed;
    const auto reopened = settledWindow (again, kStartWaitMs * 4);
    EXPECT_EQ (reopened.width, resized.width);
    EXPECT_EQ (reopened.height, resized.height);
    again.stop();
}
