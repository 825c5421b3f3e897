#pragma once

// The rhythm's controls in the window as edits of the model: the header's
// transport switches and Swing knob, the centre row, the rings card and the
// pad assignments of the rings and the centre voice. Message thread only.

#include "core/Model.h"
#include "ui/widgets/RingStepCard.h"

#include <array>
#include <cstdint>

namespace zib::velka
{
// Swing knob percent 0..100 to the model's swing 0.5..0.75 and back, both in
// single precision as the knob keeps them.
double swingFromPercent (double percent) noexcept;
float swingPercent (double swing) noexcept;
// Whether a model loaded elsewhere moves the knob: only beyond half a percent.
bool swingKnobFollows (double knobPercent, double swing) noexcept;

enum class RhythmSwitch
{
    monoRings,
    inner,
    outer,
    velocity,
    centreMute,
    centreSolo
};

// A click on a switch: the toggles invert, Inner and Outer set the priority.
void clickSwitch (Model& model, RhythmSwitch control) noexcept;
// Whether the switch shows lit for the model.
bool switchLit (const Model& model, RhythmSwitch control) noexcept;

// The centre row's steppers: pad text 1..16, rate text "1/16" .. "4x".
juce::String centrePadText (int value);
juce::String centreRateText (int index);
void setCentreRate (Model& model, int index) noexcept;

using CardRings = std::array<zib::ui::RingStepCard::Ring, kNumRings>;

// The card shows the multiplier itself; the model keeps its index.
CardRings cardRings (const Model& model);
// The card's rings into the model, clamped as the model keeps them, with the
// card's mute and solo chips.
void applyCardRings (Model& model, const CardRings& rings, const std::array<bool, kNumRings>& mutes,
                     const std::array<bool, kNumRings>& solos);

// What the rings card shows: its rings and the rings' mute and solo chips.
struct CardShown
{
    CardRings rings {};
    std::array<bool, kNumRings> mutes {}, solos {};
    bool operator== (const CardShown&) const = default;
};
CardShown cardShown (const Model& model);
// A user's edit of the card: only the values that differ between what the
// card showed (shown) and holds now (edited) go into the model, clamped as
// applyCardRings clamps them, so a value the host changed in the model since
// the card was filled is never written back.
void applyCardEdit (Model& model, const CardShown& shown, const CardShown& edited);

// Which pads each ring fires on its onsets and rests, and the centre voice's
// pad (-1 for none).
struct RingPads
{
    std::array<std::uint16_t, kNumRings> masks {};
    std::array<std::uint16_t, kNumRings> inverts {};
    int centrePad = 0;

    void publishTo (Model& model) const noexcept;
    // Takes the model's assignments when they differ; true when they did.
    bool adoptFrom (const Model& model) noexcept;
};
} // namespace zib::velka
