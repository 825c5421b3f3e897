// Keys in windows embedded in other programs' windows (plug-in editors in
// their hosts' windows), typed through the X server: a key the embedded
// window leaves goes on to the window it sits in, its press and its
// release; one it uses stays. Each embedded window keeps its own record of
// the keys it handed on: a key pressed in one and let go in another window
// (the focus moved while it was held) sends no later release on to a host
// whose window used that press. JUCE alone, no product code: it runs in a
// child process on an X display of its own, with openbox on it.

#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_EMBEDDED_WINDOW_KEYS_CHILD_RUN";
// The key the strokes press, and the one that tells all before it was handled.
constexpr const char* kKey = "x";
constexpr const char* kMarker = "F12";

// A window that uses the key or leaves it, as an editor's control does.
struct KeyWindow : juce::Component
{
    explicit KeyWindow (juce::Colour c) : colour (c)
    {
        setOpaque (true);
        setWantsKeyboardFocus (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    bool keyPressed (const juce::KeyPress& key) override { return usesKey && key.getTextCharacter() == kKey[0]; }

    juce::Colour colour;
    bool usesKey = false;
};

// A host's window with a window of its own embedded in it.
struct HostedWindow
{
    juce::DocumentWindow host;
    KeyWindow embedded;

    HostedWindow (const juce::String& name, juce::Colour colour, juce::Rectangle<int> place)
        : host (name, juce::Colours::black, juce::DocumentWindow::closeButton), embedded (colour)
    {
        host.setUsingNativeTitleBar (true);
        host.setBounds (place);
        host.setVisible (true);
        embedded.setBounds (24, 16, 300, 200);
        embedded.addToDesktop (0, host.getWindowHandle());
        embedded.setVisible (true);
    }

    ~HostedWindow() { embedded.removeFromDesktop(); }

    unsigned long hostWindow() const { return XDesk::xWindowOf (*host.getPeer()); }
    unsigned long embeddedWindow() const { return XDesk::xWindowOf (*embedded.getPeer()); }
    juce::Point<int> centre() const { return embedded.getScreenBounds().getCentre(); }
};

// A window of its own on the desktop, nothing embedded in it.
struct PlainWindow : juce::DocumentWindow
{
    explicit PlainWindow (juce::Rectangle<int> place) : juce::DocumentWindow ("C", juce::Colours::darkgrey, closeButton)
    {
        setUsingNativeTitleBar (true);
        setBounds (place);
        setVisible (true);
    }
    unsigned long xWindow() const { return XDesk::xWindowOf (*getPeer()); }
    juce::Point<int> centre() const { return getScreenBounds().getCentre(); }
};

// Where a key held in an embedded window is let go: there, in the other
// embedded window, or in a window with nothing embedded.
enum class LetGo
{
    same,
    otherEditor,
    plainWindow
};

bool settled (XDesk& desk, juce::Component& window)
{
    return velka::test::pumpUntil ([&] {
        auto* peer = window.getPeer();
        return peer != nullptr && desk.serverAgrees (*peer);
    });
}

class Desk
{
public:
    XDesk x;
    HostedWindow a { "A", juce::Colours::orange, { 60, 80, 400, 300 } };
    HostedWindow b { "B", juce::Colours::teal, { 700, 80, 400, 300 } };
    PlainWindow c { { 60, 520, 400, 300 } };

    // Clicks the window and waits until the X focus is in it (in the embedded
    // window or the host's window around it: keys reach the embedded one
    // under the pointer either way) and JUCE's focus with its window.
    ::testing::AssertionResult clickInto (HostedWindow& window)
    {
        x.click (window.centre());
        if (velka::test::pumpUntil ([&] {
                const auto focus = x.focusedWindow();
                return (focus == window.embeddedWindow() || focus == window.hostWindow()) && window.embedded.hasKeyboardFocus (false);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no focus in " << window.host.getName() << " after a click";
    }

    ::testing::AssertionResult clickInto (PlainWindow& window)
    {
        x.click (window.centre());
        if (velka::test::pumpUntil ([&] { return x.focusedWindow() == window.xWindow(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no focus in C after a click";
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
};

void keysGoWhereTheirPressWent()
{
    Desk desk;
    ASSERT_TRUE (desk.x.ready()) << "Xlib and XTest";
    for (juce::Component* window : { static_cast<juce::Component*> (&desk.a.host), static_cast<juce::Component*> (&desk.b.host),
                                     static_cast<juce::Component*> (&desk.c) })
    {
        ASSERT_TRUE (settled (desk.x, *window)) << "the window manager did not place " << window->getName();
    }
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
        bool used; // by the window it was pressed in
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
        pressedIn.embedded.usesKey = stroke.used;
        ASSERT_TRUE (desk.clickInto (pressedIn));
        desk.x.key (kKey, true);
        ASSERT_TRUE (moveFocus (stroke.releasedIn, pressedIn));
        desk.x.key (kKey, false);
        const auto heard = desk.heardUpToMarker();
        EXPECT_EQ (XDesk::strokesOf (heard, key, desk.a.hostWindow()), stroke.heardByA) << "A's host";
        EXPECT_EQ (XDesk::strokesOf (heard, key, desk.b.hostWindow()), stroke.heardByB) << "B's host";
        desk.a.embedded.usesKey = desk.b.embedded.usesKey = false;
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
