/*
 * Feeds positions, lengths and tempos in steps to a bar widget through setCycle, then checks the
 * stored values, the text made from them and the pixels painted. Sixteen steps make a bar and four
 * make a beat, which is where the expected bar numbers and times come from. The drawing tests use
 * a 400 pixel wide bar and compare sampled colours. The repaint tests attach a probe and count
 * what a later setCycle asks to redraw, so the starting state must be set before the counting
 * begins.
 */
#include "ui/widgets/CycleBar.h"

#include "support/WidgetTestKit.h"
#include "widgets/RepaintProbe.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

namespace
{
TEST (CycleBar, StoresPositionWrappedIntoTheCycleAndLengthAtLeastOne)
{
    struct Case
    {
        double position;
        int64_t length;
        double expectedPosition;
        int64_t expectedLength;
    };
    // The length is raised to at least 1 before the position is wrapped, so 7.0 with length 0
    // becomes 7 mod 1 = 0. A negative position wraps from the end: -1 in 16 is 15. A position
    // equal to the length is back at 0.
    const Case cases[] = {
        { 20.0, 48, 20.0, 48 },
        { 50.0, 48, 2.0, 48 },
        { -1.0, 16, 15.0, 16 },
        { 7.0, 0, 0.0, 1 },
        { 3.0, -5, 0.0, 1 },
        { 3.5, 1, 0.5, 1 },
        { 16.0, 16, 0.0, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "position " << c.position << " length " << c.length);
        CycleBar bar;
        bar.setCycle (c.position, c.length, 120.0);
        EXPECT_DOUBLE_EQ (bar.position(), c.expectedPosition);
        EXPECT_EQ (bar.length(), c.expectedLength);
    }
}

TEST (CycleBar, TextShowsBarOfBarsAndDuration)
{
    struct Case
    {
        double position;
        int64_t length;
        double bpm;
        const char* expected;
    };
    // At 120 a step lasts 60 / 120 / 4 = 0.125 s, so 48 steps take 6 s, and position 20 lies in
    // bar 20 / 16 + 1 = 2 of 3. Position 15.99 is still in bar 1: the bar number is cut down, not
    // rounded.
    const Case cases[] = {
        { 20.0, 48, 120.0, "2/3 [00:06]" },
        { 0.0, 16, 120.0, "1/1 [00:02]" },
        { 15.99, 64, 60.0, "1/4 [00:16]" },
        { 0.0, 48, 0.0, "1/3 [00:06]" },     // no tempo: counted at 120
        { 0.0, 17, 120.0, "1/2 [00:02]" },   // a part bar counts as a bar
        // 100 minutes: more than two digits of minutes.
        { 0.0, 24000, 60.0, "1/1500 [100:00]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        CycleBar bar;
        bar.setSize (352, 28);
        bar.setCycle (c.position, c.length, c.bpm);
        EXPECT_EQ (bar.text(), juce::String (c.expected));
        velka::test::renderToTestOutput (bar, "widgets/cycle_bar_text_" + juce::String (&c - cases));
    }
}

TEST (CycleBar, NonFiniteInputsNeverReachTheBar)
{
    CycleBar bar;
    bar.setCycle (std::numeric_limits<double>::quiet_NaN(), 32, 120.0);
    EXPECT_DOUBLE_EQ (bar.position(), 0.0);
    // Both arguments are bad here: the position becomes 0 and the tempo 120, so 32 steps read as 4
    // s.
    bar.setCycle (std::numeric_limits<double>::infinity(), 32, std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (bar.position(), 0.0);
    EXPECT_EQ (bar.text(), "1/2 [00:04]"); // a tempo that is not a number falls back to 120
    bar.setSize (352, 28);
    velka::test::renderToTestOutput (bar, "widgets/cycle_bar_not_finite");
}
} // namespace

// ---------------------------------------------------------------------------
// Drawing and repainting, with the test kit and its theme.


namespace
{
using namespace velka::test;

TEST (CycleBarDrawing, FillGrowsFromTheLeftInTheRingColours)
{
    ScopedTestTheme theme;
    CycleBar bar;
    bar.setSize (400, 28);
    bar.setCycle (0.0, 48, 120.0);
    const juce::Point<float> nearLeft { 3.0f, 5.0f };
    EXPECT_TRUE (sameColour (sampleAt (bar, nearLeft), ZIBColors::COLOR_SURFACE));
    renderToTestOutput (bar, "widgets/cycle_bar_empty");

    bar.setCycle (24.0, 48, 120.0); // half way: the fill ends at 2 + 198
    const auto image = render (bar);
    EXPECT_TRUE (sameColour (pixelAt (image, nearLeft), token ("series.0"), 6));
    // The four colours are spread evenly over 396 pixels: (195 - 2) / 396 * 3 = 1.46, which is
    // 0.46 of the way from the second colour to the third.
    EXPECT_TRUE (sameColour (pixelAt (image, { 195.0f, 5.0f }), token ("series.1").interpolatedWith (token ("series.2"), 0.46f), 12));
    EXPECT_TRUE (sameColour (pixelAt (image, { 205.0f, 5.0f }), ZIBColors::COLOR_SURFACE));
    EXPECT_TRUE (sameColour (pixelAt (image, { 0.5f, 14.0f }), ZIBColors::COLOR_BORDER));
    renderToTestOutput (bar, "widgets/cycle_bar_half");

    // The fill now ends near 2 + 396 * 47.9 / 48 = 397.2, just past the sampled 396.
    bar.setCycle (47.9, 48, 120.0);
    EXPECT_TRUE (sameColour (sampleAt (bar, { 396.0f, 5.0f }), token ("series.3"), 12));
    renderToTestOutput (bar, "widgets/cycle_bar_end");
}

TEST (CycleBarDrawing, TinyChangesDoNotRepaint)
{
    CycleBar bar;
    bar.setSize (400, 28);
    bar.setCycle (10.0, 64, 120.0);
    // Attached after the first setCycle, so the repaint of the setup is not counted.
    RepaintProbe probe (bar);

    bar.setCycle (10.0 + 1e-7, 64, 120.005);
    bar.setCycle (10.0 + 64.0, 64, 119.995); // one whole cycle on is the same place
    EXPECT_EQ (probe.requests(), 0);

    bar.setCycle (10.5, 64, 120.0);
    EXPECT_EQ (probe.requests(), 1);
    // A change of length alone, then of tempo alone, asks for one repaint more, which brings the
    // total to 3.
    bar.setCycle (10.5, 96, 120.0);
    bar.setCycle (10.5, 96, 121.0);
    EXPECT_EQ (probe.requests(), 3);
}

TEST (CycleBarDrawing, AMovingFillRepaintsOnlyWhatChanged)
{
    ScopedTestTheme theme;
    CycleBar bar;
    bar.setSize (400, 28);
    RepaintProbe probe (bar);

    // Within a bar, under the text, from empty, back to the start, into the
    // next bar (new text), at the end.
    const struct { double from, to; bool narrow; } moves[] = {
        { 2.0, 2.25, true }, { 23.0, 24.5, true }, { 0.0, 0.5, true }, { 14.0, 0.0, true },
        { 15.75, 16.0, false }, { 47.5, 47.9, true },
    };
    for (const auto& move : moves)
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (move.from) + " -> " + juce::String (move.to) + " at " + juce::String (scale) + "x");
            bar.setCycle (move.from, 48, 120.0);
            const auto shown = render (bar, scale);
            probe.reset();
            bar.setCycle (move.to, 48, 120.0);
            // One request per move, even when both the fill and the text change. Its region is
            // then painted over the old image, which must match a full render: a region too small
            // would leave stale pixels.
            EXPECT_EQ (probe.requests(), 1);
            EXPECT_EQ (probe.area().getWidth() < bar.getWidth() / 2, move.narrow);
            // (JUCE cuts a shape at a clip's border with a level of rounding.)
            EXPECT_EQ (differingPixels (repaintOnly (shown, bar, probe.region(), scale), render (bar, scale), 2), 0);
        }
    renderToTestOutput (bar, "widgets/cycle_bar_after_moves");
}
} // namespace
