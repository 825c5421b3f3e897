// Offline rendering: body and tail lengths, the fade, normalising, and the
// render of pad events through a private engine.

#include "dsp/engine/DrumEngine.h"
#include "export/loop/LoopExport.h"
#include "export/loop/LoopRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace zib::dsp;
using namespace zib::velka;

namespace
{
// A plan at 48 kHz and 120 BPM: 24000 samples a quarter note.
loop_render::Plan plan48k (double quarters, bool tail)
{
    // 20 seconds of tail are 960000 samples, or 40 quarters at this tempo, and the fade of 480
    // samples lasts 10 ms. A maximum tail of 0 turns the tail off.
    loop_render::Plan p;
    p.quarterSamples = 24000.0;
    p.passSamples = quarters * p.quarterSamples;
    p.passes = 1;
    p.maxTailSamples = tail ? 48000.0 * 20.0 : 0.0;
    p.fadeSamples = 480.0;
    return p;
}

// A "sound" that is 0.5 from sample `from` until sample `until`, silent elsewhere.
loop_render::BlockFunction ringing (std::int64_t from, std::int64_t until)
{
    // Works from the absolute position, so the sound is the same however the render is cut into
    // blocks. The limits are captured by value and stay valid after this function returns.
    return [=] (float* const* ch, int n, std::int64_t start, bool) {
        for (int i = 0; i < n; ++i)
        {
            const auto at = start + i;
            const float v = at >= from && at < until ? 0.5f : 0.0f;
            ch[0][i] = v;
            ch[1][i] = v;
        }
    };
}

float peakAfter (const std::vector<float>& ch, std::int64_t from)
{
    float p = 0.0f;
    // `from` must not be negative, as the cast would turn it into a huge index. A start past the
    // end gives a peak of 0.
    for (size_t i = static_cast<size_t> (from); i < ch.size(); ++i)
        p = std::max (p, std::fabs (ch[i]));
    return p;
}
} // namespace

TEST (LoopRender, BodyLengthAndBlocks)
{
    auto p = plan48k (16.0, false);
    p.passes = 3;
    // Starts with one channel of one sample, to show that render replaces what the caller passes
    // in.
    std::vector<std::vector<float>> out { { 1.0f } };
    int blocks = 0;
    std::int64_t expectedStart = 0;
    const auto r = loop_render::render (p, out, [&] (float* const* ch, int n, std::int64_t start, bool body) {
        // Blocks must follow each other without gaps or overlaps, since a sound is placed by its
        // start position.
        EXPECT_EQ (start, expectedStart);
        EXPECT_TRUE (body);
        EXPECT_LE (n, 512);
        EXPECT_EQ (ch[0][0], 0.0f); // cleared
        expectedStart += n;
        ++blocks;
    });
    EXPECT_EQ (r.loopSamples, 3 * 16 * 24000);
    EXPECT_EQ (r.totalSamples, r.loopSamples);
    EXPECT_EQ (r.tailQuarters, 0);
    EXPECT_FALSE (r.fadedOut);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (static_cast<std::int64_t> (out[0].size()), r.loopSamples);
    // 1152000 samples fill exactly 2250 blocks of 512.
    EXPECT_EQ (blocks, (3 * 16 * 24000 + 511) / 512);
}

