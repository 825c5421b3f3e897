/*
 * Turns audio samples into a smoothed curve for display. analyse() windows the latest samples,
 * transforms them and returns one level per bin; update() takes such levels, finds the peak around
 * each display point's frequency, tilts it and eases the stored value towards it. The caller joins
 * the two, as analyse() is static and stores nothing. Until update() has accepted data, valueAt()
 * answers from a fixed formula.
 */
#include "ui/cards/MultibandSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zib::ui
{
namespace
{
constexpr double kLowestHz = 20.0;
// The ratio of the axis ends, raised to a power from 0 to 1 along the points: 20 * 1000 = 20000 Hz
// at the last one.
constexpr double kDecades = 1000.0; // 20 Hz .. 20 kHz
constexpr float kFloorMagnitude = 1.0e-7f; // -140 dB
// Also the lower bound for points in range, as the peak search starts from it: a bin at -140 dB
// counts as -120 before the tilt.
constexpr float kAboveNyquistDb = -120.0f;
constexpr float kFirstFillDb = -90.0f;
constexpr float kTiltDbPerOctave = 4.5f;
constexpr float kTiltPivotHz = 1000.0f;
// The share of the gap closed per update(), so the speed follows the call rate: one call goes from
// -60 towards -40 as far as -51, but from -40 towards -60 as far as -42.4.
constexpr float kRise = 0.45f;
constexpr float kFall = 0.12f;

// In place, single precision: bit reversal, then the butterflies with
// twiddles from a table computed in double.
void forwardFft (std::vector<std::complex<float>>& x)
{
    // The size must be a power of two, as fftSizeFor() yields. Below, j counts with its bits
    // reversed, carrying from the top bit down: for n = 8 this swaps 1 with 4 and 3 with 6, and i
    // < j keeps a pair from being swapped back.
    const int n = int (x.size());
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[size_t (i)], x[size_t (j)]);
    }

    std::vector<std::complex<float>> twiddle (size_t (n / 2));
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * std::numbers::pi * k / n;
        twiddle[size_t (k)] = { float (std::cos (angle)), float (std::sin (angle)) };
    }

    for (int length = 2; length <= n; length <<= 1)
    {
        const int half = length / 2;
        const int stride = n / length;
        for (int start = 0; start < n; start += length)
            for (int k = 0; k < half; ++k)
            {
                auto& a = x[size_t (start + k)];
                auto& b = x[size_t (start + k + half)];
                // Taken before b is overwritten; a changes last because b needs its old value.
                const auto t = twiddle[size_t (k * stride)] * b;
                b = a - t;
                a += t;
            }
    }
}
} // namespace

float MultibandSpectrum::displayFrequency (int point)
{
    return float (kLowestHz * std::pow (kDecades, double (point) / (kPoints - 1)));
}

float MultibandSpectrum::idleValue (int point)
{
    const float f = displayFrequency (point);
    const float l = std::log10 (f);
    float v = -30.0f - 6.0f * (l - 1.9f) * (l - 1.9f) - 7.0f * (l - 2.0f) + 2.2f * std::sin (9.0f * l);
    if (f < 70.0f)
        v -= 0.25f * (70.0f - f);
    return v;
}

int MultibandSpectrum::fftSizeFor (int count)
{
    const int limit = std::min (count, kMaxFftSize);
    int n = kMinFftSize;
    while (n * 2 <= limit)
        n *= 2;
    return n;
}

std::vector<float> MultibandSpectrum::analyse (const float* samples, int count)
{
    if (samples == nullptr || count < kMinFftSize)
        return {};
    const int n = fftSizeFor (count);
    // For 5000 samples n is 4096 and the oldest 904 are skipped. The check for 64 samples above
    // keeps n from exceeding count.
    const float* latest = samples + (count - n);
    auto x = std::vector<std::complex<float>> (size_t (n));
    for (int i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (n - 1));
        x[size_t (i)] = { latest[i] * float (window), 0.0f };
    }
    forwardFft (x);

    // 4 / N: 2 / N for the one-sided spectrum, 2 for the Hann window's gain.
    const float scale = 4.0f / float (n);
    std::vector<float> levels (size_t (n / 2));
    for (int k = 0; k < n / 2; ++k)
        levels[size_t (k)] = 20.0f * std::log10 (std::max (scale * std::abs (x[size_t (k)]), kFloorMagnitude));
    return levels;
}

bool MultibandSpectrum::update (const float* levelsDb, int bins, double sampleRate)
{
    if (levelsDb == nullptr || bins < 2 || ! (sampleRate > 0.0))
        return false;
    // The first spectrum shows at once: no rise from the fill value.
    const bool first = values_.empty();
    if (first)
        values_.assign (size_t (kPoints), kFirstFillDb);

    const double nyquist = sampleRate / 2.0;
    bool moved = first;
    for (int i = 0; i < kPoints; ++i)
    {
        const float f = displayFrequency (i);
        // Capped before the conversion: a tiny sample rate must not overflow.
        const int c = int (std::min ((f / nyquist) * bins, double (bins) + 1.0));
        // At 48 kHz with 2048 bins, 1 kHz falls in bin 85 and bins 84 to 86 are searched. At the
        // cap, c = bins + 1, lo lies above hi, so the loop reads nothing and the peak stays at
        // -120 dB.
        const int lo = std::max (c - 1, 0);
        const int hi = std::min (c + 1, bins - 1);
        float peak = kAboveNyquistDb;
        for (int k = lo; k <= hi; ++k)
            peak = std::max (peak, levelsDb[k]);

        const float v = peak + kTiltDbPerOctave * std::log2 (f / kTiltPivotHz);
        float& o = values_[size_t (i)];
        const float before = o;
        if (first)
            o = v;
        else
            o += (v - o) * (v > o ? kRise : kFall);
        moved = moved || o != before;
    }
    return moved;
}

float MultibandSpectrum::valueAt (int point) const
{
    point = std::clamp (point, 0, kPoints - 1);
    return values_.empty() ? idleValue (point) : values_[size_t (point)];
}
} // namespace zib::ui
