// The rotary knob: its linear and logarithmic mappings, snapping counted
// from min, the arrow-key steps, the value texts, and that nothing but the
// user's gestures and the notifying setters call onChange.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/ValueEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using zib::ui::RingKnob;

// A knob that records what it reports.
struct Knob : RingKnob
{
    // The 72 x 92 size is what the mouse points and pixel positions further down are worked out
    // from; changing it breaks them. The callback is set at construction, so a report made while a
    // test sets the knob up is recorded too.
    Knob()
    {
        setSize (72, 92);
        onChange = [this] (double v) { reported.push_back (v); };
    }
    // The values passed to onChange, in order. Tests check both how many there are and their
    // sequence, which shows up doubled as well as missing reports.
    std::vector<double> reported;
};

// Calls the key handler directly, so the knob needs neither a window nor the focus. The result
// says whether the knob used the key.
bool press (RingKnob& knob, int keyCode, juce::ModifierKeys mods = {})
{
    return knob.keyPressed (juce::KeyPress (keyCode, mods, 0));
}
} // namespace

// Runs each row both ways, from proportion to value and back. On a logarithmic range equal
// proportions are equal ratios: 20 to 20000 is a factor of 1000, so the middle is 20 * sqrt(1000),
// about 632.46, and not the linear 10010.
TEST (RingKnobMapping, ProportionsOfLinearAndLogarithmicRanges)
{
    struct Case
    {
        double min, max;
        bool log;
        double proportion, value;
    };
    const Case cases[] {
        { 0.0, 100.0, false, 0.25, 25.0 },
        { -12.0, 12.0, false, 0.5, 0.0 },
        { 20.0, 20000.0, true, 0.5, std::sqrt (20.0 * 20000.0) }, // about 632.46
        { 20.0, 20000.0, true, 0.0, 20.0 },
        { 20.0, 20000.0, true, 1.0, 20000.0 },
        { 0.0, 100.0, true, 0.5, 50.0 }, // log needs min > 0: linear
        { 20.0, 20000.0, true, 1.5, 20000.0 },
        { 20.0, 20000.0, true, -1.0, 20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.min) + ".." + juce::String (c.max) + (c.log ? " log p=" : " p=")
                      + juce::String (c.proportion));
        RingKnob knob;
        knob.setRange (c.min, c.max, 0.0, c.log);
        // The tolerance grows with the expected value; the fixed 1e-12 keeps it above zero for the
        // row that expects exactly 0.
        EXPECT_NEAR (knob.fromProportion (c.proportion), c.value, 1e-9 * std::abs (c.value) + 1e-12);
        // Rows with a proportion outside 0 to 1 land on an end of the range, so the way back gives
        // the clamped proportion: 1.5 becomes 20000, which reads as 1.0.
        EXPECT_NEAR (knob.proportionOf (c.value), std::clamp (c.proportion, 0.0, 1.0), 1e-12);
    }

    RingKnob log;
    log.setRange (20.0, 20000.0, 0.0, true);
    EXPECT_NEAR (log.fromProportion (0.5), 632.4555, 1e-4);
    EXPECT_TRUE (log.isLogarithmic());
    // Asking for a logarithmic range is not enough: 0 has no logarithm, so the knob must also
    // report itself as linear.
    RingKnob notLog;
    notLog.setRange (0.0, 1.0, 0.0, true);
    EXPECT_FALSE (notLog.isLogarithmic());
}

