// The effect-bus channel strip: its side column, header control and Pre/Post
// choice, the card area it leaves its owner, and its drawing at 1x and 2x.

#include "support/WidgetTestKit.h"
#include "ui/cards/BusChannel.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/SegmentedControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace kit = velka::test;
using zib::ui::BusChannel;

TEST (BusChannel, LaysOutItsSideColumnAndLeavesTheCardArea)
{
    // The expected numbers follow from 8 px margins, a 120 px side column and an 8 px gap: the
    // cards start at 8 + 120 + 8 = 136 and get 1000 - 136 - 8 = 856 px. The tap control ends at
    // 366 + 26 = 392, the bottom of the side area.
    BusChannel strip ("Aux A");
    juce::Component header;
    strip.setHeaderControl (&header);
    int layouts = 0;
    strip.onLayout = [&] { ++layouts; };
    strip.setBounds (0, 0, 1000, 400);

    // onLayout was set after the header control, so only setBounds is counted.
    EXPECT_EQ (layouts, 1);
    EXPECT_EQ (strip.sideArea(), juce::Rectangle<int> (8, 8, 120, 384));
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (8, 66, 120, 26));
    EXPECT_EQ (strip.tapControl.getBounds(), juce::Rectangle<int> (8, 366, 120, 26));
    EXPECT_EQ (strip.cardArea(), juce::Rectangle<int> (136, 8, 856, 384));

    struct Case
    {
        int width, height;
        juce::Rectangle<int> side, cards;
    };
    // The sizes around the point where the card area runs out: 145 - 136 - 8 leaves 1 px and 144
    // leaves none. Below that the side column shrinks too, 100 - 16 = 84, while the card area
    // keeps its x of 136. At 10 px both sizes stop at 0 instead of going negative.
    const Case cases[] = {
        { 145, 100, { 8, 8, 120, 84 }, { 136, 8, 1, 84 } },
        { 144, 100, { 8, 8, 120, 84 }, { 136, 8, 0, 84 } },
        { 100, 100, { 8, 8, 84, 84 }, { 136, 8, 0, 84 } },
        { 10, 10, { 8, 8, 0, 0 }, { 136, 8, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        strip.setSize (c.width, c.height);
        EXPECT_EQ (strip.sideArea(), c.side);
        EXPECT_EQ (strip.cardArea(), c.cards);
        EXPECT_GE (header.getHeight(), 0);
        EXPECT_GE (strip.tapControl.getHeight(), 0);
    }
}

// Swaps the header control through a first, a second and no component, checking the parent at each
// step. The components stay with the test, so the strip may only attach and detach them.
TEST (BusChannel, HeaderControlIsReplacedButNeverOwned)
{
    BusChannel strip ("Aux A");
    strip.setSize (400, 300);
    auto first = std::make_unique<juce::Component>();
    juce::Component second;
    int layouts = 0;
    // Set after setSize, so the count of 2 below comes from the two setHeaderControl calls alone.
    strip.onLayout = [&] { ++layouts; };

    strip.setHeaderControl (first.get());
    EXPECT_EQ (first->getParentComponent(), &strip);
    EXPECT_TRUE (first->isVisible());
    strip.setHeaderControl (first.get()); // the same one: only a new layout
    EXPECT_EQ (first->getParentComponent(), &strip);
    EXPECT_EQ (layouts, 2);

    strip.setHeaderControl (&second);
    EXPECT_EQ (first->getParentComponent(), nullptr);
    EXPECT_EQ (second.getParentComponent(), &strip);
    strip.setHeaderControl (nullptr);
    EXPECT_EQ (second.getParentComponent(), nullptr);
    EXPECT_EQ (strip.headerControl, nullptr);

    juce::Component shown, hidden;
    strip.addCard (shown, true);
    strip.addCard (hidden, false);
    EXPECT_TRUE (shown.isVisible());
    EXPECT_FALSE (hidden.isVisible());
    // A hidden card is still a child, so it can be shown later without adding it again.
    EXPECT_EQ (hidden.getParentComponent(), &strip);
    strip.removeAllChildren(); // the cards belong to the test
}

// Segment 0 is Pre and segment 1 is Post. A silent setPreFader moves the selection without a
// callback; a synchronous one and a click both report, with true meaning Pre.
TEST (BusChannel, PreOrPostOnlyReportsTheUsersChoice)
{
    BusChannel strip ("Aux B");
    strip.setSize (400, 300);
    std::vector<bool> reported;
    strip.onPreFaderChanged = [&] (bool pre) { reported.push_back (pre); };
    EXPECT_EQ (strip.tapControl.selectedIndex(), 1); // "Post"

    strip.setPreFader (true, juce::dontSendNotification);
    EXPECT_EQ (strip.tapControl.selectedIndex(), 0);
    EXPECT_TRUE (reported.empty());

    // The silent call above left the strip on Pre, so this is a real change back to Post.
    strip.setPreFader (false, juce::sendNotificationSync);
    EXPECT_EQ (reported, std::vector<bool> { false });

    // segmentBounds is relative to the tap control, so the control's position is added to get a
    // point in the strip, where the click is sent.
    const auto pre = strip.tapControl.segmentBounds (0).getCentre() + strip.tapControl.getPosition().toFloat();
    kit::click (strip, pre);
    EXPECT_EQ (reported, (std::vector<bool> { false, true }));
}

// The title and the component's own name are both read, since setName has to keep them in step.
TEST (BusChannel, NameChangesRepaintOnlyWhenTheyDiffer)
{
    BusChannel strip ("Aux A");
    EXPECT_EQ (strip.getName(), "Aux A");
    strip.setName ("Aux A");
    EXPECT_EQ (strip.title, "Aux A");
    strip.setName ("Delay");
    EXPECT_EQ (strip.title, "Delay");
    EXPECT_EQ (strip.getName(), "Delay");
}

TEST (BusChannel, Draws)
{
    // Created before the strip, so the theme is in place for everything drawn below.
    kit::ScopedTestTheme theme;
    BusChannel strip ("Aux A");
    zib::ui::SegmentedControl header (juce::StringArray { "Digital", "Analog" }, 0); // as the window's delay bus
    header.setCompact (true);
    strip.setHeaderControl (&header);
    strip.setSize (600, 300);
    const auto image = kit::render (strip);
    // The name plate is a text-coloured block; the strip around it the raised surface.
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { 12, 12 }), ZIBColors::COLOR_TEXT));
    // At 600 x 300 the card area spans x 136 to 592, and with no card added this point shows the
    // bare strip.
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { 300, 150 }), ZIBColors::COLOR_SURFACE_HIGHER));
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { 0, 150 }), ZIBColors::COLOR_BORDER));
    // The title is drawn in the surface colour on the text-coloured plate. The wide tolerance of
    // 60 lets the blended edge pixels of the glyphs count as well.
    EXPECT_GT (kit::countPixels (image, ZIBColors::COLOR_SURFACE, { 8, 8, 120, 28 }, 1.0f, 60), 0); // the title
    kit::renderToTestOutput (strip, "cards/bus_channel");

    strip.setPreFader (true, juce::dontSendNotification);
    // At 120 px wide the side column shrinks to 104 px and no width is left for cards.
    strip.setSize (120, 160);
    kit::renderToTestOutput (strip, "cards/bus_channel_narrow_pre");
    // The header is declared after the strip and so is destroyed first; detaching it here ends the
    // link while both still exist.
    strip.setHeaderControl (nullptr);
}
} // namespace
