#pragma once

// The card of one distortion: on/off, Auto Level, the five styles, Drive,
// Level and Mix, and a plot of two periods of a test sine before (dry) and
// after (wet) the distortion. The waves are rendered with a private
// distortion of the card's own, once per change of the settings they depend
// on, never per paint. Message thread only.

#include "dsp/Distortion.h"
#include "ui/cards/OrderHandle.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace zib::ui
{
class DistortionCard : public juce::Component
{
public:
    static constexpr int kCompactBelowHeight = 306;
    // Two periods of the test sine.
    static constexpr int kWaveSamples = 819;

    DistortionCard();
    ~DistortionCard() override;

    // After every user edit of any control of the card.
    std::function<void()> onChange;

    SwitchToggle power { "" };
    SwitchToggle autoLevel { "Auto Level" };
    SegmentedControl styleControl;
    RingKnob drive { "Drive" };
    RingKnob level { "Level" };
    RingKnob mix { "Mix" };
    OrderHandle orderHandle;

    dsp::DistortionStyle style() const;
    void setStyle (dsp::DistortionStyle s, juce::NotificationType n);
    void setOrder (int order);
    int order() const noexcept { return order_; }

    // The plot's waves and vertical full scale, brought up to date first.
    const std::vector<float>& dryWave();
    const std::vector<float>& wetWave();
    float graphRange();

    juce::Rectangle<int> graphBounds() const noexcept { return graphBounds_; }
    juce::Rectangle<int> captionBounds() const noexcept { return captionBounds_; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    using Settings = std::array<double, 4>;

    void edited();
    Settings settings() const;
    void render();
    void layoutCompact (juce::Rectangle<int> header, juce::Rectangle<int> body);
    void layoutTall (juce::Rectangle<int> header, juce::Rectangle<int> body);
    void paintGraph (juce::Graphics& g);

    dsp::Distortion curveDistortion_;
    std::vector<float> dry_, wet_;
    float range_ = 1.15f;
    Settings cachedSettings_ { -1.0, -1.0, -1.0, -1.0 };
    int order_ = 1;
    juce::Rectangle<int> graphBounds_;
    juce::Rectangle<int> captionBounds_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionCard)
};
} // namespace zib::ui
