// The segmented control: its natural width and the collapse into the
// drop-down one pixel below it, the selection kept in step both ways, the
// wrapping arrow keys, and option changes that never call back.

#include "support/JuceTestEnvironment.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/SegmentedControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using zib::ui::SegmentedControl;

struct Segmented : SegmentedControl
{
    Segmented (const juce::StringArray& options, int index) : SegmentedControl (options, index)
    {
        onChange = [this] (int i) { reported.push_back (i); };
    }
    std::vector<int> reported;
};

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
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

bool press (SegmentedControl& control, int keyCode) { return control.keyPressed (juce::KeyPress (keyCode)); }
} // namespace

TEST (SegmentedControlLayout, CollapsesOnePixelBelowItsNaturalWidthAndKeepsTheSelection)
{
    Segmented control ({ "Low", "Band" }, 1);
    const auto expected = static_cast<int> (std::ceil (2.0f + (labelWidth ("Low", 15) + 30) + (labelWidth ("Band", 15) + 30)));
    EXPECT_EQ (control.naturalWidth(), expected);

    control.setSize (expected, 28);
    EXPECT_FALSE (control.isCollapsed());
    control.setSize (expected - 1, 28);
    ASSERT_TRUE (control.isCollapsed());
    auto& dropDown = dropDownOf (control);
    EXPECT_EQ (dropDown.getBounds(), control.getLocalBounds());
    EXPECT_EQ (dropDown.getSelectedId(), 2);
    EXPECT_EQ (dropDown.getText(), "Band");
    EXPECT_EQ (control.selectedIndex(), 1);

    control.setSize (expected, 28);
    EXPECT_FALSE (control.isCollapsed());
    EXPECT_EQ (control.selectedIndex(), 1);
    EXPECT_TRUE (control.reported.empty());

    control.setCompact (true); // smaller font and padding: a smaller natural width
    const auto compact = static_cast<int> (std::ceil (2.0f + (labelWidth ("Low", 13) + 22) + (labelWidth ("Band", 13) + 22)));
    EXPECT_EQ (control.naturalWidth(), compact);
}

TEST (SegmentedControlLayout, NeverCollapsesWithOneOptionOrNoWidth)
{
    SegmentedControl single ({ "A rather long single label" }, 0);
    single.setSize (10, 28);
    EXPECT_FALSE (single.isCollapsed());
    EXPECT_EQ (single.segmentBounds (0).getWidth(), 6.0f); // the whole width less the end gaps

    SegmentedControl none ({ "Low", "Mid", "High" }, 0);
    none.setSize (0, 28);
    EXPECT_FALSE (none.isCollapsed());
    EXPECT_GE (none.segmentBounds (2).getWidth(), 0.0f);
}

TEST (SegmentedControlLayout, SegmentsShareTheSpareWidthAndGapsBelongLeft)
{
    SegmentedControl control ({ "A", "BB", "CCC" }, 0);
    const auto natural = control.naturalWidth();
    control.setSize (natural + 30, 24);
    const auto a = control.segmentBounds (0);
    const auto b = control.segmentBounds (1);
    const auto c = control.segmentBounds (2);
    EXPECT_EQ (a.getX(), 2.0f);
    EXPECT_EQ (a.getY(), zib::ui::controls::kRule);
    EXPECT_EQ (a.getHeight(), 20.0f);
    const auto labels = labelWidth ("A", 15) + labelWidth ("BB", 15) + labelWidth ("CCC", 15) + 3 * 28;
    const auto share = (static_cast<float> (control.getWidth()) - 4 * 2 - labels) / 3; // about 10
    EXPECT_NEAR (a.getWidth(), labelWidth ("A", 15) + 28 + share, 1e-3);
    EXPECT_NEAR (share, 10.0f, 0.34f);
    EXPECT_FLOAT_EQ (b.getX(), a.getRight() + 2.0f);
    EXPECT_FLOAT_EQ (c.getRight(), static_cast<float> (control.getWidth()) - 2.0f);

    EXPECT_EQ (control.indexAt ({ a.getRight() + 1.0f, 10.0f }), 0); // in the gap
    EXPECT_EQ (control.indexAt ({ b.getX(), 10.0f }), 1);
    EXPECT_EQ (control.indexAt ({ 10.0f, -1.0f }), -1);
    EXPECT_EQ (control.indexAt ({ 10.0f, 24.0f }), -1);
    EXPECT_EQ (control.segmentBounds (3), juce::Rectangle<float>());
}

TEST (SegmentedControlSelection, ArrowKeysWrap)
{
    struct Case
    {
        int start, key, expected;
    };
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
        EXPECT_EQ (control.reported, std::vector<int> { c.expected });
    }

    Segmented control ({ "Low", "Mid", "High" }, 1);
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
    control.setSelectedIndex (2, juce::dontSendNotification);
    control.setOptions ({ "Soft", "Hard" });
    EXPECT_EQ (control.selectedIndex(), 1); // clamped to the last
    EXPECT_EQ (dropDownOf (control).getSelectedId(), 2);
    EXPECT_EQ (dropDownOf (control).getNumItems(), 2);
    control.setSelectedIndex (7, juce::dontSendNotification);
    EXPECT_EQ (control.selectedIndex(), -1);
    EXPECT_EQ (dropDownOf (control).getSelectedId(), 0);
    control.setOptions ({});
    EXPECT_EQ (control.selectedIndex(), -1);
    EXPECT_TRUE (control.reported.empty());

    Segmented outOfRange ({ "A", "B" }, 5);
    EXPECT_EQ (outOfRange.selectedIndex(), -1);
    outOfRange.setSelectedIndex (1, juce::sendNotificationSync);
    outOfRange.setSelectedIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (outOfRange.reported, std::vector<int> { 1 });
}

TEST (SegmentedControlSelection, ChoosingInTheDropDownCallsOnceWithItsIndex)
{
    Segmented control ({ "Low", "Mid", "High" }, 0);
    control.setSize (30, 24);
    ASSERT_TRUE (control.isCollapsed());
    auto& dropDown = dropDownOf (control);
    dropDown.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (control.selectedIndex(), 2);
    EXPECT_EQ (control.reported, std::vector<int> { 2 });
    dropDown.setSelectedId (3, juce::sendNotificationSync); // already selected
    EXPECT_EQ (control.reported, std::vector<int> { 2 });
}
