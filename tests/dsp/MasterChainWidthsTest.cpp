// The master chain's vector kernels (the crossover's sections side by side in
// eight lanes, the saturation's interpolation, curve and decimation with the
// samples in lanes) must give at every vector width
// exactly what the baseline gives: every output sample, every reading after
// every block and both taps, over each stage on and off, loud and quiet
// input, a tail into silence, mono input, non-finite samples mid-block, odd
// block sizes and settings moving between blocks so glides run mid-block.

#include "MasterChainFixture.h"
#include "dsp/VectorWidth.h"
#include "support/ReferencePaths.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct ChainCase
{
    const char* name;
    void (*configure) (zib::dsp::MasterCompSettings&);
    int signal; // 0 loud, 1 quiet, 2 loud then silent tail, 3 non-finite mid-block, 4 loud mono
};

void allOn (zib::dsp::MasterCompSettings& s)
{
    s.bassMono = s.multibandEnabled = s.glueEnabled = s.saturationEnabled = s.autoGain = true;
}

constexpr ChainCase kCases[] = {
    { "allOff", [] (zib::dsp::MasterCompSettings&) {}, 0 },
    { "allOnLoud", allOn, 0 },
    { "allOnQuiet", allOn, 1 },
    { "allOnTail", allOn, 2 },
    { "allOnNonFinite", allOn, 3 },
    { "allOnMono", allOn, 4 },
    { "bassMonoOnly", [] (zib::dsp::MasterCompSettings& s) { s.bassMono = true; }, 0 },
    { "multibandSolo", [] (zib::dsp::MasterCompSettings& s) { s.multibandEnabled = true; s.bandSolo[1] = true; s.bandGain[1] = 6.0f; }, 0 },
    { "glueFixedRelease", [] (zib::dsp::MasterCompSettings& s) { s.glueEnabled = true; s.glueRelease = 0.3f; s.glueMix = 0.6f; }, 0 },
    { "tape", [] (zib::dsp::MasterCompSettings& s) { s.saturationEnabled = true; s.saturationMode = zib::dsp::SaturationMode::Tape; s.saturationDrive = 12.0f; }, 0 },
    { "tubeHalfMix", [] (zib::dsp::MasterCompSettings& s) { s.saturationEnabled = true; s.saturationMode = zib::dsp::SaturationMode::Tube; s.saturationMix = 0.5f; s.saturationDrive = 18.0f; }, 0 },
    { "consoleQuiet", [] (zib::dsp::MasterCompSettings& s) { s.saturationEnabled = true; s.saturationDrive = 0.0f; }, 1 },
    { "autoGainCeiling", [] (zib::dsp::MasterCompSettings& s) { s.autoGain = true; s.ceiling = -6.0f; s.outputGain = 12.0f; s.width = 1.7f; }, 0 },
};

// Settings moved between blocks, so glides run through blocks: drive, mix,
// output gain, width, stages switching on and off.
void moveSettings (zib::dsp::ZibComp& comp, int step)
{
    switch (step % 8)
    {
        case 1: comp.setDrive (float (step % 19)); break;
        case 2: comp.setSaturationMix (step % 3 == 0 ? 0.3f : 1.0f); break;
        case 3: comp.setOutputGain (float (step % 7) - 3.0f); comp.setWidth (0.5f + 0.1f * float (step % 10)); break;
        case 4: comp.setSaturationEnabled (step % 3 != 0); break;
        case 5: comp.setGlueEnabled (step % 5 != 0); comp.setBandGain (step % 3, float (step % 9) - 4.0f); break;
        case 6: comp.setBassMono (step % 4 != 2); comp.setMultibandEnabled (step % 6 != 0); break;
        case 7: comp.setCeiling (-0.1f * float (step % 30)); comp.setSaturationMode (zib::dsp::SaturationMode (step % 3)); break;
        default: break;
    }
}

