#include "dsp/Filter.h"

#include "DspTestSignals.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using zib::dsp::Filter;
using zib::dsp::FilterStyle;
using zib::dsp::FilterType;

namespace
{
constexpr FilterType kTypes[] = { FilterType::LowPass, FilterType::BandPass, FilterType::HighPass };
constexpr FilterStyle kStyles[] = { FilterStyle::Ladder, FilterStyle::DualStage, FilterStyle::Precision, FilterStyle::Smooth };

Filter makeFilter (float rate, FilterType type, FilterStyle style, float cutoff, float q)
{
    Filter f;
    f.prepare (rate);
    f.type = type;
    f.style = style;
    f.reset();
    f.setCutoff (cutoff);
    f.setResonance (q);
    return f;
}

// The response curve gives the shape; the running filter adds constant
// small-signal factors: the style's level compensation, and for band-pass the
// band output's resonance gain (Q per section) and its saturation's slope at 0.
double styleGain (const Filter& f, FilterType type, FilterStyle style)
{
    double gain = f.qCompensation (style);
    if (type == FilterType::BandPass)
    {
        const double q = f.resonance;
        gain *= zib::dsp::hasTwoSections (style) ? q * q : q;
        if (style == FilterStyle::DualStage)
            gain *= 0.85 * 1.5;
    }
    return gain;
}

std::string describe (FilterType t, FilterStyle s, float cutoff, double hz)
{
    return std::string (zib::dsp::filterTypeLabel (t)) + " / " + zib::dsp::filterStyleLabel (s) + " cutoff "
           + std::to_string (cutoff) + " at " + std::to_string (hz) + " Hz";
}

constexpr double kTestFrequencies[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
constexpr double kMeasurableGain = 1.0e-4; // below -80 dB a float sine's own rounding noise dominates
constexpr double kAmplitude = 0.01;        // keeps saturation and the limiter out of the way
constexpr double kToleranceDb = 0.5;

// Steady-state gain of the running filter against magnitudeResponse at a
// table of frequencies. `warp` maps the test frequency onto the analog
// prototype's axis (identity where the bilinear warping is negligible).
template <typename Warp>
void checkResponseTable (float rate, Warp&& warp)
{
    for (const auto type : kTypes)
        for (const auto style : kStyles)
            for (const float cutoff : { 300.0f, 3000.0f })
                for (const float q : { 0.707f, 2.5f })
                    for (const double hz : kTestFrequencies)
                    {
                        Filter f = makeFilter (rate, type, style, cutoff, q);
                        const double expected = f.magnitudeResponse (static_cast<float> (warp (hz, cutoff)))
                                                * styleGain (f, type, style);
                        if (expected < kMeasurableGain)
                            continue;
                        const auto periods = static_cast<std::size_t> (std::lround (10.0 * rate / hz));
                        const double measured = zib::test::measureSineGain ([&f] (float x) { return f.process (x); }, hz,
                                                                            rate, kAmplitude, 0.1, periods);
                        EXPECT_NEAR (zib::test::toDb (measured), zib::test::toDb (expected), kToleranceDb)
                            << describe (type, style, cutoff, hz) << " Q " << q;
                    }
}
} // namespace

TEST (Filter, ResponseMatchesRunningFilterWhereWarpingIsNegligible)
{
    // At 384 kHz the trapezoidal filter's frequency warping stays below 0.3 dB
    // up to 20 kHz, so the analog curve is compared directly.
    checkResponseTable (384000.0f, [] (double hz, float) { return hz; });
}

TEST (Filter, ResponseMatchesRunningFilterAt48kAlongTheWarpedAxis)
{
    // At 48 kHz the filter is the analog prototype prewarped at its cutoff:
    // frequency f lands where tan(pi f / fs) / tan(pi fc / fs) puts it.
    constexpr double fs = 48000.0;
    checkResponseTable (static_cast<float> (fs), [] (double hz, float cutoff) {
        return cutoff * std::tan (zib::test::kTestPi * hz / fs) / std::tan (zib::test::kTestPi * cutoff / fs);
    });
}

TEST (Filter, PrewarpedSlopeAndLimiterAt48k)
{
    Filter dual = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 1000.0f, 0.707f);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = dual.process (0.5f);
    EXPECT_NEAR (y, 0.5f, 1e-5f);

