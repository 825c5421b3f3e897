// The waveform summary: the factory's edge cases, the block table at block
// boundaries, range queries against a plain scan, the display gain, and where
// a long one's memory goes back.

#include "ui/samples/SampleWave.h"

#include "support/ReleasedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using zib::ui::SampleWave;

namespace
{
// A deterministic, wide-ranging test signal: a decaying sine with a little
// inharmonic wobble, so neighbouring blocks have different extremes.
std::vector<float> testSignal (int n)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t> (i)] = 0.9f * std::exp (-i / 900.0f) * std::sin (i * 0.031f) + 0.05f * std::sin (i * 0.77f);
    return v;
}

// The expected range, computed by scanning every frame.
std::pair<float, float> scan (const std::vector<float>& v, int start, int end)
{
    float lo = 0.0f, hi = 0.0f;
    for (int i = std::max (start, 0); i < std::min (end, static_cast<int> (v.size())); ++i)
    {
        lo = std::min (lo, v[static_cast<size_t> (i)]);
        hi = std::max (hi, v[static_cast<size_t> (i)]);
    }
    return { lo, hi };
}
} // namespace

TEST (SampleWave, EmptyInputsGiveAnEmptySummaryThatKeepsItsRate)
{
    const std::vector<float> data (100, 0.5f);
    const float* const oneNull[] { nullptr };
    const float* const twoNull[] { nullptr, nullptr };

    struct Case
    {
        const char* name;
        std::shared_ptr<const SampleWave> wave;
        double rate;
    };
    const Case cases[] {
        { "null frames", SampleWave::fromMono (nullptr, 100, 44100.0), 44100.0 },
        { "zero count", SampleWave::fromMono (data.data(), 0, 44100.0), 44100.0 },
        { "negative count", SampleWave::fromMono (data.data(), -3, 44100.0), 44100.0 },
        { "null channel list", SampleWave::fromChannels (nullptr, 2, 100, 22050.0), 22050.0 },
        { "no channels", SampleWave::fromChannels (oneNull, 0, 100, 22050.0), 22050.0 },
        { "only null channels", SampleWave::fromChannels (twoNull, 2, 100, 22050.0), 22050.0 },
        { "rate 0", SampleWave::fromMono (nullptr, 0, 0.0), 48000.0 },
        { "negative rate", SampleWave::fromMono (data.data(), 0, -1.0), 48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.wave, nullptr);
        EXPECT_EQ (c.wave->numFrames(), 0);
        EXPECT_TRUE (c.wave->blockMinima().empty());
        EXPECT_TRUE (c.wave->blockMaxima().empty());
        EXPECT_EQ (c.wave->peak(), 0.0f);
        EXPECT_EQ (c.wave->sampleRate(), c.rate);
        EXPECT_EQ (c.wave->displayGain(), 1.0f);
        float lo = 1.0f, hi = -1.0f;
        c.wave->range (0, 100, lo, hi);
        EXPECT_EQ (lo, 0.0f);
        EXPECT_EQ (hi, 0.0f);
    }

    // A usable rate is kept as given even with data.
    EXPECT_EQ (SampleWave::fromMono (data.data(), 100, 96000.0)->sampleRate(), 96000.0);
    EXPECT_EQ (SampleWave::fromMono (data.data(), 100, 0.0)->sampleRate(), 48000.0);
}

