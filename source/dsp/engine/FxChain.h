#pragma once

// The settings of one filter-and-distortion chain: every pad has one, and
// the mix has one more, the global chain. The engine (message side) and the
// bank (audio side) both hold these records, so a field exists once and the
// two sides start from the same values. Plain values; any thread.

#include "dsp/Distortion.h"
#include "dsp/Filter.h"

namespace zib::dsp
{
struct FxChain
{
    FilterType filterType = FilterType::LowPass;
    FilterStyle filterStyle = FilterStyle::Smooth;
    float filterCutoff = 1000.0f;    // hertz
    float filterResonance = 0.7f;
    float filterMix = 1.0f;          // 0..1 wet share
    bool filterEnabled = false;
    DistortionStyle distortionStyle = DistortionStyle::HardClip;
    float distortionDrive = 1.0f;
    float distortionMix = 1.0f;
    float distortionLevel = 1.0f;
    bool distortionEnabled = false;
    bool chainOrderFilterFirst = false; // filter before distortion when true

    bool operator== (const FxChain&) const = default;
};

// Where the global chain starts: a pad's chain with a lower filter peak and
// more drive.
inline constexpr FxChain kGlobalFxChain = [] {
    FxChain chain;
    chain.filterResonance = 0.5f;
    chain.distortionDrive = 2.0f;
    return chain;
}();
} // namespace zib::dsp
