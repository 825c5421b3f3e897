// Filters run together in vector lanes (Filter::processBlocks) must give
// exactly what each gives alone through processBlock, the plain per-filter
// path: every output sample and every state field, for every type and
// style, any group size, block size and flush phase, with gliding members,
// blow-ups and tails decaying into the flush threshold; and so at every
// vector width the processor has.

#include "dsp/Filter.h"
#include "support/SampleCompare.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using zib::dsp::Filter;
using zib::dsp::FilterStyle;
using zib::dsp::FilterType;

namespace
{
using zib::test::sameBits;

constexpr FilterType kTypes[] = { FilterType::LowPass, FilterType::BandPass, FilterType::HighPass };
constexpr FilterStyle kStyles[] = { FilterStyle::Ladder, FilterStyle::DualStage, FilterStyle::Precision, FilterStyle::Smooth };

void expectSameState (const Filter& a, const Filter& b)
{
    EXPECT_TRUE (sameBits (a.ic1, b.ic1) && sameBits (a.ic2, b.ic2) && sameBits (a.ic1b, b.ic1b)
                 && sameBits (a.ic2b, b.ic2b) && sameBits (a.ic1c, b.ic1c) && sameBits (a.ic2c, b.ic2c));
    EXPECT_TRUE (sameBits (a.low2, b.low2) && sameBits (a.band2, b.band2) && sameBits (a.high2, b.high2));
    EXPECT_EQ (a.running, b.running);
    EXPECT_TRUE (sameBits (a.cutoff, b.cutoff) && sameBits (a.resonance, b.resonance));
}

enum class Input
{
    LoudNoise,    // drives the limiter and the band-pass saturation
    DecayingTail, // a burst, then silence: states fall through the flush threshold
    BlowUp,       // one lane gets an infinite sample mid-block
};

struct Group
{
    std::vector<Filter> grouped, alone;
    std::vector<std::vector<float>> inGroup, inAlone;

    Group (int size, FilterType type, FilterStyle style, bool someGliding, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> cutoff (40.0f, 15000.0f), q (0.3f, 12.0f), noise (-1.0f, 1.0f);
        std::uniform_int_distribution<int> warmup (1, 40);
        for (int l = 0; l < size; ++l)
        {
            Filter f;
            f.type = type;
            f.style = style;
            f.prepare (48000.0f);
            f.setCutoff (cutoff (rng));
            f.setResonance (q (rng));
            // A different number of samples each so flushes fall on different phases.
            for (int i = warmup (rng); i > 0; --i)
                f.process (0.3f * noise (rng));
            for (int i = 0; i < 2000; ++i) // settles
                f.process (0.3f * noise (rng));
            if (someGliding && l % 3 == 1)
                f.setCutoff (cutoff (rng)); // still gliding when the group runs
            if (l % 4 == 3)
                f.style = kStyles[(static_cast<int> (style) + 1) % 4]; // a pending style change crossfades
            grouped.push_back (f);
        }
        alone = grouped;
    }
};

std::vector<float> inputFor (Input kind, int lane, int frames, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
    {
        float v = 0.0f;
        switch (kind)
        {
            case Input::LoudNoise: v = 2.5f * noise (rng); break;
            case Input::DecayingTail: v = i < 40 ? noise (rng) : 0.0f; break;
            case Input::BlowUp: v = noise (rng); break;
        }
        x[static_cast<size_t> (i)] = v;
    }
    if (kind == Input::BlowUp && lane % 2 == 0)
        x[static_cast<size_t> (frames / 3 + lane)] = std::numeric_limits<float>::infinity();
    return x;
}
} // namespace

// Each case runs the group kernel at one width.
class FilterGroup : public zib::test::AtEachVectorWidth
{
};
ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (FilterGroup);

