// The stutter repeat graph: bars drawn from the settings, labels that never
// overlap, and edits by keys, wheel, drag and double-click that report only
// real changes.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/StutterGraph.h"
#include "ui/theme/ZibDesign.h"
#include "widgets/RepaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace st = zib::dsp::stutter;
using zib::ui::StutterGraph;

namespace
{
// A graph of 420 x 180 px that counts its reports and keeps the last one. Tests compare the count
// to tell a real change from an input that did nothing, and set it to 0 again between cases.
struct StutterGraphTest : ::testing::Test
{
    StutterGraphTest()
    {
        graph.setBounds (0, 0, 420, 180);
        graph.onChange = [this] (const st::Settings& s)
        {
            ++changes;
            reported = s;
        };
    }

    // Sets all five shaping values, so a test states the ones it cares about and leaves pitch and
    // reverse at 0.
    st::Settings with (float gate, float decay, float ramp, float pitch = 0.0f, std::uint8_t reverse = 0)
    {
        st::Settings s;
        s.gate = gate;
        s.decay = decay;
        s.ramp = ramp;
        s.pitch = pitch;
        s.reverse = reverse;
        return s;
    }

    // Every state a test builds is rendered at 1x and 2x.
    void snap (const juce::String& name) { velka::test::renderToTestOutput (graph, "cards/stutter_graph_" + name); }

    StutterGraph graph;
    int changes = 0;
    st::Settings reported;
};
} // namespace

TEST_F (StutterGraphTest, PlotLeavesMarginsAndALabelStrip)
{
    // 420 x 180: 10 px margins, an 18 px label strip above, 2 px under the plot.
    const auto plot = graph.plotArea();
    EXPECT_FLOAT_EQ (plot.getX(), 10.0f);
    EXPECT_FLOAT_EQ (plot.getY(), 28.0f);
    EXPECT_FLOAT_EQ (plot.getWidth(), 400.0f);
    // The height is 180 - 10 - 18 - 2 - 10 = 140 px, so the plot runs from 28 down to 168. Most
    // numbers in the tests below build on this plot of 400 x 140.
    EXPECT_FLOAT_EQ (plot.getHeight(), 140.0f);
    snap ("default");

    // Smaller than the margins together. The plot must shrink to nothing rather than get a
    // negative size.
    graph.setBounds (0, 0, 5, 5);
    snap ("5x5");
    EXPECT_GE (graph.plotArea().getWidth(), 0.0f);
    EXPECT_GE (graph.plotArea().getHeight(), 0.0f);
}

TEST_F (StutterGraphTest, AQuarterSliceWithoutRampFillsTheTwoBeatsWithTwoBars)
{
    graph.setRate (st::Rate::Quarter);
    // The plot spans two beats, and a quarter slice lasts one of them.
    ASSERT_EQ (graph.barCount(), 2);
    // Each beat is 200 px; a bar keeps 1 px of air on either side.
    EXPECT_EQ (graph.barBounds (0), (juce::Rectangle<float> { 11.0f, 28.0f, 198.0f, 140.0f }));
    EXPECT_EQ (graph.barBounds (1), (juce::Rectangle<float> { 211.0f, 28.0f, 198.0f, 140.0f }));
    // An index outside the bars gives an empty rectangle, so callers may ask for the bar after the
    // last one.
    EXPECT_TRUE (graph.barBounds (2).isEmpty());
    EXPECT_TRUE (graph.barBounds (-1).isEmpty());
    snap ("quarter");
}

