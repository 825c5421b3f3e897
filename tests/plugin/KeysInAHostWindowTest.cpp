// The plug-in's window inside a host's window, as hosts on Linux show it (the
// VST3 test host embeds the editor's X window in one of its own), under a
// window manager and driven through the X server as a user drives it: a
// click on the search field and what is typed then reach the field (the
// sound list filters) and not the host; after a press on a control that
// takes no keys, a key the window has no use for (Ctrl+S, Space) reaches the
// host's window around it, its press and its release, and one it uses
// (Ctrl+Z, its undo) stays with it, both; a key the host sends in to the
// plug-in's window never comes back out to the host. Runs in a child process
// on an X display of its own, with openbox on it.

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
#include <vector>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_KEYS_IN_A_HOST_WINDOW_CHILD_RUN";
// Typed after the keys of a step: the window leaves it to the host, so once
// the host's window has its release, every key before it has been handled.
constexpr const char* kMarker = "F12";

// Where the window's controls are, in editor coordinates: read from an
// editor of this process laid out at the plug-in's size (the same code).
struct Layout
{
    juce::Point<int> libraryTab, searchField, ringDisplay;
    // The sound list's first row, a few pixels in from its edges.
    juce::Rectangle<int> firstRow;
    // A point inside the Library tab and one inside the Sampler tab, beside
    // their labels, and the fill a selected tab has there: which tab the
    // strip shows selected tells the page shown.
    juce::Point<int> libraryTabFill, samplerTabFill;
    juce::Colour selectedFill, unselectedFill;

    static Layout at (juce::Point<int> size)
    {
        return readEditorAt (size, [] (zib::velka::DrumPluginEditor& editor) {
            auto& w = editor.window();
            const auto area = [&editor] (juce::Component& c, juce::Rectangle<int> r) { return editor.getLocalArea (&c, r); };
            const auto besideLabel = [&] (int tab) {
                return area (w.tabs, w.tabs.segmentBounds (tab).toNearestInt()).getTopLeft() + juce::Point<int> { 4, 4 };
            };
            auto& list = w.library.soundList();
            Layout layout { area (w.tabs, w.tabs.segmentBounds (0).toNearestInt()).getCentre(),
                            area (w.library.searchField(), w.library.searchField().getLocalBounds()).getCentre(),
                            area (w.ringDisplay, w.ringDisplay.getLocalBounds()).getCentre(),
                            area (list, { 0, 0, list.getWidth(), list.getRowHeight() }).reduced (4),
                            besideLabel (0),
                            besideLabel (1),
                            {},
                            {} };
            // It opens on the Sampler page, as the plug-in's does.
            const auto shown = velka::test::render (editor);
            layout.selectedFill = shown.getPixelAt (layout.samplerTabFill.x, layout.samplerTabFill.y);
            layout.unselectedFill = shown.getPixelAt (layout.libraryTabFill.x, layout.libraryTabFill.y);
            return layout;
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

// The editor's X window inside the host's, as the test host shows it, and the
// keys the host's window around it hears.
class HostedEditor
{
public:
    HostedEditor (XDesk& desk, Vst3TestHost& host) : desk_ (desk), frame_ (*host.editorWindow()) {}

    juce::Rectangle<int> area() const { return frame_.getContentComponent()->getScreenBounds(); }
    juce::Point<int> onScreen (juce::Point<int> inEditor) const { return area().getPosition() + inEditor; }
    juce::Colour pixelAt (juce::Point<int> inEditor) const
    {
        const auto at = onScreen (inEditor);
        return desk_.grab ({ at.x, at.y, 1, 1 }).getPixelAt (0, 0);
    }

    // Where JUCE has the host's window the X server has it, and at each
    // corner of the editor a click reaches the plug-in's window: the window
    // manager shows the host's window at the editor's size a while after the
    // editor set it (it opens smaller), and a click outside the window
    // manager's frame goes to the desktop.
    bool shownWhole() const
    {
        auto* peer = frame_.getPeer();
        if (peer == nullptr || ! desk_.serverAgrees (*peer))
            return false;
        const auto editor = area();
        for (const auto corner :
             { editor.getTopLeft(), editor.getTopRight() - juce::Point<int> { 1, 0 }, editor.getBottomLeft() - juce::Point<int> { 0, 1 },
               editor.getBottomRight() - juce::Point<int> { 1, 1 } })
            if (desk_.windowAt (corner) != editor)
                return false;
        return true;
    }

    // The plug-in's own X window (once shown whole).
    unsigned long pluginWindow() const { return desk_.windowIdAt (area().getCentre()); }

    // A click once it reaches the plug-in's window at that point.
    void click (juce::Point<int> inEditor)
    {
        const auto at = onScreen (inEditor);
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return desk_.windowAt (at) == area(); })) << desk_.describeWindowAt (at);
        desk_.click (at);
    }

    // A click, then what a user waits for before typing: the X focus in the
    // plug-in's window (it takes it on a press, the window manager and the
    // host move it about meanwhile) and a moment for the rest of the click.
    void clickToType (juce::Point<int> inEditor)
    {
        const auto window = pluginWindow();
        click (inEditor);
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return desk_.focusedWindow() == window; })) << "the plug-in's window has no focus";
        pumpMessages (200);
    }

    // The keys typed through the X server, then the marker; what the host's
    // window heard of them (the marker's own events left out).
    std::vector<XDesk::Key> typed (juce::StringArray keys)
    {
        desk_.keysArrived();
        keys.add (kMarker);
        EXPECT_TRUE (velka::test::pressRealKeys (keys));
        return heardUpToMarker();
    }

    // Key events the host sent in to the plug-in's window itself, each
    // pressed and released, then the marker typed; what the host's window
    // heard of them.
    std::vector<XDesk::Key> sentIn (unsigned long pluginWindow, const std::vector<const char*>& keys)
    {
        desk_.keysArrived();
        for (const auto* key : keys)
        {
            desk_.sendKey (pluginWindow, key, true);
            desk_.sendKey (pluginWindow, key, false);
        }
        EXPECT_TRUE (velka::test::pressRealKey (kMarker));
        return heardUpToMarker();
    }

