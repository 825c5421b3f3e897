// The reverb card's impulse analysis and its worker, without JUCE: measured
// against direct computations on synthetic impulses, and the worker's
// hand-over and shutdown (run under ThreadSanitizer in the sanitizer build).

#include "ui/cards/ReverbAnalysis.h"

#include "dsp/PlateReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace zib::ui;
namespace ra = zib::ui::reverb_analysis;

constexpr double kPi = 3.14159265358979323846;
const ReverbSettings kDefaults { 60.0, 2.5, 20.0, 7000.0, 120.0 };

TEST (ReverbAnalysisTest, BinAndRenderLengthsForASpan)
{
    struct Case
    {
        ReverbSettings settings;
        float seconds;
        int bin;
        int rendered;
    };
    const Case cases[] = {
        // 3.77 s of tail is longer than the span: the tail is rendered, the span measured.
        { kDefaults, 3.145f, 314, 90480 + 2048 },
        // The card's shortest span outlasts a 0.45-s tail.
        { { 60.0, 0.3, 0.0, 7000.0, 120.0 }, 1.5f, 150, 36000 + 2048 },
        // 30.25 s of tail is capped at the card's longest span, 25.25 s.
        { { 60.0, 20.0, 250.0, 7000.0, 120.0 }, 14.0f, 1400, 606000 + 2048 },
        // That longest span is measured whole; a longer one is held to it.
        { { 60.0, 20.0, 250.0, 7000.0, 120.0 }, 25.25f, 2525, 606000 + 2048 },
        { { 60.0, 20.0, 250.0, 7000.0, 120.0 }, 40.0f, 2525, 606000 + 2048 },
        // A span shorter than 240 samples still has one-sample bins.
        { kDefaults, 0.005f, 1, 90480 + 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (ra::binLength (c.seconds), c.bin);
        EXPECT_EQ (ra::renderLength (c.settings, c.seconds), c.rendered);
    }
}

TEST (ReverbAnalysisTest, SliceTimesRunLogarithmicallyToTwentySeconds)
{
    EXPECT_DOUBLE_EQ (ra::sliceSeconds (-3), 0.0);
    EXPECT_DOUBLE_EQ (ra::sliceSeconds (0), 0.0);
    EXPECT_NEAR (ra::sliceSeconds (1), 0.026, 0.001);
    EXPECT_LT (ra::sliceSeconds (10), 1.0);
    EXPECT_GT (ra::sliceSeconds (11), 1.0);
    EXPECT_NEAR (ra::sliceSeconds (23), 20.0, 1e-9);
    EXPECT_NEAR (ra::sliceSeconds (40), 20.0, 1e-9);
}

TEST (ReverbAnalysisTest, BandEdgesSpanFortyHertzToTenKilohertz)
{
    const auto edges = ra::bandEdges();
    EXPECT_EQ (edges.front(), 3); // 40 Hz is bin 3.41 of 2048 at 24 kHz
    EXPECT_EQ (edges.back(), 853);
    EXPECT_NEAR (edges[28], 632.46 * 2048 / 24000, 0.5); // the log midpoint, sqrt(40 * 10000)
    for (size_t n = 1; n < edges.size(); ++n)
        EXPECT_GE (edges[n], edges[n - 1]) << n;
}

// Band levels by a direct DFT, the way the analysis defines them.
std::array<double, ra::kBands> directSpectrum (const std::vector<float>& left, const std::vector<float>& right, int start)
{
    const int n = ra::kFftSize;
    std::vector<double> x ((size_t) n, 0.0);
    for (int j = 0; j < n; ++j)
    {
        const int i = start + j;
        if (i >= 0 && i < (int) left.size())
            x[(size_t) j] = ((double) left[(size_t) i] + right[(size_t) i]) * (0.5 - 0.5 * std::cos (2 * kPi * j / n));
    }
    const auto edges = ra::bandEdges();
    std::array<double, ra::kBands> out {};
    for (int b = 0; b < ra::kBands; ++b)
    {
        const int from = edges[(size_t) b];
        const int to = std::min (std::max (edges[(size_t) b + 1], from + 1), n / 2);
        double power = 0.0;
        for (int k = from; k < to; ++k)
        {
            std::complex<double> sum;
            for (int j = 0; j < n; ++j)
                sum += x[(size_t) j] * std::polar (1.0, -2 * kPi * k * j / n);
            power += std::norm (sum);
        }
        out[(size_t) b] = 10 * std::log10 (power / (to - from) + 1e-14);
    }
    return out;
}

// A synthetic impulse response: per envelope bin a known amplitude (a
// stepped decay) carried by two tones, 300 Hz on the left and 3 kHz on the
// right, the right channel 6 dB below the left.
struct SyntheticImpulse
{
    static constexpr float kSeconds = 2.0f;
    static constexpr int kBin = 200; // 2 s * 24000 / 240

    std::vector<float> left, right;

    SyntheticImpulse()
    {
        const int count = 60000;
        left.resize ((size_t) count);
        right.resize ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            const double amplitude = std::pow (10.0, -0.1 * (i / kBin) / 20.0); // 0.1 dB per bin, in steps
            left[(size_t) i] = (float) (amplitude * std::sqrt (2.0) * std::sin (2 * kPi * 300 * i / 24000.0));
            right[(size_t) i] = (float) (0.5 * amplitude * std::sqrt (2.0) * std::sin (2 * kPi * 3000 * i / 24000.0));
        }
    }
};

