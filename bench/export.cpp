// Loop export cost: 8 bars of the default kit at 48 kHz and 120 BPM (16 s of
// audio), rendered with effects and tail as an export does it: plan the
// events, copy the live engine's settings, render through the private copy,
// normalise and build the MIDI file. Reported as a real-time factor ("rtf":
// seconds of audio per second of wall time). Goal: at least 100x.
// Yardstick: the same engine rendering the same number of blocks without a
// single event, the floor an export can not go below.

#include "dsp/engine/DrumEngine.h"
#include "export/loop/LoopExport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using zib::velka::DrumEngine;
using zib::velka::Model;
namespace loop_export = zib::velka::loop_export;

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBars = 8;
constexpr double kBpm = 120.0;

// The default kit: sixteen sounds on the pads with the engine's own pad,
// bus and master settings; synthesised here, a decaying tone per pad, 0.4 s
// each, a pitch apart.
std::unique_ptr<DrumEngine> liveKit()
{
    auto engine = std::make_unique<DrumEngine>();
    engine->prepare (kRate);
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
    {
        const int n = static_cast<int> (kRate * 0.4f);
        const float hz = 60.0f * std::pow (1.18f, static_cast<float> (pad));
        std::vector<float> s (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            const float t = static_cast<float> (i) / kRate;
            s[static_cast<size_t> (i)] = 0.7f * std::exp (-t * 8.0f) * std::sin (6.2831853f * hz * t);
        }
        engine->loadPad (pad, std::move (s), kRate);
    }
    engine->bank.drainCommands();
    return engine;
}

// The fresh window's rhythm with its rings and centre on pads.
Model defaultRhythm()
{
    Model m;
    m.applyConfig (zib::velka::configDoubles());
    for (int r = 0; r < zib::velka::kNumRings; ++r)
        m.rings[r].pads = 1u << r;
    m.centre.pad = 4;
    m.bpm = kBpm;
    return m;
}

void BM_ExportEightBars (benchmark::State& state)
{
    const auto live = liveKit();
    const Model model = defaultRhythm();
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        const auto ticks = static_cast<std::int64_t> (loop_export::loopTicks (model, kBars));
        const auto events = loop_export::collect (model, ticks, 1);
        auto engine = std::make_unique<DrumEngine>();
        engine->prepare (kRate);
        engine->copySettingsForOffline (*live, true);
        std::vector<std::vector<float>> out;
        const auto result = loop_export::renderAudio (*engine, model, events, ticks, kRate, out, 1, true);
        zib::dsp::loop_render::normalise (out);
        std::vector<zib::dsp::midi_file::Track> tracks;
        const auto notes = loop_export::midiNotes (model, events, tracks);
        const auto bytes = zib::dsp::midi_file::write (notes, loop_export::midiOptions (model, kBars * 4.0, std::move (tracks)));
        benchmark::DoNotOptimize (bytes.data());
        benchmark::DoNotOptimize (out[0].data());
        samples = result.totalSamples;
    }
    state.counters["rtf"] = benchmark::Counter (static_cast<double> (samples) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["seconds"] = static_cast<double> (samples) / kRate;
}
BENCHMARK (BM_ExportEightBars)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_YardstickSilentEngine (benchmark::State& state)
{
    const auto live = liveKit();
    const auto frames = static_cast<std::int64_t> (kBars * 4 * 60.0 / kBpm * kRate);
    std::vector<float> left (512), right (512);
    float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        auto engine = std::make_unique<DrumEngine>();
        engine->prepare (kRate);
        engine->copySettingsForOffline (*live, true);
        for (std::int64_t at = 0; at < frames; at += 512)
            engine->process (channels, 2, 512);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["rtf"] = benchmark::Counter (static_cast<double> (frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_YardstickSilentEngine)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
