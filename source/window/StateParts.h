#pragma once

// The parts a save of the instance's state is built from, as plain values:
// the rhythm model, the pads' record with the delay's tempo sync, the
// engine's settings and the pads' sample references. Any thread.

#include "core/Model.h"
#include "window/KitDocument.h"

#include <juce_core/juce_core.h>

#include <array>

namespace zib::velka
{
struct StateParts
{
    Model model;
    KitBench bench;
    DelayTempo delay;
    EngineRecord engine;
    std::array<juce::String, kNumPads> padNames;
};
} // namespace zib::velka