TEST (ReverbAnalysisTest, EnvelopesMatchTheKnownEnergyOfEachBin)
{
    const SyntheticImpulse impulse;
    ASSERT_EQ (ra::binLength (SyntheticImpulse::kSeconds), SyntheticImpulse::kBin);
    const auto a = ra::measure (impulse.left.data(), impulse.right.data(), (int) impulse.left.size(), SyntheticImpulse::kSeconds);

    ASSERT_EQ (a.leftDb.size(), 240u);
    ASSERT_EQ (a.rightDb.size(), 240u);
    EXPECT_FLOAT_EQ (a.seconds, SyntheticImpulse::kSeconds);
    for (int k = 0; k < 240; ++k)
    {
        SCOPED_TRACE (k);
        // A whole number of periods of the tone in each bin, so the mean
        // square is the squared amplitude: 0.1 dB lower per bin.
        EXPECT_NEAR (a.leftDb[(size_t) k], -0.1 * k, 0.02);
        EXPECT_NEAR (a.rightDb[(size_t) k], -0.1 * k - 20 * std::log10 (2.0), 0.02);
    }
}

TEST (ReverbAnalysisTest, SpectraMatchADirectTransform)
{
    const SyntheticImpulse impulse;
    const auto a = ra::measure (impulse.left.data(), impulse.right.data(), (int) impulse.left.size(), SyntheticImpulse::kSeconds);
    ASSERT_EQ (a.slices.size(), 24u);

    // The normalisation is the loudest raw band of all slices; recover it from
    // the direct transform of the frames.
    std::vector<std::array<double, ra::kBands>> raw;
    double loudest = -200;
    for (int i = 0; i < 24; ++i)
    {
        const auto start = (int) std::lround (ra::sliceSeconds (i) * 24000);
        // Only the frames inside the signal need the slow transform; the
        // others are silence.
        if (start < (int) impulse.left.size())
            raw.push_back (directSpectrum (impulse.left, impulse.right, start));
        else
            raw.push_back ({}), raw.back().fill (-140.0);
        for (double v : raw.back())
            loudest = std::max (loudest, v);
        if (i == 6) // enough of the slow transform
            break;
    }
    for (size_t i = 0; i < raw.size(); ++i)
    {
        ASSERT_EQ (a.slices[i].size(), 56u);
        for (int j = 0; j < 56; ++j)
        {
            const auto& s = raw[i];
            const double expected = 0.25 * (s[(size_t) std::max (j - 1, 0)] + 2 * s[(size_t) j] + s[(size_t) std::min (j + 1, 55)]) - loudest;
            EXPECT_NEAR (a.slices[i][(size_t) j], expected, 0.01) << "slice " << i << " band " << j;
        }
    }
    // Beyond the 2.5-s signal the slices are spectra of silence: all alike.
    const auto silent = (float) (-140.0 - loudest);
    for (int i = 18; i < 24; ++i)
        for (float v : a.slices[(size_t) i])
            EXPECT_NEAR (v, silent, 0.01) << i;
}

