// The X requests the editor and its dialogs make about windows of the host
// and the window manager, made tolerant: asked about a window that has gone,
// they answer "none" and the host's error handler never hears of it; every
// other error still reaches that handler.

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <functional>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/WindowTreeWalks.h"
#include "support/WidgetTestKit.h"

namespace
{
// The host's error handler for the test's duration: it counts what reaches it.
class HostErrorHandler
{
public:
    HostErrorHandler() { previous_ = juce::X11Symbols::getInstance()->xSetErrorHandler (count); }
    ~HostErrorHandler() { juce::X11Symbols::getInstance()->xSetErrorHandler (previous_); }

    static inline int errors = 0;
    static inline unsigned char lastError = 0;

private:
    static int count (::Display*, XErrorEvent* error)
    {
        ++errors;
        lastError = error->error_code;
        return 0;
    }

    XErrorHandler previous_ = nullptr;
};

// A window that existed and has gone, as a frame the window manager dropped.
::Window goneWindow (::Display* display)
{
    velka::test::ScopedDisplayLock shown;
    juce::Component window;
    window.setBounds (0, 0, 40, 30);
    window.addToDesktop (0);
    const auto id = reinterpret_cast<::Window> (window.getWindowHandle());
    window.removeFromDesktop();
    juce::X11Symbols::getInstance()->xSync (display, False);
    return id;
}

TEST (WindowTreeWalks, RequestsAboutAGoneWindowStayFromTheHost)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    zib::velka::makeWindowTreeWalksTolerant();
    const auto gone = goneWindow (display);
    const auto root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
    const auto wmState = juce::X11Symbols::getInstance()->xInternAtom (display, "WM_STATE", False);
    auto& x11 = *juce::X11Symbols::getInstance();

    // Reads a property; true when it answered Success.
    auto readProperty = [&] (::Window window, Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const auto status = x11.xGetWindowProperty (display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                                    &items, &after, &data);
        if (data != nullptr)
            x11.xFree (data);
        return status == Success;
    };
    auto queryTree = [&] (::Window window) {
        ::Window rootOut = None, parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        const auto status = x11.xQueryTree (display, window, &rootOut, &parent, &children, &count);
        if (children != nullptr)
            x11.xFree (children);
        return status != 0;
    };

    struct Case
    {
        const char* what;
        std::function<bool()> request;
        bool answers;
        int hostErrors;
        unsigned char error;
    };
    const Case cases[] {
        { "properties of a gone window", [&] { return readProperty (gone, wmState); }, false, 0, 0 },
        { "the tree of a gone window", [&] { return queryTree (gone); }, false, 0, 0 },
        { "properties of the root", [&] { return readProperty (root, wmState); }, true, 0, 0 },
        { "the tree of the root", [&] { return queryTree (root); }, true, 0, 0 },
        // Not a window that went: the host hears of it as before.
        { "an atom that does not exist", [&] { return readProperty (root, static_cast<Atom> (0x7ffffff)); }, false, 1, BadAtom },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostErrorHandler host;
        HostErrorHandler::errors = 0;
        EXPECT_EQ (c.request(), c.answers);
        x11.xSync (display, False);
        EXPECT_EQ (HostErrorHandler::errors, c.hostErrors);
        if (c.hostErrors > 0)
        {
            EXPECT_EQ (HostErrorHandler::lastError, c.error);
        }
    }
}
} // namespace
