#pragma once

// The window's loads decode off the message thread (a drop, Load to Pad, a
// kit or project, an undo step, Random Fill, a rescan): a test asks as the
// user does and pumps the message loop until every sound has landed, under a
// watchdog against a hang.

#include "support/DecodeWaits.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

namespace velka::test
{
// A hang guard, not a speed goal: room for the longest sound a pad takes
// (ten minutes at 192 kHz, 460 MB) on the slowest machine the tests run on.
inline constexpr int kPadLoadWatchdogMs = decodeCeilingMs (600ULL * 192000);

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

inline void rescanAndWait (zib::velka::DrumWindow& window)
{
    window.rescanPack();
    waitForPadLoads (window);
}

inline void undoAndWait (zib::velka::DrumWindow& window)
{
    window.undoButton.onClick();
    waitForPadLoads (window);
}

inline void redoAndWait (zib::velka::DrumWindow& window)
{
    window.redoButton.onClick();
    waitForPadLoads (window);
}

inline void randomFillAndWait (zib::velka::DrumWindow& window)
{
    window.randomFill();
    waitForPadLoads (window);
}
} // namespace velka::test