// Snapping rounds the number of steps above min, then clamps. For 5.5 on a grid of 3 from 1 that
// is 4.5 / 3 = 1.5 steps, rounded to 2, giving 7. Because the clamp comes last, max can be reached
// even when it is not on the grid.
TEST (RingKnobMapping, SnapsToTheGridCountedFromMin)
{
    struct Case
    {
        double min, max, interval, in, out;
    };
    const Case cases[] {
        { 0.0, 100.0, 1.0, 42.5, 43.0 }, // halves away from zero
        { 0.0, 100.0, 1.0, 42.4, 42.0 },
        { 1.0, 100.0, 3.0, 5.0, 4.0 },   // grid 1, 4, 7: counted from min
        { 1.0, 100.0, 3.0, 5.5, 7.0 },
        { 0.0, 10.0, 6.0, 9.9, 10.0 },   // the nearest grid point 12 lies past max: max
        { 0.0, 100.0, 0.0, 42.42, 42.42 }, // continuous
        { 0.0, 100.0, 1.0, -5.0, 0.0 },
        { 0.0, 100.0, 1.0, 250.0, 100.0 },
        { 0.0, 100.0, -1.0, 42.42, 42.42 }, // a negative interval is continuous
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.in) + " on " + juce::String (c.min) + ".." + juce::String (c.max) + " step "
                      + juce::String (c.interval));
        RingKnob knob;
        knob.setRange (c.min, c.max, c.interval, false);
        EXPECT_DOUBLE_EQ (knob.snap (c.in), c.out);
        // A stored value must go through the same snapping as a direct call to snap, or the knob
        // could hold a value its grid does not have.
        knob.setValue (c.in, juce::dontSendNotification);
        EXPECT_DOUBLE_EQ (knob.value(), c.out);
    }
}

TEST (RingKnobMapping, RangeFaultsAreRepaired)
{
    RingKnob knob;
    // With min equal to max the proportion would divide by zero, so the range must be widened by
    // at least 1e-9.
    knob.setRange (5.0, 5.0, 0.0, false);
    EXPECT_GE (knob.maximum(), knob.minimum() + 1e-9);
    EXPECT_TRUE (std::isfinite (knob.proportion()));

    // A tiny span on a large logarithmic min has no logarithm to divide by.
    knob.setRange (1e12, 1e12, 0.0, true);
    // Doubles near 1e12 lie about 0.00012 apart, so adding 1e-9 there changes nothing and the
    // ratio of max to min can still be exactly 1. Both directions of the mapping must stay finite
    // all the same.
    EXPECT_TRUE (std::isfinite (knob.proportion()));
    EXPECT_TRUE (std::isfinite (knob.fromProportion (0.5)));

    knob.setRange (0.0, 1.0, 0.0, false);
    knob.setValue (0.5, juce::dontSendNotification);
    // NaN compares false with everything, so a plain clamp would let it through. The knob must
    // keep its former value instead.
    knob.setValue (std::nan (""), juce::dontSendNotification);
    EXPECT_EQ (knob.value(), 0.5);
}

// The first half runs the setters that must stay silent, including those that really move the
// value: 0.2 of 0 to 100 sets 20, and the smaller range then clamps it to 10. The second half
// shows that the same knob does report when asked to.
TEST (RingKnobNotification, SettersNeverCallBack)
{
    Knob knob;
    knob.setRange (0.0, 100.0, 1.0, false);
    knob.setDefaultValue (50.0);
    knob.setValue (70.0, juce::dontSendNotification);
    knob.setProportion (0.2, juce::dontSendNotification);
    EXPECT_EQ (knob.value(), 20.0);
    knob.setRange (0.0, 10.0, 1.0, false); // moves the value, silently
    EXPECT_EQ (knob.value(), 10.0);
    knob.setFormatter ([] (double v) { return juce::String (v) + " x"; });
    knob.setLabel ("Drive");
    knob.setMini (true);
    knob.setHubLit (true);
    knob.setArcColour (juce::Colours::red);
    knob.setModulatedValue (3.0);
    knob.clearModulatedValue();
    EXPECT_TRUE (knob.reported.empty());

    knob.setValue (4.0, juce::sendNotificationSync);
    knob.setValue (4.0, juce::sendNotificationSync); // unchanged: not reported again
    knob.setProportion (0.5, juce::sendNotificationSync);
    // Three notifying calls give two reports: the repeated 4 is dropped, and proportion 0.5 of 0
    // to 10 gives 5.
    EXPECT_EQ (knob.reported, (std::vector<double> { 4.0, 5.0 }));
}

