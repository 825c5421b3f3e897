#pragma once

// Runs a parameterised test once per vector width this processor has, with
// the dispatched kernels limited to that width for the test's duration:
//   class MyKernel : public zib::test::AtEachVectorWidth {};
//   TEST_P (MyKernel, ...) { ... }
//   ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (MyKernel);
// Widths the processor lacks are not instantiated (never skipped).

#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zib::test
{
inline std::vector<zib::dsp::VectorWidth> vectorWidthsOfThisProcessor()
{
    using zib::dsp::VectorWidth;
    std::vector<VectorWidth> widths;
    for (auto w : { VectorWidth::Baseline, VectorWidth::Avx2, VectorWidth::Avx512 })
        if (w <= zib::dsp::widestVectorWidth())
            widths.push_back (w);
    return widths;
}

inline std::string vectorWidthName (const testing::TestParamInfo<zib::dsp::VectorWidth>& width)
{
    constexpr const char* names[] = { "Baseline", "Avx2", "Avx512" };
    return names[static_cast<int> (width.param)];
}

class AtEachVectorWidth : public testing::TestWithParam<zib::dsp::VectorWidth>
{
protected:
    void SetUp() override { zib::dsp::limitVectorWidth (GetParam()); }
    void TearDown() override { zib::dsp::limitVectorWidth (zib::dsp::widestVectorWidth()); }
};
} // namespace zib::test

#define ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P (AtEachWidth, Suite, testing::ValuesIn (zib::test::vectorWidthsOfThisProcessor()),        \
                              zib::test::vectorWidthName)
