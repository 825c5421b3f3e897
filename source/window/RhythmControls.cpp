/*
 * Translates between what the rhythm controls show and what the model stores, and limits most
 * edited values on the way in. The rings card works by snapshots: cardShown fills it from the
 * model, and applyCardEdit compares that snapshot with the edited one to find what the user
 * changed. RingPads holds its own copy of the pad assignments, which publishTo writes to the model
 * and adoptFrom refreshes from it.
 */
#include "window/RhythmControls.h"

#include "core/Euclid.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
double swingFromPercent (double percent) noexcept
{
    // Maps 0..100 percent onto 0.5..0.75: 50 percent gives 50 / 400 + 0.5 = 0.625, which
    // swingPercent turns back into 50.
    return static_cast<double> (static_cast<float> (percent) / 400.0f + 0.5f);
}

float swingPercent (double swing) noexcept
{
    return (static_cast<float> (swing) - 0.5f) * 400.0f;
}

bool swingKnobFollows (double knobPercent, double swing) noexcept
{
    // With the knob at 30, a swing of 0.576 reads as about 30.4 and leaves it alone, while 0.58
    // reads as about 32 and moves it.
    return std::abs (static_cast<double> (swingPercent (swing)) - knobPercent) > 0.5;
}

void clickSwitch (Model& model, RhythmSwitch control) noexcept
{
    switch (control)
    {
        case RhythmSwitch::monoRings: model.monoRings = ! model.monoRings; break;
        // Inner and Outer share one value, so clicking the lit one changes nothing and setting
        // either puts the other out.
        case RhythmSwitch::inner: model.ringPriority = 1; break;
        case RhythmSwitch::outer: model.ringPriority = 0; break;
        case RhythmSwitch::velocity: model.accentOn = ! model.accentOn; break;
        case RhythmSwitch::centreMute: model.centre.mute = ! model.centre.mute; break;
        case RhythmSwitch::centreSolo: model.centre.solo = ! model.centre.solo; break;
    }
}

bool switchLit (const Model& model, RhythmSwitch control) noexcept
{
    switch (control)
    {
        case RhythmSwitch::monoRings: return model.monoRings;
        case RhythmSwitch::inner: return model.ringPriority == 1;
        case RhythmSwitch::outer: return model.ringPriority == 0;
        case RhythmSwitch::velocity: return model.accentOn;
        case RhythmSwitch::centreMute: return model.centre.mute;
        case RhythmSwitch::centreSolo: return model.centre.solo;
    }
    return false;
}

juce::String centrePadText (int value)
{
    return juce::String (value + 1);
}

juce::String centreRateText (int index)
{
    const auto& rate = kCentreRates[static_cast<size_t> (std::clamp (index, 0, kNumCentreRates - 1))];
    // A divisor of 2 or more is shown as a fraction and the multiplier is then left out; otherwise
    // the multiplier is shown, as in "4x".
    return rate.div >= 2 ? "1/" + juce::String (rate.div) : juce::String (rate.mul) + "x";
}

void setCentreRate (Model& model, int index) noexcept
{
    model.centre.rate = std::clamp (index, 0, kNumCentreRates - 1);
}

CardRings cardRings (const Model& model)
{
    CardRings rings {};
    for (int i = 0; i < kNumRings; ++i)
    {
        const auto& voice = model.rings[i];
        rings[static_cast<size_t> (i)] = { voice.n, voice.k, voice.rotate, voice.mult + 1 };
    }
    return rings;
}

void applyCardRings (Model& model, const CardRings& rings, const std::array<bool, kNumRings>& mutes,
                     const std::array<bool, kNumRings>& solos)
{
    for (int i = 0; i < kNumRings; ++i)
    {
        const auto& card = rings[static_cast<size_t> (i)];
        auto& voice = model.rings[i];
        // The steps are limited first because the ranges of hits, rotation and multiplier all
        // depend on them. With n at 8, 12 hits become 7 and a rotation of 9 becomes 7.
        const int n = std::clamp (card.steps, kMinSteps, kMaxSteps);
        voice.n = n;
        voice.k = card.hits < 1 ? 1 : std::min (card.hits, n - 1);
        voice.rotate = std::clamp (card.rotate, 0, n - 1);
        const int choices = static_cast<int> (multiplierChoices (n).size());
        // Turns the card's multiplier, counted from 1, into the model's index: with 4 choices, 3
        // gives index 2, 6 gives index 3, and 0 or less gives index 0.
        voice.mult = card.multiply > 0 ? std::min (card.multiply, choices) - 1 : 0;
        voice.mute = mutes[static_cast<size_t> (i)];
        voice.solo = solos[static_cast<size_t> (i)];
    }
}

