// The value stepper: stepping with and without wrap, Shift steps, the parts'
// hit zones, the keys, typed entry through ValueEntry, and that its setters
// never call back.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ValueEntry.h"
#include "ui/toolkit/ValueStepper.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace
{
using zib::ui::ValueStepper;

// A stepper that keeps a list of what it reported, so a test can check the value and also how many
// callbacks led to it. The callback captures this object, so the list lives exactly as long as the
// stepper that fills it.
struct Stepper : ValueStepper
{
    explicit Stepper (Glyphs glyphs = Bars) : ValueStepper (glyphs)
    {
        // This size fixes the zones the mouse tests aim at: decrement below x = 34, the field from
        // 34 to 90, increment from 90. Change it and the click points further down must change
        // too.
        setSize (124, 28);
        onChange = [this] (int v) { reported.push_back (v); };
    }
    std::vector<int> reported;
};

// Calls the key handler directly, so no focus or window is needed. The result tells whether the
// stepper consumed the key, which is a separate question from whether its value moved.
bool press (ValueStepper& stepper, int keyCode, bool shift = false)
{
    return stepper.keyPressed (juce::KeyPress (keyCode, shift ? juce::ModifierKeys::shiftModifier : 0, 0));
}
} // namespace

TEST (ValueStepperSteps, WrapAndShiftStepTable)
{
    struct Case
    {
        const char* what;
        int min, max;
        bool wrap;
        int shiftStep, start;
        int key;
        bool shift;
        int expected;
    };
    // Wrapping counts both ends as values. From 12 a shift step gives 22, and 22 less the 16
    // values of the range is 6; from 3 it gives -7, which comes back as 9. In 0 to 3 a step of 10
    // goes round twice and ends on 2. The last row needs arithmetic wider than int, since INT_MAX
    // + 1 and the count of values both overflow it.
    const Case cases[] {
        { "wrap: up from the top", 1, 16, true, 10, 16, juce::KeyPress::upKey, false, 1 },
        { "wrap: down from the bottom", 1, 16, true, 10, 1, juce::KeyPress::downKey, false, 16 },
        { "wrap: shift step past the top", 1, 16, true, 10, 12, juce::KeyPress::rightKey, true, 6 },
        { "wrap: shift step past the bottom", 1, 16, true, 10, 3, juce::KeyPress::leftKey, true, 9 },
        { "wrap: a shift step longer than the range", 0, 3, true, 10, 0, juce::KeyPress::upKey, true, 2 },
        { "clamp: shift step to the top", 1, 16, false, 10, 12, juce::KeyPress::upKey, true, 16 },
        { "clamp: at the top nothing moves", 1, 16, false, 10, 16, juce::KeyPress::upKey, false, 16 },
        { "clamp: at the bottom nothing moves", 1, 16, false, 10, 1, juce::KeyPress::downKey, true, 1 },
        { "one value under wrap moves nowhere", 5, 5, true, 10, 5, juce::KeyPress::upKey, false, 5 },
        { "shift step 0 does nothing", 1, 16, true, 0, 8, juce::KeyPress::upKey, true, 8 },
        { "plain step ignores the shift step", 1, 16, false, 10, 8, juce::KeyPress::downKey, false, 7 },
        { "wrap across the whole int range", INT_MIN, INT_MAX, true, 1, INT_MAX, juce::KeyPress::upKey, false, INT_MIN },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Stepper stepper;
        // The range comes before the start value because setValue clamps to the range in force at
        // that moment.
        stepper.setRange (c.min, c.max);
        stepper.setWrap (c.wrap);
        stepper.setShiftStep (c.shiftStep);
        stepper.setValue (c.start, juce::dontSendNotification);
        EXPECT_TRUE (press (stepper, c.key, c.shift)); // arrows are consumed even at an end
        EXPECT_EQ (stepper.value(), c.expected);
        // A callback is due just when the value moved. Rows that end where they began, such as 5
        // in the range 5 to 5, must leave the list empty although the key was consumed.
        EXPECT_EQ (stepper.reported, c.expected == c.start ? std::vector<int> {} : std::vector<int> { c.expected });
    }
}

