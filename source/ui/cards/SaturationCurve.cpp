/*
 * Evaluates the blended saturation curve for one sample, and measures its overtones by running one
 * sine period through it and correlating the result with cosines and sines. harmonics() calls the
 * same operator() that gives single samples, so mode, drive and mix affect both alike.
 */
#include "ui/cards/SaturationCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zib::ui
{
namespace
{
constexpr int kPeriodSamples = 64;
constexpr float kMinAmplitude = 0.05f;
constexpr double kMinReference = 1.0e-9;
constexpr double kMinRatio = 1.0e-6;
constexpr float kVanishedDb = -120.0f;
} // namespace

float SaturationCurve::operator() (float x) const
{
    if (wet <= 0.0f)
        return x;
    return (1.0f - wet) * x + wet * dsp::saturateSample (mode, x, driveGain);
}

std::array<float, SaturationCurve::kHarmonics> SaturationCurve::harmonics (float levelDb) const
{
    const float amplitude = std::clamp (std::pow (10.0f, levelDb / 20.0f), kMinAmplitude, 1.0f);
    std::array<double, kPeriodSamples> period {};
    for (int i = 0; i < kPeriodSamples; ++i)
        period[size_t (i)] = (*this) (amplitude * float (std::sin (2.0 * std::numbers::pi * i / kPeriodSamples)));

    std::array<double, kHarmonics> magnitude {};
    for (int k = 1; k <= kHarmonics; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < kPeriodSamples; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * k * i / kPeriodSamples;
            re += period[size_t (i)] * std::cos (phase);
            im -= period[size_t (i)] * std::sin (phase);
        }
        // No scaling by the period length is needed, as the levels are ratios to the fundamental.
        magnitude[size_t (k - 1)] = std::hypot (re, im);
    }

    // The floor keeps a silent fundamental from dividing by zero. A ratio of 0.1 gives -20 dB;
    // 1e-6 or less gives -120.
    const double reference = std::max (magnitude[0], kMinReference);
    std::array<float, kHarmonics> levels {};
    for (int k = 0; k < kHarmonics; ++k)
    {
        const double ratio = magnitude[size_t (k)] / reference;
        levels[size_t (k)] = ratio > kMinRatio ? float (20.0 * std::log10 (ratio)) : kVanishedDb;
    }
    return levels;
}
} // namespace zib::ui
