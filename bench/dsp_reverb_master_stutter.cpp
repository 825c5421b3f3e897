// Cost per sample (per stereo frame; per three-channel frame for the stutter)
// at 48 kHz of the reverb bus, the whole master chain and the stutter, next to
// JUCE's dsp::Reverb and dsp::Compressor run on the same blocks.
//   Reverb: the plate at size 0.7, decay 3 s. Yardstick: juce::dsp::Reverb.
//   Reverb tail: silence after a burst, without flush-to-zero; must cost no
//   more than the busy reverb (no denormal stalls).
//   Master: compressor with bass mono, three bands, glue, Tube saturation,
//   automatic gain, output stage and meters. Goal: under 150 ns per sample.
//   Yardstick: juce::dsp::Compressor (a single wide-band compressor).
//   Stutter: an open run with ramp, pitch, reverse and filter sweep.
// Each of our benchmarks reports "x_yardstick": its cost divided by the
// yardstick's, both timed in the same process.

#include "dsp/MasterCompressor.h"
#include "dsp/PlateReverb.h"
#include "dsp/StutterEffect.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::vector<float> noise (int n, unsigned seed, float level)
{
    std::minstd_rand random (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& v : out)
        v = dist (random);
    return out;
}

// Stereo blocks refilled from a fixed source so every iteration does the same work.
struct StereoBlock
{
    std::vector<float> srcL = noise (kBlock, 1, 0.5f), srcR = noise (kBlock, 2, 0.5f);
    std::vector<float> left = srcL, right = srcR;
    void refill()
    {
        std::copy (srcL.begin(), srcL.end(), left.begin());
        std::copy (srcR.begin(), srcR.end(), right.begin());
    }
};

// Nanoseconds per sample of fn (one block per call), best of several runs.
template <typename Fn>
double nsPerSample (Fn&& fn)
{
    constexpr int kBlocksPerRun = 2000;
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocksPerRun; ++b)
            fn();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count() / (double (kBlocksPerRun) * kBlock));
    }
    return best;
}

struct PlateRig
{
    std::unique_ptr<zib::dsp::Reverb> reverb = std::make_unique<zib::dsp::Reverb>();
    StereoBlock io;
    PlateRig()
    {
        reverb->prepare (float (kRate));
        reverb->setSize (0.7f);
        reverb->setDecay (3.0f);
        reverb->setMix (1.0f);
        reverb->setEnabled (true);
        reverb->reset();
    }
    void block()
    {
        io.refill();
        reverb->process (io.left.data(), io.right.data(), kBlock);
    }
};

struct JuceReverbRig
{
    juce::dsp::Reverb reverb;
    StereoBlock io;
    JuceReverbRig()
    {
        reverb.prepare ({ kRate, juce::uint32 (kBlock), 2 });
        juce::dsp::Reverb::Parameters p;
        p.roomSize = 0.7f;
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        reverb.setParameters (p);
    }
    void block()
    {
        io.refill();
        float* channels[] = { io.left.data(), io.right.data() };
        juce::dsp::AudioBlock<float> audio (channels, 2, size_t (kBlock));
        reverb.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }
};

struct MasterRig
{
    std::unique_ptr<zib::dsp::ZibComp> comp = std::make_unique<zib::dsp::ZibComp>();
    StereoBlock io;
    explicit MasterRig (bool everything)
    {
        comp->prepare (float (kRate));
        comp->setBassMono (everything);
        comp->setMultibandEnabled (everything);
        comp->setSaturationEnabled (everything);
        comp->setSaturationMode (zib::dsp::SaturationMode::Tube);
        comp->setDrive (9.0f);
        comp->setAutoGain (everything);
        comp->setWidth (1.2f);
        for (int b = 0; b < 3; ++b)
            comp->setBandThreshold (b, -24.0f);
        comp->setGlueEnabled (everything);
        comp->setGlueThreshold (-18.0f);
        comp->reset();
    }
    void block()
    {
        io.refill();
        comp->process (io.left.data(), io.right.data(), kBlock);
    }
};

