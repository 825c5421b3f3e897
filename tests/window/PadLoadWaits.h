#pragma once

// The user's pad loads (a drop, Load to Pad) decode off the message thread:
// a test offers a sound as the user does and pumps the message loop until it
// has landed, under a watchdog against a hang.

#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

namespace velka::test
{
// A hang guard, not a speed goal: the longest sound a pad takes (ten
// minutes at 192 kHz, 460 MB) can decode for tens of seconds on a busy
// virtual machine, where memory touched for the first time is slow.
inline constexpr int kPadLoadWatchdogMs = 90000;

inline void waitForPadLoads (const zib::velka::DrumWindow& window)
{
    EXPECT_TRUE (pumpUntil ([&window] { return ! window.padLoadsPending(); }, kPadLoadWatchdogMs))
        << "a pad load did not land";
}

inline void dropAndWait (zib::velka::DrumWindow& window, int pad, const juce::File& file)
{
    window.padGrid.onSampleDropped (pad, file);
    waitForPadLoads (window);
}

inline void loadToPadAndWait (zib::velka::DrumWindow& window, const juce::File& file)
{
    window.library.onLoadToPad (file);
    waitForPadLoads (window);
}
} // namespace velka::test
