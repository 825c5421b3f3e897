#include "dsp/AnalogDelay.h"

#include "DspTestSignals.h"
#include "support/RealtimeGuard.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using zib::dsp::AnalogDelay;

namespace
{
using zib::test::energyOver;
using zib::test::peakIndex;

std::unique_ptr<AnalogDelay> makeDelay (float seconds, float feedback, float warmth, float wobble, float rate = 48000.0f)
{
    auto d = std::make_unique<AnalogDelay>();
    d->setTime (seconds);
    d->setFeedback (feedback);
    d->setWarmth (warmth);
    d->setWobble (wobble);
    d->setMix (1.0f);
    d->setEnabled (true);
    d->prepare (rate);
    return d;
}
} // namespace

TEST (AnalogDelay, WarmthSetsHighCutDriveAndHiss)
{
    struct Case
    {
        float warmth, highCut, drive, hiss;
    };
    for (const auto& c : { Case { 0.0f, 7500.0f, 1.0f, 0.0002f }, Case { 1.0f, 1200.0f, 3.5f, 0.001f },
                           Case { 0.5f, 7500.0f * 0.4f, 2.25f, 0.0006f } })
    {
        auto d = makeDelay (0.3f, 0.5f, c.warmth, 0.0f);
        EXPECT_NEAR (AnalogDelay::highCutHz (c.warmth), c.highCut, 0.05f);
        EXPECT_FLOAT_EQ (d->driveGlide.target, c.drive);
        EXPECT_FLOAT_EQ (d->noiseGlide.target, c.hiss);
        EXPECT_NEAR (d->toneGlide.target, 1.0f - std::exp (-zib::dsp::kTwoPiF * c.highCut / 48000.0f), 1e-5f);
    }
    EXPECT_EQ (AnalogDelay::highCutHz (-1.0f), 7500.0f);
    EXPECT_NEAR (AnalogDelay::highCutHz (3.0f), 1200.0f, 0.05f);
}

TEST (AnalogDelay, EchoArrivesAtTheModulatedDelay)
{
    // Without wobble both taps read at the delay time exactly.
    auto still = makeDelay (0.1f, 0.0f, 0.0f, 0.0f);
    std::vector<float> left (9600, 0.0f), right (9600, 0.0f);
    left[0] = right[0] = 1.0f;
    still->process (left.data(), right.data(), 9600);
    const auto peakL = peakIndex (left, 4000, 6000);
    EXPECT_GE (peakL, 4800u);
    EXPECT_LE (peakL, 4804u); // the two-pole tone filter lags a few samples
    EXPECT_EQ (peakIndex (right, 4000, 6000), peakL);

    // Full wobble: the taps swing by 4 ms of wow (in quadrature) and 0.4 ms
    // of flutter above the delay time. An impulse written at sample 0 comes
    // out at the sample n where the tap's delay equals n.
    const auto arrival = [] (bool rightTap) {
        constexpr double fs = 48000.0, V = 192.0, W = 19.2, base = 4800.0 + V + W;
        double n = base;
        for (int i = 0; i < 50; ++i)
        {
            const double wow = 2.0 * zib::test::kTestPi * 0.55 * (n + 1.0) / fs;
            const double flutter = W * std::sin (2.0 * zib::test::kTestPi * 6.3 * (n + 1.0) / fs);
            n = base + V * (rightTap ? std::cos (wow) : std::sin (wow)) + flutter;
        }
        return n;
    };
    auto wobbly = makeDelay (0.1f, 0.0f, 0.0f, 1.0f);
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    left[0] = right[0] = 1.0f;
    wobbly->process (left.data(), right.data(), 9600);
    const auto wobbleL = static_cast<double> (peakIndex (left, 4000, 6000));
    const auto wobbleR = static_cast<double> (peakIndex (right, 4000, 6000));
    EXPECT_NEAR (wobbleL, arrival (false), 4.0);
    EXPECT_NEAR (wobbleR, arrival (true), 4.0);
    EXPECT_GT (wobbleR - wobbleL, 50.0);

    // A mono bus averages both taps.
    auto mono = makeDelay (0.1f, 0.0f, 0.0f, 1.0f);
    std::vector<float> m (9600, 0.0f);
    m[0] = 1.0f;
    mono->process (m.data(), nullptr, 9600);
    EXPECT_GT (energyOver (m, 4950, 5100), 0.0);
    EXPECT_GT (energyOver (m, 5150, 5300), 0.0);
    EXPECT_NEAR (energyOver (m, 4000, 6000), 0.25 * (energyOver (left, 4000, 6000) + energyOver (right, 4000, 6000)), 1e-3);
}