TEST (SampleWave, ChannelsAreAveragedOverTheNonNullOnesOnly)
{
    const std::vector<float> left { 0.2f, -0.4f, 0.8f, 1.0f };
    const std::vector<float> right { 0.4f, 0.0f, -0.8f, 0.5f };

    const float* const withNull[] { left.data(), nullptr };
    const auto onlyLeft = SampleWave::fromChannels (withNull, 2, 4, 48000.0);
    EXPECT_EQ (onlyLeft->frames(), left); // divided by 1, not 2

    const float* const both[] { left.data(), right.data() };
    const auto mixed = SampleWave::fromChannels (both, 2, 4, 48000.0);
    ASSERT_EQ (mixed->numFrames(), 4);
    const float expected[] { 0.3f, -0.2f, 0.0f, 0.75f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (mixed->frames()[static_cast<size_t> (i)], expected[i], 1e-6f) << "frame " << i;
    EXPECT_FLOAT_EQ (mixed->peak(), 0.75f);

    // Only the first numChannels entries are looked at.
    const float* const extra[] { left.data(), right.data() };
    EXPECT_EQ (SampleWave::fromChannels (extra, 1, 4, 48000.0)->frames(), left);
}

TEST (SampleWave, BlockTablesAtBlockBoundaries)
{
    struct Case
    {
        int frames;
        int blocks;
    };
    for (const Case c : { Case { 1, 1 }, Case { 255, 1 }, Case { 256, 1 }, Case { 257, 2 }, Case { 512, 2 }, Case { 513, 3 } })
    {
        SCOPED_TRACE (c.frames);
        const auto data = testSignal (c.frames);
        const auto wave = SampleWave::fromMono (data.data(), c.frames, 48000.0);
        ASSERT_EQ (static_cast<int> (wave->blockMinima().size()), c.blocks);
        ASSERT_EQ (static_cast<int> (wave->blockMaxima().size()), c.blocks);
        for (int b = 0; b < c.blocks; ++b)
        {
            const auto [lo, hi] = scan (data, b * 256, (b + 1) * 256);
            EXPECT_EQ (wave->blockMinima()[static_cast<size_t> (b)], lo) << "block " << b;
            EXPECT_EQ (wave->blockMaxima()[static_cast<size_t> (b)], hi) << "block " << b;
        }
    }

    // One frame: a single short block; a negative frame gives max 0.
    const float one = -0.25f;
    const auto single = SampleWave::fromMono (&one, 1, 48000.0);
    EXPECT_EQ (single->blockMinima()[0], -0.25f);
    EXPECT_EQ (single->blockMaxima()[0], 0.0f);
    EXPECT_EQ (single->peak(), 0.25f);

    // 257 frames: the second block covers only the last frame.
    std::vector<float> tail (257, 0.1f);
    tail[256] = -0.6f;
    const auto twoBlocks = SampleWave::fromMono (tail.data(), 257, 48000.0);
    EXPECT_EQ (twoBlocks->blockMinima()[0], 0.0f); // raised to 0: never negative in block 0
    EXPECT_EQ (twoBlocks->blockMaxima()[0], 0.1f);
    EXPECT_EQ (twoBlocks->blockMinima()[1], -0.6f);
    EXPECT_EQ (twoBlocks->blockMaxima()[1], 0.0f);
}

TEST (SampleWave, NeverNegativeSampleHasZeroMinima)
{
    std::vector<float> data (3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0.1f + 0.8f * std::abs (std::sin (static_cast<float> (i) * 0.01f));
    const auto wave = SampleWave::fromMono (data.data(), 3000, 48000.0);
    for (float m : wave->blockMinima())
        EXPECT_EQ (m, 0.0f);
    for (auto [s, e] : { std::pair { 0, 3000 }, std::pair { 17, 1900 }, std::pair { 300, 301 } })
    {
        float lo = 1.0f, hi = 0.0f;
        wave->range (s, e, lo, hi);
        EXPECT_EQ (lo, 0.0f);
        EXPECT_GT (hi, 0.1f);
    }
}

TEST (SampleWave, RangeMatchesAPlainScan)
{
    const auto data = testSignal (5000);
    const auto wave = SampleWave::fromMono (data.data(), 5000, 48000.0);

    struct Case
    {
        int start, end;
    };
    const Case cases[] {
        { -50, 100 },   // clamped start: frames 0..99
        { 10, 10 },     // empty
        { 200, 100 },   // reversed: empty
        { 100, 700 },   // first whole block 1, boundary 2: all singly
        { 100, 1000 },  // blocks 1 and 2 from the table, ends singly
        { 0, 5000 },    // everything
        { 256, 768 },   // exactly two whole blocks
        { 255, 769 },   // one frame outside on each side
        { 4000, 9000 }, // end clamped to the frame count
        { 4999, 5000 }, // the last frame
        { 5000, 5001 }, // past the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.start << ".." << c.end);
        float lo = 5.0f, hi = -5.0f;
        wave->range (c.start, c.end, lo, hi);
        const auto [elo, ehi] = scan (data, c.start, c.end);
        EXPECT_EQ (lo, elo);
        EXPECT_EQ (hi, ehi);
        EXPECT_LE (lo, 0.0f);
        EXPECT_GE (hi, 0.0f);
    }

    // Every start and end around the block edges of a shorter stretch.
    for (int s = 240; s < 275; ++s)
        for (int e = 500; e < 1040; e += 13)
        {
            float lo = 0.0f, hi = 0.0f;
            wave->range (s, e, lo, hi);
            const auto [elo, ehi] = scan (data, s, e);
            ASSERT_EQ (lo, elo) << s << ".." << e;
            ASSERT_EQ (hi, ehi) << s << ".." << e;
        }
}

TEST (SampleWave, RangeReadsTheExtremeOfASingleFrameAtEitherEnd)
{
    // Spikes just inside each end of a long quiet stretch; the block table
    // must not hide them and must not reach past the ends.
    std::vector<float> data (4096, 0.01f);
    data[100] = -0.9f;  // in the single frames before the first whole block
    data[999] = 0.7f;   // in the single frames after the last boundary
    data[1000] = -1.0f; // just past the end of the query
    data[2000] = 0.95f; // inside a whole block
    const auto wave = SampleWave::fromMono (data.data(), 4096, 48000.0);

    float lo = 0.0f, hi = 0.0f;
    wave->range (100, 1000, lo, hi);
    EXPECT_EQ (lo, -0.9f);
    EXPECT_EQ (hi, 0.7f);

    wave->range (101, 3000, lo, hi);
    EXPECT_EQ (lo, -1.0f);
    EXPECT_EQ (hi, 0.95f);
}

TEST (SampleWave, DisplayGainAndSeconds)
{
    struct Case
    {
        float peak;
        float gain;
    };
    for (const Case c : { Case { 0.5f, 1.96f }, Case { 0.05f, 8.0f }, Case { 1.2f, 1.0f }, Case { 0.0f, 1.0f },
                          Case { 0.0001f, 1.0f }, Case { 0.98f, 1.0f } })
    {
        SCOPED_TRACE (c.peak);
        const std::vector<float> data { 0.0f, -c.peak, c.peak * 0.5f };
        const auto wave = SampleWave::fromMono (data.data(), 3, 48000.0);
        EXPECT_FLOAT_EQ (wave->peak(), c.peak);
        EXPECT_NEAR (wave->displayGain(), c.gain, 1e-5f);
    }

    const std::vector<float> data (10, 0.0f);
    const auto wave = SampleWave::fromMono (data.data(), 10, 44100.0);
    EXPECT_DOUBLE_EQ (wave->secondsAt (44100), 1.0);
    EXPECT_DOUBLE_EQ (wave->secondsAt (-22050), -0.5); // not clamped
}

// A summary of a long sound looks for a stop request before every stretch it
// mixes and summarises, and gives up at the look that finds one: nothing of
// it is kept, and it looks no more. Let run, it is the summary a plain scan
// of the averaged channels gives, across the stretches' seams.
TEST (SampleWave, ALongSummaryLooksForAStopBeforeEveryStretch)
{
    constexpr int kStretch = SampleWave::kStopLookFrames;
    constexpr int kFrames = 3 * kStretch + 300;
    constexpr int kLooks = 4;
    const auto left = testSignal (kFrames);
    std::vector<float> right (left.rbegin(), left.rend());
    const float* const channels[] { left.data(), right.data() };

    int looks = 0;
    const auto whole = SampleWave::fromChannels (channels, 2, kFrames, 48000.0, [&looks] { return ++looks < 0; });
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (looks, kLooks);
    std::vector<float> mixed (kFrames);
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = std::fma (right[i], 0.5f, left[i] * 0.5f);
    EXPECT_EQ (whole->frames(), mixed);
    ASSERT_EQ (whole->blockMinima().size(), static_cast<size_t> ((kFrames + 255) / 256));
    for (size_t b = 0; b < whole->blockMinima().size(); ++b)
    {
        const auto [lo, hi] = scan (mixed, static_cast<int> (b) * 256, static_cast<int> (b + 1) * 256);
        ASSERT_EQ (whole->blockMinima()[b], lo) << "block " << b;
        ASSERT_EQ (whole->blockMaxima()[b], hi) << "block " << b;
    }
    const auto [lo, hi] = scan (mixed, 0, kFrames);
    EXPECT_EQ (whole->peak(), std::max (-lo, hi));

    for (int stopAt = 1; stopAt <= kLooks; ++stopAt)
    {
        SCOPED_TRACE (stopAt);
        looks = 0;
        EXPECT_EQ (SampleWave::fromMono (left.data(), kFrames, 48000.0, [&looks, stopAt] { return ++looks >= stopAt; }), nullptr);
        EXPECT_EQ (looks, stopAt) << "looked on after the request";
    }
}

TEST (SampleWave, ALongSoundsMemoryGoesBackOffTheThreadThatLetsGoLast)
{
    // The window lets go of a replaced take's wave on the message thread: the
    // free of a long one must not be that thread's work.
    ZIB_REQUIRE_REALTIME_GUARD();
    const std::vector<float> source (zib::dsp::BufferReleaser::kLaterFromBytes / sizeof (float) * 2, 0.25f);
    zib::test::expectOnlyShortSoundsFreedHere ([&source] (int frames) {
        auto wave = SampleWave::fromMono (source.data(), frames, 192000.0);
        ASSERT_NE (wave, nullptr);
    });
}
