#include "window/WindowFocusTraverser.h"

namespace zib::velka
{
juce::Component* WindowFocusTraverser::getDefaultComponent (juce::Component* parentComponent)
{
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    const bool insideDialog = dialog != nullptr && parentComponent != nullptr
                              && (dialog == parentComponent || dialog->isParentOf (parentComponent));
    return insideDialog ? juce::KeyboardFocusTraverser::getDefaultComponent (parentComponent) : nullptr;
}
} // namespace zib::velka