TEST (ValueStepperSteps, StepAndCanStep)
{
    Stepper stepper;
    stepper.setRange (16, 1); // reversed ends are swapped
    EXPECT_EQ (stepper.minimum(), 1);
    EXPECT_EQ (stepper.maximum(), 16);
    stepper.setValue (16, juce::dontSendNotification);
    // At the maximum the answer depends on direction and on wrap: up is refused, down is allowed,
    // and turning wrap on makes up possible as well.
    EXPECT_FALSE (stepper.canStep (1));
    EXPECT_TRUE (stepper.canStep (-1));
    stepper.setWrap (true);
    EXPECT_TRUE (stepper.canStep (1));

    // 16 + 3 is 19, which wraps to 3. The step is silent, so 3 must not show up in the list
    // checked at the end.
    stepper.step (3, juce::dontSendNotification);
    EXPECT_EQ (stepper.value(), 3);
    // A step of 0 asks for notification but changes nothing, so it reports nothing. The next step
    // takes 3 to -2, which wraps to 14, the single entry expected in the list.
    stepper.step (0, juce::sendNotificationSync);
    stepper.step (-5, juce::sendNotificationSync);
    EXPECT_EQ (stepper.value(), 14);
    EXPECT_EQ (stepper.reported, std::vector<int> { 14 });
}

TEST (ValueStepperSteps, SettersNeverCallBack)
{
    Stepper stepper;
    stepper.setRange (1, 16);
    stepper.setValue (12, juce::dontSendNotification);
    // The value 12 no longer fits, so it is pulled down to the new maximum of 8. This is the one
    // setter in the group that changes the value as a side effect, which makes it the likeliest to
    // report by mistake.
    stepper.setRange (1, 8); // moves the value, silently
    EXPECT_EQ (stepper.value(), 8);
    stepper.setFormatter ([] (int v) { return "#" + juce::String (v); });
    stepper.setValueWidth (80);
    stepper.setValueMenu (true);
    stepper.setWrap (true);
    stepper.setShiftStep (4);
    stepper.setModulatedValue (3.0);
    stepper.clearModulatedValue();
    // One check covers all the setters above, because the list is not cleared between them.
    EXPECT_TRUE (stepper.reported.empty());

    stepper.setValue (99, juce::sendNotificationSync); // clamps to the 8 it has: no change
    stepper.setValue (8, juce::sendNotificationSync);
    EXPECT_TRUE (stepper.reported.empty());
    // A real change with notification does report, which shows that the callback was connected
    // during the silent checks before it.
    stepper.setValue (2, juce::sendNotificationSync);
    EXPECT_EQ (stepper.reported, std::vector<int> { 2 });
}

TEST (ValueStepperLayout, PartsZonesAndNaturalWidth)
{
    ValueStepper stepper;
    stepper.setSize (124, 28);
    // The buttons are 30 wide and inset by 2 pixels. Each side takes 34 of the width, which leaves
    // 124 - 68 = 56 for the field. The modulation track is the field inset by 6 at both ends, so
    // 40 to 84, near the bottom edge.
    EXPECT_EQ (stepper.decrementBounds(), (juce::Rectangle<float> (2, 2, 30, 24)));
    EXPECT_EQ (stepper.incrementBounds(), (juce::Rectangle<float> (92, 2, 30, 24)));
    EXPECT_EQ (stepper.valueBounds(), (juce::Rectangle<float> (34, 0, 56, 28)));
    EXPECT_EQ (stepper.modTrackBounds(), (juce::Rectangle<float> (40, 21, 44, 3)));

    struct Case
    {
        float x, y;
        ValueStepper::Part part;
    };
    // The hit zones are larger than the drawn buttons: decrement is drawn from 2 to 32 but takes
    // clicks from 0 up to 34. Left and top edges belong to a zone, right and bottom edges do not,
    // so 33.9 is a hit and 34 is not. None stands for the value field as well as for points
    // outside the stepper.
    const Case cases[] {
        { 0, 0, ValueStepper::Decrement }, { 33.9f, 27.9f, ValueStepper::Decrement }, { 34, 10, ValueStepper::None },
        { 89.9f, 10, ValueStepper::None },  { 90, 10, ValueStepper::Increment },       { 123.9f, 10, ValueStepper::Increment },
        { 124, 10, ValueStepper::None },    { 10, 28, ValueStepper::None },            { 10, -1, ValueStepper::None },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::Point<float> (c.x, c.y).toString());
        EXPECT_EQ (stepper.partAt ({ c.x, c.y }), c.part);
    }

    // The natural width is the field plus the two 34-pixel sides. With a requested field of 10 the
    // minimum of 24 applies, and 24 + 68 gives 92.
    EXPECT_EQ (stepper.naturalWidth(), 56 + 68);
    stepper.setValueWidth (10);
    EXPECT_EQ (stepper.naturalWidth(), 92); // the field is at least 24 wide

    // Plain subtraction would go below zero here: 40 - 68 is -28 for the field, and a 2-pixel
    // height less two 2-pixel insets is -2. Both have to stop at zero.
    stepper.setSize (40, 2); // cramped: nothing negative
    EXPECT_GE (stepper.valueBounds().getWidth(), 0.0f);
    EXPECT_GE (stepper.decrementBounds().getHeight(), 0.0f);
    EXPECT_GE (stepper.modTrackBounds().getWidth(), 0.0f);
}

