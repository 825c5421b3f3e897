// The vector forms of fastTanh compute, lane by lane, the very bits of the
// scalar curve: walked over the float range its pieces cover (series,
// exponential, saturated) with both signs, in steps of a few thousand bit
// patterns, plus zeros and the edges between the pieces.

#include "dsp/LaneMath.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace zib::dsp::lanes;
using zib::dsp::fastTanh;

namespace
{
using zib::test::sameBits;

std::vector<float> walkedInputs()
{
    std::vector<float> xs { 0.0f, -0.0f, zib::dsp::kTanhSeriesLimit, zib::dsp::kTanhSaturated, 1.0e-30f };
    std::uint32_t last = 0;
    const float top = 20.0f;
    std::memcpy (&last, &top, sizeof last);
    for (std::uint32_t bits = 0; bits <= last; bits += 4093u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        xs.push_back (x);
        xs.push_back (-x);
    }
    while (xs.size() % 8 != 0)
        xs.push_back (0.5f);
    return xs;
}
} // namespace

TEST (LaneMath, QuadAndOctetTanhMatchTheScalarCurveBitForBit)
{
    const auto xs = walkedInputs();
    int quadMismatches = 0, octetMismatches = 0;
    float firstQuad = 0.0f, firstOctet = 0.0f;
    for (size_t i = 0; i < xs.size(); i += 8)
    {
        float quads[8], octet[8];
        storeQuad (quads, tanhQuad (loadQuad (&xs[i])));
        storeQuad (quads + 4, tanhQuad (loadQuad (&xs[i + 4])));
        Octet in, out;
        loadLanes (&xs[i], in);
        tanhOctet (in, out);
        storeLanes (octet, out);
        for (size_t l = 0; l < 8; ++l)
        {
            const float expected = fastTanh (xs[i + l]);
            if (! sameBits (quads[l], expected) && quadMismatches++ == 0)
                firstQuad = xs[i + l];
            if (! sameBits (octet[l], expected) && octetMismatches++ == 0)
                firstOctet = xs[i + l];
        }
    }
    EXPECT_EQ (quadMismatches, 0) << "first at " << firstQuad;
    EXPECT_EQ (octetMismatches, 0) << "first at " << firstOctet;
}

TEST (LaneMath, OctetTransposeSwapsRowsAndColumns)
{
    Octet r[8];
    for (int j = 0; j < 8; ++j)
        for (int l = 0; l < 8; ++l)
            r[j][l] = static_cast<float> (10 * j + l);
    transpose (r);
    for (int j = 0; j < 8; ++j)
        for (int l = 0; l < 8; ++l)
            EXPECT_EQ (r[l][j], static_cast<float> (10 * j + l)) << "row " << j << ", column " << l;
}
