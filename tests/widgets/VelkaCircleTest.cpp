/*
 * Checks the ring display in two stages. The first tests read plain values, such as names, step
 * counts, playhead cells, flash levels and positions, from circles built inside each test. The
 * later ones share a fixture and look at rendered pixels, many of them compared with colours of
 * the test theme. Where a pattern matters, a State is filled in and handed over with setState, and
 * setState is called again after each edit; flashes and decay then act on the circle itself.
 */
#include "ui/widgets/VelkaCircle.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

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
    // Lengths are counted in sixteenths, 16 to a bar, and a closing dot marks a dotted length.
    // barsName leaves 24 as "3/2 Bar" without its flag, while revolutionName finds the dot by
    // itself and gives "1 Bar.". A period is the length divided by the number of periods: 48 over
    // 4 is 12 sixteenths, so "1/2.", and 10 over 2 is 5, so "5/16 Bar". A count of 0 works like 1,
    // so a length of 3 gives "1/8.".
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
    // An empty list becomes one silent step, so the ring still has a cell and a tick can be taken
    // modulo its length.
    state.rings[0].levels.clear();
    state.rings[1].levels.assign (40, 1.0f);
    state.rings[2].levels.assign (5, 0.5f);
    circle.setState (state);
    EXPECT_EQ (circle.steps (0), 1);
    EXPECT_FLOAT_EQ (circle.state().rings[0].levels[0], 0.0f);
    EXPECT_EQ (circle.steps (1), VelkaCircle::kMaxSteps);
    EXPECT_EQ (circle.steps (2), 5);
    EXPECT_EQ (circle.steps (3), 8);
    circle.setSize (300, 300);
    velka::test::renderToTestOutput (circle, "widgets/velka_circle_cut_levels");
}

TEST (VelkaCircleState, PlayStepWrapsNegativeTicks)
{
    struct Case
    {
        int tick;
        int cells;
        int expected;
    };
    // C++ remainders keep the sign of the tick: -17 % 8 is -1, and 8 must be added to reach cell
    // 7. A ring of one cell gives 0 even at tick 123.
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
        circle.setSize (200, 200);
        // c is a reference into cases, so the pointer difference is the row's index and each row
        // gets a picture name of its own.
        velka::test::renderToTestOutput (circle, "widgets/velka_circle_tick_" + juce::String (&c - cases));
    }
}

TEST (VelkaCircleFlash, OutOfRangeFlashesAreIgnoredAndNegativeRingsLightTheCentre)
{
    VelkaCircle circle;
    // The three calls miss in different ways: a step past the last of 32, a ring past the last of
    // 4 and a negative step. None of them may fall through to the centre, which is checked after
    // the cells.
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
    circle.setSize (300, 300);
    velka::test::renderToTestOutput (circle, "widgets/velka_circle_flashed");
}

TEST (VelkaCircleFlash, DecayUsesTheCellAndCentreTimeConstants)
{
    VelkaCircle circle;
    circle.flash (1, 3);
    circle.flash (-1, 0);

    // Zero, negative and NaN times must leave both levels at exactly 1. In an exponential fade a
    // negative time would brighten a flash, and NaN would spread into its level.
    circle.decay (0.0);
    circle.decay (-0.5);
    circle.decay (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (circle.cellFlash (1, 3), 1.0f);
    EXPECT_EQ (circle.centreFlash(), 1.0f);

    circle.decay (0.11);
    // 0.11 s is the time constant of a cell, which leaves 1/e, about 0.368. The centre uses 0.085
    // s and fades faster, to about 0.274.
    EXPECT_NEAR (circle.cellFlash (1, 3), std::exp (-1.0), 1e-6);
    EXPECT_NEAR (circle.centreFlash(), std::exp (-0.11 / 0.085), 1e-6);

    // Fading is exponential: two halves make the whole.
    VelkaCircle halves;
    halves.flash (-1, 0);
    // Twice 0.0425 s is the centre's time constant. Each half leaves about 0.607, and 0.607 *
    // 0.607 is the same 0.368 that one whole step gives, so the fade does not depend on how often
    // decay is called.
    halves.decay (0.0425);
    halves.decay (0.0425);
    EXPECT_NEAR (halves.centreFlash(), std::exp (-1.0), 1e-6);
    circle.setSize (300, 300);
    velka::test::renderToTestOutput (circle, "widgets/velka_circle_decayed");
}

TEST (VelkaCircleGeometry, CellsSitClockwiseFromTwelveOClock)
{
    VelkaCircle circle;
    circle.setSize (430, 430);
    VelkaCircle::State state;
    // Four cells lie a quarter turn apart, so steps 0, 1 and 2 belong at the top, the right and
    // the bottom.
    state.rings[3].levels.assign (4, 0.0f);
    circle.setState (state);

    const float s = circle.scale();
    // 430 * 0.47 / 43 is 4.7 pixels per unit, which puts the outer ring 39.5 * 4.7 = 185.65 pixels
    // from the centre. y grows downwards, hence the minus for the top cell.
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
    velka::test::renderToTestOutput (circle, "widgets/velka_circle_four_cells");
}
} // namespace