TEST (ValueStepperKeys, OtherKeysAndADisabledStepperPassKeysOn)
{
    Stepper stepper;
    // Returning false is what lets a parent component handle the key, so a key the stepper has no
    // use for must not be swallowed.
    EXPECT_FALSE (press (stepper, 'x'));
    EXPECT_FALSE (press (stepper, juce::KeyPress::pageUpKey));
    stepper.setEnabled (false);
    EXPECT_FALSE (press (stepper, juce::KeyPress::upKey));
    // Return is tested apart from the arrows because on an enabled stepper it opens typed entry.
    // Here it must be passed on and leave no editor behind.
    EXPECT_FALSE (press (stepper, juce::KeyPress::returnKey));
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());
    EXPECT_EQ (stepper.value(), 0);
}

TEST (ValueStepperEntry, TypedNumbersAreRoundedAndClamped)
{
    struct Case
    {
        const char* typed;
        int expected;
    };
    // 3.6 rounds to 4, while 99 and -4 are clamped to the ends of 1 to 16. Text with no number in
    // it keeps the old value 5, and a number is still found behind the formatter's own prefix, as
    // in "step 7".
    const Case cases[] { { "12", 12 }, { "99", 16 }, { "3.6", 4 }, { "-4", 1 }, { "none", 5 }, { "step 7", 7 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        Stepper stepper;
        stepper.setRange (1, 16);
        stepper.setFormatter ([] (int v) { return "step " + juce::String (v); });
        stepper.setValue (5, juce::dontSendNotification);
        ASSERT_TRUE (press (stepper, juce::KeyPress::returnKey));
        ASSERT_TRUE (zib::ui::ValueEntry::isOpen (&stepper));
        // The editor is reached as the stepper's first child. The cast gives null for another kind
        // of component, and the ASSERT then ends the test before the pointer is used.
        auto* editor = dynamic_cast<juce::TextEditor*> (stepper.getChildComponent (0));
        ASSERT_NE (editor, nullptr);
        // The editor starts with the formatted text, not the bare number, which is why entry has
        // to cope with the prefix when the user edits just the digits.
        EXPECT_EQ (editor->getText(), "step 5");
        editor->setText (c.typed, juce::dontSendNotification);
        zib::ui::ValueEntry::commitOpen();
        EXPECT_EQ (stepper.value(), c.expected);
        // The row that ends on 5 is the one whose text cannot be read, so it must commit without a
        // callback. The others report once.
        EXPECT_EQ (stepper.reported.size(), c.expected == 5 ? 0u : 1u);
        // Lets queued messages run while this row's stepper still exists, before the next row
        // opens an editor of its own.
        zib::test::pumpMessages (10);
    }
}

TEST (ValueStepperModulation, LiveValueAndHalfPixelSkips)
{
    ValueStepper stepper;
    // 180 less 68 for the sides and 12 for the track's insets is 100 pixels. With the range 0 to
    // 100 one unit is one pixel, so the differences below can be read directly as distances on the
    // track.
    stepper.setSize (180, 28); // a 100-pixel track
    stepper.setRange (0, 100);
    stepper.setValue (40, juce::dontSendNotification);
    EXPECT_EQ (stepper.liveValue(), 40.0);
    stepper.setModulatedValue (60.0);
    EXPECT_DOUBLE_EQ (stepper.liveValue(), 60.0);
    stepper.setModulatedValue (60.4); // 0.4 pixels along the track: skipped
    EXPECT_DOUBLE_EQ (stepper.liveValue(), 60.0);
    // This is a full pixel from the 60.0 still held, so it is taken, unlike the 60.4 before it.
    stepper.setModulatedValue (61.0);
    EXPECT_DOUBLE_EQ (stepper.liveValue(), 61.0);
    stepper.clearModulatedValue();
    EXPECT_EQ (stepper.liveValue(), 40.0);
    // A value beyond the range is held to the end of the track. With a range of one value the span
    // is zero, and the proportion has to be 0 and not the result of dividing by it.
    EXPECT_EQ (stepper.proportionOf (250.0), 1.0);
    stepper.setRange (3, 3);
    EXPECT_EQ (stepper.proportionOf (3.0), 0.0);
}

namespace
{
namespace kit = velka::test;
// A 124 x 28 stepper: decrement zone x < 34, value field 34..90, increment from 90.
constexpr juce::Point<float> kDecrement { 16.0f, 14.0f };
// The middle of the field, halfway between 34 and 90.
constexpr juce::Point<float> kValue { 62.0f, 14.0f };
// The centre of the increment button, which is drawn from 92 to 122.
constexpr juce::Point<float> kIncrement { 107.0f, 14.0f };
} // namespace

TEST (ValueStepperMouse, PartsStepAndShiftClicksTakeTheShiftStep)
{
    Stepper stepper;
    stepper.setRange (1, 16);
    stepper.setShiftStep (10);
    stepper.setValue (5, juce::dontSendNotification);
    kit::click (stepper, kIncrement);
    kit::click (stepper, kIncrement);
    kit::click (stepper, kDecrement);
    EXPECT_EQ (stepper.value(), 6);
    // 6 + 10 lands exactly on the maximum of 16, so the plain click that follows has nowhere to go
    // and adds no fifth entry to the list.
    kit::click (stepper, kIncrement, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (stepper.value(), 16);
    kit::click (stepper, kIncrement); // at the end without wrap: nothing
    EXPECT_EQ (stepper.reported, (std::vector<int> { 6, 7, 6, 16 }));

    // The value is 16 here, so a step down would be possible. An unchanged 16 therefore shows that
    // the right button and the disabled state were refused, not that the range had ended.
    kit::rightClick (stepper, kDecrement); // only the left button steps
    stepper.setEnabled (false);
    kit::click (stepper, kDecrement);
    EXPECT_EQ (stepper.value(), 16);
}

TEST (ValueStepperMouse, AClickOnTheValueOpensTypedEntryOrTheMenu)
{
    Stepper stepper;
    stepper.setRange (1, 16);
    kit::click (stepper, kValue);
    ASSERT_TRUE (zib::ui::ValueEntry::isOpen (&stepper));
    // The field inset by a pixel, grown to the editor's 48 x 20 minimum.
    EXPECT_EQ (stepper.getChildComponent (0)->getBounds(), (juce::Rectangle<int> (35, 1, 54, 26)));
    // Typed entry must be closed before the second half, which checks that no entry is open
    // anywhere after the click.
    zib::ui::ValueEntry::cancelOpen();
    kit::pump (10);

    kit::ScopedDesktopPeer peer (stepper); // the menu opens a window of its own
    stepper.setValueMenu (true);
    kit::click (stepper, kValue);
    EXPECT_FALSE (zib::ui::ValueEntry::isOpen());
    // The call returns true if a menu was open, so it closes the menu and also proves that the
    // click had opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives through the message loop. Without this pump the check below would
    // run before a wrong callback could happen.
    kit::pump (20);
    EXPECT_TRUE (stepper.reported.empty()); // dismissing changes nothing
}

TEST (ValueStepperPixels, PartsDimAtTheEndsAndLightUnderThePointer)
{
    using namespace ZIBColors;
    // The test theme keeps its colours well apart, so an exact match on a pixel identifies one
    // colour role. It has to be in place before the first render.
    kit::ScopedTestTheme theme;
    ValueStepper stepper;
    stepper.setSize (124, 28);
    stepper.setRange (1, 16);
    stepper.setValue (16, juce::dontSendNotification);

    // The plus bar's centre: dim at the end; the minus bar's: normal text.
    auto image = kit::render (stepper, 2.0f);
    EXPECT_EQ (kit::pixelAt (image, { 107, 14 }, 2.0f), COLOR_TEXT_DIM);
    EXPECT_EQ (kit::pixelAt (image, { 17, 14 }, 2.0f), COLOR_TEXT);
    EXPECT_EQ (kit::pixelAt (image, { 33, 14 }, 2.0f), COLOR_CONTROL_BORDER); // separator
    EXPECT_EQ (kit::pixelAt (image, { 0.5f, 14 }, 2.0f), COLOR_CONTROL_BORDER); // outline
    // The point lies inside the decrement button but clear of the minus bar, so it shows the
    // button's fill.
    EXPECT_EQ (kit::pixelAt (image, { 5, 5 }, 2.0f), COLOR_CONTROL_INACTIVE);
    kit::renderToTestOutput (stepper, "ui/value_stepper_at_max");

    // At 16 a step down is available, so this button lights: its fill turns active and the bar
    // takes the text colour meant for active fills.
    kit::hover (stepper, kDecrement);
    image = kit::render (stepper, 2.0f);
    EXPECT_EQ (kit::pixelAt (image, { 5, 5 }, 2.0f), COLOR_CONTROL_ACTIVE);
    EXPECT_EQ (kit::pixelAt (image, { 17, 14 }, 2.0f), kit::token ("text.onActive"));
    kit::renderToTestOutput (stepper, "ui/value_stepper_decrement_hover");

    kit::hover (stepper, kIncrement); // an unavailable part does not light
    EXPECT_EQ (kit::sampleAt (stepper, { 95, 5 }, 2.0f), COLOR_CONTROL_INACTIVE);
    // Ends the hover so that it cannot affect the renders of the disabled and focused states.
    kit::leave (stepper, kIncrement);

    stepper.setEnabled (false);
    image = kit::render (stepper, 2.0f);
    EXPECT_EQ (kit::pixelAt (image, { 5, 5 }, 2.0f), COLOR_CHORD_BG);
    EXPECT_EQ (kit::pixelAt (image, { 17, 14 }, 2.0f), COLOR_TEXT_DIM);
    EXPECT_EQ (kit::pixelAt (image, { 0.5f, 14 }, 2.0f), COLOR_CHORD_BORDER);
    kit::renderToTestOutput (stepper, "ui/value_stepper_disabled");
    // A disabled child component does not take keyboard focus in JUCE, so the stepper must be
    // enabled again before the focus check.
    stepper.setEnabled (true);

    juce::Component window;
    window.setSize (200, 60);
    window.addAndMakeVisible (stepper);
    kit::ScopedDesktopPeer peer (stepper);
    ASSERT_TRUE (peer.grabFocus());
    // The same outline pixel was the control border colour without focus, so the change to the
    // accent comes from focus alone.
    EXPECT_EQ (kit::sampleAt (stepper, { 0.5f, 14 }, 2.0f), COLOR_ACCENT);
    kit::renderToTestOutput (stepper, "ui/value_stepper_focused");
}

TEST (ValueStepperPixels, ChevronsMenuArrowAndModulationTrack)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    ValueStepper stepper (ValueStepper::Chevrons);
    stepper.setSize (150, 28);
    stepper.setRange (0, 7);
    stepper.setValue (3, juce::dontSendNotification);
    stepper.setFormatter ([] (int v) { return "1/" + juce::String (1 << v); });
    stepper.setValueMenu (true);
    auto image = kit::render (stepper, 2.0f);
    // The menu arrow sits at the right end of the field: C = 82, E = 14, F = 105.5, G = 11.5.
    EXPECT_EQ (kit::pixelAt (image, { 109, 12.5f }, 2.0f), COLOR_TEXT);
    // A count is used because it does not depend on where exactly the chevron's lines fall. One
    // pixel of pure text colour inside the button is enough.
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, stepper.incrementBounds(), 2.0f), 0); // chevron
    kit::renderToTestOutput (stepper, "ui/value_stepper_chevrons_menu");

    stepper.setModulationSource ([] { return ZIBColors::COLOR_ACCENT_SCALE; });
    // The live value 6 is set well away from the stored value 3, so there is something to draw
    // along the track in the colour the source supplies.
    stepper.setModulatedValue (6.0);
    image = kit::render (stepper, 2.0f);
    // The area is widened by 2 pixels above and below the 3-pixel track, so a mark that stands out
    // from it is counted too.
    EXPECT_GT (kit::countPixels (image, COLOR_ACCENT_SCALE, stepper.modTrackBounds().expanded (0, 2), 2.0f), 0);
    kit::renderToTestOutput (stepper, "ui/value_stepper_modulated");
}

