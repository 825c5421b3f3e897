#pragma once

// Fixtures of the export tests: a live engine with a synthesised kit, the
// fresh window's rhythm, a private temporary folder, and readers of the
// files an export writes.

#include "core/Model.h"
#include "dsp/engine/DrumEngine.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velka::test::exporting
{
// A decaying tone per pad, a different pitch each, `seconds` long.
inline std::vector<float> drumSound (int pad, float rate, float seconds)
{
    const int n = static_cast<int> (rate * seconds);
    std::vector<float> s (static_cast<size_t> (n));
    const float hz = 60.0f * std::pow (1.18f, static_cast<float> (pad));
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float> (i) / rate;
        s[static_cast<size_t> (i)] = 0.7f * std::exp (-t * 9.0f) * std::sin (6.2831853f * hz * t);
    }
    return s;
}

// A live engine at the rate with all sixteen pads loaded.
inline std::unique_ptr<zib::velka::DrumEngine> liveEngine (float rate = 48000.0f, float seconds = 0.3f)
{
    auto engine = std::make_unique<zib::velka::DrumEngine>();
    engine->prepare (rate);
    for (int pad = 0; pad < zib::velka::DrumEngine::kNumPads; ++pad)
        engine->loadPad (pad, drumSound (pad, rate, seconds), rate);
    engine->bank.drainCommands();
    return engine;
}

// The fresh window's rhythm ("doubles": 4, 8, 16, 32 steps; a 2-bar cycle)
// with rings 0..3 on pads 0..3 and the centre on pad 4.
inline zib::velka::Model defaultRhythm()
{
    zib::velka::Model m;
    m.applyConfig (zib::velka::configDoubles());
    for (int r = 0; r < zib::velka::kNumRings; ++r)
        m.rings[r].pads = 1u << r;
    m.centre.pad = 4;
    return m;
}

// The fields of a WAV file's format chunk and the size of its data chunk.
struct WavInfo
{
    bool valid = false;
    int formatTag = 0, channels = 0, bits = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t dataBytes = 0;
    bool hasOtherChunks = false;
};

inline WavInfo readWavInfo (const juce::File& file)
{
    juce::MemoryBlock data;
    WavInfo info;
    if (! file.loadFileAsData (data) || data.getSize() < 12)
        return info;
    const auto* b = static_cast<const std::uint8_t*> (data.getData());
    const auto u32 = [b] (size_t at) { return std::uint32_t (b[at]) | std::uint32_t (b[at + 1]) << 8 | std::uint32_t (b[at + 2]) << 16 | std::uint32_t (b[at + 3]) << 24; };
    const auto u16 = [b] (size_t at) { return int (b[at]) | int (b[at + 1]) << 8; };
    if (std::memcmp (b, "RIFF", 4) != 0 || std::memcmp (b + 8, "WAVE", 4) != 0 || u32 (4) + 8 != data.getSize())
        return info;
    size_t at = 12;
    while (at + 8 <= data.getSize())
    {
        const auto size = u32 (at + 4);
        if (std::memcmp (b + at, "fmt ", 4) == 0)
        {
            info.formatTag = u16 (at + 8);
            info.channels = u16 (at + 10);
            info.sampleRate = u32 (at + 12);
            info.bits = u16 (at + 22);
            if (info.formatTag == 0xFFFE && size >= 40)
                info.formatTag = u16 (at + 32); // the sub-format's tag
        }
        else if (std::memcmp (b + at, "data", 4) == 0)
        {
            info.dataBytes = size;
            info.valid = true;
        }
        else if (std::memcmp (b + at, "JUNK", 4) != 0) // JUNK: room kept for a 64-bit size header
        {
            info.hasOtherChunks = true;
        }
        at += 8 + size + (size & 1u);
    }
    return info;
}

// Debian's Python, which has python3-mido, also when another python3 comes first on PATH.
inline juce::String python()
{
    const juce::File system ("/usr/bin/python3");
    return system.existsAsFile() ? system.getFullPathName() : juce::String ("python3");
}

// Runs a program and returns what it printed, or an empty string when it
// failed (the test then fails: the tools are part of the set-up).
inline juce::String runTool (const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    if (exitCode != nullptr)
        *exitCode = static_cast<int> (process.getExitCode());
    return output;
}
} // namespace velka::test::exporting
