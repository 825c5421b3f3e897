#include "dsp/PreviewPlayer.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using zib::dsp::SamplePreview;

namespace
{
// Renders a stereo block of silence plus the preview; returns the left channel
// after checking that the right one carries the same signal.
std::vector<float> renderBlock (SamplePreview& p, int n)
{
    std::vector<float> left (static_cast<std::size_t> (n), 0.0f), right (static_cast<std::size_t> (n), 0.0f);
    float* channels[] = { left.data(), right.data() };
    p.render (channels, 2, n);
    EXPECT_EQ (left, right);
    return left;
}

std::vector<float> renderMany (SamplePreview& p, int total, int block)
{
    std::vector<float> out;
    for (int done = 0; done < total; done += block)
    {
        const auto part = renderBlock (p, std::min (block, total - done));
        out.insert (out.end(), part.begin(), part.end());
    }
    return out;
}

std::size_t countNonZero (const std::vector<float>& x)
{
    std::size_t n = 0;
    for (float v : x)
        n += v != 0.0f ? 1u : 0u;
    return n;
}

constexpr int kFadeSamples = 192; // 4 ms at 48 kHz
} // namespace

TEST (SamplePreview, PlaysToTheLastFrameWithAFadeIn)
{
    SamplePreview p;
    p.prepare (48000.0f);
    p.play (std::vector<float> (500, 1.0f), 48000.0f);
    EXPECT_TRUE (p.hasSound());
    const auto out = renderMany (p, 1000, 128);
    for (int i = 0; i < 499; ++i)
        ASSERT_NEAR (out[static_cast<std::size_t> (i)], std::min ((i + 1) / static_cast<float> (kFadeSamples), 1.0f), 1e-5f) << i;
    EXPECT_EQ (countNonZero (out), 499u); // sounds until the position reaches n - 1
    EXPECT_FALSE (p.hasSound());
    EXPECT_EQ (p.currentProgress(), 0.0f);
    EXPECT_NE (p.retired.load(), nullptr); // waits for the next play or stop
    p.freeRetired();
    EXPECT_EQ (p.retired.load(), nullptr);

    // One frame ends at once and sounds nothing.
    p.play ({ 0.7f }, 48000.0f);
    EXPECT_EQ (countNonZero (renderBlock (p, 64)), 0u);
    EXPECT_FALSE (p.hasSound());

    // An empty buffer is accepted and silences the preview.
    p.play ({}, 48000.0f);
    EXPECT_FALSE (p.hasSound());
    EXPECT_EQ (countNonZero (renderBlock (p, 64)), 0u);
}

TEST (SamplePreview, RateRatioAndProgress)
{
    SamplePreview p;
    p.prepare (48000.0f);
    std::vector<float> ramp (1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i);
    p.play (ramp, 24000.0f);
    const auto out = renderBlock (p, 400);
    EXPECT_EQ (p.step, 0.5);
    // Past the fade-in: frame value = half the sample index.
    for (int i = 200; i < 400; ++i)
        EXPECT_NEAR (out[static_cast<std::size_t> (i)], 0.5f * i, 1e-3f) << i;
    EXPECT_NEAR (p.currentProgress(), 200.0f / 1000.0f, 1e-6f);

    SamplePreview q;
    q.prepare (0.0f); // 0 means 48 kHz
    q.play ({ 1, 1, 1 }, -5.0f);
    renderBlock (q, 1);
    EXPECT_EQ (q.current->sampleRate, 48000.0f);
    EXPECT_EQ (q.step, 1.0);
}

