// Pad samples: what a load puts on the pad and into the engine, what it keeps,
// refusals that leave the pad as it was, and the polyphony and choke rules of
// the play types.

#include "support/JuceTestEnvironment.h"
#include "support/RealtimeGuard.h"
#include "window/PadSamples.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using zib::velka::DrumEngine;
using zib::velka::PadSamples;
namespace files = zib::test::window;

namespace
{
class PadSamplesTest : public ::testing::Test
{
protected:
    // The engine's rate is set apart from the files' own: some tests load sounds at 44.1 or 96 kHz
    // to show which rate is used.
    void SetUp() override { engine.prepare (48000.0f); }

    // Applies queued commands.
    void render()
    {
        // One short stereo block, 64 frames or about 1.3 ms at 48 kHz, so rendering hardly moves a
        // sounding voice along.
        std::vector<float> left (64), right (64);
        float* channels[] = { left.data(), right.data() };
        engine.process (channels, 2, 64);
    }

    files::ScratchFolder scratch;
    DrumEngine engine;
    PadSamples pads;
};

TEST_F (PadSamplesTest, StereoFileLoadsItsLeftChannelAndResetsTheRegionLevelAndFades)
{
    const auto file = files::writeWav (scratch.file ("Drums/kick.wav"), { 0.5f, -0.25f }, 4800, 44100.0);
    // A reference, so the checks after the load see what it wrote into the pad's settings. The
    // values set here differ from those the load resets to, which makes a field that was skipped
    // show up.
    auto& s = pads.settings[3];
    s.semitones = 5;
    s.cents = -20;
    s.choke = 2;
    s.voices = true;
    s.params = { 10, 20, 3.0f, 12.0, 30.0, true, 2 };

    ASSERT_TRUE (pads.loadWavIntoPad (engine, 3, file));

    ASSERT_EQ (engine.sampleFrames (3), 4800);
    const float* data = engine.sampleData (3);
    // The stride of 479 samples the sound from frame 0 to 4790. A mix of both channels would read
    // 0.125 instead of 0.5.
    for (int i = 0; i < 4800; i += 479)
        EXPECT_FLOAT_EQ (data[i], 0.5f) << "frame " << i;
    EXPECT_TRUE (engine.isPadLoaded (3));
    EXPECT_EQ (pads.files[3], file);
    ASSERT_NE (pads.waves[3], nullptr);
    EXPECT_DOUBLE_EQ (pads.sampleRates[3], 44100.0);

    EXPECT_EQ (s.params.startFrame, 0);
    EXPECT_EQ (s.params.endFrame, 4800);
    EXPECT_FLOAT_EQ (s.params.levelDb, -6.0f);
    EXPECT_EQ (s.params.fadeInMs, 0.0);
    EXPECT_EQ (s.params.fadeOutMs, 0.0);
    EXPECT_FALSE (s.params.reversed);
    EXPECT_EQ (s.params.playType, 0);
    EXPECT_EQ (s.semitones, 5);
    EXPECT_EQ (s.cents, -20);
    EXPECT_EQ (s.choke, 2);
    EXPECT_TRUE (s.voices);

    // The settings reach the engine's configuration within the load itself, with no block
    // rendered. The level of -6 dB becomes 10^(-6/20), about 0.501, and the pitch is 5 semitones
    // less 20 cents, 4.8. Fades of 0 ms arrive as 0.7 and 2.7 ms. The four voices also depend on
    // the reset play type, since type 2 would have allowed one.
    const auto& config = engine.padConfig (3);
    EXPECT_NEAR (config.gain, 0.501187f, 1e-5f);
    // 4800 frames at 44.1 kHz last about 108.8 ms; reckoned at the engine's 48 kHz they would come
    // to 100 ms.
    EXPECT_NEAR (config.endMs, 4800.0f * 1000.0f / 44100.0f, 1e-3f); // the file's own rate
    EXPECT_FLOAT_EQ (config.fadeInMs, 0.7f);
    EXPECT_FLOAT_EQ (config.fadeOutMs, 2.7f);
    EXPECT_NEAR (config.pitch, 4.8f, 1e-5f);
    EXPECT_EQ (config.muteGroup, 2);
    EXPECT_EQ (config.polyphony, 4);
}

TEST_F (PadSamplesTest, RefusedFilesLeaveThePadAsItWas)
{
    const auto first = files::writeWav (scratch.file ("first.wav"), { 0.5f }, 480);
    ASSERT_TRUE (pads.loadWavIntoPad (engine, 0, first));
    // A copy by value, so a refusal that had already reset some settings before failing would be
    // caught.
    const auto before = pads.settings[0];

    const auto text = scratch.file ("notes.wav");
    text.replaceWithText ("not audio");
    const auto empty = files::writeWav (scratch.file ("empty.wav"), { 0.5f }, 0);

    struct Case
    {
        const char* what;
        int pad;
        juce::File file;
    };
    // The last two rows use a file that loads, so only the pad number can be the reason for
    // refusing them; pad 0 must come through those untouched as well.
    const Case cases[] = {
        { "text with a sound's name", 0, text },
        { "no frames", 0, empty },
        { "missing file", 0, scratch.file ("gone.wav") },
        { "a folder", 0, scratch.folder() },
        { "pad out of range", 16, first },
        { "negative pad", -1, first },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (pads.loadWavIntoPad (engine, c.pad, c.file));
        EXPECT_EQ (pads.files[0], first);
        EXPECT_EQ (pads.settings[0], before);
        EXPECT_EQ (engine.sampleFrames (0), 480);
    }
}

TEST_F (PadSamplesTest, PolyphonyFollowsVoiceModeOnlyInOneShot)
{
    struct Case
    {
        int playType;
        bool poly;
        int voices;
    };
    // Four voices need both play type 0 and voice mode on; any other pairing here gives one. The
    // pad holds no sample, so pushing parameters does not depend on a load.
    const Case cases[] = { { 0, true, 4 }, { 0, false, 1 }, { 1, true, 1 }, { 2, true, 1 }, { 1, false, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "play type " << c.playType << " poly " << c.poly);
        pads.settings[5].params.playType = c.playType;
        pads.settings[5].voices = c.poly;
        pads.pushPadParams (engine, 5, false);
        EXPECT_EQ (engine.padConfig (5).polyphony, c.voices);
    }
}

TEST_F (PadSamplesTest, LoopingPadIsChokedOnEveryPushAndOnceWhenBackToOneShot)
{
    // The sound is far longer than the 704 frames this test renders in its eleven blocks, so a
    // voice that is gone was choked and did not simply run out.
    const auto file = files::writeWav (scratch.file ("pad.wav"), { 0.5f }, 48000);
    ASSERT_TRUE (pads.loadWavIntoPad (engine, 2, file));
    render();

    // The trigger must be rendered before the push, or there would be no voice to choke, and the
    // push rendered before counting, as its choke takes effect in a block.
    const auto soundingAfterPush = [this] (int playType) {
        engine.triggerPad (2, 1.0f, 0.0);
        render();
        EXPECT_EQ (engine.debugPadVoices (2), 1) << "trigger sounds";
        pads.settings[2].params.playType = playType;
        pads.pushPadParams (engine, 2, false);
        render();
        return engine.debugPadVoices (2) > 0;
    };

    // The order of these calls matters, because the result depends on the play type of the push
    // before as well. The fourth call goes from type 1 to 0 and chokes; the fifth goes from 0 to 0
    // and leaves the voice sounding.
    EXPECT_TRUE (soundingAfterPush (0)) << "one-shot push leaves the voice";
    EXPECT_FALSE (soundingAfterPush (1)) << "a loop type chokes";
    EXPECT_FALSE (soundingAfterPush (1)) << "and again on the next push";
    EXPECT_FALSE (soundingAfterPush (0)) << "back to one-shot chokes once";
    EXPECT_TRUE (soundingAfterPush (0)) << "then no longer";
}

TEST_F (PadSamplesTest, PushWithoutGainKeepsTheEngineGainAndNonFiniteValuesStayOut)
{
    engine.setPadGain (6, 0.25f);
    // A level of 0 dB would be a gain of 1, so the 0.25 that remains shows the false argument held
    // the level back.
    pads.settings[6].params.levelDb = 0.0f;
    pads.pushPadParams (engine, 6, false);
    EXPECT_FLOAT_EQ (engine.padConfig (6).gain, 0.25f);

    pads.settings[6].params.levelDb = std::numeric_limits<float>::quiet_NaN();
    pads.settings[6].params.fadeInMs = std::numeric_limits<double>::infinity();
    pads.settings[6].params.fadeOutMs = std::numeric_limits<double>::quiet_NaN();
    pads.sampleRates[6] = std::numeric_limits<double>::quiet_NaN();
    pads.settings[6].params.endFrame = 480;
    // This push does ask for the gain, yet a NaN level leaves the engine's 0.25 in place. The NaN
    // fade-out gives 2.7 ms, the same as a fade of 0.
    pads.pushPadParams (engine, 6, true);
    const auto& config = engine.padConfig (6);
    EXPECT_FLOAT_EQ (config.gain, 0.25f);
    EXPECT_TRUE (std::isfinite (config.fadeInMs));
    EXPECT_FLOAT_EQ (config.fadeOutMs, 2.7f);
    EXPECT_FLOAT_EQ (config.endMs, 10.0f); // 480 frames at the 48 kHz fallback
}

TEST_F (PadSamplesTest, ClearingKeepsSettingsAndRate)
{
    // 96 kHz differs from the 48 kHz fallback, so a rate reset by the clearing would be noticed.
    const auto file = files::writeWav (scratch.file ("pad.wav"), { 0.5f }, 480, 96000.0);
    ASSERT_TRUE (pads.loadWavIntoPad (engine, 7, file));
    pads.settings[7].semitones = 3;
    pads.clearPadSample (engine, 7);
    EXPECT_EQ (pads.files[7], juce::File());
    EXPECT_EQ (pads.waves[7], nullptr);
    EXPECT_FALSE (engine.isPadLoaded (7));
    EXPECT_EQ (pads.settings[7].semitones, 3);
    EXPECT_DOUBLE_EQ (pads.sampleRates[7], 96000.0);
}
} // namespace

