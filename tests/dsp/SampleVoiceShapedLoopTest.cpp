// Reverse and loop playback runs one specialised loop per shape (direction,
// loop mode, fades, fading, released), and whole-frame stretches read a
// vector at a time at each vector width. Each must give the same output, bit
// for bit, and leave the voice in the same state as the general loop: every
// loop mode and direction, block sizes, a release and a fade-out mid-run,
// fades that settle, overlap or outlast the range; at a step of exactly one
// frame (whole read points), below and above it, across the sample's ends,
// with loop wraps on block edges, over samples that hold infinities, NaNs and
// negative zeros, into buffers that hold negative zeros.

#include "dsp/SampleVoice.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using zib::dsp::SampleLoop;
using zib::dsp::SampleVoice;

namespace
{
constexpr float kRate = 48000.0f;

std::vector<float> tone (int n, bool oddValues = false)
{
    std::vector<float> s (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t> (i)] = 0.8f * std::sin (0.0123f * static_cast<float> (i) * static_cast<float> (i % 89 + 1));
    if (oddValues)
    {
        // x * 0 is NaN after an infinity and keeps the sign of a zero.
        s[300] = std::numeric_limits<float>::infinity();
        s[301] = -0.0f;
        s[302] = -0.0f;
        s[303] = 0.0f;
        s[450] = std::numeric_limits<float>::quiet_NaN();
        s[451] = -std::numeric_limits<float>::infinity();
        s[static_cast<std::size_t> (n - 1)] = -0.0f; // held, not interpolated with what lies past it
    }
    return s;
}

struct Case
{
    bool reverse;
    SampleLoop loop;
    float pitch;
    int startFrame, endFrame;
    float attack, release;
    double offset = -1.0; // where playback starts in the range; negative: as triggered
};

// How a run goes: the sample's rate (the output's is kRate), how long it
// renders, when it releases and fades out, and whether the buffer it adds
// into holds negative zeros.
struct Run
{
    float sampleRate;
    int frames, releaseAt, fadeAt;
    bool negativeZeros;
};

constexpr Run kResampled { 44100.0f, 6000, 3000, 5000, false };
constexpr Run kWholeFrames { kRate, 3000, 1800, 2600, true }; // pitch 0 steps one frame

// Renders block by block and records output and state after each block.
std::vector<double> run (const Case& c, const Run& how, int block, bool reference, const std::vector<float>& sample)
{
    SampleVoice v;
    v.setSampleRate (kRate);
    v.setSample (sample.data(), static_cast<int> (sample.size()), how.sampleRate);
    v.trigger (0.9f, c.pitch, c.startFrame, c.endFrame, c.attack, c.release, c.reverse, c.loop);
    if (c.offset >= 0.0)
        v.offset = c.offset;
    std::vector<float> out (static_cast<std::size_t> (block));
    std::vector<double> trace;
    for (int b = 0; b < how.frames / block + 2 && v.isPlaying(); ++b)
    {
        if (b == how.releaseAt / block)
            v.released = true;
        if (b == how.fadeAt / block)
            v.fadeOut();
        for (int i = 0; i < block; ++i)
            out[static_cast<std::size_t> (i)] = how.negativeZeros && i % 3 == 0 ? -0.0f : 0.25f;
        if (reference)
            v.renderShapedReference (out.data(), block);
        else
            v.renderShaped (out.data(), block);
        trace.insert (trace.end(), out.begin(), out.end());
        trace.push_back (v.position);
        trace.push_back (v.offset);
        trace.push_back (v.direction);
        trace.push_back (static_cast<double> (v.fadeLevel));
    }
    return trace;
}

void expectSameRuns (const Case& c, const Run& how, int block, const std::vector<float>& sample)
{
    const auto expected = run (c, how, block, true, sample);
    const auto actual = run (c, how, block, false, sample);
    ASSERT_EQ (expected.size(), actual.size());
    ASSERT_GT (expected.size(), static_cast<std::size_t> (block));
    EXPECT_EQ (0, std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (double)));
}

std::string describe (const Case& c, int block, bool oddValues)
{
    return "block " + std::to_string (block) + " reverse " + std::to_string (c.reverse) + " loop "
           + std::to_string (static_cast<int> (c.loop)) + " pitch " + std::to_string (c.pitch) + " range "
           + std::to_string (c.startFrame) + ".." + std::to_string (c.endFrame) + " attack " + std::to_string (c.attack)
           + " release " + std::to_string (c.release) + " offset " + std::to_string (c.offset) + " odd values "
           + std::to_string (oddValues);
}

class SampleVoiceShapedLoops : public zib::test::AtEachVectorWidth
{
};
} // namespace

