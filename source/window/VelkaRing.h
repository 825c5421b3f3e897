#pragma once

// The window's ring display: the circle fed from the rhythm model. It keeps a
// copy of the last model it was given so the timer maps the processor's
// display cells onto the steps the display shows, not onto a model edited
// since. Message thread only.

#include "core/Model.h"
#include "ui/widgets/VelkaCircle.h"

#include <functional>
#include <vector>

namespace zib::velka
{
class VelkaRing : public zib::ui::VelkaCircle
{
public:
    // Shows the default model in the window's dot style until the first tick.
    VelkaRing();
    ~VelkaRing() override;

    // Per-step levels of one ring: 0 on rests; onsets weighted by the metric
    // weight the accents play when the accent is on (1.0 on the strongest,
    // 0.38 on stratum 1), 0.82 each when it is off. At most 32 entries, at
    // least one.
    static std::vector<float> ringLevels (const Model& model, int ring);

    // Shows the model's rings and the step being heard; the wave rings,
    // playhead phase and hub text stay as they were.
    void setModel (const Model& model, int tick);
    const Model& shownModel() const noexcept { return model_; }

    // What lies behind the display, drawn in its own coordinates. With one
    // set the display is opaque: a repaint of it then leaves the parents'
    // paints out. Only for a backdrop that covers the whole square.
    void setBackdrop (std::function<void (juce::Graphics&)> painter);

    void paint (juce::Graphics& g) override;

private:
    Model model_ {};
    std::function<void (juce::Graphics&)> backdrop_;
};
} // namespace zib::velka
