// Options -> "Reset to default state" in the Standalone, on a desktop
// (Xvfb with openbox) where an audio device opens (ALSA's null device),
// driven with real clicks and keys: the reset asks first, in the theme's
// colours and tied to the app's window; Escape keeps the session; "Reset"
// (Return) replaces it; and no alert claims that no audio device could be
// opened, before or after.

#include "plugin/StandaloneSettings.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PrivateDesktop.h"
#include "support/StandaloneCapture.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
namespace kit = velka::test;

// The app saves its settings this long after a change.
constexpr int kSettingsSaveMs = 3000;
constexpr const char* kQuestion = "Reset to Default State?";
constexpr const char* kNoAudio = "No Audio Device";

// An ALSA configuration whose default device discards the sound: a device
// that opens on any machine, sound card or not.
constexpr const char* kNullAlsa = R"(pcm.!default {
    type null
    hint { show on description "Discards the sound" }
}
)";

// The app on a desktop of its own, from a home of its own.
class ResetScene
{
public:
    ResetScene()
    {
        if (desktop_.name().isEmpty())
            return;
        auto environment = kit::appEnvironment (home());
        const auto alsa = home().getChildFile ("null-alsa.conf");
        if (! alsa.replaceWithText (kNullAlsa))
            return;
        environment.add ("ALSA_CONFIG_PATH=" + alsa.getFullPathName());
        seedSettings();
        juce::StringArray command { "env", "DISPLAY=" + desktop_.name() };
        command.addArray (environment);
        command.add (juce::File (VELKA_STANDALONE).getFullPathName());
        started_ = app_.start (command, 0);
    }

    ~ResetScene()
    {
        app_.kill();
        home_.getFile().deleteRecursively();
    }

    bool running() { return started_ && app_.isRunning(); }
    juce::String display() const { return desktop_.name(); }
    juce::File home() const { return home_.getFile(); }
    juce::String run (const juce::StringArray& command) const { return kit::runOnDisplay (display(), command); }

    // The X id of the top-level window with this title; empty when there is none.
    juce::String window (const juce::String& title) const { return kit::findWindowNamed (display(), title).id; }

    // Until the window with this title is on screen (made and mapped).
    bool waitForWindow (const juce::String& title) const
    {
        return kit::pollUntil ([&] {
            nudge();
            return kit::isViewable (display(), window (title));
        });
    }

    // Until no window has this title.
    bool waitForNoWindow (const juce::String& title) const
    {
        return kit::pollUntil ([&] {
            nudge();
            return window (title).isEmpty();
        });
    }

    // The pointer moves a pixel over the app's title bar, as a user's hand
    // does while waiting: the app's X connection may hold a key or a click
    // in a queue it read ahead, which it handles when something new comes in.
    void nudge() const
    {
        const auto id = window ("ZIB Velka");
        if (id.isNotEmpty())
            run ({ "xdotool", "mousemove", "--window", id, juce::String (300 + (++nudges_ % 2)), "14" });
    }

    // Whether a window with this title shows up within the time: for what
    // must not come, which no condition can tell has had its chance.
    bool windowComesWithin (const juce::String& title, int observeMs) const
    {
        return kit::pollUntil ([&] { return window (title).isNotEmpty(); }, observeMs);
    }

    // Until the window with this title has the keys: the window manager
    // gives them to a window it has mapped a while after, and keys typed
    // before then go to the window that had them.
    bool waitForKeys (const juce::String& title) const
    {
        return kit::pollUntil ([&] { return kit::hasInputFocus (display(), window (title)); });
    }

    // The session the app keeps in its settings file (JUCE's "filterState").
    bool settingsHoldASession() const { return settingsFile().loadFileAsString().contains ("name=\"filterState\""); }

    // Options, then the menu's last item ("Reset to default state"), by key.
    // The menu takes keys from its own window's, once it is up.
    juce::String chooseReset() const
    {
        if (! waitForKeys ("ZIB Velka"))
            return "the app's window did not get the keys";
        const auto id = window ("ZIB Velka");
        // JUCE's window draws its own title bar: the button sits at (8, 6) in it.
        run ({ "xdotool", "mousemove", "--window", id, "30", "14", "click", "1" });
        if (! waitForWindow ("menu"))
            return "the Options menu did not open";
        run ({ "xdotool", "key", "--delay", "80", "Up", "Return" });
        return {};
    }

    void press (const juce::String& key) const { run ({ "xdotool", "key", key }); }

