#include "EngineTestKit.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

using zib::velka::DrumEngine;

namespace
{
// Everything on: every pad with filter, distortion and both sends, both
// buses, the global filter and distortion, the whole master chain.
void configureWorstCase (DrumEngine& e)
{
    e.prepare (48000.0f);
    DrumEngine::EffectsState fx;
    fx.filterEnabled = true;
    fx.filterCutoff = 2500.0f;
    fx.distortionEnabled = true;
    fx.distortionStyle = zib::dsp::DistortionStyle::Overdrive;
    auto& m = fx.masterComp;
    m.enabled = m.bassMono = m.multibandEnabled = m.glueEnabled = m.saturationEnabled = m.autoGain = true;
    e.setEffectsState (fx);
    zib::dsp::BusDelaySettings delay;
    delay.type = 1; // analog
    e.setBusDelay (delay);
    for (int pad = 0; pad < 16; ++pad)
    {
        e.setPadPolyphony (pad, 2);
        e.setPadFilterEnabled (pad, true);
        e.setPadDistortionEnabled (pad, true);
        e.setPadChainOrderFilterFirst (pad, pad % 2 == 0);
        e.setPadSend (pad, 0, 0.5f);
        e.setPadSend (pad, 1, 0.5f);
        ASSERT_TRUE (e.loadPad (pad, zib::test::sineSound (96000, 60.0f + 20.0f * static_cast<float> (pad)), 48000.0f));
    }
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
        engine->triggerPadAudioThread (pad, 0.8f, 20 + pad);
    }
    out.render (*engine, 512);
    EXPECT_EQ (engine->activeVoiceCount(), 32);
    EXPECT_GT (out.peak(), 0.0f);
    for (float x : out.left)
        ASSERT_TRUE (std::isfinite (x) && std::fabs (x) <= 1.0f);
}
