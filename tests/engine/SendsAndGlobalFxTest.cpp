#include "EngineTestKit.h"

#include <gtest/gtest.h>

using zib::test::EngineTest;
using zib::velka::DrumEngine;

namespace
{
// A short constant hit through a 20 ms digital delay: the dry hit ends
// before the first echo, so the echo shows the send level alone.
std::vector<float> echoOf (float padGain, bool preFader)
{
    auto e = std::make_unique<DrumEngine>();
    e->prepare (48000.0f);
    zib::dsp::BusReverbSettings reverb;
    reverb.enabled = false;
    e->setBusReverb (reverb);
    zib::dsp::BusDelaySettings delay;
    delay.timeSec = 0.02f;
    delay.feedback = 0.0f;
    delay.toneHz = 16000.0f;
    e->setBusDelay (delay);
    e->setSendPreFader (0, preFader);
    e->setPadGain (0, padGain);
    e->setPadSend (0, 0, 1.0f);
    zib::test::makeHard (*e, 0);
    e->loadPad (0, zib::test::constantSound (480, 0.25f), 48000.0f);
    zib::test::StereoBlock b;
    for (int i = 0; i < 4; ++i)
        b.render (*e, 512); // past the send ramp and the delay's 30 ms enable fade
    e->triggerPadAudioThread (0, 1.0f, 0);
    std::vector<float> all;
    for (int i = 0; i < 4; ++i)
    {
        b.render (*e, 512);
        all.insert (all.end(), b.left.begin(), b.left.end());
    }
    return all;
}
} // namespace

TEST (Sends, PreFaderSendCarriesTheVoiceBeforeThePadGain)
{
    const auto post = echoOf (0.5f, false);
    const auto pre = echoOf (0.5f, true);
    ASSERT_EQ (post[100], 0.125f) << "dry hit at pad gain 0.5";
    ASSERT_EQ (post[600], 0.0f) << "dry hit over, echo not yet there";
    float echoPeak = 0.0f;
    for (size_t i = 1100; i < 1300; ++i)
    {
        echoPeak = std::max (echoPeak, std::fabs (post[i]));
        EXPECT_NEAR (pre[i], 2.0f * post[i], 1e-5f) << i;
    }
    EXPECT_GT (echoPeak, 0.05f);

    // Gain 0: the pre-fader factor is bounded (10000) and the voice itself is
    // silent, so the send carries silence rather than a blow-up.
    for (float x : echoOf (0.0f, true))
        ASSERT_EQ (x, 0.0f);
}

TEST_F (EngineTest, GlobalEffectsCrossfadeInOver240Samples)
{
    zib::test::switchBusesOff (*engine);
    loadConstant (0, 0.25f, 96000);
    engine->setDistortionLevel (0.0f); // lands at once while the stage is silent
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    render (64);
    ASSERT_EQ (block.left[63], 0.25f);

    engine->setDistortionEnabled (true);
    render (512);
    EXPECT_NEAR (block.left[119], 0.125f, 1e-4f);
    EXPECT_NEAR (block.left[239], 0.0f, 1e-6f);
    EXPECT_EQ (block.left[300], 0.0f);

    // Switched off, the stage passes the dry signal while its share runs
    // down, then it is skipped.
    engine->setDistortionEnabled (false);
    render (512);
    EXPECT_EQ (block.left[0], 0.25f);
    EXPECT_EQ (block.left[300], 0.25f);
    EXPECT_EQ (engine->getEffectsState().distortionLevel, 0.0f);
}

TEST_F (EngineTest, SwitchedOffReverbFadesItsTailInsteadOfCuttingIt)
{
    zib::dsp::BusDelaySettings delay;
    delay.enabled = false;
    engine->setBusDelay (delay);
    engine->setPadSend (0, 1, 1.0f);
    loadConstant (0, 0.5f, 480);
    for (int i = 0; i < 4; ++i)
        render (512); // past the reverb's own enable fade
    engine->triggerPadAudioThread (0, 1.0f, 0);
    for (int i = 0; i < 4; ++i)
        render (512);
    ASSERT_GT (std::fabs (block.left[511]), 1e-6f) << "the tail rings on after the hit";

    zib::dsp::BusReverbSettings off;
    off.enabled = false;
    engine->setBusReverb (off);
    render (512);
    EXPECT_GT (std::fabs (block.left[0]) + std::fabs (block.left[100]) + std::fabs (block.left[300]), 0.0f)
        << "the tail fades out over 30 ms";
    for (int i = 0; i < 4; ++i)
        render (512);
    EXPECT_EQ (block.peak(), 0.0f);
}

TEST_F (EngineTest, AReleaseOnTheAudioThreadEndsLoopsWithinAPassAndLetsOneShotsRingOut)
{
    // What the audio callback does when the host stops or jumps: no
    // command, the voices are released at once.
    zib::test::switchBusesOff (*engine);
    struct Case
    {
        const char* name;
        zib::dsp::SampleLoop mode;
        int frames;
        bool endsWithinAPass;
    };
    const Case cases[] {
        { "loop", zib::dsp::SampleLoop::Loop, 300, true },
        { "ping-pong", zib::dsp::SampleLoop::PingPong, 300, true },
        { "one pass, longer than the wait", zib::dsp::SampleLoop::Off, 48000, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine->setPadPlayback (0, false, c.mode);
        loadConstant (0, 0.25f, c.frames);
        render (16);
        engine->triggerPadAudioThread (0, 1.0f, 0);
        for (int i = 0; i < 8; ++i)
            render (256);
        ASSERT_EQ (engine->debugPadVoices (0), 1);
        engine->bank.releaseAllAudioThread();
        render (2 * 300);
        EXPECT_EQ (engine->debugPadVoices (0), c.endsWithinAPass ? 0 : 1);
        render (256);
        EXPECT_EQ (block.peak() == 0.0f, c.endsWithinAPass) << "silent once the pass it played has ended";
    }
}

TEST_F (EngineTest, ReleaseLetsALoopFinishItsPass)
{
    zib::test::switchBusesOff (*engine);
    engine->setPadPlayback (0, false, zib::dsp::SampleLoop::Loop);
    loadConstant (0, 0.25f, 300);
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    for (int i = 0; i < 8; ++i)
        render (256);
    EXPECT_EQ (engine->debugPadVoices (0), 1) << "a loop plays on";
    const float pass = engine->bank.padPlayhead[0].load();
    engine->bank.releaseAll();
    render (256);
    const int rest = 300 - static_cast<int> (pass);
    EXPECT_EQ (block.left[static_cast<size_t> (rest - 1)], 0.25f);
    EXPECT_EQ (block.left[static_cast<size_t> (rest + 1)], 0.0f);
    EXPECT_EQ (engine->debugPadVoices (0), 0);
}
