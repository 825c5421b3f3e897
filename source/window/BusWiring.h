#pragma once

// Wires the two effect buses to the engine: "Aux A" holds the digital and the
// analog delay (one of them shown, by the delay type), "Aux B" the reverb;
// each strip's Pre/Post switch taps its send. While the wiring writes values
// into the cards their change callbacks do nothing, so values shown never
// travel back; knob values that are no number never reach the engine.
// Message thread only.

#include "dsp/engine/DrumEngine.h"
#include "ui/cards/AnalogDelayCard.h"
#include "ui/cards/BusChannel.h"
#include "ui/cards/DigitalDelayCard.h"
#include "ui/cards/ReverbCard.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/widgets/MixerWidget.h"

#include <functional>

namespace zib::velka
{
class BusWiring
{
public:
    struct Parts
    {
        zib::ui::BusChannel& auxA;
        zib::ui::BusChannel& auxB;
        zib::ui::SegmentedControl& delayType; // "Digital", "Analog"
        zib::ui::DigitalDelayCard& digital;
        zib::ui::AnalogDelayCard& analog;
        zib::ui::ReverbCard& reverb;
        zib::ui::MixerWidget& mixer;
    };

    // tempo: the model's tempo in beats per minute.
    BusWiring (DrumEngine& engine, Parts parts, std::function<double()> tempo);

    // Puts the cards into their strips and sets every callback.
    void hook();

    void syncBusReverbUi();
    void syncBusDelayUi();
    void syncSendTapUi();
    void busReverbEdited();
    void busDelayEdited();

    // Only the window keeps these (kits store them).
    bool delaySync = false;
    int delayDivision = 0;
    double delayTempoSeen = 0.0;

    bool cardsUpdating() const noexcept { return cardsUpdating_; }

private:
    void layoutCards();

    DrumEngine& engine_;
    Parts parts_;
    std::function<double()> tempo_;
    bool cardsUpdating_ = false;
};
} // namespace zib::velka