TEST (RingKnobNotification, DefaultIsClampedByALaterRange)
{
    Knob knob;
    knob.setRange (0.0, 100.0, 0.0, false);
    knob.setDefaultValue (80.0);
    knob.setValue (10.0, juce::dontSendNotification);
    // The default of 80 was valid when it was set. Shrinking the range has to pull it down to 50,
    // or a later reset would aim outside the range.
    knob.setRange (0.0, 50.0, 0.0, false);
    EXPECT_EQ (knob.defaultValue(), 50.0);
}

// A plain arrow moves 0.02 of the range, with shift 0.1, but never less than one grid step. On 0
// to 1000 that is 20; on 0 to 10 it would be 0.2, which the grid would round away, so the step
// becomes 1. On the logarithmic range a shifted step multiplies by 1000^0.1, taking 20 to about
// 39.9.
TEST (RingKnobKeys, ArrowsStepByAFiftiethOrAtLeastOneGridStep)
{
    struct Case
    {
        const char* what;
        double min, max, interval, start;
        int key;
        bool shift;
        double expected;
    };
    const Case cases[] {
        { "0.02 of a wide grid range", 0.0, 1000.0, 1.0, 500.0, juce::KeyPress::upKey, false, 520.0 },
        { "a narrow grid range moves one step", 0.0, 10.0, 1.0, 5.0, juce::KeyPress::upKey, false, 6.0 },
        { "right steps up", 0.0, 10.0, 1.0, 5.0, juce::KeyPress::rightKey, false, 6.0 },
        { "down steps down", 0.0, 10.0, 1.0, 5.0, juce::KeyPress::downKey, false, 4.0 },
        { "left steps down", 0.0, 1000.0, 1.0, 500.0, juce::KeyPress::leftKey, false, 480.0 },
        { "shift: 0.1 of the range", 0.0, 1000.0, 1.0, 500.0, juce::KeyPress::upKey, true, 600.0 },
        { "continuous", 0.0, 1.0, 0.0, 0.5, juce::KeyPress::downKey, false, 0.48 },
        { "at the top nothing moves", 0.0, 10.0, 1.0, 10.0, juce::KeyPress::upKey, false, 10.0 },
        { "log steps in the logarithm", 20.0, 20000.0, 0.0, 20.0, juce::KeyPress::upKey, true,
          20.0 * std::pow (1000.0, 0.1) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Knob knob;
        // The first letter of the label picks the mapping: 'l' asks for a logarithmic range, so
        // rewording a label can change its case. "left steps down" asks for it as well, but its
        // min of 0 keeps the knob linear.
        knob.setRange (c.min, c.max, c.interval, c.what[0] == 'l');
        knob.setValue (c.start, juce::dontSendNotification);
        // The key counts as used even when the knob is already at the top and nothing moves, so it
        // does not go on to another component.
        EXPECT_TRUE (press (knob, c.key, c.shift ? juce::ModifierKeys::shiftModifier : 0));
        EXPECT_NEAR (knob.value(), c.expected, 1e-9 * c.expected);
        // A key that leaves the value where it was must not be reported.
        EXPECT_EQ (knob.reported.size(), c.expected == c.start ? 0u : 1u);
    }
}

// A false result lets JUCE offer the key to the parent component, so shortcuts of the surrounding
// window keep working. A disabled knob gives up the arrows and Return as well.
TEST (RingKnobKeys, OtherKeysAndDisabledKnobsPassKeysOn)
{
    Knob knob;
    knob.setRange (0.0, 10.0, 1.0, false);
    EXPECT_FALSE (press (knob, 'a'));
    EXPECT_FALSE (press (knob, juce::KeyPress::pageUpKey));
    knob.setEnabled (false);
    EXPECT_FALSE (press (knob, juce::KeyPress::upKey));
    EXPECT_FALSE (press (knob, juce::KeyPress::returnKey));
    EXPECT_EQ (knob.value(), 0.0);
    EXPECT_TRUE (knob.reported.empty());
}

// Without a formatter the interval decides the decimals: 0.5 shows two, 1 shows none. With one,
// its text replaces the built-in form and is made from the snapped value, here 3.
TEST (RingKnobText, ValueTextsWithAndWithoutFormatter)
{
    RingKnob knob;
    knob.setRange (0.0, 10.0, 0.5, false);
    knob.setValue (2.5, juce::dontSendNotification);
    EXPECT_EQ (knob.valueText(), "2.50");
    knob.setRange (0.0, 10.0, 1.0, false);
    EXPECT_EQ (knob.valueText(), "3"); // snapped to the new grid
    EXPECT_EQ (knob.textFor (6.6), "7");
    knob.setFormatter ([] (double v) { return juce::String (v * 10.0) + "%"; });
    EXPECT_EQ (knob.valueText(), "30%");
}

// In the normal layout the ring is as wide as the height less 34: 92 gives 58, 60 gives 26, and 20
// would give a negative size, which becomes 0. It is centred, so its left edge is at (72 - 58) / 2
// = 7, and the value text starts 2 below it.
TEST (RingKnobLayout, GeometryOfTheNormalAndMiniLayouts)
{
    RingKnob knob ("Cutoff");
    knob.setSize (72, 92);
    EXPECT_EQ (knob.ringBounds(), (juce::Rectangle<float> (7.0f, 0.0f, 58.0f, 58.0f)));
    EXPECT_EQ (knob.valueBounds(), (juce::Rectangle<float> (0.0f, 60.0f, 72.0f, 16.0f)));
    EXPECT_EQ (knob.naturalWidth(), 72);

    knob.setSize (72, 60); // short: the ring gives way to the texts
    EXPECT_EQ (knob.ringBounds().getWidth(), 26.0f);
    knob.setSize (72, 20); // no room for a ring at all
    EXPECT_EQ (knob.ringBounds().getWidth(), 0.0f);

    // The mini layout puts the ring on the left and the texts on the right, 6 pixels after it.
    // They start at 34 + 6 = 40, which leaves 80 of the 120 pixels.
    knob.setMini (true);
    knob.setSize (120, 40);
    EXPECT_EQ (knob.ringBounds(), (juce::Rectangle<float> (0.0f, 3.0f, 34.0f, 34.0f)));
    EXPECT_EQ (knob.valueBounds(), (juce::Rectangle<float> (40.0f, 4.0f, 80.0f, 16.0f)));
    EXPECT_GT (knob.naturalWidth(), 44);
    knob.setSize (20, 40); // narrower than its ring: no negative text width
    EXPECT_EQ (knob.valueBounds().getWidth(), 0.0f);
}

// Modulation only changes what the knob displays. It has a callback of its own, and onChange must
// stay quiet throughout, since the set value remains 40.
TEST (RingKnobModulation, LiveValueAndSkippedSmallChanges)
{
    Knob knob;
    knob.setRange (0.0, 100.0, 0.0, false);
    knob.setValue (40.0, juce::dontSendNotification);
    int changes = 0;
    knob.onModulationChange = [&] { ++changes; };

    EXPECT_EQ (knob.liveValue(), 40.0);
    EXPECT_DOUBLE_EQ (knob.modulatedProportion(), 0.4);
    knob.setModulatedValue (60.0);
    EXPECT_EQ (changes, 1);
    EXPECT_DOUBLE_EQ (knob.liveValue(), 60.0);
    knob.setModulatedValue (60.04); // below 0.0005 of the range
    // On this range the limit is 0.05, and the move from 60 to 60.04 is only 0.04.
    EXPECT_EQ (changes, 1);
    knob.setModulatedValue (150.0); // clamped to the range
    EXPECT_DOUBLE_EQ (knob.modulatedProportion(), 1.0);
    EXPECT_EQ (changes, 2);
    knob.clearModulatedValue();
    knob.clearModulatedValue();
    // Only the first clear counts; the second finds no modulation to remove.
    EXPECT_EQ (changes, 3);
    EXPECT_EQ (knob.liveValue(), 40.0);
    EXPECT_TRUE (knob.reported.empty());
}

// The typed number is read in the unit the formatter shows, not in the knob's own. "750" therefore
// means 750 ms and sets 0.75; taken as seconds it would have been clamped to 2.
TEST (RingKnobEntry, ReturnOpensTypedEntryReadInTheKnobsOwnText)
{
    Knob knob;
    knob.setRange (0.001, 2.0, 0.0, false);
    knob.setValue (0.25, juce::dontSendNotification);
    knob.setFormatter ([] (double seconds) { return juce::String (juce::roundToInt (seconds * 1000.0)) + " ms"; });

    ASSERT_TRUE (press (knob, juce::KeyPress::returnKey));
    ASSERT_TRUE (zib::ui::ValueEntry::isOpen (&knob));
    // The editor is a child of the knob, and the only one, hence index 0.
    auto* editor = dynamic_cast<juce::TextEditor*> (knob.getChildComponent (0));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "250 ms");
    // Centred under the ring, 64 wide and 20 high.
    EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> (4, 58, 64, 20)));

    editor->setText ("750", juce::dontSendNotification);
    zib::ui::ValueEntry::commitOpen();
    EXPECT_DOUBLE_EQ (knob.value(), 0.75);
    EXPECT_EQ (knob.reported, std::vector<double> { 0.75 });

    // A rejected text changes nothing.
    press (knob, juce::KeyPress::returnKey);
    dynamic_cast<juce::TextEditor*> (knob.getChildComponent (0))->setText ("soon", juce::dontSendNotification);
    zib::ui::ValueEntry::commitOpen();
    // Still just the 0.75 from the first entry.
    EXPECT_EQ (knob.reported.size(), 1u);
    zib::test::pumpMessages (20);
}

