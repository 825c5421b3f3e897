// The stutter card: its state clamps as the stutter keeps its values, every
// user edit reports once, the pads report presses and releases and show the
// lights the owner sets, and the layout follows the card's size.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/StutterCard.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <vector>

namespace st = zib::dsp::stutter;
using zib::ui::StutterCard;
using Light = StutterCard::PadLight;

namespace
{
// Puts a card under test and records its three callbacks in lists, so a test can check both what
// was reported and how often. GoogleTest builds a new fixture for each test, so the lists start
// empty.
struct StutterCardTest : ::testing::Test
{
    StutterCardTest()
    {
        card.onChange = [this] (const StutterCard::State& s) { reports.push_back (s); };
        card.onPadPressed = [this] (int pad) { pressed.push_back (pad); };
        card.onPadReleased = [this] (int pad) { released.push_back (pad); };
    }

    // Gives a child's centre in the card's coordinates, where the mouse helpers click. The bounds
    // are relative to the child's parent, so the conversion starts from there and also holds for a
    // child nested deeper than the card itself.
    juce::Point<float> centreOf (const juce::Component& child) const
    {
        return card.getLocalArea (child.getParentComponent(), child.getBounds()).toFloat().getCentre();
    }

    // Segment bounds are relative to their control, so the control's position is added to reach
    // the card's coordinates. This holds for controls that sit directly in the card.
    juce::Point<float> segment (const zib::ui::SegmentedControl& control, int index) const
    {
        return control.getPosition().toFloat() + control.segmentBounds (index).getCentre();
    }

    juce::Point<float> padCentre (int pad) const { return card.padBounds (pad).toFloat().getCentre(); }

    // Every state a test builds is rendered at 1x and 2x.
    void snap (const juce::String& name) { velka::test::renderToTestOutput (card, "cards/stutter_card_" + name); }

    // Declared before the card, so the theme is set up before the card is built and outlives it.
    velka::test::ScopedTestTheme theme;
    StutterCard card;
    std::vector<StutterCard::State> reports;
    std::vector<int> pressed, released;
};
} // namespace

TEST_F (StutterCardTest, DefaultsMatchTheStutter)
{
    const auto& s = card.state();
    EXPECT_FLOAT_EQ (s.settings.gate, 1.0f);
    EXPECT_FLOAT_EQ (s.settings.mix, 1.0f);
    EXPECT_EQ (s.start, st::Start::Eighth);
    EXPECT_FALSE (s.automatic.on);
    EXPECT_EQ (s.automatic.every, 2);
    EXPECT_FLOAT_EQ (s.automatic.length, 1.0f);
    EXPECT_EQ (s.automatic.chance, 60);
    EXPECT_FALSE (s.latch);
    EXPECT_EQ (card.getWidth(), 1400);
    EXPECT_EQ (card.getHeight(), 262);
    // Index 1 is the eighth, the second option of the start grid.
    EXPECT_EQ (card.startControl.selectedIndex(), 1);
    // The knobs work in percent while the state holds fractions, so a gate of 1.0 reads 100.
    EXPECT_DOUBLE_EQ (card.gateKnob.value(), 100.0);
    EXPECT_DOUBLE_EQ (card.mixKnob.value(), 100.0);
    snap ("default");
}

