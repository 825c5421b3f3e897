#pragma once

// Wires the selected pad's effect rack, the master filter and the three master
// compressor cards to the engine. While the wiring itself writes values into
// the cards (cardsUpdating, compUpdating) their change callbacks do nothing,
// so values shown never travel back to the engine; values that are no number
// never reach it. Message thread only.

#include "dsp/engine/DrumEngine.h"
#include "ui/cards/CompMultibandCard.h"
#include "ui/cards/CompOutputCard.h"
#include "ui/cards/CompSaturationCard.h"
#include "ui/cards/FilterCard.h"
#include "ui/cards/FxPairRack.h"
#include "ui/widgets/MixerWidget.h"

#include <functional>

namespace zib::velka
{
class FxWiring
{
public:
    struct Cards
    {
        zib::ui::FxPairRack& padRack;
        zib::ui::FilterCard& masterFilter;
        zib::ui::CompMultibandCard& multiband;
        zib::ui::CompSaturationCard& saturation;
        zib::ui::CompOutputCard& output;
    };

    // selectedPad names the pad the rack edits; mixer (optional) gets the
    // rack's cutoff and filter switch.
    FxWiring (DrumEngine& engine, Cards cards, std::function<int()> selectedPad, zib::ui::MixerWidget* mixer = nullptr);

    // Hides what the window does not offer and sets the cards' callbacks.
    void hookMasterFx();
    void hookFxRack();

    // The rack from the engine's settings of the pad.
    void showFx (int pad);
    void showFilter();
    void showComp();
    // The compressor cards' values to the engine, glue and bass mono off,
    // width 1, the master compressor on.
    void pushComp();

    bool cardsUpdating() const noexcept { return cardsUpdating_; }
    bool compUpdating() const noexcept { return compUpdating_; }

private:
    void padFilterEdited();
    void padDistortionEdited();
    void masterFilterEdited();

    DrumEngine& engine_;
    Cards cards_;
    std::function<int()> selectedPad_;
    zib::ui::MixerWidget* mixer_ = nullptr;
    bool cardsUpdating_ = false;
    bool compUpdating_ = false;
};
} // namespace zib::velka
