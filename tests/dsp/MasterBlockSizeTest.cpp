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
