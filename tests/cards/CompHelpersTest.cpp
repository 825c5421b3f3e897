// The compressor cards' shared helpers: the decibel text and the scope
// decimation.

#include "ui/cards/CompHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zib::ui;

TEST (CompHelpers, FormatsDecibels)
{
    struct Case { double value; int decimals; bool plus; const char* text; };
    const Case cases[] = {
        { -99.0, 1, true, "-inf" },   { -150.0, 0, false, "-inf" }, { 3.0, 1, true, "+3.0 dB" },
        { -6.0, 1, true, "-6.0 dB" }, { -0.04, 1, true, "0.0 dB" }, { 0.2, 1, false, "0.2 dB" },
        { 0.05, 1, true, "0.1 dB" },  { 0.06, 1, true, "+0.1 dB" }, { -18.04, 1, false, "-18.0 dB" },
        { -98.9, 0, false, "-99 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (comp::fmtDb (c.value, c.decimals, c.plus), juce::String (c.text));
    }
}

TEST (CompHelpers, ScopeDecimatesTheLatestSamples)
{
    comp::ScopePoints points {};
    points.fill (7.0f);
    EXPECT_EQ (comp::decimateScope (nullptr, 100, points), 0);
    std::vector<float> ramp (5000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float (i);
    EXPECT_EQ (comp::decimateScope (ramp.data(), 0, points), 0);
    EXPECT_FLOAT_EQ (points[5], 7.0f); // untouched without samples

    // 300 samples spread over 192 points: point i is sample (i * 300) / 192.
    ASSERT_EQ (comp::decimateScope (ramp.data(), 300, points), comp::kScopePoints);
    for (int i : { 0, 1, 100, 191 })
        EXPECT_FLOAT_EQ (points[size_t (i)], float ((i * 300) / 192));

    // 5000 samples: only the last 1024 are used.
    ASSERT_EQ (comp::decimateScope (ramp.data(), 5000, points), comp::kScopePoints);
    EXPECT_FLOAT_EQ (points[0], 5000.0f - 1024.0f);
    EXPECT_FLOAT_EQ (points[191], float (5000 - 1024 + (191 * 1024) / 192));
}
