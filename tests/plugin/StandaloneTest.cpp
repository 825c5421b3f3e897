// The Standalone under Xvfb: its window shows the themed editor at the size
// fitted to the screen, captured as a screenshot and read back.

#include "plugin/EditorSizeMemory.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"

#include "support/ScratchFolder.h"
#include "support/StandaloneCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
namespace kit = velka::test;

bool toolExists (const char* name) { return kit::toolExists (name); }

// Without a window manager JUCE frames the editor itself: a 4-pixel border
// and a 26-pixel title bar.
constexpr int kBorder = 4, kTitleBar = 26;
constexpr int kDesignWidth = 1440, kDesignHeight = 932;
constexpr const char* kNoAudio = "No Audio Device";
constexpr const char* kReportTitle = "Samples not loaded";

// The theme the app starts on: the same start-up here gives its colours.
void useTheAppsTheme()
{
    zib::velka::installVelkaThemeSeams();
    ZibDesign::setActiveTheme (std::string (ZibDesign::activeThemeId()), nullptr);
}

// The window as import captures it (invalid when it could not).
juce::Image capture (kit::StandaloneRun& app, const juce::String& id, const juce::File& shot)
{
    shot.deleteFile();
    app.run ({ "import", "-window", id, shot.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (shot);
}
} // namespace

TEST (Standalone, ScreenshotShowsTheThemedEditorAtItsFittedSize)
{
    // scripts/setup-deps.sh installs these.
    ASSERT_TRUE (toolExists ("xwininfo")) << "xwininfo (x11-utils) finds the window";
    ASSERT_TRUE (toolExists ("import")) << "ImageMagick's import captures it";
    ASSERT_TRUE (toolExists ("Xvfb"));

    kit::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE));
    ASSERT_TRUE (failed.isEmpty()) << failed;

    // Xvfb's 1920 x 1080 screen leaves room for the editor's design size.
    constexpr int kFramedWidth = kDesignWidth + 2 * kBorder, kFramedHeight = kDesignHeight + kTitleBar + 2 * kBorder;
    const juce::Rectangle<int> editor (kBorder, kTitleBar + kBorder, kDesignWidth, kDesignHeight);
    useTheAppsTheme();
    const auto background = ZIBColors::COLOR_WINDOW;

    // On a busy machine the app sizes its window a while after showing it,
    // and paints it a while after that: captured until it has its final
    // size and the editor's background is drawn.
    kit::XWindowInfo window;
    juce::Image image;
    const auto shot = app.home().getChildFile ("standalone.png");
    const bool painted = kit::pollUntil ([&] {
        window = app.findWindow();
        if (window.width != kFramedWidth || window.height != kFramedHeight)
            return false;
        image = capture (app, window.id, shot);
        const auto corner = editor.getTopLeft() + juce::Point<int> (10, 10);
        return image.isValid() && image.getPixelAt (corner.x, corner.y).withAlpha (1.0f) == background;
    });
    EXPECT_TRUE (app.isRunning());
    app.stop();
    EXPECT_EQ (window.width, kFramedWidth);
    EXPECT_EQ (window.height, kFramedHeight);
    ASSERT_TRUE (painted) << "the window at its fitted size was not painted within " << kit::kAppCeilingMs << " ms";
    ASSERT_TRUE (image.isValid()) << shot.getFullPathName();
    EXPECT_EQ (image.getWidth(), window.width);
    EXPECT_EQ (image.getHeight(), window.height);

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
    ASSERT_TRUE (toolExists ("xdotool"));
    ASSERT_TRUE (toolExists ("xwininfo"));
    ASSERT_TRUE (toolExists ("import"));
    ASSERT_TRUE (toolExists ("Xvfb"));

    // An empty ALSA configuration, which the app inherits: no device opens, sound card or not.
    juce::TemporaryFile noAlsa (".conf");
    ASSERT_TRUE (noAlsa.getFile().replaceWithText (""));
    ::setenv ("ALSA_CONFIG_PATH", noAlsa.getFile().getFullPathName().toRawUTF8(), 1);
    kit::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE));
    ::unsetenv ("ALSA_CONFIG_PATH");
    ASSERT_TRUE (failed.isEmpty()) << failed;

    // Top-level windows titled so, in xwininfo's tree.
    const auto windowsTitled = [&app] (const juce::String& title) {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (app.run ({ "xwininfo", "-root", "-tree" })))
            count += line.contains ("\"" + title + "\": (") ? 1 : 0;
        return count;
    };
    const auto notices = [&] { return windowsTitled (kNoAudio); };
    ASSERT_TRUE (kit::pollUntil ([&] { return notices() > 0; })) << "no notice: " << app.run ({ "xwininfo", "-root", "-tree" });
    EXPECT_EQ (notices(), 1) << app.run ({ "xwininfo", "-root", "-tree" });

    // It is drawn: not one flat colour (captured until the notice is painted).
    const auto shot = app.home().getChildFile ("notice.png");
    juce::Image image;
    int drawn = 0;
    kit::pollUntil ([&] {
        image = capture (app, app.findWindow (kNoAudio).id, shot);
        if (! image.isValid())
            return false;
        const auto corner = image.getPixelAt (2, 2);
        drawn = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                drawn += image.getPixelAt (x, y) != corner ? 1 : 0;
        return drawn > 100;
    });
    ASSERT_TRUE (image.isValid());
    EXPECT_GT (drawn, 100);
    const juce::File output (VELKA_TEST_OUTPUT_DIR);
    output.createDirectory();
    shot.copyFileTo (output.getChildFile ("standalone-no-audio-notice.png"));

    // Told once. Notices come one at a time per window, in the order they
    // were posted, so a second one from the start-up would wait behind this
    // one. Closed (Return presses OK), then a notice posted later: a rescan
    // (R) that finds a text file named as a sound reports it. A second
    // notice of the start-up would stand in front of the app's window before
    // the report could.
    const auto display = app.run ({ "sh", "-c", "echo $DISPLAY" }).trim(); // the app's private one
    ASSERT_TRUE (kit::pollUntil ([&] { return kit::hasInputFocus (display, app.findWindow (kNoAudio).id); }))
        << "the notice did not get the keys";
    app.run ({ "xdotool", "key", "Return" });
    ASSERT_TRUE (kit::pollUntil ([&] { return notices() == 0; })) << "the notice did not close";
    ASSERT_TRUE (app.home().getChildFile ("pack/Notes.wav").replaceWithText ("These are not drums.\n"));
    // R, asked again until a notice shows: the window takes keys once the
    // closed notice has given them back, and a click on its margin gives
    // them to the window itself, whose shortcut R is. Each rescan reports
    // the text file; the reports come one at a time too.
    const auto appWindow = app.findWindow().id;
    ASSERT_TRUE (kit::pollUntil ([&] {
        app.run ({ "xdotool", "mousemove", "--window", appWindow, juce::String (kBorder + 6), juce::String (kTitleBar + kBorder + 6),
                   "click", "1" });
        if (kit::hasInputFocus (display, appWindow))
            app.run ({ "xdotool", "key", "r" });
        return notices() > 0 || windowsTitled (kReportTitle) > 0;
    })) << "no notice after a rescan: " << app.run ({ "xwininfo", "-root", "-tree" });
    EXPECT_EQ (notices(), 0) << "told twice";
    EXPECT_TRUE (app.isRunning());
    app.stop();
}

