/*
 * Carries values both ways between the effect cards and the drum engine. An edit on a card runs a
 * callback, set by the hook methods, which reads the knobs, scales percent to fractions and calls
 * the engine's setters. The show methods go the other way and write the engine's settings into the
 * cards. Two flags, raised while a show method writes, keep the edit handlers from sending those
 * values back: the pad rack and the master filter share one, the three compressor cards use the
 * other. Until the hooks have run, edits on the cards reach no handler here.
 */
#include "window/FxWiring.h"

#include "window/MixerWiring.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
bool finite (double v) noexcept { return std::isfinite (v); }
float knob (const zib::ui::RingKnob& k) noexcept { return static_cast<float> (k.value()); }
bool on (const juce::Button& b) noexcept { return b.getToggleState(); }
constexpr auto quiet = juce::dontSendNotification;
} // namespace

FxWiring::FxWiring (DrumEngine& engine, Cards cards, std::function<int()> selectedPad, zib::ui::MixerWidget* mixer)
    : engine_ (engine), cards_ (cards), selectedPad_ (std::move (selectedPad)), mixer_ (mixer)
{
}

void FxWiring::hookMasterFx()
{
    cards_.masterFilter.keyTracking.setVisible (false);
    cards_.masterFilter.orderHandle.setVisible (false);
    cards_.multiband.bassMono.setVisible (false);
    cards_.output.width.setVisible (false);
    cards_.multiband.setOrder (1);
    cards_.saturation.setOrder (2);
    cards_.output.setOrder (3);

    cards_.masterFilter.onChange = [this] { masterFilterEdited(); };
    // The three cards share one handler because the engine takes the master compressor as a single
    // block of settings: an edit on one card sends the values of all three.
    cards_.multiband.onChange = [this] { pushComp(); };
    cards_.saturation.onChange = [this] { pushComp(); };
    cards_.output.onChange = [this] { pushComp(); };
}

void FxWiring::hookFxRack()
{
    auto& filter = cards_.padRack.filterCard;
    auto& distortion = cards_.padRack.distortionCard;
    filter.keyTracking.setVisible (false);
    // Auto level is switched off before it is hidden, since a button left on would stay on with
    // nothing for the user to click.
    distortion.autoLevel.setToggleState (false, quiet);
    distortion.autoLevel.setVisible (false);
    distortion.level.setAlpha (1.0f);

    filter.onChange = [this] { padFilterEdited(); };
    distortion.onChange = [this] { padDistortionEdited(); };
    // The pad is asked for when the order changes, not when the hook is set, so the rack follows
    // the selection without being hooked again.
    cards_.padRack.onOrderChanged = [this] (bool filterFirst) {
        engine_.setPadChainOrderFilterFirst (selectedPad_ ? selectedPad_() : -1, filterFirst);
    };
}

// Sends the whole filter card to the selected pad, whichever control moved. Type, style and power
// go as they are; a number that is not finite is skipped, so the engine keeps its own value for
// it.
void FxWiring::padFilterEdited()
{
    if (cardsUpdating_ || ! selectedPad_)
        return;
    const int pad = selectedPad_();
    const auto& card = cards_.padRack.filterCard;
    const float cutoff = knob (card.cutoff);
    const float resonance = knob (card.resonance);
    // The knob counts in percent, the engine in fractions: 35 becomes 0.35, and showFx multiplies
    // by 100 to show 35 again.
    const float mix = knob (card.mix) / 100.0f;

    engine_.setPadFilterType (pad, card.type());
    engine_.setPadFilterStyle (pad, card.style());
    if (finite (cutoff))
        engine_.setPadFilterCutoff (pad, cutoff);
    if (finite (resonance))
        engine_.setPadFilterResonance (pad, resonance);
    if (finite (mix))
        engine_.setPadFilterMix (pad, mix);
    engine_.setPadFilterEnabled (pad, on (card.power));

    if (mixer_ != nullptr)
    {
        // The position is worked out from the engine's cutoff, after the setter above, not from
        // the knob. If the knob's value was skipped, the mixer still shows the cutoff in force.
        mixer_->setCutoff (pad, MixerWiring::positionForCutoff (engine_.padConfig (pad).filterCutoff));
        mixer_->setFilterEnabled (pad, on (card.power));
    }
}

void FxWiring::padDistortionEdited()
{
    if (cardsUpdating_ || ! selectedPad_)
        return;
    const int pad = selectedPad_();
    const auto& card = cards_.padRack.distortionCard;
    const float drive = knob (card.drive);
    // Knob position 50 is a level of 1.0, and 100 would be 2.0. showFx uses the same factor the
    // other way, so the two must change together.
    const float level = knob (card.level) / 50.0f;
    const float mix = knob (card.mix) / 100.0f;

    engine_.setPadDistortionStyle (pad, card.style());
    if (finite (drive))
        engine_.setPadDistortionDrive (pad, drive);
    if (finite (level))
        engine_.setPadDistortionLevel (pad, level);
    if (finite (mix))
        engine_.setPadDistortionMix (pad, mix);
    engine_.setPadDistortionEnabled (pad, on (card.power));
}

void FxWiring::masterFilterEdited()
{
    if (cardsUpdating_)
        return;
    const auto& card = cards_.masterFilter;
    const float cutoff = knob (card.cutoff);
    const float resonance = knob (card.resonance);
    const float mix = knob (card.mix) / 100.0f;
    engine_.setFilterType (card.type());
    engine_.setFilterStyle (card.style());
    if (finite (cutoff))
        engine_.setFilterCutoff (cutoff);
    if (finite (resonance))
        engine_.setFilterResonance (resonance);
    if (finite (mix))
        engine_.setFilterMix (mix);
    engine_.setFilterEnabled (on (card.power));
}

