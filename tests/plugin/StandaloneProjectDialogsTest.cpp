// The Standalone's project buttons open a menu, and its choice a file
// chooser: once a project is saved under a name typed into it, or loaded
// by its name, Ctrl+Z and Ctrl+Y reach the window, as after every other
// dialog, with no click in the window first. On a desktop with a window
// manager, which gives the menu's own window the keys while it is up, with
// real clicks and keys.

#include "StandaloneScene.h"

#include <gtest/gtest.h>

namespace
{
namespace kit = velka::test;

const juce::Rectangle<int> kRedoWords { 1122, 40, 42, 16 };
const juce::Rectangle<int> kUndoWords { 1052, 40, 42, 16 };
const juce::Point<int> kSaveProject { 1241, 48 }, kLoadProject { 1356, 48 };
const juce::Point<int> kInnerRingFirst { 706, 124 }, kOuterRingFirst { 771, 124 };

TEST (StandaloneProjectDialogs, UndoAndRedoKeysReachTheWindowOnceAProjectIsSavedOrLoaded)
{
    ASSERT_TRUE (kit::toolExists ("xdotool"));
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ASSERT_TRUE (kit::toolExists ("import"));
    kit::StandaloneScene app;
    ASSERT_TRUE (app.display().isNotEmpty()) << "Xvfb and openbox (scripts/setup-deps.sh) must start";
    ASSERT_TRUE (app.running());
    ASSERT_TRUE (app.waitForWindow ("ZIB Velka")) << "the app's window did not show";
    ASSERT_TRUE (app.waitForKeys ("ZIB Velka")) << "the app's window did not get the keys";

    // A step: the outer ring first (or, when the window's first second took
    // that in as its start-up, the inner again).
    const auto undoOff = app.shows (kUndoWords);
    int clicks = 0;
    ASSERT_TRUE (kit::pollUntil ([&] {
        const auto at = clicks++ % 2 == 0 ? kOuterRingFirst : kInnerRingFirst;
        app.clickOnDesign (at.x, at.y);
        return kit::pollUntil ([&] { return ! kit::samePixels (app.shows (kUndoWords), undoOff); }, 2000);
    })) << "the clicks made no step";

    struct Dialog
    {
        const char* name;
        juce::Point<int> button;
        const char* typed;
    };
    for (const auto& dialog : { Dialog { "Save Project", kSaveProject, "keys" }, Dialog { "Load Project", kLoadProject, "keys.zdrums" } })
    {
        SCOPED_TRACE (dialog.name);
        app.clickOnDesign (dialog.button.x, dialog.button.y);
        ASSERT_TRUE (app.waitForWindow ("menu")) << "the menu did not open";
        // Its first item, clicked; a menu takes no click in its first moments.
        const auto menu = kit::findWindowNamed (app.display(), "menu");
        ASSERT_TRUE (kit::pollUntil ([&] {
            juce::Thread::sleep (300);
            app.run ({ "xdotool", "mousemove", "--window", menu.id, "30", "12", "click", "1" });
            return kit::pollUntil ([&] { return app.window ("menu").isEmpty(); }, 1000);
        })) << "the menu's item took no click";
        juce::Thread::sleep (500); // the chooser opens after the menu has gone
        app.run ({ "xdotool", "type", "--delay", "60", dialog.typed });
        app.press ("Return");
        if (juce::String (dialog.name) == "Save Project")
        {
            ASSERT_TRUE (kit::pollUntil ([&] { return app.home().getChildFile ("pack/keys.zdrums").existsAsFile(); })) << "the project was not saved";
        }
        juce::Thread::sleep (500); // the chooser closes, and the project loads
        app.capture ("ZIB Velka", juce::String ("plugin/standalone_keys_after_") + juce::String (dialog.name).replaceCharacter (' ', '_'));

        const auto redoOff = app.shows (kRedoWords);
        app.press ("ctrl+z");
        EXPECT_TRUE (kit::pollUntil ([&] { return ! kit::samePixels (app.shows (kRedoWords), redoOff); }, 3000))
            << "Ctrl+Z did not reach the window: nothing to redo";
        app.press ("ctrl+y");
        EXPECT_TRUE (kit::pollUntil ([&] { return kit::samePixels (app.shows (kRedoWords), redoOff); }, 3000))
            << "Ctrl+Y did not reach the window: still something to redo";
    }
}
} // namespace
