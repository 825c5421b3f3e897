// The delay cards' pictures as numbers: divisions and the synced/free time
// conversions, the digital echo train, the analog repeat levels and waves.

#include "ui/cards/DelayCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace dc = zib::ui::delay_curves;

TEST (DelayCurvesTest, DivisionsAndTheirLengths)
{
    struct Case
    {
        int index;
        std::string name;
        double secondsAt120;
    };
    const Case cases[] = {
        { 0, "1/16", 0.125 }, { 1, "1/8 T", 1.0 / 6 }, { 2, "1/8", 0.25 }, { 3, "1/4 T", 1.0 / 3 },
        { 4, "1/8 D", 0.375 }, { 5, "1/4", 0.5 }, { 6, "1/4 D", 0.75 }, { 7, "1/2", 1.0 },
        { -1, "1/16", 0.125 }, { 12, "1/2", 1.0 }, // out of range: clamped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (dc::divisionName (c.index), c.name);
        EXPECT_NEAR (dc::divisionSeconds (c.index, 120.0), c.secondsAt120, 1e-12);
    }
}

TEST (DelayCurvesTest, SyncedAndFreeTimeConversions)
{
    // Switching to synced time: the nearest division on a log scale.
    struct ToSynced
    {
        double seconds, bpm;
        std::string name;
    };
    const ToSynced toSynced[] = {
        { 0.375, 120, "1/8 D" },
        { 0.375, 100, "1/4 T" }, // 0.4 s is 0.065 away in ln, 0.45 s 0.18
        { 1.2, 120, "1/2" },
        { 0.02, 120, "1/16" },
        { 1.5, 60, "1/4 D" },
        { std::numeric_limits<double>::quiet_NaN(), 120, "1/16" },
        { 0.0, 120, "1/16" },
    };
    for (const auto& c : toSynced)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s at " << c.bpm);
        EXPECT_EQ (dc::divisionName (dc::nearestDivisionByRatio (c.seconds, c.bpm)), c.name);
    }

    // Switching to free time: the synced time, unless the last free time is
    // within half of itself; always 20..1500 ms.
    struct ToFree
    {
        double seconds, lastMs, ms;
    };
    const ToFree toFree[] = {
        { 0.375, 375, 375 }, { 1.2, 375, 1200 }, { 0.45, 375, 375 }, { 0.18, 375, 180 },
        { 0.19, 375, 375 },  { 4.0, 375, 1500 }, { 0.005, 375, 20 },
    };
    for (const auto& c : toFree)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s, last " << c.lastMs);
        EXPECT_DOUBLE_EQ (dc::freeMsAfterSync (c.seconds, c.lastMs), c.ms);
    }

    // A drag picks by plain seconds: 0.29 s at 120 BPM lies 0.04 from "1/8"
    // and 0.043 from "1/4 T" (while in ln the triplet is nearer).
    EXPECT_EQ (dc::divisionName (dc::nearestDivisionBySeconds (0.29, 120)), std::string ("1/8"));
    EXPECT_EQ (dc::divisionName (dc::nearestDivisionByRatio (0.29, 120)), std::string ("1/4 T"));
    EXPECT_EQ (dc::divisionName (dc::nearestDivisionBySeconds (1.5, 120)), std::string ("1/2"));
    EXPECT_EQ (dc::divisionName (dc::nearestDivisionBySeconds (0.02, 120)), std::string ("1/16"));
}