TEST (AnalogDelay, TimeSlidesWithoutCrossfade)
{
    auto d = makeDelay (0.3f, 0.5f, 0.5f, 0.0f);
    std::vector<float> block (7200, 0.0f);
    EXPECT_FLOAT_EQ (d->delaySamples, 14400.0f);
    d->setTime (0.6f);
    d->process (block.data(), nullptr, 7200); // one 150 ms time constant
    EXPECT_NEAR (d->delaySamples, 14400.0f + 14400.0f * (1.0f - std::exp (-1.0f)), 20.0f);
    d->process (block.data(), nullptr, 7200);
    EXPECT_NEAR (d->delaySamples, 14400.0f + 14400.0f * (1.0f - std::exp (-2.0f)), 40.0f);

    // The line leaves room for the deepest modulation: at 192 kHz 1 s is cut to about 0.499 s.
    auto fast = makeDelay (1.0f, 0.5f, 0.5f, 1.0f, 192000.0f);
    EXPECT_NEAR (fast->targetDelaySamples, 96614.0f - 844.8f, 0.01f);
    EXPECT_NEAR (fast->targetDelaySamples / 192000.0f, 0.499f, 0.001f);
}

TEST (AnalogDelay, FreezeHoldsTheLoop)
{
    // Two copies fed the same impulse; once frozen, one of them also gets a
    // loud sine. The frozen loop must not take it in and must keep repeating.
    auto quiet = makeDelay (0.05f, 0.3f, 0.0f, 0.0f);
    auto fed = makeDelay (0.05f, 0.3f, 0.0f, 0.0f);
    std::vector<float> a (2400, 0.0f), b (2400, 0.0f);
    for (std::size_t i = 0; i < 200; ++i)
        a[i] = b[i] = static_cast<float> (std::sin (0.05 * static_cast<double> (i))) * 0.5f;
    quiet->process (a.data(), nullptr, 2400);
    fed->process (b.data(), nullptr, 2400);
    quiet->setFreeze (true);
    fed->setFreeze (true);

    std::vector<float> settle (14400, 0.0f), settle2 (14400, 0.0f);
    quiet->process (settle.data(), nullptr, 14400); // 300 ms: the input glide has closed
    fed->process (settle2.data(), nullptr, 14400);
    EXPECT_EQ (fed->inputGlide.value, 0.0f);

    const auto loud = zib::test::sine (700.0, 48000.0, 48000, 0.8);
    std::vector<float> outQuiet (48000, 0.0f), outFed = loud;
    quiet->process (outQuiet.data(), nullptr, 48000);
    fed->process (outFed.data(), nullptr, 48000);
    // mix 1 has no dry part, so any difference would be the sine leaking in.
    double diff = 0.0;
    for (std::size_t i = 0; i < outQuiet.size(); ++i)
        diff = std::max (diff, static_cast<double> (std::fabs (outQuiet[i] - outFed[i])));
    EXPECT_LT (diff, 1e-6);
    // One second later (twenty passes) the frozen loop still sounds.
    const double early = energyOver (outQuiet, 0, 2400);
    const double late = energyOver (outQuiet, 45600, 48000);
    EXPECT_GT (late, 0.05 * early);

    // Releasing freeze restores the set feedback and the input.
    quiet->setFreeze (false);
    std::vector<float> tail (4800, 0.0f);
    quiet->process (tail.data(), nullptr, 4800);
    EXPECT_FLOAT_EQ (quiet->feedbackGlide.target, 0.3f);
    EXPECT_FLOAT_EQ (quiet->inputGlide.target, 1.0f);
}

