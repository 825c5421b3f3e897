// Drum engine render cost at 48 kHz, reported as a real-time factor on one
// core ("rtf": seconds of audio rendered per second of CPU time).
//   Worst case: 32 looping voices with every pad effect, both sends and
//   buses, the stutter, the global filter and distortion and the whole master
//   chain (the scene of tests/support/WorstCaseScene.h). Goal: at least 40x.
//   The same at each vector width the processor has (second argument: 0
//   SSE2, 1 AVX2, 2 AVX-512), as on processors without the wider ones.
//   Idle: a new engine (buses on, as the plug-in starts) with no voice. Goal: 400x.
//   Silent tail: 30 s after a loud burst through every effect, without
//   flush-to-zero; it should cost no more than the steady idle state with the
//   same effects (no denormal stalls).
//   Voice filters: the worst case's 32 settled voice filters alone, driven into
//   their limiter, 32-sample blocks, at each vector width.
// Yardstick: a plain sum of 32 sample buffers into one channel, the least any
// sampler has to do.

#include "dsp/AnalogDelay.h"
#include "dsp/DigitalDelay.h"
#include "dsp/Filter.h"
#include "dsp/MasterCompressor.h"
#include "dsp/StutterEffect.h"
#include "dsp/VectorWidth.h"
#include "dsp/engine/DrumEngine.h"
#include "support/WorstCaseScene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using zib::velka::DrumEngine;

