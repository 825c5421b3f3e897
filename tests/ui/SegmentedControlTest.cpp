// The segmented control: its natural width and the collapse into the
// drop-down one pixel below it, the selection kept in step both ways, the
// wrapping arrow keys, and option changes that never call back.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/SegmentedControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using zib::ui::SegmentedControl;

// Keeps the index of each onChange call in order, so a test can check both how often the control
// reported and what; an empty list means it never did. The callback is set after the base class is
// built, so a call made during construction would not be recorded.
struct Segmented : SegmentedControl
{
    Segmented (const juce::StringArray& options, int index) : SegmentedControl (options, index)
    {
        onChange = [this] (int i) { reported.push_back (i); };
    }
    std::vector<int> reported;
};

// Finds the drop-down among the control's children. It is there whether or not the control is
// collapsed, and it belongs to the control, so the reference must not outlive it. Throwing makes
// the test fail at once instead of going on with a null pointer.
zib::ui::SelectBox& dropDownOf (SegmentedControl& control)
{
    for (auto* child : control.getChildren())
        if (auto* box = dynamic_cast<zib::ui::SelectBox*> (child))
            return *box;
    throw std::logic_error ("no drop-down");
}

// Measured here as a reader of the layout would: the label's glyph box in the
// bold interface font.
float labelWidth (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getDefaultFont (height).boldened(), text, 0.0f, 0.0f);
    // A count of -1 takes in all glyphs, and true includes white space in the box.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// Calls the key handler directly, so no window or focus is needed. The result tells whether the
// control used the key.
bool press (SegmentedControl& control, int keyCode) { return control.keyPressed (juce::KeyPress (keyCode)); }
} // namespace

TEST (SegmentedControlLayout, CollapsesOnePixelBelowItsNaturalWidthAndKeepsTheSelection)
{
    Segmented control ({ "Low", "Band" }, 1);
    // Each segment counts its label, 28 of padding and one gap of 2; the leading 2 is the gap
    // before the first. The sum is rounded up once, not label by label.
    const auto expected = static_cast<int> (std::ceil (2.0f + (labelWidth ("Low", 15) + 30) + (labelWidth ("Band", 15) + 30)));
    EXPECT_EQ (control.naturalWidth(), expected);

    control.setSize (expected, 28);
    EXPECT_FALSE (control.isCollapsed());
    control.setSize (expected - 1, 28);
    ASSERT_TRUE (control.isCollapsed());
    auto& dropDown = dropDownOf (control);
    EXPECT_EQ (dropDown.getBounds(), control.getLocalBounds());
    // Item ids are the index plus one, because JUCE's combo box uses 0 for no selection: index 1
    // is id 2.
    EXPECT_EQ (dropDown.getSelectedId(), 2);
    EXPECT_EQ (dropDown.getText(), "Band");
    EXPECT_EQ (control.selectedIndex(), 1);

    // Collapsing must be reversible: back at the natural width the segments return with the same
    // selection, and neither change of layout may count as a choice by the user.
    control.setSize (expected, 28);
    EXPECT_FALSE (control.isCollapsed());
    EXPECT_EQ (control.selectedIndex(), 1);
    EXPECT_TRUE (control.reported.empty());

    control.setCompact (true); // smaller font and padding: a smaller natural width
    // Compact takes 22 per segment instead of 30, so two options save 16 pixels on padding alone,
    // besides the narrower text at height 13.
    const auto compact = static_cast<int> (std::ceil (2.0f + (labelWidth ("Low", 13) + 22) + (labelWidth ("Band", 13) + 22)));
    EXPECT_EQ (control.naturalWidth(), compact);
}

TEST (SegmentedControlLayout, NeverCollapsesWithOneOptionOrNoWidth)
{
    SegmentedControl single ({ "A rather long single label" }, 0);
    // Far too narrow for the label, yet one option leaves nothing to choose from a list. The
    // segment gets 10 - 2 - 2 = 6.
    single.setSize (10, 28);
    EXPECT_FALSE (single.isCollapsed());
    EXPECT_EQ (single.segmentBounds (0).getWidth(), 6.0f); // the whole width less the end gaps

    SegmentedControl none ({ "Low", "Mid", "High" }, 0);
    // A width of 0 does not count as too narrow, and the segment widths must still not turn
    // negative.
    none.setSize (0, 28);
    EXPECT_FALSE (none.isCollapsed());
    EXPECT_GE (none.segmentBounds (2).getWidth(), 0.0f);
}

