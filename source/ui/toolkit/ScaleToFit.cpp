/*
 * Hosts one content component and draws it shrunk or enlarged to the size this wrapper is given.
 * resized() derives a scale from that size, lays the content out in unscaled units and sets a
 * transform for the scale. Both setters store their limit and run resized() again; the static
 * functions only compute.
 */
#include "ui/toolkit/ScaleToFit.h"

#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
// The content is not owned and must stay alive as long as this component can be resized. setSize()
// already runs the first layout.
ScaleToFit::ScaleToFit (juce::Component& content, int designWidth, int designHeight)
    : content_ (content), designWidth_ (std::max (designWidth, 1)), designHeight_ (std::max (designHeight, 1))
{
    addAndMakeVisible (content_);
    setSize (designWidth_, designHeight_);
}

std::pair<int, int> ScaleToFit::fittedSize (int designWidth, int designHeight, juce::Rectangle<int> area)
{
    const auto w = static_cast<float> (std::max (designWidth, 1));
    const auto h = static_cast<float> (std::max (designHeight, 1));
    const auto fit = std::min ({ static_cast<float> (area.getWidth()) / w, static_cast<float> (area.getHeight()) / h, 1.0f });
    // The lower bound wins over the area: a 1000 x 600 design in 400 x 300 fits at 0.4, is raised
    // to 0.6 and returns 600 x 360.
    const auto scale = std::max (fit, kMinFitScale);
    const float scaledWidth = w * scale;
    const float scaledHeight = h * scale;
    return { static_cast<int> (std::floor (scaledWidth)), static_cast<int> (std::floor (scaledHeight)) };
}

float ScaleToFit::scaleFor (int availableWidth, int availableHeight, int designWidth, int designHeight, float maxScale)
{
    return std::min ({ static_cast<float> (std::max (availableWidth, 1)) / static_cast<float> (std::max (designWidth, 1)),
                       static_cast<float> (std::max (availableHeight, 1)) / static_cast<float> (std::max (designHeight, 1)),
                       std::max (maxScale, 1.0f) });
}

void ScaleToFit::setMaxScale (float maxScale)
{
    const auto value = std::max (maxScale, 1.0f);
    if (juce::approximatelyEqual (value, maxScale_))
        return;
    maxScale_ = value;
    resized();
}

void ScaleToFit::setGrowBase (int width, int height)
{
    if (width == growBaseWidth_ && height == growBaseHeight_)
        return;
    growBaseWidth_ = width;
    growBaseHeight_ = height;
    resized();
}

void ScaleToFit::resized()
{
    static trace::Site site { "ScaleToFit::resized" };
    trace::Scope scope { site };

    const auto width = static_cast<float> (std::max (getWidth(), 1));
    const auto height = static_cast<float> (std::max (getHeight(), 1));
    const auto limit = std::max (maxScale_, 1.0f);

    auto scale = std::min ({ width / static_cast<float> (designWidth_), height / static_cast<float> (designHeight_), limit });
    // Up to the grow base, extra room enlarges the layout, not the scale. With a 1000 x 600
    // design, a 1500 x 900 base and a limit of 2, 1200 x 720 gives 0.8, held at 1, and 1800 x 1080
    // gives 1.2.
    if (scale > 1.0f && (growBaseWidth_ > 0 || growBaseHeight_ > 0))
    {
        const auto baseWidth = static_cast<float> (std::max ({ designWidth_, growBaseWidth_, 1 }));
        const auto baseHeight = static_cast<float> (std::max ({ designHeight_, growBaseHeight_, 1 }));
        scale = std::max (std::min ({ width / baseWidth, height / baseHeight, limit }), 1.0f);
    }
    scale_ = scale;

    content_.setTransform ({});
    // Rounded up so that no strip at the right or bottom stays uncovered.
    content_.setBounds (0, 0, std::max (static_cast<int> (std::ceil (width / scale)), designWidth_),
                        std::max (static_cast<int> (std::ceil (height / scale)), designHeight_));
    if (! juce::approximatelyEqual (scale, 1.0f))
        content_.setTransform (juce::AffineTransform::scale (scale));
}
} // namespace zib::ui