TEST_F (StutterGraphTest, GateShortensTheRepeatsButNeverTheCapturedSlice)
{
    graph.setSettings (with (0.5f, 0.0f, 0.0f));
    graph.setRate (st::Rate::Sixteenth); // 0.25 quarter: 50 px slots
    ASSERT_EQ (graph.barCount(), 8);
    // Bar 0 is the captured slice. It ignores the gate and keeps its whole slot of 50 px less 1 px
    // on either side.
    EXPECT_FLOAT_EQ (graph.barBounds (0).getWidth(), 48.0f);
    for (int i = 1; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        const auto bar = graph.barBounds (i);
        // Half of the 50 px slot is 25 px, less the 2 px of air.
        EXPECT_FLOAT_EQ (bar.getWidth(), 23.0f);
        // The gate shortens the sound within a slot and not the slot, so the repeats still start
        // 50 px apart.
        EXPECT_FLOAT_EQ (bar.getX(), 10.0f + 50.0f * static_cast<float> (i) + 1.0f);
        EXPECT_FLOAT_EQ (bar.getHeight(), 140.0f); // no decay: full height
    }
    snap ("gate_half");
}

TEST_F (StutterGraphTest, DecayLowersAndRampNarrowsEachRepeat)
{
    graph.setSettings (with (1.0f, 0.5f, 0.0f));
    graph.setRate (st::Rate::Eighth); // four 100 px slots
    ASSERT_EQ (graph.barCount(), 4);
    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (j);
        // Each repeat has 0.575 times the height of the one before: 140, 80.5, 46.3 and 26.6 px.
        // Repeat 0 has the full height because the exponent is 0.
        const auto level = std::pow (1.0 - 0.85 * 0.5, j);
        EXPECT_NEAR (graph.barBounds (j).getHeight(), 140.0 * level, 1e-3);
        // Decay takes height from the top, so the bars keep standing on the floor of the plot at
        // 28 + 140 = 168.
        EXPECT_NEAR (graph.barBounds (j).getBottom(), 168.0, 1e-3);
    }
    snap ("decay_half");

    graph.setSettings (with (1.0f, 0.0f, 1.0f));
    // Halving lengths: 100, 50, 25 ... px, each starting where the last ended.
    EXPECT_NEAR (graph.barBounds (1).getX(), 10.0 + 100.0 + 1.0, 1e-3);
    EXPECT_NEAR (graph.barBounds (1).getWidth(), 48.0, 1e-3);
    // The first two slots take 100 + 50 = 150 px, so the third starts there, after the 10 px
    // margin and 1 px of air. Its own 25 px leave a bar of 23.
    EXPECT_NEAR (graph.barBounds (2).getX(), 10.0 + 150.0 + 1.0, 1e-3);
    EXPECT_NEAR (graph.barBounds (2).getWidth(), 23.0, 1e-3);
    snap ("ramp_full");
}

TEST_F (StutterGraphTest, PitchLabelsCountUpAndNeverOverlap)
{
    graph.setRate (st::Rate::Eighth);
    auto labels = graph.labels();
    ASSERT_EQ (labels.size(), 2u); // pitch 0: the beat labels only
    EXPECT_EQ (labels[0].text, "BEAT 1");
    EXPECT_EQ (labels[1].text, "BEAT 2");
    // A beat's label starts 4 px inside the beat: 10 + 4 = 14, and 200 px later 214.
    EXPECT_FLOAT_EQ (labels[0].bounds.getX(), 14.0f);
    EXPECT_FLOAT_EQ (labels[1].bounds.getX(), 214.0f);
    snap ("eighths");

    // Decay keeps the repeats' labels below the beat labels.
    graph.setSettings (with (1.0f, 0.5f, 0.0f, 2.0f));
    labels = graph.labels();
    // Two beat labels and three repeats. The slice, bar 0, plays at its own pitch and gets no
    // label.
    ASSERT_EQ (labels.size(), 5u);
    // The pitch adds up from repeat to repeat, so a setting of 2 gives 2, 4 and 6 semitones.
    const char* expected[] = { "+2", "+4", "+6" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        // The beat labels come first in the list, so the label of repeat i + 1 is at i + 2.
        EXPECT_EQ (labels[static_cast<size_t> (i) + 2].text, expected[i]);
        EXPECT_FALSE (labels[static_cast<size_t> (i) + 2].beat);
        EXPECT_NEAR (labels[static_cast<size_t> (i) + 2].bounds.getCentreX(), graph.barBounds (i + 1).getCentreX(), 1e-3);
    }
    snap ("pitch_labels");

    // A fine rate crowds the plot: the earlier bars keep their labels, and
    // no two accepted labels (widened by 3 px) touch.
    graph.setSettings (with (1.0f, 0.0f, 0.0f, -1.5f));
    graph.setRate (st::Rate::SixtyFourth);
    labels = graph.labels();
    ASSERT_GT (labels.size(), 2u);
    // If every repeat had its label there would be barCount() - 1 of them and the two beats, which
    // is barCount() + 1. A smaller number shows that some were dropped.
    EXPECT_LT (labels.size(), static_cast<size_t> (graph.barCount()) + 1);
    EXPECT_TRUE (labels[2].text.startsWith ("-"));
    snap ("crowded_labels");
    // Starts at 2 to test the pitch labels, and compares them with the whole list, so a pitch
    // label may not touch a beat label either.
    for (size_t a = 2; a < labels.size(); ++a)
        for (size_t b = 0; b < labels.size(); ++b)
        {
            if (a != b)
            {
                EXPECT_FALSE (labels[a].bounds.expanded (3.0f, 0.0f).intersects (labels[b].bounds)) << a << " " << b;
            }
        }
}

