// processBlock runs settled stretches through kernels built for each vector
// width; at every width the processor has, each style must give bit for bit
// what per-sample process() gives, output and state alike: settled and
// gliding controls, style crossfades, bypass, loud and quiet input, tails
// decaying through the flush threshold, non-finite samples and a crusher
// whose hold shrinks under its counter.

#include "dsp/Distortion.h"
#include "support/SampleCompare.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using zib::dsp::Distortion;
using zib::dsp::DistortionStyle;

namespace
{
using zib::test::sameBits;

constexpr float kRate = 48000.0f;

// Every style, and a value outside the enum, which passes the gained input.
constexpr DistortionStyle kStyles[] = { DistortionStyle::SoftClip, DistortionStyle::HardClip, DistortionStyle::Overdrive,
                                        DistortionStyle::Foldback, DistortionStyle::BitCrusher,
                                        static_cast<DistortionStyle> (9) };

struct Settings
{
    float drive, mix, level;
};

constexpr Settings kSettings[] = {
    { 2.0f, 1.0f, 1.0f },
    { 0.02f, 0.6f, 0.8f }, // the wet share still fading in with the drive
    { 5.0f, 1.0f, 0.5f },
    { 0.0f, 1.0f, 0.7f }, // bypassed by the drive
    { 3.0f, 0.0f, 0.7f }, // bypassed by the mix
};

enum class Input
{
    Loud,      // noise sweeping from near silence to far past full scale
    Tail,      // a burst, then silence long enough for the states to flush
    NonFinite, // noise with NaN, infinities and an overflowing sample
};

std::vector<float> inputFor (Input kind, int frames, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> v (static_cast<size_t> (frames), 0.0f);
    for (int i = 0; i < frames; ++i)
    {
        const auto at = static_cast<size_t> (i);
        switch (kind)
        {
            case Input::Loud:
                v[at] = noise (rng) * std::pow (10.0f, -12.0f + 14.0f * static_cast<float> (i % 3000) / 3000.0f);
                break;
            case Input::Tail: v[at] = i < 1500 ? noise (rng) : (i < 1600 ? 1.0e-30f * noise (rng) : 0.0f); break;
            case Input::NonFinite: v[at] = 2.0f * noise (rng); break;
        }
    }
    if (kind == Input::NonFinite)
    {
        v[300] = std::numeric_limits<float>::quiet_NaN();
        v[2001] = std::numeric_limits<float>::infinity();
        v[2002] = -std::numeric_limits<float>::infinity();
        v[frames - 5] = 3.0e38f;
    }
    return v;
}

void expectSameState (const Distortion& a, const Distortion& b)
{
    EXPECT_TRUE (sameBits (a.odPrevInput, b.odPrevInput) && sameBits (a.odPrevShaped, b.odPrevShaped)
                 && sameBits (a.odDc, b.odDc) && sameBits (a.odLowpass, b.odLowpass)
                 && sameBits (a.odLowpassCoef, b.odLowpassCoef) && sameBits (a.odCoefDrive, b.odCoefDrive));
    EXPECT_TRUE (sameBits (a.crushHeld, b.crushHeld) && a.noiseState == b.noiseState && a.crushCounter == b.crushCounter);
    EXPECT_TRUE (sameBits (a.drive, b.drive) && sameBits (a.mix, b.mix) && sameBits (a.level, b.level)
                 && sameBits (a.fade, b.fade));
    EXPECT_EQ (a.prevStyle, b.prevStyle);
    EXPECT_EQ (a.fadeStyle, b.fadeStyle);
}

// Block sizes that leave every remainder of the vector loops.
constexpr int kBlocks[] = { 32, 1, 7, 64, 13, 512, 3, 16, 67, 8, 129, 4 };

// Runs one distortion per sample through process() and a copy of it in
// blocks through processBlock, changing both alike between blocks.
void expectBlocksMatchPerSampleProcessing (DistortionStyle style, const Settings& set, Input input, bool moving,
                                           std::mt19937& rng)
{
    constexpr int kFrames = 24000;
    Distortion ref;
    ref.style = style;
    ref.prepare (kRate);
    ref.setDrive (set.drive);
    ref.setMix (set.mix);
    ref.setLevel (set.level);
    Distortion blocked = ref;

    auto expected = inputFor (input, kFrames, rng);
    auto actual = expected;
    int start = 0;
    for (int b = 0; start < kFrames; ++b)
    {
        const int n = std::min (kBlocks[b % std::size (kBlocks)], kFrames - start);
        for (Distortion* d : { &ref, &blocked })
        {
            if (moving && b % 40 == 20)
            {
                // Glides that settle again, and now and then a crossfade to another style.
                d->setDrive (d->targetDrive > 1.0f ? 0.5f * d->targetDrive : d->targetDrive + 1.5f);
                d->setMix (d->targetMix > 0.5f ? 0.4f : 1.0f);
                d->setLevel (d->targetLevel > 0.5f ? 0.3f : 0.9f);
                if (b % 120 == 20)
                    d->style = kStyles[(static_cast<size_t> (d->style) + 2) % 5];
            }
            if (b % 40 == 30) // the crusher's counter perhaps past the new hold
                d->crushHold = d->crushHold == Distortion::kCrushHoldSamples ? 3 : Distortion::kCrushHoldSamples;
        }
        for (int i = start; i < start + n; ++i)
            expected[static_cast<size_t> (i)] = ref.process (expected[static_cast<size_t> (i)]);
        blocked.processBlock (actual.data() + start, n);
        start += n;
    }
    EXPECT_EQ (std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float)), 0);
    expectSameState (ref, blocked);
}

class DistortionWidths : public zib::test::AtEachVectorWidth
{
};

TEST_P (DistortionWidths, BlocksMatchPerSampleProcessingForEveryStyle)
{
    std::mt19937 rng (17);
    for (const auto style : kStyles)
        for (const auto& set : kSettings)
            for (const auto input : { Input::Loud, Input::Tail, Input::NonFinite })
                for (const bool moving : { false, true })
                {
                    SCOPED_TRACE (::testing::Message() << "style " << static_cast<int> (style) << " drive " << set.drive
                                                       << " mix " << set.mix << " input " << static_cast<int> (input)
                                                       << (moving ? " moving" : " settled"));
                    expectBlocksMatchPerSampleProcessing (style, set, input, moving, rng);
                }
}

ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (DistortionWidths);
} // namespace