namespace
{
constexpr float kRate = zib::test::WorstCaseScene::kRate;
constexpr int kVoices = zib::test::WorstCaseScene::kVoices;
constexpr double kTailSeconds = 30.0;

std::unique_ptr<DrumEngine> makeWorstCase (int blockSize)
{
    auto e = std::make_unique<DrumEngine>();
    zib::test::configureWorstCase (*e);
    zib::test::startWorstCase (*e, blockSize);
    return e;
}

// Limits the dispatched kernels to one vector width while it lives; on a
// processor without that width the benchmark is skipped with a note.
class AtWidth
{
public:
    AtWidth (benchmark::State& state, std::int64_t width)
        : available (width <= static_cast<std::int64_t> (zib::dsp::widestVectorWidth()))
    {
        if (available)
            zib::dsp::limitVectorWidth (static_cast<zib::dsp::VectorWidth> (width));
        else
            state.SkipWithError ("the processor lacks this vector width");
    }
    ~AtWidth() { zib::dsp::limitVectorWidth (zib::dsp::widestVectorWidth()); }
    AtWidth (const AtWidth&) = delete;
    AtWidth& operator= (const AtWidth&) = delete;
    explicit operator bool() const { return available; }

private:
    bool available;
};

void setRate (benchmark::State& state, int blockSize)
{
    state.counters["rtf"] = benchmark::Counter (static_cast<double> (blockSize) / kRate,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WorstCase (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    auto e = makeWorstCase (n);
    std::vector<float> l (static_cast<size_t> (n)), r (l);
    float* ch[] = { l.data(), r.data() };
    for (auto _ : state)
    {
        e->process (ch, 2, n);
        benchmark::DoNotOptimize (l.data());
    }
    if (e->activeVoiceCount() != kVoices)
        state.SkipWithError ("fewer than 32 voices sounded");
    setRate (state, n);
}

void BM_WorstCaseAtWidth (benchmark::State& state)
{
    const AtWidth width (state, state.range (1));
    if (! width)
        return;
    BM_WorstCase (state);
}

void BM_VoiceFiltersAtWidth (benchmark::State& state)
{
    constexpr int kBlock = 32;
    const AtWidth width (state, state.range (0));
    if (! width)
        return;
    std::vector<zib::dsp::Filter> filters (kVoices);
    std::vector<std::vector<float>> input, buffers;
    std::vector<zib::dsp::Filter*> filterPointers;
    std::vector<float*> bufferPointers;
    for (int v = 0; v < kVoices; ++v)
    {
        auto& f = filters[static_cast<size_t> (v)];
        f.prepare (kRate);
        f.setCutoff (2500.0f);
        for (int i = 0; i < 4800; ++i) // settles
            f.process (0.0f);
        input.push_back (zib::test::sineSound (kBlock * 64, 50.0f + 15.0f * static_cast<float> (v), kRate, 1.2f));
        filterPointers.push_back (&f);
    }
    buffers = input;
    for (auto& b : buffers)
        bufferPointers.push_back (b.data());
    int offset = 0;
    for (auto _ : state)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            const auto* from = input[static_cast<size_t> (v)].data() + offset;
            std::copy (from, from + kBlock, buffers[static_cast<size_t> (v)].begin());
        }
        zib::dsp::Filter::processBlocks (filterPointers.data(), bufferPointers.data(), kVoices, kBlock);
        benchmark::DoNotOptimize (buffers[0].data());
        offset = (offset + kBlock) % (kBlock * 64);
    }
    setRate (state, kBlock);
}

void BM_Idle (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    auto e = std::make_unique<DrumEngine>();
    e->prepare (kRate);
    std::vector<float> l (static_cast<size_t> (n)), r (l);
    float* ch[] = { l.data(), r.data() };
    for (auto _ : state)
    {
        e->process (ch, 2, n);
        benchmark::DoNotOptimize (l.data());
    }
    setRate (state, n);
}

// Every effect on but nothing sounding: the steady state the tail should match.
void BM_IdleEverythingOn (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    auto e = std::make_unique<DrumEngine>();
    e->prepare (kRate);
    zib::test::enableEveryEffect (*e);
    std::vector<float> l (static_cast<size_t> (n)), r (l);
    float* ch[] = { l.data(), r.data() };
    for (int i = 0; i < static_cast<int> (kTailSeconds * kRate) / n; ++i) // past every tail
        e->process (ch, 2, n);
    for (auto _ : state)
    {
        e->process (ch, 2, n);
        benchmark::DoNotOptimize (l.data());
    }
    setRate (state, n);
}

// Flush-to-zero and denormals-are-zero, as the plug-in's audio callback sets them.
struct ScopedFlushToZero
{
#if defined(__SSE__)
    unsigned int saved = _mm_getcsr();
    explicit ScopedFlushToZero (bool on)
    {
        if (on)
            _mm_setcsr (saved | 0x8040u);
    }
    ~ScopedFlushToZero() { _mm_setcsr (saved); }
#else
    explicit ScopedFlushToZero (bool) {}
#endif
};

// One iteration renders the 30 s that follow a loud burst; argument 1 turns
// flush-to-zero on, for comparison.
void BM_SilentTailAfterBurst (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    const ScopedFlushToZero ftz (state.range (1) != 0);
    const int blocks = static_cast<int> (kTailSeconds * kRate) / n;
    std::vector<float> l (static_cast<size_t> (n)), r (l);
    float* ch[] = { l.data(), r.data() };
    for (auto _ : state)
    {
        state.PauseTiming();
        auto e = makeWorstCase (n);
        for (int i = 0; i < static_cast<int> (kRate) / n; ++i) // one loud second
            e->process (ch, 2, n);
        e->bank.stopStutterAudioThread (0);
        e->bank.stopAll();
        e->bank.beginBlock();
        state.ResumeTiming();
        for (int i = 0; i < blocks; ++i)
        {
            e->process (ch, 2, n);
            benchmark::DoNotOptimize (l.data());
        }
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["rtf"] = benchmark::Counter (static_cast<double> (blocks) * n / kRate,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The yardstick: 32 buffers summed into one channel.
void BM_YardstickPlainSum (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    std::vector<std::vector<float>> voices (kVoices, zib::test::sineSound (n, 100.0f, kRate));
    std::vector<float> out (static_cast<size_t> (n));
    for (auto _ : state)
    {
        std::fill (out.begin(), out.end(), 0.0f);
        for (const auto& v : voices)
            for (int i = 0; i < n; ++i)
                out[static_cast<size_t> (i)] += v[static_cast<size_t> (i)];
        benchmark::DoNotOptimize (out.data());
    }
    setRate (state, n);
}
// The analog delay bus alone as the worst case runs it (feedback 0.9, mono,
// mix 1, settled), 32-sample blocks, at each vector width.
void BM_AnalogDelayAtWidth (benchmark::State& state)
{
    constexpr int kBlock = 32;
    const AtWidth width (state, state.range (0));
    if (! width)
        return;
    auto delay = std::make_unique<zib::dsp::AnalogDelay>();
    zib::dsp::BusDelaySettings defaults;
    delay->prepare (kRate);
    delay->setMix (1.0f);
    delay->setTime (defaults.analogTimeSec);
    delay->setFeedback (0.9f);
    delay->setWarmth (defaults.warmth);
    delay->setWobble (defaults.wobble);
    delay->setEnabled (true);
    const auto input = zib::test::sineSound (kBlock * 64, 110.0f, kRate, 0.5f);
    std::vector<float> buffer (kBlock);
    int offset = 0;
    auto run = [&] {
        std::copy (input.begin() + offset, input.begin() + offset + kBlock, buffer.begin());
        delay->process (buffer.data(), nullptr, kBlock);
        offset = (offset + kBlock) % (kBlock * 64);
    };
    for (int i = 0; i < static_cast<int> (kRate) / kBlock; ++i) // fills the line
        run();
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (buffer.data());
    }
    setRate (state, kBlock);
}

// The master chain alone with every stage on, 32-sample blocks of a loud
// two-tone signal, at each vector width.
void BM_MasterChainAtWidth (benchmark::State& state)
{
    const AtWidth width (state, state.range (0));
    if (! width)
        return;
    constexpr int kBlock = 32;
    zib::dsp::ZibComp comp;
    comp.prepare (kRate);
    comp.setBassMono (true);
    comp.setMultibandEnabled (true);
    comp.setGlueEnabled (true);
    comp.setSaturationEnabled (true);
    comp.setAutoGain (true);
    comp.reset();
    const auto low = zib::test::sineSound (static_cast<int> (kRate), 80.0f, kRate);
    const auto high = zib::test::sineSound (static_cast<int> (kRate), 3100.0f, kRate);
    float l[kBlock], r[kBlock];
    size_t at = 0;
    for (auto _ : state)
    {
        if (at + kBlock > low.size())
            at = 0;
        for (int i = 0; i < kBlock; ++i)
        {
            l[i] = low[at + static_cast<size_t> (i)] + 0.3f * high[at + static_cast<size_t> (i)];
            r[i] = 0.8f * low[at + static_cast<size_t> (i)] - 0.3f * high[at + static_cast<size_t> (i)];
        }
        at += kBlock;
        comp.process (l, r, kBlock);
        benchmark::DoNotOptimize (l);
    }
    setRate (state, kBlock);
}

// The worst case's 32 looping voices alone (their sounds, fades and gains),
// 32-sample blocks into one buffer, at each vector width; second argument 0
// plays at the sounds' own pitch (a step of one frame), 1 a few semitones up.
void BM_SampleVoicesAtWidth (benchmark::State& state)
{
    constexpr int kBlock = 32;
    const AtWidth width (state, state.range (0));
    if (! width)
        return;
    const zib::test::WorstCaseScene scene;
    std::vector<std::vector<float>> sounds;
    std::vector<zib::dsp::SampleVoice> voices (kVoices);
    for (int v = 0; v < kVoices; ++v)
    {
        const int pad = v / 2;
        sounds.push_back (zib::test::sineSound (scene.soundFrames, scene.lowestHz + scene.hzStep * static_cast<float> (pad)));
        auto& voice = voices[static_cast<size_t> (v)];
        voice.setSampleRate (kRate);
        voice.setSample (sounds.back().data(), scene.soundFrames, kRate);
        voice.trigger (v % 2 == 0 ? 1.0f : 0.7f, state.range (1) == 0 ? 0.0f : 3.3f, 0, -1, 33.6f, 129.6f, false, scene.loop);
    }
    std::vector<float> out (kBlock);
    for (auto _ : state)
    {
        std::fill (out.begin(), out.end(), 0.0f);
        for (auto& voice : voices)
            voice.render (out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
    }
    setRate (state, kBlock);
}

// As many settled voice distortions as the worst case has voices, alone, in
// 32-sample blocks: first argument the style, second the vector width.
void BM_VoiceDistortionsAtWidth (benchmark::State& state)
{
    constexpr int kBlock = 32;
    const AtWidth width (state, state.range (1));
    if (! width)
        return;
    std::vector<zib::dsp::Distortion> distortions (kVoices);
    std::vector<std::vector<float>> input, buffers;
    for (int v = 0; v < kVoices; ++v)
    {
        auto& d = distortions[static_cast<size_t> (v)];
        d.style = static_cast<zib::dsp::DistortionStyle> (state.range (0));
        d.prepare (kRate);
        for (int i = 0; i < 4800; ++i) // settles
            d.process (0.0f);
        input.push_back (zib::test::sineSound (kBlock * 64, 50.0f + 15.0f * static_cast<float> (v), kRate, 1.2f));
    }
    buffers = input;
    int offset = 0;
    for (auto _ : state)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            const auto* from = input[static_cast<size_t> (v)].data() + offset;
            auto& b = buffers[static_cast<size_t> (v)];
            std::copy (from, from + kBlock, b.begin());
            distortions[static_cast<size_t> (v)].processBlock (b.data(), kBlock);
        }
        benchmark::DoNotOptimize (buffers[0].data());
        offset = (offset + kBlock) % (kBlock * 64);
    }
    setRate (state, kBlock);
}
// The stutter alone as the worst case runs it (an open run of 1/16 s slices,
// decay 0.3, over three channels), 32-sample blocks, at each vector width.
void BM_StutterAtWidth (benchmark::State& state)
{
    constexpr int kBlock = 32;
    const AtWidth width (state, state.range (0));
    if (! width)
        return;
    std::vector<float> memory (zib::dsp::Stutter::kBufferSamples, 0.0f);
    auto fx = std::make_unique<zib::dsp::Stutter>();
    fx->buffer = memory.data();
    fx->prepare (kRate);
    zib::dsp::stutter::Settings settings;
    settings.decay = 0.3f;
    fx->setSettings (settings);
    fx->start (static_cast<int> (0.0625f * kRate), 0, -1, static_cast<int> (0.5f * kRate));
    const auto input = zib::test::sineSound (kBlock * 64, 110.0f, kRate, 0.5f);
    float channels[3][kBlock];
    float* slots[] = { channels[0], channels[1], channels[2] };
    int offset = 0;
    auto run = [&] {
        for (int k = 0; k < 3; ++k)
            std::copy (input.begin() + offset, input.begin() + offset + kBlock, channels[k]);
        fx->process (slots, 3, kBlock);
        offset = (offset + kBlock) % (kBlock * 64);
    };
    for (int i = 0; i < static_cast<int> (kRate) / kBlock; ++i) // past the capture
        run();
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (channels[0]);
    }
    setRate (state, kBlock);
}
} // namespace

BENCHMARK (BM_YardstickPlainSum)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_WorstCase)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_VoiceFiltersAtWidth)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_WorstCaseAtWidth)->ArgsProduct ({ { 32, 128, 512 }, { 0, 1, 2 } });
BENCHMARK (BM_Idle)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_IdleEverythingOn)->Arg (512);
BENCHMARK (BM_SilentTailAfterBurst)->Args ({ 512, 0 })->Args ({ 512, 1 })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AnalogDelayAtWidth)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_MasterChainAtWidth)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_SampleVoicesAtWidth)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });
BENCHMARK (BM_VoiceDistortionsAtWidth)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1, 2 } });
BENCHMARK (BM_StutterAtWidth)->Arg (0)->Arg (1)->Arg (2);