TEST (RingKnobEntry, ADeletedKnobHearsNothingFromItsEditor)
{
    auto knob = std::make_unique<Knob>();
    knob->setRange (0.0, 10.0, 1.0, false);
    ASSERT_TRUE (press (*knob, juce::KeyPress::returnKey));
    // A SafePointer turns null when its component is deleted, so the test can ask about the editor
    // after the knob has gone.
    juce::Component::SafePointer<juce::Component> editor (knob->getChildComponent (0));
    ASSERT_NE (editor.getComponent(), nullptr);

    // E.g. the card is rebuilt while the user types. The editor must neither
    // call back into the dead knob nor reach it when it goes; under
    // AddressSanitizer any such touch fails the run.
    knob.reset();
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());
    // With no entry open, a commit must do nothing.
    zib::ui::ValueEntry::commitOpen();
    zib::test::pumpMessages (30);
    // The editor may outlive the knob for a moment, but must be deleted once the pending messages
    // have run.
    EXPECT_EQ (editor.getComponent(), nullptr);
}

TEST (RingKnobEntry, DisabledKnobOpensNothing)
{
    Knob knob;
    knob.setEnabled (false);
    EXPECT_FALSE (press (knob, juce::KeyPress::returnKey));
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());
}

namespace
{
namespace kit = velka::test;

// A 72 x 92 knob: ring 58 wide at (7, 0), value text (0, 60, 72, 16).
constexpr juce::Point<float> kOnRing { 36.0f, 29.0f };
// The centre of the value text, 60 + 16 / 2 = 68. The point above is the centre of the ring, 7 +
// 29 = 36 across and 29 down. Both hold only while the knob is 72 x 92.
constexpr juce::Point<float> kOnValueText { 36.0f, 68.0f };
} // namespace

