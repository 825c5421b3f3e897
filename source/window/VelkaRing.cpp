#include "window/VelkaRing.h"

#include "core/Euclid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zib::velka
{
VelkaRing::VelkaRing() { setModel (model_, 0); }

VelkaRing::~VelkaRing() = default;

void VelkaRing::setBackdrop (std::function<void (juce::Graphics&)> painter)
{
    backdrop_ = std::move (painter);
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
    const auto& voice = model.rings[std::clamp (ring, 0, kNumRings - 1)];
    const int n = voice.n;
    std::vector<float> levels (static_cast<size_t> (n < 1 ? 1 : std::min (n, kMaxSteps)), 0.0f);
    if (n < 1)
        return levels;

    const auto onsets = voice.set();
    int strongest = 1;
    for (const int s : onsets)
        strongest = std::max (strongest, stratum (s, n));

    const float logStrongest = std::log2 (static_cast<float> (strongest));
    for (const int s : onsets)
    {
        if (s < 0 || s >= static_cast<int> (levels.size()))
            continue;
        float level = 0.82f;
        if (model.accentOn)
            level = strongest > 1 ? std::fma (0.62f, std::log2 (static_cast<float> (stratum (s, n))) / logStrongest, 0.38f)
                                  : 1.0f;
        levels[static_cast<size_t> (s)] = level;
    }
    return levels;
}

void VelkaRing::setModel (const Model& model, int tick)
{
    // Every tick hands the model in: the same model at the same step changes
    // nothing on screen. Equal bytes are equal fields (the model is plain data).
    if (std::memcmp (&model, &model_, sizeof (Model)) == 0 && tick == state().tick && state().style == dots)
        return;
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
