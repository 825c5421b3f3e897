/*
 * Checks a sample-playing voice against output that can be worked out by hand. A fixture owns the
 * frames and the voice, and each render call returns the next stretch of playback in a fresh
 * buffer. Tests trigger the voice first, then set its delay, fade schedule or released flag, and
 * go on rendering from where the last block stopped. A ramp as source shows which frame is read,
 * and a constant source shows only the level applied to it.
 */
#include "dsp/SampleVoice.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using zib::dsp::SampleLoop;
using zib::dsp::SampleVoice;

namespace
{
// Frames 1, 2, 3, ... so every output value names the frame it came from.
std::vector<float> rampFrames (int n)
{
    std::vector<float> frames (static_cast<std::size_t> (n));
    // Counting from 1 keeps the first frame apart from silence, so a 0 in the output can only mean
    // that nothing was played.
    for (int i = 0; i < n; ++i)
        frames[static_cast<std::size_t> (i)] = static_cast<float> (i + 1);
    return frames;
}

// Keeps the frames alive for as long as the voice that is given a pointer to them. The data member
// is declared before the voice, so it is filled first and destroyed last.
struct VoiceFixture
{
    explicit VoiceFixture (std::vector<float> frames, float sourceRate = 48000.0f) : data (std::move (frames))
    {
        // With the output at 48 kHz, the default source rate gives a step of exactly one frame at
        // pitch 0, so expected values can be written as whole frames.
        voice.setSampleRate (48000.0f);
        voice.setSample (data.data(), static_cast<int> (data.size()), sourceRate);
    }

    // The voice adds to what the buffer holds, so it starts at zero and the result is this voice
    // alone. Calls continue one another: render (4) then render (3) covers samples 0 to 6.
    std::vector<float> render (int n)
    {
        std::vector<float> out (static_cast<std::size_t> (n), 0.0f);
        voice.render (out.data(), n);
        return out;
    }

    std::vector<float> data;
    SampleVoice voice;
};

void expectSamples (const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    // Stops before the loop if the sizes differ, as the loop indexes both vectors by the expected
    // size. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-6f) << what << " sample " << i;
}
} // namespace