// Writes the pad's record into both rack cards, undoing the scaling of the edit handlers. The
// setters are told not to notify, and the raised flag stops a callback that runs all the same.
void FxWiring::showFx (int pad)
{
    const auto& c = engine_.padConfig (pad);
    {
        const juce::ScopedValueSetter<bool> updating (cardsUpdating_, true);
        auto& filter = cards_.padRack.filterCard;
        filter.setType (c.filterType, quiet);
        filter.setStyle (c.filterStyle, quiet);
        filter.cutoff.setValue (c.filterCutoff, quiet);
        filter.resonance.setValue (c.filterResonance, quiet);
        filter.mix.setValue (c.filterMix * 100.0, quiet);
        filter.power.setToggleState (c.filterEnabled, quiet);

        auto& distortion = cards_.padRack.distortionCard;
        distortion.setStyle (c.distortionStyle, quiet);
        distortion.drive.setValue (c.distortionDrive, quiet);
        distortion.level.setValue (c.distortionLevel * 50.0, quiet);
        distortion.mix.setValue (c.distortionMix * 100.0, quiet);
        distortion.power.setToggleState (c.distortionEnabled, quiet);
        filter.repaint();
        distortion.repaint();
    }
    // The order is left alone while a card is being dragged, so a refresh cannot pull it from
    // under the user, and is set just when it differs from what the rack shows.
    if (cards_.padRack.dragged() == nullptr && c.chainOrderFilterFirst != cards_.padRack.isFilterFirst())
        cards_.padRack.setFilterFirst (c.chainOrderFilterFirst, false);
}

void FxWiring::showFilter()
{
    const auto& fx = engine_.getEffectsState();
    const juce::ScopedValueSetter<bool> updating (cardsUpdating_, true);
    auto& card = cards_.masterFilter;
    card.setType (fx.filterType, quiet);
    card.setStyle (fx.filterStyle, quiet);
    card.cutoff.setValue (fx.filterCutoff, quiet);
    card.resonance.setValue (fx.filterResonance, quiet);
    card.mix.setValue (fx.filterMix * 100.0, quiet);
    card.power.setToggleState (fx.filterEnabled, quiet);
    card.repaint();
}

void FxWiring::showComp()
{
    const auto& s = engine_.getEffectsState().masterComp;
    // The compressor cards have a flag of their own, so refreshing them does not block edits on
    // the rack or the master filter.
    const juce::ScopedValueSetter<bool> updating (compUpdating_, true);
    auto& mb = cards_.multiband;
    mb.power.setToggleState (s.multibandEnabled, quiet);
    mb.setSplits (s.lowSplit, s.highSplit, quiet);
    for (int band = 0; band < 3; ++band)
    {
        const auto b = static_cast<std::size_t> (band);
        mb.thresholdKnob (band).setValue (s.bandThreshold[b], quiet);
        mb.ratioKnob (band).setValue (s.bandRatio[b], quiet);
        mb.gainKnob (band).setValue (s.bandGain[b], quiet);
        mb.soloChip (band).setToggleState (s.bandSolo[b], quiet);
    }
    auto& sat = cards_.saturation;
    sat.power.setToggleState (s.saturationEnabled, quiet);
    sat.modeControl.setSelectedIndex (static_cast<int> (s.saturationMode), quiet);
    sat.drive.setValue (s.saturationDrive, quiet);
    sat.tone.setValue (s.saturationTone, quiet);
    sat.mix.setValue (s.saturationMix * 100.0, quiet);
    auto& out = cards_.output;
    out.autoGain.setToggleState (s.autoGain, quiet);
    out.output.setValue (s.outputGain, quiet);
    out.ceiling.setValue (s.ceiling, quiet);
    mb.repaint();
    sat.repaint();
    out.repaint();
}

// Rebuilds the compressor settings from the three cards and hands them over in one call at the
// end, so the engine is not given a half-filled block.
void FxWiring::pushComp()
{
    if (compUpdating_)
        return;
    // A copy of the engine's settings is the starting point: fields that no card sets, and knobs
    // without a finite value, go back unchanged.
    auto s = engine_.getEffectsState().masterComp;
    s.enabled = true;
    s.bassMono = false;
    s.glueEnabled = false;
    s.width = 1.0f;

    // A knob value that is no number keeps the engine's value.
    const auto take = [] (float& field, double value) {
        if (std::isfinite (value))
            field = static_cast<float> (value);
    };
    const auto& mb = cards_.multiband;
    s.multibandEnabled = on (mb.power);
    take (s.lowSplit, mb.lowSplit);
    take (s.highSplit, mb.highSplit);
    for (int band = 0; band < 3; ++band)
    {
        const auto b = static_cast<std::size_t> (band);
        auto& card = cards_.multiband;
        take (s.bandThreshold[b], card.thresholdKnob (band).value());
        take (s.bandRatio[b], card.ratioKnob (band).value());
        take (s.bandGain[b], card.gainKnob (band).value());
        s.bandSolo[b] = card.soloChip (band).getToggleState();
    }
    const auto& sat = cards_.saturation;
    s.saturationEnabled = on (sat.power);
    // The index is limited before the cast, so a control that reports -1 gives mode 0 instead of a
    // value outside the three modes.
    s.saturationMode = static_cast<zib::dsp::SaturationMode> (std::clamp (sat.mode(), 0, 2));
    take (s.saturationDrive, sat.drive.value());
    take (s.saturationTone, sat.tone.value());
    take (s.saturationMix, sat.mix.value() / 100.0);
    const auto& out = cards_.output;
    s.autoGain = on (out.autoGain);
    take (s.outputGain, out.output.value());
    take (s.ceiling, out.ceiling.value());
    engine_.setMasterComp (s);
}
} // namespace zib::velka