std::vector<float> chainSignal (int kind, int count, unsigned seed)
{
    std::vector<float> x = zib::test::master::pinkNoise (count, kind == 1 ? 0.0003 : 0.4, seed);
    const auto tone = zib::test::master::sine (90.0 + seed, kind == 1 ? 0.0005 : 0.6, count);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += tone[i];
    if (kind == 2)
        std::fill (x.begin() + count / 3, x.end(), 0.0f);
    if (kind == 3)
    {
        x[size_t (count / 2 + 5)] = std::numeric_limits<float>::infinity();
        x[size_t (count / 2 + 40)] = std::numeric_limits<float>::quiet_NaN();
    }
    return x;
}

// The compressors' settings moved between blocks: thresholds, ratios, the
// glue's times, makeup and mix, the sections switching on and off and solo.
void moveDynamics (zib::dsp::ZibComp& comp, int step)
{
    switch (step % 6)
    {
        case 0: comp.setBandThreshold (step % 3, -40.0f + float (step % 41)); comp.setBandRatio ((step + 1) % 3, 1.0f + float (step % 8)); break;
        case 1: comp.setGlueThreshold (-float (step % 31)); comp.setGlueRatio (1.0f + float (step % 20)); break;
        case 2: comp.setGlueMakeup (float (step % 16)); comp.setGlueMix (float (step % 5) * 0.25f); break;
        case 3: comp.setGlueAttack (0.1f + float (step % 30)); comp.setGlueRelease (step % 4 == 0 ? -1.0f : 0.1f + 0.1f * float (step % 11)); break;
        case 4: comp.setMultibandEnabled (step % 7 != 3); comp.setBandSolo (step % 3, step % 4 == 0); break;
        case 5: comp.setGlueEnabled (step % 9 != 4); comp.setBandGain (step % 3, float (step % 25) - 12.0f); break;
        default: break;
    }
}

// Everything a case gives: the readings after every block, both outputs and
// both taps. Block sizes cycle; moving changes settings between blocks, and
// with dynamics the compressors' too; reference runs the per-sample loops.
std::vector<float> runChain (const ChainCase& c, bool moving, bool dynamics = false, bool reference = false)
{
    const zib::test::ScopedReferencePaths referenceScope (reference);
    zib::dsp::MasterCompSettings s;
    c.configure (s);
    auto comp = zib::test::master::makeComp (s);
    constexpr int kFrames = 9000;
    std::vector<float> left = chainSignal (c.signal, kFrames, 3), right = chainSignal (c.signal, kFrames, 8);
    const bool mono = c.signal == 4;
    constexpr int kBlocks[] = { 1, 64, 7, 512, 32, 100, 63, 65, 128, 3 };
    std::vector<float> out;
    int step = 0;
    for (int start = 0; start < kFrames; ++step)
    {
        const int n = std::min (kBlocks[step % 10], kFrames - start);
        if (moving)
            moveSettings (*comp, step);
        if (dynamics)
            moveDynamics (*comp, step);
        comp->process (left.data() + start, mono ? nullptr : right.data() + start, n);
        const auto r = comp->readings();
        float values[zib::dsp::ZibComp::kReadingCount];
        std::memcpy (values, &r, sizeof values);
        out.insert (out.end(), values, values + zib::dsp::ZibComp::kReadingCount);
        start += n;
    }
    out.insert (out.end(), left.begin(), left.end());
    if (! mono)
        out.insert (out.end(), right.begin(), right.end());
    std::vector<float> tap (zib::dsp::ZibComp::kTapSize), tapR (zib::dsp::ZibComp::kTapSize);
    comp->copySpectrumTap (tap.data(), int (tap.size()));
    out.insert (out.end(), tap.begin(), tap.end());
    comp->copyStereoTap (tap.data(), tapR.data(), int (tap.size()));
    out.insert (out.end(), tap.begin(), tap.end());
    out.insert (out.end(), tapR.begin(), tapR.end());
    return out;
}

// Bits compared as they are, except that any NaN equals any NaN: which NaN an
// operation returns when both operands are NaN is up to operand order, which
// the compiler may swap; a NaN where a number was, or the reverse, fails.
std::vector<uint32_t> bitsOf (const std::vector<float>& values)
{
    std::vector<uint32_t> bits (values.size());
    std::memcpy (bits.data(), values.data(), values.size() * sizeof (float));
    for (size_t i = 0; i < values.size(); ++i)
        if (std::isnan (values[i]))
            bits[i] = 0x7fc00000u;
    return bits;
}

