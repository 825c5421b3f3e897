/*
 * Checks that the engine's audio-thread path renders a heavy scene without allocating memory or
 * taking a lock, and that this scene really is heavy. Both tests build the same scene, render one
 * block so that the queued set-up takes effect, then hit all 16 pads twice. The first counts
 * allocations and locks across triggers, stutter, rendering and the final stop; the second checks
 * the voice count and the output level.
 */
#include "EngineTestKit.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

using zib::velka::DrumEngine;

namespace
{
// The shared worst case with one-shot voices, the chain order alternating
// over the pads, the reverb send taken before the fader and a pitched stutter.
void configureWorstCase (DrumEngine& e)
{
    zib::test::WorstCaseScene scene;
    scene.loop = zib::dsp::SampleLoop::Off;
    scene.soundFrames = 96000;
    scene.lowestHz = 60.0f;
    scene.hzStep = 20.0f;
    scene.analogFeedback = zib::dsp::BusDelaySettings {}.analogFeedback;
    ASSERT_TRUE (zib::test::configureWorstCase (e, scene));
    for (int pad = 0; pad < 16; ++pad)
        e.setPadChainOrderFilterFirst (pad, pad % 2 == 0);
    e.setSendPreFader (1, true);
    zib::dsp::stutter::Settings st;
    st.decay = 0.3f;
    st.pitch = 2.0f;
    e.bank.setStutter (st);
}
} // namespace

TEST (EngineRealtime, FullProcessNeitherAllocatesNorLocks)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    auto engine = std::make_unique<DrumEngine>();
    configureWorstCase (*engine);
    engine->playPreview (zib::test::sineSound (48000, 440.0f), 48000.0f);
    zib::test::StereoBlock out;
    out.render (*engine, 512); // applies the queued set-up
    // The channel pointers below are taken after these assigns, since an assign may move a
    // vector's storage.
    out.left.assign (512, 0.0f);
    out.right.assign (512, 0.0f);
    float* ch[] = { out.left.data(), out.right.data() };

    zib::test::RealtimeScope scope;
    engine->bank.beginBlock();
    for (int pad = 0; pad < 16; ++pad)
    {
        engine->triggerPadAudioThread (pad, 1.0f, pad);
        engine->triggerPadAudioThread (pad, 0.8f, 100 + pad);
    }
    engine->bank.startStutterAudioThread (0.0625f, 0, 0.5f, 0.5f);
    for (int i = 0; i < 40; ++i)
        engine->process (ch, 2, 512);
    engine->bank.stopStutterAudioThread (0);
    engine->bank.panic();
    engine->process (ch, 2, 512);
    // The counts are copied before the expectations run, so nothing the test framework does can
    // enter them.
    const auto counts = scope.counts();

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
}

TEST (EngineRealtime, WorstCaseReallyRunsThirtyTwoVoices)
{
    auto engine = std::make_unique<DrumEngine>();
    configureWorstCase (*engine);
    zib::test::StereoBlock out;
    out.render (*engine, 64);
    for (int pad = 0; pad < 16; ++pad)
    {
        engine->triggerPadAudioThread (pad, 1.0f, pad);
        // Two hits on each of 16 pads make the 32 voices expected below, so the second hit must
        // not end the first.
        engine->triggerPadAudioThread (pad, 0.8f, 20 + pad);
    }
    out.render (*engine, 512);
    EXPECT_EQ (engine->activeVoiceCount(), 32);
    EXPECT_GT (out.peak(), 0.0f);
    for (float x : out.left)
        ASSERT_TRUE (std::isfinite (x) && std::fabs (x) <= 1.0f);
}
