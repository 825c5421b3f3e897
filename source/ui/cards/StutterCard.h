#pragma once

// The stutter's card: eight pads that each hold a stutter at one rate, Latch,
// the repeat shape (start grid, reverse mode, the repeat graph and six knobs)
// and the automatic stutter. The card holds its whole value as one State,
// reports every user edit through onChange and pad presses and releases
// through onPadPressed / onPadReleased; the owner lights the pads. It never
// talks to the engine. Message thread only.

#include "dsp/StutterTiming.h"
#include "ui/cards/StutterGraph.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"
#include "ui/toolkit/ValueStepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zib::ui
{
class StutterCard : public juce::Component
{
public:
    static constexpr int kNumPads = 8;

    struct State
    {
        dsp::stutter::Settings settings;
        dsp::stutter::Start start = dsp::stutter::Start::Eighth;
        dsp::stutter::Auto automatic;
        bool latch = false;
    };

    enum class PadLight : std::int32_t
    {
        Idle = 0,
        Held = 1,
        Running = 2
    };

    struct Caption
    {
        juce::Rectangle<int> bounds;
        juce::String text;
    };

    StutterCard();
    ~StutterCard() override;

    std::function<void (const State&)> onChange;
    std::function<void (int)> onPadPressed;
    std::function<void (int)> onPadReleased;

    // Fills the card, clamped as the stutter keeps its values; start, seed and
    // latch stay as given. Never calls onChange.
    void setState (const State& s);
    // setState, then onChange: the end of every edit made on the card.
    void commit (const State& s);
    const State& state() const noexcept { return state_; }

    // Whether the Pitch, Filter and Mix knobs are shown.
    void setAudio (bool audio);
    bool isAudio() const noexcept { return audio_; }

    void setPadLight (int pad, PadLight light);
    PadLight padLight (int pad) const noexcept;
    juce::Rectangle<int> padBounds (int pad) const noexcept;
    int padAt (juce::Point<int> p) const noexcept;
    int pressedPad() const noexcept { return pressedPad_; }

    juce::Rectangle<int> stutterColumn() const noexcept { return stutterColumn_; }
    juce::Rectangle<int> shapeColumn() const noexcept { return shapeColumn_; }
    juce::Rectangle<int> autoColumn() const noexcept { return autoColumn_; }
    juce::Rectangle<int> padArea() const noexcept { return padArea_; }
    const std::vector<Caption>& captions() const noexcept { return captions_; }

    // "1/4" .. "1/64" for the rates 0..7, clamped.
    static juce::String rateName (int rate);
    // "0 st", "+3 st", "-1.5 st".
    static juce::String pitchText (double semitones);
    // "Off", "Low 40%", "High 100%" for -100..100.
    static juce::String filterText (double value);

    SwitchToggle latchSwitch { "Latch" };
    SegmentedControl startControl;
    SegmentedControl reverseControl;
    StutterGraph graph;
    RingKnob gateKnob { "Gate" };
    RingKnob decayKnob { "Decay" };
    RingKnob pitchKnob { "Pitch" };
    RingKnob rampKnob { "Ramp" };
    RingKnob filterKnob { "Filter" };
    RingKnob mixKnob { "Mix" };
    SwitchToggle autoSwitch { "Auto" };
    SegmentedControl everyControl;
    SegmentedControl lengthControl;
    SegmentedControl rateControl;
    ValueStepper chanceStepper;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void configureKnobs();
    void wireCallbacks();
    void syncControls();
    void edit (const std::function<void (State&)>& change);
    void repaintPad (int pad);
    void layoutStutterColumn (juce::Rectangle<int> content);
    void layoutShapeColumn (juce::Rectangle<int> content);
    void layoutAutoColumn (juce::Rectangle<int> content);
    // A pad's face, and its shadow square behind it (the face sits on it,
    // pressed or running, or up and to the left of it).
    struct PadSquares
    {
        juce::Rectangle<int> shadow, face;
    };
    PadSquares padSquares (int pad) const noexcept;
    // Whether the pads' colours cover what lies under them.
    static bool padsAreOpaque() noexcept;
    void paintPad (juce::Graphics& g, int pad) const;

    State state_;
    bool audio_ = true;
    std::array<PadLight, kNumPads> padLights_ {};
    int pressedPad_ = -1;
    juce::Rectangle<int> stutterColumn_, shapeColumn_, autoColumn_, padArea_;
    std::vector<Caption> captions_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterCard)
};
} // namespace zib::ui