TEST (ValueStepperMouse, TheValueMenuListsEveryValueAndSetsTheChosenOne)
{
    Stepper stepper;
    stepper.setRange (3, 9);
    stepper.setValue (8, juce::dontSendNotification);
    stepper.setFormatter ([] (int v) { return "v" + juce::String (v); });
    stepper.setValueMenu (true);
    kit::ScopedDesktopPeer peer (stepper);
    kit::click (stepper, kValue);

    // The menu is a window of its own; drive it with the keys, as a user can.
    juce::Component* menu = nullptr;
    // Takes a showing desktop window other than the stepper as the menu. The stepper must be
    // excluded by name, because it has no parent and the peer has put it on the desktop itself.
    ASSERT_TRUE (kit::pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &stepper && c->isShowing())
                menu = c;
        return menu != nullptr;
    }));
    EXPECT_EQ (menu->getNumChildComponents(), 7); // one item per value, 3 to 9
    // The first press highlights the first item, so three presses reach 3, 4, then 5. The count
    // starts at the top of the list even though the current value is 8.
    for (int i = 0; i < 3; ++i)
        kit::pressKey (*menu, juce::KeyPress::downKey);
    kit::pressKey (*menu, juce::KeyPress::returnKey);
    // The choice is delivered through the message loop, so the value cannot be checked straight
    // after the Return key.
    ASSERT_TRUE (kit::pumpUntil ([&] { return ! stepper.reported.empty(); }));
    EXPECT_EQ (stepper.value(), 5); // the third item: min + 2
    EXPECT_EQ (stepper.reported, std::vector<int> { 5 });
}

