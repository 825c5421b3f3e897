// The plug-in's window inside a host's window, as hosts on Linux show it (the
// VST3 test host embeds the editor's X window in one of its own), under a
// window manager and driven through the X server as a user drives it: a
// click on the search field and what is typed then reach the field (the
// sound list filters); after a press on a control that takes no keys, a key
// the window has no use for (Ctrl+S, Space) reaches the host's window
// around it, and one it uses (Ctrl+Z, its undo) stays with it. Runs in a
// child process on an X display of its own, with openbox on it.

#include "plugin/ProcessorTestKit.h"
#include "support/ChildRun.h"
#include "support/EditorLayout.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/RealKeys.h"
#include "support/Vst3TestHost.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_KEYS_IN_A_HOST_WINDOW_CHILD_RUN";

// Where the window's controls are, in editor coordinates: read from an
// editor of this process laid out at the plug-in's size (the same code).
struct Layout
{
    juce::Point<int> libraryTab, searchField, ringDisplay;
    // The sound list's first row, a few pixels in from its edges.
    juce::Rectangle<int> firstRow;

    static Layout at (juce::Point<int> size)
    {
        return readEditorAt (size, [] (zib::velka::DrumPluginEditor& editor) {
            auto& w = editor.window();
            const auto area = [&editor] (juce::Component& c, juce::Rectangle<int> r) { return editor.getLocalArea (&c, r); };
            auto& list = w.library.soundList();
            return Layout { area (w.tabs, w.tabs.segmentBounds (0).toNearestInt()).getCentre(),
                            area (w.library.searchField(), w.library.searchField().getLocalBounds()).getCentre(),
                            area (w.ringDisplay, w.ringDisplay.getLocalBounds()).getCentre(),
                            area (list, { 0, 0, list.getWidth(), list.getRowHeight() }).reduced (4) };
        });
    }
};

// Whether every pixel of the image has one colour: an empty stretch of the list.
bool oneColour (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! velka::test::sameColour (image.getPixelAt (x, y), first, 4))
                return false;
    return true;
}

void typedTextReachesTheFieldAndTheRestTheHost()
{
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";
    PackFolder pack;
    pack.add ("kick.wav", 12000);
    Vst3TestHost host;
    const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    host.prepare (kTestRate, kTestBlock);
    ASSERT_NE (host.openEditor(), nullptr);
    auto& frame = *host.editorWindow();
    const juce::Point<int> place { 40, 40 };
    frame.setTopLeftPosition (place.x, place.y);
    const auto editorArea = [&frame] { return frame.getContentComponent()->getScreenBounds(); };
    ASSERT_TRUE (velka::test::pumpUntil ([&] {
        return desk.settledAt (frame, place) && desk.windowAt (editorArea().getCentre()) == editorArea();
    })) << desk.describeWindow (frame);
    const auto layout = Layout::at (editorArea().getBottomRight() - editorArea().getPosition());
    const auto onScreen = [&] (juce::Point<int> inEditor) { return editorArea().getPosition() + inEditor; };
    const auto listShown = [&] { return desk.grab (layout.firstRow + editorArea().getPosition()); };

    // The host's window the plug-in's sits in: what a host hears of its keys arrives there.
    auto* embedding = velka::test::findChild<juce::XEmbedComponent> (frame);
    ASSERT_NE (embedding, nullptr);
    desk.watchKeys (embedding->getHostWindowID());
    const auto hostHeard = [&desk] (const char* keyName, bool withControl) {
        const auto code = desk.keycodeOf (keyName);
        for (const auto& key : desk.keysArrived())
            if (key.press && key.keycode == code && ((key.state & Xlib::kControlMask) != 0) == withControl)
                return true;
        return false;
    };

    desk.click (onScreen (layout.libraryTab));
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! oneColour (listShown()); })) << "the Library page shows the pack's sound";
    desk.click (onScreen (layout.searchField));
    pumpMessages (200);
    desk.keysArrived();
    EXPECT_TRUE (velka::test::pressRealKeys ({ "z", "z", "z" }));
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return oneColour (listShown()); }))
        << "what was typed after a click on the search field did not filter the list";
    EXPECT_FALSE (hostHeard ("z", false)) << "the field's letters went to the host";
    desk.record (editorArea(), "plugin/keys_in_a_host_window_search_typed");
    EXPECT_TRUE (velka::test::pressRealKeys ({ "BackSpace", "BackSpace", "BackSpace" }));
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return ! oneColour (listShown()); })) << "Backspace did not empty the search field";

    // A press on the ring display, which takes no keys: the window has them.
    desk.click (onScreen (layout.ringDisplay));
    pumpMessages (200);
    struct Case
    {
        const char* typed;
        const char* key;
        bool withControl;
        bool toHost;
    };
    const Case cases[] = {
        { "ctrl+s", "s", true, true },
        { "space", "space", false, true },
        { "ctrl+z", "z", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        desk.keysArrived();
        EXPECT_TRUE (velka::test::pressRealKey (c.typed));
        pumpMessages (200);
        EXPECT_EQ (hostHeard (c.key, c.withControl), c.toHost);
    }
    desk.record (editorArea(), "plugin/keys_in_a_host_window_after_host_keys");
}

const bool kRegistered = registerChildTest (kChildRunVariable, "KeysInAHostWindow", "TypedTextReachesTheFieldAndTheRestTheHost", __FILE__,
                                            __LINE__, typedTextReachesTheFieldAndTheRestTheHost);

TEST (KeysInAHostWindow, ChildRunTypedTextReachesTheFieldAndTheRestTheHost)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable, "KeysInAHostWindow.TypedTextReachesTheFieldAndTheRestTheHost",
                                       "1920x1200x24");
}
} // namespace
