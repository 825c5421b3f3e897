/*
 * Tests the saturation curves on their own and inside the processor, then the output stage behind
 * them: ceiling, width, automatic gain and output gain. The curve function saturateSample serves
 * as the reference, first checked at its end points and then used to predict the harmonics of the
 * whole chain. Where the chain's own phase would get in the way, two processors are run on the
 * same input and only their ratio is judged. Measurements come from the later part of a run so
 * that filters and gains have settled.
 */
#include "MasterChainFixture.h"

#include <gtest/gtest.h>

using namespace zib::test::master;
using zib::dsp::MasterCompSettings;
using zib::dsp::SaturationMode;
using zib::dsp::saturateSample;

namespace
{
constexpr double kRate = 48000.0;

float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// Level of harmonic h of a sine at hz relative to the fundamental, dB.
double harmonicDb (const std::vector<float>& x, double hz, int h, int start, int length)
{
    // The window should hold whole cycles of the fundamental; otherwise its leakage would be
    // counted as harmonic level.
    return db (std::abs (project (x, hz * h, start, length)) / std::abs (project (x, hz, start, length)));
}

// Phase of a second-order Butterworth low-pass (the tone filter).
double lowpassPhase (double fc, double f, double rate)
{
    const double w0 = 2.0 * kPi * fc / rate;
    const double alpha = std::sin (w0) / std::sqrt (2.0);
    const double cw = std::cos (w0);
    const auto z1 = std::polar (1.0, -2.0 * kPi * f / rate);
    // Numerator and denominator are both left undivided by 1 + alpha; the factor cancels in the
    // quotient and does not affect the phase.
    const auto h = ((1.0 - cw) / 2.0 * (1.0 + 2.0 * z1 + z1 * z1)) / ((1.0 + alpha) - 2.0 * cw * z1 + (1.0 - alpha) * z1 * z1);
    return std::arg (h);
}
} // namespace

