/*
 * Checks the loudness, level and correlation readings of ZibComp, and the sample taps it offers to
 * a second thread. Signals made by the fixture are run through the processor in place, and the
 * processed samples are then measured again by a separate double-precision meter, so both figures
 * describe the same output. Other tests feed blocks of exact length to find the sample at which a
 * reading first appears, or poll readings and taps while another thread processes. The reference
 * works only at 48 kHz, because its coefficients and block length are fixed for that rate.
 */
#include "MasterChainFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

using namespace zib::test::master;
using zib::dsp::MasterCompSettings;
using zib::dsp::ZibComp;

namespace
{
constexpr int kBlock = 4800; // 100 ms at 48 kHz

// An independent BS.1770-4 measurement with the filter coefficients the
// recommendation tabulates for 48 kHz, in double precision.
struct Bs1770
{
    // The -70 defaults stand for "nothing measured". Only integrated can keep its default after
    // measure(), when no gating block passes the absolute gate.
    double momentary = -70.0, shortTerm = -70.0, integrated = -70.0;
};

// Takes a mean square summed over the channels, hence 10 rather than 20 times the logarithm. Zero
// energy gives minus infinity, which fails every "> -70" test and so needs no special case.
double loudness (double energy) { return -0.691 + 10.0 * std::log10 (energy); }

// Returns the squared output of two cascaded biquads for each sample, so callers can average any
// stretch without filtering again. Both filters start from silence and run over the whole signal;
// restarting them per block would add a transient at each block edge.
std::vector<double> kWeightedEnergy (const std::vector<float>& x)
{
    const double shelfB[3] = { 1.53512485958697, -2.69169618940638, 1.19839281085285 };
    const double shelfA[2] = { -1.69065929318241, 0.73248077421585 };
    const double hpA[2] = { -1.99004745483398, 0.99007225036621 };
    std::vector<double> out (x.size());
    double s1 = 0, s2 = 0, h1 = 0, h2 = 0; // direct form I histories
    double sx1 = 0, sx2 = 0, hx1 = 0, hx2 = 0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double in = x[n];
        const double y = shelfB[0] * in + shelfB[1] * sx1 + shelfB[2] * sx2 - shelfA[0] * s1 - shelfA[1] * s2;
        sx2 = sx1;
        sx1 = in;
        s2 = s1;
        s1 = y;
        // The second filter's numerator is 1, -2, 1, written out here. Its input is y, the shelf's
        // output, so hx1 and hx2 must be shifted only after this line.
        const double z = y - 2.0 * hx1 + hx2 - hpA[0] * h1 - hpA[1] * h2;
        hx2 = hx1;
        hx1 = y;
        h2 = h1;
        h1 = z;
        out[n] = z * z;
    }
    return out;
}

// Both channels must have the same length, since right is indexed by left's size, and must hold at
// least one full block, or the means below divide by zero. Samples after the last full block are
// dropped.
Bs1770 measure (const std::vector<float>& left, const std::vector<float>& right)
{
    const auto el = kWeightedEnergy (left);
    const auto er = kWeightedEnergy (right);
    std::vector<double> blocks;
    for (size_t start = 0; start + kBlock <= el.size(); start += kBlock)
    {
        double sum = 0.0;
        // Channel energies are added, not averaged, so the same signal on both sides reads 3 dB
        // above one side alone.
        for (size_t n = start; n < start + kBlock; ++n)
            sum += el[n] + er[n];
        blocks.push_back (sum / kBlock);
    }
    // Averages the count blocks that end just before index end: meanOf (10, 4) covers blocks 6 to
    // 9. The subtraction is unsigned, so end must not be less than count.
    auto meanOf = [&] (size_t end, size_t count) {
        return std::accumulate (blocks.begin() + long (end - count), blocks.begin() + long (end), 0.0) / double (count);
    };
    Bs1770 r;
    const size_t b = blocks.size();
    // Momentary spans the last 4 blocks (400 ms) and short-term the last 30 (3 s); a shorter
    // signal uses the blocks it has.
    r.momentary = loudness (meanOf (b, std::min<size_t> (b, 4)));
    r.shortTerm = loudness (meanOf (b, std::min<size_t> (b, 30)));
    std::vector<double> gating;
    // Gating blocks are 400 ms long and advance by 100 ms, so neighbours share three blocks. Three
    // seconds give 30 blocks and 27 gating blocks, of which those above -70 are kept.
    for (size_t j = 4; j <= b; ++j)
        if (const double e = meanOf (j, 4); loudness (e) > -70.0)
            gating.push_back (e);
    if (gating.empty())
        return r;
    // The gate lies 10 below the loudness of the mean energy, not below a mean of loudness values.
    // The loudest entry is never under that mean, so at least one passes and count cannot stay
    // zero.
    const double relative = loudness (std::accumulate (gating.begin(), gating.end(), 0.0) / double (gating.size())) - 10.0;
    double sum = 0.0;
    int count = 0;
    for (double e : gating)
        if (loudness (e) > relative)
        {
            sum += e;
            ++count;
        }
    r.integrated = loudness (sum / count);
    return r;
}

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

