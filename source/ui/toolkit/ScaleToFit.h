#pragma once

// Shows a component designed at a fixed size scaled to the space it is given,
// and chooses the editor's initial size (fittedSize). Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace zib::ui
{
class ScaleToFit : public juce::Component
{
public:
    // The window never starts smaller than this share of its design size.
    static constexpr float kMinFitScale = 0.6f;

    ScaleToFit (juce::Component& content, int designWidth, int designHeight);

    // The design size scaled by max(min(area / design, 1), 0.6), floored.
    static std::pair<int, int> fittedSize (int designWidth, int designHeight, juce::Rectangle<int> area);
    static float scaleFor (int availableWidth, int availableHeight, int designWidth, int designHeight, float maxScale);

    void setMaxScale (float maxScale);
    // Growth beyond the design size is measured against this larger size.
    void setGrowBase (int width, int height);

    float currentScale() const noexcept { return scale_; }
    float maxScale() const noexcept { return maxScale_; }

    void resized() override;

private:
    juce::Component& content_;
    int designWidth_ = 1;
    int designHeight_ = 1;
    float scale_ = 1.0f;
    float maxScale_ = 1.0f;
    int growBaseWidth_ = 0;
    int growBaseHeight_ = 0;
};
} // namespace zib::ui