TEST_F (StutterCardTest, SetStateClampsWhatTheStutterClampsAndKeepsTheRest)
{
    // Nearly every value here is outside its range or between two allowed choices. The seed and
    // the latch are valid and must pass through untouched.
    StutterCard::State s;
    s.settings.gate = 0.0f;
    s.settings.pitch = 20.0f;
    s.settings.filter = -3.0f;
    s.settings.reverse = 7;
    // A start beyond the four grid options. Unlike the other odd values it must survive, as the
    // checks below show.
    s.start = static_cast<st::Start> (5);
    s.automatic.on = true;
    s.automatic.every = 3;
    s.automatic.length = 0.7f;
    s.automatic.chance = 150;
    s.automatic.seed = 1234;
    s.latch = true;
    card.setState (s);
    // Setting the state from code is not a user edit, so it must not call onChange. Otherwise an
    // owner that answers a report with setState would hear its own change back.
    EXPECT_TRUE (reports.empty());

    const auto& kept = card.state();
    EXPECT_FLOAT_EQ (kept.settings.gate, 0.1f);
    EXPECT_FLOAT_EQ (kept.settings.pitch, 12.0f);
    EXPECT_FLOAT_EQ (kept.settings.filter, -1.0f);
    // An unknown reverse value falls back to 0 and is not pulled to the nearest valid one, which
    // would be 2.
    EXPECT_EQ (kept.settings.reverse, 0);
    EXPECT_EQ (static_cast<int> (kept.start), 5);
    // Bars and lengths snap to a choice the controls offer: 3 becomes 2 bars and 0.7 becomes half
    // a beat. The chance is a plain range, so 150 stops at 100.
    EXPECT_EQ (kept.automatic.every, 2);
    EXPECT_FLOAT_EQ (kept.automatic.length, 0.5f);
    EXPECT_EQ (kept.automatic.chance, 100);
    EXPECT_EQ (kept.automatic.seed, 1234);
    EXPECT_TRUE (kept.latch);

    // The controls show what is kept; a start off the grid selects nothing.
    EXPECT_EQ (card.startControl.selectedIndex(), -1);
    EXPECT_EQ (card.everyControl.selectedIndex(), 1);  // "2 Bars"
    EXPECT_EQ (card.lengthControl.selectedIndex(), 0); // "1/2 Beat"
    EXPECT_EQ (card.chanceStepper.valueText(), "100%");
    EXPECT_EQ (card.gateKnob.valueText(), "10%");
    EXPECT_EQ (card.pitchKnob.valueText(), "+12 st");
    EXPECT_EQ (card.filterKnob.valueText(), "Low 100%");
    EXPECT_TRUE (card.latchSwitch.getToggleState());
    // The graph has its own copy of the settings and must receive the clamped ones, not the gate
    // of 0 that was passed in.
    EXPECT_EQ (card.graph.settings().gate, 0.1f);
    snap ("clamped_auto_on");

    // The next edit of another control reports the kept start unchanged.
    velka::test::click (card, segment (card.reverseControl, 2));
    // The one report comes from the click, since setState added none. ASSERT stops the test here
    // if the list is empty, because the next lines read its first entry.
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (static_cast<int> (reports[0].start), 5);
    EXPECT_EQ (reports[0].settings.reverse, 2);
    EXPECT_EQ (reports[0].automatic.seed, 1234);
    snap ("start_off_grid_reverse_all");
}

