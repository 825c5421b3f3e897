// The master chain works through a block in stages; how the host cuts the
// stream into blocks must not change a single output sample or reading.

#include "MasterChainFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
using namespace zib::test::master;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.9f, 0.9f);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = d (rng);
    return v;
}
} // namespace

TEST (MasterBlockSize, OutputAndReadingsDoNotDependOnTheBlockSize)
{
    zib::dsp::MasterCompSettings s;
    s.enabled = s.bassMono = s.multibandEnabled = s.glueEnabled = s.saturationEnabled = s.autoGain = true;
    s.bandThreshold[0] = s.bandThreshold[1] = s.bandThreshold[2] = -24.0f;
    s.glueThreshold = -18.0f;
    s.glueRelease = 0.3f; // a fixed release: the automatic one is re-read per block
    s.saturationMode = zib::dsp::SaturationMode::Tube;
    s.width = 1.3f;

    struct Case
    {
        bool stereo;
        int block;
    };
    const Case cases[] = { { true, 200 }, { true, 64 }, { true, 1000 }, { false, 200 }, { false, 77 } };
    constexpr int kLength = 4000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.block);
        auto perSample = makeComp (s), blocked = makeComp (s);
        auto leftA = noise (kLength, 1), rightA = noise (kLength, 2);
        auto leftB = leftA, rightB = rightA;
        run (*perSample, leftA, c.stereo ? &rightA : nullptr, 1);
        run (*blocked, leftB, c.stereo ? &rightB : nullptr, c.block);
        EXPECT_EQ (std::memcmp (leftA.data(), leftB.data(), sizeof (float) * kLength), 0);
        EXPECT_EQ (std::memcmp (rightA.data(), rightB.data(), sizeof (float) * kLength), 0);
        const auto ra = perSample->readings(), rb = blocked->readings();
        EXPECT_EQ (std::memcmp (&ra, &rb, sizeof (ra)), 0);
    }
}

// Stretches whose saturation is heard at a steady drive run their curve in
// one pass; a drive glide or the mix coming to rest hands the rest of the
// stretch to the per-sample path. Block by block or sample by sample, the
// output must be the same through drive moves and the saturation switching
// off and on, for every curve.
TEST (MasterBlockSize, SaturationPassesMatchPerSampleThroughDriveAndMixChanges)
{
    for (const auto mode : { zib::dsp::SaturationMode::Console, zib::dsp::SaturationMode::Tape, zib::dsp::SaturationMode::Tube })
        for (const bool stereo : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "mode " << static_cast<int> (mode) << (stereo ? " stereo" : " mono"));
            zib::dsp::MasterCompSettings s;
            s.enabled = s.saturationEnabled = true;
            s.saturationMode = mode;
            s.saturationDrive = 12.0f;
            auto perSample = makeComp (s), blocked = makeComp (s);
            constexpr int kLength = 12000;
            auto leftA = noise (kLength, 3), rightA = noise (kLength, 4);
            auto leftB = leftA, rightB = rightA;
            // Changes at sample 2000 (drive), 5000 (off) and 8000 (on again).
            for (int start = 0; start < kLength; start += 500)
            {
                for (auto* comp : { perSample.get(), blocked.get() })
                {
                    if (start == 2000)
                        comp->setDrive (3.0f);
                    if (start == 5000)
                        comp->setSaturationEnabled (false);
                    if (start == 8000)
                        comp->setSaturationEnabled (true);
                }
                for (int i = start; i < start + 500; ++i)
                    perSample->process (leftA.data() + i, stereo ? rightA.data() + i : nullptr, 1);
                blocked->process (leftB.data() + start, stereo ? rightB.data() + start : nullptr, 500);
            }
            EXPECT_EQ (std::memcmp (leftA.data(), leftB.data(), sizeof (float) * kLength), 0);
            EXPECT_EQ (std::memcmp (rightA.data(), rightB.data(), sizeof (float) * kLength), 0);
        }
}