struct Measured
{
    ZibComp::Readings readings;
    Bs1770 reference;
};

// Runs stereo (or mono when right is empty) material through a neutral
// processor and measures its output both ways.
Measured runNeutral (std::vector<float> left, std::vector<float> right)
{
    // The vectors are taken by value because run() overwrites them; measure() therefore sees the
    // processor's output, not the material passed in. Mono is measured as the same signal on both
    // sides, which is the convention the expected values rely on.
    auto comp = makeComp (MasterCompSettings {});
    const bool mono = right.empty();
    run (*comp, left, mono ? nullptr : &right, 480);
    return { comp->readings(), measure (left, mono ? left : right) };
}
} // namespace

TEST (LoudnessMeter, MatchesAnIndependentBs1770Measurement)
{
    struct Case
    {
        const char* name;
        std::vector<float> left, right;
        double expectedIntegrated; // NaN: only the reference applies
    };
    const double any = std::numeric_limits<double>::quiet_NaN();
    const int seconds3 = 3 * 48000, seconds4 = 4 * 48000;
    // The sine figures follow from the mean square: a peak of 0.5 gives 0.125 per side, 0.25 for
    // two, or -6.02 dB. A peak of 0.1 gives 0.005 per side, 0.01 in all, or -20 dB. At 1 kHz the
    // filter gain and the -0.691 offset cancel out.
    const Case cases[] = {
        { "1 kHz sine, peak 0.5, mono", sine (1000.0, 0.5, seconds3), {}, -6.02 },
        { "1 kHz sine, peak 0.1, stereo", sine (1000.0, 0.1, seconds3), sine (1000.0, 0.1, seconds3), -20.0 },
        { "pink noise -20 dBFS", pinkNoise (seconds4, 0.1, 1), pinkNoise (seconds4, 0.1, 2), any },
        { "pink noise -32 dBFS, one side", pinkNoise (seconds3, 0.025, 5), std::vector<float> (size_t (seconds3), 0.0f), any },
        // Relative gate: the quiet half lies 20 dB down and is ignored.
        { "loud then quiet", concat (pinkNoise (seconds4, 0.1, 3), pinkNoise (seconds4, 0.01, 4)),
          concat (pinkNoise (seconds4, 0.1, 6), pinkNoise (seconds4, 0.01, 7)), any },
        // Absolute gate: silence does not pull the integrated value down (only
        // the gating blocks that straddle the change count, as they should).
        { "sine then silence", concat (sine (1000.0, 0.1, seconds3), std::vector<float> (size_t (seconds4), 0.0f)), {}, any },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto m = runNeutral (c.left, c.right);
        EXPECT_NEAR (m.readings.integratedLufs, m.reference.integrated, 0.1);
        // After the closing silence the reference falls far below -70 or to minus infinity, while
        // the processor's reading stops at exactly -70, so a tolerance would not work there.
        if (m.reference.momentary > -70.0)
        {
            EXPECT_NEAR (m.readings.momentaryLufs, m.reference.momentary, 0.1);
            EXPECT_NEAR (m.readings.shortTermLufs, m.reference.shortTerm, 0.1);
        }
        else
        {
            EXPECT_EQ (m.readings.momentaryLufs, -70.0f);
        }
        if (! std::isnan (c.expectedIntegrated))
        {
            EXPECT_NEAR (m.readings.integratedLufs, c.expectedIntegrated, 0.1);
        }
    }
}

TEST (LoudnessMeter, RelativeGateIgnoresTheQuietPart)
{
    const int n = 4 * 48000;
    const auto loudOnly = runNeutral (pinkNoise (n, 0.1, 3), pinkNoise (n, 0.1, 6));
    const auto withQuiet = runNeutral (concat (pinkNoise (n, 0.1, 3), pinkNoise (n, 0.01, 4)), concat (pinkNoise (n, 0.1, 6), pinkNoise (n, 0.01, 7)));
    // Ungated, the quiet half would pull the value down by about 3 LU; only the
    // gating blocks that straddle the change may count.
    EXPECT_NEAR (withQuiet.readings.integratedLufs, loudOnly.readings.integratedLufs, 0.3);
    // The last 400 ms lie wholly in the quiet half, 20 dB down; 15 leaves room for the noise's own
    // variation.
    EXPECT_LT (withQuiet.readings.momentaryLufs, loudOnly.readings.momentaryLufs - 15.0f);
}

