/*
 * Feeds the rhythm model to the circle display: each ring's onsets become levels, and an unchanged
 * model at the same tick stops early, so a timer can call setModel freely.
 */
#include "window/VelkaRing.h"

#include "ui/widgets/RingGeometry.h"

#include <algorithm>
#include <cstring>

namespace zib::velka
{
VelkaRing::VelkaRing() { setModel (model_, 0); }

VelkaRing::~VelkaRing() = default;

void VelkaRing::setBackdrop (std::function<void (juce::Graphics&)> painter)
{
    backdrop_ = std::move (painter);
    // Taking the painter away makes the display see-through again, since nothing then fills the
    // pixels behind the circle.
    setOpaque (backdrop_ != nullptr);
}

void VelkaRing::paint (juce::Graphics& g)
{
    if (backdrop_ != nullptr)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        backdrop_ (g);
    }
    VelkaCircle::paint (g);
}

std::vector<float> VelkaRing::ringLevels (const Model& model, int ring)
{
    // An index out of range falls back to the nearest ring: -1 reads ring 0.
    const auto& voice = model.rings[std::clamp (ring, 0, kNumRings - 1)];
    int onsets[kMaxSteps];
    const int count = voice.writeSet (onsets, kMaxSteps);
    const auto pattern = zib::dsp::rings::patternOf (onsets, count, voice.n, model.accentOn);
    // Only the first pattern.length levels belong to the ring, so the rest are cut off.
    return { pattern.levels.begin(), pattern.levels.begin() + pattern.length };
}

void VelkaRing::setModel (const Model& model, int tick)
{
    // Every tick hands the model in: the same model at the same step changes
    // nothing on screen. Equal bytes are equal fields (the model is plain data).
    if (std::memcmp (&model, &model_, sizeof (Model)) == 0 && tick == state().tick && state().style == dots)
        return;
    // Kept for the comparison at the next tick and for shownModel().
    model_ = model;
    auto next = state();
    for (int i = 0; i < kNumRings; ++i)
    {
        next.rings[static_cast<size_t> (i)].levels = ringLevels (model, i);
        next.rings[static_cast<size_t> (i)].audible = model.audible (model.rings[i]);
    }
    next.tick = tick;
    next.centreAudible = model.audible (model.centre);
    next.style = dots;
    setState (next);
}
} // namespace zib::velka