TEST_F (StutterCardTest, EveryEditReportsOnceWithItsField)
{
    auto on = card.state();
    on.automatic.on = true; // so the automatic controls take clicks
    card.setState (on);

    // A gesture drives a control as a user would, and the check looks at the one field that the
    // gesture should have changed in the report.
    struct Case
    {
        const char* name;
        std::function<void()> gesture;
        std::function<bool (const StutterCard::State&)> check;
    };
    // The cases share one card and build on each other, so their order matters. "graph_ramp"
    // expects 0.07 because "ramp_up" left 0.02 and the graph's arrow key adds 0.05. "auto_off"
    // must stay last, since it disables the choosers and the stepper that the cases before it use.
    const Case cases[] = {
        { "gate_down", [&] { velka::test::pressKey (card.gateKnob, juce::KeyPress::downKey); },
          [] (const auto& s) { return s.settings.gate == 0.98f; } },
        { "decay_up", [&] { velka::test::pressKey (card.decayKnob, juce::KeyPress::upKey); },
          [] (const auto& s) { return s.settings.decay == 0.02f; } },
        { "pitch_up", [&] { velka::test::pressKey (card.pitchKnob, juce::KeyPress::upKey); },
          [] (const auto& s) { return s.settings.pitch == 0.5f; } },
        { "ramp_up", [&] { velka::test::pressKey (card.rampKnob, juce::KeyPress::upKey); },
          [] (const auto& s) { return s.settings.ramp == 0.02f; } },
        { "filter_down", [&] { velka::test::pressKey (card.filterKnob, juce::KeyPress::downKey); },
          [] (const auto& s) { return s.settings.filter == -0.04f; } },
        { "mix_down", [&] { velka::test::pressKey (card.mixKnob, juce::KeyPress::downKey); },
          [] (const auto& s) { return s.settings.mix == 0.98f; } },
        { "graph_ramp", [&] { velka::test::pressKey (card.graph, juce::KeyPress::rightKey); },
          [] (const auto& s) { return s.settings.ramp == 0.07f; } },
        { "start_bar", [&] { velka::test::click (card, segment (card.startControl, 3)); },
          [] (const auto& s) { return s.start == st::Start::Bar; } },
        { "reverse_all", [&] { velka::test::click (card, segment (card.reverseControl, 2)); },
          [] (const auto& s) { return s.settings.reverse == 2; } },
        { "latch", [&] { velka::test::click (card, centreOf (card.latchSwitch)); },
          [] (const auto& s) { return s.latch; } },
        { "every_4", [&] { velka::test::click (card, segment (card.everyControl, 2)); },
          [] (const auto& s) { return s.automatic.every == 4; } },
        { "length_2", [&] { velka::test::click (card, segment (card.lengthControl, 2)); },
          [] (const auto& s) { return s.automatic.length == 2.0f; } },
        { "rate_build", [&] { velka::test::click (card, segment (card.rateControl, 2)); },
          [] (const auto& s) { return s.automatic.rate == 2; } },
        { "chance_up", [&] { velka::test::pressKey (card.chanceStepper, juce::KeyPress::upKey); },
          [] (const auto& s) { return s.automatic.chance == 61; } },
        { "auto_off", [&] { velka::test::click (card, centreOf (card.autoSwitch)); },
          [] (const auto& s) { return ! s.automatic.on; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops the reports of earlier gestures, so the count below belongs to this one alone.
        reports.clear();
        c.gesture();
        // Exactly one report: none would lose the edit, and two would mean that updating another
        // view of the same value, such as the graph's ramp beside the knob's, was taken for a
        // second edit.
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_TRUE (c.check (reports[0]));
        // The card's own state must agree with what it reported. The gate serves as the sample
        // field; it stays at 0.98 after the first case.
        EXPECT_EQ (card.state().settings.gate, reports[0].settings.gate);
        snap (juce::String ("edit_") + c.name);
    }
}

TEST_F (StutterCardTest, AutoOffDisablesItsControlsButKeepsTheirValues)
{
    // Values that differ from the defaults of 2 bars and 60%, so a reset to the defaults would
    // show up in the checks.
    auto s = card.state();
    s.automatic.on = true;
    s.automatic.every = 4;
    s.automatic.rate = 1;
    s.automatic.chance = 35;
    card.setState (s);
    // The controls that depend on the automatic switch. The switch itself is left out, because it
    // has to stay clickable to turn the automatic on again.
    const std::vector<juce::Component*> autoControls { &card.everyControl, &card.lengthControl, &card.rateControl,
                                                       &card.chanceStepper };
    for (auto* c : autoControls)
        EXPECT_TRUE (c->isEnabled());

    velka::test::click (card, centreOf (card.autoSwitch));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_FALSE (reports[0].automatic.on);
    // The report of switching off still carries the 4 bars, so an owner that stores reports does
    // not lose them.
    EXPECT_EQ (reports[0].automatic.every, 4);
    for (auto* c : autoControls)
        EXPECT_FALSE (c->isEnabled());
    // 4 bars is the third choice, hence index 2.
    EXPECT_EQ (card.everyControl.selectedIndex(), 2);
    EXPECT_EQ (card.rateControl.selectedIndex(), 1);
    EXPECT_EQ (card.chanceStepper.valueText(), "35%");

    // The disabled choosers still show what they hold: the selected segment's
    // fill differs from the disabled fill of every other segment.
    const auto image = velka::test::render (card);
    for (auto* control : { &card.everyControl, &card.lengthControl, &card.rateControl })
    {
        SCOPED_TRACE (control->options().joinIntoString (" "));
        // The samples below need segments that are laid out side by side, so a collapsed control
        // would make the comparison meaningless.
        ASSERT_FALSE (control->isCollapsed());
        // Reads the picture 2 px inside a segment's top-left corner. The segment's bounds are
        // relative to the control, so the control's position is added to find the point in the
        // card's picture.
        const auto fillOf = [&] (int index) {
            const auto seg = control->segmentBounds (index);
            return velka::test::pixelAt (image, control->getPosition().toFloat() + seg.getTopLeft() + juce::Point<float> (2, 2));
        };
        const int chosen = control->selectedIndex();
        // An index of -1 means that nothing is selected, and it would make fillOf ask for the
        // bounds of a segment that does not exist.
        ASSERT_GE (chosen, 0);
        for (int i = 0; i < control->options().size(); ++i)
        {
            if (i != chosen)
            {
                EXPECT_FALSE (velka::test::sameColour (fillOf (i), fillOf (chosen), 16)) << i;
            }
        }
    }
    snap ("auto_switched_off");

    // A click on a disabled control changes nothing.
    velka::test::click (card, segment (card.everyControl, 0));
    // Still the single report from switching off.
    EXPECT_EQ (reports.size(), 1u);

    // Switching on again must bring back the same choices without a new setState, which shows that
    // the card kept them while the controls were disabled.
    velka::test::click (card, centreOf (card.autoSwitch));
    for (auto* c : autoControls)
        EXPECT_TRUE (c->isEnabled());
    EXPECT_EQ (card.everyControl.selectedIndex(), 2);
    EXPECT_EQ (card.chanceStepper.valueText(), "35%");
    snap ("auto_switched_on_again");
}

TEST_F (StutterCardTest, TextsOfRatesPitchAndFilter)
{
    struct RateCase
    {
        int rate;
        const char* name;
    };
    // Seven names for the indices 0 to 7 would be one short: 7 is the last, "1/64". The entries -1
    // and 8 lie just outside and take the name of the nearest end.
    const RateCase rates[] = { { -1, "1/4" }, { 0, "1/4" },    { 1, "1/8" },  { 2, "1/8 T" },  { 3, "1/16" }, { 4, "1/16 T" },
                               { 5, "1/32" }, { 6, "1/32 T" }, { 7, "1/64" }, { 8, "1/64" } };
    for (const auto& c : rates)
        EXPECT_EQ (StutterCard::rateName (c.rate), c.name) << c.rate;

    struct TextCase
    {
        double value;
        const char* pitch;
        const char* filter;
    };
    // Both texts are made from the same number, read as semitones for the pitch and as percent for
    // the filter. Pitch keeps a half step, so -1.5 stays "-1.5 st", while the filter rounds to
    // whole percent and gives "Low 2%". The texts do not clamp: -40 semitones is far outside the
    // pitch range of 12 and is still written out.
    const TextCase texts[] = {
        { 0.0, "0 st", "Off" },      { 3.0, "+3 st", "High 3%" },   { -1.5, "-1.5 st", "Low 2%" },
        { 12.0, "+12 st", "High 12%" }, { -40.0, "-40 st", "Low 40%" }, { 100.0, "+100 st", "High 100%" },
    };
    for (const auto& c : texts)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (StutterCard::pitchText (c.value), c.pitch);
        EXPECT_EQ (StutterCard::filterText (c.value), c.filter);
    }

    // The start grid's options, in the order of the start index.
    const char* grid[] = { "1/16", "1/8", "Beat", "Bar" };
    // The grid names serve only as the message of a failed check; what is tested is that the
    // start's number equals the selected index.
    for (int i = 0; i < 4; ++i)
    {
        auto s = card.state();
        s.start = static_cast<st::Start> (i);
        card.setState (s);
        EXPECT_EQ (card.startControl.selectedIndex(), i) << grid[i];
        snap ("start_" + juce::String (i));
    }
}

TEST_F (StutterCardTest, LayoutAtTheDesignSize)
{
    // The three columns fill the width of 1400 with 12 px between them: 426 + 12 = 438, 438 + 650
    // + 12 = 1100, and 1100 + 300 = 1400.
    EXPECT_EQ (card.stutterColumn(), (juce::Rectangle<int> { 0, 0, 426, 262 }));
    EXPECT_EQ (card.shapeColumn(), (juce::Rectangle<int> { 438, 0, 650, 262 }));
    EXPECT_EQ (card.autoColumn(), (juce::Rectangle<int> { 1100, 0, 300, 262 }));
    // Inside a column 14 px are kept at the left, right and bottom and 54 px at the top, which
    // leaves 426 - 28 = 398 by 262 - 54 - 14 = 194.
    EXPECT_EQ (card.padArea(), (juce::Rectangle<int> { 14, 54, 398, 194 }));
    // Four pads of 92 px with three gaps of 10 px fill the 398 px across, and two rows with one
    // gap fill the 194 px down.
    EXPECT_EQ (card.padBounds (0), (juce::Rectangle<int> { 14, 54, 92, 92 }));
    // Pad 7 is the last one, in column 3 of row 1. Numbering runs along the rows, and the step
    // from pad to pad is 92 + 10 = 102 px.
    EXPECT_EQ (card.padBounds (7), (juce::Rectangle<int> { 14 + 3 * 102, 54 + 102, 92, 92 }));

    // Knob block of 232 px on the right of the shape column, the graph left of it.
    const int blockX = 438 + 14 + (650 - 28) - 232;
    EXPECT_EQ (card.gateKnob.getX(), blockX);
    // The pitch knob stands in the block's third column, two steps of 80 px from the gate knob.
    EXPECT_EQ (card.pitchKnob.getX(), blockX + 160);
    // The graph takes what the knob block and a 16 px gap leave: 622 - 232 - 16 = 374 px. It ends
    // at 826, and the block starts at 842.
    EXPECT_EQ (card.graph.getBounds(), (juce::Rectangle<int> { 452, 54, 622 - 232 - 16, 194 }));

    // ASSERT, because the checks below index up to the fourth caption.
    ASSERT_EQ (card.captions().size(), 4u);
    EXPECT_EQ (card.captions()[0].text, "Every");
    EXPECT_EQ (card.captions()[3].text, "Chance");
    EXPECT_EQ (card.captions()[0].bounds.getY(), 54);
}

TEST_F (StutterCardTest, WithoutAudioTheKnobBlockNarrowsAndTheGraphGrows)
{
    // Read before setAudio, which lays the card out again.
    const int graphWidth = card.graph.getWidth();
    card.setAudio (false);
    EXPECT_FALSE (card.pitchKnob.isVisible());
    EXPECT_FALSE (card.filterKnob.isVisible());
    EXPECT_FALSE (card.mixKnob.isVisible());
    // Gate, decay and ramp stay, as they do not need audio; the three hidden knobs do.
    EXPECT_TRUE (card.gateKnob.isVisible() && card.decayKnob.isVisible() && card.rampKnob.isVisible());
    // The knob block loses one column of 80 px, and the graph gains exactly that.
    EXPECT_EQ (card.graph.getWidth(), graphWidth + 80);
    // With three knobs left, the ramp knob moves to the row below the gate knob.
    EXPECT_EQ (card.rampKnob.getX(), card.gateKnob.getX());
    EXPECT_GT (card.rampKnob.getY(), card.gateKnob.getY());
    snap ("no_audio");
}

TEST_F (StutterCardTest, PadsReportPressAndReleaseOfThePressedPad)
{
    velka::test::MouseGesture gesture (card);
    gesture.down (padCentre (3));
    EXPECT_EQ (card.pressedPad(), 3);
    snap ("pad_pressed");
    // The pointer moves to another pad while the button is down. The press belongs to pad 3 until
    // the button goes up, so pad 5 must report neither a press nor a release. Without this an
    // owner could be left with pad 3 held.
    gesture.dragTo (padCentre (5));
    gesture.up (padCentre (5));
    EXPECT_EQ (pressed, std::vector<int> { 3 });
    EXPECT_EQ (released, std::vector<int> { 3 });
    // -1 stands for no pad, both here and in padAt.
    EXPECT_EQ (card.pressedPad(), -1);

    // Gaps and margins find no pad and call nothing.
    const auto gap = juce::Point<int> { card.padBounds (0).getRight() + 5, card.padBounds (0).getCentreY() };
    // The gap is 10 px wide, so 5 px past pad 0 is its middle.
    EXPECT_EQ (card.padAt (gap), -1);
    velka::test::click (card, gap.toFloat());
    // A point in the card's corner, left of and above the pad area that starts at (14, 54).
    velka::test::click (card, { 5.0f, 5.0f });
    // The counts are still those of the first gesture. Pad presses are not edits of the state
    // either, so onChange stays silent.
    EXPECT_EQ (pressed.size(), 1u);
    EXPECT_EQ (released.size(), 1u);
    EXPECT_TRUE (reports.empty());
}

TEST_F (StutterCardTest, PadLightsFollowTheOwner)
{
    card.setPadLight (2, Light::Running);
    card.setPadLight (5, Light::Held);
    // The pads are numbered 0 to 7, so this call and the one with -1 name no pad and must do no
    // harm.
    card.setPadLight (8, Light::Held);
    card.setPadLight (-1, Light::Running);
    EXPECT_EQ (card.padLight (2), Light::Running);
    EXPECT_EQ (card.padLight (5), Light::Held);
    // Reading a light outside the pads answers Idle, also for -1, which was just set to Running.
    EXPECT_EQ (card.padLight (9), Light::Idle);
    EXPECT_EQ (card.padLight (-1), Light::Idle);

    const auto image = velka::test::render (card);
    // Sample each face near its top-left corner, inside the outline, away from the text.
    const auto face = [&] (int pad)
    {
        const auto b = card.padBounds (pad).toFloat();
        // A running pad is sampled 2 px further right and down than the others, to stay at the
        // same spot of its shifted face.
        const float offset = card.padLight (pad) == Light::Running ? 2.0f : 0.0f;
        return velka::test::pixelAt (image, b.getTopLeft().translated (offset + 6.0f, offset + 6.0f));
    };
    // A running pad takes the alert colour, a held one the accent, and an idle one the plain
    // surface.
    EXPECT_TRUE (velka::test::sameColour (face (2), ZIBColors::COLOR_ACCENT_ALERT));
    EXPECT_TRUE (velka::test::sameColour (face (5), ZIBColors::COLOR_ACCENT));
    EXPECT_TRUE (velka::test::sameColour (face (0), ZIBColors::COLOR_SURFACE));
    snap ("pads_lit");

    card.setPadLight (2, Light::Idle);
    // Needs a new render, since the image above was taken before the light changed. The pad is
    // idle now, so it is sampled without the 2 px offset.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (velka::test::render (card),
                                                                 card.padBounds (2).toFloat().getTopLeft().translated (6.0f, 6.0f)),
                                          ZIBColors::COLOR_SURFACE));
    snap ("pad_2_unlit");
}

