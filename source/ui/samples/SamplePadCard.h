#pragma once

// The Sampler card: edits the selected pad's whole sample record. A title row
// shows the pad number, its MIDI note and the sample name; a SampleInspector
// edits the region, level, fades and direction; segmented controls choose the
// play type, direction, choke group and voice mode, and two steppers the
// pitch. Every user edit reports the whole record through onChange; setters
// limit what they are given and never report. Message thread only.

#include "ui/samples/SampleInspector.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/ValueStepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zib::ui
{
class SamplePadCard : public juce::Component
{
public:
    // One pad's sample settings; the window keeps one per pad.
    struct Pad
    {
        SampleInspector::Params params;
        int semitones = 0;  // -24..+24
        int cents = 0;      // -100..+100
        int choke = 0;      // 0 off, 1..4
        bool voices = false; // false Mono, true Poly
        float pan = 0.0f;   // -1..+1; carried, not edited here

        bool operator== (const Pad&) const = default;
    };

    enum class Caption
    {
        Type = 0,
        Direction,
        Pitch,
        Choke,
        Voices
    };

    static constexpr int kDesignWidth = 560;
    static constexpr int kDesignHeight = 330;

    SamplePadCard();
    ~SamplePadCard() override;

    std::function<void (const Pad&)> onChange;

    // ---- set from outside; none of these calls onChange ----
    void setPad (const Pad& pad);
    void setWave (std::shared_ptr<const SampleWave> wave);
    void setSlice (juce::Range<int> slice);
    void setPadNumber (int number);
    void setPadNote (int note); // negative: none; above 127: 127
    void setSampleName (const juce::String& name);
    void setPlayhead (double frame);

    const Pad& pad() const noexcept { return pad_; }
    int padNumber() const noexcept { return padNumber_; }
    int padNote() const noexcept { return padNote_; }
    const juce::String& sampleName() const noexcept { return sampleName_; }

    // "C4" for 60, "C-1" for 0; empty for no note.
    static juce::String noteText (int note);

    // The children, for the owner's layout checks and for tests.
    SampleInspector& inspector() noexcept { return inspector_; }
    SegmentedControl& typeControl() noexcept { return type_; }
    SegmentedControl& directionControl() noexcept { return direction_; }
    SegmentedControl& chokeControl() noexcept { return choke_; }
    SegmentedControl& voicesControl() noexcept { return voices_; }
    ValueStepper& semitoneStepper() noexcept { return semitones_; }
    ValueStepper& centStepper() noexcept { return cents_; }
    juce::Rectangle<int> titleArea() const noexcept { return titleArea_; }
    juce::Rectangle<int> captionArea (Caption c) const noexcept { return captionAreas_[static_cast<size_t> (c)]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void syncControls();
    void edited();
    void paintTitle (juce::Graphics& g);

    Pad pad_;
    int padNumber_ = 1;
    int padNote_ = -1;
    juce::String sampleName_;

    SampleInspector inspector_;
    SegmentedControl direction_;
    SegmentedControl type_;
    SegmentedControl choke_;
    SegmentedControl voices_;
    ValueStepper semitones_;
    ValueStepper cents_;

    juce::Rectangle<int> titleArea_;
    std::array<juce::Rectangle<int>, 5> captionAreas_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePadCard)
};
} // namespace zib::ui