struct JuceCompressorRig
{
    juce::dsp::Compressor<float> comp;
    StereoBlock io;
    JuceCompressorRig()
    {
        comp.prepare ({ kRate, juce::uint32 (kBlock), 2 });
        comp.setThreshold (-18.0f);
        comp.setRatio (4.0f);
        comp.setAttack (10.0f);
        comp.setRelease (200.0f);
    }
    void block()
    {
        io.refill();
        float* channels[] = { io.left.data(), io.right.data() };
        juce::dsp::AudioBlock<float> audio (channels, 2, size_t (kBlock));
        comp.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }
};

struct StutterRig
{
    std::vector<float> memory = std::vector<float> (zib::dsp::Stutter::kBufferSamples, 0.0f);
    zib::dsp::Stutter fx;
    std::vector<float> src = noise (kBlock, 3, 0.5f);
    std::vector<float> channel[3] = { src, src, src };
    StutterRig()
    {
        fx.buffer = memory.data();
        fx.prepare (float (kRate));
        zib::dsp::stutter::Settings s;
        s.ramp = 0.4f;
        s.pitch = -0.5f;
        s.reverse = 1;
        s.filter = -0.6f;
        s.gate = 0.8f;
        fx.setSettings (s);
        fx.start (3000, 0, 0, 24000);
    }
    void block()
    {
        for (auto& c : channel)
            std::copy (src.begin(), src.end(), c.begin());
        float* slots[] = { channel[0].data(), channel[1].data(), channel[2].data() };
        fx.process (slots, 3, kBlock);
    }
};

void reportPerSample (benchmark::State& state, double yardstickNs)
{
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
    state.counters["time_per_sample"] = benchmark::Counter (double (state.iterations()) * kBlock,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (yardstickNs > 0.0)
        state.counters["yardstick_ns"] = yardstickNs;
}

template <typename Ours, typename Theirs>
void compareWithYardstick (benchmark::State& state, Ours& ours, Theirs& theirs)
{
    const double theirNs = nsPerSample ([&] { theirs.block(); });
    const double ourNs = nsPerSample ([&] { ours.block(); });
    for (auto _ : state)
    {
        ours.block();
        benchmark::ClobberMemory();
    }
    reportPerSample (state, theirNs);
    state.counters["x_yardstick"] = ourNs / theirNs;
}

void BM_PlateReverb (benchmark::State& state)
{
    PlateRig ours;
    JuceReverbRig theirs;
    compareWithYardstick (state, ours, theirs);
}

void BM_JuceReverb (benchmark::State& state)
{
    JuceReverbRig theirs;
    for (auto _ : state)
    {
        theirs.block();
        benchmark::ClobberMemory();
    }
    reportPerSample (state, 0.0);
}

void BM_PlateReverbSilentTail (benchmark::State& state)
{
    PlateRig rig;
    for (int b = 0; b < 200; ++b)
        rig.block(); // a loud burst fills the tank
    std::fill (rig.io.srcL.begin(), rig.io.srcL.end(), 0.0f);
    std::fill (rig.io.srcR.begin(), rig.io.srcR.end(), 0.0f);
    for (auto _ : state)
    {
        rig.block();
        benchmark::ClobberMemory();
    }
    reportPerSample (state, 0.0);
}

void BM_MasterChain (benchmark::State& state)
{
    MasterRig ours (true);
    JuceCompressorRig theirs;
    compareWithYardstick (state, ours, theirs);
}

void BM_MasterChainNeutral (benchmark::State& state)
{
    MasterRig ours (false);
    JuceCompressorRig theirs;
    compareWithYardstick (state, ours, theirs);
}

void BM_JuceCompressor (benchmark::State& state)
{
    JuceCompressorRig theirs;
    for (auto _ : state)
    {
        theirs.block();
        benchmark::ClobberMemory();
    }
    reportPerSample (state, 0.0);
}

void BM_Stutter (benchmark::State& state)
{
    StutterRig ours;
    JuceCompressorRig theirs; // no JUCE stutter: the compressor is the nearest cheap effect
    compareWithYardstick (state, ours, theirs);
}
} // namespace

BENCHMARK (BM_PlateReverb);
BENCHMARK (BM_JuceReverb);
BENCHMARK (BM_PlateReverbSilentTail);
BENCHMARK (BM_MasterChain);
BENCHMARK (BM_MasterChainNeutral);
BENCHMARK (BM_JuceCompressor);
BENCHMARK (BM_Stutter);