// A drag of 160 pixels covers the whole range, whatever its size, and moves the proportion rather
// than the value. 80 pixels up from the bottom of 20 to 20000 is proportion 0.5, so about 632.46.
TEST (RingKnobMouse, DragDistancesMapThroughTheProportion)
{
    struct Case
    {
        const char* what;
        double min, max;
        bool log;
        double start;
        float dy; // positive: downward
        double expected;
    };
    const Case cases[] {
        { "80 pixels up on a log range reach its middle", 20.0, 20000.0, true, 20.0, -80.0f, std::sqrt (20.0 * 20000.0) },
        { "one pixel up moves 1/160", 0.0, 160.0, false, 80.0, -1.0f, 81.0 },
        { "one pixel down moves 1/160", 0.0, 160.0, false, 80.0, 1.0f, 79.0 },
        { "160 pixels cover the range", 0.0, 1.0, false, 0.0, -160.0f, 1.0 },
        { "past the end stays at the end", 0.0, 1.0, false, 0.5, -300.0f, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Knob knob;
        knob.setRange (c.min, c.max, 0.0, c.log);
        knob.setValue (c.start, juce::dontSendNotification);
        kit::drag (knob, kOnRing, kOnRing + juce::Point<float> (0.0f, c.dy));
        EXPECT_NEAR (knob.value(), c.expected, 1e-9 * std::abs (c.expected) + 1e-12);
        // Stops the test here if nothing was reported, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE (knob.reported.empty());
        EXPECT_DOUBLE_EQ (knob.reported.back(), knob.value());
        EXPECT_FALSE (zib::ui::ValueEntry::isOpen());
    }
}

// One grid step is 16 pixels, so the value turns to 1, 2 and 3 at 8, 24 and 40 pixels, and 4 would
// need 56. The distance has to count from the press: moves measured from the last snapped value
// would lose whatever was rounded off.
TEST (RingKnobMouse, DragSnapsToTheGrid)
{
    Knob knob;
    knob.setRange (0.0, 10.0, 1.0, false);
    kit::drag (knob, kOnRing, kOnRing + juce::Point<float> (0.0f, -50.0f)); // 50 / 160 of 10 = 3.125
    EXPECT_EQ (knob.value(), 3.0);
    EXPECT_EQ (knob.reported, (std::vector<double> { 1.0, 2.0, 3.0 })); // reported only when it changed
}

// A press on the value text can become either a click or a drag, and the 3 pixel threshold
// decides. The gesture is sent in parts so the value can be checked on both sides of that
// threshold.
TEST (RingKnobMouse, AClickOnTheValueTextTypesAndADragFromItDrags)
{
    Knob knob;
    knob.setRange (0.0, 160.0, 0.0, false);
    knob.setValue (80.0, juce::dontSendNotification);

    kit::click (knob, kOnValueText);
    EXPECT_TRUE (zib::ui::ValueEntry::isOpen (&knob));
    zib::ui::ValueEntry::cancelOpen();
    kit::pump (10);

    kit::MouseGesture small (knob);
    small.down (kOnValueText);
    small.dragTo (kOnValueText + juce::Point<float> (0.0f, -2.0f)); // under 3 pixels: no drag yet
    EXPECT_EQ (knob.value(), 80.0);
    small.dragTo (kOnValueText + juce::Point<float> (0.0f, -3.0f));
    // One pixel is worth 1 here. All 3 pixels count once the threshold is reached; they are not
    // taken off the drag.
    EXPECT_EQ (knob.value(), 83.0);
    small.up();
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());

    kit::click (knob, kOnRing); // a click on the ring opens nothing
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());
}