TEST (SegmentedControlLayout, SegmentsShareTheSpareWidthAndGapsBelongLeft)
{
    SegmentedControl control ({ "A", "BB", "CCC" }, 0);
    const auto natural = control.naturalWidth();
    // The 30 spare pixels are split evenly, about 10 for each of the three segments, whatever the
    // length of their labels.
    control.setSize (natural + 30, 24);
    const auto a = control.segmentBounds (0);
    const auto b = control.segmentBounds (1);
    const auto c = control.segmentBounds (2);
    EXPECT_EQ (a.getX(), 2.0f);
    EXPECT_EQ (a.getY(), zib::ui::controls::kRule);
    EXPECT_EQ (a.getHeight(), 20.0f);
    const auto labels = labelWidth ("A", 15) + labelWidth ("BB", 15) + labelWidth ("CCC", 15) + 3 * 28;
    // Three segments have four gaps of 2. As the natural width was rounded up by less than one
    // pixel, the share lies between 10 and 10.34, which is where the tolerance below comes from.
    const auto share = (static_cast<float> (control.getWidth()) - 4 * 2 - labels) / 3; // about 10
    EXPECT_NEAR (a.getWidth(), labelWidth ("A", 15) + 28 + share, 1e-3);
    EXPECT_NEAR (share, 10.0f, 0.34f);
    EXPECT_FLOAT_EQ (b.getX(), a.getRight() + 2.0f);
    EXPECT_FLOAT_EQ (c.getRight(), static_cast<float> (control.getWidth()) - 2.0f);

    // One unit past the segment is the middle of the two-unit gap, which still belongs to the
    // segment on its left; the next one starts exactly at its own left edge. So no click between
    // two segments is lost.
    EXPECT_EQ (control.indexAt ({ a.getRight() + 1.0f, 10.0f }), 0); // in the gap
    EXPECT_EQ (control.indexAt ({ b.getX(), 10.0f }), 1);
    EXPECT_EQ (control.indexAt ({ 10.0f, -1.0f }), -1);
    // The height is 24, so y = 24 is already outside: the bottom edge is exclusive.
    EXPECT_EQ (control.indexAt ({ 10.0f, 24.0f }), -1);
    // An index past the last option gives an empty rectangle instead of reading beyond the
    // segments.
    EXPECT_EQ (control.segmentBounds (3), juce::Rectangle<float>());
}

TEST (SegmentedControlSelection, ArrowKeysWrap)
{
    struct Case
    {
        int start, key, expected;
    };
    // With nothing selected, right takes the first option and left the last. At the ends the
    // selection wraps: right from 2 gives 0, left from 0 gives 2.
    const Case cases[] {
        { -1, juce::KeyPress::rightKey, 0 }, { -1, juce::KeyPress::leftKey, 2 }, { 2, juce::KeyPress::rightKey, 0 },
        { 0, juce::KeyPress::leftKey, 2 },   { 1, juce::KeyPress::rightKey, 2 }, { 1, juce::KeyPress::leftKey, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + (c.key == juce::KeyPress::rightKey ? " right" : " left"));
        Segmented control ({ "Low", "Mid", "High" }, c.start);
        control.setSize (40, 24); // collapsed: the keys still work and the drop-down follows
        EXPECT_TRUE (press (control, c.key));
        EXPECT_EQ (control.selectedIndex(), c.expected);
        EXPECT_EQ (dropDownOf (control).getSelectedId(), c.expected + 1);
        // One key press makes exactly one call, although the drop-down's selection is changed
        // along with it; an echo from there would add a second entry.
        EXPECT_EQ (control.reported, std::vector<int> { c.expected });
    }

    Segmented control ({ "Low", "Mid", "High" }, 1);
    // Returning false lets JUCE offer the key to the parent components, so up and down remain free
    // for them. The same goes for a disabled control and for one without options.
    EXPECT_FALSE (press (control, juce::KeyPress::upKey));
    EXPECT_FALSE (press (control, juce::KeyPress::downKey));
    control.setEnabled (false);
    EXPECT_FALSE (press (control, juce::KeyPress::rightKey));
    Segmented empty ({}, 0);
    EXPECT_FALSE (press (empty, juce::KeyPress::rightKey));
}

