/*
 * Both paint methods first ask wholePixelScale whether the context has a whole-number scale, and
 * draw straight into g when it answers 0. Otherwise they bring an image up to date and copy it to
 * g shrunk by 1 / scale. WholeScaleImage redraws just the parts that valid_ lacks, while
 * LayerCache redraws its whole layer once anything it compares has changed.
 */
#include "ui/toolkit/LayerCache.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
int wholePixelScale (const juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float whole = std::round (scale);
    // A scale of 1.5 rounds to 2 but lies 0.5 away, so it gives 0; 2.00005 gives 2.
    return whole >= 1.0f && std::abs (scale - whole) < 1.0e-4f ? (int) whole : 0;
}

void WholeScaleImage::paint (juce::Graphics& g)
{
    const int scale = wholePixelScale (g);
    if (scale == 0)
    {
        owner_.paintEntireComponent (g, false);
        return;
    }

    const auto bounds = owner_.getLocalBounds();
    const bool opaque = owner_.isOpaque();
    const juce::Rectangle<int> pixels (std::max (1, bounds.getWidth() * scale), std::max (1, bounds.getHeight() * scale));
    // The image format doubles as a record of the opacity it was made for, so a change of isOpaque
    // also forces a new image.
    if (image_.isNull() || image_.getBounds() != pixels || (image_.getFormat() == juce::Image::RGB) != opaque)
    {
        image_ = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), ! opaque);
        valid_.clear();
    }

    if (! valid_.containsRectangle (bounds))
    {
        juce::Graphics imageGraphics (image_);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale ((float) scale));
        // Excluding the parts still valid limits the owner's painting to the rest.
        for (const auto& r : valid_)
            context.excludeClipRectangle (r);
        if (! opaque)
        {
            // Filling with replacement wipes the old pixels; blending a transparent colour over
            // them would leave them.
            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }
        // The owner's alpha is ignored here because it is applied once, when the image is copied
        // below.
        owner_.paintEntireComponent (imageGraphics, true);
    }
    valid_ = bounds;

    g.setColour (juce::Colours::black.withAlpha (owner_.getAlpha()));
    g.drawImageTransformed (image_, juce::AffineTransform::scale (1.0f / (float) scale), false);
}

void LayerCache::paint (juce::Graphics& g, juce::Rectangle<int> area, const std::string& key, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& draw)
{
    copied_ = false;
    const int scale = wholePixelScale (g);
    if (scale == 0 || ! background.isOpaque() || area.isEmpty())
    {
        clear();
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (area))
            draw (g);
        return;
    }

    if (image_.isNull() || area != area_ || scale != scale_ || key != key_ || background != background_)
    {
        // A new key, position or background reuses the image, since the fill below covers its old
        // contents.
        if (image_.isNull() || area.getWidth() != area_.getWidth() || area.getHeight() != area_.getHeight() || scale != scale_)
            image_ = juce::Image (juce::Image::RGB, area.getWidth() * scale, area.getHeight() * scale, false);
        area_ = area;
        scale_ = scale;
        key_ = key;
        background_ = background;
        juce::Graphics layer (image_);
        // Moves first, then scales: with area at x 10 and scale 2, x 12 lands on image column 4.
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled ((float) scale));
        layer.setColour (background);
        layer.fillRect (area);
        draw (layer);
    }
    else
    {
        copied_ = true;
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image_, juce::AffineTransform::scale (1.0f / (float) scale).translated ((float) area.getX(), (float) area.getY()));
}

void LayerCache::clear()
{
    image_ = {};
    key_.clear();
}
} // namespace zib::ui
