// Shapes drawn under a clip cut to their own box show the same pixels as
// shapes drawn under the whole component's clip.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/toolkit/ShapeClip.h"

#include <gtest/gtest.h>

namespace
{
using zib::ui::boxOf;
using zib::ui::drawOutline;
using zib::ui::drawWithin;
using zib::ui::wholePixelsInside;

// A tall strip of small shapes at fractional places, as a card draws them.
struct Shapes : juce::Component
{
    // Switches between drawing straight into the component's clip, which gives the reference
    // image, and drawing through drawWithin.
    bool withinBoxes = false;
    // The greatest clip height met inside drawWithin, in component units. It only grows, so the
    // test sets it to 0 before each render.
    int tallestClip = 0;

    Shapes() { setSize (160, 600); }

    // Both ways run the same callback, so a difference in pixels can only come from the clip. The
    // box has to hold all that the callback paints, strokes included, or the clip would cut it.
    template <typename Draw>
    void draw (juce::Graphics& g, juce::Rectangle<float> box, Draw&& d)
    {
        if (! withinBoxes)
        {
            d();
            return;
        }
        drawWithin (g, box, [&] {
            // Read inside the callback, where the clip that drawWithin set is in force.
            tallestClip = std::max (tallestClip, g.getClipBounds().getHeight());
            d();
        });
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202030));
        g.setColour (juce::Colour (0xffe0a830));

        const auto disc = juce::Rectangle<float> (13.3f, 13.3f).withCentre ({ 40.4f, 300.7f });
        // The 2.5 wide outline is centred on the disc's edge, so it reaches 1.25 beyond it.
        draw (g, disc.expanded (1.25f), [&] {
            g.fillEllipse (disc);
            g.setColour (juce::Colours::white.withAlpha (0.7f));
            g.drawEllipse (disc, 2.5f);
        });

        g.setColour (juce::Colour (0xff00e050));
        const juce::Line<float> slant { 10.2f, 120.6f, 90.7f, 131.1f };
        draw (g, boxOf (slant, 3.0f), [&] { g.drawLine (slant, 3.0f); });

        const float dashes[] = { 3.0f, 4.0f };
        const juce::Line<float> dashed { 5.5f, 450.25f, 150.5f, 450.25f };
        draw (g, boxOf (dashed, 1.0f), [&] { g.drawDashedLine (dashed, dashes, 2, 1.0f); });

        juce::Path curve;
        curve.startNewSubPath (10.0f, 520.3f);
        curve.quadraticTo (80.5f, 480.1f, 150.0f, 540.9f);
        // A path's bounds take in the control point at y = 480.1, so the box is 60.8 tall before
        // the margin of 3. The stroke itself needs only 1.5 on each side.
        draw (g, curve.getBounds().expanded (3.0f), [&] {
            g.strokePath (curve, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        });

        juce::Path arrow;
        arrow.addTriangle (120.4f, 40.2f, 112.4f, 44.2f, 120.4f, 48.2f);
        g.setColour (juce::Colours::white);
        draw (g, arrow.getBounds(), [&] { g.fillPath (arrow); });
    }
};
// Outlines as the cards draw them: whole and fractional places and widths, a
// translucent colour, outlines over each other, one wider than half its box,
// and some under a clip that cuts them.
struct Outlines : juce::Component
{
    // False draws with JUCE's own drawRect as the reference, true with drawOutline.
    bool sideBySide = false;

    Outlines() { setSize (200, 160); }