TEST_P (SampleVoiceShapedLoops, MatchTheGeneralLoopBitForBit)
{
    const auto sample = tone (2500);
    std::vector<Case> cases;
    for (const bool rev : { false, true })
        for (const auto loop : { SampleLoop::Off, SampleLoop::Loop, SampleLoop::PingPong })
            for (const float attack : { 0.0f, 40.0f, 33.3f })
                for (const float release : { 0.0f, 300.0f, 1000.0f })
                {
                    cases.push_back ({ rev, loop, 0.0f, 0, -1, attack, release });
                    cases.push_back ({ rev, loop, 7.3f, 100, 911, attack, release });
                    cases.push_back ({ rev, loop, -13.0f, 2000, 2300, attack, release });
                }
    cases.push_back ({ false, SampleLoop::PingPong, 0.0f, 7, 8, 0.0f, 0.0f }); // one frame
    cases.push_back ({ true, SampleLoop::Loop, 24.0f, 0, 2, 0.0f, 0.0f });     // steps past the span

    for (const int block : { 1, 7, 32, 128, 512 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (describe (c, block, false));
            expectSameRuns (c, kResampled, block, sample);
        }
}

TEST_P (SampleVoiceShapedLoops, WholeFrameStretchesMatchTheGeneralLoopBitForBit)
{
    constexpr int kFrames = 1000;
    std::vector<Case> cases;
    for (const bool rev : { false, true })
        for (const auto loop : { SampleLoop::Off, SampleLoop::Loop, SampleLoop::PingPong })
            for (const float pitch : { 0.0f, -5.0f, 7.0f })
                for (const auto& fades : { std::pair { 0.0f, 0.0f }, std::pair { 33.6f, 129.6f }, std::pair { 40.0f, 1000.0f },
                                            std::pair { 40.0f, 0.0f }, std::pair { 0.0f, 129.6f } })
                {
                    // The whole sample, both its ends; a range of two 32-sample
                    // blocks, so loops wrap on block edges; one inside.
                    cases.push_back ({ rev, loop, pitch, 0, -1, fades.first, fades.second, -1.0 });
                    cases.push_back ({ rev, loop, pitch, 100, 164, fades.first, fades.second, -1.0 });
                    cases.push_back ({ rev, loop, pitch, 250, 777, fades.first, fades.second, -1.0 });
                }
    // A step of one frame from offsets between frames, one of them a hair
    // below a frame, so that adding the step rounds up to the next but one.
    for (const bool rev : { false, true })
        for (const double offset : { 0.5, 37.25, std::nextafter (1.0, 0.0), 50.0 })
        {
            cases.push_back ({ rev, SampleLoop::Loop, 0.0f, 0, -1, 33.6f, 129.6f, offset });
            cases.push_back ({ rev, SampleLoop::Off, 0.0f, 250, 777, 0.0f, 0.0f, offset });
        }
    cases.push_back ({ false, SampleLoop::Loop, 0.0f, 998, -1, 0.0f, 0.0f, -1.0 }); // two frames
    cases.push_back ({ true, SampleLoop::Loop, 0.0f, 999, -1, 0.0f, 0.0f, -1.0 });  // one frame

    for (const bool oddValues : { false, true })
    {
        const auto sample = tone (kFrames, oddValues);
        for (const int block : { 1, 7, 32, 64, 128 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (describe (c, block, oddValues));
                expectSameRuns (c, kWholeFrames, block, sample);
            }
    }
}

ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (SampleVoiceShapedLoops);

// A voice keeps what it worked out about its range and fades between blocks;
// triggered again with another range or other fades it must sound exactly as
// a fresh voice does.
TEST (SampleVoiceShapedLoops, RetriggeredVoiceMatchesAFreshOne)
{
    const auto sample = tone (2500);
    // The range shrinks; then, over one range, the release and the attack
    // each grow from nothing.
    const Case sequence[] = { { false, SampleLoop::Loop, 0.0f, 0, -1, 40.0f, 300.0f },
                              { false, SampleLoop::Loop, 0.0f, 100, 911, 40.0f, 300.0f },
                              { false, SampleLoop::Loop, 0.0f, 0, -1, 40.0f, 0.0f },
                              { false, SampleLoop::Loop, 0.0f, 100, 911, 40.0f, 0.0f },
                              { false, SampleLoop::Loop, 0.0f, 100, 911, 40.0f, 300.0f },
                              { false, SampleLoop::Loop, 0.0f, 0, -1, 0.0f, 300.0f },
                              { false, SampleLoop::Loop, 0.0f, 100, 911, 0.0f, 300.0f },
                              { false, SampleLoop::Loop, 0.0f, 100, 911, 40.0f, 300.0f },
                              { true, SampleLoop::Loop, 7.3f, 0, -1, 33.3f, 1000.0f },
                              { false, SampleLoop::Off, 0.0f, 0, -1, 33.3f, 1000.0f } };
    SampleVoice reused;
    reused.setSampleRate (48000.0f);
    reused.setSample (sample.data(), static_cast<int> (sample.size()), 44100.0f);
    for (const auto& c : sequence)
    {
        SCOPED_TRACE ("range " + std::to_string (c.startFrame) + ".." + std::to_string (c.endFrame) + " attack "
                      + std::to_string (c.attack) + " release " + std::to_string (c.release));
        SampleVoice fresh;
        fresh.setSampleRate (48000.0f);
        fresh.setSample (sample.data(), static_cast<int> (sample.size()), 44100.0f);
        std::vector<float> expected (3072, 0.0f), actual (3072, 0.0f);
        for (auto* v : { &fresh, &reused })
            v->trigger (0.9f, c.pitch, c.startFrame, c.endFrame, c.attack, c.release, c.reverse, c.loop);
        for (int start = 0; start < 3072; start += 64)
        {
            fresh.renderShaped (expected.data() + start, 64);
            reused.renderShaped (actual.data() + start, 64);
        }
        EXPECT_EQ (0, std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float)));
    }
}