    const auto gainAt10k = [] (FilterStyle style) {
        Filter f = makeFilter (48000.0f, FilterType::LowPass, style, 1000.0f, 0.707f);
        return zib::test::toDb (zib::test::measureSineGain ([&f] (float x) { return f.process (x); }, 10000.0,
                                                            48000.0, 0.5, 0.05, 480));
    };
    const double dualDb = gainAt10k (FilterStyle::DualStage);
    EXPECT_NEAR (dualDb, -43.0, 1.0);
    EXPECT_NEAR (gainAt10k (FilterStyle::Ladder), 2.0 * dualDb, 1.0);

    Filter loud = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 1000.0f, 0.707f);
    for (int i = 0; i < 48000; ++i)
        y = loud.process (1.0f);
    EXPECT_NEAR (y, 0.85f + std::tanh (0.15f), 1e-5f);

    // Whatever goes in, the limiter keeps the magnitude below 1.85.
    Filter hot = makeFilter (48000.0f, FilterType::BandPass, FilterStyle::Precision, 2000.0f, 30.0f);
    for (const float x : zib::test::sine (2000.0, 48000.0, 4800, 50.0))
        ASSERT_LE (std::fabs (hot.process (x)), 1.85f);
}

TEST (Filter, MagnitudeResponseAtCutoffAndForUnknownTypes)
{
    for (const auto style : kStyles)
        for (const auto type : { FilterType::LowPass, FilterType::HighPass })
        {
            Filter f = makeFilter (48000.0f, type, style, 1000.0f, 4.0f);
            const float expected = zib::dsp::hasTwoSections (style) ? 16.0f : 4.0f;
            EXPECT_NEAR (f.magnitudeResponse (f.targetCutoff), expected, 1e-3f) << zib::dsp::filterStyleLabel (style);
        }

    Filter odd = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::Precision, 1000.0f, 2.0f);
    odd.type = static_cast<FilterType> (7);
    EXPECT_EQ (odd.magnitudeResponse (500.0f), 0.0f);
    // An unknown type passes the input times the style's level compensation.
    EXPECT_NEAR (odd.process (0.1f), 0.1f * (1.0f + 0.3f * 2.0f), 1e-6f);
}

TEST (Filter, SettersClampToTheTypeRange)
{
    struct Case
    {
        FilterType type;
        float rate, request, expected;
    };
    const Case cases[] = {
        { FilterType::LowPass, 48000.0f, 5.0f, 20.0f },
        { FilterType::LowPass, 48000.0f, 30000.0f, 21600.0f },
        { FilterType::BandPass, 48000.0f, 10.0f, 40.0f },
        { FilterType::BandPass, 48000.0f, 30000.0f, 19200.0f },
        { FilterType::HighPass, 48000.0f, 10.0f, 60.0f },
        { FilterType::HighPass, 48000.0f, 30000.0f, 16800.0f },
        { static_cast<FilterType> (9), 48000.0f, 30000.0f, 19200.0f },
        { FilterType::HighPass, 100.0f, 1000.0f, 60.0f }, // upper bound below the lower: the lower wins
    };
    for (const auto& c : cases)
    {
        Filter f = makeFilter (c.rate, c.type, FilterStyle::DualStage, 1000.0f, 1.0f);
        f.setCutoff (c.request);
        EXPECT_FLOAT_EQ (f.targetCutoff, c.expected) << static_cast<int> (c.type) << " " << c.request;
        EXPECT_FLOAT_EQ (f.cutoff, c.expected); // not running: jumps
    }
    Filter f = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 1000.0f, 100.0f);
    EXPECT_EQ (f.targetResonance, 30.0f);
    f.setResonance (0.0f);
    EXPECT_EQ (f.targetResonance, 0.1f);

    // Changing the type does not re-clamp the stored cutoff; the next setCutoff does.
    Filter lp = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 21000.0f, 1.0f);
    lp.process (0.0f);
    lp.type = FilterType::HighPass;
    EXPECT_EQ (lp.targetCutoff, 21000.0f);
    lp.setCutoff (21000.0f);
    EXPECT_EQ (lp.targetCutoff, 16800.0f);
}