TEST (DelayCurvesTest, EchoTrainAtTempoAndFeedback)
{
    // 1/8 D at 120 BPM with 50 %: seven echoes 0.375 s apart halving down to
    // 1/64; the eighth (1/128) is inaudible.
    const auto train = dc::echoTrain (0.375, 50, false);
    ASSERT_EQ (train.size(), 7u);
    for (size_t n = 0; n < train.size(); ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_FLOAT_EQ (train[n].time, 0.375f * (float) (n + 1));
        EXPECT_FLOAT_EQ (train[n].gain, std::pow (0.5f, (float) n));
        EXPECT_FALSE (train[n].flipped);
    }

    struct Case
    {
        double seconds, feedback;
        size_t count;
    };
    const Case cases[] = {
        { 0.375, 0, 1 },   // only the first echo
        { 2.0 * 60 / 30, 50, 0 }, // "1/2" at 30 BPM: 4 s is off the plot
        { 3.0, 50, 1 },    // exactly at the end of the axis
        { 0.125, 95, 24 }, // the axis ends before the gain does
        { 0.02, 95, 63 },  // at most 63 echoes
        { 0.5, 95, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s, " << c.feedback << " %");
        EXPECT_EQ (dc::echoTrain (c.seconds, c.feedback, false).size(), c.count);
    }

    // Ping-pong puts every second echo in the other lane.
    const auto pingPong = dc::echoTrain (0.375, 50, true);
    for (size_t n = 0; n < pingPong.size(); ++n)
        EXPECT_EQ (pingPong[n].flipped, (n + 1) % 2 == 0) << n;
}

TEST (DelayCurvesTest, AnalogRepeatLevels)
{
    struct Case
    {
        const char* name;
        double loopGain;
        std::vector<float> levels;
    };
    const Case cases[] = {
        { "feedback 0", 0.0, { 1.0f } },
        { "feedback 60", 0.6, { 1.0f, 0.520f, 0.299f, 0.177f, 0.106f, 0.063f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto levels = dc::analogRepeatLevels (c.loopGain);
        ASSERT_EQ (levels.size(), c.levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR (levels[i], c.levels[i], 0.0015) << i;
    }

    // Feedback 110: fourteen levels that settle where tanh(1.265 x) = 1.15 x.
    const auto hot = dc::analogRepeatLevels (1.1);
    ASSERT_EQ (hot.size(), 14u);
    EXPECT_NEAR (hot.back(), 0.45f, 0.01f);
    EXPECT_NEAR (std::tanh (1.15 * 1.1 * hot.back()) / 1.15, hot.back(), 0.005); // nearly settled

    // Freeze (a loop gain of exactly 1): fourteen, decaying slowly.
    const auto frozen = dc::analogRepeatLevels (1.0);
    ASSERT_EQ (frozen.size(), 14u);
    for (size_t i = 1; i < frozen.size(); ++i)
        EXPECT_LT (frozen[i], frozen[i - 1]) << i;
    EXPECT_GT (frozen.back(), 0.1f);
}

TEST (DelayCurvesTest, InputWaves)
{
    const auto wave = dc::defaultAnalogWave();
    ASSERT_EQ (wave.size(), 1024u);
    float peak = 0;
    for (float v : wave)
        peak = std::max (peak, std::abs (v));
    EXPECT_FLOAT_EQ (peak, 0.85f);
    EXPECT_FLOAT_EQ (wave[0], 0.0f); // the pluck starts from silence

    const std::vector<float> silence (16, 0.0f);
    EXPECT_TRUE (dc::analogInputWave (silence.data(), 16).empty());
    EXPECT_TRUE (dc::analogInputWave (nullptr, 100).empty());
    const std::vector<float> tooShort (15, 0.5f);
    EXPECT_TRUE (dc::analogInputWave (tooShort.data(), 15).empty());
    std::vector<float> broken (64, 0.5f);
    broken[3] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE (dc::analogInputWave (broken.data(), 64).empty());

    std::vector<float> ramp (100);
    for (int i = 0; i < 100; ++i)
        ramp[(size_t) i] = 0.01f * (float) (i + 1); // peak 1.0
    const auto resampled = dc::analogInputWave (ramp.data(), 100);
    ASSERT_EQ (resampled.size(), 1024u);
    for (int i : { 0, 10, 11, 500, 1023 })
        EXPECT_FLOAT_EQ (resampled[(size_t) i], ramp[(size_t) ((i * 100) / 1024)] * 0.85f) << i;
}

// One echo made the long way: passes of the one-pole, then the saturation,
// then back to the input's peak.
std::vector<float> oneEcho (std::vector<float> y, int passes, double warmth)
{
    const double k = 1 - 0.82 * warmth, d = 1 + 1.6 * warmth;
    float inPeak = 0;
    for (float v : y)
        inPeak = std::max (inPeak, std::abs (v));
    for (int p = 0; p < passes; ++p)
    {
        double s = y[0];
        for (auto& v : y)
            v = (float) (s = s + (v - s) * k);
    }
    float peak = 0;
    for (auto& v : y)
        peak = std::max (peak, std::abs (v = (float) (std::tanh (d * v) / d)));
    for (auto& v : y)
        v *= inPeak / peak;
    return y;
}

TEST (DelayCurvesTest, AnalogRepeatWavesSmoothOncePerEcho)
{
    const auto input = dc::defaultAnalogWave();
    struct Case
    {
        double warmth;
        int passes; // 2 x warmth to the nearest whole number, ties to even, + 1
    };
    const Case cases[] = { { 0.0, 1 }, { 0.25, 1 }, { 0.5, 2 }, { 0.75, 3 }, { 1.0, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.warmth);
        const auto waves = dc::analogRepeatWaves (input, 3, c.warmth);
        ASSERT_EQ (waves.size(), 3u);
        EXPECT_EQ (waves[0], input);
        const auto first = oneEcho (input, c.passes, c.warmth);
        const auto second = oneEcho (first, c.passes, c.warmth);
        for (size_t i = 0; i < input.size(); i += 7)
        {
            EXPECT_NEAR (waves[1][i], first[i], 1e-5f) << i;
            EXPECT_NEAR (waves[2][i], second[i], 1e-5f) << i;
        }
    }
    EXPECT_TRUE (dc::analogRepeatWaves (input, 0, 0.5).empty());
}
} // namespace
