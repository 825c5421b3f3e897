#pragma once

// The engine's heaviest scene, shared by the benchmark and the engine tests:
// 32 voices (two per pad), every pad effect, both sends and buses, the
// stutter, the global filter and distortion and the whole master chain.
// Plain C++ (no test framework), so the benchmark can include it too.

#include "dsp/engine/DrumEngine.h"

#include <cmath>
#include <vector>

namespace zib::test
{
inline std::vector<float> sineSound (int frames, float hz, float rate = 48000.0f, float level = 0.8f)
{
    std::vector<float> s (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t> (i)] = level * std::sin (6.2831853f * hz * static_cast<float> (i) / rate);
    return s;
}

struct WorstCaseScene
{
    static constexpr float kRate = 48000.0f;
    static constexpr int kVoices = 32;

    // Pad p plays a sine of lowestHz + p * hzStep, soundFrames + p * framesStep long.
    zib::dsp::SampleLoop loop = zib::dsp::SampleLoop::Loop; // keeps all 32 voices sounding
    bool reverse = false;
    int soundFrames = 24000;
    int framesStep = 0;
    float lowestHz = 50.0f;
    float hzStep = 30.0f;
    float analogFeedback = 0.9f;
};

// Every effect on, as in the scene, with no sound loaded: the pads' filter,
// distortion and both sends, the analog delay and reverb buses, the stutter's
// settings, the global filter and distortion and the whole master chain.
inline void enableEveryEffect (zib::velka::DrumEngine& e, float analogFeedback = WorstCaseScene {}.analogFeedback)
{
    zib::velka::DrumEngine::EffectsState fx;
    fx.filterEnabled = true;
    fx.filterCutoff = 2500.0f;
    fx.distortionEnabled = true;
    fx.distortionStyle = zib::dsp::DistortionStyle::Overdrive;
    auto& m = fx.masterComp;
    m.enabled = m.bassMono = m.multibandEnabled = m.glueEnabled = m.saturationEnabled = m.autoGain = true;
    e.setEffectsState (fx);
    zib::dsp::BusDelaySettings delay;
    delay.type = 1; // analog
    delay.analogFeedback = analogFeedback;
    e.setBusDelay (delay);
    for (int pad = 0; pad < 16; ++pad)
    {
        e.setPadPolyphony (pad, 2);
        e.setPadFilterEnabled (pad, true);
        e.setPadDistortionEnabled (pad, true);
        e.setPadSend (pad, 0, 0.5f);
        e.setPadSend (pad, 1, 0.5f);
    }
    zib::dsp::stutter::Settings st;
    st.decay = 0.3f;
    e.bank.setStutter (st);
}

// Prepares the engine and queues the scene's set-up; the engine applies it
// with its next block. False when a pad refuses its sound.
inline bool configureWorstCase (zib::velka::DrumEngine& e, const WorstCaseScene& scene = {})
{
    e.prepare (WorstCaseScene::kRate);
    enableEveryEffect (e, scene.analogFeedback);
    bool loadedAll = true;
    for (int pad = 0; pad < 16; ++pad)
    {
        e.setPadPlayback (pad, scene.reverse, scene.loop);
        const auto p = static_cast<float> (pad);
        loadedAll = e.loadPad (pad, sineSound (scene.soundFrames + scene.framesStep * pad, scene.lowestHz + scene.hzStep * p),
                               WorstCaseScene::kRate)
                    && loadedAll;
    }
    return loadedAll;
}

// Applies the queued set-up with one block, then starts two voices per pad
// (the second at secondOffset (pad)) and an open-ended stutter run.
template <typename SecondOffset>
void startWorstCase (zib::velka::DrumEngine& e, int blockSize, SecondOffset secondOffset)
{
    std::vector<float> l (static_cast<size_t> (blockSize)), r (l);
    float* ch[] = { l.data(), r.data() };
    e.process (ch, 2, blockSize);
    for (int pad = 0; pad < 16; ++pad)
    {
        e.triggerPadAudioThread (pad, 1.0f, 0);
        e.triggerPadAudioThread (pad, 0.7f, secondOffset (pad));
    }
    e.bank.startStutterAudioThread (0.0625f, 0, 0.0f, 0.5f);
}

inline void startWorstCase (zib::velka::DrumEngine& e, int blockSize)
{
    startWorstCase (e, blockSize, [] (int) { return 1; });
}
} // namespace zib::test
