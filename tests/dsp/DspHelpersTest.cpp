#include "dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace zib::dsp;

TEST (DspHelpers, FastCurvesTrackTheLibrary)
{
    double worstSin = 0.0;
    for (int i = -4000; i <= 8000; ++i)
    {
        const float phase = static_cast<float> (i) / 4000.0f; // -1 .. 2, wraps
        const double exact = std::sin (2.0 * 3.14159265358979323846 * static_cast<double> (phase));
        worstSin = std::max (worstSin, std::fabs (sinTwoPi (phase) - exact));
        worstSin = std::max (worstSin, std::fabs (cosTwoPi (phase) - std::cos (2.0 * 3.14159265358979323846 * phase)));
    }
    EXPECT_LT (worstSin, 1e-6);

    double worstTanh = 0.0;
    for (int i = -20000; i <= 20000; ++i)
    {
        const float x = static_cast<float> (i) * 0.001f; // -20 .. 20
        const double exact = std::tanh (static_cast<double> (x));
        const double error = std::fabs (fastTanh (x) - exact);
        worstTanh = std::max (worstTanh, exact != 0.0 ? error / std::fabs (exact) : error);
        ASSERT_LE (std::fabs (fastTanh (x)), 1.0f) << x;
    }
    EXPECT_LT (worstTanh, 2e-5);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (1.0e-30f), 1.0e-30f);
}

TEST (DspHelpers, TwoStageGlideLandsExactly)
{
    TwoStageGlide glide;
    glide.coef = onePoleCoef (48000.0f, 0.008f);
    glide.target = 0.5f;
    int steps = 0;
    while (! glide.landed() && steps < 100000)
    {
        const float before = glide.value;
        glide.step();
        ASSERT_GE (glide.value, before); // moves monotonically towards a higher target
        ++steps;
    }
    EXPECT_EQ (glide.value, 0.5f);
    EXPECT_GT (steps, 384); // slower than one 8 ms stage alone
    EXPECT_LT (steps, 384 * 20);
    EXPECT_EQ (onePoleCoef (100.0f, 0.008f), 1.0f); // less than a sample: no smoothing
}

TEST (DspHelpers, CubicReadIsExactOnWholeSamplesAndWraps)
{
    std::vector<float> line (16);
    for (int i = 0; i < 16; ++i)
        line[static_cast<std::size_t> (i)] = static_cast<float> (i * i);
    // Write position 3: a delay of d reads the sample written d steps before it.
    for (int d = 2; d <= 13; ++d)
    {
        const int index = (3 - d + 16) % 16;
        EXPECT_EQ (readCubic (line.data(), 16, 3, static_cast<float> (d)), line[static_cast<std::size_t> (index)]) << d;
    }
    // A straight line is interpolated exactly between samples.
    for (int i = 0; i < 16; ++i)
        line[static_cast<std::size_t> (i)] = static_cast<float> (i);
    EXPECT_NEAR (readCubic (line.data(), 16, 12, 4.25f), 7.75f, 1e-5f);
}

// The bit tests agree with the library on every class of value, wherever it
// stands among quiet samples: a NaN or an infinity is never finite nor below
// a level, whatever its sign or payload.
TEST (DspHelpers, BitTestsAgreeWithTheLibrary)
{
    using limits = std::numeric_limits<float>;
    const float values[] = {
        0.0f, -0.0f, limits::denorm_min(), 0.999f, 1.0f, -1.0f, limits::max(), -limits::max(),
        limits::infinity(), -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN(),
        std::bit_cast<float> (std::uint32_t { 0x7f800001u }), // signalling, smallest payload
        std::bit_cast<float> (std::uint32_t { 0xffffffffu }), // negative, every payload bit
    };
    for (const float value : values)
        for (const int at : { 0, 5, 7 })
        {
            SCOPED_TRACE (testing::Message() << std::bit_cast<std::uint32_t> (value) << " at " << at);
            std::vector<float> x (8, 0.25f);
            x[static_cast<std::size_t> (at)] = value;
            EXPECT_EQ (allFinite (x.data(), 8), std::isfinite (value));
            EXPECT_EQ (allBelow (x.data(), 8, 1.0f), std::fabs (value) < 1.0f);
        }
}
