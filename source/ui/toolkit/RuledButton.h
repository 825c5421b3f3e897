#pragma once

// The push button of the window, its kit-load and loop-export cards, the
// sample library and the theme studio: flat, square-cornered, with a 2-pixel
// rule around it and a primary style for the main action of a group. It takes
// no keyboard focus; clicks arrive through juce::Button::onClick.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zib::ui
{
class RuledButton : public juce::TextButton
{
public:
    // Draws the face and the text of a RuledButton (and of any button that
    // borrows it: a toggled-on button draws like a primary one).
    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool isHighlighted, bool isDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
    };

    explicit RuledButton (const juce::String& text);
    ~RuledButton() override;

    // The main action of its group: drawn filled in the active colour.
    void setPrimary (bool primary);
    bool isPrimary() const noexcept { return primary_; }

    // Wide enough for the text with 14 pixels on either side.
    int naturalWidth() const;

private:
    std::unique_ptr<Look> look_;
    bool primary_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RuledButton)
};
} // namespace zib::ui
