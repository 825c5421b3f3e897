// A distortion whose controls have settled runs whole stretches at once (the
// overdrive's curve four samples at a time); every block size must still give
// exactly what per-sample processing gives, including input loud enough to
// saturate the curve, near-silence the state flushing cleans up, and a drive
// change that glides and settles again.

#include "dsp/Distortion.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using zib::test::sameBits;

using namespace zib::dsp;

constexpr float kRate = 48000.0f;
constexpr int kSettle = 20000; // long enough for the glides to come to rest

// Noise whose loudness sweeps from near silence to far past full scale.
std::vector<float> sweptNoise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const float loudness = std::pow (10.0f, -12.0f + 14.0f * static_cast<float> (i % 4000) / 4000.0f);
        v[static_cast<size_t> (i)] = d (rng) * loudness;
    }
    return v;
}

struct Case
{
    DistortionStyle style;
    float drive, mix;
    int block;
};
} // namespace

TEST (DistortionSettled, BlocksOfEverySizeMatchPerSampleProcessing)
{
    const Case cases[] = {
        { DistortionStyle::Overdrive, 1.5f, 0.7f, 1 },   { DistortionStyle::Overdrive, 1.5f, 0.7f, 3 },
        { DistortionStyle::Overdrive, 5.0f, 1.0f, 4 },   { DistortionStyle::Overdrive, 0.3f, 1.0f, 7 },
        { DistortionStyle::Overdrive, 2.5f, 0.5f, 32 },  { DistortionStyle::Overdrive, 4.0f, 1.0f, 64 },
        { DistortionStyle::Overdrive, 2.0f, 0.9f, 131 }, { DistortionStyle::Overdrive, 1.0f, 1.0f, 512 },
        { DistortionStyle::SoftClip, 2.0f, 0.8f, 33 },   { DistortionStyle::HardClip, 2.0f, 0.8f, 33 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << distortionStyleLabel (c.style) << " drive " << c.drive << " block " << c.block);
        Distortion ref;
        ref.style = c.style;
        ref.prepare (kRate);
        ref.setDrive (c.drive);
        ref.setMix (c.mix);
        ref.setLevel (0.8f);
        const auto warmUp = sweptNoise (kSettle, 11);
        for (const float x : warmUp)
            ref.process (x);

        Distortion blocked = ref;
        const int total = 24000;
        auto expected = sweptNoise (total, 5);
        auto actual = expected;
        for (int start = 0; start < total; start += c.block)
        {
            const int n = std::min (c.block, total - start);
            if (start <= total / 2 && total / 2 < start + n)
                for (Distortion* d : { &ref, &blocked })
                    d->setDrive (c.drive * 0.5f); // glides, then settles again
            for (int i = start; i < start + n; ++i)
                expected[static_cast<size_t> (i)] = ref.process (expected[static_cast<size_t> (i)]);
            blocked.processBlock (actual.data() + start, n);
        }
        EXPECT_TRUE (sameBits (expected, actual));
        EXPECT_EQ (ref.odLowpass, blocked.odLowpass);
        EXPECT_EQ (ref.odPrevInput, blocked.odPrevInput);
    }
}
