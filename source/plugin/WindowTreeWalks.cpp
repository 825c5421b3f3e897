#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/WindowTreeWalks.h"

namespace zib::velka
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr unsigned char kQueryTreeRequest = 15;   // X_QueryTree
constexpr unsigned char kGetPropertyRequest = 20; // X_GetProperty

using QueryTree = juce::X11Symbols::XQueryTree;
using GetProperty = juce::X11Symbols::XGetWindowProperty;
QueryTree serverQueryTree = nullptr;
GetProperty serverGetProperty = nullptr;

// The request being made (JUCE makes them under its display lock, one at a
// time) and the handler it displaced for its duration.
::Display* requestDisplay = nullptr;
unsigned long requestSerial = 0;
unsigned char requestCode = 0;
bool requestFoundNoWindow = false;
XErrorHandler displacedHandler = nullptr;

int keepGoneWindowFromHost (::Display* display, XErrorEvent* error)
{
    if (display == requestDisplay && error->serial == requestSerial && error->request_code == requestCode
        && error->error_code == BadWindow)
    {
        requestFoundNoWindow = true;
        return 0;
    }
    return displacedHandler != nullptr ? displacedHandler (display, error) : 0;
}

// Makes one round-trip request about a window that may have gone (its
// error, if any, arrives before the call returns); true when it had.
template <typename Request>
bool madeOnAWindowThatMayHaveGone (::Display* display, unsigned char code, Request&& request)
{
    auto& x11 = *juce::X11Symbols::getInstance();
    requestDisplay = display;
    requestSerial = NextRequest (display);
    requestCode = code;
    requestFoundNoWindow = false;
    displacedHandler = x11.xSetErrorHandler (keepGoneWindowFromHost);
    request();
    x11.xSetErrorHandler (displacedHandler);
    requestDisplay = nullptr;
    return requestFoundNoWindow;
}

Status queryTreeOfAWindowThatMayHaveGone (::Display* display, ::Window window, ::Window* root, ::Window* parent,
                                          ::Window** children, unsigned int* count)
{
    Status status = 0;
    const bool gone = madeOnAWindowThatMayHaveGone (display, kQueryTreeRequest, [&] {
        status = serverQueryTree (display, window, root, parent, children, count);
    });
    return gone ? 0 : status;
}

// A window gone answers BadWindow, and nothing is read.
int getPropertyOfAWindowThatMayHaveGone (::Display* display, ::Window window, Atom property, long offset, long length,
                                         Bool remove, Atom type, Atom* actualType, int* actualFormat, unsigned long* items,
                                         unsigned long* bytesAfter, unsigned char** data)
{
    int status = Success;
    const bool gone = madeOnAWindowThatMayHaveGone (display, kGetPropertyRequest, [&] {
        status = serverGetProperty (display, window, property, offset, length, remove, type, actualType, actualFormat,
                                    items, bytesAfter, data);
    });
    return gone ? BadWindow : status;
}
} // namespace

void makeWindowTreeWalksTolerant()
{
    // The symbols are loaded when JUCE opens the display (again after it
    // closed it); without X they are not there.
    juce::XWindowSystem::getInstance();
    auto* x11 = juce::X11Symbols::getInstanceWithoutCreating();
    if (x11 == nullptr)
        return;
    if (x11->xQueryTree != queryTreeOfAWindowThatMayHaveGone)
    {
        serverQueryTree = x11->xQueryTree;
        x11->xQueryTree = queryTreeOfAWindowThatMayHaveGone;
    }
    if (x11->xGetWindowProperty != getPropertyOfAWindowThatMayHaveGone)
    {
        serverGetProperty = x11->xGetWindowProperty;
        x11->xGetWindowProperty = getPropertyOfAWindowThatMayHaveGone;
    }
}
#else
void makeWindowTreeWalksTolerant() {}
#endif
} // namespace zib::velka