TEST (SegmentedControlSelection, OptionsAndSettersNeverCallBack)
{
    Segmented control ({}, -1);
    EXPECT_EQ (control.selectedIndex(), -1);
    control.setOptions ({ "Low", "Mid", "High" });
    EXPECT_EQ (control.selectedIndex(), 0); // a control without a selection takes the first
    // The last of three options is selected so that the shorter list below leaves the index out of
    // range: 2 is clamped to 1, the last of two.
    control.setSelectedIndex (2, juce::dontSendNotification);
    control.setOptions ({ "Soft", "Hard" });
    EXPECT_EQ (control.selectedIndex(), 1); // clamped to the last
    EXPECT_EQ (dropDownOf (control).getSelectedId(), 2);
    EXPECT_EQ (dropDownOf (control).getNumItems(), 2);
    // An index out of range given to the setter clears the selection, unlike in setOptions, where
    // the old index is clamped. The drop-down follows with id 0.
    control.setSelectedIndex (7, juce::dontSendNotification);
    EXPECT_EQ (control.selectedIndex(), -1);
    EXPECT_EQ (dropDownOf (control).getSelectedId(), 0);
    control.setOptions ({});
    EXPECT_EQ (control.selectedIndex(), -1);
    EXPECT_TRUE (control.reported.empty());

    // The constructor treats an index out of range like the setter does: nothing is selected.
    Segmented outOfRange ({ "A", "B" }, 5);
    EXPECT_EQ (outOfRange.selectedIndex(), -1);
    outOfRange.setSelectedIndex (1, juce::sendNotificationSync);
    // Selecting the same index again is no change, so even with a notification asked for it
    // reports nothing more.
    outOfRange.setSelectedIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (outOfRange.reported, std::vector<int> { 1 });
}

TEST (SegmentedControlSelection, ChoosingInTheDropDownCallsOnceWithItsIndex)
{
    Segmented control ({ "Low", "Mid", "High" }, 0);
    control.setSize (30, 24);
    ASSERT_TRUE (control.isCollapsed());
    auto& dropDown = dropDownOf (control);
    // Does what a choice in the menu does. The synchronous notification has reached the control
    // when the call returns, so no message loop is pumped; id 3 is reported as index 2.
    dropDown.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (control.selectedIndex(), 2);
    EXPECT_EQ (control.reported, std::vector<int> { 2 });
    dropDown.setSelectedId (3, juce::sendNotificationSync); // already selected
    EXPECT_EQ (control.reported, std::vector<int> { 2 });
}

namespace
{
namespace kit = velka::test;
} // namespace

