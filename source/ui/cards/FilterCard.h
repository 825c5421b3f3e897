#pragma once

// The card of one filter: on/off, type, style, Cutoff, Resonance and Mix, and
// the magnitude response over 20 Hz .. 20 kHz with a cutoff point to drag.
// The curve comes from a private filter of the card's own; the owner reads
// the controls after onChange and fills them without notification. Message
// thread only.

#include "dsp/Filter.h"
#include "ui/cards/OrderHandle.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SelectBox.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class FilterCard : public juce::Component
{
public:
    // Below this height the card puts type and style into its header (unless
    // Key Tracking is shown).
    static constexpr int kCompactBelowHeight = 306;

    FilterCard();
    ~FilterCard() override;

    // After every user edit of any control of the card.
    std::function<void()> onChange;

    SwitchToggle power { "" };
    SwitchToggle keyTracking { "Key Tracking" }; // laid out and reported; nothing reads it
    SegmentedControl typeControl;
    SelectBox styleBox;
    RingKnob cutoff { "Cutoff" };
    RingKnob resonance { "Resonance" };
    RingKnob mix { "Mix" };
    OrderHandle orderHandle;

    dsp::FilterType type() const;
    dsp::FilterStyle style() const;
    void setType (dsp::FilterType t, juce::NotificationType n);
    void setStyle (dsp::FilterStyle s, juce::NotificationType n);
    void setOrder (int order);
    int order() const noexcept { return order_; }
    void setModulationTag (const juce::String& tag);

    juce::Rectangle<int> graphBounds() const noexcept { return graphBounds_; }
    juce::Rectangle<int> captionBounds() const noexcept { return captionBounds_; }
    bool isDragging() const noexcept { return dragging_; }

    // The plot inside the graph and its axes: 20 Hz .. 20 kHz across,
    // +18 dB .. -36 dB down.
    juce::Rectangle<float> plotArea() const noexcept;
    float xForHz (float hz) const noexcept;
    float yForDb (float db) const noexcept;
    // The drawn level at hz: the filter's response blended with the dry share
    // by Mix, in dB, held to the plot's -36..18.
    float responseDb (float hz) const;
    // The cutoff the filter uses: the knob's live value held to the range the
    // type allows (a high-pass never goes below 60 Hz). The handle sits there,
    // and its box reads the knob's value held the same way.
    float usedCutoffHz() const;
    juce::Point<float> cutoffPoint() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // What the filter makes of a cutoff at the card's type.
    float heldByFilter (double hz) const;
    void edited();
    void dragTo (juce::Point<float> position);
    void layoutCompact (juce::Rectangle<int> header, juce::Rectangle<int> body);
    void layoutTall (juce::Rectangle<int> header, juce::Rectangle<int> body);
    void paintGraph (juce::Graphics& g);
    void paintValueBoxes (juce::Graphics& g, juce::Point<float> point, juce::Rectangle<float> tagBox);

    // Only its response is read; mutable because each evaluation re-applies
    // the knobs' values to it.
    mutable dsp::Filter curveFilter_;
    juce::String modulationTag_;
    int order_ = 2;
    bool dragging_ = false;
    juce::Rectangle<int> graphBounds_;
    juce::Rectangle<int> captionBounds_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCard)
};
} // namespace zib::ui
