// Changes of many pads over sounds the pads hold already, in the plug-in's
// window: the message thread's time for a kit step (kit A to kit B, the same
// takes in reverse order), an Undo and a Redo, over held 192 kHz takes
// against the same steps over short hits, with the process's peak memory.
// Goal: every step under one 60 Hz frame (16.7 ms), whatever the takes'
// length. And what the message thread pays when it lets go of the last
// reference to a replaced take, against a plain free of the same length.
//
// The takes are synthesised straight into the pads; their files are short
// placeholders, as a held sound is found by its file. Count and length:
// VELKA_BENCH_TAKES (default 16) and VELKA_BENCH_TAKE_SECONDS (default 30).
// The case, sixteen ten-minute takes, is VELKA_BENCH_TAKE_SECONDS=600:
// 7.4 GB of frames a set. Run it under Xvfb.

#include "UiBenchKit.h"

#include "dsp/BufferReleaser.h"
#include "dsp/engine/DrumEngine.h"
#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "window/DrumWindow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// JUCE's Linux message loop step (modal loops are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;
using zib::velka::DrumWindow;
using zib::velka::PadSamples;

constexpr double kTakeRate = 192000.0;
constexpr int kHitFrames = 4800;
constexpr int kPlaceholderFrames = 64;
constexpr int kIterations = 8;

int envInt (const char* name, int fallback, int lowest, int highest)
{
    const char* text = std::getenv (name);
    const int value = text != nullptr ? std::atoi (text) : fallback;
    return value < lowest ? lowest : value > highest ? highest : value;
}

int takeCount() { return envInt ("VELKA_BENCH_TAKES", 16, 1, 16); }
int takeFrames() { return envInt ("VELKA_BENCH_TAKE_SECONDS", 30, 1, 600) * static_cast<int> (kTakeRate); }

// A private HOME and an empty workspace, so the instance loads no default
// pads; removed at exit.
class BenchFolder
{
public:
    BenchFolder()
    {
        folder_.getChildFile ("Workspace").createDirectory();
        folder_.getChildFile ("Home").createDirectory();
        ::setenv ("HOME", folder_.getChildFile ("Home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VELKA_PACK_DIR", folder_.getChildFile ("Workspace").getFullPathName().toRawUTF8(), 1);
    }
    ~BenchFolder() { folder_.deleteRecursively(); }

    const juce::File& folder() const noexcept { return folder_; }

private:
    const juce::File folder_ =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velka-held-takes-" + juce::Uuid().toString());
};

const juce::File& benchFolder()
{
    static const BenchFolder folder;
    return folder.folder();
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

double megabytesOf (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atof (line.c_str() + std::strlen (field)) / 1024.0;
    return 0.0;
}

// A held sound as a decode gives it, built from frames already in memory:
// the frames and their wave (the wave reads every frame, as it does on the
// decoding worker).
template <typename Sound>
Sound heldSound (std::vector<float> frames, double rate)
{
    Sound sound;
    sound.wave = zib::ui::SampleWave::fromMono (frames.data(), static_cast<int> (frames.size()), rate);
    if constexpr (requires { sound.frames; })
    {
        // The pad plays the wave's own frames, as decodeForPad hands them on.
        sound.frames = decltype (sound.frames) (sound.wave, &sound.wave->frames());
        sound.sampleRate = rate;
    }
    else
    {
        // A pad sound that owns its decoded frames (the code before pads
        // shared them), so this file measures that code too.
        sound.decoded.framesInFile = static_cast<juce::int64> (frames.size());
        sound.decoded.samples = std::move (frames);
        sound.decoded.sampleRate = rate;
        sound.decoded.channels = 1;
    }
    return sound;
}

bool writePlaceholder (const juce::File& file)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), kTakeRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    juce::AudioBuffer<float> quiet (1, kPlaceholderFrames);
    quiet.clear();
    return writer->writeFromAudioSampleBuffer (quiet, 0, kPlaceholderFrames);
}

juce::File writeKit (const juce::File& file, const std::vector<juce::File>& sounds, bool reversed)
{
    juce::Array<juce::var> cells;
    for (std::size_t i = 0; i < sounds.size(); ++i)
    {
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("file", sounds[reversed ? sounds.size() - 1 - i : i].getFullPathName());
        cells.add (juce::var (cell));
    }
    auto* kit = new juce::DynamicObject();
    kit->setProperty ("pads", cells);
    file.replaceWithText (juce::JSON::toString (juce::var (kit)));
    return file;
}

// An instance with its window open, the sounds held on its pads and kit A
// (the sounds in pad order) its current state; kit B is the same sounds
// reversed.
class Scene
{
public:
    Scene (const juce::String& name, int frames)
    {
        const auto folder = benchFolder().getChildFile (name);
        folder.createDirectory();
        processor_.reset (dynamic_cast<zib::velka::ZibVelkaAudioProcessor*> (createPluginFilter()));
        processor_->prepareToPlay (48000.0, 512);
        editor_.reset (dynamic_cast<zib::velka::DrumPluginEditor*> (processor_->createEditor()));
        editor_->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
        pumpMessages (50);

        std::vector<juce::File> sounds;
        for (int pad = 0; pad < takeCount(); ++pad)
        {
            const auto file = folder.getChildFile ("Take " + juce::String (pad + 1) + ".wav");
            writePlaceholder (file);
            sounds.push_back (file);
            std::vector<float> samples (static_cast<std::size_t> (frames), 0.05f * static_cast<float> (pad + 1));
            juce::String refusal;
            if (! window().installPadSound (pad, file, heldSound<PadSamples::PadSound> (std::move (samples), kTakeRate), &refusal))
                ok_ = false;
            audioBlock();
        }
        kitA_ = writeKit (folder.getChildFile ("Kit A.zkit"), sounds, false);
        kitB_ = writeKit (folder.getChildFile ("Kit B.zkit"), sounds, true);
        window().documents->kits.askKitLoad (kitA_);
        window().documents->kits.load ({ true, true });
        settle();
        window().documents->undo.reset();
        ok_ = ok_ && ! window().padLoadsPending();
    }

