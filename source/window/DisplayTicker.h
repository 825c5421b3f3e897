#pragma once

// Runs a component's tick at a steady rate. While the component is on a
// screen the tick rides the display's vertical blank: JUCE wakes the message
// thread for every blank anyway, and an idle window's cost is mostly its
// wake-ups, so the tick then costs none of its own. Off screen, or when the
// blanks stop coming, a timer at the tick's rate runs it as before.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::velka
{
// Which blanks run a tick of the given rate: on a display at that rate every
// blank (with slack for a blank that comes a little early), on a faster one
// enough of them to keep the rate on average.
class TickPacer
{
public:
    explicit TickPacer (double hz) noexcept : period_ (1.0 / hz) {}

    bool due (double nowSeconds) noexcept;
    // The next blank runs a tick.
    void restart() noexcept { started_ = false; }

private:
    double period_;
    double next_ = 0.0;
    bool started_ = false;
};

class DisplayTicker : private juce::Timer
{
public:
    DisplayTicker (juce::Component& owner, int hz, std::function<void()> tick);
    ~DisplayTicker() override;

    // Whether the display's blanks run the tick now (else its own timer).
    bool followsDisplay() const noexcept { return followsDisplay_; }

private:
    void timerCallback() override;
    void blank();
    void runOnTimer();
    static double now();

    const int hz_;
    std::function<void()> tick_;
    TickPacer pacer_;
    double lastBlank_ = 0.0;
    bool followsDisplay_ = false;
    juce::VBlankAttachment attachment_;

    JUCE_DECLARE_NON_COPYABLE (DisplayTicker)
};
} // namespace zib::velka
