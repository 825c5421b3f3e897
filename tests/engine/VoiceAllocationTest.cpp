/*
 * Checks which voices sound after a series of hits, and what the mix of them looks like sample by
 * sample. Sounds and settings go in first, hits are placed at sample offsets, and the next render
 * plays them, leaving its output in the block that the checks read. Constant sounds make a level
 * plain arithmetic: three voices of 0.25 give 0.75. Voices carry over from one render to the next,
 * so tests with several cases build a new engine for each.
 */
#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using zib::test::EngineTest;

namespace
{
// Switches the buses off so that the output holds the voices alone. This reaches only the engine
// made in SetUp: a test that replaces it has to switch them off again.
class Voices : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        zib::test::switchBusesOff (*engine);
    }

    // A failed assertion here ends this helper but not the test that called it.
    void makeHardAndLoad (int pad, std::vector<float> sound)
    {
        zib::test::makeHard (*engine, pad);
        ASSERT_TRUE (engine->loadPad (pad, std::move (sound), 48000.0f));
    }
};
} // namespace

TEST_F (Voices, PolyphonyLimitsVoicesPerPad)
{
    // One hit per 100-sample block: each hit past the limit fades the pad's
    // oldest voice out over 64 samples, within the same block.
    struct Case
    {
        int setting;
        int expected;
    };
    // Settings outside 1 to 8 act as the nearest limit, so 0 gives one voice and 20 gives eight.
    // The ten hits below go past even the highest limit.
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 20, 8 } };
    for (const auto& c : cases)
    {
        engine = std::make_unique<zib::velka::DrumEngine>();
        engine->prepare (48000.0f);
        zib::test::switchBusesOff (*engine);
        engine->setPadPolyphony (0, c.setting);
        loadConstant (0, 0.01f);
        render (16);
        for (int i = 0; i < 10; ++i)
        {
            // From offset 10 the 64-sample fade is over at sample 74 of 100, so the faded voice no
            // longer counts when the next hit arrives.
            engine->triggerPadAudioThread (0, 1.0f, 10);
            render (100);
        }
        EXPECT_EQ (engine->debugPadVoices (0), c.expected) << "polyphony " << c.setting;
        EXPECT_EQ (engine->padConfig (0).polyphony, c.setting) << "stored unclamped";
    }
}

TEST_F (Voices, PolyphonyOneFadesTheOldHitFromTheNewOffset)
{
    engine->setPadPolyphony (0, 1);
    loadConstant (0, 0.25f);
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    engine->triggerPadAudioThread (0, 1.0f, 100);
    render (300);
    EXPECT_EQ (block.left[99], 0.25f);
    EXPECT_FLOAT_EQ (block.left[100], 0.25f + 0.25f) << "old voice at full level on the new hit's first sample";
    // The old voice's factor n samples after the new hit is (64 - n) / 64: 1 at sample 100, 63/64
    // at 101 and 0 from 164 on.
    EXPECT_FLOAT_EQ (block.left[101], 0.25f + 0.25f * 63.0f / 64.0f);
    EXPECT_EQ (block.left[170], 0.25f) << "only the new voice after 64 samples";
    EXPECT_EQ (engine->debugPadVoices (0), 1);
}

TEST_F (Voices, SameOffsetSoundsOnceDifferentOffsetsTwice)
{
    loadConstant (3, 0.25f);
    render (16);
    engine->triggerPadAudioThread (3, 1.0f, 10);
    engine->triggerPadAudioThread (3, 1.0f, 10);
    render (64);
    EXPECT_EQ (engine->debugPadVoices (3), 1);
    EXPECT_EQ (block.left[20], 0.25f);

    engine->triggerPadAudioThread (3, 1.0f, 10); // a new block: the offset may be used again
    engine->triggerPadAudioThread (3, 1.0f, 11);
    render (64);
    // One voice left from the first block and two new ones; past both offsets they add up to 3 *
    // 0.25 = 0.75.
    EXPECT_EQ (engine->debugPadVoices (3), 3);
    EXPECT_EQ (block.left[30], 0.75f);
}

TEST_F (Voices, MuteGroupChokesEveryPadOfTheGroup)
{
    struct Case
    {
        int group;
        float expectedAt200;
        int pad0Voices;
    };
    // In group 2 the second pad's hit silences the first, leaving 0.125. Group 0 means no group,
    // so both play on: 0.25 + 0.125 = 0.375.
    for (const Case c : { Case { 2, 0.125f, 0 }, Case { 0, 0.375f, 1 } })
    {
        engine = std::make_unique<zib::velka::DrumEngine>();
        engine->prepare (48000.0f);
        zib::test::switchBusesOff (*engine);
        engine->setPadMuteGroup (0, static_cast<std::uint8_t> (c.group));
        engine->setPadMuteGroup (1, static_cast<std::uint8_t> (c.group));
        loadConstant (0, 0.25f);
        loadConstant (1, 0.125f);
        render (16);
        engine->triggerPadAudioThread (0, 1.0f, 0);
        render (64);
        engine->triggerPadAudioThread (1, 1.0f, 100);
        render (512);
        // The choke starts at the new hit's offset, not at the block's start, so sample 99 is
        // still at full level.
        EXPECT_EQ (block.left[99], 0.25f) << "group " << c.group;
        EXPECT_EQ (block.left[200], c.expectedAt200) << "group " << c.group;
        EXPECT_EQ (engine->debugPadVoices (0), c.pad0Voices) << "group " << c.group;
        EXPECT_EQ (engine->debugPadVoices (1), 1) << "group " << c.group;
    }
}