TEST_F (StutterGraphTest, ASmallGraphHasNoLabels)
{
    struct Case
    {
        int w, h;
        bool labelled;
    };
    // The limits are 40 px of width and 60 px of height, both inclusive. Each pair changes one
    // side by a single pixel and keeps the other large.
    const Case cases[] = { { 39, 180, false }, { 40, 180, true }, { 420, 59, false }, { 420, 60, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        graph.setSize (c.w, c.h);
        EXPECT_EQ (! graph.labels().empty(), c.labelled);
        snap (juce::String (c.w) + "x" + juce::String (c.h));
    }
}

TEST_F (StutterGraphTest, ReadoutShowsGateDecayAndRampInPercent)
{
    graph.setSettings (with (0.456f, 0.2f, 0.995f));
    // Rounded to whole percent, so 45.6 gives 46 and 99.5 gives 100. The bytes c2 b7 are the
    // middle dot in UTF-8, which is why the text goes through fromUTF8.
    EXPECT_EQ (graph.readout(), juce::String::fromUTF8 ("Gate 46% \xc2\xb7 Decay 20% \xc2\xb7 Ramp 100%"));
    velka::test::hover (graph, { 100.0f, 100.0f });
    snap ("readout");
}

TEST_F (StutterGraphTest, SettersClampAndNeverReport)
{
    graph.setSettings (with (0.0f, 3.0f, -1.0f, 40.0f));
    EXPECT_FLOAT_EQ (graph.settings().gate, 0.1f);
    EXPECT_FLOAT_EQ (graph.settings().decay, 1.0f);
    EXPECT_FLOAT_EQ (graph.settings().ramp, 0.0f);
    EXPECT_FLOAT_EQ (graph.settings().pitch, 12.0f);
    graph.setRate (st::Rate::Quarter);
    graph.setPlayhead (-3.0);
    // A negative position is stored as -1, the one value for a hidden playhead, so setting -3 and
    // then -1 is no change.
    EXPECT_EQ (graph.playhead(), -1.0);
    // NaN needs care of its own, because each ordered comparison with it is false and it would
    // slip past a simple test for below zero.
    graph.setPlayhead (std::nan (""));
    EXPECT_EQ (graph.playhead(), -1.0);
    // Covers the settings, the rate and the playhead at once. Reports are kept for edits made by
    // the user.
    EXPECT_EQ (changes, 0);
    snap ("clamped");
}

TEST_F (StutterGraphTest, ArrowKeysStepRampAndDecay)
{
    struct Case
    {
        const char* name;
        int key;
        bool shift;
        float ramp, decay;
        float expectRamp, expectDecay;
        bool reports;
    };
    // A plain arrow steps by 0.05 and one with shift by 0.2, so 0.9 with shift would reach 1.1 and
    // is held at 1. Down raises the decay, in the direction in which the bars shrink.
    const Case cases[] = {
        { "key_right", juce::KeyPress::rightKey, false, 0.0f, 0.0f, 0.05f, 0.0f, true },
        { "key_shift_right", juce::KeyPress::rightKey, true, 0.9f, 0.0f, 1.0f, 0.0f, true },
        { "key_left_at_0", juce::KeyPress::leftKey, false, 0.0f, 0.3f, 0.0f, 0.3f, false },
        { "key_shift_left", juce::KeyPress::leftKey, true, 0.5f, 0.0f, 0.3f, 0.0f, true },
        { "key_down", juce::KeyPress::downKey, false, 0.0f, 0.4f, 0.0f, 0.45f, true },
        { "key_up_at_0", juce::KeyPress::upKey, false, 0.2f, 0.0f, 0.2f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        graph.setSettings (with (1.0f, c.decay, c.ramp));
        changes = 0;
        const auto mods = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        // The key counts as used even when the value is already at its end and nothing is
        // reported. JUCE hands a key that is not used to the parent component, so an arrow at the
        // limit would otherwise start to act elsewhere.
        EXPECT_TRUE (graph.keyPressed (juce::KeyPress (c.key, mods, 0)));
        EXPECT_FLOAT_EQ (graph.settings().ramp, c.expectRamp);
        EXPECT_FLOAT_EQ (graph.settings().decay, c.expectDecay);
        EXPECT_EQ (changes, c.reports ? 1 : 0);
        if (c.reports)
        {
            EXPECT_FLOAT_EQ (reported.ramp, c.expectRamp);
        }
        snap (c.name);
    }
    // Keys the graph has no use for must return false, so that they can reach the parent.
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (StutterGraphTest, DragAcrossSetsRampAndDownSetsDecay)
{
    // One plot width (400 px) or height (140 px) covers the full range.
    velka::test::MouseGesture gesture (graph);
    gesture.down ({ 100.0f, 60.0f });
    EXPECT_TRUE (graph.isDragging());
    // 100 px of 400 and 35 px of 140 are both a quarter of the range, and ramp and decay start
    // from 0.
    gesture.dragTo ({ 200.0f, 60.0f + 35.0f });
    EXPECT_FLOAT_EQ (graph.settings().ramp, 0.25f);
    EXPECT_FLOAT_EQ (graph.settings().decay, 0.25f);
    snap ("dragging");
    // 900 px to the right would be a ramp of 2.25, and 560 px up a decay of -4.
    gesture.dragTo ({ 1000.0f, -500.0f }); // far beyond: held at the ends
    EXPECT_FLOAT_EQ (graph.settings().ramp, 1.0f);
    EXPECT_FLOAT_EQ (graph.settings().decay, 0.0f);
    gesture.up();
    EXPECT_FALSE (graph.isDragging());
    EXPECT_FLOAT_EQ (reported.ramp, 1.0f);
    EXPECT_FLOAT_EQ (reported.decay, 0.0f);
    // One report for each of the two moves. Press and release change no value and add none.
    EXPECT_EQ (changes, 2);
}

TEST_F (StutterGraphTest, DragOnATinyGraphStillMapsWithoutNaN)
{
    // The margins use up the 12 px, so dividing by the plot's size would divide by zero. With the
    // fallback the 10 px of the drag give 10 / 40 = 0.25 in both directions.
    graph.setSize (12, 12); // no plot: the drag spans fall back to 40 px
    velka::test::drag (graph, { 2.0f, 2.0f }, { 12.0f, 12.0f });
    EXPECT_TRUE (std::isfinite (graph.settings().ramp));
    EXPECT_FLOAT_EQ (graph.settings().ramp, 0.25f);
    EXPECT_FLOAT_EQ (graph.settings().decay, 0.25f);
    snap ("tiny_dragged");
}

TEST_F (StutterGraphTest, WheelStepsTheGate)
{
    struct Case
    {
        const char* name;
        float gate;
        float deltaY, deltaX;
        float expected;
        bool reports;
    };
    // A turn moves the gate by 0.05, so 0.98 is held at 1 and still reports, while 0.1 is already
    // the minimum and does not. A sideways turn counts when there is no vertical one. A wheel
    // event without movement must not be taken for a step down.
    const Case cases[] = {
        { "wheel_up_tops_out", 0.98f, 0.1f, 0.0f, 1.0f, true },
        { "wheel_down", 0.5f, -0.1f, 0.0f, 0.45f, true },
        { "wheel_down_at_min", 0.1f, -0.1f, 0.0f, 0.1f, false },
        { "wheel_sideways", 0.5f, 0.0f, 0.1f, 0.55f, true },
        { "wheel_still", 0.5f, 0.0f, 0.0f, 0.5f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        graph.setSettings (with (c.gate, 0.0f, 0.0f));
        changes = 0;
        velka::test::wheel (graph, { 100.0f, 100.0f }, c.deltaY, c.deltaX);
        EXPECT_FLOAT_EQ (graph.settings().gate, c.expected);
        EXPECT_EQ (changes, c.reports ? 1 : 0);
        snap (c.name);
    }
}

TEST_F (StutterGraphTest, DoubleClickResetsGateDecayAndRampOnly)
{
    velka::test::doubleClick (graph, { 100.0f, 100.0f });
    // The double-click arrives with presses and releases of its own; these must not report either.
    EXPECT_EQ (changes, 0); // already at the defaults

    graph.setSettings (with (0.5f, 0.4f, 0.3f, 5.0f, 2));
    velka::test::doubleClick (graph, { 100.0f, 100.0f });
    // Three values change in one report, so the owner never sees a half-reset state.
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (reported.gate, 1.0f);
    EXPECT_FLOAT_EQ (reported.decay, 0.0f);
    EXPECT_FLOAT_EQ (reported.ramp, 0.0f);
    // Pitch and reverse are not edited on the graph, so the reset leaves them as they were.
    EXPECT_FLOAT_EQ (reported.pitch, 5.0f);
    EXPECT_EQ (reported.reverse, 2);
    snap ("double_click_reset");
}

TEST_F (StutterGraphTest, PlayheadWrapsEveryTwoBeats)
{
    // Fixes the theme's colours, which the pixels are compared with below.
    velka::test::ScopedTestTheme theme;
    // Thin, quickly fading repeats leave the plot's upper part empty.
    graph.setRate (st::Rate::SixtyFourth);
    // With a decay of 0.6 each repeat has 0.49 times the height of the last. At 100 px, eight
    // slots of 12.5 px in, less than 1 px is left, so nothing but the playhead can colour the
    // sampled point.
    graph.setSettings (with (0.1f, 0.6f, 0.0f));
    // 2.5 wraps to 0.5 of the two beats, a quarter of the plot.
    graph.setPlayhead (2.5);
    const auto image = velka::test::render (graph);
    // A quarter of the 400 px plot from its left edge, above the bars.
    const auto x = 10.0f + 100.0f;
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { x, 40.0f }), ZIBColors::COLOR_TEXT));
    // 6 px beside the line the colour must be gone, so the match above is the thin playhead and
    // not a filled area.
    EXPECT_FALSE (velka::test::sameColour (velka::test::pixelAt (image, { x + 6.0f, 40.0f }), ZIBColors::COLOR_TEXT));
    velka::test::renderToTestOutput (graph, "cards/stutter_graph_playhead");

    // A negative position hides the playhead; it must not wrap round to 1.5.
    graph.setPlayhead (-0.5);
    snap ("playhead_hidden");
    // Counts in a box 4 px wide around the former position, so a line left behind there would be
    // found.
    EXPECT_EQ (velka::test::countPixels (velka::test::render (graph), ZIBColors::COLOR_TEXT,
                                         { x - 2.0f, 30.0f, 4.0f, 20.0f }, 1.0f),
               0);
}

// A moving playhead repaints the strips it leaves and enters, not the graph,
// and what the window then shows equals a fresh drawing, at every scale.
TEST_F (StutterGraphTest, AMovingPlayheadRepaintsOnlyWhereItWasAndIs)
{
    velka::test::ScopedTestTheme theme;
    graph.setSettings (with (0.6f, 0.3f, 0.2f, 2.0f, 1));
    struct Step
    {
        double from, to;
    };
    // The steps cover appearing, a move so small that both strips overlap, a jump with a gap
    // between them, the wrap from the end to the start, and disappearing.
    const Step steps[] = { { -1.0, 0.0 }, { 0.0, 0.01 }, { 0.3, 0.9 }, { 1.99, 2.0 }, { 1.5, -1.0 } };
    for (const float scale : { 1.0f, 1.5f, 2.0f })
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (scale) + ": " + juce::String (step.from) + " to " + juce::String (step.to));
            graph.setPlayhead (step.from);
            // The picture before the move stands in for what the window still shows where it is
            // not repainted.
            const auto shown = velka::test::render (graph, scale);
            juce::RectangleList<int> region;
            {
                // The probe lives in this inner block, so it sees the repaints of the move alone.
                // The region is copied out because it is needed after the probe is gone.
                velka::test::RepaintProbe probe (graph);
                graph.setPlayhead (step.to);
                region = probe.region();
                // Two strips of the playhead's width, and the overhang above the plot.
                EXPECT_LE (probe.pixels(), 2 * 7 * 148);
            }
            // (JUCE cuts a shape at a clip's border with a level of rounding.)
            EXPECT_EQ (velka::test::differingPixels (velka::test::repaintOnly (shown, graph, region, scale),
                                                     velka::test::render (graph, scale), 2),
                       0);
        }
}

