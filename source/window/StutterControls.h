#pragma once

// The stutter's pads, latch and card wired to the model. The window records
// the held rate; the processor's stutter clock runs it while the host plays,
// and the window only mirrors back which rate sounds. Message thread only.

#include "core/Model.h"
#include "host/DrumUiHost.h"
#include "ui/cards/StutterCard.h"

namespace zib::velka
{
// A pad (or digit key) goes down: the rate follows it, and the held rate
// too, except that a second press of a latched pad lets it go.
void pressStutter (Model& model, int pad) noexcept;
// A pad goes up: without latch, releasing the held pad lets it go. True when
// the held rate changed.
bool releaseStutter (Model& model, int pad) noexcept;
// The card's whole value into the model; switching latch off lets a latched pad go.
void applyStutterCard (Model& model, const zib::ui::StutterCard::State& state) noexcept;
zib::ui::StutterCard::State stutterCardState (const Model& model) noexcept;
// 2 when the pad's rate sounds now, 1 when it is held, else 0.
zib::ui::StutterCard::PadLight stutterPadLight (const Model& model, int runningRate, int pad) noexcept;

// Binds the window's stutter card to the host's model and engine.
class StutterLink
{
public:
    StutterLink (zib::ui::StutterCard& card, DrumUiHost& host);

    void press (int pad);
    void release (int pad);
    // The card follows the model without calling back.
    void showModel();
    // Pad lights and the repeat graph's playhead from the running stutter.
    void syncLights();

    bool lightsStale() const noexcept { return stale_; }
    void markStale() noexcept { stale_ = true; }

private:
    void cardChanged (const zib::ui::StutterCard::State& state);

    zib::ui::StutterCard& card_;
    DrumUiHost& host_;
    bool stale_ = false;
};
} // namespace zib::velka