TEST (ValueStepperMouse, AMenuResultForADeletedStepperIsIgnored)
{
    juce::Component window;
    window.setSize (200, 60);
    // Held by pointer so that it can be destroyed in the middle of the test, while its menu is
    // still open.
    auto stepper = std::make_unique<Stepper>();
    stepper->setValueMenu (true);
    window.addAndMakeVisible (*stepper);
    kit::ScopedDesktopPeer peer (window);
    kit::click (*stepper, kValue);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (kit::pumpUntil ([&]
    {
        // Here the parent window is the component on the desktop, so it is the one to leave out of
        // the search.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &window && c->isShowing())
                menu = c;
        return menu != nullptr;
    }));
    // Becomes null if the menu goes away together with the stepper. A plain pointer would dangle
    // in that case.
    juce::Component::SafePointer<juce::Component> safeMenu (menu);
    // Highlights an item first, so that the Return key below makes a real choice and not an empty
    // one.
    kit::pressKey (*menu, juce::KeyPress::downKey);
    stepper.reset();
    if (safeMenu != nullptr)
        kit::pressKey (*safeMenu, juce::KeyPress::returnKey);
    kit::pump (50); // the result arrives for a stepper that is gone: nothing happens
    // Closes a menu that may still be open, since later tests search the desktop for showing
    // windows and could find this one.
    juce::PopupMenu::dismissAllActiveMenus();
    kit::pump (20);
}