TEST_F (StutterCardTest, ACrampedCardHasNoPadsAndNothingNegative)
{
    struct Case
    {
        int w, h;
    };
    // Too low for the pads, too narrow for them, nothing at all, and smaller than the margins in
    // both directions.
    const Case cases[] = { { 1400, 79 }, { 90, 262 }, { 0, 0 }, { 30, 30 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        card.setSize (c.w, c.h);
        for (int i = 0; i < StutterCard::kNumPads; ++i)
        {
            EXPECT_GE (card.padBounds (i).getWidth(), 0);
            // A pad without room must not be found even at its own centre. An empty rectangle
            // still has a centre, so this is the point where a wrong hit would be most likely.
            EXPECT_EQ (card.padAt (card.padBounds (i).getCentre()), -1);
        }
        // Sizes come from subtracting margins, which goes below zero on a small card unless the
        // layout stops at 0.
        for (auto* child : card.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The point lies in the left quarter at half height, where the pads would be on a larger
        // card. The check after the loop covers these clicks for all four sizes.
        velka::test::click (card, { static_cast<float> (c.w) / 4.0f, static_cast<float> (c.h) / 2.0f });
        snap ("size_" + juce::String (c.w) + "x" + juce::String (c.h));
    }
    EXPECT_TRUE (pressed.empty());
    card.setSize (700, 120);
    snap ("cramped");
}

// With opaque colours the card leaves out what the pads, the graph, its bars
// and the segmented controls cover; with colours a hair short of opaque
// (alpha 254) it draws everything, one layer over the other. Both must show
// the same card, up to the hair.
TEST_F (StutterCardTest, LeavingOutWhatOpaqueChildrenAndBarsCoverDrawsTheSameCard)
{
    StutterCard::State s;
    s.settings.decay = 0.4f;
    s.settings.ramp = 0.3f;
    s.settings.reverse = 1;
    s.settings.gate = 0.7f;
    // Fading, shortening repeats, every second one reversed. (A pitch would
    // blend the bar colours, which alpha 254 shifts by more than the hair.)
    card.setState (s);
    card.setPadLight (2, Light::Running);
    card.setPadLight (5, Light::Held);
    velka::test::MouseGesture gesture (card);
    // The button stays down until the end of the test, so the pressed look of pad 6 is part of
    // every comparison beside the running and the held pad.
    gesture.down (padCentre (6));
    ASSERT_EQ (card.pressedPad(), 6);
    // The test needs these to start out opaque. If they were not, both renders would take the
    // layered way and agree without proving anything.
    ASSERT_TRUE (card.graph.isOpaque());
    ASSERT_TRUE (card.startControl.isOpaque());
    // The automatic is off by default, so this also covers a disabled control, which must be
    // opaque as well.
    ASSERT_FALSE (card.everyControl.isEnabled());
    ASSERT_TRUE (card.everyControl.isOpaque());

    // The address of a shared theme colour together with its original value, so that it can be
    // changed in place and put back.
    struct Colours
    {
        juce::Colour* colour;
        juce::Colour opaque;
    };
    std::vector<Colours> colours;
    for (auto* c : { &ZIBColors::COLOR_BORDER, &ZIBColors::COLOR_SURFACE, &ZIBColors::COLOR_SURFACE_HIGHER,
                     &ZIBColors::COLOR_ACCENT, &ZIBColors::COLOR_ACCENT_ALERT, &ZIBColors::COLOR_TEXT,
                     &ZIBColors::COLOR_ACCENT_SCALE, &ZIBColors::COLOR_ACCENT_BASS, &ZIBColors::COLOR_CONTROL_INACTIVE,
                     &ZIBColors::COLOR_CHORD_BG })
        colours.push_back ({ c, *c });

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // Puts the opaque colours back first, because the previous scale left them at alpha 254.
        for (auto& c : colours)
            *c.colour = c.opaque;
        // The colours are plain variables, so writing to them notifies nobody. This call makes the
        // card and its children look at them again and update whether they are opaque.
        card.sendLookAndFeelChange();
        const auto shortcut = velka::test::render (card, scale);

        for (auto& c : colours)
            *c.colour = c.opaque.withAlpha (static_cast<juce::uint8> (254));
        card.sendLookAndFeelChange();
        // Proves that the second render really draws the layers; otherwise it would compare the
        // shortcut with itself.
        EXPECT_FALSE (card.graph.isOpaque());
        EXPECT_FALSE (card.startControl.isOpaque());
        EXPECT_FALSE (card.everyControl.isOpaque());
        const auto layered = velka::test::render (card, scale);

        // The hair adds up to 3 levels where a smoothed edge blends twice.
        EXPECT_EQ (velka::test::differingPixels (shortcut, layered, 3), 0);
    }
    // The colours are shared by the whole program, so they have to be opaque again for the last
    // render and for whatever draws later.
    for (auto& c : colours)
        *c.colour = c.opaque;
    card.sendLookAndFeelChange();
    EXPECT_TRUE (card.graph.isOpaque());
    velka::test::renderToTestOutput (card, "cards/stutter_card_shaped_repeats");
    // Ends the press begun above, now that the pressed look has been drawn.
    gesture.up (padCentre (6));
}
