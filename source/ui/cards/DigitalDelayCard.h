#pragma once

// The card of the delay bus's digital delay: power, a hidden Sync switch,
// Ping Pong, the Time, Feedback, Tone and Mix knobs, and the echo train over
// the first three seconds with a handle that drags time (across) and feedback
// (up). Time is either a synced note division or free milliseconds; a
// context click on the Time knob switches. The owner reads the card after
// onChange. Message thread only; its timer runs only while recent input hits
// still glow.

#include "ui/cards/CardClock.h"
#include "ui/cards/DelayCurves.h"
#include "ui/cards/OrderHandle.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zib::ui
{
class DigitalDelayCard : public juce::Component,
                         public juce::Timer
{
public:
    using Echo = delay_curves::Echo;

    struct Hit
    {
        double time = 0.0; // seconds of the card's clock
        float velocity = 0.0f;
    };

    DigitalDelayCard();
    ~DigitalDelayCard() override;

    std::function<void()> onChange;

    SwitchToggle power { juce::String() };
    SwitchToggle sync { "Sync" };
    SwitchToggle pingPong { "Ping Pong" };
    RingKnob time { "Time" };
    RingKnob feedback { "Feedback" };
    RingKnob tone { "Tone" };
    RingKnob mix { "Mix" };
    OrderHandle orderHandle;

    void setSync (bool synced, juce::NotificationType notification);
    double timeSeconds() const;
    void setTempo (double bpm);
    void setBusTag (const juce::String& tag);
    void setOrder (int newOrder);
    void noteHit (float velocity);

    static juce::String divisionName (int division);
    static double divisionBeats (int division);

    std::vector<Echo> echoes() const;
    float echoGlow (int echo) const;
    double nowSeconds() const;
    // Tests drive hit ages and the timer through their own clock (ms).
    void setClock (CardClock msClock);

    // The plot inside the graph, and the drag handle on it.
    juce::Rectangle<float> plotArea() const;
    juce::Point<float> timeHandle() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    bool isSynced() const;
    int divisionIndex() const;
    void changed();
    float laneHeight() const;
    float xForSeconds (float seconds) const;
    void dragTo (juce::Point<float> position);
    void paintGraph (juce::Graphics& g);

    juce::String busTag;
    double tempo = 120.0;
    double lastMs = 375.0;
    std::vector<Hit> hits;
    bool dragging = false;
    int order = 1;
    juce::Rectangle<int> graphBounds;
    CardClock clock = systemCardClock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DigitalDelayCard)
};
} // namespace zib::ui