TEST (LoudnessMeter, MomentaryAfter100msIntegratedAfter400msAndResetStartsOver)
{
    auto comp = makeComp (MasterCompSettings {});
    auto signal = sine (1000.0, 0.5, 10 * kBlock);
    float* x = signal.data();
    // One sample short of a block must publish nothing; the single sample in the next call
    // completes it. This pins the update to the sample count, not to the number of calls.
    comp->process (x, nullptr, kBlock - 1);
    EXPECT_EQ (comp->readings().momentaryLufs, -70.0f);
    comp->process (x + kBlock - 1, nullptr, 1);
    EXPECT_GT (comp->readings().momentaryLufs, -10.0f);
    EXPECT_EQ (comp->readings().integratedLufs, -70.0f);
    comp->process (x + kBlock, nullptr, 2 * kBlock);
    EXPECT_EQ (comp->readings().integratedLufs, -70.0f) << "three blocks are not a gating block yet";
    comp->process (x + 3 * kBlock, nullptr, kBlock);
    EXPECT_NEAR (comp->readings().integratedLufs, -6.0f, 0.3f);

    // The reset falls on a block boundary, so the count to four starts afresh: three new blocks
    // give no integrated value even though four came before, and the next one does.
    comp->resetLoudness();
    EXPECT_EQ (comp->readings().integratedLufs, -70.0f);
    comp->process (x + 4 * kBlock, nullptr, 3 * kBlock);
    EXPECT_EQ (comp->readings().integratedLufs, -70.0f);
    comp->process (x + 7 * kBlock, nullptr, kBlock);
    EXPECT_GT (comp->readings().integratedLufs, -10.0f);
}

TEST (LoudnessMeter, ReadingsStartSilentAndTapsCopyTheNewestSamples)
{
    ZibComp comp;
    comp.prepare (48000.0f);
    const auto r = comp.readings();
    EXPECT_EQ (r.inputLevelDb, -120.0f);
    EXPECT_EQ (r.outputPeakDb, -120.0f);
    EXPECT_EQ (r.correlation, 1.0f);
    EXPECT_EQ (r.autoReleaseSec, 0.4f);
    EXPECT_EQ (r.integratedLufs, -70.0f);

    // Opposite channels read a correlation of -1.
    MasterCompSettings s;
    auto comp2 = makeComp (s);
    auto left = sine (500.0, 0.3, 3 * 48000);
    std::vector<float> right (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float v) { return -v; });
    run (*comp2, left, &right);
    EXPECT_NEAR (comp2->readings().correlation, -1.0f, 1e-3f);
    // Mean square of a sine with peak 0.3 is 0.3 * 0.3 / 2 = 0.045, about -13.5 dB.
    EXPECT_NEAR (comp2->readings().leftLevelDb, 10.0f * std::log10 (0.045f), 0.05f);

    std::vector<float> tapL (5000), tapR (5000);
    // Asks for more than the buffers hold, which relies on the tap stopping at 4096 samples.
    EXPECT_EQ (comp2->copyStereoTap (tapL.data(), tapR.data(), 10000), 4096);
    EXPECT_EQ (comp2->copyStereoTap (tapL.data(), tapR.data(), 100), 100);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (tapL[size_t (i)], left[left.size() - 100 + size_t (i)]) << "oldest first";
        ASSERT_EQ (tapR[size_t (i)], right[right.size() - 100 + size_t (i)]);
    }
    EXPECT_EQ (comp2->copyStereoTap (tapL.data(), nullptr, 10), 0);
    EXPECT_EQ (comp2->copySpectrumTap (nullptr, 10), 0);
    EXPECT_EQ (comp2->copySpectrumTap (tapL.data(), 0), 0);
    std::vector<float> spectrum (10000);
    EXPECT_EQ (comp2->copySpectrumTap (spectrum.data(), 10000), 4096);
    // Opposite channels cancel in the spectrum tap's mid signal.
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (spectrum[size_t (i)], 0.0f, 1e-6f);
}

TEST (LoudnessMeter, MessageThreadReadsWhileTheAudioThreadProcesses)
{
    // The taps and readings are the only state two threads share; a reader
    // running alongside process must see whole values (the thread sanitizer
    // build checks the hand-over itself).
    MasterCompSettings s;
    s.multibandEnabled = s.glueEnabled = true;
    auto comp = makeComp (s);
    auto left = pinkNoise (48000, 0.2, 8);
    auto right = pinkNoise (48000, 0.2, 9);
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        // Each pass feeds the previous pass's output back in, since run() works in place. The
        // reader must not touch left or right before the join.
        for (int pass = 0; pass < 4; ++pass)
            run (*comp, left, &right, 256);
        done.store (true, std::memory_order_release);
    });
    std::vector<float> tapL (4096), tapR (4096), spectrum (4096);
    int reads = 0;
    bool sane = true;
    // The second condition forces one read even if the audio thread finishes before the loop
    // starts.
    while (! done.load (std::memory_order_acquire) || reads == 0)
    {
        const auto r = comp->readings();
        // Results are gathered in a flag and checked after the join; a fatal assertion here would
        // return with the thread still joinable and end the program.
        sane = sane && r.correlation >= -1.001f && r.correlation <= 1.001f && r.outputPeakDb <= 0.0f && std::isfinite (r.momentaryLufs);
        sane = sane && comp->copyStereoTap (tapL.data(), tapR.data(), 4096) == 4096;
        sane = sane && comp->copySpectrumTap (spectrum.data(), 4096) == 4096;
        for (float v : tapL)
            sane = sane && std::isfinite (v) && std::fabs (v) <= 1.0f;
        ++reads;
    }
    audio.join();
    EXPECT_TRUE (sane);
    EXPECT_GT (reads, 0);
}