TEST (AnalogDelay, FeedbackAboveOneStaysBounded)
{
    auto d = makeDelay (0.04f, 1.1f, 1.0f, 0.5f);
    auto x = zib::test::sine (200.0, 48000.0, 480, 1.0);
    float peak = 0.0f;
    for (int block = 0; block < 400; ++block)
    {
        std::vector<float> y = x;
        d->process (y.data(), nullptr, 480);
        for (float v : y)
            peak = std::max (peak, std::fabs (v));
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 1.0f / 3.5f + 1e-3f); // tanh(v x) / v never exceeds 1 / v
}

TEST (AnalogDelay, NoiseSettersAndDisabledPassThrough)
{
    AnalogDelay d;
    std::uint32_t state = 0x1234567u;
    for (int i = 0; i < 4; ++i)
    {
        state = state * 1664525u + 1013904223u;
        EXPECT_FLOAT_EQ (d.noise(), static_cast<float> (static_cast<std::int32_t> (state)) / 2147483648.0f);
    }

    auto c = makeDelay (5.0f, 3.0f, 2.0f, -1.0f);
    EXPECT_EQ (c->timeSec, 1.0f);
    EXPECT_EQ (c->feedback, 1.1f);
    EXPECT_EQ (c->warmth, 1.0f);
    EXPECT_EQ (c->wobble, 0.0f);
    c->setTime (0.0f);
    EXPECT_EQ (c->timeSec, 0.04f);

    auto off = makeDelay (0.1f, 0.5f, 0.5f, 0.5f);
    off->setEnabled (false);
    off->reset();
    std::vector<float> x (256, 0.3f);
    off->process (x.data(), nullptr, 256);
    for (float v : x)
        EXPECT_EQ (v, 0.3f);
}

TEST (AnalogDelay, ProcessesWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    auto d = makeDelay (0.3f, 0.7f, 0.5f, 0.6f);
    auto left = zib::test::sine (220.0, 48000.0, 512, 0.5);
    auto right = left;
    zib::test::RealtimeScope scope;
    for (int block = 0; block < 20; ++block)
    {
        if (block == 5)
            d->setTime (0.1f);
        if (block == 10)
            d->setFreeze (true);
        d->process (left.data(), right.data(), 512);
        d->process (left.data(), nullptr, 512);
    }
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
}

// Settled blocks run the output taps' curve four samples at a time after the
// tank; single samples take the per-sample curve. Any block size must give
// the same output bit for bit, in mono and stereo, across setting changes
// (the glides and the fade move, then settle), loud input deep into the
// curve and a switch-off.
TEST (AnalogDelay, OutputIsTheSameForAnyBlockSize)
{
    constexpr int kFrames = 30000;
    for (const bool stereo : { false, true })
    {
        std::vector<std::vector<float>> outputs;
        for (const int block : { 1, 3, 64, 100, 512 })
        {
            auto d = makeDelay (0.05f, 0.9f, 0.7f, 0.8f);
            std::vector<float> left (kFrames), right (kFrames);
            zib::test::burstyStereo (left, right);
            // Blocks of the given size, cut short where a setting changes.
            for (int start = 0; start < kFrames;)
            {
                if (start == 9000)
                    d->setWarmth (0.1f);
                if (start == 15000)
                    d->setMix (0.5f);
                if (start == 24000)
                    d->setEnabled (false);
                int end = std::min (start + block, kFrames);
                for (const int change : { 9000, 15000, 24000 })
                    if (start < change && change < end)
                        end = change;
                d->process (left.data() + start, stereo ? right.data() + start : nullptr, end - start);
                start = end;
            }
            if (stereo)
                left.insert (left.end(), right.begin(), right.end());
            outputs.push_back (left);
        }
        for (size_t b = 1; b < outputs.size(); ++b)
        {
            SCOPED_TRACE (testing::Message() << (stereo ? "stereo" : "mono") << ", block case " << b);
            size_t firstDiff = outputs[0].size();
            for (size_t i = 0; i < outputs[0].size() && firstDiff == outputs[0].size(); ++i)
                if (std::memcmp (&outputs[0][i], &outputs[b][i], sizeof (float)) != 0)
                    firstDiff = i;
            EXPECT_EQ (firstDiff, outputs[0].size()) << "first differing sample";
        }
    }
}