TEST (SegmentedControlMouse, ClicksGapsAndPopupClicks)
{
    Segmented control ({ "Low", "Mid", "High" }, 2);
    control.setSize (control.naturalWidth() + 30, 28);
    std::vector<int> contextClicks;
    control.onContextClick = [&] (int i) { contextClicks.push_back (i); };
    const auto first = control.segmentBounds (0);

    // The mouse follows the same rule as indexAt: the gap selects the segment on its left.
    kit::click (control, { first.getRight() + 1.0f, 14.0f }); // in the gap after segment 0
    EXPECT_EQ (control.selectedIndex(), 0);
    kit::click (control, control.segmentBounds (1).getCentre());
    EXPECT_EQ (control.reported, (std::vector<int> { 0, 1 }));

    kit::rightClick (control, control.segmentBounds (2).getCentre());
    // A click with Ctrl held must act like the right click above: it reports the segment under the
    // pointer to onContextClick and leaves the selection alone.
    kit::click (control, first.getCentre(), juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (contextClicks, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (control.selectedIndex(), 1); // popup clicks select nothing

    control.setEnabled (false);
    kit::click (control, first.getCentre());
    EXPECT_EQ (control.selectedIndex(), 1);
    // The control may want the focus for its arrow keys, but then a click must not take it; only
    // both together fail here.
    EXPECT_FALSE (control.getWantsKeyboardFocus() && control.getMouseClickGrabsKeyboardFocus());
}

TEST (SegmentedControlPixels, SelectionHoverFocusAndCollapse)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    Segmented control ({ "Low", "Band", "High" }, 1);
    control.setSize (control.naturalWidth() + 24, 30);
    const auto selected = control.segmentBounds (1);
    const auto other = control.segmentBounds (2);

    auto image = kit::render (control, 2.0f);
    // Two units in from the segment's corner is plain fill, well clear of the label, which the
    // padding keeps away from the edges.
    EXPECT_EQ (kit::pixelAt (image, selected.getTopLeft() + juce::Point<float> (2, 2), 2.0f), COLOR_CONTROL_ACTIVE);
    EXPECT_GT (kit::countPixels (image, kit::token ("text.onActive"), selected, 2.0f), 0);
    EXPECT_EQ (kit::pixelAt (image, other.getTopLeft() + juce::Point<float> (2, 2), 2.0f), COLOR_CONTROL_INACTIVE);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, other, 2.0f), 0);
    // One unit left of the segment is the middle of the gap, where the border colour separates it
    // from its neighbour.
    EXPECT_EQ (kit::pixelAt (image, { other.getX() - 1.0f, 15 }, 2.0f), COLOR_CONTROL_BORDER); // separator
    EXPECT_EQ (kit::pixelAt (image, { 0.5f, 15 }, 2.0f), COLOR_CONTROL_BORDER);                 // outline
    kit::renderToTestOutput (control, "ui/segmented_control");

    kit::hover (control, other.getCentre());
    EXPECT_EQ (kit::sampleAt (control, other.getTopLeft() + juce::Point<float> (2, 2), 2.0f), COLOR_SURFACE_HIGHER);
    kit::renderToTestOutput (control, "ui/segmented_control_hover");
    // Leaving must bring the plain fill back; a hover that stuck would still show the raised
    // colour at this point.
    kit::leave (control, other.getCentre());
    EXPECT_EQ (kit::sampleAt (control, other.getTopLeft() + juce::Point<float> (2, 2), 2.0f), COLOR_CONTROL_INACTIVE);

    control.setCompact (true);
    kit::renderToTestOutput (control, "ui/segmented_control_compact");
    // Undone because selected and other were measured in the normal layout and are used again
    // below.
    control.setCompact (false);

    control.setEnabled (false);
    image = kit::render (control, 2.0f);
    // Disabled, the selection stays visible, dimmed: neither the plain
    // disabled fill of the other segments nor the full active colour.
    const auto dimmed = kit::pixelAt (image, selected.getTopLeft() + juce::Point<float> (2, 2), 2.0f);
    EXPECT_EQ (kit::pixelAt (image, other.getTopLeft() + juce::Point<float> (2, 2), 2.0f), COLOR_CHORD_BG);
    EXPECT_FALSE (kit::sameColour (dimmed, COLOR_CHORD_BG, 16)) << dimmed.toDisplayString (true);
    EXPECT_FALSE (kit::sameColour (dimmed, COLOR_CONTROL_ACTIVE, 16)) << dimmed.toDisplayString (true);
    // The dimmed colour must mark the selection alone, so none of it may appear in an unselected
    // segment.
    EXPECT_EQ (kit::countPixels (image, dimmed, other, 2.0f), 0);
    // At 2x a segment holds 4 pixels per unit of area; most of it is fill.
    EXPECT_GT (kit::countPixels (image, dimmed, selected, 2.0f), int (selected.getWidth() * selected.getHeight()));
    EXPECT_EQ (kit::pixelAt (image, { 0.5f, 15 }, 2.0f), COLOR_CHORD_BORDER);
    // Counted over the whole image: no label and no fill may keep an enabled colour, wherever it
    // is drawn.
    EXPECT_EQ (kit::countPixels (image, COLOR_TEXT, 2.0f), 0);
    EXPECT_EQ (kit::countPixels (image, COLOR_CONTROL_ACTIVE, 2.0f), 0);
    kit::renderToTestOutput (control, "ui/segmented_control_disabled");
    // The focus and collapse checks below expect the colours of an enabled control.
    control.setEnabled (true);

    // Declared after the control, so it is destroyed first; adding the control as a child does not
    // make the window its owner.
    juce::Component window;
    window.setSize (400, 60);
    window.addAndMakeVisible (control);
    {
        kit::ScopedDesktopPeer peer (control);
        ASSERT_TRUE (peer.grabFocus());
        // Focus recolours the outline itself: the same point showed the border colour before.
        EXPECT_EQ (kit::sampleAt (control, { 0.5f, 15 }, 2.0f), COLOR_ACCENT);
        kit::renderToTestOutput (control, "ui/segmented_control_focused");
    }

    // Collapsed, the drop-down covers the control and shows the selection.
    control.setSize (control.naturalWidth() - 1, 30);
    ASSERT_TRUE (control.isCollapsed());
    image = kit::render (control, 2.0f);
    EXPECT_EQ (kit::pixelAt (image, { 6, 6 }, 2.0f), COLOR_CONTROL_INACTIVE);
    // 25 units in from the right edge falls on the drop-down's separator, left of its arrow.
    EXPECT_EQ (kit::pixelAt (image, { static_cast<float> (control.getWidth()) - 25.0f, 15 }, 2.0f), COLOR_CONTROL_BORDER);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, 2.0f), 0);
    kit::renderToTestOutput (control, "ui/segmented_control_collapsed");
}