TEST (RingKnobMouse, DoubleClickRestoresTheClampedDefault)
{
    Knob knob;
    knob.setRange (0.0, 100.0, 0.0, false);
    knob.setDefaultValue (80.0);
    knob.setRange (0.0, 50.0, 0.0, false);
    knob.setValue (10.0, juce::dontSendNotification);
    // A double click goes to the default as clamped by the later range, 50 instead of 80, and is
    // reported like any other gesture.
    kit::doubleClick (knob, kOnRing);
    EXPECT_EQ (knob.value(), 50.0);
    EXPECT_EQ (knob.reported.back(), 50.0);
}

TEST (RingKnobMouse, DisabledKnobIgnoresGesturesAndTheWheelGoesToTheParent)
{
    Knob knob;
    knob.setRange (0.0, 1.0, 0.0, false);
    // The default differs from the current value of 0, so a double click that got through would be
    // seen.
    knob.setDefaultValue (1.0);
    knob.setEnabled (false);
    kit::drag (knob, kOnRing, kOnRing + juce::Point<float> (0.0f, -80.0f));
    kit::doubleClick (knob, kOnRing);
    kit::click (knob, kOnValueText);
    EXPECT_EQ (knob.value(), 0.0);
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());

    // Enabled again first, so that the wheel test shows the knob leaving the wheel alone by design
    // and not because it is disabled.
    knob.setEnabled (true);
    kit::wheel (knob, kOnRing, 0.5f);
    EXPECT_EQ (knob.value(), 0.0);
    EXPECT_TRUE (knob.reported.empty());
}

