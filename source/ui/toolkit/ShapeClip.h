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

#include <cmath>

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

// The largest rectangle of whole units inside the area (empty when there is
// none): what a fill of the area covers whole, to leave out of what lies
// under it.
inline juce::Rectangle<int> wholePixelsInside (juce::Rectangle<float> area)
{
    const auto left = static_cast<int> (std::ceil (area.getX()));
    const auto top = static_cast<int> (std::ceil (area.getY()));
    const auto right = static_cast<int> (std::floor (area.getRight()));
    const auto bottom = static_cast<int> (std::floor (area.getBottom()));
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

// Graphics::drawRect (area, width), the same pixels. An outline is one shape
// as tall as its box, built line by line however little of it the clip
// holds; on whole device pixels each side the clip reaches is filled alone,
// which covers exactly the pixels the shape covers, each once.
void drawOutline (juce::Graphics& g, juce::Rectangle<float> area, float width);
inline void drawOutline (juce::Graphics& g, juce::Rectangle<int> area, int width)
{
    drawOutline (g, area.toFloat(), static_cast<float> (width));
}
} // namespace zib::ui
