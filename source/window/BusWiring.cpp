/*
 * Carries values both ways between the effect cards and the engine's two bus settings. hook()
 * places the cards, sets the callbacks and then fills the cards from the engine. From there an
 * edit on a card runs an edited method, which copies the engine's settings, overwrites what the
 * card shows and hands the whole set back. The sync methods go the other way, and the reverb and
 * delay ones raise a shared flag that makes the edited methods return at once.
 */
#include "window/BusWiring.h"

#include <cmath>

namespace zib::velka
{
namespace
{
constexpr auto quiet = juce::dontSendNotification;

// A value that is no number keeps the field.
void take (float& field, double value) noexcept
{
    // Infinities are turned away as well as NaN, so the field keeps the value it had in the
    // engine.
    if (std::isfinite (value))
        field = static_cast<float> (value);
}

void hideMixAndHandle (zib::ui::RingKnob& mix, juce::Component& handle)
{
    // The hidden mix is pinned at 100, and the edited methods never read it.
    mix.setValue (100.0, quiet);
    mix.setVisible (false);
    handle.setVisible (false);
}
} // namespace

BusWiring::BusWiring (DrumEngine& engine, Parts parts, std::function<double()> tempo)
    : engine_ (engine), parts_ (parts), tempo_ (std::move (tempo))
{
}

void BusWiring::hook()
{
    parts_.auxB.addCard (parts_.reverb, true);
    parts_.auxA.addCard (parts_.digital, false);
    parts_.auxA.addCard (parts_.analog, false);
    hideMixAndHandle (parts_.reverb.mix, parts_.reverb.orderHandle);
    hideMixAndHandle (parts_.digital.mix, parts_.digital.orderHandle);
    hideMixAndHandle (parts_.analog.mix, parts_.analog.orderHandle);
    parts_.digital.pingPong.setVisible (false);
    parts_.delayType.setCompact (true);
    parts_.auxA.setHeaderControl (&parts_.delayType);

    // The callbacks capture this, so the wiring must still be alive whenever a card or strip can
    // call them.
    parts_.reverb.onChange = [this] { busReverbEdited(); };
    parts_.digital.onChange = [this] { busDelayEdited(); };
    parts_.analog.onChange = [this] { busDelayEdited(); };
    parts_.delayType.onChange = [this] (int) {
        // syncBusDelayUi() leaves the hidden card's power off. Both switches take the engine's
        // state first, because busDelayEdited() reads the power of the newly chosen card and would
        // otherwise turn a running delay off on a change of type.
        const bool enabled = engine_.busDelay.enabled;
        parts_.digital.power.setToggleState (enabled, quiet);
        parts_.analog.power.setToggleState (enabled, quiet);
        busDelayEdited();
        syncBusDelayUi();
    };
    parts_.auxA.onPreFaderChanged = [this] (bool pre) {
        engine_.setSendPreFader (0, pre);
        syncSendTapUi();
    };
    parts_.auxB.onPreFaderChanged = [this] (bool pre) {
        engine_.setSendPreFader (1, pre);
        syncSendTapUi();
    };
    parts_.auxA.onLayout = [this] { layoutCards(); };
    parts_.auxB.onLayout = [this] { layoutCards(); };

    syncBusReverbUi();
    syncSendTapUi();
    syncBusDelayUi();
}

// Both delay cards get the same area, so a change of type only has to swap their visibility.
// resized() is called outright because setBounds() skips it when the size has not changed.
void BusWiring::layoutCards()
{
    parts_.digital.setBounds (parts_.auxA.cardArea());
    parts_.analog.setBounds (parts_.auxA.cardArea());
    parts_.reverb.setBounds (parts_.auxB.cardArea());
    parts_.digital.resized();
    parts_.analog.resized();
    parts_.reverb.resized();
}

void BusWiring::syncBusReverbUi()
{
    const auto& s = engine_.busReverb;
    // The setter puts the flag's earlier value back when the method returns, so edits get through
    // again.
    const juce::ScopedValueSetter<bool> updating (cardsUpdating_, true);
    auto& card = parts_.reverb;
    card.power.setToggleState (s.enabled, quiet);
    card.size.setValue (s.size * 100.0, quiet);
    card.decay.setValue (s.decaySec, quiet);
    card.preDelay.setValue (s.preDelayMs, quiet);
    card.damping.setValue (s.dampingHz, quiet);
    card.lowCut.setValue (s.lowCutHz, quiet);
    card.mix.setValue (100.0, quiet);
    card.repaint();
}

void BusWiring::busReverbEdited()
{
    if (cardsUpdating_)
        return;
    // Starting from the engine's current settings keeps every field that no knob here supplies.
    auto s = engine_.busReverb;
    const auto& card = parts_.reverb;
    s.enabled = card.power.getToggleState();
    take (s.size, card.size.value() / 100.0);
    take (s.decaySec, card.decay.value());
    take (s.preDelayMs, card.preDelay.value());
    take (s.dampingHz, card.damping.value());
    take (s.lowCutHz, card.lowCut.value());
    engine_.setBusReverb (s);
}

void BusWiring::syncBusDelayUi()
{
    const auto& s = engine_.busDelay;
    const juce::ScopedValueSetter<bool> updating (cardsUpdating_, true);
    // Any type other than 1 is shown as digital, and the next edit then stores it as 0.
    const bool analog = s.type == 1;
    parts_.delayType.setSelectedIndex (analog ? 1 : 0, quiet);
    parts_.digital.setVisible (! analog);
    parts_.analog.setVisible (analog);

    auto& d = parts_.digital;
    d.power.setToggleState (s.enabled && ! analog, quiet);
    d.setTempo (tempo_ ? tempo_() : 120.0);
    d.setSync (delaySync, quiet);
    // The time knob holds two kinds of value: the division number while synced, otherwise
    // milliseconds, so 0.25 s shows as 250.
    d.time.setValue (delaySync ? static_cast<double> (delayDivision) : s.timeSec * 1000.0, quiet);
    d.feedback.setValue (s.feedback * 100.0, quiet);
    d.tone.setValue (s.toneHz, quiet);
    d.mix.setValue (100.0, quiet);
    // The switch is hidden here, but the card draws its echoes from it.
    d.pingPong.setToggleState (s.pingPong, quiet);

    auto& a = parts_.analog;
    a.power.setToggleState (s.enabled && analog, quiet);
    a.time.setValue (s.analogTimeSec * 1000.0, quiet);
    a.feedback.setValue (s.analogFeedback * 100.0, quiet);
    a.warmth.setValue (s.warmth * 100.0, quiet);
    a.wobble.setValue (s.wobble * 100.0, quiet);
    a.mix.setValue (100.0, quiet);
    a.freeze.setToggleState (s.freeze, quiet);
    d.repaint();
    a.repaint();
}

void BusWiring::busDelayEdited()
{
    if (cardsUpdating_)
        return;
    auto s = engine_.busDelay;
    const bool analog = parts_.delayType.selectedIndex() == 1;
    auto& d = parts_.digital;
    const auto& a = parts_.analog;
    s.type = analog ? 1 : 0;
    // Only the chosen card's power counts, as the hidden card's switch is kept off.
    s.enabled = analog ? a.power.getToggleState() : d.power.getToggleState();

    // The card gets the current tempo before its time is read in seconds, and delayTempoSeen
    // records which tempo that was. Without a tempo function it is 120.
    const double tempo = tempo_ ? tempo_() : 120.0;
    delayTempoSeen = tempo;
    d.setTempo (tempo);

    take (s.timeSec, d.timeSeconds());
    take (s.feedback, d.feedback.value() / 100.0);
    take (s.toneHz, d.tone.value());
    // The ping-pong switch is hidden, so it is not read and an edit stores false.
    s.pingPong = false;
    take (s.analogTimeSec, a.time.value() / 1000.0);
    take (s.analogFeedback, a.feedback.value() / 100.0);
    take (s.warmth, a.warmth.value() / 100.0);
    take (s.wobble, a.wobble.value() / 100.0);
    s.freeze = a.freeze.getToggleState();

    delaySync = d.sync.getToggleState();
    // A synced knob at 3.0 stores division 3. Unsynced, or with a value that is not finite, the
    // division is 0.
    delayDivision = delaySync && std::isfinite (d.time.value()) ? static_cast<int> (std::lround (d.time.value())) : 0;
    engine_.setBusDelay (s);
}

void BusWiring::syncSendTapUi()
{
    zib::ui::BusChannel* strips[] = { &parts_.auxA, &parts_.auxB };
    for (int bus = 0; bus < 2; ++bus)
    {
        // The switch and the caption both follow the engine's value, with index 0 for Aux A and 1
        // for Aux B, as in the callbacks set by hook().
        const bool pre = engine_.sendPreFader[bus];
        strips[bus]->setPreFader (pre, quiet);
        parts_.mixer.setSendCaption (bus, pre ? "Pre Fader" : "Post Fader");
    }
}
} // namespace zib::velka