TEST (RingKnobMouse, PopupClicksCallTheContextCallbacks)
{
    Knob knob;
    int contextClicks = 0;
    knob.onContextClick = [&] { ++contextClicks; };
    kit::rightClick (knob, kOnRing);
    kit::click (knob, kOnRing, juce::ModifierKeys::ctrlModifier); // Control-click counts too
    EXPECT_EQ (contextClicks, 2);
    knob.setEnabled (false);
    kit::rightClick (knob, kOnRing);
    EXPECT_EQ (contextClicks, 2);
    knob.setEnabled (true);

    // With no click callback set, a popup click asks onContextMenu to fill a menu instead.
    knob.onContextClick = nullptr;
    kit::ScopedDesktopPeer peer (knob); // the menu opens a window of its own
    int filled = 0;
    knob.onContextMenu = [&] (juce::PopupMenu& menu)
    {
        ++filled;
        menu.addItem (1, "Reset");
    };
    kit::rightClick (knob, kOnValueText);
    EXPECT_EQ (filled, 1);
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen()); // a popup click on the value text types nothing
    // The menu would otherwise stay open after the checks. Closing it and running the messages
    // finishes it before the peer and the knob are destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    kit::pump (20);
    EXPECT_TRUE (knob.reported.empty());
}

TEST (RingKnobPixels, ArcPointerFocusAndStates)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    Knob knob;
    knob.setLabel ("Cutoff");
    knob.setRange (20.0, 20000.0, 0.0, true);
    knob.setFormatter ([] (double hz) { return juce::String (juce::roundToInt (hz)) + " Hz"; });
    const juce::Rectangle<float> ring { 7, 0, 58, 58 };

    // At the bottom of the range: no value arc, but the pointer and hub show.
    knob.setValue (20.0, juce::dontSendNotification);
    auto image = kit::render (knob, 2.0f);
    // The arc starts at min, so at min it has no length and not one pixel of its colour may show.
    EXPECT_EQ (kit::countPixels (image, COLOR_ACCENT, ring, 2.0f), 0);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, ring, 2.0f), 0);
    EXPECT_EQ (kit::pixelAt (image, { 36, 36 }, 2.0f), COLOR_SURFACE); // the hub below the centre
    kit::renderToTestOutput (knob, "ui/ring_knob_min");

    knob.setValue (632.0, juce::dontSendNotification); // the middle: the arc reaches twelve o'clock
    image = kit::render (knob, 2.0f);
    // The arc runs clockwise from the lower left, and these points lie 22 from the centre (36,
    // 29). The first is just after its start, moved 2 up to be inside it. The second is 2 left of
    // twelve o'clock, because 632 ends the arc close to the top.
    EXPECT_EQ (kit::pixelAt (image, { 36 - 22 * 0.7071f, 29 + 22 * 0.7071f - 2 }, 2.0f), COLOR_ACCENT);
    EXPECT_EQ (kit::pixelAt (image, { 36 - 2, 29 - 22 }, 2.0f), COLOR_ACCENT);
    EXPECT_NE (kit::pixelAt (image, { 36 + 22, 29 }, 2.0f), COLOR_ACCENT); // three o'clock: not reached
    kit::renderToTestOutput (knob, "ui/ring_knob_middle");

    knob.setArcColour (COLOR_ACCENT_BASS);
    knob.setHubLit (true);
    EXPECT_GT (kit::countPixels (kit::render (knob, 2.0f), COLOR_ACCENT_BASS, ring, 2.0f), 0);
    kit::renderToTestOutput (knob, "ui/ring_knob_coloured_hub_lit");
    knob.setHubLit (false);

    // The arc colour set above is still in place, so finding none of it shows that the disabled
    // look overrides it. The texts must change to the dim colour too.
    knob.setEnabled (false);
    image = kit::render (knob, 2.0f);
    EXPECT_EQ (kit::countPixels (image, COLOR_ACCENT_BASS, ring, 2.0f), 0);
    EXPECT_EQ (kit::countPixels (image, COLOR_TEXT, 2.0f), 0);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT_DIM, 2.0f), 0);
    kit::renderToTestOutput (knob, "ui/ring_knob_disabled");
    knob.setEnabled (true);

    juce::Component window;
    window.setSize (100, 100);
    window.addAndMakeVisible (knob);
    kit::ScopedDesktopPeer peer (knob);
    // Keyboard focus needs a real window on the desktop. Without it the picture below would show
    // an unfocused knob, so the test stops here.
    ASSERT_TRUE (peer.grabFocus());
    image = kit::render (knob, 2.0f);
    // The hub outline turns to the accent: on the hub's rim, straight below the centre.
    EXPECT_EQ (kit::pixelAt (image, { 36, 29 + 14 }, 2.0f), COLOR_ACCENT);
    kit::renderToTestOutput (knob, "ui/ring_knob_focused");
}

