// The window's tick rides the display's refresh while it is on screen and a
// timer otherwise, at its own rate either way.

#include "window/DisplayTicker.h"

#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
using zib::velka::DisplayTicker;
using zib::velka::TickPacer;

// Ticks a 60 Hz pacer runs in one second of blanks at the display's rate,
// each blank early or late by up to the jitter (a fixed pattern).
int ticksInASecond (double displayHz, double jitterSeconds)
{
    TickPacer pacer (60.0);
    const int blanks = (int) std::lround (displayHz);
    int ticks = 0;
    for (int i = 0; i < blanks; ++i)
    {
        const double wobble = (i % 3 == 0 ? -1.0 : (i % 3 == 1 ? 1.0 : 0.0)) * jitterSeconds;
        if (pacer.due ((double) i / displayHz + wobble))
            ++ticks;
    }
    return ticks;
}

TEST (TickPacer, KeepsTheTickRateOnAnyDisplayFastEnough)
{
    const struct { double hz, jitter; int least, most; } displays[] = {
        { 60.0, 0.0, 60, 60 },     // every blank
        { 60.0, 0.0015, 60, 60 },  // every blank, though some come early
        { 100.0, 0.0, 59, 61 },    // JUCE's rate where the display names none
        { 120.0, 0.0005, 59, 61 }, // every other blank
        { 144.0, 0.0, 58, 61 },
        { 240.0, 0.0, 59, 61 },
    };
    for (const auto& d : displays)
    {
        SCOPED_TRACE (juce::String (d.hz) + " Hz");
        const int ticks = ticksInASecond (d.hz, d.jitter);
        EXPECT_GE (ticks, d.least);
        EXPECT_LE (ticks, d.most);
    }
}

TEST (TickPacer, AfterAStallTicksAtOnceAndDoesNotCatchUp)
{
    TickPacer pacer (60.0);
    EXPECT_TRUE (pacer.due (0.0));
    EXPECT_FALSE (pacer.due (0.010));
    EXPECT_TRUE (pacer.due (0.500)); // the message thread was busy
    EXPECT_FALSE (pacer.due (0.505)); // no burst of missed ticks
    EXPECT_TRUE (pacer.due (0.517));
    pacer.restart();
    EXPECT_TRUE (pacer.due (0.518));
}

struct CountingTicker
{
    explicit CountingTicker (juce::Component& c) : ticker (c, 60, [this] { ++ticks; }) {}

    int ticksWithin (int milliseconds)
    {
        const int before = ticks;
        velka::test::pump (milliseconds);
        return ticks - before;
    }

    int ticks = 0;
    DisplayTicker ticker;
};

TEST (DisplayTicker, OnScreenTheDisplayRunsTheTickOffScreenTheTimer)
{
    velka::test::ScopedDisplayLock display;
    juce::Component window;
    window.setSize (200, 120);
    CountingTicker counting (window);

    // Off screen: the timer, at the tick's rate.
    EXPECT_GT (counting.ticksWithin (500), 10);
    EXPECT_FALSE (counting.ticker.followsDisplay());

    {
        const velka::test::ScopedDesktopPeer onScreen (window);
        counting.ticksWithin (200);
        EXPECT_TRUE (counting.ticker.followsDisplay());
        const int ticks = counting.ticksWithin (500);
        EXPECT_GT (ticks, 10);
        EXPECT_LT (ticks, 42); // the tick's rate (30 in 500 ms), not every blank of a faster display
    }

    // Taken off screen again: the blanks stop and the timer takes over.
    counting.ticksWithin (500);
    EXPECT_FALSE (counting.ticker.followsDisplay());
    EXPECT_GT (counting.ticksWithin (500), 10);
}
} // namespace