TEST_F (Voices, FullBankStealsOldestOverallThenOldestOfThePad)
{
    // Five pads of eight voices could ask for 40, more than the 32 slots, so the slots run out
    // before pad 4 reaches its own limit.
    for (int pad = 0; pad < 5; ++pad)
    {
        engine->setPadPolyphony (pad, 8);
        loadConstant (pad, 0.01f);
    }
    render (16);
    // Pads 0..3 take all 32 slots; pad 0's hits are the oldest.
    for (int pad = 0; pad < 4; ++pad)
        for (int i = 0; i < 8; ++i)
            engine->triggerPadAudioThread (pad, 1.0f, pad * 8 + i);
    render (64);
    EXPECT_EQ (engine->activeVoiceCount(), 32);

    // Pad 4 is below its limit and finds no free slot: the oldest voice of all
    // (pad 0's first) restarts for it at once.
    engine->triggerPadAudioThread (4, 1.0f, 0);
    render (64);
    EXPECT_EQ (engine->debugPadVoices (0), 7);
    EXPECT_EQ (engine->debugPadVoices (4), 1);
    EXPECT_EQ (engine->activeVoiceCount(), 32);

    // Pad 1 is at its limit and no slot is free: its own oldest restarts.
    engine->triggerPadAudioThread (1, 1.0f, 0);
    render (64);
    EXPECT_EQ (engine->debugPadVoices (1), 8);
    // Had the oldest voice of all been taken again, pad 0 would be down to 6.
    EXPECT_EQ (engine->debugPadVoices (0), 7);
    EXPECT_EQ (engine->debugPadVoices (4), 1);
}

TEST_F (Voices, MutedSoloedAndEmptyPadsDropHits)
{
    loadConstant (0, 0.25f);
    loadConstant (1, 0.25f);
    engine->setPadMute (0, true);
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    engine->triggerPadAudioThread (5, 1.0f, 0); // no sample
    render (64);
    // A hit on a muted pad starts no voice at all, rather than a silent one that would take up a
    // slot.
    EXPECT_EQ (engine->activeVoiceCount(), 0);
    EXPECT_TRUE (engine->debugPadMuted (0));

    // Pad 0 is unmuted first, so that only pad 1's solo can account for its dropped hit.
    engine->setPadMute (0, false);
    engine->setPadSolo (1, true);
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    engine->triggerPadAudioThread (1, 1.0f, 0);
    render (64);
    EXPECT_EQ (engine->debugPadVoices (0), 0);
    EXPECT_EQ (engine->debugPadVoices (1), 1);
    EXPECT_TRUE (engine->debugPadSoloed (1));
}

TEST_F (Voices, MutedBankIsSilentAndResumesFromTheStart)
{
    loadConstant (0, 0.25f);
    engine->setMuted (true);
    engine->triggerPad (0, 1.0f, 0.0);
    render (64);
    EXPECT_EQ (block.peak(), 0.0f);
    EXPECT_EQ (engine->bank.padPlayhead[0].load(), 0.0f) << "the voice did not advance";
    engine->setMuted (false);
    render (64);
    EXPECT_EQ (block.left[0], 0.25f);
    // A constant sound reads 0.25 at whatever place it is played from, so the playhead has to
    // prove the start: 64 after this block, where a voice that ran on while muted would show 128.
    EXPECT_EQ (engine->bank.padPlayhead[0].load(), 64.0f);
}

