#pragma once

// The live spectrum behind the multiband card's bands: the analysis of the
// compressor's mono tap (Hann window, radix-2 FFT) and the reduction to 200
// display values on a log axis from 20 Hz to 20 kHz, tilted by 4.5 dB per
// octave around 1 kHz, rising fast and falling slowly. Message thread only.

#include <vector>

namespace zib::ui
{
class MultibandSpectrum
{
public:
    static constexpr int kPoints = 200;
    static constexpr int kMinFftSize = 64;
    static constexpr int kMaxFftSize = 4096;

    // f(i) = 20 * 1000^(i / 199) Hz.
    static float displayFrequency (int point);
    // The built-in curve shown before any data has arrived.
    static float idleValue (int point);
    // The largest power of two from 64 up to min(count, 4096).
    static int fftSizeFor (int count);
    // Levels in dB of the N / 2 bins of the latest N samples (floor -140 dB),
    // scaled so a full-scale sine reads about 0 dB; empty for fewer than 64.
    static std::vector<float> analyse (const float* samples, int count);

    // Folds bin levels into the display values; true when a value moved. False
    // (nothing changes) for a null pointer, fewer than two bins or a sample
    // rate that is not positive, and once steady levels have settled.
    bool update (const float* levelsDb, int bins, double sampleRate);

    bool hasData() const noexcept { return ! values_.empty(); }
    // The stored display values, empty until the first update.
    const std::vector<float>& values() const noexcept { return values_; }
    // The stored value of a point, or the built-in curve before any data.
    float valueAt (int point) const;

private:
    std::vector<float> values_;
};
} // namespace zib::ui