// ---------------------------------------------------------------------------
// Drawing, checked with the test theme.

namespace
{
using namespace velka::test;

// The constructor fills state but does not hand it to the circle. Each test makes its own
// adjustments and calls setState itself, and a new test has to do the same to see this pattern.
struct CircleFixture : testing::Test
{
    CircleFixture()
    {
        circle.setSize (430, 430);
        state.style = VelkaCircle::dots;
        state.tick = 1; // the playhead ring sits on cell 1, away from the checked cells
        for (auto& ring : state.rings)
            ring.levels.assign (8, 0.0f);
        state.rings[3].levels = VelkaCircle::euclid (3, 8, 0, true); // onsets at 0, 3 and 5
    }

    bool drawsAnything (float scale = 1.0f)
    {
        const auto image = render (circle, scale);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    }

    ScopedTestTheme theme;
    VelkaCircle circle;
    VelkaCircle::State state;
};

TEST_F (CircleFixture, OnsetCellsAreDrawnAtTheirPositionsInTheRingColour)
{
    circle.setState (state);
    const auto& levels = circle.state().rings[3].levels;
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = render (circle, scale);
        for (int step = 0; step < 8; ++step)
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << " step " << step);
            const auto pixel = pixelAt (image, circle.stepPosition (3, step), scale);
            // A rest is drawn too, in the surface colour, so both kinds of cell are checked at
            // each scale.
            EXPECT_TRUE (sameColour (pixel, levels[(size_t) step] > 0.0f ? token ("series.3") : ZIBColors::COLOR_SURFACE, 2))
                << pixel.toDisplayString (true);
        }
    }
    renderToTestOutput (circle, "widgets/velka_circle_dots");
}

TEST_F (CircleFixture, InaudibleRingIsGreyAndDimmed)
{
    state.rings[3].audible = false;
    circle.setState (state);
    const auto image = render (circle);
    // Inside the dot, off the guide circle that runs through its centre.
    const auto onset = pixelAt (image, circle.stepPosition (3, 0).translated (0.0f, 3.0f));
    EXPECT_EQ (onset.getRed(), onset.getGreen());
    EXPECT_EQ (onset.getGreen(), onset.getBlue());
    EXPECT_NEAR (onset.getAlpha(), 0.4 * 255, 3); // dots and guide at 40 %
    // Dimmed: closer to the window than the ring's own colour.
    const auto window = token ("surface.window");
    EXPECT_LT (ZIBColors::contrastRatio (onset.withAlpha (1.0f), window), ZIBColors::contrastRatio (token ("series.3"), window));
    // The other rings keep their colours.
    state.rings[0].levels = VelkaCircle::euclid (8, 8, 0, false);
    // Ring 3 is still inaudible in this state, so the check shows that dimming one ring leaves
    // another alone. Eight onsets in eight steps make step 4 an onset.
    circle.setState (state);
    EXPECT_TRUE (sameColour (sampleAt (circle, circle.stepPosition (0, 4)), token ("series.0"), 2));
    renderToTestOutput (circle, "widgets/velka_circle_inaudible");
}

TEST_F (CircleFixture, TooSmallDrawsNothingAndUnknownStylesOnlyTheCentre)
{
    circle.setState (state);
    // The shorter side decides: 7 by 400 draws nothing, while 8 by 8 already does.
    circle.setSize (7, 400);
    EXPECT_FALSE (drawsAnything());
    circle.setSize (8, 8);
    EXPECT_TRUE (drawsAnything());

    circle.setSize (430, 430);
    state.style = 7;
    circle.setState (state);
    const auto image = render (circle);
    EXPECT_GT (pixelAt (image, circle.centre()).getAlpha(), 0);
    for (int ring = 0; ring < 4; ++ring)
        for (int step = 0; step < 8; ++step)
            EXPECT_EQ (pixelAt (image, circle.stepPosition (ring, step)).getAlpha(), 0);
    renderToTestOutput (circle, "widgets/velka_circle_style7");
}

