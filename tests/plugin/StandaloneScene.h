#pragma once

// The Standalone on a desktop of its own (Xvfb with openbox), where an audio
// device opens (ALSA's null device), from a home whose settings hold a
// session; driven with real clicks and keys, as a user drives it, and seen
// through captures of its window.

#include "plugin/StandaloneSettings.h"
#include "support/PrivateDesktop.h"
#include "support/StandaloneCapture.h"
#include "support/WidgetTestKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace velka::test
{
namespace kit = velka::test;

// JUCE's Standalone window draws its own border and title bar around the
// editor.
inline constexpr int kWindowBorder = 4, kWindowTitleBar = 26;

// A point of the window's 1440 x 932 design, in a Standalone window of that
// size as the editor scales the design into it.
inline juce::Point<int> onDesign (int windowWidth, int windowHeight, int x, int y)
{
    const int width = windowWidth - 2 * kWindowBorder, height = windowHeight - kWindowTitleBar - 2 * kWindowBorder;
    const double scale = std::min (width / 1440.0, height / 932.0);
    return { kWindowBorder + juce::roundToInt ((width - 1440.0 * scale) / 2.0 + x * scale),
             kWindowTitleBar + kWindowBorder + juce::roundToInt ((height - 932.0 * scale) / 2.0 + y * scale) };
}

// Whether two captures show the same pixels.
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// An ALSA configuration whose default device discards the sound: a device
// that opens on any machine, sound card or not.
constexpr const char* kNullAlsa = R"(pcm.!default {
    type null
    hint { show on description "Discards the sound" }
}
)";

// The Standalone on a desktop of its own (Xvfb with openbox), from a home of
// its own whose settings hold a session, driven as a user drives it.
class StandaloneScene
{
public:
    StandaloneScene()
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

    ~StandaloneScene()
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

    // A click on a point of the app's window's design.
    void clickOnDesign (int x, int y) const
    {
        const auto info = kit::findWindowNamed (display(), "ZIB Velka");
        const auto at = onDesign (info.width, info.height, x, y);
        run ({ "xdotool", "mousemove", "--window", info.id, juce::String (at.x), juce::String (at.y), "click", "1" });
    }

    // What the app's window shows in a rectangle of its design now (invalid
    // when it could not be captured).
    juce::Image shows (juce::Rectangle<int> design) const
    {
        const auto info = kit::findWindowNamed (display(), "ZIB Velka");
        const auto shot = home().getChildFile ("shows.png");
        shot.deleteFile();
        run ({ "import", "-window", info.id, shot.getFullPathName() });
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        if (! image.isValid())
            return {};
        const auto from = onDesign (info.width, info.height, design.getX(), design.getY());
        const auto to = onDesign (info.width, info.height, design.getRight(), design.getBottom());
        return image.getClippedImage ({ from.x, from.y, to.x - from.x, to.y - from.y });
    }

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
} // namespace velka::test
