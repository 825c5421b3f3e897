#pragma once

// JUCE's software renderer builds a filled shape's coverage (a path, a line,
// an ellipse, each dash of a dashed line) over every line of the clip's
// bounds, whatever the shape's size: a small shape in a tall card costs the
// card's height. Drawn under a clip cut to the shape's own box, with two
// pixels spare for the smoothed edge, it costs its own height and gives the
// same pixels.
//
//   drawWithin (g, handle, [&] { g.fillEllipse (handle); g.drawEllipse (handle, 2.0f); });

#include <juce_graphics/juce_graphics.h>

namespace zib::ui
{
template <typename Draw>
void drawWithin (juce::Graphics& g, juce::Rectangle<float> box, Draw&& draw)
{
    const auto area = box.getSmallestIntegerContainer().expanded (2);
    if (g.getClipBounds().getHeight() <= 2 * area.getHeight())
    {
        draw();
        return;
    }
    const juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (area))
        draw();
}

// The box a line drawn that thick covers.
inline juce::Rectangle<float> boxOf (juce::Line<float> line, float thickness)
{
    return juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (thickness / 2.0f);
}
} // namespace zib::ui
