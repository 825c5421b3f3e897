#include "ui/toolkit/WindowReturn.h"

#include <utility>

namespace zib::ui
{
WindowReturn::WindowReturn (juce::Component& component, std::function<void()> onReturn)
    : component_ (component), onReturn_ (std::move (onReturn))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WindowReturn::~WindowReturn() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

void WindowReturn::globalFocusChanged (juce::Component* focused)
{
    // The focus moving within the window (a dialog inside it included) is no return.
    const bool inside = focused != nullptr && focused->getTopLevelComponent() == component_.getTopLevelComponent();
    if (inside && ! std::exchange (focusInside_, true) && onReturn_)
        onReturn_();
    else if (! inside)
        focusInside_ = false;
}
} // namespace zib::ui
