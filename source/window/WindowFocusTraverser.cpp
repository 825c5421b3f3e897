#include "window/WindowFocusTraverser.h"

namespace zib::velka
{
juce::Component* WindowFocusTraverser::getDefaultComponent (juce::Component* parentComponent)
{
    // Any dialog that is up, not only the process's frontmost: another
    // instance's dialog may stand in front of this window's.
    if (parentComponent != nullptr)
        for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
            if (auto* dialog = juce::Component::getCurrentlyModalComponent (i);
                dialog != nullptr && (dialog == parentComponent || dialog->isParentOf (parentComponent)))
                return juce::KeyboardFocusTraverser::getDefaultComponent (parentComponent);
    return nullptr;
}
} // namespace zib::velka