TEST (MasterSaturation, CurvesPassZeroAndScaleTheirLargerEndToTheCompensation)
{
    const SaturationMode modes[] = { SaturationMode::Console, SaturationMode::Tape, SaturationMode::Tube };
    for (auto mode : modes)
    {
        for (float driveDb : { 0.0f, 6.0f, 12.0f, 18.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << int (mode) << " drive " << driveDb);
            const float d = fromDb (driveDb);
            // The drive is a linear factor here. At 0 dB the sum is exactly 1; at 18 dB, d is 7.94
            // and the result is 0.65 / 2.82 + 0.35 = 0.58, the figure checked again for Tape at
            // the end of this test.
            const float compensation = std::min (0.65f / std::sqrt (d) + 0.35f, 1.0f);
            const float positive = std::fabs (saturateSample (mode, 1.0f, d));
            const float negative = std::fabs (saturateSample (mode, -1.0f, d));
            // An asymmetric curve reaches different heights at +1 and -1. Only the larger one is
            // scaled to the compensation, so the other must stay below it.
            EXPECT_NEAR (std::max (positive, negative), compensation, 1e-5f);
            // Exactly zero is required, so silence stays silent and the even term adds no constant
            // offset of its own.
            EXPECT_EQ (saturateSample (mode, 0.0f, d), 0.0f);
            // Monotonic: more input, more output.
            EXPECT_LT (saturateSample (mode, 0.3f, d), saturateSample (mode, 0.6f, d));
            if (mode == SaturationMode::Console)
                EXPECT_NEAR (positive, negative, 1e-6f);
            else
                EXPECT_GT (std::fabs (positive - negative), 1e-3f) << "the even term makes the curve asymmetric";
        }
    }
    // Console at 0 dB: normaliser 1 / tanh(1).
    EXPECT_NEAR (saturateSample (SaturationMode::Console, 1.0f, 1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (saturateSample (SaturationMode::Console, 0.5f, 1.0f), std::tanh (0.5) / std::tanh (1.0), 1e-6);
    EXPECT_NEAR (std::max (std::fabs (saturateSample (SaturationMode::Tape, 1.0f, fromDb (18.0f))),
                           std::fabs (saturateSample (SaturationMode::Tape, -1.0f, fromDb (18.0f)))),
                 0.58f, 0.005f);
}

TEST (MasterSaturation, OversampledHarmonicsMatchTheStaticCurve)
{
    // A 1.5 kHz sine through the processor's saturation (mix 1) must carry the
    // harmonics the curve itself gives: odd only for Console, a strong second
    // for Tape and Tube.
    constexpr double hz = 1500.0;
    constexpr double amplitude = 0.5;
    const SaturationMode modes[] = { SaturationMode::Console, SaturationMode::Tape, SaturationMode::Tube };
    for (auto mode : modes)
    {
        SCOPED_TRACE (testing::Message() << "mode " << int (mode));
        MasterCompSettings s;
        s.saturationEnabled = true;
        s.saturationMode = mode;
        s.saturationDrive = 9.0f;
        // With the tone filter at 20 kHz, its loss at the harmonics of 3000 and 4500 Hz is far
        // below the 0.5 dB tolerance.
        s.saturationTone = 20000.0f;
        // The ceiling bends the signal above 0.7 of its value and would add harmonics of its own,
        // so it is set as high as 0 dB.
        s.ceiling = 0.0f;
        auto comp = makeComp (s);
        const int count = int (kRate);
        auto left = sine (hz, amplitude, count);
        auto right = left;
        run (*comp, left, &right);

        // The static curve on the same sine after the chain's all-passes is
        // not a plain sine; compare against the curve on a clean sine, which is
        // what the harmonics of a memoryless curve depend on.
        const auto clean = sine (hz, amplitude, count);
        std::vector<float> curve (clean.size());
        for (size_t n = 0; n < clean.size(); ++n)
            curve[n] = saturateSample (mode, clean[n], fromDb (9.0f));

        for (int h : { 2, 3 })
        {
            // The last 24000 samples hold 750 full cycles of 1500 Hz, and both signals are
            // measured over the same stretch.
            const double processed = harmonicDb (left, hz, h, 24000, 24000);
            const double expected = harmonicDb (curve, hz, h, 24000, 24000);
            // An odd curve has no second harmonic, and what remains of it is rounding noise. Two
            // noise levels cannot be compared within 0.5 dB, so only an upper bound is asked for.
            if (expected > -90.0)
                EXPECT_NEAR (processed, expected, 0.5) << "harmonic " << h;
            else
                EXPECT_LT (processed, -80.0) << "harmonic " << h;
        }
        // These fixed bounds do not depend on the curve. If saturateSample lost its even term, the
        // comparison above would still pass, since both sides would change together.
        if (mode == SaturationMode::Console)
            EXPECT_LT (harmonicDb (left, hz, 2, 24000, 24000), -80.0);
        else
            EXPECT_GT (harmonicDb (left, hz, 2, 24000, 24000), -50.0);
        EXPECT_GT (harmonicDb (left, hz, 3, 24000, 24000), -40.0);
    }
}

TEST (MasterSaturation, WetPathKeepsTheDryPathsTiming)
{
    // At a low level the wet path is linear; mixed or not, its phase must be
    // the dry path's plus the tone filter's, so a partial mix does not comb.
    constexpr double rate = 96000.0;
    constexpr double hz = 4000.0;
    MasterCompSettings dry;
    MasterCompSettings wet;
    wet.saturationEnabled = true;
    wet.saturationDrive = 0.0f;
    wet.saturationTone = 20000.0f;
    auto dryComp = makeComp (dry, float (rate));
    auto wetComp = makeComp (wet, float (rate));
    const int count = int (rate);
    auto a = sine (hz, 0.01, count, rate);
    auto b = a;
    run (*dryComp, a, nullptr);
    run (*wetComp, b, nullptr);
    // Dividing the two outputs cancels what both paths share, the all-passes and the latency, and
    // leaves the wet path's own phase and gain.
    const auto ratio = project (b, hz, count / 2, count / 2, rate) / project (a, hz, count / 2, count / 2, rate);
    // One sample of misalignment at 4 kHz and 96 kHz would be 2 pi / 24 = 0.26 rad, some fifty
    // times the tolerance.
    EXPECT_NEAR (std::arg (ratio), lowpassPhase (20000.0, hz, rate), 0.005);
    // The slope of tanh(x) / tanh(1) at zero is 1 / tanh(1) = 1.313, and an input of 0.01 stays on
    // that straight part.
    EXPECT_NEAR (std::abs (ratio), 1.0 / std::tanh (1.0), 0.02) << "small-signal gain of the Console curve at 0 dB";
}

TEST (MasterOutput, CeilingHoldsPeaksAndPassesBelowItsKnee)
{
    struct Case
    {
        float ceilingDb, input, expected; // expected < 0: only the bound applies
    };
    // A ceiling of -6 dB is 0.5012 as a linear value. Inputs far above it end just below it with
    // their sign kept, so -4.0 gives about -0.5012, and 0.65 under a ceiling of 1 passes unchanged
    // because the knee starts at 0.7.
    const Case cases[] = {
        { -6.0f, 1.0f, 0.5011f },
        { -6.0f, 0.3f, 0.3f },      // below the knee (0.7 C = 0.3508)
        { -6.0f, -4.0f, -0.50118f },
        { 0.0f, 0.65f, 0.65f },
        { 0.0f, 3.0f, 0.99997f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ceiling " << c.ceilingDb << " input " << c.input);
        MasterCompSettings s;
        s.ceiling = c.ceilingDb;
        auto comp = makeComp (s);
        // A constant input leaves one settled value to compare after a second, free of any
        // dependence on phase.
        std::vector<float> left (48000, c.input), right = left;
        run (*comp, left, &right);
        EXPECT_NEAR (left.back(), c.expected, 5e-4f);
    }

    // A loud sine never passes the ceiling.
    MasterCompSettings s;
    s.ceiling = -6.0f;
    auto comp = makeComp (s);
    auto left = sine (997.0, 2.0, 48000);
    auto right = sine (1499.0, 1.5, 48000);
    run (*comp, left, &right);
    const float ceiling = fromDb (-6.0f);
    float peak = 0.0f;
    for (size_t n = 0; n < left.size(); ++n)
        peak = std::max ({ peak, std::fabs (left[n]), std::fabs (right[n]) });
    EXPECT_LE (peak, ceiling);
    // The lower bound shows that the signal was really driven up to the ceiling; a silent output
    // would pass the check above.
    EXPECT_GT (peak, 0.98f * ceiling);
    EXPECT_NEAR (comp->readings().outputPeakDb, 20.0f * std::log10 (peak), 0.05f);
}

TEST (MasterOutput, WidthScalesTheSideSignal)
{
    auto stereo = [] (float width) {
        MasterCompSettings s;
        s.width = width;
        // Each width gets a fresh processor and the same input, so the three outputs can be
        // compared sample by sample.
        auto comp = makeComp (s);
        auto left = sine (440.0, 0.2, 9600);
        auto right = sine (660.0, 0.15, 9600);
        run (*comp, left, &right);
        return std::make_pair (left, right);
    };
    const auto [l0, r0] = stereo (0.0f);
    const auto [l1, r1] = stereo (1.0f);
    const auto [l2, r2] = stereo (2.0f);
    EXPECT_EQ (l0, r0) << "width 0 sends the mid to both channels";
    for (size_t n = 0; n < l1.size(); n += 13)
    {
        // The side is half of left minus right, and width scales it while the mid stays. With left
        // 0.2 and right 0.1, mid 0.15 and side 0.05 become 0.25 and 0.05 at width 2: the
        // difference doubles and the sum remains 0.3. This holds only while the output stays below
        // the ceiling's knee; at width 2 the left can reach 1.5 * 0.2 + 0.5 * 0.15 = 0.375.
        ASSERT_NEAR (l2[n] - r2[n], 2.0f * (l1[n] - r1[n]), 1e-5f) << n;
        ASSERT_NEAR (l2[n] + r2[n], l1[n] + r1[n], 1e-5f) << n;
        ASSERT_NEAR (l0[n], 0.5f * (l1[n] + r1[n]), 1e-5f) << n;
    }
}

TEST (MasterOutput, AutomaticGainRestoresTheInputLevelAndOutputGainApplies)
{
    MasterCompSettings s;
    s.saturationEnabled = true;
    s.saturationDrive = 18.0f;
    s.saturationMode = SaturationMode::Tape;
    s.autoGain = true;
    auto comp = makeComp (s);
    // Four seconds give the automatic gain time to settle on the level the strong drive has
    // changed.
    auto left = sine (220.0, 0.1, int (kRate) * 4);
    run (*comp, left, nullptr);
    const auto r = comp->readings();
    EXPECT_NEAR (r.outputLevelDb, r.inputLevelDb, 0.5f);
    EXPECT_NEAR (r.inputLevelDb, 10.0f * std::log10 (0.005f), 0.1f) << "sine of 0.1: mean square 0.005";
    EXPECT_FLOAT_EQ (r.correlation, 1.0f) << "mono input";

    MasterCompSettings gain;
    gain.outputGain = -6.0f;
    auto quiet = makeComp (gain);
    std::vector<float> dc (24000, 0.4f);
    run (*quiet, dc, nullptr);
    // At -6 dB, 0.4 becomes about 0.2005.
    EXPECT_NEAR (dc.back(), 0.4f * fromDb (-6.0f), 1e-3f);
}
