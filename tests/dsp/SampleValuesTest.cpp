// Decoded sample values made safe to play: non-finite values become 0, wild
// ones are limited to sixteen times full scale, the rest pass untouched.

#include "dsp/SampleValues.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST (SampleValues, NonFiniteBecomeZeroAndWildValuesAreLimited)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float denormal = std::numeric_limits<float>::denorm_min();
    std::vector<float> in { nan, -nan, inf, -inf, 1.0e38f, -1.0e38f, 16.5f, -16.0f, 15.99f, 1.5f, -1.0f, 0.0f, denormal };
    const std::vector<float> expected { 0.0f, 0.0f, 0.0f, 0.0f, 16.0f, -16.0f, 16.0f, -16.0f, 15.99f, 1.5f, -1.0f, 0.0f, denormal };
    EXPECT_EQ (zib::dsp::kMaxSampleMagnitude, 16.0f);
    zib::dsp::limitSampleValues (in.data(), in.size());
    EXPECT_EQ (in, expected);
}
