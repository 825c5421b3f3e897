#pragma once

// The card of the delay bus's analog (tape) delay: power, Freeze, the Time,
// Feedback, Warmth, Wobble and Mix knobs, and a repeat graph: a short input
// wave followed by its echoes, each smaller, smoother and more saturated than
// the one before, stacked toward the back and gently wobbling. The echo waves
// are cached and rebuilt only when warmth, feedback, freeze or the input
// change. Message thread only; the timer runs only while something moves.

#include "ui/cards/CardClock.h"
#include "ui/cards/OrderHandle.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zib::ui
{
class AnalogDelayCard : public juce::Component,
                        public juce::Timer
{
public:
    struct Hit
    {
        double time = 0.0; // seconds of the card's clock
        float level = 0.0f;
    };

    AnalogDelayCard();
    ~AnalogDelayCard() override;

    std::function<void()> onChange;

    SwitchToggle power { juce::String() };
    SwitchToggle freeze { "Freeze" };
    RingKnob time { "Time" };
    RingKnob feedback { "Feedback" };
    RingKnob warmth { "Warmth" };
    RingKnob wobble { "Wobble" };
    RingKnob mix { "Mix" };
    OrderHandle orderHandle;

    void setInputWave (const float* samples, int count);
    void noteHit (float velocity);
    void setAnimated (bool shouldAnimate);
    void setOrder (int newOrder);
    void setBusTag (const juce::String& tag);
    double nowSeconds() const;
    // Tests drive hit ages and animation steps through their own clock (ms).
    void setClock (CardClock msClock);

    std::vector<float> repeatLevels() const;
    const std::vector<std::vector<float>>& repeatWaves();
    juce::Colour repeatColour (int repeat, int count) const;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void rebuild();
    void updateTimer();
    void changed();
    void paintRepeats (juce::Graphics& g);

    juce::String busTag;
    std::vector<float> inputWave;
    std::vector<std::vector<float>> echoWaves;
    double builtWarmth = -1.0;
    double builtFeedback = -1.0;
    double builtFreeze = -1.0;
    bool waveDirty = true;
    std::vector<Hit> hits;
    double wobblePhase = 0.0;
    double lastTickMs = 0.0;
    bool animated = true;
    int order = 2;
    juce::Rectangle<int> graphBounds;
    CardClock clock = systemCardClock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogDelayCard)
};
} // namespace zib::ui
