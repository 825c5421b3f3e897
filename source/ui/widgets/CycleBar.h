#pragma once

// A thin bar showing how far the transport has come through the whole rhythm
// cycle (the steps after which all rings line up again), with the current bar,
// the cycle's length in bars and its duration. The owner feeds it from its
// timer; it has no mouse handling. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/widgets/WidgetSeriesAccent.h"

#include <cstdint>

class CycleBar : public juce::Component
{
public:
    CycleBar() = default;

    // position and length in sixteenth steps, tempo in quarter notes per
    // minute. Repaints only when something visible changed.
    void setCycle (double position, int64_t length, double bpm);

    double position() const noexcept { return position_; }
    int64_t length() const noexcept { return length_; }
    double bpm() const noexcept { return bpm_; }

    // "2/3 [00:06]": current bar, bars in the cycle, the cycle's duration.
    juce::String text() const;

    void paint (juce::Graphics& g) override;

private:
    float fillWidth() const;
    // Where the fill ends (where it would start while there is none).
    float fillEnd() const;

    double position_ = 0.0;
    int64_t length_ = 1;
    double bpm_ = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CycleBar)
};
