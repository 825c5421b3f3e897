// The drag card: shadow, body, outline, peak band and name in the theme's
// colours, tilted about its centre, with the caller's graphics state intact.

#include "support/WidgetTestKit.h"
#include "ui/samples/SampleLibrary.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace kit = velka::test;
using namespace ZIBColors;

// The window colour behind one card at (20, 20, 86, 86), then a marker square
// drawn after the card to show the caller's state came back.
class CardCanvas : public juce::Component
{
public:
    juce::String name { "Kick 01" };
    std::vector<float> peaks;
    juce::Rectangle<float> card { 20.0f, 20.0f, 86.0f, 86.0f };

    void paint (juce::Graphics& g) override
    {
        g.fillAll (COLOR_WINDOW);
        g.setColour (COLOR_ACCENT_ALERT);
        zib::ui::SampleLibrary::paintDragCard (g, name, peaks, card);
        g.fillRect (juce::Rectangle<float> (2.0f, 2.0f, 10.0f, 10.0f)); // still alert-coloured, untilted
    }
};

class DragCard : public ::testing::Test
{
protected:
    DragCard() { canvas.setBounds (0, 0, 130, 130); }

    kit::ScopedTestTheme theme;
    CardCanvas canvas;
};

TEST_F (DragCard, DrawsShadowBodyOutlineAndNameAndRestoresTheCallersState)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = kit::render (canvas, scale);
        EXPECT_EQ (kit::pixelAt (image, { 63.0f, 30.0f }, scale), COLOR_CONTROL_ACTIVE);
        EXPECT_EQ (kit::pixelAt (image, { 108.0f, 90.0f }, scale), COLOR_BORDER); // shadow past the right edge
        EXPECT_EQ (kit::pixelAt (image, { 15.0f, 63.0f }, scale), COLOR_WINDOW);
        EXPECT_GT (kit::countPixels (image, kit::token ("text.onActive")), 10); // the name

        // The marker drawn after the card is square to the axes and in the caller's colour.
        EXPECT_EQ (kit::boundsOfColour (image, COLOR_ACCENT_ALERT, scale), (juce::Rectangle<float> (2.0f, 2.0f, 10.0f, 10.0f)));
    }

    // Tilted by -0.035 rad, a little anticlockwise on screen: 33 px either side
    // of the centre, the top edge is about 1.2 px higher on the right.
    const auto image = kit::render (canvas, 2.0f);
    const auto firstBorderRow = [&] (float x)
    {
        for (float y = 10.0f; y < 40.0f; y += 0.5f)
            if (kit::pixelAt (image, { x, y }, 2.0f) == COLOR_BORDER)
                return y;
        return -1.0f;
    };
    const float left = firstBorderRow (30.0f);
    const float right = firstBorderRow (96.0f);
    ASSERT_GE (left, 0.0f);
    ASSERT_GE (right, 0.0f);
    EXPECT_NEAR (left - right, 2.0f * 33.0f * std::sin (0.035f), 1.0f);
}

TEST_F (DragCard, PeaksFillTheBandOnlyWhenGiven)
{
    // The band is the bottom 0.32 of the 70-px content box: y from about 82 to 98.
    const juce::Rectangle<float> band { 32.0f, 84.0f, 62.0f, 12.0f };
    const auto bandPixels = [&]
    {
        const auto image = kit::render (canvas, 1.0f);
        return kit::countPixels (image, COLOR_CONTROL_ACTIVE, band, 1.0f);
    };
    const int plain = bandPixels();

    canvas.peaks.assign (40, 1.0f);
    const int full = bandPixels();
    EXPECT_LT (full, plain / 4); // the band is covered by bars

    canvas.peaks.assign (40, 0.0f);
    const int flat = bandPixels();
    EXPECT_GT (flat, full);      // half-pixel bars only
    EXPECT_LT (flat, plain);

    const float bad[] = { -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 7.0f };
    canvas.peaks.assign (std::begin (bad), std::end (bad));
    const auto image = kit::render (canvas, 1.0f);
    EXPECT_EQ (kit::pixelAt (image, { 63.0f, 30.0f }), COLOR_CONTROL_ACTIVE); // nothing spills over the name area
}

TEST_F (DragCard, RendersForReview)
{
    canvas.name = "Snare Tight Room 03";
    canvas.peaks.clear();
    for (int i = 0; i < 48; ++i)
        canvas.peaks.push_back (std::abs (std::sin (static_cast<float> (i) * 0.4f)) * std::exp (-0.05f * static_cast<float> (i)));
    EXPECT_TRUE (kit::renderToTestOutput (canvas, "samples/drag_card_peaks").existsAsFile());

    canvas.peaks.clear();
    canvas.name = "12";
    canvas.card = { 30.0f, 30.0f, 60.0f, 60.0f };
    EXPECT_TRUE (kit::renderToTestOutput (canvas, "samples/drag_card_pad").existsAsFile());

    canvas.card = { 40.0f, 40.0f, 10.0f, 6.0f }; // smaller than its insets: nothing negative
    EXPECT_TRUE (kit::renderToTestOutput (canvas, "samples/drag_card_tiny").existsAsFile());
}
} // namespace