TEST_P (FilterGroup, MatchesEachFilterAloneBitForBit)
{
    struct Case
    {
        int size, block;
        Input input;
        bool someGliding;
    };
    const Case cases[] = {
        { 2, 64, Input::LoudNoise, false },   { 8, 64, Input::LoudNoise, false },  { 5, 7, Input::LoudNoise, true },
        { 13, 128, Input::LoudNoise, true },  { 32, 32, Input::LoudNoise, false }, { 9, 512, Input::LoudNoise, true },
        { 8, 100, Input::DecayingTail, false }, { 3, 1, Input::DecayingTail, false }, { 8, 64, Input::BlowUp, false },
        { 11, 33, Input::BlowUp, true },
    };
    std::mt19937 rng (7);
    for (auto type : kTypes)
        for (auto style : kStyles)
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << filterTypeLabel (type) << " / " << filterStyleLabel (style) << ", "
                                                 << c.size << " filters, block " << c.block << ", input "
                                                 << static_cast<int> (c.input));
                Group g (c.size, type, style, c.someGliding, rng);
                // The tail case runs long enough to reach the flush threshold.
                const int frames = c.input == Input::DecayingTail ? 48000 : 1500;
                std::vector<std::vector<float>> grouped, alone;
                for (int l = 0; l < c.size; ++l)
                    grouped.push_back (inputFor (c.input, l, frames, rng));
                alone = grouped;

                std::vector<Filter*> filters;
                std::vector<float*> buffers (static_cast<size_t> (c.size));
                for (auto& f : g.grouped)
                    filters.push_back (&f);
                for (int start = 0; start < frames; start += c.block)
                {
                    const int n = std::min (c.block, frames - start);
                    for (int l = 0; l < c.size; ++l)
                        buffers[static_cast<size_t> (l)] = grouped[static_cast<size_t> (l)].data() + start;
                    Filter::processBlocks (filters.data(), buffers.data(), c.size, n);
                    for (int l = 0; l < c.size; ++l)
                        g.alone[static_cast<size_t> (l)].processBlock (alone[static_cast<size_t> (l)].data() + start, n);
                }

                for (int l = 0; l < c.size; ++l)
                {
                    SCOPED_TRACE (testing::Message() << "lane " << l);
                    const auto& a = grouped[static_cast<size_t> (l)];
                    const auto& b = alone[static_cast<size_t> (l)];
                    int firstDiff = -1;
                    for (int i = 0; i < frames && firstDiff < 0; ++i)
                        if (! sameBits (a[static_cast<size_t> (i)], b[static_cast<size_t> (i)]))
                            firstDiff = i;
                    EXPECT_EQ (firstDiff, -1);
                    expectSameState (g.grouped[static_cast<size_t> (l)], g.alone[static_cast<size_t> (l)]);
                }
                if (c.input == Input::DecayingTail)
                {
                    int flushed = 0;
                    for (const auto& f : g.grouped)
                        flushed += f.ic1 == 0.0 && f.ic2 == 0.0 ? 1 : 0;
                    EXPECT_GT (flushed, 0) << "no tail reached the flush threshold";
                }
            }
}

TEST_P (FilterGroup, SkipsMissingBuffersAndEmptyBlocks)
{
    Filter a, b;
    a.prepare (48000.0f);
    b.prepare (48000.0f);
    Filter* filters[] = { &a, &b };
    std::vector<float> x (64, 0.5f);
    float* buffers[] = { x.data(), nullptr };
    Filter::processBlocks (filters, buffers, 2, 0);
    EXPECT_FALSE (a.running);
    Filter::processBlocks (filters, buffers, 2, 64);
    EXPECT_TRUE (a.running);
    EXPECT_FALSE (b.running);
}

// The grouped limiter computes the exponential of its tanh itself; a slow
// ramp through a nearly transparent low-pass walks the limiter's whole curve
// (series, exponential and saturated parts) in small steps.
TEST_P (FilterGroup, LimiterCurveMatchesAloneAcrossItsRange)
{
    constexpr int kLanes = Filter::kGroupLanes;
    constexpr int kFrames = 120000;
    std::vector<Filter> grouped (kLanes), alone;
    for (int l = 0; l < kLanes; ++l)
    {
        auto& f = grouped[static_cast<size_t> (l)];
        f.type = FilterType::LowPass;
        f.style = l % 2 == 0 ? FilterStyle::DualStage : FilterStyle::Precision;
        f.prepare (48000.0f);
        f.setCutoff (20000.0f);
        f.setResonance (0.7f);
        for (int i = 0; i < 500; ++i)
            f.process (0.0f);
    }
    alone = grouped;
    std::vector<std::vector<float>> a (kLanes), b;
    for (int l = 0; l < kLanes; ++l)
        for (int i = 0; i < kFrames; ++i)
        {
            // Up to 11 (past the saturated end), each lane offset by a fraction of a step.
            const float ramp = 11.0f * (static_cast<float> (i) + static_cast<float> (l) / kLanes) / kFrames;
            a[static_cast<size_t> (l)].push_back (l % 2 == 0 ? ramp : -ramp);
        }
    b = a;
    std::vector<Filter*> filters;
    std::vector<float*> buffers;
    for (int l = 0; l < kLanes; ++l)
    {
        filters.push_back (&grouped[static_cast<size_t> (l)]);
        buffers.push_back (a[static_cast<size_t> (l)].data());
    }
    Filter::processBlocks (filters.data(), buffers.data(), kLanes, kFrames);
    int limited = 0;
    for (int l = 0; l < kLanes; ++l)
    {
        alone[static_cast<size_t> (l)].processBlock (b[static_cast<size_t> (l)].data(), kFrames);
        int firstDiff = -1;
        for (int i = 0; i < kFrames && firstDiff < 0; ++i)
        {
            const float x = a[static_cast<size_t> (l)][static_cast<size_t> (i)];
            const float y = b[static_cast<size_t> (l)][static_cast<size_t> (i)];
            if (! sameBits (x, y))
                firstDiff = i;
            limited += std::fabs (y) > Filter::kLimiterKnee ? 1 : 0;
        }
        EXPECT_EQ (firstDiff, -1) << "lane " << l;
    }
    EXPECT_GT (limited, kLanes * kFrames / 2) << "the ramp drives the limiter";
}