TEST (ReverbAnalysisTest, BrightnessIsTheShareAboveTheBrightBands)
{
    // A 300-Hz tone is dark, a 3-kHz tone bright; the smoothing leaves a
    // steady share unchanged.
    const SyntheticImpulse impulse;
    const std::vector<float> silence (impulse.left.size(), 0.0f);
    const int count = (int) impulse.left.size();
    const auto dark = ra::measure (impulse.left.data(), silence.data(), count, 2.0f);
    const auto bright = ra::measure (silence.data(), impulse.right.data(), count, 2.0f);
    ASSERT_EQ (dark.brightness.size(), 240u);
    for (int k = 40; k < 200; ++k)
    {
        EXPECT_LT (dark.brightness[(size_t) k], 1e-3) << k;
        EXPECT_GT (bright.brightness[(size_t) k], 0.999) << k;
    }

    // Bin 120's frame straight from the direct transform, before smoothing.
    const auto bands = directSpectrum (impulse.left, impulse.right, (120 * 48000) / 240 - 1024);
    double low = 0, high = 0;
    for (int b = 0; b < 56; ++b)
        (b < 38 ? low : high) += std::pow (10.0, bands[(size_t) b] / 10);
    const auto both = ra::measure (impulse.left.data(), impulse.right.data(), count, 2.0f);
    // The mix is steady around bin 120 (0.1 dB per bin), so smoothing keeps it.
    EXPECT_NEAR (both.brightness[120], high / (low + high), 0.01);
}

TEST (ReverbAnalysisTest, PlateImpulseIsNormalisedAndSilentPastTheRender)
{
    auto reverb = ra::makeReverb();
    const auto a = ra::compute (*reverb, kDefaults, 3.145f);
    EXPECT_EQ (a.settings, kDefaults);
    float loudest = -1000;
    for (int k = 0; k < 240; ++k)
        loudest = std::max ({ loudest, a.leftDb[(size_t) k], a.rightDb[(size_t) k] });
    EXPECT_FLOAT_EQ (loudest, 0.0f);
    // The tail dies: the last bins lie well below the loudest.
    EXPECT_LT (std::max (a.leftDb[239], a.rightDb[239]), -20.0f);

    // 92528 samples are rendered (3.86 s): slice 16 (3.9 s) on is silence.
    float top = -1000;
    for (const auto& s : a.slices)
        top = std::max (top, *std::max_element (s.begin(), s.end()));
    EXPECT_LE (top, 0.0f);
    const float silent = a.slices[16][0];
    for (int i = 16; i < 24; ++i)
        for (float v : a.slices[(size_t) i])
            EXPECT_FLOAT_EQ (v, silent);
    EXPECT_LT (silent, a.slices[15][0]);
    for (float b : a.brightness)
    {
        EXPECT_GE (b, 0.0f);
        EXPECT_LE (b, 1.0f);
    }

    // The reverb is left cleared: a second analysis gives the same result.
    const auto again = ra::compute (*reverb, kDefaults, 3.145f);
    EXPECT_EQ (again.leftDb, a.leftDb);
    EXPECT_EQ (again.slices, a.slices);
}

// Collects what the worker delivers, from the worker thread.
struct Inbox
{
    std::mutex lock;
    std::vector<ReverbAnalysis> results;

    ReverbAnalysisWorker::Delivery delivery()
    {
        return [this] (ReverbAnalysis&& a) {
            const std::lock_guard<std::mutex> guard (lock);
            results.push_back (std::move (a));
        };
    }

