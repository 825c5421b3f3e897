#pragma once

// A combo box in the theme's flat, square-cornered style: the drop-down of a
// collapsed SegmentedControl, and a control of its own in the filter card and
// the window's panels. Everything but the look is juce::ComboBox's.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zib::ui
{
class SelectBox : public juce::ComboBox
{
public:
    // The box's own look: its face, its label and its pop-up menu.
    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        juce::Font getPopupMenuFont() override;
        int getPopupMenuBorderSize() override;
        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;
        void drawLabel (juce::Graphics& g, juce::Label& label) override;
    };

    SelectBox();
    ~SelectBox() override;

private:
    std::unique_ptr<Look> look_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectBox)
};
} // namespace zib::ui
