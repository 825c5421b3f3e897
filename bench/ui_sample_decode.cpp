// What a pad's decode costs, stage by stage, and what looking for a stop
// request costs in each: the wave of a minute at 192 kHz summarised without
// a stop function, with one that reads two atomics as the pad loads' worker
// does, and by a plain copy then one scan (the yardstick: the summary before
// it looked for a stop); and the whole decode for a pad of a FLAC minute at
// 192 kHz, read, converted and summarised, with and without the stop
// function.

#include "ui/samples/SampleWave.h"
#include "window/PadSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kRate = 192000;
constexpr int kMinute = 60 * kRate;

// What the pad loads' worker asks: is the thread closing, is the load still the latest.
std::atomic<bool> closing { false };
std::atomic<int> generation { 1 };
bool workerStop() { return closing.load (std::memory_order_relaxed) || generation.load (std::memory_order_acquire) != 1; }

const std::vector<float>& minuteOfTone()
{
    static const std::vector<float> frames = [] {
        std::vector<float> v (kMinute);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 0.5f * std::sin (0.01f * static_cast<float> (i % 62832));
        return v;
    }();
    return frames;
}

// The summary as it was made before it looked for a stop: the frames copied
// whole, then one scan of the blocks.
float copyThenScan (const std::vector<float>& in, std::vector<float>& frames, std::vector<float>& minima, std::vector<float>& maxima)
{
    constexpr std::size_t kBlock = zib::ui::SampleWave::kBlockSize;
    frames.assign (in.begin(), in.end());
    const auto blocks = (frames.size() + kBlock - 1) / kBlock;
    minima.assign (blocks, 0.0f);
    maxima.assign (blocks, 0.0f);
    float peak = 0.0f;
    for (std::size_t b = 0; b < blocks; ++b)
    {
        const auto first = b * kBlock;
        const auto last = std::min (first + kBlock, frames.size());
        float lo = frames[first], hi = lo;
        for (auto i = first + 1; i < last; ++i)
        {
            lo = std::min (lo, frames[i]);
            hi = std::max (hi, frames[i]);
        }
        minima[b] = std::min (lo, 0.0f);
        maxima[b] = std::max (hi, 0.0f);
        peak = std::max ({ peak, -lo, hi });
    }
    return peak;
}

void BM_SummaryYardstick (benchmark::State& state)
{
    const auto& in = minuteOfTone();
    for (auto _ : state)
    {
        std::vector<float> frames, minima, maxima;
        benchmark::DoNotOptimize (copyThenScan (in, frames, minima, maxima));
    }
    state.SetItemsProcessed (state.iterations() * kMinute);
}

void BM_Summary (benchmark::State& state, bool looking)
{
    const auto& in = minuteOfTone();
    const zib::ui::SampleWave::ShouldStop stop = looking ? zib::ui::SampleWave::ShouldStop (workerStop) : nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize (zib::ui::SampleWave::fromMono (in.data(), kMinute, kRate, stop));
    state.SetItemsProcessed (state.iterations() * kMinute);
}

// A FLAC minute of the tone at 192 kHz as JUCE's writer codes it, written
// once and removed when the program ends.
struct FlacMinute
{
    FlacMinute()
    {
        const auto& tone = minuteOfTone();
        juce::AudioBuffer<float> buffer (1, kMinute);
        std::copy (tone.begin(), tone.end(), buffer.getWritePointer (0));
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (stream.get(), kRate, 1, 16, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            writer->writeFromAudioSampleBuffer (buffer, 0, kMinute);
        }
    }
    ~FlacMinute() { file.deleteFile(); }
    const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("velka-bench-minute-" + juce::Uuid().toString() + ".flac");
};

void BM_DecodeForPad (benchmark::State& state, bool looking)
{
    static const FlacMinute minute;
    const std::function<bool()> stop = looking ? std::function<bool()> (workerStop) : nullptr;
    for (auto _ : state)
    {
        auto sound = zib::velka::PadSamples::decodeForPad (minute.file, stop);
        if (! sound.ok() || sound.wave == nullptr)
            state.SkipWithError ("the minute did not decode");
        benchmark::DoNotOptimize (sound.wave);
    }
    state.SetItemsProcessed (state.iterations() * kMinute);
}

BENCHMARK (BM_SummaryYardstick)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_Summary, no_stop_function, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_Summary, looking_for_a_stop, true)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_DecodeForPad, flac_minute_192k_no_stop_function, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_DecodeForPad, flac_minute_192k_looking_for_a_stop, true)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
