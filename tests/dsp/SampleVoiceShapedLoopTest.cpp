// Reverse and loop playback runs one specialised loop per shape (direction,
// loop mode, fades, fading, released). Each must give the same output, bit
// for bit, and leave the voice in the same state as the general loop, for every
// loop mode and block size, through a release and a fade-out mid-run, with
// fades that settle, overlap or outlast the range.

#include "dsp/SampleVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using zib::dsp::SampleLoop;
using zib::dsp::SampleVoice;

namespace
{
std::vector<float> tone (int n)
{
    std::vector<float> s (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t> (i)] = 0.8f * std::sin (0.0123f * static_cast<float> (i) * static_cast<float> (i % 97 + 1));
    return s;
}

struct Case
{
    bool reverse;
    SampleLoop loop;
    float pitch;
    int startFrame, endFrame;
    float attack, release;
};

// Renders the voice block by block, releasing it and starting a fade-out part
// way through, and records output and state after each block.
std::vector<double> run (const Case& c, int block, bool reference, const std::vector<float>& sample)
{
    SampleVoice v;
    v.setSampleRate (48000.0f);
    v.setSample (sample.data(), static_cast<int> (sample.size()), 44100.0f);
    v.trigger (0.9f, c.pitch, c.startFrame, c.endFrame, c.attack, c.release, c.reverse, c.loop);
    std::vector<float> out (static_cast<std::size_t> (block));
    std::vector<double> trace;
    for (int b = 0; b < 6000 / block + 2 && v.isPlaying(); ++b)
    {
        if (b == 3000 / block)
            v.released = true;
        if (b == 5000 / block)
            v.fadeOut();
        std::fill (out.begin(), out.end(), 0.25f);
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
} // namespace

TEST (SampleVoiceShapedLoops, MatchTheGeneralLoopBitForBit)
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
            SCOPED_TRACE ("block " + std::to_string (block) + " reverse " + std::to_string (c.reverse) + " loop "
                          + std::to_string (static_cast<int> (c.loop)) + " pitch " + std::to_string (c.pitch) + " range "
                          + std::to_string (c.startFrame) + ".." + std::to_string (c.endFrame) + " attack "
                          + std::to_string (c.attack) + " release " + std::to_string (c.release));
            const auto expected = run (c, block, true, sample);
            const auto actual = run (c, block, false, sample);
            ASSERT_EQ (expected.size(), actual.size());
            ASSERT_GT (expected.size(), static_cast<std::size_t> (block));
            EXPECT_EQ (0, std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (double)));
        }
}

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
