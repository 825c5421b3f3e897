/*
 * Feeds the master-bus compressor generated signals such as sines, DC, clicks and noise, and
 * compares the result with closed-form values for filter phase, static compression curve and band
 * gain. Most tests build a processor from a settings record, run buffers through it in place, and
 * measure a late stretch once the start-up has died away. A few call setters or the gain computer
 * directly and read the stored settings back. The small models at the top are independent of the
 * processor, so they must be kept in step with its filter design and knees by hand.
 */
#include "MasterChainFixture.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zib::test::master;
using zib::dsp::MasterCompSettings;
using zib::dsp::ZibComp;

namespace
{
constexpr double kRate = 48000.0;

// Second-order Butterworth all-pass: what a fourth-order Linkwitz-Riley
// low-pass plus high-pass adds up to.
std::complex<double> butterworthAllpass (double f0, double f, double rate)
{
    const double w0 = 2.0 * kPi * f0 / rate;
    // The divisor is 2Q with Q = 1 / sqrt(2), the Butterworth value; another Q would move the
    // phase around f0 away from what a Linkwitz-Riley pair gives.
    const double alpha = std::sin (w0) / (2.0 * (1.0 / std::sqrt (2.0)));
    const double a1 = -2.0 * std::cos (w0) / (1.0 + alpha);
    const double a2 = (1.0 - alpha) / (1.0 + alpha);
    const auto z1 = std::polar (1.0, -2.0 * kPi * f / rate);
    // The numerator holds the denominator's coefficients in reverse order, so the magnitude is 1
    // at each frequency and only the phase turns: 0 at DC, half a turn at f0.
    return (a2 + a1 * z1 + z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
}

// Dividing first and taking the angle afterwards keeps the difference within half a turn, so
// phases of 3.14 and -3.14 count as about 0.003 apart and not 6.28.
double phaseError (std::complex<double> measured, std::complex<double> expected) { return std::abs (std::arg (measured / expected)); }

// Static curve of a compressor with a soft knee, gain reduction in dB.
double expectedReduction (double levelDb, double threshold, double ratio, double knee)
{
    const double x = levelDb - threshold;
    // With a knee of 0 this test takes x <= 0 and the next one can no longer be true, so the
    // division by the knee is never reached.
    if (x <= -knee / 2.0)
        return 0.0;
    // The quadratic meets the straight part at the knee's upper edge. Threshold -18, ratio 4, knee
    // 4 and level -16 give x = 2: here 16 * 0.75 / 8 = 1.5 dB, below 2 * 0.75 = 1.5 dB.
    if (x < knee / 2.0)
        return (x + knee / 2.0) * (x + knee / 2.0) * (1.0 - 1.0 / ratio) / (2.0 * knee);
    return x * (1.0 - 1.0 / ratio);
}

// Steady DC: it reaches only the low band and the glue, where the detector
// settles exactly on the static curve.
float settleDc (ZibComp& comp, float level, int seconds = 2)
{
    std::vector<float> left (static_cast<size_t> (kRate) * static_cast<size_t> (seconds), level), right = left;
    run (comp, left, &right);
    return left.back();
}
} // namespace

TEST (MasterCompressor, NeutralChainIsFlatAllpassDelayedBy15Samples)
{
    // Every section off, and the multiband section on without compression:
    // both must be flat, with the phase of the three all-passes and the
    // saturation's latency.
    MasterCompSettings off;
    MasterCompSettings bands;
    bands.multibandEnabled = true;
    bands.lowSplit = 200.0f;
    bands.highSplit = 3000.0f;
    // A sine of 0.25 peaks at -12 dB, far below a threshold of 0 dB, so no band reduces anything.
    for (float& t : bands.bandThreshold)
        t = 0.0f;
    const double frequencies[] = { 30, 80, 120, 150, 200, 1000, 2500, 3000, 6000, 12000, 18000 };
    for (const auto* settings : { &off, &bands })
    {
        for (double hz : frequencies)
        {
            SCOPED_TRACE (testing::Message() << (settings == &off ? "off " : "bands ") << hz << " Hz");
            auto comp = makeComp (*settings);
            const int count = int (kRate) * 2;
            auto left = sine (hz, 0.25, count);
            const auto input = left;
            auto right = left;
            run (*comp, left, &right);
            // The first second is left to settle. The second one holds a whole number of cycles of
            // each test tone, so the projection sees no leakage from a cut cycle.
            const int start = int (kRate);
            const auto in = project (input, hz, start, int (kRate));
            const auto out = project (left, hz, start, int (kRate));
            EXPECT_NEAR (db (std::abs (out / in)), 0.0, 0.01);
            EXPECT_NEAR (db (std::abs (project (right, hz, start, int (kRate)) / in)), 0.0, 0.01);
            // The splits and the mono frequency come from the settings under test even for `off`:
            // the all-passes are expected in the path with their sections switched off. The last
            // factor is the latency; at 1000 Hz, 15 samples are 0.3125 of a cycle, or -112.5
            // degrees.
            const auto expected = butterworthAllpass (settings->monoFrequency, hz, kRate) * butterworthAllpass (settings->lowSplit, hz, kRate)
                                  * butterworthAllpass (settings->highSplit, hz, kRate) * std::polar (1.0, -2.0 * kPi * hz * 15.0 / kRate);
            EXPECT_LT (phaseError (out / in, expected), 0.01);
        }
    }
}

TEST (MasterCompressor, SoloSelectsBandsOnlyWhileTheMultibandSectionIsOn)
{
    struct Case
    {
        double hz;
        int solo; // -1: none
        bool multiband;
        float midGainDb;
        double expectedDb; // NaN: below -40 dB
    };
    // NaN can serve as the marker because no real expected gain equals it. It has to be tested
    // with isnan, as NaN compares unequal even to itself.
    const double silent = std::numeric_limits<double>::quiet_NaN();
    // 612 Hz is about the geometric mean of the splits, sqrt(150 * 2500), so it lies equally far
    // from both on a logarithmic scale and the mid band passes it almost untouched.
    const Case cases[] = {
        // Frequencies well inside or outside the bands of splits 150 and 2500 Hz.
        { 40, 0, true, 0, 0.0 },       { 8000, 0, true, 0, silent }, { 612, 1, true, 0, 0.0 },
        { 30, 1, true, 0, silent },    { 12000, 2, true, 0, 0.0 },   { 400, 2, true, 0, silent },
        { 8000, 0, false, 0, 0.0 },    { 50, 2, false, 0, 0.0 },
        // Band make-up gain applies only with the section on.
        { 612, -1, true, 6, 6.0 },     { 612, 1, true, -12, -12.0 }, { 612, -1, false, 6, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz solo " << c.solo << " multiband " << c.multiband << " gain " << c.midGainDb);
        MasterCompSettings s;
        s.multibandEnabled = c.multiband;
        for (float& t : s.bandThreshold)
            t = 0.0f;
        s.bandGain[1] = c.midGainDb;
        // The -1 that stands for no solo must not be used as an index.
        if (c.solo >= 0)
            s.bandSolo[c.solo] = true;
        auto comp = makeComp (s);
        auto left = sine (c.hz, 0.25, int (kRate));
        const auto input = left;
        run (*comp, left, nullptr);
        // The last half second is measured. The frequencies in the table are even, so each makes
        // whole cycles in it, 25 for 50 Hz.
        const double gain = std::abs (project (left, c.hz, 24000, 24000) / project (input, c.hz, 24000, 24000));
        if (std::isnan (c.expectedDb))
            EXPECT_LT (db (gain), -40.0);
        else
            EXPECT_NEAR (db (gain), c.expectedDb, 0.1);
    }
}

TEST (MasterCompressor, SettersClampAsTheRangesSay)
{
    ZibComp comp;
    struct Split
    {
        float low, high, storedLow, storedHigh;
    };
    // The low split is held between 60 and 7500 Hz, the high one at 1.6 times the stored low or
    // more and at most 12000. For { 5000, 6000 } the high split rises to 8000; for { 10, 50 } low
    // becomes 60 first and high then 96.
    const Split splits[] = { { 5000, 6000, 5000, 8000 }, { 8000, 100, 7500, 12000 }, { 10, 50, 60, 96 }, { 200, 20000, 200, 12000 } };
    for (const auto& c : splits)
    {
        comp.setSplits (c.low, c.high);
        EXPECT_FLOAT_EQ (comp.settings().lowSplit, c.storedLow);
        EXPECT_FLOAT_EQ (comp.settings().highSplit, c.storedHigh);
    }
    // A refused low split keeps its previous value, here the 200 left by the last row above, while
    // the valid high split of the same call is still taken.
    comp.setSplits (std::numeric_limits<float>::quiet_NaN(), 9000.0f);
    EXPECT_FLOAT_EQ (comp.settings().lowSplit, 200.0f) << "a NaN must not reach the filters";
    EXPECT_FLOAT_EQ (comp.settings().highSplit, 9000.0f);

    // A negative release is not pulled up to the 0.1 s minimum but stored as -1, which stays
    // distinct from the positive range of 0.1 to 1.2 s.
    comp.setGlueRelease (-5.0f);
    EXPECT_FLOAT_EQ (comp.settings().glueRelease, -1.0f);
    comp.setGlueRelease (0.05f);
    EXPECT_FLOAT_EQ (comp.settings().glueRelease, 0.1f);
    comp.setGlueRelease (3.0f);
    EXPECT_FLOAT_EQ (comp.settings().glueRelease, 1.2f);

    comp.setMonoFrequency (1000.0f);
    EXPECT_FLOAT_EQ (comp.settings().monoFrequency, 300.0f);
    comp.setBandRatio (1, 50.0f);
    EXPECT_FLOAT_EQ (comp.settings().bandRatio[1], 8.0f);
    // The bands are 0 to 2, so both indices are out of range and the three thresholds must still
    // hold the -18 dB they were constructed with.
    comp.setBandThreshold (3, -30.0f); // ignored
    comp.setBandThreshold (-1, -30.0f);
    for (float t : comp.settings().bandThreshold)
        EXPECT_FLOAT_EQ (t, -18.0f);
    comp.setGlueRatio (0.5f);
    EXPECT_FLOAT_EQ (comp.settings().glueRatio, 1.0f);
    comp.setCeiling (-20.0f);
    EXPECT_FLOAT_EQ (comp.settings().ceiling, -6.0f);
    comp.setWidth (3.0f);
    EXPECT_FLOAT_EQ (comp.settings().width, 2.0f);
    comp.setSaturationMode (static_cast<zib::dsp::SaturationMode> (9));
    EXPECT_EQ (comp.settings().saturationMode, zib::dsp::SaturationMode::Tube);
}

// Every float field of the settings, so a field added later joins the check.
std::vector<float*> floatFields (MasterCompSettings& s)
{
    // The pointers refer into `s` and are valid only while it lives. The order is fixed, so lists
    // from two records can be compared index by index: 0 to 14 are the single fields, then come
    // three per band, which makes field 18 the threshold of band 1. The check compares exactly the
    // fields listed here.
    std::vector<float*> fields { &s.monoFrequency, &s.lowSplit, &s.highSplit, &s.glueThreshold, &s.glueRatio,
                                 &s.glueAttack, &s.glueRelease, &s.glueMakeup, &s.glueMix, &s.saturationDrive,
                                 &s.saturationTone, &s.saturationMix, &s.outputGain, &s.width, &s.ceiling };
    for (int b = 0; b < 3; ++b)
        fields.insert (fields.end(), { &s.bandThreshold[b], &s.bandRatio[b], &s.bandGain[b] });
    return fields;
}

TEST (MasterCompressor, ClampedSettingsAreWhatTheSettersKeep)
{
    // A copy of the settings clamped with the compressor's ranges must hold
    // exactly what the compressor holds after taking the same record.
    MasterCompSettings before;
    // These differ from the default splits of 150 and 2500 Hz, so a side that fell back to the
    // defaults on a refused NaN, instead of keeping the previous value, would show up as a
    // mismatch.
    before.lowSplit = 300.0f;
    before.highSplit = 5000.0f;
    before.glueRelease = 0.5f;
    struct Case
    {
        const char* name;
        float value; // written into every float field
    };
    const Case cases[] = { { "far below", -1.0e6f }, { "far above", 1.0e6f }, { "zero", 0.0f }, { "small", 0.05f },
                           { "inside most ranges", 1.0f }, { "not a number", std::numeric_limits<float>::quiet_NaN() },
                           { "infinite", std::numeric_limits<float>::infinity() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MasterCompSettings s;
        // Both splits receive the same number, which also brings the rule tying the high split to
        // the low one into play.
        for (float* f : floatFields (s))
            *f = c.value;
        s.saturationMode = static_cast<zib::dsp::SaturationMode> (7);

        const auto comp = makeComp (before); // holds `before` when a value is refused
        apply (*comp, s);
        auto held = comp->settings();
        auto copy = zib::dsp::clamped (s, before);
        EXPECT_EQ (held.saturationMode, copy.saturationMode);
        const auto heldFields = floatFields (held);
        const auto copyFields = floatFields (copy);
        // The comparison is exact on purpose: no tolerance hides a different rounding, and a NaN
        // kept by both sides fails too because it never equals itself.
        for (std::size_t i = 0; i < heldFields.size(); ++i)
            EXPECT_EQ (*heldFields[i], *copyFields[i]) << "field " << i;
    }
}

TEST (MasterCompressor, GainComputerFollowsThresholdRatioAndKnee)
{
    ZibComp comp;
    struct Case
    {
        float level, threshold, ratio, knee, expected;
    };
    // The result is a positive number of dB to take away. At the threshold it is knee / 8 times (1
    // - 1 / ratio), hence the factors 0.5 for a knee of 4 and 0.25 for a knee of 2. The divisors
    // are floats because 1 / 3 in integers would be 0.
    const Case cases[] = {
        { -20, -18, 3, 4, 0.0f },                    // half the knee below: nothing
        { -18, -18, 3, 4, 0.5f * (1 - 1 / 3.0f) },   // at the threshold
        { -16, -18, 3, 4, 2.0f * (1 - 1 / 3.0f) },   // half the knee above: the straight part
        { -6, -18, 8, 4, 12.0f * (1 - 1 / 8.0f) },
        { -40, -18, 8, 4, 0.0f },
        { -12, -12, 4, 2, 0.25f * 0.75f },
        { 0, -12, 20, 2, 12.0f * 0.95f },
        { -10, -12, 1, 2, 0.0f },                    // ratio 1 never reduces
    };
    for (const auto& c : cases)
        EXPECT_NEAR (comp.gainComputer (c.level, c.threshold, c.ratio, c.knee), c.expected, 1e-5f) << c.level << " dB";
}

TEST (MasterCompressor, SteadyStateReductionOfTheLowBandAndTheGlue)
{
    struct Case
    {
        bool glue;
        float levelDb;
    };
    // The levels straddle both knees: -20, -18 and -16 are the lower edge, threshold and upper
    // edge for the low band, and -13, -12 and -11 are the same points for the glue.
    const Case cases[] = {
        { false, -30 }, { false, -20 }, { false, -18 }, { false, -16 }, { false, -10 }, { false, -4 },
        { true, -20 },  { true, -13 },  { true, -12 },  { true, -11 },  { true, -6 },   { true, -2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.glue ? "glue " : "low band ") << c.levelDb << " dB");
        MasterCompSettings s;
        // The ceiling bends levels above 0.7 of its value. At 0 dB that is about -3 dB, well over
        // the loudest expected output of -9.5 dB, so only the compression shapes the result.
        s.ceiling = 0.0f;
        if (c.glue)
        {
            s.glueEnabled = true;
            s.glueThreshold = -12.0f;
            s.glueRatio = 4.0f;
            s.glueRelease = 0.2f;
        }
        else
        {
            s.multibandEnabled = true;
            s.bandThreshold[0] = -18.0f;
            s.bandRatio[0] = 4.0f;
        }
        auto comp = makeComp (s);
        const float level = std::pow (10.0f, c.levelDb / 20.0f);
        const float out = settleDc (*comp, level);
        // The knees, 2 dB for the glue and 4 dB for the low band, are not set above; the test pins
        // them. The low band at -4 dB is 14 dB over, so 10.5 dB are taken away and -14.5 dB comes
        // out.
        const double expected = c.glue ? expectedReduction (c.levelDb, -12.0, 4.0, 2.0) : expectedReduction (c.levelDb, -18.0, 4.0, 4.0);
        const auto r = comp->readings();
        // The meter and the signal are checked separately, since a right reading could go with a
        // wrong gain. The mid band must read exactly 0 because DC does not reach it.
        EXPECT_NEAR (c.glue ? r.glueGainReductionDb : r.bandGainReductionDb[0], expected, 0.5);
        EXPECT_NEAR (db (out / level), -expected, 0.5);
        EXPECT_EQ (r.bandGainReductionDb[1], 0.0f);
    }
}

TEST (MasterCompressor, GlueOffPassesAndAutomaticReleaseFollowsTheCrest)
{
    // A dense signal (low crest factor) releases slowly, a sparse click train
    // quickly.
    MasterCompSettings s;
    s.glueEnabled = true;
    auto dense = makeComp (s);
    auto sparse = makeComp (s);
    EXPECT_FLOAT_EQ (dense->readings().autoReleaseSec, 0.4f);
    auto steady = sine (200, 0.5, int (kRate) * 3);
    run (*dense, steady, nullptr);
    std::vector<float> clicks (static_cast<size_t> (kRate) * 3, 0.0f);
    // One click each 2400 samples is 20 a second. The crest factor is sqrt(2400) = 49, about 34
    // dB, against 3 dB for the sine.
    for (size_t n = 0; n < clicks.size(); n += 2400)
        clicks[n] = 0.9f;
    run (*sparse, clicks, nullptr);
    EXPECT_GT (dense->readings().autoReleaseSec, 0.9f);
    EXPECT_NEAR (sparse->readings().autoReleaseSec, 0.1f, 0.01f);

    MasterCompSettings off;
    // The level of 0.5 is -6 dB, 24 dB over this threshold, so a glue that ran in spite of being
    // disabled could not go unnoticed.
    off.glueThreshold = -30.0f;
    auto comp = makeComp (off);
    const float out = settleDc (*comp, 0.5f);
    EXPECT_NEAR (out, 0.5f, 1e-3f) << "a disabled glue passes the signal";
    EXPECT_EQ (comp->readings().glueGainReductionDb, 0.0f);
}

TEST (MasterCompressor, ProcessAllocatesAndLocksNothing)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    MasterCompSettings s;
    s.bassMono = s.multibandEnabled = s.glueEnabled = s.saturationEnabled = s.autoGain = true;
    s.saturationMode = zib::dsp::SaturationMode::Tube;
    auto comp = makeComp (s);
    auto left = pinkNoise (48000, 0.3, 3);
    auto right = pinkNoise (48000, 0.3, 4);
    // The scope opens only after the processor and the noise buffers exist, because building them
    // allocates. Whatever runs from here on counts, the setters between the two runs included.
    zib::test::RealtimeScope scope;
    run (*comp, left, &right, 480);
    comp->setSplits (300.0f, 4000.0f);
    comp->setGlueRelease (-1.0f);
    comp->resetLoudness();
    run (*comp, left, nullptr, 480);
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
    for (float v : left)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (MasterCompressor, GlidesLandOnTheirTargets)
{
    // The slowest glide (50 ms) at 192 kHz moves by less than a float step
    // near its target; it must still land exactly, or the stages never rest.
    struct Case
    {
        float from, to, seconds, rate;
    };
    const Case cases[] = { { 0.0f, 1.0f, 0.05f, 192000.0f }, { 1.0f, 0.0f, 0.02f, 48000.0f }, { 0.25f, 4.0f, 0.008f, 44100.0f } };
    for (const auto& c : cases)
    {
        ZibComp::Glide g;
        g.target = c.from;
        g.land();
        g.target = c.to;
        // The time constant is rate * seconds samples, 9600 in the first case, so the coefficient
        // is about 1.04e-4. Floats just below 1 are 6e-8 apart, so a plain one-pole step would
        // round to nothing some 0.0003 short of the target.
        g.coeff = 1.0f - std::exp (-1.0f / (c.rate * c.seconds));
        int steps = 0;
        // Both stages have to arrive, as the second follows the first. The limit of ten seconds
        // turns a glide that stalls into a failure instead of an endless loop.
        while ((g.stage1 != c.to || g.stage2 != c.to) && steps < int (c.rate) * 10)
        {
            g.next();
            ++steps;
        }
        EXPECT_EQ (g.stage2, c.to) << c.seconds << " s at " << c.rate;
        // Forty time constants are allowed: 384000 steps, or two seconds, in the first case.
        EXPECT_LT (steps, int (c.rate * c.seconds * 40.0f));
    }
}

TEST (MasterCompressor, BassMonoFoldsOnlyTheLowsToMono)
{
    // Channels in opposite phase: below the mono frequency they cancel, well
    // above it they keep their width.
    struct Case
    {
        double hz;
        bool bassMono;
        double maxDb, minDb;
    };
    // A fourth-order high-pass at 120 Hz still lets about (40 / 120)^4 = 1/81 of a 40 Hz tone
    // through, or -38 dB, so the bound is -30 dB and not silence. The other rows hold the gain
    // within 0.05 dB of unity.
    const Case cases[] = { { 40, true, -30.0, -200.0 }, { 3000, true, 0.05, -0.05 }, { 40, false, 0.05, -0.05 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz bass mono " << c.bassMono);
        MasterCompSettings s;
        s.bassMono = c.bassMono;
        s.monoFrequency = 120.0f;
        auto comp = makeComp (s);
        auto left = sine (c.hz, 0.3, int (kRate));
        const auto input = left;
        std::vector<float> right (left.size());
        std::transform (left.begin(), left.end(), right.begin(), [] (float v) { return -v; });
        run (*comp, left, &right);
        const double gain = std::abs (project (left, c.hz, 24000, 24000) / project (input, c.hz, 24000, 24000));
        EXPECT_LE (db (gain), c.maxDb);
        EXPECT_GE (db (gain), c.minDb);
    }
}