TEST_F (StutterGraphTest, BarsTakeTheirColoursFromPitchAndReverse)
{
    velka::test::ScopedTestTheme theme;
    graph.setRate (st::Rate::Eighth);
    // Reverse 2 turns around all repeats, but the captured slice at bar 0 keeps its text colour.
    graph.setSettings (with (1.0f, 0.0f, 0.0f, 0.0f, 2));
    auto image = velka::test::render (graph);
    const auto slice = graph.barBounds (0).getCentre();
    const auto repeat = graph.barBounds (1).getCentre();
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, slice), ZIBColors::COLOR_TEXT));
    // Sampled 20 px beside the centre, clear of the arrow that is checked next.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, repeat.translated (20.0f, 0.0f)), ZIBColors::COLOR_ACCENT_ALERT));
    // A reversed repeat carries a surface-coloured arrow at its centre.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, repeat), ZIBColors::COLOR_SURFACE, 8));
    velka::test::renderToTestOutput (graph, "cards/stutter_graph_reversed");

    graph.setSettings (with (1.0f, 0.3f, 0.4f, 12.0f, 0));
    image = velka::test::render (graph);
    // At a pitch of 12 the first repeat has gone 0.35 + 0.325 = 0.675 of the way from the alert
    // colour to the scale colour.
    const auto up = ZIBColors::COLOR_ACCENT_ALERT.interpolatedWith (ZIBColors::COLOR_ACCENT_SCALE, 0.35f + 0.65f * 0.5f);
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, graph.barBounds (1).getCentre()), up, 2));
    velka::test::renderToTestOutput (graph, "cards/stutter_graph_pitched");

    graph.setSettings (with (0.5f, 0.5f, 0.8f, -7.0f, 1));
    graph.setRate (st::Rate::SixtyFourth);
    velka::test::hover (graph, { 100.0f, 100.0f });
    velka::test::renderToTestOutput (graph, "cards/stutter_graph_fine_hovered");

    // One pixel below both label limits, so this picture shows the bars without labels.
    graph.setSize (39, 59);
    velka::test::renderToTestOutput (graph, "cards/stutter_graph_tiny");
}
