// The select box: its face, separator, arrow and texts in each state on the
// test theme, and the items of its pop-up menu as its look draws them.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/SelectBox.h"

#include <gtest/gtest.h>

namespace
{
namespace kit = velka::test;
} // namespace

TEST (SelectBoxPixels, FaceSeparatorArrowAndMenuItems)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    zib::ui::SelectBox box;
    box.addItemList ({ "Low-pass", "Band-pass", "High-pass" }, 1);
    box.setSize (140, 28);
    box.setTextWhenNothingSelected ("Filter type");
    auto image = kit::render (box, 2.0f);
    EXPECT_EQ (kit::pixelAt (image, { 6, 6 }, 2.0f), COLOR_CONTROL_INACTIVE);
    EXPECT_EQ (kit::pixelAt (image, { 115, 14 }, 2.0f), COLOR_CONTROL_BORDER); // separator at w - 26
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT_DIM, 2.0f), 0);             // the empty text
    kit::renderToTestOutput (box, "ui/select_box_nothing_selected");

    box.setSelectedId (2, juce::dontSendNotification);
    image = kit::render (box, 2.0f);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, { 4, 1, 108, 26 }, 2.0f), 0);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, { 118, 8, 16, 12 }, 2.0f), 0); // the arrow
    kit::renderToTestOutput (box, "ui/select_box");

    box.setEnabled (false);
    image = kit::render (box, 2.0f);
    EXPECT_EQ (kit::pixelAt (image, { 6, 6 }, 2.0f), COLOR_CHORD_BG);
    EXPECT_EQ (kit::countPixels (image, COLOR_TEXT, 2.0f), 0);
    kit::renderToTestOutput (box, "ui/select_box_disabled");

    // The pop-up's items, drawn the way JUCE asks the box's look for them.
    auto& look = dynamic_cast<zib::ui::SelectBox::Look&> (box.getLookAndFeel());
    juce::Image items (juce::Image::ARGB, 160, 72, true);
    {
        juce::Graphics g (items);
        look.drawPopupMenuBackground (g, 160, 72);
        look.drawPopupMenuItem (g, { 0, 2, 160, 22 }, false, true, false, true, false, "Band-pass", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 0, 24, 160, 22 }, false, true, true, false, false, "High-pass", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 0, 46, 160, 9 }, true, false, false, false, false, {}, {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 0, 55, 160, 16 }, false, false, false, false, false, "Off", {}, nullptr, nullptr);
    }
    EXPECT_EQ (items.getPixelAt (0, 30), COLOR_CONTROL_BORDER);        // the menu outline
    EXPECT_EQ (items.getPixelAt (4, 4), COLOR_CONTROL_ACTIVE);         // ticked
    EXPECT_EQ (items.getPixelAt (4, 26), COLOR_SURFACE_HIGHER);        // highlighted
    EXPECT_EQ (items.getPixelAt (3, 58), COLOR_CONTROL_INACTIVE);      // an inactive item has no fill
    EXPECT_GT (kit::countPixels (items, kit::token ("text.onActive")), 0);
    EXPECT_GT (kit::countPixels (items, COLOR_TEXT_DIM), 0);
}