TEST (SampleVoice, PlaysEachModeSampleBySample)
{
    struct Case
    {
        const char* name;
        // The end is exclusive: start 2 and end 5 play the frames at 2, 3 and 4, whose values are
        // 3, 4 and 5.
        int start, end;
        bool reverse;
        SampleLoop loop;
        std::vector<float> expected;
        bool playingAfter;
    };
    // Ping-pong turns round without repeating the frame at either end: 4 is followed by 3, and 1
    // by 2. A range that is empty or backwards still plays the frame at its start, so start 5 with
    // end 2 gives the value 6.
    const Case cases[] = {
        { "forward", 0, 8, false, SampleLoop::Off, { 1, 2, 3, 4, 5, 6, 7, 8, 0, 0 }, false },
        { "forward range", 2, 5, false, SampleLoop::Off, { 3, 4, 5, 0, 0, 0, 0, 0, 0, 0 }, false },
        { "reverse", 2, 6, true, SampleLoop::Off, { 6, 5, 4, 3, 0, 0, 0, 0, 0, 0 }, false },
        { "loop", 1, 4, false, SampleLoop::Loop, { 2, 3, 4, 2, 3, 4, 2, 3, 4, 2 }, true },
        { "reverse loop", 0, 4, true, SampleLoop::Loop, { 4, 3, 2, 1, 4, 3, 2, 1, 4, 3 }, true },
        { "ping-pong", 0, 4, false, SampleLoop::PingPong, { 1, 2, 3, 4, 3, 2, 1, 2, 3, 4 }, true },
        { "reverse ping-pong", 0, 4, true, SampleLoop::PingPong, { 4, 3, 2, 1, 2, 3, 4, 3, 2, 1 }, true },
        { "end 0 plays one frame", 3, 0, false, SampleLoop::Off, { 4, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { "end before start plays one frame", 5, 2, false, SampleLoop::Off, { 6, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { "negative start from 0, end past frames", -4, 99, false, SampleLoop::Off, { 1, 2, 3, 4, 5, 6, 7, 8, 0, 0 }, false },
    };
    for (const auto& c : cases)
    {
        VoiceFixture f (rampFrames (8));
        // Gain 1, pitch 0 and no fades leave the frame values unchanged in the output.
        f.voice.trigger (1.0f, 0.0f, c.start, c.end, 0.0f, 0.0f, c.reverse, c.loop);
        EXPECT_TRUE (f.voice.isPlaying()) << c.name;
        // Ten samples outlast the eight frames, so a single pass shows its silence after the end
        // and a loop shows where it wraps.
        expectSamples (f.render (10), c.expected, c.name);
        EXPECT_EQ (f.voice.isPlaying(), c.playingAfter) << c.name;
    }
}

TEST (SampleVoice, OnePassEndsExactlyAtItsEndPoint)
{
    // Five frames are split over blocks of 4 and 3, so the end falls inside the second block.
    // After the first block one frame is left and the voice must still report that it plays.
    VoiceFixture f (rampFrames (8));
    f.voice.trigger (1.0f, 0.0f, 0, 5, 0.0f, 0.0f);
    expectSamples (f.render (4), { 1, 2, 3, 4 }, "first block");
    EXPECT_TRUE (f.voice.isPlaying());
    expectSamples (f.render (3), { 5, 0, 0 }, "second block");
    EXPECT_FALSE (f.voice.isPlaying());
    EXPECT_EQ (f.voice.position, f.voice.end);
}

TEST (SampleVoice, GainIsClampedAndScalesOutput)
{
    VoiceFixture f (std::vector<float> (4, 0.5f));
    // A gain of 9 is held at 4, so frames of 0.5 come out as 2. The negative gain further down is
    // held at 0 and gives silence, not an inverted signal.
    f.voice.trigger (9.0f, 0.0f, 0, 4, 0.0f, 0.0f);
    EXPECT_EQ (f.voice.gain, 4.0f);
    expectSamples (f.render (2), { 2.0f, 2.0f }, "gain 4");
    f.voice.trigger (-1.0f, 0.0f, 0, 4, 0.0f, 0.0f);
    expectSamples (f.render (2), { 0.0f, 0.0f }, "gain 0");
}

TEST (SampleVoice, RenderAddsIntoTheBuffer)
{
    VoiceFixture f (rampFrames (4));
    f.voice.trigger (1.0f, 0.0f, 0, 4, 0.0f, 0.0f);
    // Starting from 10 tells adding from overwriting: the first frame must give 10 + 1 = 11, not
    // 1.
    std::vector<float> out { 10, 10, 10, 10 };
    f.voice.render (out.data(), 4);
    expectSamples (out, { 11, 12, 13, 14 }, "summed");
}

TEST (SampleVoice, PitchAndRatesSetTheStep)
{
    struct Case
    {
        const char* name;
        float pitch, sourceRate;
        double step;
    };
    // The step is 2^(pitch / 12) times source rate over output rate, with the pitch held to 24
    // semitones either way. The 44.1 kHz row divides the rates as floats on purpose: a division in
    // double can differ by more than the 1e-9 tolerance.
    const Case cases[] = {
        { "unison", 0.0f, 48000.0f, 1.0 },
        { "octave up", 12.0f, 48000.0f, 2.0 },
        { "octave down", -12.0f, 48000.0f, 0.5 },
        { "+30 limited to two octaves", 30.0f, 48000.0f, 4.0 },
        { "-30 limited to two octaves", -30.0f, 48000.0f, 0.25 },
        { "half-rate source", 0.0f, 24000.0f, 0.5 },
        { "fifth up at 44.1 kHz", 7.0f, 44100.0f, std::pow (2.0, 7.0 / 12.0) * static_cast<double> (44100.0f / 48000.0f) },
        { "NaN pitch falls back to 1 ratio", std::nanf (""), 48000.0f, 1.0 },
    };
    for (const auto& c : cases)
    {
        VoiceFixture f (rampFrames (16), c.sourceRate);
        f.voice.trigger (1.0f, c.pitch, 0, 16, 0.0f, 0.0f);
        EXPECT_NEAR (f.voice.step, c.step, 1e-9) << c.name;
    }

    // Linear interpolation between frames at the known ratio: half speed reads
    // every frame twice, once on it and once half way to the next.
    VoiceFixture half (rampFrames (8));
    half.voice.trigger (1.0f, -12.0f, 0, 8, 0.0f, 0.0f);
    expectSamples (half.render (6), { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f }, "octave down");
    // A step of 2 reads offsets 0, 2, 4 and 6, giving 1, 3, 5 and 7. The next offset, 8, is the
    // end, so the fifth sample is silent.
    VoiceFixture twice (rampFrames (8));
    twice.voice.trigger (1.0f, 12.0f, 0, 8, 0.0f, 0.0f);
    expectSamples (twice.render (5), { 1, 3, 5, 7, 0 }, "octave up");

    SampleVoice v;
    v.setSampleRate (0.0f);
    EXPECT_EQ (v.sampleRate, 48000.0f);
    // The two-octave limit applies when triggering, not in this call, so 36 semitones give 2^3 =
    // 8.
    v.updateStep (36.0f); // not limited here
    EXPECT_NEAR (v.step, 8.0, 1e-9);
}

TEST (SampleVoice, FadeInAndFadeOutLengthsInFrames)
{
    // Forward: attack 100 frames sounds 1/100, 2/100, ... then full level.
    VoiceFixture in (std::vector<float> (300, 1.0f));
    in.voice.trigger (1.0f, 0.0f, 0, 300, 100.0f, 0.0f);
    auto out = in.render (120);
    for (int i = 0; i < 120; ++i)
        EXPECT_NEAR (out[static_cast<std::size_t> (i)], std::min ((i + 1) / 100.0f, 1.0f), 1e-5f) << i;

    // Forward: the last 50 frames before the end fall linearly to silence.
    VoiceFixture rel (std::vector<float> (200, 1.0f));
    // Sample 150 is the first of the last 50 and still has full level, 50/50. Sample 199 has 1/50,
    // so the fall stops one step short of zero inside the range.
    rel.voice.trigger (1.0f, 0.0f, 0, 200, 0.0f, 50.0f);
    out = rel.render (200);
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR (out[static_cast<std::size_t> (i)], std::min ((200 - i) / 50.0f, 1.0f), 1e-5f) << i;

    // Reversed: fades are measured in playback order, so the end frame fades in.
    VoiceFixture rev (std::vector<float> (40, 1.0f));
    rev.voice.trigger (1.0f, 0.0f, 0, 40, 10.0f, 8.0f, true, SampleLoop::Off);
    out = rev.render (40);
    for (int i = 0; i < 40; ++i)
    {
        // The attack counts from 0 here, so the first sample is silent, where the forward case
        // starts at 1/100. Both fades are multiplied; the last sample, 39, gets 1 * 1/8.
        const float expected = std::min (i / 10.0f, 1.0f) * std::min ((40 - i) / 8.0f, 1.0f);
        EXPECT_NEAR (out[static_cast<std::size_t> (i)], expected, 1e-5f) << i;
    }
    EXPECT_FALSE (rev.voice.isPlaying());
}

TEST (SampleVoice, FadeOutLastsSixtyFourSamplesWhateverThePitch)
{
    // The fade is counted in output samples, not in source frames, so a step of 2 must not halve
    // its length.
    for (const float pitch : { 0.0f, 12.0f, -7.0f })
        for (const auto loop : { SampleLoop::Off, SampleLoop::Loop })
        {
            VoiceFixture f (std::vector<float> (4000, 1.0f));
            f.voice.trigger (1.0f, pitch, 0, 4000, 0.0f, 0.0f, false, loop);
            f.render (10);
            // The first faded sample still has full level, 64/64, and the last has 1/64. After
            // that the voice stops by itself, even in a loop.
            f.voice.fadeOut();
            const auto out = f.render (70);
            for (int i = 0; i < 64; ++i)
                EXPECT_NEAR (out[static_cast<std::size_t> (i)], (64 - i) / 64.0f, 1e-6f) << "pitch " << pitch << " sample " << i;
            for (int i = 64; i < 70; ++i)
                EXPECT_EQ (out[static_cast<std::size_t> (i)], 0.0f);
            EXPECT_FALSE (f.voice.isPlaying());
        }
}

TEST (SampleVoice, StartDelayAndScheduledFades)
{
    // A delayed voice is playing before it sounds.
    VoiceFixture d (std::vector<float> (1000, 1.0f));
    d.voice.trigger (1.0f, 0.0f, 0, 1000, 0.0f, 0.0f);
    d.voice.delay = 3;
    EXPECT_TRUE (d.voice.isPlaying());
    expectSamples (d.render (5), { 0, 0, 0, 1, 1 }, "delay 3");

    struct Case
    {
        const char* name;
        int delay, at;
        int firstFadeSample; // -1: no fade within 600 samples
    };
    // Fade times count from the call, not from the moment the voice sounds: delay 100 with a fade
    // at 200 fades at output sample 200. A fade time that falls within the delay has no effect,
    // and the voice plays on at full level.
    const Case cases[] = {
        { "fade point before the voice starts", 300, 200, -1 },
        { "fade after the delay", 100, 200, 200 },
        { "fade now on a delayed voice", 50, 0, -1 },
        { "fade scheduled without delay", 0, 37, 37 },
    };
    for (const auto& c : cases)
    {
        VoiceFixture f (std::vector<float> (2000, 1.0f));
        f.voice.trigger (1.0f, 0.0f, 0, 2000, 0.0f, 0.0f);
        f.voice.delay = c.delay;
        f.voice.fadeOutAt (c.at);
        // Render in uneven blocks: the schedule counts across renders.
        std::vector<float> out (600, 0.0f);
        // The first 12 blocks have 48 samples and the last has 24. The fade at 37 falls in the
        // first block, the one at 200 in the fifth.
        for (int pos = 0; pos < 600; pos += 48)
            f.voice.render (out.data() + pos, std::min (48, 600 - pos));
        for (int i = c.delay; i < 600; ++i)
        {
            // For a fade at 200, sample 200 expects 1, sample 232 expects 32/64 = 0.5, and from
            // 264 on the value is held at 0.
            float expected = 1.0f;
            if (c.firstFadeSample >= 0 && i >= c.firstFadeSample)
                expected = std::max (0.0f, (64 - (i - c.firstFadeSample)) / 64.0f);
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], expected, 1e-6f) << c.name << " sample " << i;
        }
    }

    // An earlier schedule wins over a later one.
    VoiceFixture e (std::vector<float> (1000, 1.0f));
    e.voice.trigger (1.0f, 0.0f, 0, 1000, 0.0f, 0.0f);
    e.voice.fadeOutAt (30);
    e.voice.fadeOutAt (80);
    EXPECT_EQ (e.voice.fadeAt, 30);
    e.voice.fadeOutAt (10);
    EXPECT_EQ (e.voice.fadeAt, 10);

    // fadeOut before the delay has run out cancels without a sound.
    VoiceFixture c (std::vector<float> (1000, 1.0f));
    c.voice.trigger (1.0f, 0.0f, 0, 1000, 0.0f, 0.0f);
    c.voice.delay = 20;
    // Uses up 10 of the 20 samples of delay, so the voice is still waiting when it is faded out.
    // Unlike fadeOutAt (0) above, this ends it.
    c.render (10);
    c.voice.fadeOut();
    EXPECT_FALSE (c.voice.isPlaying());
    for (float v : c.render (100))
        EXPECT_EQ (v, 0.0f);
}

TEST (SampleVoice, ReleasedLoopsFinishTheirPass)
{
    VoiceFixture pp (rampFrames (4));
    pp.voice.trigger (1.0f, 0.0f, 0, 4, 0.0f, 0.0f, false, SampleLoop::PingPong);
    expectSamples (pp.render (5), { 1, 2, 3, 4, 3 }, "ping-pong before release");
    EXPECT_TRUE (pp.voice.isPlaying());
    pp.voice.released = true;
    // Moving backwards at offset 1: plays frame 2, then ends on reaching the start.
    expectSamples (pp.render (5), { 2, 0, 0, 0, 0 }, "ping-pong after release");
    EXPECT_FALSE (pp.voice.isPlaying());

    VoiceFixture lp (rampFrames (4));
    lp.voice.trigger (1.0f, 0.0f, 0, 4, 0.0f, 0.0f, false, SampleLoop::Loop);
    // Plays 1, 2, 3, 4 and 1 again, so the release comes with the voice at offset 1. It then
    // finishes with 2, 3, 4 and does not wrap.
    lp.render (5);
    lp.voice.released = true;
    expectSamples (lp.render (5), { 2, 3, 4, 0, 0 }, "loop after release");
    EXPECT_FALSE (lp.voice.isPlaying());
}

TEST (SampleVoice, StopResetAndSilentVoices)
{
    VoiceFixture f (rampFrames (8));
    f.voice.trigger (1.0f, 0.0f, 0, 8, 0.0f, 0.0f);
    f.voice.fadeOut();
    // Stopping in the middle of a fade must also clear the fading flag.
    f.voice.stop();
    EXPECT_FALSE (f.voice.isPlaying());
    EXPECT_FALSE (f.voice.fading);
    f.voice.reset();
    EXPECT_EQ (f.voice.attackLevel, 1.0f);
    EXPECT_EQ (f.voice.fadeLevel, 1.0f);

    // With no sample set, a trigger must leave the voice idle, even for a loop.
    SampleVoice empty;
    empty.trigger (1.0f, 0.0f, 0, 10, 0.0f, 0.0f, true, SampleLoop::Loop);
    EXPECT_FALSE (empty.isPlaying());
    std::vector<float> out (8, 0.0f);
    empty.render (out.data(), 8);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    // The whole-sample trigger uses the default fades.
    VoiceFixture whole (std::vector<float> (1000, 1.0f));
    whole.voice.trigger (0.5f, 0.0f);
    EXPECT_EQ (whole.voice.attack, 32.0f);
    EXPECT_EQ (whole.voice.release, 128.0f);
    EXPECT_EQ (whole.voice.end, 1000.0);
    // The first sample has 1/32 of the default attack, scaled by the gain of 0.5.
    EXPECT_NEAR (whole.render (1)[0], 0.5f / 32.0f, 1e-7f);
}

TEST (SampleVoice, RendersWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    std::vector<float> data (5000, 0.25f);
    std::vector<float> out (256, 0.0f);
    SampleVoice voices[4];
    const SampleLoop loops[] = { SampleLoop::Off, SampleLoop::Loop, SampleLoop::PingPong, SampleLoop::Off };
    for (int i = 0; i < 4; ++i)
    {
        voices[i].setSample (data.data(), 5000, 44100.0f);
        voices[i].trigger (1.0f, 3.0f, 10, 4000, 20.0f, 40.0f, i == 3, loops[i]);
        // Falls in the third of the eight 256-sample blocks, so the measured part covers plain
        // playback, the fade and what follows it.
        voices[i].fadeOutAt (700);
    }
    // Opened only after the vectors are built and the voices triggered, so the counts cover
    // rendering alone.
    zib::test::RealtimeScope scope;
    for (int block = 0; block < 8; ++block)
        for (auto& v : voices)
            v.render (out.data(), 256);
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
}
