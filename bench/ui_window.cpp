// The main window: opening the editor on a loaded instance (construction to
// first paint) and one 60 Hz tick with every section visible, each with its
// median and 95th percentile. Goals: open under 250 ms, tick under 1 ms.

#include "UiBenchKit.h"

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "window/DrumWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

// The factory function that a JUCE plugin defines for its format wrappers. Calling it here builds
// the processor the way a wrapper does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Clock = std::chrono::steady_clock;

std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> loadedProcessor()
{
    std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> processor (
        dynamic_cast<zib::velka::ZibVelkaAudioProcessor*> (createPluginFilter()));
    processor->prepareToPlay (48000.0, 512);
    // A loaded instance: samples on every pad.
    for (int pad = 0; pad < 16; ++pad)
    {
        std::vector<float> samples (24000);
        // Each pad gets half a second of decaying sine (24000 samples at 48 kHz). The phase step
        // grows with the pad, from 0.01 radians a sample on pad 0 to 0.16 on pad 15, so no two
        // pads hold the same wave.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::sin (static_cast<float> (i) * 0.01f * static_cast<float> (pad + 1)) * std::exp (-static_cast<float> (i) / 4000.0f);
        processor->engine()->loadPad (pad, std::move (samples), 48000.0f);
    }
    return processor;
}

// Takes the times by value, because sorting reorders them.
void report (benchmark::State& state, std::vector<double> micros)
{
    if (micros.empty())
        return;
    std::sort (micros.begin(), micros.end());
    // The index is q times the count, rounded down and held to the last entry. With 20 times, 0.5
    // picks index 10 and 0.95 picks index 19, the slowest run.
    const auto at = [&] (double q) { return micros[std::min (micros.size() - 1, static_cast<std::size_t> (q * static_cast<double> (micros.size())))]; };
    state.counters["p50_us"] = at (0.5);
    state.counters["p95_us"] = at (0.95);
}

void BM_OpenEditorToFirstPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
    auto processor = loadedProcessor();
    std::vector<double> micros;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setSize (1440, 932);
        velka::bench::PaintTarget target (*editor);
        target.paintOnce();
        // The clock is read before the target and editor are destroyed at the end of the
        // iteration, so the percentiles leave teardown out, while the benchmark's own time
        // includes it.
        micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        benchmark::DoNotOptimize (target.image());
    }
    report (state, micros);
}
BENCHMARK (BM_OpenEditorToFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (20);

void BM_TickEverySectionVisible (benchmark::State& state)
{
    velka::bench::ensureUi();
    auto processor = loadedProcessor();
    // Declared after the processor and so destroyed before it, as JUCE requires of an editor.
    std::unique_ptr<zib::velka::DrumPluginEditor> editor (dynamic_cast<zib::velka::DrumPluginEditor*> (processor->createEditor()));
    editor->setSize (1440, 932);
    auto& window = editor->window();
    std::vector<double> micros;
    int tab = 0;
    for (auto _ : state)
    {
        // Walk the pages so each is visible in turn with the header and main panel.
        state.PauseTiming();
        // Switching pages happens with the benchmark paused and before the clock starts, so only
        // the tick is measured. The index cycles through 0 to 6.
        window.tabs.setSelectedIndex (tab++ % 7, juce::sendNotification);
        state.ResumeTiming();
        const auto start = Clock::now();
        window.tick();
        micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }
    report (state, micros);
}
BENCHMARK (BM_TickEverySectionVisible)->Unit (benchmark::kMicrosecond)->Iterations (2000);
} // namespace