    size_t size()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return results.size();
    }

    bool waitFor (size_t count, std::chrono::seconds limit = std::chrono::seconds (60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (size() < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }
};

TEST (ReverbAnalysisWorkerTest, DeliversWhatADirectComputationGives)
{
    Inbox inbox;
    ReverbAnalysisWorker worker (ra::compute, inbox.delivery());
    EXPECT_FALSE (worker.isStarted());
    const ReverbSettings settings { 30.0, 1.0, 40.0, 5000.0, 200.0 };
    ASSERT_TRUE (worker.request (settings, 1.5f));
    EXPECT_TRUE (worker.isStarted());
    ASSERT_TRUE (inbox.waitFor (1));

    auto reverb = ra::makeReverb();
    const auto direct = ra::compute (*reverb, settings, 1.5f);
    const std::lock_guard<std::mutex> guard (inbox.lock);
    ASSERT_EQ (inbox.results.size(), 1u);
    const auto& got = inbox.results.front();
    EXPECT_EQ (got.settings, settings);
    EXPECT_FLOAT_EQ (got.seconds, 1.5f);
    EXPECT_EQ (got.leftDb, direct.leftDb);
    EXPECT_EQ (got.rightDb, direct.rightDb);
    EXPECT_EQ (got.brightness, direct.brightness);
    EXPECT_EQ (got.slices, direct.slices);
}

TEST (ReverbAnalysisWorkerTest, TheLatestRequestWinsAndResultsArriveInOrder)
{
    Inbox inbox;
    std::atomic<int> computations { 0 };
    ReverbAnalysisWorker worker (
        [&] (zib::dsp::Reverb& r, const ReverbSettings& s, float sec) {
            ++computations;
            return ra::compute (r, s, sec);
        },
        inbox.delivery());

    // A burst of edits: the slot keeps only the newest, so fewer jobs run.
    for (int size = 0; size <= 40; ++size)
        ASSERT_TRUE (worker.request ({ (double) size, 0.3, 0.0, 7000.0, 120.0 }, 1.5f));
    // The last request is always computed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (inbox.lock);
            if (! inbox.results.empty() && inbox.results.back().settings[0] == 40.0)
                break;
        }
        ASSERT_LT (std::chrono::steady_clock::now(), end);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    worker.stop();

    const std::lock_guard<std::mutex> guard (inbox.lock);
    EXPECT_EQ ((int) inbox.results.size(), computations.load());
    EXPECT_LT (inbox.results.size(), 41u);
    for (size_t i = 1; i < inbox.results.size(); ++i)
        EXPECT_LT (inbox.results[i - 1].settings[0], inbox.results[i].settings[0]);
}

TEST (ReverbAnalysisWorkerTest, DestroyedMidAnalysisJoinsAndDropsTheResult)
{
    // Destroy the worker at many points of a long computation (and before it
    // is taken): the destructor must wait, and nothing arrives afterwards.
    const ReverbSettings longest { 100.0, 20.0, 250.0, 20000.0, 20.0 };
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        Inbox inbox;
        std::atomic<bool> started { false };
        {
            ReverbAnalysisWorker worker (
                [&] (zib::dsp::Reverb& r, const ReverbSettings& s, float sec) {
                    started = true;
                    return ra::compute (r, s, sec);
                },
                inbox.delivery());
            ASSERT_TRUE (worker.request (longest, 14.0f));
            if (round % 3 != 0)
                while (! started)
                    std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (round * 3));
        }
        const auto delivered = inbox.size();
        EXPECT_LE (delivered, 1u);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        EXPECT_EQ (inbox.size(), delivered);
    }
}

TEST (ReverbAnalysisWorkerTest, AStoppedWorkerTakesNoMoreJobs)
{
    Inbox inbox;
    ReverbAnalysisWorker worker (ra::compute, inbox.delivery());
    worker.stop();
    EXPECT_FALSE (worker.request (kDefaults, 3.145f));
    EXPECT_FALSE (worker.isStarted());
    worker.stop(); // a second stop is harmless
    EXPECT_EQ (inbox.size(), 0u);
}
} // namespace