// Opaque exactly while it fills all of itself, so the card under it can leave
// that out: shown whole in an opaque fill, never collapsed (the drop-down
// paints there) nor in a translucent theme colour.
TEST (SegmentedControlPixels, OpaqueExactlyWhileItFillsAllOfItself)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    juce::Component parent;
    parent.setSize (400, 60);
    Segmented control ({ "Low", "Band", "High" }, 1);
    parent.addAndMakeVisible (control);
    // Exactly the natural width is the narrowest size at which the segments are still shown.
    control.setSize (control.naturalWidth(), 30);
    EXPECT_TRUE (control.isOpaque());

    control.setSize (control.naturalWidth() - 1, 30);
    ASSERT_TRUE (control.isCollapsed());
    EXPECT_FALSE (control.isOpaque());
    control.setSize (control.naturalWidth(), 30);
    EXPECT_TRUE (control.isOpaque());

    // The theme colours are shared variables, so each one changed here is kept and put back before
    // the next check.
    const auto disabledFill = COLOR_CHORD_BG;
    COLOR_CHORD_BG = disabledFill.withAlpha (0.5f);
    // Sent to the parent, the change is passed on to its children; the control has to work out its
    // opacity again from the colours now in force.
    parent.sendLookAndFeelChange();
    EXPECT_TRUE (control.isOpaque()) << "enabled, the disabled fill does not count";
    // Disabling the parent disables the control too, without a call on the control itself, and now
    // the translucent disabled fill is the one it paints.
    parent.setEnabled (false);
    EXPECT_FALSE (control.isOpaque());
    COLOR_CHORD_BG = disabledFill;
    parent.sendLookAndFeelChange();
    EXPECT_TRUE (control.isOpaque());
    // Enabled again so that the inactive fill, changed next, is the one that counts.
    parent.setEnabled (true);

    const auto fill = COLOR_CONTROL_INACTIVE;
    COLOR_CONTROL_INACTIVE = fill.withAlpha (0.5f);
    parent.sendLookAndFeelChange();
    EXPECT_FALSE (control.isOpaque());
    COLOR_CONTROL_INACTIVE = fill;
    parent.sendLookAndFeelChange();
    EXPECT_TRUE (control.isOpaque());
}