class MasterChainWidths : public zib::test::AtEachVectorWidth
{
};

TEST_P (MasterChainWidths, EveryStageGivesTheBaselineBits)
{
    for (const auto& c : kCases)
        for (const bool moving : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (moving ? " with settings moving" : " settled"));
            zib::dsp::limitVectorWidth (zib::dsp::VectorWidth::Baseline);
            const auto expected = bitsOf (runChain (c, moving));
            zib::dsp::limitVectorWidth (GetParam());
            const auto actual = bitsOf (runChain (c, moving));
            ASSERT_EQ (actual.size(), expected.size());
            EXPECT_EQ (std::memcmp (actual.data(), expected.data(), actual.size() * sizeof (uint32_t)), 0);
        }
}

// Compressors that reduce hard or not at all, for the comparison below.
constexpr ChainCase kDynamicsCases[] = {
    { "squashed", [] (zib::dsp::MasterCompSettings& s) {
          allOn (s);
          s.bandThreshold[0] = s.bandThreshold[1] = s.bandThreshold[2] = -40.0f;
          s.bandRatio[0] = s.bandRatio[1] = s.bandRatio[2] = 8.0f;
          s.glueThreshold = -30.0f;
          s.glueRatio = 20.0f;
          s.glueMakeup = 15.0f;
          s.glueAttack = 0.1f;
      }, 0 },
    { "squashedNonFinite", [] (zib::dsp::MasterCompSettings& s) {
          s.multibandEnabled = s.glueEnabled = true;
          s.bandThreshold[1] = -40.0f;
          s.glueThreshold = -30.0f;
          s.glueMix = 0.5f;
      }, 3 },
    { "squashedTail", [] (zib::dsp::MasterCompSettings& s) {
          s.multibandEnabled = s.glueEnabled = true;
          s.bandThreshold[0] = s.bandThreshold[2] = -30.0f;
          s.glueThreshold = -20.0f;
          s.glueRelease = 0.1f;
      }, 2 },
    { "glueOffMultibandOff", [] (zib::dsp::MasterCompSettings&) {}, 1 },
};

// The passes of the band and glue compressors and the output stage give, at
// each width, the bits of their per-sample loops as they were, over every
// case above and those of the first test, settled and with every setting
// moving.
TEST_P (MasterChainWidths, PassesGiveThePerSampleLoopsBits)
{
    std::vector<ChainCase> cases (std::begin (kCases), std::end (kCases));
    cases.insert (cases.end(), std::begin (kDynamicsCases), std::end (kDynamicsCases));
    for (const auto& c : cases)
        for (const bool moving : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (moving ? " with settings moving" : " settled"));
            zib::dsp::limitVectorWidth (GetParam());
            const auto expected = bitsOf (runChain (c, moving, moving, true));
            const auto actual = bitsOf (runChain (c, moving, moving, false));
            ASSERT_EQ (actual.size(), expected.size());
            EXPECT_EQ (std::memcmp (actual.data(), expected.data(), actual.size() * sizeof (uint32_t)), 0);
        }
}

// The wet path really is heard and shaped in these cases, or the comparison
// above would prove nothing about the saturation kernels.
TEST_P (MasterChainWidths, SaturationCasesAreShaped)
{
    zib::dsp::MasterCompSettings s;
    s.saturationEnabled = true;
    s.saturationDrive = 18.0f;
    auto comp = zib::test::master::makeComp (s);
    auto left = zib::test::master::sine (100.0, 0.9, 4800), right = left;
    const auto dry = left;
    comp->process (left.data(), right.data(), int (left.size()));
    double difference = 0.0;
    for (size_t i = 1000; i < left.size(); ++i)
        difference = std::max (difference, std::fabs (double (left[i]) - double (dry[i - zib::dsp::ZibComp::kSaturationLatency])));
    EXPECT_GT (difference, 0.05);
}

ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (MasterChainWidths);
} // namespace