TEST (Filter, GlidesOnlyWhileRunning)
{
    Filter f = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 200.0f, 0.707f);
    f.setCutoff (8000.0f); // not running yet: jumps
    f.process (0.0f);
    EXPECT_FLOAT_EQ (f.cutoff, 8000.0f);

    f.setCutoff (200.0f); // running: glides with the 1.5 ms time constant
    f.process (0.0f);
    EXPECT_NEAR (f.cutoff, 8000.0f + (200.0f - 8000.0f) * f.resonanceCoef, 1e-2f);
    EXPECT_GT (f.cutoff, 7800.0f);
    for (int i = 0; i < 4800; ++i)
        f.process (0.0f);
    EXPECT_NEAR (f.cutoff, 200.0f, 1e-2f);

    // reset lands everything: the next note starts without a glide.
    f.reset();
    f.setCutoff (5000.0f);
    f.setResonance (3.0f);
    f.process (0.0f);
    EXPECT_FLOAT_EQ (f.cutoff, 5000.0f);
    EXPECT_FLOAT_EQ (f.resonance, 3.0f);

    // A long glide time slows the cutoff only.
    Filter slow = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 200.0f, 0.707f);
    slow.setGlideTimeMs (100.0f);
    EXPECT_NEAR (slow.cutoffCoef, 1.0f - std::exp (-1.0f / 4800.0f), 1e-7f);
    EXPECT_NEAR (slow.resonanceCoef, 1.0f - std::exp (-1.0f / 72.0f), 1e-7f);
}

TEST (Filter, CutoffSweepsAndTypeChangesDoNotClick)
{
    // A sine whose own steepest step is about 0.005 per sample.
    const auto input = zib::test::sine (200.0, 48000.0, 9600, 0.2);
    const float slope = static_cast<float> (0.2 * 2.0 * zib::test::kTestPi * 200.0 / 48000.0);

    struct Case
    {
        const char* name;
        FilterType fromType, toType;
        FilterStyle fromStyle, toStyle;
        float fromCutoff, toCutoff;
    };
    const Case cases[] = {
        { "cutoff up", FilterType::LowPass, FilterType::LowPass, FilterStyle::DualStage, FilterStyle::DualStage, 150.0f, 12000.0f },
        { "cutoff down", FilterType::LowPass, FilterType::LowPass, FilterStyle::Ladder, FilterStyle::Ladder, 12000.0f, 150.0f },
        { "low-pass to high-pass", FilterType::LowPass, FilterType::HighPass, FilterStyle::DualStage, FilterStyle::DualStage, 1000.0f, 1000.0f },
        { "dual stage to ladder", FilterType::LowPass, FilterType::LowPass, FilterStyle::DualStage, FilterStyle::Ladder, 300.0f, 300.0f },
        { "ladder to smooth band-pass", FilterType::LowPass, FilterType::BandPass, FilterStyle::Ladder, FilterStyle::Smooth, 1000.0f, 1000.0f },
        { "precision high-pass to ladder low-pass", FilterType::HighPass, FilterType::LowPass, FilterStyle::Precision, FilterStyle::Ladder, 400.0f, 400.0f },
    };
    const auto steepestStep = [&input] (const Case& c, bool jump) {
        Filter f = makeFilter (48000.0f, c.fromType, c.fromStyle, c.fromCutoff, 0.707f);
        float prev = 0.0f;
        float steepest = 0.0f;
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            if (i == 4800)
            {
                f.type = c.toType;
                f.style = c.toStyle;
                f.setCutoff (c.toCutoff);
                if (jump)
                    f.snapToTarget();
            }
            const float y = f.process (input[i]);
            if (i > 2400)
                steepest = std::max (steepest, std::fabs (y - prev));
            prev = y;
        }
        return steepest;
    };
    for (const auto& c : cases)
        EXPECT_LT (steepestStep (c, false), 4.0f * slope) << c.name;

    // Opening the cutoff at once would step three times harder than the glide.
    EXPECT_GT (steepestStep (cases[0], true), 2.5f * steepestStep (cases[0], false));

    // The same type change without the crossfade would jump by far more.
    Filter lp = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 1000.0f, 0.707f);
    Filter hp = makeFilter (48000.0f, FilterType::HighPass, FilterStyle::DualStage, 1000.0f, 0.707f);
    float maxJump = 0.0f;
    for (std::size_t i = 0; i < 4800; ++i)
        maxJump = std::max (maxJump, std::fabs (lp.process (input[i]) - hp.process (input[i])));
    EXPECT_GT (maxJump, 10.0f * slope);
}

