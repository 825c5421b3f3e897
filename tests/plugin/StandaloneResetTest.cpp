// Options -> "Reset to default state" in the Standalone, on a desktop
// (Xvfb with openbox) where an audio device opens (ALSA's null device),
// driven with real clicks and keys: the reset asks first, in the theme's
// colours and tied to the app's window; Escape keeps the session; "Reset"
// (Return) replaces it; and no alert claims that no audio device could be
// opened, before or after.

#include "plugin/StandaloneSettings.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "StandaloneScene.h"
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

} // namespace

TEST (StandaloneReset, AsksFirstKeepsTheSessionOnEscapeAndSaysNothingOfAudioThatWorks)
{
    ASSERT_TRUE (kit::toolExists ("xdotool"));
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ASSERT_TRUE (kit::toolExists ("import"));
    velka::test::StandaloneScene app;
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
