// Xlib's names (None, Window, Status...) stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/theme/WindowStacking.h"

namespace zib::ui::window_stacking
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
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
    const auto wmState = juce::X11Symbols::getInstance()->xInternAtom (display, "WM_STATE", True);
    for (int depth = 0; depth < 64 && window != None; ++depth)
    {
        if (wmState != None && hasProperty (display, window, wmState))
            return window;
        ::Window root = None, parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (juce::X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return window;
        if (children != nullptr)
            juce::X11Symbols::getInstance()->xFree (children);
        if (parent == None || parent == root)
            return window;
        window = parent;
    }
    return window;
}
} // namespace

void keepInFrontOf (juce::Component& dialog, juce::Component& owner)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* top = owner.getTopLevelComponent();
    if (system == nullptr || system->getDisplay() == nullptr || top == nullptr || dialog.getPeer() == nullptr
        || top->getPeer() == nullptr || top == &dialog)
        return;

    auto* display = system->getDisplay();
    const auto dialogWindow = reinterpret_cast<::Window> (dialog.getWindowHandle());
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto ownerWindow = managedWindowOf (display, reinterpret_cast<::Window> (top->getWindowHandle()));
    if (dialogWindow == None || ownerWindow == None || ownerWindow == dialogWindow)
        return;
    juce::X11Symbols::getInstance()->xChangeProperty (display, dialogWindow, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                      PropModeReplace,
                                                      reinterpret_cast<const unsigned char*> (&ownerWindow), 1);
}
#else
void keepInFrontOf (juce::Component&, juce::Component&) {}
#endif
} // namespace zib::ui::window_stacking