namespace
{
TEST (PadSamplesAdopt, EngineSettingsOfARestoredPadBecomeTheSamplersPitchChokeAndVoices)
{
    struct Case
    {
        float pitch;
        int semitones, cents;
    };
    // Whole semitones are cut toward zero and the rest becomes cents of the same sign: -3.5 gives
    // -3 and -50. Semitones stop at 24 and cents at 100 either way, so -30 ends as -24 and -100,
    // and NaN counts as no shift.
    const Case cases[] = { { 4.8f, 4, 80 },   { -3.5f, -3, -50 }, { 0.004f, 0, 0 }, { -30.0f, -24, -100 },
                           { 30.0f, 24, 100 }, { -24.99f, -24, -99 }, { std::nanf (""), 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        zib::ui::SamplePadCard::Pad pad;
        pad.params.levelDb = 2.0f;
        pad.params.playType = 1;
        DrumEngine::PadConfig config;
        config.pitch = c.pitch;
        // Above the highest choke group the pad takes, so it comes out as 4.
        config.muteGroup = 9;
        config.polyphony = 4;
        PadSamples::adoptEngineSettings (pad, config, 1234);
        EXPECT_EQ (pad.semitones, c.semitones);
        EXPECT_EQ (pad.cents, c.cents);
        EXPECT_EQ (pad.choke, 4);
        EXPECT_TRUE (pad.voices);
        EXPECT_EQ (pad.params.endFrame, 1234);
        EXPECT_FLOAT_EQ (pad.params.levelDb, 2.0f) << "level stays";
        EXPECT_EQ (pad.params.playType, 1) << "play type stays";
    }
}
} // namespace

// A decode for a pad holds the sound once: the wave summarises the frames
// the pad plays, also while it summarises them, never a copy beside them.
TEST (PadSamplesDecode, ASoundIsInMemoryOnceWhileItDecodesAndAfter)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    files::ScratchFolder scratch;
    constexpr int kFrames = 1 << 21; // 8 MB of floats
    const auto file = files::writeWav (scratch.file ("take.wav"), { 0.25f }, kFrames);
    const auto soundBytes = static_cast<long long> (kFrames) * static_cast<long long> (sizeof (float));

    // Declared outside the block so that it outlives the heap watch and its buffers can be
    // compared below.
    PadSamples::PadSound sound;
    {
        const zib::test::HeapWatch heap;
        sound = PadSamples::decodeForPad (file);
        ASSERT_TRUE (sound.ok()) << sound.refusal;
        // One copy takes 8 MB and two would take 16; the limit of 12 MB leaves room for reading
        // and summarising but not for a second copy.
        EXPECT_LT (heap.peakBytes(), soundBytes * 3 / 2) << "a second copy of the sound was held at once";
    }
    ASSERT_EQ (sound.numFrames(), kFrames);
    EXPECT_EQ (sound.frames->data(), sound.wave->frames().data()) << "the wave and the pad hold one buffer";
}
