// The compressor cards' shared helpers: the decibel text, the scope
// decimation, the header and the badge.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/CompHelpers.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zib::ui;

TEST (CompHelpers, FormatsDecibels)
{
    struct Case { double value; int decimals; bool plus; const char* text; };
    const Case cases[] = {
        { -99.0, 1, true, "-inf" },   { -150.0, 0, false, "-inf" }, { 3.0, 1, true, "+3.0 dB" },
        { -6.0, 1, true, "-6.0 dB" }, { -0.04, 1, true, "0.0 dB" }, { 0.2, 1, false, "0.2 dB" },
        { 0.05, 1, true, "0.1 dB" },  { 0.06, 1, true, "+0.1 dB" }, { -18.04, 1, false, "-18.0 dB" },
        { -98.9, 0, false, "-99 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (comp::fmtDb (c.value, c.decimals, c.plus), juce::String (c.text));
    }
}

TEST (CompHelpers, ScopeDecimatesTheLatestSamples)
{
    comp::ScopePoints points {};
    points.fill (7.0f);
    EXPECT_EQ (comp::decimateScope (nullptr, 100, points), 0);
    std::vector<float> ramp (5000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float (i);
    EXPECT_EQ (comp::decimateScope (ramp.data(), 0, points), 0);
    EXPECT_FLOAT_EQ (points[5], 7.0f); // untouched without samples

    // 300 samples spread over 192 points: point i is sample (i * 300) / 192.
    ASSERT_EQ (comp::decimateScope (ramp.data(), 300, points), comp::kScopePoints);
    for (int i : { 0, 1, 100, 191 })
        EXPECT_FLOAT_EQ (points[size_t (i)], float ((i * 300) / 192));

    // 5000 samples: only the last 1024 are used.
    ASSERT_EQ (comp::decimateScope (ramp.data(), 5000, points), comp::kScopePoints);
    EXPECT_FLOAT_EQ (points[0], 5000.0f - 1024.0f);
    EXPECT_FLOAT_EQ (points[191], float (5000 - 1024 + (191 * 1024) / 192));
}

namespace
{
// A bare card that paints only the shared header and a badge.
struct HeaderProbe : juce::Component
{
    bool shift = false;
    juce::Rectangle<float> badge;
    void paint (juce::Graphics& g) override
    {
        comp::paintHeader (g, getLocalBounds(), 2, "Saturation", shift);
        badge = comp::drawBadge (g, "Heat 40%", 20.0f, 60.0f, ZIBColors::COLOR_SURFACE_HIGHER, ZIBColors::COLOR_TEXT, 12.0f);
    }
};
} // namespace

TEST (CompHelpers, HeaderAndBadgeDrawInTheThemeColours)
{
    velka::test::ScopedTestTheme theme;
    HeaderProbe probe;
    probe.setSize (300, 100);
    const auto image = velka::test::render (probe);
    // Frame 3 px in the border colour on the card surface.
    EXPECT_EQ (velka::test::pixelAt (image, { 1.0f, 50.0f }), ZIBColors::COLOR_BORDER);
    EXPECT_EQ (velka::test::pixelAt (image, { 150.0f, 90.0f }), ZIBColors::COLOR_SURFACE);
    // The order badge: a 22-px square at (14, 18), in the text colour.
    EXPECT_EQ (velka::test::pixelAt (image, { 16.0f, 20.0f }), ZIBColors::COLOR_TEXT);
    // The badge is the text width + 14 wide and font size + 10 high.
    const float textWidth = getDefaultFont (12.0f).boldened().getStringWidthFloat ("Heat 40%");
    EXPECT_FLOAT_EQ (probe.badge.getWidth(), textWidth + 14.0f);
    EXPECT_FLOAT_EQ (probe.badge.getHeight(), 22.0f);
    EXPECT_EQ (velka::test::pixelAt (image, { 21.0f, 61.0f }), ZIBColors::COLOR_BORDER);
    EXPECT_EQ (velka::test::pixelAt (image, { 23.0f, 63.0f }), ZIBColors::COLOR_SURFACE_HIGHER);
    velka::test::renderToTestOutput (probe, "cards/comp_header");

    // Shifted past the on/off switch, the title starts 44 px further right.
    const auto titleColour = ZIBColors::COLOR_TEXT;
    const juce::Rectangle<float> switchRoom (40.0f, 14.0f, 44.0f, 30.0f); // where the card's switch sits
    EXPECT_GT (velka::test::countPixels (image, titleColour, switchRoom, 1.0f), 0);
    probe.shift = true;
    const auto shifted = velka::test::render (probe);
    EXPECT_EQ (velka::test::countPixels (shifted, titleColour, switchRoom, 1.0f), 0);
    EXPECT_GT (velka::test::countPixels (shifted, titleColour, { 90.0f, 14.0f, 200.0f, 30.0f }, 1.0f), 0);
    velka::test::renderToTestOutput (probe, "cards/comp_header_shifted");
}
