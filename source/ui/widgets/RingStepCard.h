#pragma once

// The card on which the four Euclidean rings are edited as numbers: per ring
// Steps, Hits, Rotate and Multiply steppers, mute and solo chips and a step
// strip that draws the ring's levels, beats and bars and the play position.
// The head holds the title, the cycle's length in bars, an optional preset
// chooser and the "Accent" and "Triplet" switches. The owner pushes rings in
// with setRings (which never calls back) and reads them back in onChange,
// called after every edit made on the card. Message thread only.

#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"
#include "ui/toolkit/ToggleChip.h"
#include "ui/toolkit/ValueStepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zib::ui
{
enum class RingCardLayout
{
    Standard = 0,
    Compact = 1
};

// Drawing helpers of the ring card.
namespace ringcard
{
juce::Font monoFont (float height);
// A value chip whose right edge and vertical centre are given; returns its rectangle.
juce::Rectangle<float> drawChip (juce::Graphics& g, const juce::String& text, float right, float centreY);
void drawCardHead (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, const juce::String& caption,
                   const juce::String& value);
void drawRingHead (juce::Graphics& g, juce::Rectangle<int> bounds, int ring, juce::Colour colour, const juce::String& value,
                   float chipRight);
void drawCaptions (juce::Graphics& g, const juce::Rectangle<int>* areas, const char* const* texts, int count);
} // namespace ringcard

class RingStepCard : public juce::Component
{
public:
    static constexpr int kRingCount = 4;

    struct Ring
    {
        int32_t steps = 16;    // 2..32
        int32_t hits = 4;      // 0..steps
        int32_t rotate = 0;    // 0..steps - 1
        int32_t multiply = 1;  // 1..steps - 1, and 1 when steps is 2
        bool operator== (const Ring&) const = default;
    };

    struct Preset
    {
        juce::String name;
        std::array<Ring, kRingCount> rings;
    };

    static constexpr const char* kCaptions[] = { "Steps", "Hits", "Rotate", "Multiply" };

    RingStepCard();
    ~RingStepCard() override;

    // Levels drawn in ring i's strip; without it the card draws its own pattern.
    std::function<std::vector<float> (int ring)> levelSource;
    std::function<void()> onChange;

    static std::vector<Preset> defaultPresets();
    void setPresets (std::vector<Preset> presets);
    const std::vector<Preset>& presets() const noexcept { return presets_; }
    void applyPreset (int index, juce::NotificationType notification);

    void setRings (const std::array<Ring, kRingCount>& rings);
    const std::array<Ring, kRingCount>& rings() const noexcept { return rings_; }

    void setLayout (RingCardLayout layout);
    RingCardLayout layoutVariant() const noexcept { return layout_; }
    void setTitle (const juce::String& title);
    void setAccent (bool on, juce::NotificationType notification);
    void setTriplet (bool on, juce::NotificationType notification);
    bool accent() const;
    bool triplet() const;
    void setMultiplyVisible (bool visible);
    void setTripletVisible (bool visible);
    void setStripBeside (bool beside);
    void setCentreControls (bool centre);
    void setFillHeight (bool fill);
    void setTick (int64_t tick);
    int64_t tick() const noexcept { return tick_; }

    static juce::String lengthName (int64_t steps, int stepsPerBar);
    std::vector<float> levels (int ring) const;
    int64_t cycleSteps() const;
    juce::Rectangle<int> ringBounds (int ring) const;
    juce::Rectangle<int> stripBounds (int ring) const;
    float stepPitch (int width) const;
    juce::Rectangle<float> cellBounds (int ring, int step) const;
    bool audible (int ring) const;
    int heightForWidth (int width);
    bool isHeaderInline() const noexcept { return headerInline_; }
    int rowGap() const noexcept { return rowGap_; }

    ValueStepper& stepsControl (int ring);
    ValueStepper& hitsControl (int ring);
    ValueStepper& rotateControl (int ring);
    ValueStepper& multiplyControl (int ring);
    ToggleChip& muteChip (int ring);
    ToggleChip& soloChip (int ring);
    // The head's controls, for owners that hide or read them.
    SwitchToggle& accentSwitch() noexcept { return accent_; }
    SwitchToggle& tripletSwitch() noexcept { return triplet_; }
    SegmentedControl& presetChooser() noexcept { return chooser_; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Row
    {
        ValueStepper steps { ValueStepper::Bars };
        ValueStepper hits { ValueStepper::Bars };
        ValueStepper rotate { ValueStepper::Bars };
        ValueStepper multiply { ValueStepper::Bars };
        ToggleChip mute { "M", ToggleChip::Role::Mute };
        ToggleChip solo { "S", ToggleChip::Role::Solo };
        juce::Rectangle<int> ringBounds;
        juce::Rectangle<int> stripBounds;
        std::array<juce::Rectangle<int>, 4> captions;
    };

    // The play cell's frame at the tick, and the area it covers (with a
    // pixel for its edge).
    juce::Rectangle<float> playFrame (int ring, int64_t tick) const;
    juce::Rectangle<int> playFrameArea (int ring, int64_t tick) const;
    // Everything a row draws: its head, captions, strip and the frame around it.
    juce::Rectangle<int> rowReach (const Row& row, int top) const;
    int layout (int width, bool apply);
    int layoutRow (int ring, juce::Rectangle<int> area, bool apply);
    void syncSteppers();
    void edited();
    void paintStrip (juce::Graphics& g, int ring, juce::Colour colour) const;
    int stepsPerBar() const;
    Row& rowAt (int ring) noexcept;

    juce::String title_ { "Rings" };
    std::array<Ring, kRingCount> rings_ {};
    std::vector<Preset> presets_;
    RingCardLayout layout_ = RingCardLayout::Standard;
    int64_t tick_ = 0;
    SegmentedControl chooser_;
    SwitchToggle accent_ { "Accent" };
    SwitchToggle triplet_ { "Triplet" };
    std::array<std::unique_ptr<Row>, kRingCount> rows_;
    bool headerInline_ = true;
    bool multiplyVisible_ = false;
    bool stripBeside_ = false;
    bool centreControls_ = false;
    bool fillHeight_ = false;
    int rowGap_ = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingStepCard)
};
} // namespace zib::ui