    void outline (juce::Graphics& g, juce::Rectangle<float> r, float width)
    {
        if (sideBySide)
            drawOutline (g, r, width);
        else
            g.drawRect (r, width);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202030));
        g.setColour (juce::Colour (0xffe0a830));
        outline (g, { 10.0f, 10.0f, 60.0f, 40.0f }, 3.0f);
        outline (g, { 80.0f, 10.0f, 50.0f, 30.0f }, 1.5f);
        outline (g, { 140.3f, 10.6f, 40.2f, 30.5f }, 2.0f);
        // Two sides 3 wide do not fit into a height of 4, so the outline closes up into a filled
        // bar.
        outline (g, { 10.0f, 60.0f, 30.0f, 4.0f }, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        // In a translucent colour a pixel painted twice looks different, so this shows whether the
        // sides overlap at the corners; an opaque outline would hide it.
        outline (g, { 50.0f, 60.0f, 60.0f, 60.0f }, 2.0f);
        outline (g, { 56.0f, 66.0f, 60.0f, 60.0f }, 1.0f);
        const juce::Graphics::ScopedSaveState saved (g);
        // The clip covers x 125 to 175 and y 70 to 100. All four sides of the first outline below
        // lie outside it and must leave no trace; the second lies wholly inside.
        g.reduceClipRegion (125, 70, 50, 30);
        g.setColour (juce::Colour (0xff00e050));
        outline (g, { 120.0f, 60.0f, 70.0f, 90.0f }, 4.0f);
        outline (g, { 130.0f, 80.0f, 30.0f, 10.0f }, 2.0f);
    }
};
} // namespace

TEST (ShapeClip, OutlinesFilledSideBySideLookLikeJuceOutlines)
{
    Outlines shape, sides;
    sides.sideBySide = true;
    // At 1.5 whole-number edges can fall between pixels, as 125 becomes 187.5, so blended edges
    // are compared too.
    for (const float scale : { 1.0f, 1.5f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (scale);
        EXPECT_EQ (velka::test::differingPixels (velka::test::render (shape, scale), velka::test::render (sides, scale)), 0);
    }
    velka::test::renderToTestOutput (sides, "ui/shape_clip_outlines");
}

TEST (ShapeClip, WholePixelsInsideAnArea)
{
    struct Case
    {
        juce::Rectangle<float> area;
        juce::Rectangle<int> inside;
    };
    // Edges round inwards: 1.2 to 6.2 holds the pixels 2 to 6, a width of 4. From 1.5 to 2.3 no
    // whole pixel fits, and the result is the empty rectangle.
    const Case cases[] = {
        { { 1.2f, 3.7f, 5.0f, 4.0f }, { 2, 4, 4, 3 } },
        { { 2.0f, 3.0f, 4.0f, 5.0f }, { 2, 3, 4, 5 } },
        { { -2.5f, -1.5f, 3.0f, 3.0f }, { -2, -1, 2, 2 } },
        { { 1.5f, 1.0f, 0.8f, 3.0f }, {} },
        { { 1.0f, 1.0f, 0.0f, 0.0f }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        EXPECT_EQ (wholePixelsInside (c.area), c.inside);
    }
}

TEST (ShapeClip, ShapesUnderTheirOwnBoxLookTheSameAndCostTheirOwnHeight)
{
    Shapes plain, within;
    within.withinBoxes = true;
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto expected = velka::test::render (plain, scale);
        within.tallestClip = 0;
        const auto image = velka::test::render (within, scale);
        EXPECT_EQ (velka::test::differingPixels (expected, image), 0);
        // The curve's box is the tallest (61 px with its control point, plus
        // the stroke and the spare), against the strip's 600.
        EXPECT_GT (within.tallestClip, 0);
        EXPECT_LE (within.tallestClip, 80);
    }
    velka::test::renderToTestOutput (within, "ui/shape_clip_strip");
}

TEST (ShapeClip, AClipNoTallerThanTwiceTheBoxIsLeftAsItIs)
{
    auto image = juce::Image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    int height = 0;
    drawWithin (g, { 10.0f, 10.0f, 20.0f, 20.0f }, [&] { height = g.getClipBounds().getHeight(); });
    // The clip's 40 is just twice the box's 20, not more, so it stays.
    EXPECT_EQ (height, 40);
    drawWithin (g, { 10.0f, 10.0f, 4.0f, 4.0f }, [&] { height = g.getClipBounds().getHeight(); });
    // Here 40 is more than twice 4, so the clip is cut to the box plus a spare of 2 above and
    // below: 4 + 2 + 2 = 8.
    EXPECT_EQ (height, 8);
    int calls = 0;
    // The box lies beyond the 40 x 40 image, so the callback must not run at all, which also saves
    // the work of preparing the shape.
    drawWithin (g, { 100.0f, 100.0f, 4.0f, 4.0f }, [&] { ++calls; });
    EXPECT_EQ (calls, 0) << "a box outside the clip draws nothing";
}