TEST_F (Voices, PanicFadesOverTenMillisecondsAndSilencesTails)
{
    for (float rate : { 48000.0f, 44100.0f })
    {
        engine = std::make_unique<zib::velka::DrumEngine>();
        engine->prepare (rate);
        // 480 samples at 48 kHz and 441 at 44.1 kHz.
        const int fade = static_cast<int> (rate * 0.01f);
        zib::dsp::BusDelaySettings delay;
        delay.timeSec = 0.02f;
        // High feedback and a two-second sound keep both the echoes and the voice going when the
        // panic comes, so neither can have died away by itself.
        delay.feedback = 0.9f;
        engine->setBusDelay (delay);
        engine->setPadSend (0, 0, 1.0f);
        loadConstant (0, 0.25f, 96000);
        render (16);
        engine->triggerPadAudioThread (0, 1.0f, 0);
        render (4096);
        ASSERT_GT (std::fabs (block.left[4095]), 0.0f);

        engine->bank.panic();
        render (2048);
        EXPECT_NE (block.left[fade - 2], 0.0f) << "delay return still fading at rate " << rate;
        // The fade takes its first step on sample 0, so its last one falls on sample fade - 1: at
        // 48 kHz, 478 still sounds and 479 is zero.
        for (int i = fade - 1; i < 2048; ++i)
            ASSERT_EQ (block.left[static_cast<size_t> (i)], 0.0f) << "sample " << i << " at rate " << rate;
        // Spans more than four passes of the 20 ms delay, so anything left in its line would be
        // heard again here.
        render (4096);
        EXPECT_EQ (block.peak(), 0.0f) << "tails do not come back";
        EXPECT_EQ (engine->activeVoiceCount(), 0);
    }
}

TEST_F (Voices, OutputIsClampedThenScaledAndIdenticalOnAllChannels)
{
    engine->setBusReverb ({}); // buses on: the send path renders too
    engine->setPadSend (0, 1, 1.0f);
    engine->setPadGain (0, 4.0f);
    loadConstant (0, 1.0f);
    engine->setVolume (0.5f);
    render (16);
    for (int i = 0; i < 4; ++i)
        engine->triggerPadAudioThread (0, 1.0f, i);
    render (2048);
    float maxAbs = 0.0f;
    for (float x : block.left)
        maxAbs = std::max (maxAbs, std::fabs (x));
    // One voice alone reaches 1.0 * 4 = 4, which is clamped to 1 and then scaled to 0.5. Scaling
    // first would give 2, clamped to 1.
    EXPECT_EQ (maxAbs, 0.5f);
    EXPECT_EQ (std::memcmp (block.left.data(), block.right.data(), block.left.size() * sizeof (float)), 0);

    std::vector<float> chans[3];
    float* ptrs[3];
    for (int c = 0; c < 3; ++c)
    {
        // The 1.0 filled in beforehand lies above the 0.5 the output can reach, so a third channel
        // left unwritten would differ from the first.
        chans[c].assign (256, 1.0f);
        ptrs[c] = chans[c].data();
    }
    engine->process (ptrs, 3, 256);
    EXPECT_EQ (std::memcmp (ptrs[0], ptrs[2], 256 * sizeof (float)), 0);
}

TEST_F (Voices, ProcessWithoutChannelsReturnsAtOnce)
{
    loadConstant (0, 0.25f);
    engine->triggerPad (0, 1.0f, 0.0);
    // No output comes in two forms: no channel list at all, and a list whose one pointer is null.
    // Both must return before the queued hit is taken, or it would be lost or counted below.
    engine->process (nullptr, 0, 256);
    float* none[] = { nullptr };
    engine->process (none, 1, 256);
    EXPECT_EQ (engine->activeVoiceCount(), 0);
    render (16);
    EXPECT_EQ (engine->activeVoiceCount(), 1) << "the queued hit is still applied by the next real block";
}

TEST_F (Voices, PadEffectsCrossfadeInOver240Samples)
{
    loadConstant (0, 0.25f);
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    render (64);
    ASSERT_EQ (block.left[63], 0.25f);
    // Level 0 on the distortion makes the wet signal silent: the output falls
    // linearly to 0 over 240 samples.
    engine->setPadDistortionLevel (0, 0.0f);
    engine->setPadDistortionEnabled (0, true);
    render (512);
    // Sample 119 is step 120 of 240, hence half the level; sample 239 is the last step. The
    // tolerances leave room for rounding in the ramp, while well past it the output must be
    // exactly 0.
    EXPECT_NEAR (block.left[119], 0.25f * 0.5f, 1e-4f);
    EXPECT_NEAR (block.left[239], 0.0f, 1e-6f);
    EXPECT_EQ (block.left[400], 0.0f);
}

TEST_F (Voices, CorruptSamplesCannotPushNaNToTheOutput)
{
    auto sound = zib::test::constantSound (4800, 0.5f);
    // Samples 0, 3, 6 and so on become NaN and sample 1 infinite, with plain 0.5 in between, so
    // bad and good values stand side by side.
    for (size_t i = 0; i < sound.size(); i += 3)
        sound[i] = std::numeric_limits<float>::quiet_NaN();
    sound[1] = std::numeric_limits<float>::infinity();
    makeHardAndLoad (0, std::move (sound));
    render (16);
    engine->triggerPadAudioThread (0, 1.0f, 0);
    render (512);
    // A NaN would fail both comparisons, so this range check catches it too.
    for (float x : block.left)
        ASSERT_TRUE (x >= -1.0f && x <= 1.0f) << "clamped, NaN taken as silence";
    EXPECT_EQ (block.left[0], 0.0f);
}
