#pragma once

// The main window of the instrument, built on the host bridge it keeps for
// its whole life. It lays itself out at its design size (its owner scales
// it), publishes the model and drains the pad flashes and ring ticks in a
// 60 Hz timer. This minimal form paints the theme's window colour and the
// product name until the full window lands. Message thread only.

#include "plugin/DrumUiHost.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace zib::velka
{
class DrumWindow : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int kDesignWidth = 1440;
    static constexpr int kDesignHeight = 932;
    static constexpr int kTimerHz = 60;
    static constexpr int kDrainCapacity = 64;

    explicit DrumWindow (DrumUiHost& host);
    ~DrumWindow() override;

    void paint (juce::Graphics& g) override;

    // What the last timer tick drained and read, for the displays to come.
    int lastPadFlashCount() const noexcept { return lastPadFlashCount_; }
    int lastRingFlashCount() const noexcept { return lastRingFlashCount_; }
    int lastHostTick() const noexcept { return lastHostTick_; }

    ZibLookAndFeel& lookAndFeel() noexcept { return *lookAndFeel_; }

private:
    void timerCallback() override;

    DrumUiHost& host_;
    std::unique_ptr<ZibLookAndFeel> lookAndFeel_;
    std::array<DrumUiHost::PadFlashEvent, kDrainCapacity> padFlashes_ {};
    std::array<int, kDrainCapacity> ringCells_ {};
    int lastPadFlashCount_ = 0;
    int lastRingFlashCount_ = 0;
    int lastHostTick_ = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumWindow)
};
} // namespace zib::velka