CardShown cardShown (const Model& model)
{
    CardShown shown;
    shown.rings = cardRings (model);
    for (int i = 0; i < kNumRings; ++i)
    {
        shown.mutes[static_cast<size_t> (i)] = model.rings[i].mute;
        shown.solos[static_cast<size_t> (i)] = model.rings[i].solo;
    }
    return shown;
}

void applyCardEdit (Model& model, const CardShown& shown, const CardShown& edited)
{
    for (int i = 0; i < kNumRings; ++i)
    {
        const auto r = static_cast<size_t> (i);
        const auto& was = shown.rings[r];
        const auto& now = edited.rings[r];
        auto& voice = model.rings[i];
        // The edited value, else the model's own (the card's may be stale).
        const auto pick = [] (int before, int after, int kept) { return after != before ? after : kept; };
        // A ring with no edited number is skipped whole, so a click on mute or solo alone leaves
        // its steps, hits, rotation and multiplier untouched.
        const bool ringEdited = now.steps != was.steps || now.hits != was.hits || now.rotate != was.rotate
                                || now.multiply != was.multiply;
        if (ringEdited)
        {
            // If the card showed 16 steps, the host has since made them 12 and the user only
            // raises the hits from 4 to 5, the ring keeps 12 steps and takes 5 hits.
            const int n = std::clamp (pick (was.steps, now.steps, voice.n), kMinSteps, kMaxSteps);
            const int hits = pick (was.hits, now.hits, voice.k);
            // The model's index is raised by one so that both candidates are on the card's scale.
            const int multiply = pick (was.multiply, now.multiply, voice.mult + 1);
            voice.n = n;
            voice.k = hits < 1 ? 1 : std::min (hits, n - 1);
            // Values the user left alone are still fitted to the new step count: cutting a ring to
            // 8 steps brings a rotation of 10 down to 7.
            voice.rotate = std::clamp (pick (was.rotate, now.rotate, voice.rotate), 0, n - 1);
            const int choices = static_cast<int> (multiplierChoices (n).size());
            voice.mult = multiply > 0 ? std::min (multiply, choices) - 1 : 0;
        }
        if (edited.mutes[r] != shown.mutes[r])
            voice.mute = edited.mutes[r];
        if (edited.solos[r] != shown.solos[r])
            voice.solo = edited.solos[r];
    }
}

void RingPads::publishTo (Model& model) const noexcept
{
    for (int i = 0; i < kNumRings; ++i)
    {
        model.rings[i].pads = masks[static_cast<size_t> (i)];
        model.rings[i].padInverts = inverts[static_cast<size_t> (i)];
    }
    model.centre.pad = centrePad;
}

bool RingPads::adoptFrom (const Model& model) noexcept
{
    bool differs = model.centre.pad != centrePad;
    // Only the low 16 bits count, as that is all the masks can hold. Comparing the whole value
    // would report a difference on every call once the model had a higher bit set.
    for (int i = 0; i < kNumRings; ++i)
        differs = differs || (model.rings[i].pads & 0xffffu) != masks[static_cast<size_t> (i)]
               || (model.rings[i].padInverts & 0xffffu) != inverts[static_cast<size_t> (i)];
    if (! differs)
        return false;
    for (int i = 0; i < kNumRings; ++i)
    {
        masks[static_cast<size_t> (i)] = static_cast<std::uint16_t> (model.rings[i].pads);
        inverts[static_cast<size_t> (i)] = static_cast<std::uint16_t> (model.rings[i].padInverts);
    }
    centrePad = model.centre.pad;
    return true;
}
} // namespace zib::velka