TEST (SamplePreview, NewPlayFadesTheOldSoundOutFirst)
{
    for (const int block : { 512, 32 })
    {
        SamplePreview p;
        p.prepare (48000.0f);
        p.play (std::vector<float> (48000, 1.0f), 48000.0f);
        renderMany (p, 1024, block);
        p.play (std::vector<float> (48000, -1.0f), 48000.0f);
        const auto out = renderMany (p, 1024, block);
        // 192 samples fade the old sound out (float steps may leave one more
        // at a level near 0), then the new one fades in over 192.
        for (int i = 0; i < kFadeSamples; ++i)
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], (kFadeSamples - 1 - i) / static_cast<float> (kFadeSamples), 1e-4f)
                << "block " << block << " sample " << i;
        std::size_t start = 0;
        while (start < out.size() && out[start] >= 0.0f)
            ++start;
        EXPECT_GE (start, static_cast<std::size_t> (kFadeSamples));
        EXPECT_LE (start, static_cast<std::size_t> (kFadeSamples + 1));
        for (int i = 0; i < kFadeSamples; ++i)
            ASSERT_NEAR (out[start + static_cast<std::size_t> (i)], -(i + 1) / static_cast<float> (kFadeSamples), 1e-4f)
                << "block " << block << " sample " << start + static_cast<std::size_t> (i);
        EXPECT_TRUE (p.hasSound());
    }
}

TEST (SamplePreview, StopFadesOutEvenInShortBlocks)
{
    for (const int block : { 512, 32, 7 })
    {
        SamplePreview p;
        p.prepare (48000.0f);
        p.play (std::vector<float> (48000, 1.0f), 48000.0f);
        renderMany (p, 512, block);
        p.stop();
        EXPECT_TRUE (p.hasSound()); // still fading
        std::vector<float> out;
        bool reportedDuringFade = true;
        for (int done = 0; done < 512; done += block)
        {
            const auto part = renderBlock (p, block);
            out.insert (out.end(), part.begin(), part.end());
            if (static_cast<int> (out.size()) < kFadeSamples - block)
                reportedDuringFade = reportedDuringFade && p.hasSound();
        }
        EXPECT_TRUE (reportedDuringFade) << block;
        for (int i = 0; i < kFadeSamples; ++i)
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], (kFadeSamples - 1 - i) / static_cast<float> (kFadeSamples), 1e-4f)
                << "block " << block << " sample " << i;
        for (std::size_t i = kFadeSamples; i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.0f);
        EXPECT_FALSE (p.hasSound()) << block;
        EXPECT_EQ (p.current, nullptr);
    }
}

TEST (SamplePreview, StopBeforeTheSoundWasTakenEndsIt)
{
    SamplePreview p;
    p.prepare (48000.0f);
    p.play (std::vector<float> (1000, 1.0f), 48000.0f);
    p.stop();
    EXPECT_EQ (p.pending.load(), nullptr);
    EXPECT_EQ (countNonZero (renderBlock (p, 256)), 0u);
    EXPECT_FALSE (p.hasSound());
}

TEST (SamplePreview, WaitsForAudioUntilABlockTakesTheSound)
{
    SamplePreview p;
    p.prepare (48000.0f);
    EXPECT_FALSE (p.waitingForAudio());
    p.play (std::vector<float> (1000, 1.0f), 48000.0f);
    EXPECT_TRUE (p.waitingForAudio()) << "no block has run";
    renderBlock (p, 64);
    EXPECT_FALSE (p.waitingForAudio());
    EXPECT_TRUE (p.hasSound());

    p.play (std::vector<float> (1000, 1.0f), 48000.0f);
    EXPECT_TRUE (p.waitingForAudio());
    p.stop();
    EXPECT_FALSE (p.waitingForAudio()) << "a stop takes it back";
}

TEST (SamplePreview, VolumeClampsAndGlides)
{
    SamplePreview p;
    p.prepare (48000.0f);
    p.setVolume (3.0f);
    EXPECT_EQ (p.volume.load(), 2.0f);
    p.setVolume (-1.0f);
    EXPECT_EQ (p.volume.load(), 0.0f);
    p.setVolume (1.0f);
    p.prepare (48000.0f); // lands the glide on the current volume
    p.play (std::vector<float> (96000, 1.0f), 48000.0f);
    renderBlock (p, 1000);
    p.setVolume (2.0f);
    const auto out = renderBlock (p, 4000);
    const float coef = 1.0f - std::exp (-1.0f / 384.0f); // 8 ms stages
    float stage1 = 1.0f, smoothed = 1.0f;
    for (int i = 0; i < 4000; ++i)
    {
        stage1 += (2.0f - stage1) * coef;
        smoothed += (stage1 - smoothed) * coef;
        ASSERT_NEAR (out[static_cast<std::size_t> (i)], smoothed, 1e-4f) << i;
    }
    EXPECT_GT (out[383], 1.2f);
    EXPECT_LT (out[383], 1.35f); // two stages lag behind a single 8 ms step
    // The glide lands on the volume exactly instead of stalling just short of it.
    renderBlock (p, 24000);
    EXPECT_EQ (p.volumeSmoothed, 2.0f);
    EXPECT_EQ (p.volumeStage1, 2.0f);
}

