#include "ui/toolkit/ShapeClip.h"

#include "ui/toolkit/LayerCache.h"

#include <cmath>

namespace zib::ui
{
namespace
{
// Whether the area and the line width land on whole device pixels (at a
// whole-number scale).
bool onWholePixels (const juce::Graphics& g, juce::Rectangle<float> area, float width)
{
    const auto scale = static_cast<float> (wholePixelScale (g));
    const auto whole = [scale] (float v) { return std::abs (v * scale - std::round (v * scale)) < 1.0e-3f; };
    return scale > 0.0f && whole (area.getX()) && whole (area.getY()) && whole (area.getWidth()) && whole (area.getHeight())
        && whole (width);
}
} // namespace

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
