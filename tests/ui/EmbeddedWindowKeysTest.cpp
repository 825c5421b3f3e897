// Keys in windows embedded in other programs' windows (plug-in editors in
// their hosts' windows), typed through the X server: a key the embedded
// window leaves goes on to the window it sits in, its press and its
// release; one it uses stays. Each embedded window keeps its own record of
// the keys it handed on: a key pressed in one and let go in another window
// (the focus moved while it was held) sends no later release on to a host
// whose window used that press. JUCE alone, no product code: it runs in a
// child process on an X display of its own, with openbox on it.

#include "support/ChildRun.h"
#include "support/HostedWindow.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
using namespace zib::test;
using velka::test::HostedWindow;

constexpr const char* kChildRunVariable = "VELKA_EMBEDDED_WINDOW_KEYS_CHILD_RUN";
// The key the strokes press, and the one that tells all before it was handled.
constexpr const char* kKey = "x";
constexpr const char* kMarker = "F12";
// Where the three windows go, apart from each other, and their size.
constexpr juce::Point<int> kPlaceA { 60, 80 }, kPlaceB { 700, 80 }, kPlaceC { 60, 520 };
constexpr int kWidth = 400, kHeight = 300;

// Whether the windows use the key or leave it, as an editor's control does.
// Every window of the process asks it: JUCE's keyboard focus, which picks the
// component that decides, is one for the whole process and may lag the X
// focus, so a key in one window may be put to a component of another.
struct KeyUse : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return used && key.getTextCharacter() == kKey[0]; }
    bool used = false;
};

// A window of its own on the desktop, nothing embedded in it.
struct PlainWindow : juce::DocumentWindow
{
    PlainWindow (juce::Rectangle<int> place, KeyUse& keyUse) : juce::DocumentWindow ("C", juce::Colours::darkgrey, closeButton)
    {
        addKeyListener (&keyUse);
        setUsingNativeTitleBar (true);
        setBounds (place);
        setVisible (true);
    }
    unsigned long xWindow() const { return XDesk::xWindowOf (*getPeer()); }
};

// Where a key held in an embedded window is let go: there, in the other
// embedded window, or in a window with nothing embedded.
enum class LetGo
{
    same,
    otherEditor,
    plainWindow
};

class Desk
{
public:
    XDesk x;
    KeyUse keyUse;
    HostedWindow a { "A", juce::Colours::orange, juce::Rectangle<int> (kWidth, kHeight).withPosition (kPlaceA), &keyUse };
    HostedWindow b { "B", juce::Colours::teal, juce::Rectangle<int> (kWidth, kHeight).withPosition (kPlaceB), &keyUse };
    PlainWindow c { juce::Rectangle<int> (kWidth, kHeight).withPosition (kPlaceC), keyUse };

    // Whether the three windows are where they were asked to be and the
    // size asked, and a click at the centre of each reaches it: the window
    // manager maps, places and focuses new windows a while after they open,
    // and may frame one at the size it had before it was asked for another
    // (JUCE then takes that size; it is asked again).
    bool settled()
    {
        return sized (a.host, kPlaceA) && sized (b.host, kPlaceB) && sized (c, kPlaceC) && x.settledAt (a.host, kPlaceA)
               && x.settledAt (b.host, kPlaceB) && x.settledAt (c, kPlaceC) && reachable (a.embeddedWindow())
               && reachable (b.embeddedWindow()) && reachable (c.xWindow());
    }

    // A text for a failure: where JUCE and the X server have the windows.
    juce::String describe()
    {
        juce::String text;
        for (auto [topLevel, window] : { std::pair<juce::Component*, unsigned long> { &a.host, a.embeddedWindow() },
                                         { &b.host, b.embeddedWindow() },
                                         { &c, c.xWindow() } })
            text << topLevel->getName() << ": " << x.describeWindow (*topLevel) << ", " << x.describeWindowAt (centreOf (window)) << "; ";
        return text;
    }

    // Whether a click at the window's centre reaches it.
    bool reachable (unsigned long window) { return x.windowIdAt (centreOf (window)) == window; }

    // Clicks the window once a click at its centre reaches it, and waits
    // until the X focus is in it: in the embedded window or the host's window
    // around it (keys reach the embedded one under the pointer either way).
    ::testing::AssertionResult clickInto (HostedWindow& window)
    {
        return clickInto (window.embeddedWindow(), window.host,
                          [&] (unsigned long focus) { return focus == window.embeddedWindow() || focus == window.hostWindow(); });
    }

    ::testing::AssertionResult clickInto (PlainWindow& window)
    {
        return clickInto (window.xWindow(), window, [&] (unsigned long focus) { return focus == window.xWindow(); });
    }

