// Windows embedded in other programs' windows (a plug-in's editor in a
// host's window) know where they are on the screen, each on its own: two of
// them in two host windows at different places, framed by a window manager,
// report the screen position the X server gives their windows, whichever was
// read last, whichever host window moved. JUCE alone, no product code: it
// runs in a child process on an X display of its own, with openbox on it.

#include "support/ChildRun.h"
#include "support/HostedWindow.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace
{
using namespace zib::test;
using velka::test::HostedWindow;

constexpr const char* kChildRunVariable = "VELKA_EMBEDDED_POSITION_CHILD_RUN";

// Whether each embedded window reports the place the X server gives it.
bool positionsTrue (XDesk& desk, HostedWindow& a, HostedWindow& b)
{
    for (auto* window : { &a, &b })
    {
        const auto onServer = desk.screenPosition (window->embeddedWindow());
        if (! onServer.has_value() || window->embedded.getScreenPosition() != *onServer)
            return false;
    }
    return true;
}

void expectTruePositions (XDesk& desk, HostedWindow& a, HostedWindow& b, const std::string& when)
{
    SCOPED_TRACE (when);
    // JUCE reads the place from the events the pointer brings: on a loaded
    // machine they come a while after the pointer moved.
    velka::test::pumpUntil ([&] { return positionsTrue (desk, a, b); });
    for (auto* window : { &a, &b })
    {
        const auto onServer = desk.screenPosition (window->embeddedWindow());
        ASSERT_TRUE (onServer.has_value());
        EXPECT_EQ (window->embedded.getScreenPosition(), *onServer) << window->host.getName();
        // What JUCE converts through the same position: a point of the window maps back into it.
        EXPECT_EQ (window->embedded.getLocalPoint (nullptr, *onServer + juce::Point<int> { 5, 7 }), (juce::Point<int> { 5, 7 }))
            << window->host.getName();
    }
}

// Until the window manager has put the host window at place and the X server
// has it where its peer says. Asked again while it has not: on a loaded
// machine a window manager busy framing it may put it where it likes, and
// JUCE may read its place halfway through and never again.
bool settled (XDesk& desk, HostedWindow& window, juce::Point<int> place)
{
    return velka::test::pumpUntil ([&] { return desk.settledAt (window.host, place); });
}

// The pointer entering a window is what makes an embedded window read where it is.
void enter (XDesk& desk, HostedWindow& window)
{
    if (const auto at = desk.screenPosition (window.embeddedWindow()))
        desk.moveTo (*at + juce::Point<int> { 40, 40 });
    pumpMessages (300);
}

void recordDesk (XDesk& desk, HostedWindow& a, HostedWindow& b, const juce::String& name)
{
    desk.record (a.host.getScreenBounds().getUnion (b.host.getScreenBounds()).expanded (30), "ui/embedded_windows_" + name);
}

void embeddedWindowsKnowTheirOwnPlace()
{
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";
    HostedWindow a ("A", juce::Colours::orange, { 60, 80, 400, 300 });
    ASSERT_TRUE (settled (desk, a, { 60, 80 })) << "the window manager did not place A: " << desk.describeWindow (a.host);
    HostedWindow b ("B", juce::Colours::teal, { 700, 420, 400, 300 });
    ASSERT_TRUE (settled (desk, b, { 700, 420 })) << "the window manager did not place B: " << desk.describeWindow (b.host);
    ASSERT_NE (desk.screenPosition (a.embeddedWindow()), desk.screenPosition (b.embeddedWindow()));
    recordDesk (desk, a, b, "opened");

    // Each reads its place when the pointer comes in (JUCE's embedded windows
    // are not told when a window manager moves their host): B reads last.
    enter (desk, a);
    enter (desk, b);
    expectTruePositions (desk, a, b, "pointer in A, then in B");
    enter (desk, a);
    expectTruePositions (desk, a, b, "pointer back in A");

    // A host window moved: its window reads its new place when the pointer comes in.
    a.host.setTopLeftPosition (300, 500);
    ASSERT_TRUE (settled (desk, a, { 300, 500 })) << "the window manager did not move A: " << desk.describeWindow (a.host);
    enter (desk, a);
    expectTruePositions (desk, a, b, "A moved, pointer in A");
    b.host.setTopLeftPosition (900, 60);
    ASSERT_TRUE (settled (desk, b, { 900, 60 })) << "the window manager did not move B: " << desk.describeWindow (b.host);
    enter (desk, b);
    expectTruePositions (desk, a, b, "B moved, pointer in B");
    enter (desk, a);
    expectTruePositions (desk, a, b, "pointer in A after both moved");
    recordDesk (desk, a, b, "moved");
}

const bool kRegistered = registerChildTest (kChildRunVariable, "EmbeddedWindowPosition", "EmbeddedWindowsKnowTheirOwnPlace", __FILE__,
                                            __LINE__, embeddedWindowsKnowTheirOwnPlace);

TEST (EmbeddedWindowPosition, ChildRunEmbeddedWindowsKnowTheirOwnPlace)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable, "EmbeddedWindowPosition.EmbeddedWindowsKnowTheirOwnPlace");
}
} // namespace