namespace
{
// The editor size the app keeps for its next start (none yet: 0 x 0).
std::pair<int, int> rememberedSize (const juce::File& home)
{
    const zib::velka::EditorSizeMemory memory (home.getChildFile (".config/ZIB/Velka/Standalone.json"));
    return memory.load().value_or (std::pair { 0, 0 });
}

// Whether the size kept is the one the editor takes in the window: its
// frame's inside, less at most a pixel or two where the editor keeps its
// aspect.
bool keptForWindow (std::pair<int, int> kept, const kit::XWindowInfo& window)
{
    const int width = window.width - 2 * kBorder, height = window.height - kTitleBar - 2 * kBorder;
    return kept.first <= width && kept.first >= width - 2 && kept.second <= height && kept.second >= height - 2;
}
} // namespace

TEST (Standalone, KeepsItsEditorSizeAcrossRestarts)
{
    ASSERT_TRUE (toolExists ("xdotool")) << "xdotool resizes the window (scripts/setup-deps.sh installs it)";
    ASSERT_TRUE (toolExists ("xwininfo"));
    zib::test::ScratchFolder home ("velka-app-home");

    kit::XWindowInfo resized;
    {
        kit::StandaloneRun app (home.folder());
        const auto failed = app.start (juce::File (VELKA_STANDALONE));
        ASSERT_TRUE (failed.isEmpty()) << failed;
        // The app sizes its window a while after showing it: to the design
        // size, which the screen has room for.
        kit::XWindowInfo opened;
        ASSERT_TRUE (kit::pollUntil ([&] {
            opened = app.findWindow();
            return opened.width == kDesignWidth + 2 * kBorder && opened.height == kDesignHeight + kTitleBar + 2 * kBorder;
        })) << "opened at "
            << opened.width << " x " << opened.height;
        EXPECT_EQ (rememberedSize (home.folder()), (std::pair { 0, 0 })) << "the opening size is no choice of the user's";

        // Smaller, as a user drags it: the editor keeps its aspect inside,
        // and once its size has settled the app writes it for the next start.
        app.run ({ "xdotool", "windowsize", opened.id, "1191", "800" });
        int nudge = 0;
        ASSERT_TRUE (kit::pollUntil ([&] {
            // The pointer moves over the window meanwhile, as a user's does:
            // the app's X connection may hold the resize in a queue it read
            // ahead, which it handles when something new comes in.
            app.run ({ "xdotool", "mousemove", "--window", opened.id, juce::String (200 + 40 * (++nudge % 2)), "300" });
            resized = app.findWindow();
            return resized.width < opened.width && resized.width <= 1191 && resized.height <= 800
                   && keptForWindow (rememberedSize (home.folder()), resized);
        })) << "resized to "
            << resized.width << " x " << resized.height << ", kept " << rememberedSize (home.folder()).first << " x "
            << rememberedSize (home.folder()).second;
        EXPECT_TRUE (app.isRunning());
        app.stop(); // ended as by a crash: nothing more is written on the way out
    }

    kit::StandaloneRun again (home.folder());
    const auto failed = again.start (juce::File (VELKA_STANDALONE));
    ASSERT_TRUE (failed.isEmpty()) << failed;
    kit::XWindowInfo reopened;
    EXPECT_TRUE (kit::pollUntil ([&] {
        reopened = again.findWindow();
        return reopened.width == resized.width && reopened.height == resized.height;
    })) << "reopened at "
        << reopened.width << " x " << reopened.height << ", resized to " << resized.width << " x " << resized.height;
    again.stop();
}
