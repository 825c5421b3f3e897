#include "support/JuceTestEnvironment.h"

#include "support/WidgetTestKit.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

namespace
{
// Whether the descriptor is a connection to an X server (its socket's peer
// is one of the servers' sockets).
bool isXConnection (int fd)
{
    sockaddr_un peer {};
    socklen_t length = sizeof (peer);
    if (::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX
        || length <= offsetof (sockaddr_un, sun_path) + 1)
        return false;
    // An abstract address starts with a zero byte.
    const std::string_view path (peer.sun_path + 1, length - offsetof (sockaddr_un, sun_path) - 1);
    return path.find (".X11-unix/X") != std::string_view::npos;
}

// This process's own connection to the display, as JUCE registered it with
// its message loop (a hosted plug-in's, registered later, is not one).
std::vector<int>& ownXConnections()
{
    static std::vector<int> fds;
    return fds;
}

class JuceTestEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        {
            // Before JUCE reads the display's atoms: windows of the plug-in's
            // own (the pack offer) wait for a window manager, and the tests'
            // display has none.
            const velka::test::WindowManagerAtoms atoms { "WM_STATE" };
            juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            // JUCE's own connection, which holds the name from here on.
            juce::Desktop::getInstance();
        }
        // Any test may open a window (an alert posted by the code under test
        // included): on a display without a window manager its X errors
        // must not end the process.
        velka::test::ignoreXErrors();
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (isXConnection (fd))
                ownXConnections().push_back (fd);
    }
    void TearDown() override { juce_.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};

// A modal window that a test left open (a prompt the code under test posted)
// is dismissed when the test ends, so it never reaches the next test.
class ModalSweeper final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        if (modal == nullptr || modal->getNumModalComponents() == 0)
            return;
        for (int i = modal->getNumModalComponents(); --i >= 0;)
            if (auto* c = modal->getModalComponent (i))
                c->exitModalState (0);
        // Their callbacks and deletions run from the message loop.
        for (int i = 0; i < 100 && modal->getNumModalComponents() > 0; ++i)
            zib::test::pumpMessages (5);
        zib::test::pumpMessages (5);
    }
};

// Registered before main runs; GoogleTest owns and deletes them.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment());
[[maybe_unused]] auto* const sweeper = [] {
    auto* listener = new ModalSweeper();
    ::testing::UnitTest::GetInstance()->listeners().Append (listener);
    return listener;
}();
} // namespace

namespace juce
{
// JUCE's Linux message loop step (modal loops, and with them
// runDispatchLoopUntil, are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Xlib reads the events that have come in ahead into a queue of its own
// whenever a call waits for the server's reply (JUCE asks the server who has
// the focus that way). The message loop wakes for a connection only when it
// has something new to read, so events queued so would wait for the next
// one to arrive: a key typed, a focus change. The connection's handler is
// run here every turn; it returns at once when nothing is queued.
void handleQueuedXEvents()
{
    for (const int fd : ownXConnections())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}
} // namespace

namespace zib::test
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        handleQueuedXEvents();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace zib::test