TEST (Filter, CrossfadeBookkeeping)
{
    Filter f = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 800.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        f.process (0.3f);
    EXPECT_EQ (f.ic1b, 0.0);

    // Dual Stage to Ladder seeds the second section with the first one's
    // states, so it starts near where the first section already is.
    f.style = FilterStyle::Ladder;
    f.process (0.3f);
    EXPECT_EQ (f.fadeStyle, FilterStyle::DualStage);
    EXPECT_NEAR (f.fade, 1.0f - f.fadeStep, 1e-7f);
    EXPECT_NEAR (f.ic2b, f.ic2, 0.05);

    // A second change during the fade restarts it with the style current just before.
    for (int i = 0; i < 100; ++i)
        f.process (0.3f);
    f.style = FilterStyle::Smooth;
    f.process (0.3f);
    EXPECT_EQ (f.fadeStyle, FilterStyle::Ladder);
    EXPECT_NEAR (f.fade, 1.0f - f.fadeStep, 1e-7f);

    // The fade lasts 5 ms: 240 steps at 48 kHz (plus float rounding of 1/240).
    for (int i = 1; i < 240; ++i)
        f.process (0.3f);
    EXPECT_LT (f.fade, 1e-5f);
    f.process (0.3f);
    EXPECT_EQ (f.fade, 0.0f);

    // Ladder back to Dual Stage copies nothing into the second section.
    Filter g = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::Ladder, 800.0f, 1.0f);
    for (int i = 0; i < 500; ++i)
        g.process (0.3f);
    const double b1 = g.ic1b, b2 = g.ic2b;
    g.style = FilterStyle::DualStage;
    g.process (0.3f);
    EXPECT_NE (g.ic1b, g.ic1);
    EXPECT_NEAR (g.ic1b, b1, 0.05);
    EXPECT_NEAR (g.ic2b, b2, 0.05);

    // Before the first sample nothing fades.
    Filter h = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 800.0f, 1.0f);
    h.style = FilterStyle::Ladder;
    h.process (0.3f);
    EXPECT_EQ (h.fade, 0.0f);
}

TEST (Filter, TwoSectionStylesCascadeTheSelectedType)
{
    // A two-section high-pass keeps passing high frequencies (it is the square
    // of the one-section high-pass, not a band-pass).
    for (const auto style : { FilterStyle::Ladder, FilterStyle::Precision })
    {
        Filter f = makeFilter (48000.0f, FilterType::HighPass, style, 500.0f, 0.707f);
        const double gain = zib::test::measureSineGain ([&f] (float x) { return f.process (x); }, 8000.0, 48000.0,
                                                        0.01, 0.05, 480);
        EXPECT_NEAR (zib::test::toDb (gain / f.qCompensation (style)), 0.0, 0.2) << zib::dsp::filterStyleLabel (style);
    }
}

