#pragma once

// Helpers of the sample inspector and pad card tests: synthesised waves,
// gestures as the inspector receives them, the handle under a point as the
// user sees it (mirrored for a reversed pad), and pixel counts.

#include "ui/samples/SampleInspector.h"
#include "ui/theme/ZibDesign.h"
#include "support/WidgetTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace zib::test::inspector
{
// A 220 Hz tone that decays over its length: loud at the start, quiet at the end.
inline std::shared_ptr<const ui::SampleWave> decayingTone (int frames, double rate)
{
    std::vector<float> data (static_cast<size_t> (std::max (frames, 0)));
    for (size_t i = 0; i < data.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        data[i] = static_cast<float> (0.8 * std::exp (-3.0 * static_cast<double> (i) / std::max (frames, 1))
                                      * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
    }
    return ui::SampleWave::fromMono (data.data(), frames, rate);
}

// The handle the pointer finds at a point, as the inspector's own hover sees it.
inline ui::SampleInspector::Handle handleOnScreen (ui::SampleInspector& inspector, juce::Point<float> at)
{
    velka::test::hover (inspector, at);
    const auto h = inspector.hoveredHandle();
    velka::test::leave (inspector, at);
    return h;
}

// Where a handle shows on screen: the hit point nearest to the middle of all
// points that hover it. For a reversed pad this is its mirrored place.
inline juce::Point<float> displayPosition (ui::SampleInspector& inspector, ui::SampleInspector::Handle handle)
{
    std::vector<juce::Point<float>> hits;
    const auto well = inspector.wellArea();
    for (float y = well.getY(); y < well.getBottom(); y += 2.0f)
        for (float x = well.getX(); x < well.getRight(); x += 1.0f)
            if (handleOnScreen (inspector, { x, y }) == handle)
                hits.push_back ({ x, y });
    if (hits.empty())
        return {};
    juce::Point<float> centre;
    for (auto p : hits)
        centre += p;
    centre /= static_cast<float> (hits.size());
    return *std::min_element (hits.begin(), hits.end(), [centre] (auto a, auto b)
                              { return a.getDistanceFrom (centre) < b.getDistanceFrom (centre); });
}

// Pixels matching the colour within tolerance in the column at x, from y0 to
// y1, all in component coordinates.
inline int countInColumn (const juce::Image& image, float scale, float x, float y0, float y1, juce::Colour colour,
                          int tolerance = 0)
{
    return velka::test::countPixels (image, colour, { x, y0, 1.0f / scale, y1 - y0 }, scale, tolerance);
}
} // namespace zib::test::inspector
