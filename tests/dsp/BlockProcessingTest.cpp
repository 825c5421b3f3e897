// The block entry points of the filter and the distortion take shortcuts
// once their controls settle; they must give exactly what per-sample
// processing gives, through glides, type changes and blown-up input, at
// every vector width the processor has.

#include "dsp/Distortion.h"
#include "dsp/Filter.h"
#include "support/SampleCompare.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using zib::test::sameBits;

using namespace zib::dsp;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 96;
// At 48 kHz a block of 96 samples lasts 2 ms, so the twelve of them cover 1152 samples, or 24 ms.
// Changes made before block 2 or block 5 thus leave several blocks after them to be compared.
constexpr int kBlocks = 12;

// The seed fixes the sequence, so a mismatch shows up again on the next run, and different seeds
// give paired filters unrelated inputs.
std::vector<float> noise (int n, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = d (rng);
    return v;
}

struct FilterSetup
{
    FilterType type;
    FilterStyle style;
    float cutoff, resonance;
};

Filter makeFilter (const FilterSetup& s)
{
    Filter f;
    f.type = s.type;
    f.style = s.style;
    f.prepare (kRate);
    f.setGlideTimeMs (20.0f);
    f.setCutoff (s.cutoff);
    f.setResonance (s.resonance);
    return f;
}

// Between blocks: a cutoff move before block 2 and a type change before
// block 5; the cases add a non-finite sample inside block 8.
constexpr int kPoisonBlock = 8;
// Together with the block number this picks sample 8 * 96 + 17 = 785. It lies inside the block,
// with good samples before and after it, and 17 is no multiple of 4, 8 or 16.
constexpr int kPoisonOffset = 17;

// Must be called once per block on every copy of a filter, before any of them processes that
// block; otherwise the copies would change on different samples. The cutoff is halved from each
// filter's own target, for example 900 to 450 Hz.
void betweenBlocks (int block, Filter& f)
{
    if (block == 2)
        f.setCutoff (f.targetCutoff * 0.5f);
    // High pass turns into low pass and everything else into high pass, so the type really changes
    // in every case. A low pass paired with a band pass has the same type as its partner from here
    // on.
    if (block == 5)
        f.type = f.type == FilterType::HighPass ? FilterType::LowPass : FilterType::HighPass;
}
} // namespace

class BlockProcessing : public zib::test::AtEachVectorWidth
{
};
// GoogleTest runs a TEST_P body only for the parameters its suite is instantiated with, so the
// tests below depend on this line.
ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (BlockProcessing);

// Three copies of each filter get the same input and changes: one goes sample by sample as the
// reference, one through processBlock, and one through processBlockPair with its partner. Outputs
// and some of the filters' state must then agree.
TEST_P (BlockProcessing, FilterBlocksAndPairsMatchPerSampleProcessing)
{
    struct Case
    {
        FilterSetup a, b;
        bool poisonA, poisonB;
    };
    // The second and third cases poison one side only, so a blow-up in one filter of a pair must
    // leave the other's output as it was.
    const Case cases[] = {
        { { FilterType::LowPass, FilterStyle::Smooth, 900.0f, 0.7f }, { FilterType::LowPass, FilterStyle::Smooth, 3000.0f, 4.0f }, false, false },
        { { FilterType::BandPass, FilterStyle::Ladder, 1200.0f, 8.0f }, { FilterType::BandPass, FilterStyle::Precision, 500.0f, 2.0f }, true, false },
        { { FilterType::HighPass, FilterStyle::DualStage, 400.0f, 1.0f }, { FilterType::HighPass, FilterStyle::Smooth, 2000.0f, 12.0f }, false, true },
        // Different types or section counts take the separate path.
        { { FilterType::LowPass, FilterStyle::Ladder, 900.0f, 0.7f }, { FilterType::LowPass, FilterStyle::Smooth, 900.0f, 0.7f }, true, true },
        { { FilterType::LowPass, FilterStyle::Smooth, 900.0f, 0.7f }, { FilterType::BandPass, FilterStyle::Smooth, 900.0f, 0.7f }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.a.style) * 10 + static_cast<int> (c.b.style));
        const int n = kBlock * kBlocks;
        auto inA = noise (n, 1, 1.5f), inB = noise (n, 2, 1.5f);
        Filter refA = makeFilter (c.a), refB = makeFilter (c.b);
        // Copied before any sample is processed, so all three start from the same state.
        Filter blockA = refA, pairA = refA, blockB = refB, pairB = refB;
        std::vector<float> outRefA (inA), outRefB (inB), outBlockA (inA), outBlockB (inB), outPairA (inA), outPairB (inB);
        for (int block = 0; block < kBlocks; ++block)
        {
            const int start = block * kBlock;
            // All six filters change before the first of them runs this block, which puts the
            // change on the same sample in each.
            for (Filter* f : { &refA, &blockA, &pairA, &refB, &blockB, &pairB })
                betweenBlocks (block, *f);
            // The buffers are processed in place and still hold raw input from this block on, so
            // the NaN has to be written before the calls below.
            const auto poison = [start] (std::vector<float>& v) { v[static_cast<size_t> (start + kPoisonOffset)] = std::numeric_limits<float>::quiet_NaN(); };
            if (block == kPoisonBlock && c.poisonA)
                for (auto* v : { &outRefA, &outBlockA, &outPairA })
                    poison (*v);
            if (block == kPoisonBlock && c.poisonB)
                for (auto* v : { &outRefB, &outBlockB, &outPairB })
                    poison (*v);
            for (int i = start; i < start + kBlock; ++i)
            {
                outRefA[static_cast<size_t> (i)] = refA.process (outRefA[static_cast<size_t> (i)]);
                outRefB[static_cast<size_t> (i)] = refB.process (outRefB[static_cast<size_t> (i)]);
            }
            blockA.processBlock (outBlockA.data() + start, kBlock);
            blockB.processBlock (outBlockB.data() + start, kBlock);
            Filter::processBlockPair (pairA, outPairA.data() + start, pairB, outPairB.data() + start, kBlock);
        }
        EXPECT_TRUE (sameBits (outRefA, outBlockA));
        EXPECT_TRUE (sameBits (outRefB, outBlockB));
        EXPECT_TRUE (sameBits (outRefA, outPairA));
        EXPECT_TRUE (sameBits (outRefB, outPairB));
        // A difference left by the last samples would no longer reach the output, so state is
        // compared as well. NaN never equals itself, so a filter still holding one here fails too.
        EXPECT_EQ (refA.ic1, pairA.ic1);
        EXPECT_EQ (refB.ic2b, pairB.ic2b);
        EXPECT_EQ (refA.low2, blockA.low2);
    }
}