private:
    std::vector<XDesk::Key> heardUpToMarker()
    {
        const auto marker = desk_.keycodeOf (kMarker);
        std::vector<XDesk::Key> heard;
        const bool came = velka::test::pumpUntil ([&] {
            for (const auto& key : desk_.keysArrived())
                heard.push_back (key);
            return XDesk::strokesOf (heard, marker).releases > 0;
        });
        EXPECT_TRUE (came) << "the marker key did not reach the host's window";
        std::erase_if (heard, [marker] (const XDesk::Key& key) { return key.keycode == marker; });
        return heard;
    }

    XDesk& desk_;
    juce::DocumentWindow& frame_;
};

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
    // Where the window manager places it: a move asked of it now would come
    // through while the test clicks.
    HostedEditor editor (desk, host);
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return editor.shownWhole(); })) << desk.describeWindow (*host.editorWindow());
    const auto layout = Layout::at (editor.area().getBottomRight() - editor.area().getPosition());
    ASSERT_FALSE (velka::test::sameColour (layout.selectedFill, layout.unselectedFill, 4)) << "a selected tab looks like another";
    const auto listShown = [&] { return desk.grab (layout.firstRow + editor.area().getPosition()); };
    const auto libraryPageShown = [&] {
        return velka::test::sameColour (editor.pixelAt (layout.libraryTabFill), layout.selectedFill, 4)
               && ! velka::test::sameColour (editor.pixelAt (layout.samplerTabFill), layout.selectedFill, 4);
    };

    // The host's window the plug-in's sits in: what a host hears of its keys arrives there.
    auto* embedding = velka::test::findChild<juce::XEmbedComponent> (*host.editorWindow());
    ASSERT_NE (embedding, nullptr);
    desk.watchKeys (embedding->getHostWindowID());
    const auto none = XDesk::Strokes {};
    const auto once = XDesk::Strokes { 1, 1 };

    editor.click (layout.libraryTab);
    ASSERT_TRUE (velka::test::pumpUntil (libraryPageShown)) << "the click on the Library tab did not show the Library page";
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! oneColour (listShown()); })) << "the Library page shows the pack's sound";
    editor.clickToType (layout.searchField);
    const auto typedInField = editor.typed ({ "z", "z", "z" });
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return oneColour (listShown()); }))
        << "what was typed after a click on the search field did not filter the list";
    EXPECT_EQ (XDesk::strokesOf (typedInField, desk.keycodeOf ("z")), none) << "the field's letters went to the host";
    desk.record (editor.area(), "plugin/keys_in_a_host_window_search_typed");
    const auto erased = editor.typed ({ "BackSpace", "BackSpace", "BackSpace" });
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return ! oneColour (listShown()); })) << "Backspace did not empty the search field";
    EXPECT_EQ (XDesk::strokesOf (erased, desk.keycodeOf ("BackSpace")), none) << "the field's Backspace went to the host";

    // A press on the ring display, which takes no keys: the window has them.
    editor.clickToType (layout.ringDisplay);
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
        const auto heard = editor.typed ({ c.typed });
        const auto key = desk.keycodeOf (c.key);
        // The press and the release, or neither: a host that heard only one would see the key stuck.
        EXPECT_EQ (XDesk::strokesOf (heard, key), c.toHost ? once : none);
        // The press as typed, Control held or not (xdotool lets Control go before the key).
        if (c.toHost)
        {
            EXPECT_EQ (XDesk::strokesOf (heard, key, 0, c.withControl).presses, 1);
        }
    }

    // Keys the host sends in itself, as one handing its keys on to the plug-in
    // does: the window leaves these, and none comes back out.
    const auto pluginWindow = editor.pluginWindow();
    ASSERT_NE (pluginWindow, 0ul);
    ASSERT_NE (pluginWindow, embedding->getHostWindowID());
    const std::vector<const char*> sent { "space", "s" };
    const auto heard = editor.sentIn (pluginWindow, sent);
    for (const auto* key : sent)
        EXPECT_EQ (XDesk::strokesOf (heard, desk.keycodeOf (key)), none) << key << " sent in came back out to the host";
    desk.record (editor.area(), "plugin/keys_in_a_host_window_after_host_keys");
}

const bool kRegistered = registerChildTest (kChildRunVariable, "KeysInAHostWindow", "TypedTextReachesTheFieldAndTheRestTheHost", __FILE__,
                                            __LINE__, typedTextReachesTheFieldAndTheRestTheHost);

TEST (KeysInAHostWindow, ChildRunTypedTextReachesTheFieldAndTheRestTheHost)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable, "KeysInAHostWindow.TypedTextReachesTheFieldAndTheRestTheHost",
                                       "1920x1200x24");
}
} // namespace
