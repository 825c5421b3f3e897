#pragma once

// The master effects between the record kits, projects and sessions store
// (FxPreset) and the engine's effects state. Every load of a stored record
// and every start-up goes through effectsFromPreset, every save through
// presetFromEffects. Plain functions, any thread; nothing allocates.

#include "core/FxPreset.h"
#include "dsp/engine/DrumEngine.h"

namespace zib::velka
{
// The whole effects state for a preset: the distortion off, the master
// compressor on with the preset's bands, saturation and output, and the parts
// no record stores at their defaults (glue off, bass mono off, width 1).
// Every value is limited to the range its reader or the compressor keeps, so
// the state holds what plays; a value that is no number takes the default
// preset's (the compressor's default for its part).
DrumEngine::EffectsState effectsFromPreset (const FxPreset& preset) noexcept;

// The stored part of the engine's effects, as it stands.
FxPreset presetFromEffects (const DrumEngine::EffectsState& effects) noexcept;

// What a new instance starts from: the engine's own global filter and chain
// order, everything else as a default preset has it.
FxPreset startPreset (const DrumEngine::EffectsState& current) noexcept;
} // namespace zib::velka
