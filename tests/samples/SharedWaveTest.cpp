// A wave of frames other holders share: it summarises them where they are,
// keeps them alive without a copy, and lets their owner free them when it is
// their last holder.

#include "ui/samples/SampleWave.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using zib::ui::SampleWave;

namespace
{
// A decaying sine less a small cosine. Frame 0 is not silent: the sine is 0 and the cosine 1, so
// it is -0.04, and the one-frame case below therefore has a negative minimum and a maximum clamped
// to 0.
std::vector<float> testSignal (int n)
{
    std::vector<float> v (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t> (i)] = 0.7f * std::exp (-i / 700.0f) * std::sin (i * 0.043f) - 0.04f * std::cos (i * 0.61f);
    return v;
}

// Frames whose owner counts the times it freed them.
SampleWave::SharedFrames owned (std::vector<float> frames, int& frees)
{
    // The deleter holds the counter by reference, so frees must outlive the last holder. The tests
    // declare it ahead of the frames and the wave, which are then destroyed first.
    return SampleWave::SharedFrames (new std::vector<float> (std::move (frames)), [&frees] (const std::vector<float>* held) {
        ++frees;
        delete held;
    });
}

TEST (SharedWave, SummarisesTheFramesWhereTheyAre)
{
    // Lengths around block boundaries.
    for (const int frames :
         { 1, SampleWave::kBlockSize - 1, SampleWave::kBlockSize, SampleWave::kBlockSize + 1, 5 * SampleWave::kBlockSize + 17 })
    {
        SCOPED_TRACE (frames);
        const auto signal = testSignal (frames);
        int frees = 0;
        const auto shared = owned (signal, frees);
        const auto wave = SampleWave::fromShared (shared, 44100.0);
        ASSERT_NE (wave, nullptr);
        // Compares addresses, since equal contents would also pass for a copy.
        EXPECT_EQ (&wave->frames(), shared.get()) << "a copy, not the frames";
        EXPECT_EQ (wave->numFrames(), frames);
        EXPECT_DOUBLE_EQ (wave->sampleRate(), 44100.0);

        // Each block's extremes from a plain scan, clamped to 0 as the table is.
        const auto blocks = static_cast<std::size_t> ((frames + SampleWave::kBlockSize - 1) / SampleWave::kBlockSize);
        // The count rounds up: with blocks of 256 frames, 257 frames give 2 blocks, and 5 * 256 +
        // 17 = 1297 frames give 6.
        ASSERT_EQ (wave->blockMinima().size(), blocks);
        ASSERT_EQ (wave->blockMaxima().size(), blocks);
        float peak = 0.0f;
        for (std::size_t b = 0; b < blocks; ++b)
        {
            const auto first = signal.begin() + static_cast<std::ptrdiff_t> (b * SampleWave::kBlockSize);
            // The last block may be short, so its end is held at the end of the signal.
            const auto last =
                signal.begin() + static_cast<std::ptrdiff_t> (std::min<std::size_t> ((b + 1) * SampleWave::kBlockSize, signal.size()));
            const auto [lo, hi] = std::minmax_element (first, last);
            EXPECT_FLOAT_EQ (wave->blockMinima()[b], std::min (*lo, 0.0f)) << "block " << b;
            EXPECT_FLOAT_EQ (wave->blockMaxima()[b], std::max (*hi, 0.0f)) << "block " << b;
            // Takes the unclamped extremes. For the single frame of -0.04 both are -0.04, and the
            // peak becomes 0.04.
            peak = std::max ({ peak, -*lo, *hi });
        }
        EXPECT_FLOAT_EQ (wave->peak(), peak);
        float lo = 0.0f, hi = 0.0f;
        wave->range (0, frames, lo, hi);
        EXPECT_FLOAT_EQ (std::max (-lo, hi), peak);
    }
}

TEST (SharedWave, NoFramesGiveAnEmptySummaryThatKeepsItsRate)
{
    int frees = 0;
    // Two ways to have no frames: a null pointer, and an owner that holds an empty vector.
    for (const auto& frames : { SampleWave::SharedFrames(), owned ({}, frees) })
    {
        const auto wave = SampleWave::fromShared (frames, 96000.0);
        ASSERT_NE (wave, nullptr);
        EXPECT_EQ (wave->numFrames(), 0);
        EXPECT_TRUE (wave->blockMinima().empty());
        EXPECT_DOUBLE_EQ (wave->sampleRate(), 96000.0);
        EXPECT_FLOAT_EQ (wave->displayGain(), 1.0f);
    }
    EXPECT_DOUBLE_EQ (SampleWave::fromShared (nullptr, 0.0)->sampleRate(), SampleWave::kDefaultRate);
}

TEST (SharedWave, KeepsTheFramesAliveAndTheirOwnerFreesThemAfterItsLastHolder)
{
    int frees = 0;
    auto frames = owned (testSignal (4096), frees);
    // Taken before the reset, to show afterwards that the wave still reads the same storage.
    const float* data = frames->data();
    auto wave = SampleWave::fromShared (frames, 48000.0);
    // Leaves the wave as the only holder.
    frames.reset();
    EXPECT_EQ (frees, 0) << "freed while the wave held them";
    EXPECT_EQ (wave->frames().data(), data);
    float lo = 0.0f, hi = 0.0f;
    wave->range (0, 4096, lo, hi);
    EXPECT_GT (hi, 0.5f);

    wave.reset();
    EXPECT_EQ (frees, 1) << "the owner's free, once, with the wave";
}

TEST (SharedWave, AllocatesOnlyItsTable)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    // 960,000 frames are 3,840,000 bytes, and their 3,750 blocks need a table of 30,000 bytes. The
    // limit of 120,000 bytes leaves the table room but not a copy.
    constexpr int kFrames = 48000 * 20;
    int frees = 0;
    const auto frames = owned (testSignal (kFrames), frees);
    // Starts only after the frames exist, so that their own allocation is not counted.
    const zib::test::HeapWatch heap;
    const auto wave = SampleWave::fromShared (frames, 48000.0);
    // Two floats per block of 256 frames, and the wave itself.
    EXPECT_LT (heap.allocatedBytes(), kFrames * sizeof (float) / 32) << "the frames were copied";
}
} // namespace
