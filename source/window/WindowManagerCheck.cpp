#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "window/WindowManagerCheck.h"

namespace zib::velka
{
bool desktopHasWindowManager()
{
#if JUCE_LINUX || JUCE_BSD
    // A window manager marks the windows it manages with WM_STATE; where no
    // client ever named that property, nothing manages top-level windows.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;
    return windowSystem->getAtoms().state != None;
#else
    return true;
#endif
}
} // namespace zib::velka