TEST_F (CircleFixture, EveryStyleRendersWithFlashesLabelsAndHub)
{
    state.rings[0].levels = VelkaCircle::euclid (3, 8, 0, true);
    state.rings[1].levels = VelkaCircle::euclid (5, 12, 0, true);
    state.rings[2].levels = VelkaCircle::euclid (5, 16, 0, true);
    state.rings[3].levels = VelkaCircle::euclid (7, 24, 0, true);
    state.rings[2].audible = false;
    state.playhead = 0.3;
    state.hubText = "C#m7";
    state.waves[3] = { 12, VelkaCircle::Wave::square, 24, 45 };
    for (int style = 0; style <= 5; ++style)
    {
        SCOPED_TRACE (style);
        state.style = style;
        circle.setState (state);
        circle.flash (1, 0);
        circle.flashNote (3, 4, "E4", false);
        circle.flashNote (0, 3, "Bb", true);
        circle.flash (-1, 0);
        EXPECT_TRUE (drawsAnything());
        renderToTestOutput (circle, "widgets/velka_circle_style" + juce::String (style));
    }
}

TEST_F (CircleFixture, FlashGlowsAroundAnOnsetAndFades)
{
    circle.setState (state);
    // Just outside the dot, inside the glow.
    const float s = circle.scale();
    // At a scale of 4.7 the dot is 2.635 * 4.7 = 12.4 pixels across, so this point lies 6.2 + 1 =
    // 7.2 pixels above its centre. It has to be transparent before the flash, or its colour
    // afterwards would not prove a glow.
    const auto glowPoint = circle.stepPosition (3, 0).translated (0.0f, -(2.635f * s / 2.0f + 1.0f));
    EXPECT_EQ (sampleAt (circle, glowPoint).getAlpha(), 0);
    circle.flash (3, 0);
    const auto lit = sampleAt (circle, glowPoint);
    EXPECT_GT (lit.getAlpha(), 0);
    renderToTestOutput (circle, "widgets/velka_circle_flash");
    circle.decay (1.0);
    EXPECT_LT (sampleAt (circle, glowPoint).getAlpha(), lit.getAlpha());
}

TEST_F (CircleFixture, WaveTooShortToDrawBecomesABand)
{
    state.style = VelkaCircle::wave;
    // 32 periods on the inner ring: each period spans far less than 5 pixels at this size.
    state.waves[0] = { 32, VelkaCircle::Wave::sine, 1, 0 };
    // At this size the scale is about 1.31 pixels per unit instead of the fixture's 4.7, which
    // helps to make the periods too short.
    circle.setSize (120, 120);
    circle.setState (state);
    const auto image = render (circle);
    // The whole annulus is filled, so a point on the ring at any angle is coloured.
    for (int step = 0; step < 8; ++step)
        EXPECT_GT (pixelAt (image, circle.stepPosition (0, step)).getAlpha(), 0) << step;
    renderToTestOutput (circle, "widgets/velka_circle_wave_band");
}

TEST_F (CircleFixture, HubTextShrinksToTheHub)
{
    state.style = VelkaCircle::waveDots;
    circle.setState (state);
    const auto without = render (circle);
    state.hubText = "A very long chord name indeed";
    circle.setState (state);
    const auto with = render (circle);

    // The text is what differs between the two pictures.
    juce::Rectangle<int> text;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });
    // An empty box would pass the width check below, so the test stops here if no text was drawn.
    ASSERT_FALSE (text.isEmpty());
    const float hubRadius = 7.3f * circle.scale();
    // At a scale of 4.7 the hub radius is 34.3 pixels, so the text may be at most 1.7 * 34.3 + 2 =
    // 60.3 pixels wide.
    EXPECT_LE ((float) text.getWidth(), 1.7f * hubRadius + 2.0f);
    EXPECT_NEAR ((float) text.getCentreX(), circle.centre().x, 3.0f);
    renderToTestOutput (circle, "widgets/velka_circle_hub");
}
} // namespace
