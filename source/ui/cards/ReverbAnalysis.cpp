#include "ui/cards/ReverbAnalysis.h"

#include "dsp/PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <system_error>
#include <utility>

namespace zib::ui
{
namespace reverb_analysis
{
namespace
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr float kFloorDb = -200.0f; // where the loudest-value searches start
    constexpr int kBrightnessStride = 4;
    constexpr int kSmoothRadius = 6;
    constexpr int kSmoothPasses = 3;

    // Spans outside 0..kMaxRenderSeconds (or not numbers) would only grow the render.
    float usableSpan (float seconds)
    {
        return std::isfinite (seconds) ? std::clamp (seconds, 0.0f, kMaxRenderSeconds) : 0.0f;
    }

    int spanSamples (float seconds)
    {
        return static_cast<int> (usableSpan (seconds) * kSampleRate);
    }

    // Textbook iterative radix-2 transform, in place, unscaled.
    void fft (std::vector<std::complex<double>>& x)
    {
        const auto n = x.size();
        for (std::size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        for (std::size_t length = 2; length <= n; length <<= 1)
        {
            const double angle = -2.0 * kPi / static_cast<double> (length);
            const std::complex<double> step (std::cos (angle), std::sin (angle));
            for (std::size_t start = 0; start < n; start += length)
            {
                std::complex<double> w (1.0, 0.0);
                for (std::size_t k = 0; k < length / 2; ++k)
                {
                    const auto even = x[start + k];
                    const auto odd = x[start + k + length / 2] * w;
                    x[start + k] = even + odd;
                    x[start + k + length / 2] = even - odd;
                    w *= step;
                }
            }
        }
    }

    void fillEnvelopes (const float* left, const float* right, int count, float seconds, ReverbAnalysis& out)
    {
        const int v = binLength (seconds);
        out.leftDb.assign (kBins, 0.0f);
        out.rightDb.assign (kBins, 0.0f);
        float loudest = kFloorDb;
        for (int k = 0; k < kBins; ++k)
        {
            double energyLeft = 0.0, energyRight = 0.0;
            const int end = std::min ((k + 1) * v, count);
            for (int i = k * v; i < end; ++i)
            {
                energyLeft += static_cast<double> (left[i]) * left[i];
                energyRight += static_cast<double> (right[i]) * right[i];
            }
            out.leftDb[(size_t) k] = static_cast<float> (10.0 * std::log10 (energyLeft / v + 1e-16));
            out.rightDb[(size_t) k] = static_cast<float> (10.0 * std::log10 (energyRight / v + 1e-16));
            loudest = std::max ({ loudest, out.leftDb[(size_t) k], out.rightDb[(size_t) k] });
        }
        for (int k = 0; k < kBins; ++k)
        {
            out.leftDb[(size_t) k] -= loudest;
            out.rightDb[(size_t) k] -= loudest;
        }
    }

    void fillSlices (const float* left, const float* right, int count, ReverbAnalysis& out)
    {
        std::vector<std::array<float, kBands>> raw ((size_t) kSlices);
        float loudest = kFloorDb;
        for (int i = 0; i < kSlices; ++i)
        {
            const auto start = static_cast<int> (std::lround (sliceSeconds (i) * kSampleRate));
            raw[(size_t) i] = frameSpectrum (left, right, count, start);
            for (float level : raw[(size_t) i])
                loudest = std::max (loudest, level);
        }
        out.slices.assign ((size_t) kSlices, std::vector<float> ((size_t) kBands, 0.0f));
        for (int i = 0; i < kSlices; ++i)
        {
            const auto& s = raw[(size_t) i];
            for (int j = 0; j < kBands; ++j)
            {
                const float below = s[(size_t) std::max (j - 1, 0)];
                const float above = s[(size_t) std::min (j + 1, kBands - 1)];
                out.slices[(size_t) i][(size_t) j] = 0.25f * (below + 2.0f * s[(size_t) j] + above) - loudest;
            }
        }
    }

    void fillBrightness (const float* left, const float* right, int count, float seconds, ReverbAnalysis& out)
    {
        const auto u = static_cast<std::int64_t> (spanSamples (seconds));
        std::vector<float> share ((size_t) kBins, 0.0f);
        for (int j = 0; j < kBins; j += kBrightnessStride)
        {
            // The frame is centred on the start of time bin j.
            const auto start = static_cast<int> ((j * u) / kBins - kFftSize / 2);
            const auto bands = frameSpectrum (left, right, count, start);
            double low = 0.0, high = 0.0;
            for (int b = 0; b < kBands; ++b)
                (b < kFirstBrightBand ? low : high) += std::pow (10.0, bands[(size_t) b] / 10.0);
            const auto ratio = static_cast<float> (high / (low + high + 1e-20));
            std::fill_n (share.begin() + j, kBrightnessStride, ratio);
        }
        for (int pass = 0; pass < kSmoothPasses; ++pass)
        {
            std::vector<float> next ((size_t) kBins);
            for (int k = 0; k < kBins; ++k)
            {
                const int from = std::max (k - kSmoothRadius, 0);
                const int to = std::min (k + kSmoothRadius, kBins - 1);
                double sum = 0.0;
                for (int i = from; i <= to; ++i)
                    sum += share[(size_t) i];
                next[(size_t) k] = static_cast<float> (sum / (to - from + 1));
            }
            share = std::move (next);
        }
        out.brightness = std::move (share);
    }
} // namespace

int binLength (float seconds)
{
    return std::max (spanSamples (seconds) / kBins, 1);
}

int renderLength (const ReverbSettings& settings, float seconds)
{
    const double tail = 1.5 * settings[1] + settings[2] / 1000.0;
    const double span = usableSpan (seconds);
    const double rendered = span > tail ? span : std::min (std::isfinite (tail) ? std::max (tail, 0.0) : 0.0,
                                                           static_cast<double> (kMaxRenderSeconds));
    return static_cast<int> (rendered * kSampleRate) + kFftSize;
}

double sliceSeconds (int slice)
{
    if (slice < 0)
        return 0.0;
    const double position = std::min (static_cast<double> (slice) / (kSlices - 1), 1.0);
    return (std::pow (201.0, position) - 1.0) * 0.1;
}

std::array<int, kBands + 1> bandEdges()
{
    std::array<int, kBands + 1> edges {};
    for (int n = 0; n < kBands; ++n)
    {
        const double hz = 40.0 * std::pow (250.0, static_cast<double> (n) / kBands);
        edges[(size_t) n] = std::max (1, static_cast<int> (std::lround (hz * kFftSize / kSampleRate)));
    }
    edges[kBands] = kTopEdge;
    return edges;
}

std::array<float, kBands> frameSpectrum (const float* left, const float* right, int count, int start)
{
    std::vector<std::complex<double>> x ((size_t) kFftSize);
    for (int j = 0; j < kFftSize; ++j)
    {
        const auto i = static_cast<std::int64_t> (start) + j;
        const double sample = (i >= 0 && i < count) ? static_cast<double> (left[i]) + right[i] : 0.0;
        const double window = 0.5 - 0.5 * std::cos (2.0 * kPi * j / kFftSize);
        x[(size_t) j] = sample * window;
    }
    fft (x);

    static const auto edges = bandEdges();
    std::array<float, kBands> levels {};
    for (int n = 0; n < kBands; ++n)
    {
        const int from = edges[(size_t) n];
        const int to = std::min (std::max (edges[(size_t) n + 1], from + 1), kFftSize / 2);
        double power = 0.0;
        for (int k = from; k < to; ++k)
            power += std::norm (x[(size_t) k]);
        levels[(size_t) n] = static_cast<float> (10.0 * std::log10 (power / (to - from) + 1e-14));
    }
    return levels;
}

ReverbAnalysis measure (const float* left, const float* right, int count, float seconds)
{
    ReverbAnalysis out;
    out.seconds = seconds;
    fillEnvelopes (left, right, count, seconds, out);
    fillSlices (left, right, count, out);
    fillBrightness (left, right, count, seconds, out);
    return out;
}

ReverbAnalysis compute (dsp::Reverb& reverb, const ReverbSettings& settings, float seconds)
{
    reverb.setSize (static_cast<float> (settings[0] / 100.0));
    reverb.setDecay (static_cast<float> (settings[1]));
    reverb.setPreDelayMs (static_cast<float> (settings[2]));
    reverb.setDamping (static_cast<float> (settings[3]));
    reverb.setLowCut (static_cast<float> (settings[4]));

    const int count = renderLength (settings, seconds);
    std::vector<float> left ((size_t) count, 0.0f), right ((size_t) count, 0.0f);
    reverb.renderImpulse (left.data(), right.data(), count);

    auto out = measure (left.data(), right.data(), count, seconds);
    out.settings = settings;
    return out;
}

std::unique_ptr<dsp::Reverb> makeReverb()
{
    auto reverb = std::make_unique<dsp::Reverb>();
    reverb->prepare (static_cast<float> (kSampleRate));
    return reverb;
}
} // namespace reverb_analysis

ReverbAnalysisWorker::ReverbAnalysisWorker (Compute compute, Delivery deliver)
    : compute_ (std::move (compute)), deliver_ (std::move (deliver))
{
}

ReverbAnalysisWorker::~ReverbAnalysisWorker()
{
    stop();
}

bool ReverbAnalysisWorker::request (const ReverbSettings& settings, float seconds)
{
    if (! worker_.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (jobLock_);
            if (stopping_)
                return false;
        }
        reverb_ = reverb_analysis::makeReverb();
        try
        {
            worker_ = std::thread ([this] { loop(); });
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }
    {
        const std::lock_guard<std::mutex> lock (jobLock_);
        if (stopping_)
            return false;
        jobSettings_ = settings;
        jobSeconds_ = seconds;
        jobReady_ = true;
    }
    jobWake_.notify_one();
    return true;
}

void ReverbAnalysisWorker::stop()
{
    {
        const std::lock_guard<std::mutex> lock (jobLock_);
        stopping_ = true;
        jobReady_ = false;
    }
    jobWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ReverbAnalysisWorker::loop()
{
    std::unique_lock<std::mutex> lock (jobLock_);
    while (! stopping_)
    {
        if (! jobReady_)
        {
            jobWake_.wait (lock);
            continue;
        }
        const auto settings = jobSettings_;
        const auto seconds = jobSeconds_;
        jobReady_ = false;
        lock.unlock();

        auto result = compute_ (*reverb_, settings, seconds);

        lock.lock();
        // An owner that is stopping would drop the result anyway.
        if (stopping_)
            break;
        lock.unlock();
        deliver_ (std::move (result));
        lock.lock();
    }
}
} // namespace zib::ui