    // The window as import captures it, into the test output at 1x and 2x;
    // captured again until it is drawn (not one flat colour), since it
    // shows a while before it paints.
    juce::Image capture (const juce::String& title, const juce::String& render) const
    {
        const auto shot = home().getChildFile ("capture.png");
        juce::Image image;
        kit::pollUntil ([&] {
            shot.deleteFile();
            run ({ "import", "-window", window (title), shot.getFullPathName() });
            image = juce::ImageFileFormat::loadFrom (shot);
            return image.isValid() && isDrawn (image);
        });
        if (image.isValid())
        {
            juce::ImageComponent shown;
            shown.setImage (image);
            shown.setBounds (image.getBounds());
            kit::renderToTestOutput (shown, render);
        }
        return image;
    }

private:
    juce::File settingsFile() const { return home().getChildFile (".config/ZIB Velka.settings"); }

    // A session saved as the app saves one on quitting, for the app to start from.
    void seedSettings() const
    {
        auto options = zib::velka::standalone_settings::options ("ZIB Velka");
        options.millisecondsBeforeSaving = -1;
        settingsFile().getParentDirectory().createDirectory();
        juce::PropertiesFile settings (settingsFile(), options);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.saveIfNeeded();
    }

    static bool isDrawn (const juce::Image& image)
    {
        const auto corner = image.getPixelAt (2, 2);
        int differing = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                differing += image.getPixelAt (x, y) != corner ? 1 : 0;
        return differing > 100;
    }

    zib::test::PrivateDesktop desktop_;
    juce::TemporaryFile home_;
    mutable int nudges_ = 0;
    juce::ChildProcess app_;
    bool started_ = false;
};
} // namespace

TEST (StandaloneReset, AsksFirstKeepsTheSessionOnEscapeAndSaysNothingOfAudioThatWorks)
{
    ASSERT_TRUE (kit::toolExists ("xdotool"));
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ASSERT_TRUE (kit::toolExists ("import"));
    ResetScene app;
    ASSERT_TRUE (app.display().isNotEmpty()) << "Xvfb and openbox (scripts/setup-deps.sh) must start";
    ASSERT_TRUE (app.running());
    ASSERT_TRUE (app.waitForWindow ("ZIB Velka")) << "the app's window did not show";
    ASSERT_TRUE (app.waitForKeys ("ZIB Velka")) << "the app's window did not get the keys";
    // Its start-up notices come as it shows: none says audio failed.
    ASSERT_FALSE (app.windowComesWithin (kNoAudio, 2000)) << "the null device opened: audio works";
    ASSERT_TRUE (app.settingsHoldASession());

    // The question, before anything is reset.
    const auto chosen = app.chooseReset();
    ASSERT_TRUE (chosen.isEmpty()) << chosen;
    ASSERT_TRUE (app.waitForWindow (kQuestion)) << "no question: " << app.run ({ "xwininfo", "-root", "-tree" });
    EXPECT_TRUE (app.settingsHoldASession()) << "reset before the answer";
    const auto question = app.capture (kQuestion, "plugin/standalone_reset_question");
    ASSERT_TRUE (question.isValid());
    // Tied to the app's window, in front of it.
    EXPECT_TRUE (app.run ({ "xprop", "-id", app.window (kQuestion), "WM_TRANSIENT_FOR" }).contains ("window id"));
    // In the theme the app starts on (the same start-up here gives its colours).
    zib::velka::installVelkaThemeSeams();
    ZibDesign::setActiveTheme (std::string (ZibDesign::activeThemeId()), nullptr);
    const auto surface = question.getPixelAt (5, question.getHeight() / 2); // left of the text
    EXPECT_TRUE (kit::sameColour (surface.withAlpha (1.0f), ZIBColors::COLOR_SURFACE, 2)) << surface.toDisplayString (false);

    // Escape: nothing happens. A reset would reach the settings file one
    // save later: that long, and a margin, is watched.
    ASSERT_TRUE (app.waitForKeys (kQuestion)) << "the question did not get the keys";
    app.press ("Escape");
    ASSERT_TRUE (app.waitForNoWindow (kQuestion)) << "the question did not close after Escape";
    EXPECT_FALSE (app.windowComesWithin (kNoAudio, kSettingsSaveMs + 1500)) << "a failure claimed that did not happen";
    EXPECT_TRUE (app.settingsHoldASession()) << "reset although the question was cancelled";

    // Confirmed with Return: the session is reset, and audio still works.
    const auto chosenAgain = app.chooseReset();
    ASSERT_TRUE (chosenAgain.isEmpty()) << chosenAgain;
    ASSERT_TRUE (app.waitForWindow (kQuestion)) << "no question the second time";
    ASSERT_TRUE (app.waitForKeys (kQuestion)) << "the question did not get the keys";
    app.press ("Return");
    ASSERT_TRUE (app.waitForNoWindow (kQuestion)) << "the question did not close after Return";
    EXPECT_TRUE (kit::pollUntil ([&] { return ! app.settingsHoldASession(); })) << "not reset";
    EXPECT_FALSE (app.windowComesWithin (kNoAudio, 3000)) << "a failure claimed that did not happen";
    app.capture ("ZIB Velka", "plugin/standalone_after_reset");
    EXPECT_TRUE (app.running());
}
