#pragma once

// The grip with a numbered badge that every effect card owns: shows the card's
// place in its effect chain, lights on hover and press, and hands its presses,
// drags and releases to whoever set the callbacks (the effect pair rack).
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class OrderHandle : public juce::Component
{
public:
    OrderHandle();
    ~OrderHandle() override;

    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (const juce::MouseEvent&)> onMouseDrag;
    std::function<void (const juce::MouseEvent&)> onMouseUp;

    void setOrder (int number);
    int order() const noexcept { return order_; }
    bool isHighlighted() const noexcept { return hovered_ || pressed_; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

private:
    int order_ = 1;
    bool hovered_ = false;
    bool pressed_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrderHandle)
};
} // namespace zib::ui
