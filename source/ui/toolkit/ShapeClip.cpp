#include "ui/toolkit/ShapeClip.h"

#include <cmath>

namespace zib::ui
{
bool onWholePixels (const juce::Graphics& g, juce::Rectangle<float> area, float width)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto whole = [scale] (float v) { return std::abs (v * scale - std::round (v * scale)) < 1.0e-3f; };
    return whole (1.0f) && whole (area.getX()) && whole (area.getY()) && whole (area.getWidth()) && whole (area.getHeight())
        && whole (width);
}

void drawOutline (juce::Graphics& g, juce::Rectangle<float> area, float width)
{
    if (! onWholePixels (g, area, width))
    {
        g.drawRect (area, width);
        return;
    }
    // The sides as Graphics::drawRect cuts them: top and bottom full width.
    const auto clip = g.getClipBounds().toFloat();
    auto rest = area;
    for (const auto side : { rest.removeFromTop (width), rest.removeFromBottom (width), rest.removeFromLeft (width),
                             rest.removeFromRight (width) })
        if (side.intersects (clip))
            g.fillRect (side);
}
} // namespace zib::ui
