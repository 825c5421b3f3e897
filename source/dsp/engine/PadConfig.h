#pragma once

// One pad's settings: the record the engine keeps per pad as last given to
// its setters, and the part of the bank's own pad record that commands
// change. Plain values; any thread.

#include "dsp/SampleVoice.h"
#include "dsp/engine/FxChain.h"

#include <cstdint>

namespace zib::dsp
{
inline constexpr int kNumSends = 2; // send 0 feeds the delay bus, send 1 the reverb bus

struct PadConfig : FxChain
{
    float gain = 1.0f;               // linear
    float pitch = 0.0f;              // semitones
    std::uint8_t muteGroup = 0;      // choke group, 0 none
    std::int32_t polyphony = 4;      // voice limit; the bank keeps 1..8
    bool mute = false;
    bool solo = false;
    float startMs = 0.0f;
    float endMs = 0.0f;              // from the sample start; 0 the end of the sample
    float fadeInMs = 0.7f;
    float fadeOutMs = 2.7f;
    bool reverse = false;
    SampleLoop loop = SampleLoop::Off;
    float send[kNumSends] { 0.0f, 0.0f }; // 0..1

    bool operator== (const PadConfig&) const = default;
};
} // namespace zib::dsp
