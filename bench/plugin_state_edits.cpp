// What telling the host of the user's edits adds to the window's frame: the
// window publishes the model on every frame, and each publication takes a
// snapshot of the state and compares it with the one before. The yardstick
// is a whole snapshot of a new instance, check included; beside it the check
// alone on two equal snapshots of sixteen named pads (what a frame adds
// while nothing changes) and on two that differ in the last pad.

#include "plugin/StateEdits.h"
#include "plugin/ZibVelkaAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using zib::velka::StateSnapshot;

StateSnapshot::Parts sceneParts()
{
    StateSnapshot::Parts parts;
    for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
    {
        parts.bench.pads.files[static_cast<std::size_t> (pad)] = juce::File ("/pack/Drums/sound " + juce::String (pad) + ".wav");
        parts.padNames[static_cast<std::size_t> (pad)] = "Drums/sound " + juce::String (pad) + ".wav";
    }
    return parts;
}

void BM_TakeSnapshot (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> processor (
        dynamic_cast<zib::velka::ZibVelkaAudioProcessor*> (createPluginFilter()));
    for (auto _ : state)
        processor->takeSnapshot();
}
BENCHMARK (BM_TakeSnapshot);

void BM_EditCheckWhileNothingChanges (benchmark::State& state)
{
    const auto before = sceneParts();
    const auto after = sceneParts();
    for (auto _ : state)
        benchmark::DoNotOptimize (zib::velka::state_edits::changedBeyondHost (before, after, before.model));
}
BENCHMARK (BM_EditCheckWhileNothingChanges);

void BM_EditCheckOfTheLastPad (benchmark::State& state)
{
    const auto before = sceneParts();
    auto after = sceneParts();
    after.bench.pads.settings.back().params.fadeOutMs = 20.0;
    for (auto _ : state)
        benchmark::DoNotOptimize (zib::velka::state_edits::changedBeyondHost (before, after, before.model));
}
BENCHMARK (BM_EditCheckOfTheLastPad);
} // namespace