TEST (LoopRender, TailCases)
{
    const std::int64_t N = 4 * 24000;
    struct Case
    {
        const char* name;
        bool tail;
        std::int64_t soundUntil;      // the sound rings until here
        std::int64_t expectedTotal;
        int expectedQuarters;
        bool expectedFade;
    };
    // The tail is rounded up to whole quarters, so that the file still ends on a beat: 31200
    // samples are 1.3 quarters and become 2, while exactly 24000 stay 1. A fade is applied where
    // the sound is still ringing at the cut, be it at the loop's end without a tail or at the 20
    // second limit.
    const Case cases[] = {
        { "no tail, sounding at the end", false, N + 1000, N, 0, true },
        { "no tail, silent at the end", false, N - 10, N, 0, false },
        { "ring-out of 1.3 quarters", true, N + 31200, N + 2 * 24000, 2, false },
        { "ring-out ending on a quarter", true, N + 24000, N + 24000, 1, false },
        { "nothing after the end", true, N - 10, N, 0, false },
        { "rings past 20 s", true, N + 48000 * 30, N + 40 * 24000, 40, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::vector<float>> out;
        int tailBlocks = 0;
        auto sound = ringing (0, c.soundUntil);
        const auto r = loop_render::render (plan48k (4.0, c.tail), out, [&] (float* const* ch, int n, std::int64_t start, bool body) {
            // Blocks past the loop's end arrive with `body` false, which is how they are counted.
            tailBlocks += body ? 0 : 1;
            sound (ch, n, start, body);
        });
        EXPECT_EQ (r.loopSamples, N);
        EXPECT_EQ (r.totalSamples, c.expectedTotal);
        EXPECT_EQ (r.tailQuarters, c.expectedQuarters);
        EXPECT_EQ (r.fadedOut, c.expectedFade);
        ASSERT_EQ (static_cast<std::int64_t> (out[0].size()), c.expectedTotal);
        ASSERT_EQ (out[1].size(), out[0].size());

        const auto end = c.expectedTotal;
        if (c.expectedFade)
        {
            EXPECT_EQ (out[0][static_cast<size_t> (end - 1)], 0.0f);
            // The fade is linear over the last 480 samples and reaches 0 on the final one. At 240
            // from the end the gain is 239/480, so 0.5 becomes about 0.249; the sample at 481 from
            // the end is still untouched.
            EXPECT_NEAR (out[0][static_cast<size_t> (end - 240)], 0.5f * 239.0f / 480.0f, 1e-6);
            EXPECT_EQ (out[0][static_cast<size_t> (end - 481)], 0.5f);
        }
        else if (c.soundUntil <= end)
        {
            EXPECT_LE (peakAfter (out[0], c.soundUntil), 0.001f);
        }
        if (c.tail && c.soundUntil < N)
        {
            // Two quarters of silence past the end, in whole blocks, then cut back.
            EXPECT_EQ (tailBlocks, (2 * 24000 + 511) / 512);
        }
    }
}

TEST (LoopRender, TooLargeIsRefusedBeforeAllocating)
{
    auto p = plan48k (64 * 4.0, true);
    p.quarterSamples = 48000.0 * 60.0; // 1 BPM
    // Set again because plan48k worked it out from 24000 samples a quarter. 256 quarters of
    // 2880000 samples in 8 passes come to about 5.9 billion samples a channel, even before the
    // tail.
    p.passSamples = 256.0 * p.quarterSamples;
    p.passes = 8;
    std::vector<std::vector<float>> out;
    EXPECT_GT (loop_render::maxSamples (p), loop_render::kMaxChannelSamples);
    bool called = false;
    EXPECT_THROW (loop_render::render (p, out, [&] (float* const*, int, std::int64_t, bool) { called = true; }), std::length_error);
    // The limit is checked before the first block, so no audio is rendered for a loop that can't
    // be kept.
    EXPECT_FALSE (called);
}

TEST (LoopRender, NormalisePeak)
{
    std::vector<std::vector<float>> loud { { 0.25f, -0.5f }, { 0.1f, 0.0f } };
    // The largest absolute value in both channels sets one shared gain: 0.891251 / 0.5 = 1.782502,
    // where 0.891251 is -1 dBFS. Sharing it keeps the balance between left and right.
    EXPECT_NEAR (loop_render::normalise (loud), 1.782502f, 1e-6);
    EXPECT_NEAR (loud[0][1], -0.891251f, 1e-6);
    EXPECT_NEAR (loud[0][0], 0.25f * 1.782502f, 1e-6);
    EXPECT_NEAR (loud[1][0], 0.1f * 1.782502f, 1e-6);

    std::vector<std::vector<float>> quiet { { 0.000001f, -0.0000005f }, { 0.0f, 0.0f } };
    const auto before = quiet;
    // Near silence is left alone with a gain of 1, as raising a peak of 0.000001 to full level
    // would turn residue into loud noise.
    EXPECT_EQ (loop_render::normalise (quiet), 1.0f);
    EXPECT_EQ (quiet, before);
}

// The engine path: events trigger pads at their sample positions.
class LoopRenderEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<DrumEngine>();
        engine->prepare (48000.0f);
        BusReverbSettings reverb;
        // The reverb and delay would smear the click and fill the gaps in which the tests look for
        // silence.
        reverb.enabled = false;
        BusDelaySettings delay;
        delay.enabled = false;
        engine->setBusReverb (reverb);
        engine->setBusDelay (delay);
        // A 100-sample click with hard edges.
        engine->setPadEnvelope (3, 0.0f, 0.0f, 0.0f, 0.0f);
        // The sample has the engine's own rate of 48 kHz, so its 100 samples should not be
        // stretched.
        engine->loadPad (3, std::vector<float> (100, 0.5f), 48000.0f);
        engine->bank.drainCommands();
    }

    std::unique_ptr<DrumEngine> engine;
};

TEST_F (LoopRenderEngine, EventsSoundAtTheirPositionsOnBothChannels)
{
    Model m;
    m.bpm = 120.0;
    const std::vector<loop_export::PadEvent> events {
        { 0.0, 3, 0, 1.0f, 0.1 },
        { 1.0 + 100.0 / 24000.0, 3, 0, 1.0f, 0.1 },  // sample 24100, inside block 47
        { 3.5, 3, 0, 1.0f, 0.1 },
    };
    std::vector<std::vector<float>> out;
    // 16 ticks are 4 quarters, 96000 samples at 120 BPM.
    const auto r = loop_export::renderAudio (*engine, m, events, 16, 48000.0, out, 1, false);
    EXPECT_EQ (r.loopSamples, 4 * 24000);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0], out[1]);

    const auto firstSound = [&] (std::int64_t from) {
        // Each search below starts after the previous click has ended, at 1000 and 25000, so it
        // finds the next onset. Silence to the end gives -1.
        for (auto i = from; i < r.totalSamples; ++i)
            if (std::fabs (out[0][static_cast<size_t> (i)]) > 1e-4f)
                return i;
        return std::int64_t { -1 };
    };
    EXPECT_EQ (firstSound (0), 0);
    EXPECT_EQ (firstSound (1000), 24100);
    EXPECT_EQ (firstSound (25000), 3 * 24000 + 12000);
}

TEST_F (LoopRenderEngine, EmptyListAndZeroTempo)
{
    Model m;
    m.bpm = 0.0; // treated as 1 BPM
    std::vector<std::vector<float>> out;
    // At 1 BPM and 1000 samples a second a quarter lasts 60000 samples, so one tick is 15000. The
    // tail is allowed, but with nothing sounding it adds no quarters.
    const auto r = loop_export::renderAudio (*engine, m, {}, 1, 1000.0, out, 1, true);
    EXPECT_EQ (r.loopSamples, 15000); // a quarter of a quarter note at 1 BPM
    EXPECT_EQ (r.totalSamples, 15000);
    EXPECT_EQ (r.tailQuarters, 0);
    for (float x : out[0])
        ASSERT_EQ (x, 0.0f);
}
