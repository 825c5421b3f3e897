#include "ui/widgets/VelkaCircle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zib::ui::VelkaCircle;

TEST (VelkaCircleNames, LengthNames)
{
    struct Case
    {
        juce::String actual;
        const char* expected;
    };
    const Case cases[] = {
        { VelkaCircle::barsName (16, false), "1 Bar" },
        { VelkaCircle::barsName (32, false), "2 Bars" },
        { VelkaCircle::barsName (8, false), "1/2 Bar" },
        { VelkaCircle::barsName (24, false), "3/2 Bar" },
        { VelkaCircle::barsName (12, false), "3/4 Bar" },
        { VelkaCircle::barsName (5, false), "5/16 Bar" },
        { VelkaCircle::barsName (0, false), "0 Bar" },
        { VelkaCircle::barsName (16, true), "1 Bar." },
        { VelkaCircle::revolutionName (24), "1 Bar." },
        { VelkaCircle::revolutionName (12), "1/2 Bar." },
        { VelkaCircle::revolutionName (16), "1 Bar" },
        { VelkaCircle::revolutionName (7), "7/16 Bar" },
        { VelkaCircle::periodName ({ 4, VelkaCircle::Wave::sine, 16, 0 }), "1/4" },
        { VelkaCircle::periodName ({ 16, VelkaCircle::Wave::sine, 16, 0 }), "1/16" },
        { VelkaCircle::periodName ({ 2, VelkaCircle::Wave::saw, 12, 0 }), "1/4." },
        { VelkaCircle::periodName ({ 4, VelkaCircle::Wave::saw, 48, 0 }), "1/2." },
        { VelkaCircle::periodName ({ 0, VelkaCircle::Wave::saw, 3, 0 }), "1/8." },
        { VelkaCircle::periodName ({ 1, VelkaCircle::Wave::sine, 16, 0 }), "1 Bar" },
        { VelkaCircle::periodName ({ 1, VelkaCircle::Wave::sine, 32, 0 }), "2 Bars" },
        { VelkaCircle::periodName ({ 3, VelkaCircle::Wave::sine, 16, 0 }), "1/3 Bar" },
        { VelkaCircle::periodName ({ 2, VelkaCircle::Wave::sine, 10, 0 }), "5/16 Bar" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (c.actual, juce::String (c.expected));
    }
}

TEST (VelkaCircleState, LevelListsAreCutToOneToThirtyTwoSteps)
{
    VelkaCircle circle;
    VelkaCircle::State state;
    state.rings[0].levels.clear();
    state.rings[1].levels.assign (40, 1.0f);
    state.rings[2].levels.assign (5, 0.5f);
    circle.setState (state);
    EXPECT_EQ (circle.steps (0), 1);
    EXPECT_FLOAT_EQ (circle.state().rings[0].levels[0], 0.0f);
    EXPECT_EQ (circle.steps (1), VelkaCircle::kMaxSteps);
    EXPECT_EQ (circle.steps (2), 5);
    EXPECT_EQ (circle.steps (3), 8);
}

TEST (VelkaCircleState, PlayStepWrapsNegativeTicks)
{
    struct Case
    {
        int tick;
        int cells;
        int expected;
    };
    const Case cases[] = { { -1, 8, 7 }, { 0, 8, 0 }, { 9, 8, 1 }, { -17, 8, 7 }, { 123, 1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tick " << c.tick << " cells " << c.cells);
        VelkaCircle circle;
        VelkaCircle::State state;
        state.tick = c.tick;
        state.rings[0].levels.assign ((size_t) c.cells, 0.0f);
        circle.setState (state);
        EXPECT_EQ (circle.playStep (0), c.expected);
    }
}

TEST (VelkaCircleFlash, OutOfRangeFlashesAreIgnoredAndNegativeRingsLightTheCentre)
{
    VelkaCircle circle;
    circle.flash (0, 40);
    circle.flash (4, 0);
    circle.flash (0, -1);
    for (int ring = 0; ring < VelkaCircle::kRingCount; ++ring)
        for (int step = 0; step < VelkaCircle::kMaxSteps; ++step)
            EXPECT_EQ (circle.cellFlash (ring, step), 0.0f);
    EXPECT_EQ (circle.centreFlash(), 0.0f);

    circle.flash (-3, 7);
    EXPECT_EQ (circle.centreFlash(), 1.0f);
    circle.flash (3, 31);
    EXPECT_EQ (circle.cellFlash (3, 31), 1.0f);
    circle.flashNote (2, 5, "C#", true);
    EXPECT_EQ (circle.cellFlash (2, 5), 1.0f);
}

TEST (VelkaCircleFlash, DecayUsesTheCellAndCentreTimeConstants)
{
    VelkaCircle circle;
    circle.flash (1, 3);
    circle.flash (-1, 0);

    circle.decay (0.0);
    circle.decay (-0.5);
    circle.decay (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (circle.cellFlash (1, 3), 1.0f);
    EXPECT_EQ (circle.centreFlash(), 1.0f);

    circle.decay (0.11);
    EXPECT_NEAR (circle.cellFlash (1, 3), std::exp (-1.0), 1e-6);
    EXPECT_NEAR (circle.centreFlash(), std::exp (-0.11 / 0.085), 1e-6);

    // Fading is exponential: two halves make the whole.
    VelkaCircle halves;
    halves.flash (-1, 0);
    halves.decay (0.0425);
    halves.decay (0.0425);
    EXPECT_NEAR (halves.centreFlash(), std::exp (-1.0), 1e-6);
}

TEST (VelkaCircleGeometry, CellsSitClockwiseFromTwelveOClock)
{
    VelkaCircle circle;
    circle.setSize (430, 430);
    VelkaCircle::State state;
    state.rings[3].levels.assign (4, 0.0f);
    circle.setState (state);

    const float s = circle.scale();
    EXPECT_FLOAT_EQ (s, 430.0f * 0.47f / 43.0f);
    const float r = 39.5f * s;
    const auto c = circle.centre();
    const auto top = circle.stepPosition (3, 0);
    const auto right = circle.stepPosition (3, 1);
    const auto bottom = circle.stepPosition (3, 2);
    EXPECT_NEAR (top.x, c.x, 1e-3);
    EXPECT_NEAR (top.y, c.y - r, 1e-3);
    EXPECT_NEAR (right.x, c.x + r, 1e-3);
    EXPECT_NEAR (right.y, c.y, 1e-3);
    EXPECT_NEAR (bottom.y, c.y + r, 1e-3);
}
} // namespace