TEST (RingKnobPixels, TooShortForARingDrawsTextsOnly)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    RingKnob knob ("Mix");
    knob.setRange (0.0, 1.0, 0.0, false);
    // At half the range a ring would show both an arc and a hub, so finding neither colour means
    // none was drawn.
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setMini (true);
    knob.setSize (80, 4);
    const auto image = kit::render (knob, 2.0f);
    EXPECT_EQ (kit::countPixels (image, COLOR_ACCENT), 0);
    EXPECT_EQ (kit::countPixels (image, COLOR_SURFACE), 0);
    kit::renderToTestOutput (knob, "ui/ring_knob_4px");
}

TEST (RingKnobPixels, MiniLayoutAndModulationStyles)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    RingKnob knob ("Drive");
    knob.setMini (true);
    knob.setRange (0.0, 100.0, 1.0, false);
    knob.setValue (40.0, juce::dontSendNotification);
    // The natural width depends on the layout and is therefore read only after mini is set.
    knob.setSize (knob.naturalWidth(), 40);
    kit::renderToTestOutput (knob, "ui/ring_knob_mini");

    knob.setModulationSource ([] { return ZIBColors::COLOR_ACCENT_SCALE; });
    knob.setModulatedValue (75.0);
    // In the order of the ModRingStyle values: the loop index is cast to the enum and also picks
    // the name.
    const char* names[] { "outer_arc", "ring_overlay", "ring_fill" };
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE (names[style]);
        RingKnob::setModRingStyle (static_cast<RingKnob::ModRingStyle> (style));
        // The area reaches 4 pixels beyond the ring, to take in an arc drawn outside it.
        EXPECT_GT (kit::countPixels (kit::render (knob, 2.0f), COLOR_ACCENT_SCALE, knob.ringBounds().expanded (4), 2.0f), 0);
        kit::renderToTestOutput (knob, juce::String ("ui/ring_knob_mini_modulated_") + names[style]);
    }
    // The style is static and so shared by all knobs. Without this line later tests in the same
    // process would draw with the last style of the loop.
    RingKnob::setModRingStyle (RingKnob::ModRingStyle::OuterArc);
}
