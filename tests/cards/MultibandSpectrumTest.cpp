// The multiband card's spectrum analysis: levels of known sines, the choice of
// the transform size, the tilt, and the ballistics after the first spectrum.

#include "ui/cards/MultibandSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using zib::ui::MultibandSpectrum;

namespace
{
constexpr double kRate = 48000.0;

std::vector<float> sine (double hz, int count, double rate = kRate, float amplitude = 1.0f)
{
    auto s = std::vector<float> (size_t (count));
    for (int i = 0; i < count; ++i)
        s[size_t (i)] = amplitude * float (std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return s;
}

// The display point nearest a frequency, found from the axis itself.
int pointNear (double hz)
{
    return int (std::lround (std::log (hz / 20.0) / std::log (1000.0) * (MultibandSpectrum::kPoints - 1)));
}

float loudestAround (const MultibandSpectrum& s, int point)
{
    float best = -1000.0f;
    for (int i = point - 2; i <= point + 2; ++i)
        best = std::max (best, s.valueAt (i));
    return best;
}

MultibandSpectrum fedWith (const std::vector<float>& samples, double rate = kRate)
{
    MultibandSpectrum s;
    const auto levels = MultibandSpectrum::analyse (samples.data(), int (samples.size()));
    EXPECT_TRUE (s.update (levels.data(), int (levels.size()), rate));
    return s;
}
} // namespace

TEST (MultibandSpectrum, FullScaleSineAtOneKilohertzReadsAboutZeroDecibels)
{
    const auto s = fedWith (sine (1000.0, 4096));
    // No tilt at 1 kHz; the window's scalloping between bins costs under 1.5 dB.
    EXPECT_NEAR (loudestAround (s, pointNear (1000.0)), 0.0f, 1.5f);
    // Far from the tone the display is far below it.
    EXPECT_LT (s.valueAt (pointNear (100.0)), -40.0f);
}

TEST (MultibandSpectrum, TiltLowersLowFrequenciesByFourAndAHalfDecibelsAnOctave)
{
    const auto tone = sine (125.0, 4096);
    const auto levels = MultibandSpectrum::analyse (tone.data(), int (tone.size()));
    const float analysed = *std::max_element (levels.begin(), levels.end());
    const auto s = fedWith (tone);
    // Three octaves below 1 kHz: 13.5 dB lower in the display (the display
    // points nearest the tone lie a few percent off 125 Hz).
    EXPECT_NEAR (loudestAround (s, pointNear (125.0)) - analysed, -13.5f, 0.6f);
}

TEST (MultibandSpectrum, TransformSizeIsTheLargestPowerOfTwoThatFits)
{
    struct Case { int count; int size; };
    for (const Case c : { Case { 64, 64 }, Case { 100, 64 }, Case { 127, 64 }, Case { 128, 128 },
                          Case { 4096, 4096 }, Case { 5000, 4096 } })
    {
        SCOPED_TRACE (c.count);
        EXPECT_EQ (MultibandSpectrum::fftSizeFor (c.count), c.size);
        std::vector<float> samples (size_t (c.count), 0.0f);
        EXPECT_EQ (MultibandSpectrum::analyse (samples.data(), c.count).size(), size_t (c.size / 2));
    }
}

TEST (MultibandSpectrum, AnalysesOnlyTheLatestSamples)
{
    // 36 loud samples followed by 64 silent ones: only the silence is analysed.
    std::vector<float> samples (100, 0.0f);
    std::fill (samples.begin(), samples.begin() + 36, 1.0f);
    const auto levels = MultibandSpectrum::analyse (samples.data(), 100);
    ASSERT_EQ (levels.size(), 32u);
    for (float db : levels)
        EXPECT_FLOAT_EQ (db, -140.0f);
}

TEST (MultibandSpectrum, RejectedInputLeavesTheDisplayAsItWas)
{
    MultibandSpectrum s;
    std::vector<float> few (63, 0.5f);
    EXPECT_TRUE (MultibandSpectrum::analyse (few.data(), 63).empty());
    EXPECT_TRUE (MultibandSpectrum::analyse (nullptr, 4096).empty());

    const std::vector<float> levels (2048, -20.0f);
    EXPECT_FALSE (s.update (nullptr, 2048, kRate));
    EXPECT_FALSE (s.update (levels.data(), 1, kRate));
    EXPECT_FALSE (s.update (levels.data(), 2048, 0.0));
    EXPECT_FALSE (s.update (levels.data(), 2048, std::nan ("")));
    EXPECT_FALSE (s.hasData());
    // Before any data the built-in curve shows.
    EXPECT_FLOAT_EQ (s.valueAt (50), MultibandSpectrum::idleValue (50));
}

TEST (MultibandSpectrum, FirstSpectrumShowsAtOnceThenRisesFastAndFallsSlowly)
{
    MultibandSpectrum s;
    const int point = pointNear (1000.0); // tilt about 0 here
    const float tilt = 4.5f * std::log2 (MultibandSpectrum::displayFrequency (point) / 1000.0f);

    const std::vector<float> quiet (2048, -60.0f), loud (2048, -20.0f);
    ASSERT_TRUE (s.update (quiet.data(), 2048, kRate));
    EXPECT_NEAR (s.valueAt (point), -60.0f + tilt, 1e-3f); // no rise from the -90 fill

    ASSERT_TRUE (s.update (loud.data(), 2048, kRate));
    EXPECT_NEAR (s.valueAt (point), -60.0f + tilt + 0.45f * 40.0f, 1e-3f);

    const float before = s.valueAt (point);
    ASSERT_TRUE (s.update (quiet.data(), 2048, kRate));
    EXPECT_NEAR (s.valueAt (point), before + 0.12f * (-60.0f + tilt - before), 1e-3f);
}

// Silence analyses to -140 dB, but a display point never reads below its
// -120 dB floor (plus tilt), so that is where the display falls to.
TEST (MultibandSpectrum, SilenceFallsTowardTheFloorPlusTilt)
{
    const std::vector<float> silence (4096, 0.0f);
    const auto levels = MultibandSpectrum::analyse (silence.data(), 4096);
    for (float db : levels)
        ASSERT_FLOAT_EQ (db, -140.0f);

    MultibandSpectrum s;
    const std::vector<float> loud (2048, 0.0f);
    s.update (loud.data(), 2048, kRate);
    const int point = 150;
    const float target = -120.0f + 4.5f * std::log2 (MultibandSpectrum::displayFrequency (point) / 1000.0f);
    float expected = s.valueAt (point);
    for (int call = 0; call < 5; ++call)
    {
        s.update (levels.data(), int (levels.size()), kRate);
        expected += (target - expected) * 0.12f;
        EXPECT_NEAR (s.valueAt (point), expected, 1e-3f);
    }
}

TEST (MultibandSpectrum, PointsAboveNyquistReadTheFloorOfMinus120PlusTilt)
{
    // 16 kHz and 2048 bins: every point above about 8004 Hz has no bins.
    const std::vector<float> levels (2048, 0.0f);
    MultibandSpectrum s;
    ASSERT_TRUE (s.update (levels.data(), 2048, 16000.0));
    for (int i = 0; i < MultibandSpectrum::kPoints; ++i)
    {
        const float f = MultibandSpectrum::displayFrequency (i);
        const float tilt = 4.5f * std::log2 (f / 1000.0f);
        SCOPED_TRACE (f);
        if (f > 8010.0f)
        {
            EXPECT_NEAR (s.valueAt (i), -120.0f + tilt, 1e-3f);
        }
        else if (f < 7990.0f)
        {
            EXPECT_NEAR (s.valueAt (i), tilt, 1e-3f);
        }
    }
}
