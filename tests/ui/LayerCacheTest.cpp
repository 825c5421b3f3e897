// Drawings kept as images: a layer of a paint (LayerCache) and a component's
// own image (WholeScaleImage). At a whole-number scale they draw once and then
// copy, and a copy shows exactly what a fresh drawing shows; a change of key
// or a repaint draws again; at any other scale they always draw afresh.

#include "support/WidgetTestKit.h"
#include "ui/toolkit/LayerCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace kit = velka::test;
using zib::ui::LayerCache;
using zib::ui::WholeScaleImage;

const juce::Colour kBackground (0xff203040);
const juce::Colour kInk (0xffd0a020);

// A plot-like layer: a curve and a word, anti-aliased, on kBackground, inside
// a frame the component draws itself. cached draws it through a LayerCache.
struct Plot final : juce::Component
{
    explicit Plot (bool useCache) : cached (useCache) { setSize (120, 70); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        g.setColour (kBackground);
        g.fillRect (area());
        const auto draw = [this] (juce::Graphics& lg) {
            ++draws;
            juce::Path curve;
            curve.startNewSubPath (4.3f, 50.7f);
            curve.cubicTo (30.1f, 3.2f, 60.7f + shift, 70.9f, 130.0f, 9.4f); // runs out of the layer
            lg.setColour (kInk);
            lg.strokePath (curve, juce::PathStrokeType (2.3f));
            lg.setColour (kInk.withAlpha (0.5f));
            lg.fillEllipse (juce::Rectangle<float> (20.5f, 20.5f, 13.3f, 9.1f).translated (shift, 0.0f));
            lg.setFont (juce::Font (13.0f));
            lg.drawText ("Decay", juce::Rectangle<float> (40.0f, 30.0f, 60.0f, 16.0f), juce::Justification::centredLeft, false);
        };
        if (cached)
            layer.paint (g, area(), LayerCache::keyOf (shift), kBackground, draw);
        else
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (area());
            draw (g);
        }
    }

    static juce::Rectangle<int> area() { return { 7, 6, 100, 55 }; }

    bool cached;
    float shift = 0.0f;
    int draws = 0;
    LayerCache layer;
};

// A component with a child, buffered through WholeScaleImage when cached.
struct Panel final : juce::Component
{
    explicit Panel (bool useCache)
    {
        if (useCache)
            setCachedComponentImage (new WholeScaleImage (*this));
        setOpaque (true);
        child.setButtonText ("M");
        addAndMakeVisible (child);
        setSize (90, 50);
        child.setBounds (10, 10, 40, 24);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (kBackground);
        g.setColour (kInk);
        g.drawEllipse (juce::Rectangle<float> (55.5f, 8.2f, 26.0f, 30.7f), 1.7f);
    }

    juce::TextButton child;
    int paints = 0;
};

// JUCE uses a component's own image only when its parent paints it.
struct Holder final : juce::Component
{
    explicit Holder (bool useCache) : panel (useCache)
    {
        setSize (100, 60);
        panel.setTopLeftPosition (4, 5);
        addAndMakeVisible (panel);
    }
    Panel panel;
};

struct ScaleCase
{
    float scale;
    bool copies; // a second paint copies the image
};

const ScaleCase kScales[] = { { 1.0f, true }, { 2.0f, true }, { 3.0f, true }, { 1.5f, false }, { 1.25f, false } };
} // namespace

TEST (LayerCache, ACopyShowsWhatAFreshDrawingShowsAndAKeyChangeDrawsAgain)
{
    for (const auto& c : kScales)
    {
        SCOPED_TRACE (c.scale);
        Plot cached (true), fresh (false);

        const auto first = kit::render (cached, c.scale);
        EXPECT_EQ (kit::differingPixels (first, kit::render (fresh, c.scale)), 0);
        EXPECT_EQ (cached.draws, 1);

        const auto second = kit::render (cached, c.scale);
        EXPECT_EQ (kit::differingPixels (second, first), 0);
        EXPECT_EQ (cached.draws, c.copies ? 1 : 2);
        EXPECT_EQ (cached.layer.lastPaintWasCopy(), c.copies);

        cached.shift = fresh.shift = 9.5f;
        const auto moved = kit::render (cached, c.scale);
        EXPECT_GT (kit::differingPixels (moved, first), 0);
        EXPECT_EQ (kit::differingPixels (moved, kit::render (fresh, c.scale)), 0);
        EXPECT_EQ (cached.draws, c.copies ? 2 : 3);
    }
}

TEST (LayerCache, ATranslucentBackgroundIsDrawnAfreshEveryTime)
{
    struct Layer final : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            layer.paint (g, getLocalBounds(), {}, kBackground.withAlpha (0.5f), [this] (juce::Graphics&) { ++draws; });
        }
        LayerCache layer;
        int draws = 0;
    } layer;
    layer.setSize (20, 20);
    kit::render (layer, 2.0f);
    kit::render (layer, 2.0f);
    EXPECT_EQ (layer.draws, 2);
}

TEST (WholeScaleImage, PaintsOnceThenOnlyWhatWasRepaintedAndAlwaysAsAFreshPaint)
{
    kit::ScopedTestTheme theme;
    for (const auto& c : kScales)
    {
        SCOPED_TRACE (c.scale);
        Holder cached (true), fresh (false);

        const auto first = kit::render (cached, c.scale);
        EXPECT_EQ (kit::differingPixels (first, kit::render (fresh, c.scale)), 0);
        kit::render (cached, c.scale);
        EXPECT_EQ (cached.panel.paints, c.copies ? 1 : 2);

        // A child's change reaches the image through the child's repaint.
        for (auto* holder : { &cached, &fresh })
        {
            holder->panel.child.setColour (juce::TextButton::buttonOnColourId, kInk);
            holder->panel.child.setToggleState (true, juce::dontSendNotification);
        }
        const auto changed = kit::render (cached, c.scale);
        EXPECT_GT (kit::differingPixels (changed, first), 0);
        EXPECT_EQ (kit::differingPixels (changed, kit::render (fresh, c.scale)), 0);
    }
}
