#pragma once

// A small round-arrow icon button that spins one full turn when clicked; the
// owner sets its tooltip and onClick. Message thread; its timer runs only
// while it spins.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class RefreshButton : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer
{
public:
    static constexpr int kSpinHz = 60;
    static constexpr float kSpinStep = 0.20933f; // radians per tick: one turn in 31 ticks
    static constexpr float kFullTurn = 6.2831855f;

    RefreshButton();
    ~RefreshButton() override;

    std::function<void()> onClick;

    // Spins and calls onClick, as a click does.
    void trigger();

    float spinAngle() const noexcept { return angle_; }
    bool isSpinning() const noexcept { return isTimerRunning(); }
    bool isHovered() const noexcept { return hover_; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    void setHover (bool hover);

    float angle_ = 0.0f;
    bool hover_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshButton)
};
} // namespace zib::ui