// Settled filters run a stretch's recursion first and its level and limiter
// after, in lanes; a stretch with a blow-up goes again sample by sample.
TEST_P (BlockProcessing, SettledFilterStretchesMatchPerSampleProcessing)
{
    const FilterType types[] = { FilterType::LowPass, FilterType::BandPass, FilterType::HighPass };
    const FilterStyle styles[] = { FilterStyle::Ladder, FilterStyle::DualStage, FilterStyle::Precision, FilterStyle::Smooth };
    for (const auto type : types)
        for (const auto style : styles)
            for (const int block : { 1, 7, 64, 100, 200 })
            {
                // Names the combination, since 3 types, 4 styles and 5 block sizes make 60 runs of
                // the same checks.
                SCOPED_TRACE (testing::Message() << filterTypeLabel (type) << " / " << filterStyleLabel (style)
                                                 << ", block " << block);
                Filter ref = makeFilter ({ type, style, 1500.0f, 6.0f });
                // 20000 samples are about 417 ms, over twenty times the 20 ms glide time. The copy
                // is taken afterwards, so both filters start settled and with equal state.
                for (int i = 0; i < 20000; ++i) // settles
                    ref.process (0.1f);
                Filter blocked = ref;
                // Loud enough for the limiter, with a NaN and an infinity mid-stretch.
                auto expected = noise (3000, 4, 3.0f);
                expected[1234] = std::numeric_limits<float>::quiet_NaN();
                expected[2222] = -std::numeric_limits<float>::infinity();
                // Must come before the reference loop, which overwrites its input with its output.
                auto actual = expected;
                for (auto& x : expected)
                    x = ref.process (x);
                // The last block is cut to what is left: with blocks of 7, 428 full ones reach
                // sample 2996 and the last takes 4.
                for (int start = 0; start < 3000; start += block)
                    blocked.processBlock (actual.data() + start, std::min (block, 3000 - start));
                EXPECT_TRUE (sameBits (expected, actual));
                EXPECT_EQ (ref.ic1, blocked.ic1);
                EXPECT_EQ (ref.ic2b, blocked.ic2b);
                EXPECT_EQ (ref.low2, blocked.low2);
            }
}

// One reference and one block-processed copy run each style through a bypass, a return to high
// drive and a change of style, and only their outputs are compared.
TEST_P (BlockProcessing, DistortionBlocksMatchPerSampleProcessing)
{
    const DistortionStyle styles[] = { DistortionStyle::SoftClip, DistortionStyle::HardClip, DistortionStyle::Overdrive,
                                       DistortionStyle::Foldback, DistortionStyle::BitCrusher };
    for (const auto style : styles)
    {
        SCOPED_TRACE (distortionStyleLabel (style));
        Distortion ref;
        ref.style = style;
        ref.prepare (kRate);
        ref.setDrive (1.5f);
        ref.setMix (0.7f);
        ref.setLevel (0.8f);
        Distortion blocked = ref;
        auto expected = noise (kBlock * kBlocks, 3, 1.0f);
        auto actual = expected;
        for (int block = 0; block < kBlocks; ++block)
        {
            for (Distortion* d : { &ref, &blocked })
            {
                // Zero drive holds for blocks 3 and 4, samples 288 to 479, so both entering and
                // leaving the bypass are covered.
                if (block == 3)
                    d->setDrive (0.0f); // the bypass
                if (block == 5)
                    d->setDrive (4.0f);
                // Hard clip goes to overdrive and the other styles to hard clip, so no style is
                // replaced by itself. The change falls on sample 672, two blocks after the drive
                // was raised.
                if (block == 7)
                    d->style = style == DistortionStyle::HardClip ? DistortionStyle::Overdrive : DistortionStyle::HardClip;
            }
            const int start = block * kBlock;
            for (int i = start; i < start + kBlock; ++i)
                expected[static_cast<size_t> (i)] = ref.process (expected[static_cast<size_t> (i)]);
            blocked.processBlock (actual.data() + start, kBlock);
        }
        EXPECT_TRUE (sameBits (expected, actual));
    }
}
