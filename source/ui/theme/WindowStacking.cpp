// Xlib's names (None, Window, Status...) stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/theme/WindowStacking.h"

namespace zib::ui::window_stacking
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Asks for zero bytes of the property, so only its type comes back: type None means the window has
// no such property. Xlib can hand back a buffer even for an empty read, hence the free.
bool hasProperty (::Display* display, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = juce::X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, 0, False,
                                                                             AnyPropertyType, &type, &format, &items,
                                                                             &after, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);
    return status == Success && type != None;
}

// The window the window manager manages for `window`: the first ancestor
// that carries WM_STATE (an embedded editor's host window), else the
// outermost one below the root.
::Window managedWindowOf (::Display* display, ::Window window)
{
    // With True the atom is only looked up, not created; None means no client has used WM_STATE,
    // and the climb then ends just below the root.
    const auto wmState = juce::X11Symbols::getInstance()->xInternAtom (display, "WM_STATE", True);
    // Each step costs a round trip to the server, so the climb is capped at 64 levels.
    for (int depth = 0; depth < 64 && window != None; ++depth)
    {
        if (wmState != None && hasProperty (display, window, wmState))
            return window;
        ::Window root = None, parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (juce::X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return window;
        // Only the parent matters here, but Xlib allocates the child list anyway and the caller
        // must free it.
        if (children != nullptr)
            juce::X11Symbols::getInstance()->xFree (children);
        if (parent == None || parent == root)
            return window;
        window = parent;
    }
    return window;
}

// The display and the two X windows; nothing when either is missing.
struct Pair
{
    ::Display* display = nullptr;
    ::Window dialog = None, owner = None;
};

// Callers test display alone: when it is set, both windows are valid and different.
Pair windowsOf (juce::Component& dialog, juce::Component& owner)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* top = owner.getTopLevelComponent();
    // A component without a peer has no X window. An owner inside the dialog itself is refused as
    // well.
    if (system == nullptr || system->getDisplay() == nullptr || top == nullptr || dialog.getPeer() == nullptr
        || top->getPeer() == nullptr || top == &dialog)
        return {};
    Pair pair { system->getDisplay(), reinterpret_cast<::Window> (dialog.getWindowHandle()), None };
    pair.owner = managedWindowOf (pair.display, reinterpret_cast<::Window> (top->getWindowHandle()));
    if (pair.dialog == None || pair.owner == None || pair.owner == pair.dialog)
        return {};
    return pair;
}
} // namespace

// Replaces any earlier hint, so a second call with another owner moves the dialog to that one.
void keepInFrontOf (juce::Component& dialog, juce::Component& owner)
{
    // Taken before windowsOf, which already queries the server, and held until the property is
    // written.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto pair = windowsOf (dialog, owner);
    // Format 32 data is passed to Xlib as C longs, the size of a Window, so one item can point
    // straight at pair.owner.
    if (pair.display != nullptr)
        juce::X11Symbols::getInstance()->xChangeProperty (pair.display, pair.dialog, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                          PropModeReplace, reinterpret_cast<const unsigned char*> (&pair.owner), 1);
}

// Looks up the managed window afresh, so the answer turns false if the owner now sits in a
// different one.
bool isKeptInFrontOf (juce::Component& dialog, juce::Component& owner)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto pair = windowsOf (dialog, owner);
    if (pair.display == nullptr)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = juce::X11Symbols::getInstance()->xGetWindowProperty (pair.display, pair.dialog, XA_WM_TRANSIENT_FOR, 0, 1,
                                                                             False, XA_WINDOW, &type, &format, &items, &after, &data);
    bool kept = false;
    // A hint stored with a type other than XA_WINDOW comes back with no items and counts as not
    // kept.
    if (status == Success && data != nullptr && items == 1 && format == 32)
        kept = *reinterpret_cast<const ::Window*> (data) == pair.owner;
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);
    return kept;
}
#else
void keepInFrontOf (juce::Component&, juce::Component&) {}
bool isKeptInFrontOf (juce::Component&, juce::Component&) { return false; }
#endif
} // namespace zib::ui::window_stacking
