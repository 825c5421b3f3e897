#pragma once

// The saturation card's model of the master saturation stage: the engine's
// curve for one sample (no oversampling, no tone filter) mixed with the dry
// input, and the harmonic levels that curve gives a sine. Message thread.

#include "dsp/MasterCompressor.h"

#include <array>

namespace zib::ui
{
struct SaturationCurve
{
    static constexpr int kHarmonics = 8;

    dsp::SaturationMode mode = dsp::SaturationMode::Console;
    float driveGain = 1.0f; // linear
    float wet = 1.0f;       // share of the saturated path: the mix, 0 while off

    float operator() (float x) const;

    // Levels in dB of harmonics 1..8 relative to the fundamental for a sine
    // at levelDb (its amplitude held to 0.05..1); -120 for a vanished one.
    std::array<float, kHarmonics> harmonics (float levelDb) const;
};
} // namespace zib::ui