TEST (Filter, NonFiniteOutputClearsTheState)
{
    Filter f = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::Ladder, 800.0f, 1.0f);
    for (int i = 0; i < 10; ++i)
        f.process (0.5f);
    EXPECT_EQ (f.process (std::nanf ("")), 0.0f);
    EXPECT_FALSE (f.running);
    EXPECT_EQ (f.ic1, 0.0);
    EXPECT_EQ (f.ic2b, 0.0);
    EXPECT_TRUE (std::isfinite (f.process (0.5f)));
    EXPECT_EQ (f.process (std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (Filter, SilenceLeavesNoDenormalStates)
{
    for (const bool flushToZero : { false, true })
        for (const auto style : kStyles)
        {
            zib::test::ScopedFlushToZero ftz (flushToZero);
            Filter f = makeFilter (48000.0f, FilterType::LowPass, style, 20.0f, 0.707f);
            f.process (1.0f);
            bool subnormal = false;
            for (int i = 0; i < 48000 * 20 && ! subnormal; ++i)
            {
                f.process (0.0f);
                subnormal = zib::test::isSubnormal (f.ic1) || zib::test::isSubnormal (f.ic2)
                            || zib::test::isSubnormal (f.ic1b) || zib::test::isSubnormal (f.ic2b);
            }
            EXPECT_FALSE (subnormal) << zib::dsp::filterStyleLabel (style) << " ftz " << flushToZero;
            EXPECT_EQ (f.ic1, 0.0);
            EXPECT_EQ (f.ic2, 0.0);
        }
}

TEST (Filter, ProcessesWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    Filter filters[4];
    for (int i = 0; i < 4; ++i)
        filters[i] = makeFilter (48000.0f, kTypes[i % 3], kStyles[i], 700.0f, 3.0f);
    auto buffer = zib::test::sine (440.0, 48000.0, 512, 0.5);
    zib::test::RealtimeScope scope;
    for (auto& f : filters)
    {
        f.processBlock (buffer.data(), 512);
        f.style = FilterStyle::Ladder;
        f.setCutoff (3000.0f);
        f.processBlock (buffer.data(), 512);
        (void) f.magnitudeResponse (1000.0f);
    }
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
}

TEST (Filter, BuildingBlocks)
{
    struct Case
    {
        FilterStyle style;
        float in, out;
    };
    const Case saturation[] = {
        { FilterStyle::Ladder, 0.5f, std::tanh (0.5f) },
        { FilterStyle::DualStage, 0.5f, 0.85f * std::tanh (0.75f) },
        { FilterStyle::Precision, 2.0f, 1.2f },
        { FilterStyle::Precision, -0.7f, -0.7f },
        { FilterStyle::Smooth, 0.9f, 0.9f },
        { FilterStyle::Smooth, -3.0f, -(1.0f + std::tanh (2.0f)) },
        { static_cast<FilterStyle> (6), 5.0f, 5.0f },
    };
    for (const auto& c : saturation)
        EXPECT_FLOAT_EQ (Filter::saturate (c.in, c.style), c.out) << static_cast<int> (c.style) << " " << c.in;

    Filter f = makeFilter (48000.0f, FilterType::LowPass, FilterStyle::DualStage, 1000.0f, 4.0f);
    EXPECT_FLOAT_EQ (f.qCompensation (FilterStyle::Ladder), 1.0f);
    EXPECT_FLOAT_EQ (f.qCompensation (FilterStyle::DualStage), 1.0f);
    EXPECT_FLOAT_EQ (f.qCompensation (FilterStyle::Precision), 2.2f);
    EXPECT_FLOAT_EQ (f.qCompensation (FilterStyle::Smooth), std::sqrt (1.6f));

    // outputFor picks the type's output, saturates band-pass only, then compensates.
    EXPECT_FLOAT_EQ (f.outputFor (FilterType::LowPass, FilterStyle::Precision, 0.1f, 0.5, 2.0, 0.25), 0.5f * 2.2f);
    EXPECT_FLOAT_EQ (f.outputFor (FilterType::BandPass, FilterStyle::Precision, 0.1f, 0.5, 2.0, 0.25), 1.2f * 2.2f);
    EXPECT_FLOAT_EQ (f.outputFor (FilterType::HighPass, FilterStyle::Ladder, 0.1f, 0.5, 2.0, 0.25), 0.25f);
    EXPECT_FLOAT_EQ (f.outputFor (static_cast<FilterType> (5), FilterStyle::Ladder, 0.1f, 0.5, 2.0, 0.25), 0.1f);

    // One section settles on a constant input: low-pass passes it, the others go to 0.
    double s1 = 0.0, s2 = 0.0, low = 0.0, band = 0.0, high = 0.0;
    for (int i = 0; i < 10000; ++i)
        Filter::svfSection (0.1, 1.0, 0.3f, s1, s2, low, band, high);
    EXPECT_NEAR (low, static_cast<double> (0.3f), 1e-9);
    EXPECT_NEAR (band, 0.0, 1e-9);
    EXPECT_NEAR (high, 0.0, 1e-9);

    EXPECT_STREQ (zib::dsp::filterTypeLabel (FilterType::BandPass), "Band Pass");
    EXPECT_STREQ (zib::dsp::filterStyleLabel (FilterStyle::DualStage), "Dual Stage");
    EXPECT_TRUE (zib::dsp::hasTwoSections (FilterStyle::Ladder));
    EXPECT_TRUE (zib::dsp::hasTwoSections (FilterStyle::Precision));
    EXPECT_FALSE (zib::dsp::hasTwoSections (FilterStyle::Smooth));
}
