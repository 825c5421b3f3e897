// Restoring a plug-in state that names a sample on a pad, as a host does when
// it opens a project: a 1 s WAV as the yardstick, a FLAC of three minutes
// (what a few minutes of audio cost), files of kilobytes that decode to
// hours at low rates, which a pad refuses once ten minutes have decoded, and
// FLAC and Ogg Vorbis files whose headers tell no length or a short one
// while they hold more than a pad does, at rates up to 768 kHz: refused at
// the cost of the decoding alone, as a header that tells the truth is.
// Each case reports the time of one restore and, as peak_MB, the most the
// process's resident memory grew during one.

#include "UiBenchKit.h"

#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/FlacBytes.h"
#include "support/LongSounds.h"
#include "support/RiffBytes.h"
#include "support/Watchdog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
namespace longs = velka::test::long_sounds;
namespace flac = velka::test::flac_bytes;
namespace riff = velka::test::riff_bytes;

constexpr std::uint64_t kHour = 3600;

struct Sound
{
    const char* name;
    std::string bytes;
};

// The pack folder every case restores from, written once and removed when
// the program ends.
struct Pack
{
    Pack()
    {
        folder.createDirectory();
        const Sound sounds[] = {
            { "One Second.wav", riff::wave (riff::chunk ("fmt ", riff::format (1, 1, 48000, 16)) + riff::chunk ("data", riff::pcm (48000, 1, 16))) },
            { "Three Minutes.flac", flac::silence (8000, 3 * 60 * 8000) },
            { "Three Hours.flac", flac::silence (8000, 3 * kHour * 8000) },
            { "Thirty-Two Hours.flac", flac::silence (1000, 32 * kHour * 1000) },
            { "Three Hours.ogg", longs::silentOgg (8000, 3 * kHour * 8000) },
            { "Two Hours.mp3", longs::tinyMp3Frames (static_cast<int> (2 * kHour * 8000 / longs::kTinyMp3FrameSamples)) },
            // Ten minutes and a frame at 192 kHz, and 601 s at 768 kHz, whose
            // headers tell no length (0) or claim a second.
            { "Untold 192k.flac", flac::silence (192000, longs::tenMinutesAt (192000) + 1, 0) },
            { "Claims a Second 192k.flac", flac::silence (192000, longs::tenMinutesAt (192000) + 1, 192000) },
            { "Untold 768k.flac", flac::silence (768000, 601 * 768000ULL, 0) },
            { "Claims a Second 768k.flac", flac::silence (768000, 601 * 768000ULL, 768000) },
            { "Told 768k.flac", flac::silence (768000, 601 * 768000ULL) },
            { "Claims a Second 3 Hours.ogg", longs::silentOgg (8000, 3 * kHour * 8000, 8000) },
        };
        for (const auto& sound : sounds)
            folder.getChildFile (sound.name).replaceWithData (sound.bytes.data(), sound.bytes.size());
        ::setenv ("VELKA_PACK_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~Pack() { folder.deleteRecursively(); }

    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velka-bench-restore-" + juce::Uuid().toString());
};

void ensurePack()
{
    static const Pack pack;
}

// The most the resident set grows above where it stood at start, sampled
// every millisecond while the object lives.
class PeakGrowth
{
public:
    PeakGrowth() : start_ (velka::test::residentBytes()), sampler_ ([this] {
                       while (! done_.load (std::memory_order_acquire))
                       {
                           peak_ = std::max (peak_.load(), velka::test::residentBytes() - start_);
                           std::this_thread::sleep_for (std::chrono::milliseconds (1));
                       }
                   })
    {
    }

    long long stop()
    {
        done_.store (true, std::memory_order_release);
        sampler_.join();
        return std::max (peak_.load(), velka::test::residentBytes() - start_);
    }

private:
    const long long start_;
    std::atomic<bool> done_ { false };
    std::atomic<long long> peak_ { 0 };
    std::thread sampler_;
};

void BM_RestoreStateNaming (benchmark::State& state, std::vector<const char*> names)
{
    velka::bench::ensureUi();
    ensurePack();
    std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> processor (
        dynamic_cast<zib::velka::ZibVelkaAudioProcessor*> (createPluginFilter()));
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    // The instance's own state with the files named on pads 3 and up, as a
    // host keeps it in a project.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto document = juce::JSON::parse (saved.toString());
    auto* cells = document.getProperty ("pads", {}).getArray();
    if (cells == nullptr || cells->size() < 3 + static_cast<int> (names.size()))
    {
        state.SkipWithError ("the state holds no pad cells");
        return;
    }
    const auto naming = [&] (bool named)
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (auto* cell = cells->getReference (3 + static_cast<int> (i)).getDynamicObject())
                cell->setProperty ("file", named ? juce::String (names[i]) : juce::String());
        return juce::JSON::toString (document, true).toStdString();
    };
    const auto text = naming (true);
    const auto cleared = naming (false);

    long long peak = 0;
    for (auto _ : state)
    {
        PeakGrowth growth;
        processor->setStateInformation (text.data(), static_cast<int> (text.size()));
        peak = std::max (peak, growth.stop());
        state.PauseTiming();
        // Back to pads without the files (a pad that already holds its file
        // is not loaded again), and the audio side lets go of the buffers.
        processor->setStateInformation (cleared.data(), static_cast<int> (cleared.size()));
        processor->processBlock (block, midi);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double> (peak) / (1024.0 * 1024.0);
    processor->releaseResources();
}

BENCHMARK_CAPTURE (BM_RestoreStateNaming, wav_1s, { "One Second.wav" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_3min_8k, { "Three Minutes.flac" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_3h_8k, { "Three Hours.flac" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_32h_1k, { "Thirty-Two Hours.flac" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, ogg_3h_8k, { "Three Hours.ogg" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, mp3_2h_8k, { "Two Hours.mp3" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_10min1_192k_untold, { "Untold 192k.flac" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_10min1_192k_claims_1s, { "Claims a Second 192k.flac" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_601s_768k_untold, { "Untold 768k.flac" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_601s_768k_claims_1s, { "Claims a Second 768k.flac" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, flac_601s_768k_told, { "Told 768k.flac" })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, ogg_3h_8k_claims_1s, { "Claims a Second 3 Hours.ogg" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE (BM_RestoreStateNaming, all_hours_long_beside_wav_1s,
                   { "One Second.wav", "Three Hours.flac", "Thirty-Two Hours.flac", "Three Hours.ogg", "Two Hours.mp3" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
