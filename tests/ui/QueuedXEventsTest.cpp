// Xlib reads every event that has come in whenever a call waits for the X
// server's reply, and keeps those events in a queue of its own: the
// connection then has nothing new to read. The message loop still handles
// them at once, in the app's own loop and through the calls a host makes for
// the connection, rather than when the next event happens to arrive (a click
// on a window's close button was lost so until someone touched the machine).

#include "support/WidgetTestKit.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct Presses final : juce::Component
{
    int count = 0;
    void mouseDown (const juce::MouseEvent&) override
    {
        ++count;
        repaint();
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (count) + (count == 1 ? " press" : " presses"), getLocalBounds(), juce::Justification::centred);
    }
};

// A click the X server sends while the message thread is busy, read ahead
// by a call that waits for a reply (where the pointer is) before the loop
// turns again.
void clickReadAhead (const juce::Component& window)
{
    const auto centre = window.getScreenBounds().getCentre();
    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (centre.x), juce::String (centre.y), "click", "1" }));
    ASSERT_TRUE (xdotool.waitForProcessToFinish (velka::test::kWaitCeilingMs));
    (void) juce::ModifierKeys::getCurrentModifiersRealtime();
}

TEST (QueuedXEvents, AClickReadAheadIsHandledWithoutAnotherEvent)
{
    ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool clicks (scripts/setup-deps.sh installs it)";
    Presses window;
    window.setBounds (100, 100, 200, 150);
    const velka::test::ScopedDesktopPeer peer (window);
    ASSERT_TRUE (velka::test::pumpUntil ([&window] { return window.isShowing(); }));
    velka::test::pump (200);

    // In a message, as a timer or a posted callback would run it.
    bool done = false;
    juce::MessageManager::callAsync ([&] {
        clickReadAhead (window);
        done = true;
    });
    ASSERT_TRUE (velka::test::pumpUntil ([&done] { return done; }));
    EXPECT_TRUE (velka::test::pumpUntil ([&window] { return window.count == 1; }, 3000)) << "the click waits in Xlib's queue";

    // And as a host drives a plug-in's loop: it calls back for each
    // descriptor with something new to read, here the posted message's.
    juce::MessageManager::callAsync ([&] { clickReadAhead (window); });
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    EXPECT_EQ (window.count, 2) << "the click waits in Xlib's queue after the host's calls";
    velka::test::renderToTestOutput (window, "ui/queued_x_events_window");
}
} // namespace
