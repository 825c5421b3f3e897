#pragma once

// The frame timer of an animated card: it runs only while the card shows and
// is animated, and hands out steps in seconds, never backward nor longer than
// a cap, so a stall or a pause does not make the animation jump.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace zib::ui
{
class CardAnimation
{
public:
    CardAnimation (juce::Component& card, juce::Timer& timer, int frameHz, double maxStepSeconds)
        : owner (card), frames (timer), hz (frameHz), maxStep (maxStepSeconds)
    {
    }

    void setAnimated (bool on)
    {
        animated = on;
        update();
    }

    // A restart takes the current time, so the first step after a pause
    // does not jump.
    void update()
    {
        if (animated && owner.isShowing())
        {
            if (! frames.isTimerRunning())
            {
                lastTick = juce::Time::getMillisecondCounterHiRes();
                frames.startTimerHz (hz);
            }
        }
        else
        {
            frames.stopTimer();
        }
    }

    // The step for this tick; none (and the timer stops) once the card hid.
    std::optional<double> tick()
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        const double last = std::exchange (lastTick, now);
        if (! owner.isShowing())
        {
            frames.stopTimer();
            return std::nullopt;
        }
        return std::clamp ((now - last) / 1000.0, 0.0, maxStep);
    }

    // Any length of step a caller asks for, but never a backward or
    // undefined one, which would put a NaN into the display.
    static double safeStep (double seconds) { return std::isfinite (seconds) ? std::max (seconds, 0.0) : 0.0; }

private:
    juce::Component& owner;
    juce::Timer& frames;
    const int hz;
    const double maxStep;
    double lastTick = 0.0;
    bool animated = true;
};
} // namespace zib::ui
