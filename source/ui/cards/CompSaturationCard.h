#pragma once

// The card of the master saturation stage: an on/off switch, the mode
// (Console, Tape, Tube), Drive, Tone and Mix knobs, and a graph with an
// animated machine for the mode, the transfer curve with the operating range
// and point, the levels of the first eight harmonics and a heat reading. The
// card computes its curve itself and never touches the engine. Message thread
// only; its 60 Hz animation timer runs only while the card is showing.

#include "ui/cards/CardAnimation.h"
#include "ui/cards/CompHelpers.h"
#include "ui/cards/SaturationCurve.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zib::ui
{
class CompSaturationCard : public juce::Component,
                           public juce::Timer
{
public:
    static constexpr int kFrameHz = 60;
    static constexpr double kMaxStep = 0.1; // longest animation step, in seconds

    CompSaturationCard();
    ~CompSaturationCard() override;

    std::function<void()> onChange;

    SwitchToggle power { {} };
    SegmentedControl modeControl { juce::StringArray { "Console", "Tape", "Tube" }, 0 };
    RingKnob drive { "Drive" };
    RingKnob tone { "Tone" };
    RingKnob mix { "Mix" };

    // 0 Console, 1 Tape, 2 Tube: the engine's saturation modes.
    int mode() const;
    float driveGain() const;
    // The curve as the controls set it now.
    SaturationCurve curve() const;
    float transfer (float x) const;
    std::array<float, SaturationCurve::kHarmonics> harmonics() const;
    float heat() const;

    void setInputLevel (float db);
    void setScope (const float* samples, int count);
    int scopePointCount() const noexcept { return scopeSize; }
    float displayedInputLevel() const noexcept { return smoothedInput; }
    double animationSeconds() const noexcept { return elapsed; }

    void setAnimated (bool on);
    void updateTimer();
    void advance (double seconds);

    void changed();
    void setOrder (int number);
    int order = 3;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void step (double dt);
    void paintMachine (juce::Graphics& g, juce::Rectangle<float> area, bool tall, float h) const;
    void paintCurveBox (juce::Graphics& g, juce::Rectangle<float> box, float h) const;
    void paintHarmonics (juce::Graphics& g, juce::Rectangle<float> box, float bottom, float q) const;

    // The machine drawings: pure drawing from the animation state.
    void paintTape (juce::Graphics& g, juce::Rectangle<float> area, float h) const;
    void paintTube (juce::Graphics& g, juce::Rectangle<float> area, float h) const;
    void paintConsole (juce::Graphics& g, juce::Rectangle<float> area, bool vertical, float h) const;

    comp::ScopePoints scope {};
    int scopeSize = 0;
    float inputLevel = -60.0f;
    float smoothedInput = -60.0f;
    double elapsed = 0.0;
    std::array<double, 2> reelAngles {};
    juce::Rectangle<int> graphBounds;
    CardAnimation animation { *this, *this, kFrameHz, kMaxStep };
    comp::ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompSaturationCard)
};
} // namespace zib::ui
