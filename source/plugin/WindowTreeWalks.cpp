#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/WindowTreeWalks.h"

namespace zib::velka
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr unsigned char kQueryTreeRequest = 15; // X_QueryTree

using QueryTree = juce::X11Symbols::XQueryTree;
QueryTree serverQueryTree = nullptr;

// The query being made (JUCE makes them under its display lock, one at a
// time) and the handler it displaced for its duration.
::Display* queryDisplay = nullptr;
unsigned long querySerial = 0;
bool queryFoundNoWindow = false;
XErrorHandler displacedHandler = nullptr;

int keepGoneWindowFromHost (::Display* display, XErrorEvent* error)
{
    if (display == queryDisplay && error->serial == querySerial && error->request_code == kQueryTreeRequest
        && error->error_code == BadWindow)
    {
        queryFoundNoWindow = true;
        return 0;
    }
    return displacedHandler != nullptr ? displacedHandler (display, error) : 0;
}

// A round trip: its error, if any, arrives before it returns.
Status queryTreeOfAWindowThatMayHaveGone (::Display* display, ::Window window, ::Window* root, ::Window* parent,
                                          ::Window** children, unsigned int* count)
{
    auto& x11 = *juce::X11Symbols::getInstance();
    queryDisplay = display;
    querySerial = NextRequest (display);
    queryFoundNoWindow = false;
    displacedHandler = x11.xSetErrorHandler (keepGoneWindowFromHost);
    const auto status = serverQueryTree (display, window, root, parent, children, count);
    x11.xSetErrorHandler (displacedHandler);
    queryDisplay = nullptr;
    return queryFoundNoWindow ? 0 : status;
}
} // namespace

void makeWindowTreeWalksTolerant()
{
    // The symbols are loaded when JUCE opens the display (again after it
    // closed it); without X they are not there.
    juce::XWindowSystem::getInstance();
    auto* x11 = juce::X11Symbols::getInstanceWithoutCreating();
    if (x11 == nullptr || x11->xQueryTree == queryTreeOfAWindowThatMayHaveGone)
        return;
    serverQueryTree = x11->xQueryTree;
    x11->xQueryTree = queryTreeOfAWindowThatMayHaveGone;
}
#else
void makeWindowTreeWalksTolerant() {}
#endif
} // namespace zib::velka
