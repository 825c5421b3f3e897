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

constexpr int kWaitMs = 15000;
constexpr int kPollMs = 200;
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
    bool waitForWindow (const juce::String& title, bool shown, int waitMs = kWaitMs) const
    {
        for (int waited = 0; waited < waitMs; waited += kPollMs)
        {
            if (window (title).isNotEmpty() == shown)
                return true;
            juce::Thread::sleep (kPollMs);
        }
        return window (title).isNotEmpty() == shown;
    }

    // The session the app keeps in its settings file (JUCE's "filterState").
    bool settingsHoldASession() const { return settingsFile().loadFileAsString().contains ("name=\"filterState\""); }

    // Options, then the menu's last item ("Reset to default state"), by key.
    void chooseReset() const
    {
        const auto id = window ("ZIB Velka");
        // JUCE's window draws its own title bar: the button sits at (8, 6) in it.
        run ({ "xdotool", "mousemove", "--window", id, "30", "14", "click", "1" });
        juce::Thread::sleep (600);
        run ({ "xdotool", "key", "--delay", "80", "Up", "Return" });
    }

    void press (const juce::String& key) const { run ({ "xdotool", "key", key }); }

    // The window as import captures it, into the test output at 1x and 2x.
    juce::Image capture (const juce::String& title, const juce::String& render) const
    {
        const auto shot = home().getChildFile ("capture.png");
        run ({ "import", "-window", window (title), shot.getFullPathName() });
        const auto image = juce::ImageFileFormat::loadFrom (shot);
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

    zib::test::PrivateDesktop desktop_;
    juce::TemporaryFile home_;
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
    ASSERT_TRUE (app.waitForWindow ("ZIB Velka", true));
    juce::Thread::sleep (2000); // sized, drawn, its start-up notices posted
    ASSERT_TRUE (app.window (kNoAudio).isEmpty()) << "the null device opened: audio works";
    ASSERT_TRUE (app.settingsHoldASession());

    // The question, before anything is reset.
    app.chooseReset();
    ASSERT_TRUE (app.waitForWindow (kQuestion, true)) << "no question: " << app.run ({ "xwininfo", "-root", "-tree" });
    EXPECT_TRUE (app.settingsHoldASession()) << "reset before the answer";
    juce::Thread::sleep (500); // drawn
    const auto question = app.capture (kQuestion, "plugin/standalone_reset_question");
    ASSERT_TRUE (question.isValid());
    // Tied to the app's window, in front of it.
    EXPECT_TRUE (app.run ({ "xprop", "-id", app.window (kQuestion), "WM_TRANSIENT_FOR" }).contains ("window id"));
    // In the theme the app starts on (the same start-up here gives its colours).
    zib::velka::installVelkaThemeSeams();
    ZibDesign::setActiveTheme (std::string (ZibDesign::activeThemeId()), nullptr);
    const auto surface = question.getPixelAt (5, question.getHeight() / 2); // left of the text
    EXPECT_TRUE (kit::sameColour (surface.withAlpha (1.0f), ZIBColors::COLOR_SURFACE, 2)) << surface.toDisplayString (false);

    // Escape: nothing happens.
    app.press ("Escape");
    ASSERT_TRUE (app.waitForWindow (kQuestion, false));
    juce::Thread::sleep (kSettingsSaveMs + 1500);
    EXPECT_TRUE (app.settingsHoldASession()) << "reset although the question was cancelled";
    EXPECT_TRUE (app.window (kNoAudio).isEmpty());

    // Confirmed with Return: the session is reset, and audio still works.
    app.chooseReset();
    ASSERT_TRUE (app.waitForWindow (kQuestion, true));
    juce::Thread::sleep (300);
    app.press ("Return");
    ASSERT_TRUE (app.waitForWindow (kQuestion, false));
    for (int waited = 0; waited < kSettingsSaveMs + 5000 && app.settingsHoldASession(); waited += kPollMs)
        juce::Thread::sleep (kPollMs);
    EXPECT_FALSE (app.settingsHoldASession()) << "not reset";
    EXPECT_FALSE (app.waitForWindow (kNoAudio, true, 3000)) << "a failure claimed that did not happen";
    app.capture ("ZIB Velka", "plugin/standalone_after_reset");
    EXPECT_TRUE (app.running());
}
