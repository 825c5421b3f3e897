#pragma once

// The card of the reverb bus: power, the Size, Decay, Pre-Delay, Damping,
// Low Cut and Mix knobs, and a plot in one of three views: "Waterfall" (a
// stack of spectra over time), "Bloom" (the mirrored energy envelope coloured
// by brightness) and "Room" (an animated room with spreading waves). The
// first two come from the impulse response of the card's own reverb,
// analysed on a worker thread; the last is geometry. Message thread only,
// apart from the worker, which touches nothing of the card but its job slot.

#include "ui/cards/CardClock.h"
#include "ui/cards/OrderHandle.h"
#include "ui/cards/ReverbAnalysis.h"
#include "ui/toolkit/LayerCache.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zib::dsp
{
class Reverb;
}

namespace zib::ui
{
class ReverbCard : public juce::Component,
                   public juce::Timer
{
public:
    enum class View
    {
        Waterfall = 0,
        Bloom = 1,
        Room = 2,
    };
    using Analysis = ReverbAnalysis;

    ReverbCard();
    ~ReverbCard() override;

    std::function<void()> onChange;

    SwitchToggle power { juce::String() };
    SegmentedControl viewControl;
    RingKnob size { "Size" };
    RingKnob decay { "Decay" };
    RingKnob preDelay { "Pre-Delay" };
    RingKnob damping { "Damping" };
    RingKnob lowCut { "Low Cut" };
    RingKnob mix { "Mix" };
    OrderHandle orderHandle;

    View view() const;
    void setView (View newView, juce::NotificationType notification);
    void setOrder (int newOrder);
    void setBusTag (const juce::String& tag);
    void setModulationTag (const juce::String& tag);

    ReverbSettings settings() const;
    float graphSeconds() const;
    juce::Rectangle<float> plotArea() const;
    float xForSeconds (float seconds) const;
    std::array<float, 3> roomMetres() const;
    // The Room view's dimension line, "12 x 8 x 4.5 m".
    juce::String roomText() const;
    juce::Point<float> decayHandle() const;
    double roomPhaseSeconds() const { return roomPhase; }
    // Tests drive the Room animation through their own clock (ms).
    void setClock (CardClock msClock);

    // The impulse analysis.
    static Analysis computeAnalysis (dsp::Reverb& reverb, const ReverbSettings& knobValues, float seconds);
    void apply (Analysis result);
    void analyse();
    void refreshAnalysis();
    float tailDb (float seconds);
    const std::vector<std::vector<float>>& waterfall();
    float waterfallSeconds() const { return 20.0f; }
    static int waterfallSlices() { return reverb_analysis::kSlices; }
    static float waterfallSliceSeconds (int slice);
    bool analysisReady() const { return hasAnalysis; }
    bool analysisFresh() const;
    bool analysisPending() const { return requestPending; }
    float analysedSpan() const { return analysedSeconds; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void settingsChanged();
    void updateTimer();
    void dragTo (juce::Point<float> position);
    void deliver (Analysis result);
    float targetScale() const;
    void paintPlot (juce::Graphics& g);
    void paintWaterfall (juce::Graphics& g, juce::Rectangle<float> area);
    void paintBloom (juce::Graphics& g, juce::Rectangle<float> area);
    void paintRoom (juce::Graphics& g, juce::Rectangle<float> area);

    // The analysis: the message thread's reverb and cache, the request last
    // handed to the worker, and the worker (its own reverb and job slot).
    std::unique_ptr<dsp::Reverb> reverb;
    std::vector<float> leftDb, rightDb, brightness;
    std::vector<std::vector<float>> slices;
    float analysedSeconds = 0.0f;
    ReverbSettings analysedSettings {};
    bool stale = true;
    bool hasAnalysis = false;
    std::uint32_t analysisCount = 0; // analyses applied: the plot's image follows it
    ReverbSettings requestedSettings {};
    float requestedSeconds = 0.0f;
    bool requestPending = false;
    juce::WeakReference<juce::Component> selfRef;
    std::unique_ptr<ReverbAnalysisWorker> worker;

    juce::String busTag;
    juce::String modulationTag;
    int order = 3;
    float roomScale = 1.0f;
    double roomPhase = 0.0;
    double lastTickMs = 0.0;
    bool dragging = false;
    float frozenSeconds = 0.0f;
    float dragStartDecay = 0.0f;
    juce::Point<float> dragStartPos;
    juce::Rectangle<int> graphBounds;
    // The Waterfall and Bloom plots between changes; the Room view moves.
    LayerCache plotLayer;
    CardClock clock = systemCardClock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbCard)
};
} // namespace zib::ui
