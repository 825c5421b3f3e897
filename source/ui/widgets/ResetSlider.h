#pragma once

// A slider that remembers a value to return to: a double-click, or the
// "Reset to Default" item of its right-click menu, puts it back there with a
// notification, as a user's move would. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

template <typename SliderType>
class ResetSlider : public SliderType
{
public:
    using SliderType::SliderType;
    ~ResetSlider() override = default;

    double defaultValue = 0.0;
    // Adds items above "Reset to Default" to the right-click menu.
    std::function<void (juce::PopupMenu&)> populateMenu;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
        {
            resetMenu().showMenuAsync (juce::PopupMenu::Options());
            return;
        }
        if (e.getNumberOfClicks() >= 2)
        {
            this->setValue (defaultValue, juce::sendNotification);
            return;
        }
        SliderType::mouseDown (e);
    }

    // The right-click menu: the owner's items, then "Reset to Default".
    juce::PopupMenu resetMenu()
    {
        juce::PopupMenu menu;
        if (populateMenu)
            populateMenu (menu);
        // JUCE drops a separator at the top of an empty menu.
        if (! menu.containsAnyActiveItems())
            menu.addSeparator();
        juce::Component::SafePointer<SliderType> self (this);
        menu.addItem ("Reset to Default", [self]
        {
            if (auto* slider = dynamic_cast<ResetSlider*> (self.getComponent()))
                slider->setValue (slider->defaultValue, juce::sendNotification);
        });
        return menu;
    }
};
