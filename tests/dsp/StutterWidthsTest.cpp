// The stutter runs its steady stretches (a held, settled repeat with no tail,
// no boundary and no countdown running out) a vector of frames at a time. At
// every width the processor has, it must give bit for bit what its own
// per-frame loop gives under the reference paths: every output sample, every field after
// every block and the captured memory, over captures and repeats, ramps,
// pitch up (reads past the slice, a rate run off to infinity) and down, both
// reverse modes, gate, decay down to nothing, both filter directions, mix,
// starts and stops due inside blocks, retriggers with fading tails, a slice
// across the end of the memory, one to three channels, blocks of 1 to 512
// frames and input holding NaNs, infinities and negative zeros.

#include "dsp/StutterEffect.h"
#include "support/ReferencePaths.h"
#include "support/SampleCompare.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zib::dsp
{
namespace
{
// Any NaN equals any NaN: which NaN comes out of two is up to operand order.
using zib::test::sameBitsOrBothNaN;

constexpr float kRate = 48000.0f;

struct Call
{
    int at;    // frame from which the next block's start makes the call
    int slice; // 0: stop
    int delay;
    int run = -1;
    int framesPerQuarter = 6000;
};

struct Case
{
    const char* name;
    stutter::Settings settings;
    std::vector<Call> calls;
    int frames;
};

stutter::Settings with (void (*change) (stutter::Settings&))
{
    stutter::Settings s;
    change (s);
    return s;
}

// An open run, a retrigger into a finite run that ends by itself (a tail,
// then the wet share fading out), a run released by a stop, and the quiet
// frames between them.
const std::vector<Call> kScript = {
    { 0, 1500, 37 },      { 9000, 700, 50, 8000 }, { 19500, 2000, 10 },
    { 23000, 900, 19 },   { 26000, 0, 33 },
};

std::vector<Case> cases()
{
    std::vector<Case> c = {
        { "plain", {}, kScript, 30000 },
        { "decay", with ([] (stutter::Settings& s) { s.decay = 0.3f; }), kScript, 30000 },
        { "gate", with ([] (stutter::Settings& s) { s.gate = 0.3f; s.decay = 0.5f; }), kScript, 30000 },
        { "pitchUp", with ([] (stutter::Settings& s) { s.pitch = 7.0f; }), kScript, 30000 },
        { "pitchDown", with ([] (stutter::Settings& s) { s.pitch = -5.0f; }), kScript, 30000 },
        { "ramp", with ([] (stutter::Settings& s) { s.ramp = 0.6f; s.pitch = -0.5f; }), kScript, 30000 },
        { "reverseOdd", with ([] (stutter::Settings& s) { s.reverse = 1; }), kScript, 30000 },
        { "reverseAllPitched", with ([] (stutter::Settings& s) { s.reverse = 2; s.pitch = 3.0f; }), kScript, 30000 },
        { "lowpass", with ([] (stutter::Settings& s) { s.filter = -0.8f; s.decay = 0.2f; }), kScript, 30000 },
        { "highpass", with ([] (stutter::Settings& s) { s.filter = 0.7f; s.mix = 0.6f; }), kScript, 30000 },
        { "mix", with ([] (stutter::Settings& s) { s.mix = 0.4f; s.gate = 0.8f; }), kScript, 30000 },
        // The shortest slices: the rate doubles each repeat until it is infinite,
        // the level halves until it is denormal and then zero.
        { "rateToInfinity", with ([] (stutter::Settings& s) { s.pitch = 12.0f; s.decay = 0.6f; }),
          { { 0, 16, 3, -1, 200 } }, 6000 },
        { "ramped16", with ([] (stutter::Settings& s) { s.ramp = 1.0f; s.filter = 0.3f; }),
          { { 0, 16, 0, -1, 100 } }, 3000 },
        // Two longest slices begun and dropped at once put the third across
        // the end of the memory, where its reads wrap.
        { "acrossTheEnd", with ([] (stutter::Settings& s) { s.decay = 0.1f; }),
          { { 0, 191996, 0 }, { 600, 191996, 0 }, { 1200, 3000, 0 }, { 11000, 3000, 2 } }, 18000 },
        { "acrossTheEndReversed", with ([] (stutter::Settings& s) { s.reverse = 2; s.filter = -0.2f; }),
          { { 0, 191996, 0 }, { 600, 191996, 0 }, { 1200, 3000, 0 } }, 14000 },
    };
    return c;
}

// Block sizes leaving every remainder of the vector loops and chunks.
constexpr int kBlocks[] = { 32, 1, 7, 64, 13, 512, 3, 16, 67, 8, 129, 4, 256, 100, 31, 65, 2, 17 };

std::vector<float> input (int frames, int channel)
{
    std::mt19937 rng (static_cast<unsigned> (11 + channel));
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> v (static_cast<size_t> (frames));
    for (auto& x : v)
        x = noise (rng);
    for (int i = 0; i < frames; i += 997)
    {
        // Into the capture and straight through the repeats.
        v[static_cast<size_t> (i)] = std::numeric_limits<float>::quiet_NaN();
        if (i + 5 < frames)
            v[static_cast<size_t> (i + 5)] = channel == 1 ? -std::numeric_limits<float>::infinity()
                                                          : std::numeric_limits<float>::infinity();
        if (i + 9 < frames)
            v[static_cast<size_t> (i + 9)] = -0.0f;
    }
    return v;
}
} // namespace

struct StutterWidths : zib::test::AtEachVectorWidth
{
protected:
    static bool sameReader (const Stutter::Reader& a, const Stutter::Reader& b)
    {
        return a.active == b.active && a.start == b.start && a.sliceLen == b.sliceLen && a.repeatLen == b.repeatLen
               && a.pos == b.pos && a.repeatIndex == b.repeatIndex && sameBitsOrBothNaN (a.rate, b.rate)
               && sameBitsOrBothNaN (a.level, b.level) && a.reversed == b.reversed && a.fadeIn == b.fadeIn;
    }

    static void expectSameState (const Stutter& first, const Stutter& second)
    {
        const auto& a = first.state();
        const auto& b = second.state();
        EXPECT_TRUE (a.startCountdown == b.startCountdown && a.stopCountdown == b.stopCountdown
                     && a.sliceFrames == b.sliceFrames && a.runFrames == b.runFrames
                     && a.framesPerQuarter == b.framesPerQuarter && a.holding == b.holding);
        EXPECT_TRUE (sameReader (a.current, b.current));
        EXPECT_TRUE (sameReader (a.tail, b.tail));
        EXPECT_TRUE (a.tailFrames == b.tailFrames && a.captureStart == b.captureStart && a.elapsed == b.elapsed
                     && a.runRemaining == b.runRemaining && a.runFramesPerQuarter == b.runFramesPerQuarter
                     && a.fadeFrames == b.fadeFrames);
        EXPECT_TRUE (sameBitsOrBothNaN (a.wet, b.wet) && sameBitsOrBothNaN (a.wetStep, b.wetStep));
        EXPECT_TRUE (sameBitsOrBothNaN (a.filterY, b.filterY, Stutter::kChannels)
                     && sameBitsOrBothNaN (a.filterX, b.filterX, Stutter::kChannels));
    }

    // Runs the case's calls and input through the per-frame loop and through
    // process() alike, block by block, comparing after each block. Channels 0:
    // one to three, changing with each block, as the bank switches its sends.
    static void expectSameAsFrameByFrame (const Case& c, int channels, int firstBlock,
                                          std::vector<float> (&memory)[2])
    {
        Stutter fx[2];
        for (int i = 0; i < 2; ++i)
        {
            std::fill (memory[i].begin(), memory[i].end(), 0.0f);
            fx[i].buffer = memory[i].data();
            fx[i].prepare (kRate);
            fx[i].setSettings (c.settings);
        }
        std::vector<float> expected[3], actual[3];
        for (int k = 0; k < 3; ++k)
            expected[k] = actual[k] = input (c.frames, k);

        size_t nextCall = 0;
        int steadyBlocks = 0;
        for (int start = 0, b = firstBlock; start < c.frames; ++b)
        {
            for (; nextCall < c.calls.size() && c.calls[nextCall].at <= start; ++nextCall)
            {
                const Call& call = c.calls[nextCall];
                for (auto& s : fx)
                    if (call.slice > 0)
                        s.start (call.slice, call.delay, call.run, call.framesPerQuarter);
                    else
                        s.stop (call.delay);
            }
            const int numChannels = channels > 0 ? channels : 1 + b % 3;
            const int n = std::min (kBlocks[static_cast<size_t> (b) % std::size (kBlocks)], c.frames - start);
            float* e[3] = { expected[0].data() + start, expected[1].data() + start, expected[2].data() + start };
            float* a[3] = { actual[0].data() + start, actual[1].data() + start, actual[2].data() + start };
            steadyBlocks += fx[1].steadyFrames (n) == n ? 1 : 0;
            {
                const zib::test::ScopedReferencePaths reference;
                fx[0].process (e, numChannels, n);
            }
            fx[1].process (a, numChannels, n);
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE (sameBitsOrBothNaN (e[k], a[k], n))
                    << "channel " << k << " block from " << start << " of " << n;
            expectSameState (fx[0], fx[1]);
            if (HasFailure())
                FAIL() << "block from " << start << " of " << n;
            start += n;
        }
        EXPECT_GT (steadyBlocks, 0);
        EXPECT_TRUE (sameBitsOrBothNaN (memory[0].data(), memory[1].data(), Stutter::kBufferSamples));
    }
};

TEST_P (StutterWidths, MatchTheFrameByFrameLoopBitForBit)
{
    std::vector<float> memory[2] = { std::vector<float> (Stutter::kBufferSamples),
                                     std::vector<float> (Stutter::kBufferSamples) };
    for (const auto& c : cases())
        for (const int channels : { 3, 1, 2, 0 })
            for (const int firstBlock : { 0, 5 })
            {
                SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (channels) + " channels, first block "
                              + std::to_string (kBlocks[firstBlock]));
                expectSameAsFrameByFrame (c, channels, firstBlock, memory);
                if (HasFailure())
                    return;
            }
}

ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (StutterWidths);
} // namespace zib::dsp