    bool ok() const noexcept { return ok_; }
    DrumWindow& window() { return editor_->window(); }

    // The kit the pads do not hold now, asked for (its card open).
    void askOtherKit() { window().documents->kits.askKitLoad (atA_ ? kitB_ : kitA_); }
    // The steps; each leaves the pads holding the other kit.
    void loadAskedKit()
    {
        window().documents->kits.load ({ true, true });
        atA_ = ! atA_;
    }
    void undo()
    {
        window().undoButton.onClick();
        atA_ = ! atA_;
    }
    void redo()
    {
        window().redoButton.onClick();
        atA_ = ! atA_;
    }

    // What runs between steps in a host: audio blocks (the audio side
    // publishes the buffers it has let go of), the message loop, the undo poll.
    void settle()
    {
        for (int i = 0; i < 2; ++i)
            audioBlock();
        pumpMessages (2);
        window().documents->undo.poll();
    }

    // A step's message-thread time, in seconds; a step still waiting for a
    // decode (none should) is waited for, and counts.
    double timed (const std::function<void()>& step)
    {
        const auto start = Clock::now();
        step();
        while (window().padLoadsPending())
            pumpMessages (1);
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

private:
    void audioBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor_->processBlock (buffer, midi);
    }

    std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> processor_;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor_;
    juce::File kitA_, kitB_;
    bool atA_ = true;
    bool ok_ = true;
};

enum class Sounds
{
    hits,
    takes
};

Scene& sceneOf (Sounds sounds)
{
    velka::bench::ensureUi();
    if (sounds == Sounds::hits)
    {
        static Scene hits ("Hits", kHitFrames);
        return hits;
    }
    static Scene takes ("Takes", takeFrames());
    return takes;
}

void report (benchmark::State& state, Sounds sounds, std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    if (! ms.empty())
    {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
    state.counters["takes"] = takeCount();
    state.counters["take_s"] = sounds == Sounds::takes ? takeFrames() / kTakeRate : kHitFrames / kTakeRate;
    state.counters["rss_mb"] = megabytesOf ("VmRSS:");
    state.counters["peak_rss_mb"] = megabytesOf ("VmHWM:");
}

// Each iteration: what leads up to the step (untimed), the step (timed),
// then what runs between steps in a host.
void timeSteps (benchmark::State& state, Sounds sounds, const std::function<void (Scene&)>& leadUp,
                const std::function<void (Scene&)>& step)
{
    auto& scene = sceneOf (sounds);
    if (! scene.ok())
        state.SkipWithError ("the sounds did not go onto the pads");
    std::vector<double> ms;
    for (auto _ : state)
    {
        leadUp (scene);
        const double seconds = scene.timed ([&] { step (scene); });
        state.SetIterationTime (seconds);
        ms.push_back (seconds * 1000.0);
        scene.settle();
    }
    report (state, sounds, ms);
}

// The other kit asked for and loaded: kit A to kit B, or back.
void kitStep (Scene& scene)
{
    scene.askOtherKit();
    scene.loadAskedKit();
    scene.settle();
}

void BM_KitStep (benchmark::State& state, Sounds sounds)
{
    timeSteps (state, sounds, [] (Scene& scene) { scene.askOtherKit(); }, [] (Scene& scene) { scene.loadAskedKit(); });
}

// Undo of a kit step.
void BM_Undo (benchmark::State& state, Sounds sounds)
{
    timeSteps (state, sounds, kitStep, [] (Scene& scene) { scene.undo(); });
}

// Redo of an undone kit step.
void BM_Redo (benchmark::State& state, Sounds sounds)
{
    timeSteps (
        state, sounds,
        [] (Scene& scene) {
            kitStep (scene);
            scene.undo();
            scene.settle();
        },
        [] (Scene& scene) { scene.redo(); });
}

// What the thread that lets go of the last reference to a replaced take pays:
// a plain vector's free (the yardstick: its memory goes back to the system
// there, a cost that grows with its length), and a pad's shared frames (the
// buffer releaser's thread gives it back).
enum class Holder
{
    plainVector,
    padFrames
};

void BM_ReleaseOneTake (benchmark::State& state, Holder holder)
{
    std::vector<double> ms;
    for (auto _ : state)
    {
        std::vector<float> frames (static_cast<std::size_t> (takeFrames()), 0.05f);
        auto plain = holder == Holder::plainVector ? std::make_unique<std::vector<float>> (std::move (frames)) : nullptr;
        auto shared = holder == Holder::padFrames ? zib::velka::DrumEngine::share (std::move (frames)) : nullptr;
        const auto start = Clock::now();
        plain.reset();
        shared.reset();
        const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (seconds);
        ms.push_back (seconds * 1000.0);
        zib::dsp::BufferReleaser::waitUntilReleased(); // one take in memory at a time
    }
    std::sort (ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["take_s"] = takeFrames() / kTakeRate;
}

BENCHMARK_CAPTURE (BM_KitStep, hits, Sounds::hits)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_Undo, hits, Sounds::hits)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_Redo, hits, Sounds::hits)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_KitStep, takes, Sounds::takes)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_Undo, takes, Sounds::takes)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_Redo, takes, Sounds::takes)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_ReleaseOneTake, plain_vector, Holder::plainVector)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
BENCHMARK_CAPTURE (BM_ReleaseOneTake, pad_frames, Holder::padFrames)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (kIterations);
} // namespace