    // The keys the hosts' windows heard since the last call, up to a marker
    // key typed into A, which leaves it: every key typed before it had been
    // handled by the time the marker's release came through.
    std::vector<XDesk::Key> heardUpToMarker()
    {
        std::vector<XDesk::Key> heard;
        EXPECT_TRUE (clickInto (a));
        x.key (kMarker, true);
        x.key (kMarker, false);
        const auto marker = x.keycodeOf (kMarker);
        const bool came = velka::test::pumpUntil ([&] {
            for (const auto& key : x.keysArrived())
                heard.push_back (key);
            return XDesk::strokesOf (heard, marker, a.hostWindow()).releases > 0;
        });
        EXPECT_TRUE (came) << "the marker key did not reach A's host";
        return heard;
    }

private:
    bool sized (juce::Component& window, juce::Point<int> place)
    {
        if (window.getWidth() == kWidth && window.getHeight() == kHeight)
            return true;
        // Keyed by the peer: settledAt keeps its own time for the window.
        if (x.askedAgain (window.getPeer()))
            window.setBounds (juce::Rectangle<int> (kWidth, kHeight).withPosition (place));
        return false;
    }

    juce::Point<int> centreOf (unsigned long window) { return x.screenArea (window).value_or (juce::Rectangle<int>()).getCentre(); }

    ::testing::AssertionResult clickInto (unsigned long window, juce::Component& topLevel,
                                          const std::function<bool (unsigned long)>& focusIn)
    {
        if (! velka::test::pumpUntil ([&] { return reachable (window); }))
            return ::testing::AssertionFailure() << "a click does not reach " << topLevel.getName() << ": " << x.describeWindow (topLevel)
                                                 << ", " << x.describeWindowAt (centreOf (window));
        x.click (centreOf (window));
        if (velka::test::pumpUntil ([&] { return focusIn (x.focusedWindow()); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no focus in " << topLevel.getName() << " after a click";
    }
};

void keysGoWhereTheirPressWent()
{
    Desk desk;
    ASSERT_TRUE (desk.x.ready()) << "Xlib and XTest";
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return desk.settled(); }))
        << "the window manager did not place the three windows: " << desk.describe();
    // A key held while the focus moves sends no repeats: each stroke is one press and one release.
    desk.x.keyRepeat (false);
    desk.x.watchKeys (desk.a.hostWindow());
    desk.x.watchKeys (desk.b.hostWindow());
    desk.heardUpToMarker();

    // Strokes of the key in turn: pressed in one window, let go in the same
    // or another (clicked while the key was held); what each host heard of it.
    struct Stroke
    {
        const char* what;
        HostedWindow Desk::*pressedIn;
        bool used; // by the windows
        LetGo releasedIn;
        XDesk::Strokes heardByA, heardByB;
    };
    const Stroke strokes[] = {
        { "left in A", &Desk::a, false, LetGo::same, { 1, 1 }, {} },
        { "used in A", &Desk::a, true, LetGo::same, {}, {} },
        // B never had the press: its host hears nothing of the release.
        { "left in A, let go in B", &Desk::a, false, LetGo::otherEditor, { 1, 0 }, {} },
        { "used in B after that", &Desk::b, true, LetGo::same, {}, {} },
        // A's record of the last press (handed on, its release went to B) is past.
        { "used in A after that", &Desk::a, true, LetGo::same, {}, {} },
        { "left in A, let go in a plain window", &Desk::a, false, LetGo::plainWindow, { 1, 0 }, {} },
        { "used in B after that (a plain window)", &Desk::b, true, LetGo::same, {}, {} },
        { "left in B", &Desk::b, false, LetGo::same, {}, { 1, 1 } },
    };
    const auto moveFocus = [&desk] (LetGo where, HostedWindow& from) {
        switch (where)
        {
            case LetGo::otherEditor: return desk.clickInto (&from == &desk.a ? desk.b : desk.a);
            case LetGo::plainWindow: return desk.clickInto (desk.c);
            case LetGo::same: break;
        }
        return ::testing::AssertionSuccess();
    };
    const auto key = desk.x.keycodeOf (kKey);
    for (const auto& stroke : strokes)
    {
        SCOPED_TRACE (stroke.what);
        auto& pressedIn = desk.*stroke.pressedIn;
        desk.keyUse.used = stroke.used;
        ASSERT_TRUE (desk.clickInto (pressedIn));
        desk.x.key (kKey, true);
        ASSERT_TRUE (moveFocus (stroke.releasedIn, pressedIn));
        desk.x.key (kKey, false);
        const auto heard = desk.heardUpToMarker();
        EXPECT_EQ (XDesk::strokesOf (heard, key, desk.a.hostWindow()), stroke.heardByA) << "A's host";
        EXPECT_EQ (XDesk::strokesOf (heard, key, desk.b.hostWindow()), stroke.heardByB) << "B's host";
    }
    desk.x.record (desk.a.host.getScreenBounds().getUnion (desk.b.host.getScreenBounds()).getUnion (desk.c.getScreenBounds()).expanded (30),
                   "ui/embedded_window_keys");
}

const bool kRegistered =
    registerChildTest (kChildRunVariable, "EmbeddedWindowKeys", "KeysGoWhereTheirPressWent", __FILE__, __LINE__, keysGoWhereTheirPressWent);

TEST (EmbeddedWindowKeys, ChildRunKeysGoWhereTheirPressWent)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable, "EmbeddedWindowKeys.KeysGoWhereTheirPressWent");
}
} // namespace