TEST (SamplePreview, FinishedReportNeverHidesANewerPlay)
{
    SamplePreview p;
    p.prepare (48000.0f);
    p.play (std::vector<float> (10, 1.0f), 48000.0f);
    renderBlock (p, 4); // the short sound is current
    // A newer play has published its sound but not yet handed over its buffer
    // when the audio thread finds the old sound finished.
    const auto newer = (p.soundState.load() & ~1u) + 2u;
    p.soundState.store (newer | 1u);
    renderBlock (p, 64);
    EXPECT_TRUE (p.hasSound());
    // Once that sound ends the report clears as usual.
    auto* buffer = new SamplePreview::Buffer { std::vector<float> (50, 1.0f), 48000.0f, newer >> 1 };
    delete p.pending.exchange (buffer);
    renderBlock (p, 256);
    EXPECT_FALSE (p.hasSound());
}

TEST (SamplePreview, RendersWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    SamplePreview p;
    p.prepare (44100.0f);
    p.play (std::vector<float> (20000, 0.5f), 22050.0f);
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    float* channels[] = { left.data(), right.data() };
    for (int block = 0; block < 12; ++block)
    {
        if (block == 4)
            p.play (std::vector<float> (300, 0.25f), 48000.0f); // allocation on the message side
        if (block == 8)
            p.stop();
        zib::test::RealtimeScope scope;
        p.render (channels, 2, 256);
        EXPECT_EQ (scope.counts().allocations, 0u);
        EXPECT_EQ (scope.counts().locks, 0u);
    }
}

// The message thread plays and stops while the audio thread renders. A play is
// never lost or reported as stopped while it waits or plays. Run it under
// ThreadSanitizer to check the hand-over itself.
TEST (SamplePreview, PlayAndStopFromAnotherThread)
{
    SamplePreview p;
    p.prepare (48000.0f);
    std::atomic<bool> done { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        std::vector<float> left (64, 0.0f), right (64, 0.0f);
        float* channels[] = { left.data(), right.data() };
        while (! done.load (std::memory_order_acquire))
        {
            p.render (channels, 2, 64);
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    });

    std::mt19937 random (7);
    int hiddenPlays = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round)
    {
        // A sound that ends at once, so the audio thread keeps reporting
        // "finished" while the next play arrives.
        p.play (std::vector<float> (1 + random() % 3, 0.1f), 48000.0f);
        // A short spin, not yields: on a busy machine each yield hands the
        // core away for a whole time slice, and the rounds took minutes.
        for (unsigned spin = random() % 2000; spin > 0; --spin)
            std::atomic_signal_fence (std::memory_order_seq_cst); // kept by the compiler
        if (round % 16 == 0)
            std::this_thread::yield(); // lets the audio thread in on a single core
        // Three frames at a millionth of a hertz last about 10^11 output
        // samples: the audio thread, which renders unpaced, cannot play them
        // out even while this thread is preempted for a time slice or more
        // (at 1 Hz, 96000 samples took it a few milliseconds on a busy machine).
        p.play (std::vector<float> (3, 0.2f), 1.0e-6f);
        if (! p.hasSound())
            ++hiddenPlays;
        p.setVolume (static_cast<float> (random() % 3));
        if (random() % 4 == 0)
            p.stop();
    }
    EXPECT_EQ (hiddenPlays, 0);

    // The last stop or sound ends, and the report follows.
    p.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (p.hasSound() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE (p.hasSound());
    done.store (true, std::memory_order_release);
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
