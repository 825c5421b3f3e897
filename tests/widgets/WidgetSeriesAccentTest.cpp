/*
 * Checks two colour rules of the widgets: a ring number picks a series token, with numbers off
 * either end falling back to the nearest one, and a text colour is kept on a fill as long as its
 * contrast suffices.
 */
#include "ui/widgets/WidgetSeriesAccent.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

namespace
{
TEST (WidgetSeriesAccent, RingColoursComeFromTheSeriesTokensClamped)
{
    velka::test::ScopedTestTheme theme;
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ (WidgetSeriesAccent::ringAccent (i), velka::test::token ("series." + std::to_string (i)));
    EXPECT_EQ (WidgetSeriesAccent::ringAccent (-2), velka::test::token ("series.0"));
    EXPECT_EQ (WidgetSeriesAccent::ringAccent (9), velka::test::token ("series.4"));
}

TEST (WidgetSeriesAccent, ReadableTextKeepsItsColourUntilTheContrastFails)
{
    struct Case
    {
        juce::Colour fill;
        juce::Colour normal;
        juce::Colour expected;
    };
    const juce::Colour darkGrey (0xff202020), paleGrey (0xffe0e0e0), midGrey (0xff808080);
    const Case cases[] = {
        { darkGrey, paleGrey, paleGrey },                                   // readable: kept
        { paleGrey, juce::Colour (0xffd0d0d0), paleGrey.contrasting (0.95f) }, // too close: the strong contrast
        { midGrey, juce::Colour (0xff909090), midGrey.contrasting (0.95f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fill.toDisplayString (true) + " / " + c.normal.toDisplayString (true));
        const auto chosen = zib::ui::readableOn (c.fill, c.normal, 4.5f);
        EXPECT_EQ (chosen, c.expected);
        if (chosen != c.normal)
        {
            // A replaced colour is not measured against 4.5 here, but it must contrast with the
            // fill at least as well as the weak shade from contrasting (0.05f) does.
            EXPECT_GE (ZIBColors::contrastRatio (chosen, c.fill), ZIBColors::contrastRatio (c.fill.contrasting (0.05f), c.fill));
        }
    }
}
} // namespace
