#pragma once

// The measurements behind the reverb card's Waterfall and Bloom views: the
// impulse response of a private plate reverb rendered at 24 kHz, cut into
// energy envelopes, a brightness curve and a stack of band spectra. Plain C++
// (no JUCE), so the worker and its hand-over also run in the sanitizer builds.
//
// Threads: the free functions run on whichever thread calls them.
// ReverbAnalysisWorker::request and stop belong to the owner's thread (the
// message thread); the delivery runs on the worker thread.

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zib::dsp
{
class Reverb;
}

namespace zib::ui
{
// {size 0..100, decay s, pre-delay ms, damping Hz, low cut Hz}
using ReverbSettings = std::array<double, 5>;

struct ReverbAnalysis
{
    ReverbSettings settings {};
    float seconds = 0.0f; // the span the envelopes cover
    std::vector<float> leftDb;
    std::vector<float> rightDb;
    std::vector<float> brightness;
    std::vector<std::vector<float>> slices;
};

namespace reverb_analysis
{
    inline constexpr double kSampleRate = 24000.0;
    inline constexpr int kBins = 240;
    inline constexpr int kSlices = 24;
    inline constexpr int kBands = 56;
    inline constexpr int kFftSize = 2048;
    inline constexpr int kTopEdge = 853;        // FFT bin of 10 kHz
    inline constexpr int kFirstBrightBand = 38; // about 1.7 kHz
    // The longest span the card plots: 1.25 x 20 s of decay + 250 ms of pre-delay.
    inline constexpr float kMaxRenderSeconds = 25.25f;

    // Samples in one envelope bin for a span (never below 1).
    int binLength (float seconds);
    // Samples rendered for the settings and span: the longer of the span and
    // 1.5 decays plus the pre-delay (capped at kMaxRenderSeconds), plus one FFT frame.
    int renderLength (const ReverbSettings& settings, float seconds);
    // Seconds of slice i: 0 for slice 0, 20 s from slice 23 on.
    double sliceSeconds (int slice);
    // FFT bin edges of the 56 bands, 40 Hz to 10 kHz on a log axis.
    std::array<int, kBands + 1> bandEdges();
    // Band levels in dB of the Hann-windowed frame of left + right starting at
    // sample start; samples outside 0..count-1 count as silence.
    std::array<float, kBands> frameSpectrum (const float* left, const float* right, int count, int start);
    // Measures an impulse response of count samples per channel over the span.
    ReverbAnalysis measure (const float* left, const float* right, int count, float seconds);
    // Configures the reverb, renders its impulse response and measures it.
    ReverbAnalysis compute (dsp::Reverb& reverb, const ReverbSettings& settings, float seconds);
    // A reverb prepared for the analysis rate.
    std::unique_ptr<dsp::Reverb> makeReverb();
} // namespace reverb_analysis

// One worker thread with a single job slot: a request overwrites a job not yet
// taken, so the worker always computes the latest one. stop() (and the
// destructor) lets a running computation finish, drops its result and joins.
class ReverbAnalysisWorker
{
public:
    using Compute = std::function<ReverbAnalysis (dsp::Reverb&, const ReverbSettings&, float)>;
    using Delivery = std::function<void (ReverbAnalysis&&)>;

    ReverbAnalysisWorker (Compute compute, Delivery deliver);
    ~ReverbAnalysisWorker();

    // Hands a job to the worker, starting the thread on the first call.
    // Returns false when no thread could be started (nothing is queued then).
    bool request (const ReverbSettings& settings, float seconds);
    void stop();
    bool isStarted() const { return worker_.joinable(); }

private:
    void loop();

    Compute compute_;
    Delivery deliver_;
    std::unique_ptr<dsp::Reverb> reverb_; // the worker's own, never shared

    std::mutex jobLock_;
    std::condition_variable jobWake_;
    ReverbSettings jobSettings_ {};  // guarded by jobLock_
    float jobSeconds_ = 0.0f;        // guarded by jobLock_
    bool jobReady_ = false;          // guarded by jobLock_
    bool stopping_ = false;          // guarded by jobLock_

    std::thread worker_;
};
} // namespace zib::ui
