// Scale-to-fit: the fitted opening size and the content's scale and bounds.

#include "ui/toolkit/ScaleToFit.h"

#include <gtest/gtest.h>

using zib::ui::ScaleToFit;

TEST (ScaleToFit, FittedSizeScalesDownToSixTenthsAtMost)
{
    struct Case
    {
        int designWidth, designHeight, areaWidth, areaHeight;
        int width, height;
    };
    const Case cases[] = {
        { 1440, 932, 1920, 1080, 1440, 932 }, // room to spare: never enlarged
        { 1440, 932, 1000, 1000, 999, 647 },   // width decides; 1440 x (1000 / 1440) in floats is just below 1000
        { 1440, 932, 1232, 704, 1087, 704 },  // height decides
        { 1440, 932, 1392, 804, 1242, 804 },
        { 1440, 932, 500, 400, 864, 559 },    // held at 0.6, larger than the area
        { 1440, 932, 0, 0, 864, 559 },
        { 0, 100, 10, 200, 1, 100 },          // a design width of 0 counts as 1
        { 100, 0, 200, 10, 100, 1 },
    };
    for (const auto& c : cases)
    {
        const auto [w, h] = ScaleToFit::fittedSize (c.designWidth, c.designHeight, { c.areaWidth, c.areaHeight });
        EXPECT_EQ (w, c.width) << c.areaWidth << " x " << c.areaHeight;
        EXPECT_EQ (h, c.height) << c.areaWidth << " x " << c.areaHeight;
    }
    // Only the area's size counts, not where it lies; a half-size area is below the floor.
    EXPECT_EQ (ScaleToFit::fittedSize (1440, 932, { 500, 300, 720, 1000 }), std::make_pair (864, 559));
}

TEST (ScaleToFit, ScaleForIsTheTighterSideCappedByTheMaximum)
{
    EXPECT_FLOAT_EQ (ScaleToFit::scaleFor (720, 932, 1440, 932, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ (ScaleToFit::scaleFor (2880, 1864, 1440, 932, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (ScaleToFit::scaleFor (2880, 1864, 1440, 932, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ (ScaleToFit::scaleFor (2880, 1864, 1440, 932, 0.2f), 1.0f); // the maximum is never below 1
    EXPECT_FLOAT_EQ (ScaleToFit::scaleFor (0, 0, 0, 0, 1.0f), 1.0f);
}

TEST (ScaleToFit, ContentFillsTheComponentInDesignCoordinates)
{
    juce::Component content;
    ScaleToFit fit (content, 1440, 932);
    EXPECT_EQ (fit.getWidth(), 1440);
    EXPECT_TRUE (content.isVisible());
    EXPECT_EQ (content.getParentComponent(), &fit);

    struct Case
    {
        int width, height;
        float maxScale;
        int growWidth, growHeight;
        float scale;
        int contentWidth, contentHeight;
    };
    const Case cases[] = {
        { 720, 466, 1.0f, 0, 0, 0.5f, 1440, 932 },
        { 2000, 932, 1.0f, 0, 0, 1.0f, 2000, 932 },   // more room, no enlargement
        { 2880, 1864, 2.0f, 0, 0, 2.0f, 1440, 932 },
        { 2880, 1864, 3.0f, 1920, 932, 1.5f, 1920, 1243 }, // growth measured against the grow base
        { 1000, 932, 3.0f, 1920, 932, 1000.0f / 1440.0f, 1440, 1343 },
    };
    for (const auto& c : cases)
    {
        fit.setMaxScale (c.maxScale);
        fit.setGrowBase (c.growWidth, c.growHeight);
        fit.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (fit.currentScale(), c.scale) << c.width << " x " << c.height;
        EXPECT_EQ (content.getWidth(), c.contentWidth) << c.width << " x " << c.height;
        EXPECT_EQ (content.getHeight(), c.contentHeight) << c.width << " x " << c.height;
        const auto expected = juce::approximatelyEqual (c.scale, 1.0f) ? juce::AffineTransform() : juce::AffineTransform::scale (c.scale);
        EXPECT_EQ (content.getTransform(), expected) << c.width << " x " << c.height;
    }

    fit.setMaxScale (0.5f);
    EXPECT_FLOAT_EQ (fit.maxScale(), 1.0f);
}
