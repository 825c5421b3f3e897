#pragma once

// Synthesised test signals and measurements shared by the DSP tests.

#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zib::test
{
inline constexpr double kTestPi = 3.14159265358979323846;

inline std::vector<float> sine (double hz, double sampleRate, std::size_t n, double amplitude = 1.0)
{
    std::vector<float> out (n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float> (amplitude * std::sin (2.0 * kTestPi * hz * static_cast<double> (i) / sampleRate));
    return out;
}

// Loud stereo bursts (6.0) every third 2000-sample stretch between quiet ones
// (0.02): saturating stages run from their series to their flat tops.
inline void burstyStereo (std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const float burst = (i / 2000) % 3 == 0 ? 6.0f : 0.02f;
        left[i] = burst * std::sin (0.01f * static_cast<float> (i));
        right[i] = burst * std::cos (0.013f * static_cast<float> (i));
    }
}

inline double rms (const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return n > 0 ? std::sqrt (sum / static_cast<double> (n)) : 0.0;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Steady-state gain of a per-sample processor for a sine: settle, then RMS
// out over RMS in across whole periods.
template <typename Process>
double measureSineGain (Process&& process, double hz, double sampleRate, double amplitude, double settleSeconds,
                        std::size_t measureSamples)
{
    const auto settle = static_cast<std::size_t> (settleSeconds * sampleRate);
    const auto input = sine (hz, sampleRate, settle + measureSamples, amplitude);
    std::vector<float> output (input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i] = process (input[i]);
    return rms (output.data() + settle, measureSamples) / rms (input.data() + settle, measureSamples);
}

// Sets the floating-point unit's flush-to-zero and denormals-are-zero modes
// for the scope, restoring the previous mode afterwards.
class ScopedFlushToZero
{
public:
    explicit ScopedFlushToZero (bool on)
    {
#if defined(__SSE__)
        saved_ = _mm_getcsr();
        constexpr unsigned kFtzDaz = 0x8040u;
        _mm_setcsr (on ? (saved_ | kFtzDaz) : (saved_ & ~kFtzDaz));
#else
        (void) on;
#endif
    }
    ~ScopedFlushToZero()
    {
#if defined(__SSE__)
        _mm_setcsr (saved_);
#endif
    }
    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
    unsigned saved_ = 0;
};

inline bool isSubnormal (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }
inline bool isSubnormal (float v) { return std::fpclassify (v) == FP_SUBNORMAL; }
} // namespace zib::test
