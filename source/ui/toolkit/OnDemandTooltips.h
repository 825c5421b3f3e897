#pragma once

// A component's tooltips, with JUCE's tooltip window kept only while the
// pointer moves over the component, rests on a place with a tip, or a tip
// shows. That window polls the pointer (and makes the desktop poll it too)
// about ten times a second for as long as it exists, so a window the pointer
// rests away from, or rests on a place without a tip, keeps none and wakes
// nobody. The pointer's next move over the component brings it back.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zib::ui
{
class OnDemandTooltips : private juce::MouseListener, private juce::Timer
{
public:
    static constexpr int kDefaultRestMs = 2000;

    // The tooltip window is made a child of parent (it takes the parent's
    // look-and-feel and scale). restMs: how long the pointer rests away from
    // any tip before the window goes; longer than delayMs.
    OnDemandTooltips (juce::Component& parent, int delayMs, int restMs = kDefaultRestMs);
    ~OnDemandTooltips() override;

    // The tooltip window while there is one.
    juce::TooltipWindow* window() noexcept { return window_.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override { pointerMoved(); }
    void mouseMove (const juce::MouseEvent&) override { pointerMoved(); }
    void mouseDrag (const juce::MouseEvent&) override { pointerMoved(); }
    void timerCallback() override;
    void pointerMoved();
    bool pointerRestsOnATip() const;

    juce::Component& parent_;
    const int delayMs_;
    const int restMs_;
    std::unique_ptr<juce::TooltipWindow> window_;

    JUCE_DECLARE_NON_COPYABLE (OnDemandTooltips)
};
} // namespace zib::ui
