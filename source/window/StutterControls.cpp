/*
 * Turns pad presses and card settings into changes of the model, and shows the model on the card.
 * Free functions hold the rules; StutterLink wires them to the card's callbacks, tells the host
 * after a change and, for pads, refreshes the lights. heldRate is -1 when no pad is held, while
 * stutterRate keeps the last one pressed.
 */
#include "window/StutterControls.h"

#include "dsp/engine/DrumEngine.h"

#include <algorithm>

namespace zib::velka
{
namespace
{
dsp::stutter::Rate toRate (int rate) noexcept
{
    return static_cast<dsp::stutter::Rate> (std::clamp (rate, 0, zib::ui::StutterCard::kNumPads - 1));
}
} // namespace

void pressStutter (Model& model, int pad) noexcept
{
    const int rate = std::clamp (pad, 0, zib::ui::StutterCard::kNumPads - 1);
    model.stutterRate = rate;
    // With the latch on, pressing the held pad lets it go: with 2 held, pad 2 gives -1 and pad 3
    // gives 3. Without the latch a press holds its pad.
    model.heldRate = model.stutterLatch && model.heldRate == rate ? -1 : rate;
}

bool releaseStutter (Model& model, int pad) noexcept
{
    // After presses of 1 and then 3, releasing 1 does nothing, as 3 is the one held.
    if (model.stutterLatch || pad != model.heldRate)
        return false;
    model.heldRate = -1;
    return true;
}

void applyStutterCard (Model& model, const zib::ui::StutterCard::State& state) noexcept
{
    const bool wasLatched = model.stutterLatch;
    model.stutter = state.settings;
    model.stutterStart = state.start;
    model.stutterAuto = state.automatic;
    model.stutterLatch = state.latch;
    // A latched pad ignored its release, so turning the latch off has to let it go.
    if (wasLatched && ! state.latch)
        model.heldRate = -1;
}

zib::ui::StutterCard::State stutterCardState (const Model& model) noexcept
{
    return { model.stutter, model.stutterStart, model.stutterAuto, model.stutterLatch };
}

zib::ui::StutterCard::PadLight stutterPadLight (const Model& model, int runningRate, int pad) noexcept
{
    using Light = zib::ui::StutterCard::PadLight;
    if (runningRate >= 0 && runningRate == pad)
        return Light::Running;
    return model.heldRate >= 0 && model.heldRate == pad ? Light::Held : Light::Idle;
}

StutterLink::StutterLink (zib::ui::StutterCard& card, DrumUiHost& host) : card_ (card), host_ (host)
{
    card_.setAudio (true);
    // The callbacks capture this, so the card must not call them once the link is gone.
    card_.onChange = [this] (const zib::ui::StutterCard::State& s) { cardChanged (s); };
    card_.onPadPressed = [this] (int pad) { press (pad); };
    card_.onPadReleased = [this] (int pad) { release (pad); };
}

void StutterLink::press (int pad)
{
    auto& model = host_.model();
    pressStutter (model, pad);
    card_.graph.setRate (toRate (model.stutterRate));
    host_.modelChanged();
    syncLights();
}

void StutterLink::release (int pad)
{
    if (! releaseStutter (host_.model(), pad))
        return;
    host_.modelChanged();
    syncLights();
}

void StutterLink::showModel()
{
    const auto& model = host_.model();
    card_.setState (stutterCardState (model));
    card_.graph.setRate (toRate (model.stutterRate));
    syncLights();
}

void StutterLink::syncLights()
{
    const auto& model = host_.model();
    const int running = host_.stutterRate();
    for (int i = 0; i < zib::ui::StutterCard::kNumPads; ++i)
        card_.setPadLight (i, stutterPadLight (model, running, i));
    card_.graph.setPlayhead (running >= 0 ? host_.stutterSinceQ() : -1.0);
    // Comes after the setRate in press and showModel, so a running rate wins over the chosen one.
    if (running >= 0)
        card_.graph.setRate (toRate (running));
    stale_ = false;
}

void StutterLink::cardChanged (const zib::ui::StutterCard::State& state)
{
    auto& model = host_.model();
    applyStutterCard (model, state);
    if (auto* engine = host_.engine())
        engine->bank.setStutter (model.stutter);
    host_.modelChanged();
}
} // namespace zib::velka
