// Xlib reads every event that has come in whenever a call waits for the X
// server's reply, and keeps those events in a queue of its own: the
// connection then has nothing new to read. The message loop still handles
// them at once, in the app's own loop and through a host's call for another
// descriptor with something to read, rather than when the next event happens
// to arrive (a click on a window's close button was lost so until someone
// touched the machine).

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <poll.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "support/WidgetTestKit.h"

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

// The message queue's descriptor: the one registered besides the X
// connection's, or -1 when there is not exactly one.
int messageDescriptor (int connection)
{
    auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
    fds.erase (std::remove (fds.begin(), fds.end(), connection), fds.end());
    return fds.size() == 1 ? fds.front() : -1;
}

bool hasInput (int fd)
{
    pollfd descriptor { fd, POLLIN, 0 };
    return ::poll (&descriptor, 1, 0) == 1 && (descriptor.revents & POLLIN) != 0;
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

    // And as a host drives a plug-in's loop: it calls back only for the
    // descriptor with something new to read, here the posted message's. The
    // X connection's has nothing new once its click is in Xlib's queue, so
    // the host never calls back for it.
    const int connection = ConnectionNumber (juce::XWindowSystem::getInstance()->getDisplay());
    const int messages = messageDescriptor (connection);
    ASSERT_GE (messages, 0) << "one descriptor besides the X connection's";
    juce::MessageManager::callAsync ([&] { clickReadAhead (window); });
    ASSERT_TRUE (hasInput (messages)) << "the posted message's descriptor has nothing to read";
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (messages);
    EXPECT_EQ (window.count, 2) << "the click waits in Xlib's queue after the host's call";
    velka::test::renderToTestOutput (window, "ui/queued_x_events_window");
}
} // namespace
