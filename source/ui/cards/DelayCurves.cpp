/*
 * Computes the values the delay cards draw, without any state of its own. Division lookups convert
 * between note lengths, seconds and free milliseconds; both nearest-division searches share one
 * helper and differ only in how they measure distance. Echo trains and repeat levels are built by
 * feeding a gain back until it falls below a floor, passes the time axis or hits a count limit.
 * Waves are brought to a common peak, then filtered and saturated again for each repeat.
 */
#include "ui/cards/DelayCurves.h"

#include <algorithm>
#include <cmath>

namespace zib::ui::delay_curves
{
namespace
{
    // The two tables share one index and run from shortest to longest; a change to one needs the
    // same change in the other.
    constexpr const char* kDivNames[kDivisions] = { "1/16", "1/8 T", "1/8", "1/4 T", "1/8 D", "1/4", "1/4 D", "1/2" };
    constexpr double kDivBeats[kDivisions] = { 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1.0, 3.0 / 2, 2.0 };

    // Ends the train when nothing else would: with a delay of 0 and 100 % feedback, neither the
    // time nor the gain test ever fails.
    constexpr int kMaxEchoes = 63;
    constexpr float kAudibleGain = 0.015f;

    constexpr int kMaxAnalogEchoes = 13;
    constexpr double kAnalogDrive = 1.15;
    constexpr double kAnalogFloor = 0.04;
    constexpr double kWavePeak = 0.85;

    int clampDivision (int division) { return std::clamp (division, 0, kDivisions - 1); }

    // Picks the lowest-distance division; the first distance is capped so a
    // time that is not a number still picks division 0.
    template <typename Distance>
    int nearestDivision (Distance distance)
    {
        int best = 0;
        double bestDistance = 1e9;
        for (int d = 0; d < kDivisions; ++d)
        {
            const double here = distance (d);
            if (here < bestDistance)
            {
                best = d;
                bestDistance = here;
            }
        }
        return best;
    }

    float peakOf (const std::vector<float>& wave)
    {
        float peak = 0.0f;
        for (float v : wave)
            peak = std::max (peak, std::abs (v));
        return peak;
    }
} // namespace

const char* divisionName (int division) { return kDivNames[clampDivision (division)]; }

double divisionBeats (int division) { return kDivBeats[clampDivision (division)]; }

// At 120 bpm a beat lasts 0.5 s, so division 4 (0.75 beats) gives 0.375 s.
double divisionSeconds (int division, double bpm) { return divisionBeats (division) * 60.0 / bpm; }

int nearestDivisionByRatio (double seconds, double bpm)
{
    // The logarithm compares ratios. At 120 bpm, 0.87 s picks 1/2 (1 s) here because 1 / 0.87 is
    // the smaller ratio, while the search in plain seconds picks 1/4 D (0.75 s).
    return nearestDivision ([&] (int d) { return std::abs (std::log (divisionSeconds (d, bpm) / seconds)); });
}

int nearestDivisionBySeconds (double seconds, double bpm)
{
    return nearestDivision ([&] (int d) { return std::abs (divisionSeconds (d, bpm) - seconds); });
}

double freeMsAfterSync (double syncedSeconds, double lastFreeMs)
{
    const double ms = syncedSeconds * 1000.0;
    // With a last free time of 400 ms, a synced 500 ms is only 100 away and 400 returns; a synced
    // 700 ms is 300 away, more than 200, and is taken.
    const double chosen = std::abs (ms - lastFreeMs) > lastFreeMs / 2.0 ? ms : lastFreeMs;
    return std::clamp (chosen, kMinFreeMs, kMaxFreeMs);
}

std::vector<Echo> echoTrain (double delaySeconds, double feedbackPercent, bool pingPong)
{
    std::vector<Echo> echoes;
    const auto step = static_cast<float> (delaySeconds);
    const auto ratio = static_cast<float> (feedbackPercent / 100.0);
    // The first echo is at full gain whatever the feedback, so 0 % still yields one echo. At 50 %
    // the seventh has 0.0156 and is kept; the eighth would have 0.0078 and ends the train.
    float gain = 1.0f;
    for (int n = 1; n <= kMaxEchoes; ++n)
    {
        const float t = step * static_cast<float> (n);
        // A time that is not a number fails this test too.
        if (! (t <= static_cast<float> (kEchoAxisSeconds)) || gain < kAudibleGain)
            break;
        echoes.push_back ({ t, gain, pingPong && n % 2 == 0 });
        gain *= ratio;
    }
    return echoes;
}

std::vector<float> analogRepeatLevels (double loopGain)
{
    std::vector<float> levels { 1.0f };
    double x = 1.0;
    for (int i = 0; i < kMaxAnalogEchoes; ++i)
    {
        // Even a loop gain of 1 decays, because tanh compresses: the levels run 1, 0.711, 0.586.
        // The fall slows as they shrink, so the count limit ends that case.
        x = std::tanh (kAnalogDrive * loopGain * x) / kAnalogDrive;
        // Written as a negated test so that a level that is not a number also stops the loop.
        if (! (x >= kAnalogFloor))
            break;
        levels.push_back (static_cast<float> (x));
    }
    return levels;
}

std::vector<float> defaultAnalogWave()
{
    const auto saw = [] (double p) { return 2.0 * (p - std::trunc (p)) - 1.0; };
    std::vector<float> wave ((size_t) kWaveLength);
    for (int i = 0; i < kWaveLength; ++i)
    {
        const double t = i / 48000.0;
        const double chord = saw (220.0 * t) + saw (261.6 * t) + saw (329.6 * t);
        // The attack factor is 0 at the first sample and settles over some tens of samples, so the
        // wave starts without a jump; the decay falls to 1/e after 900 samples.
        wave[(size_t) i] = static_cast<float> (0.3 * chord * std::exp (-i / 900.0) * (1.0 - std::exp (-i / 30.0)));
    }
    const float peak = peakOf (wave);
    for (auto& v : wave)
        v = static_cast<float> (v / peak * kWavePeak);
    return wave;
}

std::vector<float> analogInputWave (const float* samples, int count)
{
    if (samples == nullptr || count <= 15)
        return {};
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    // A buffer holding inf or NaN would draw garbage: refuse it like silence.
    if (! (peak >= 0.02f) || ! std::isfinite (peak))
        return {};
    std::vector<float> wave ((size_t) kWaveLength);
    for (int i = 0; i < kWaveLength; ++i)
    {
        // Takes the sample at the scaled position without interpolating; 2048 samples give every
        // second one. The product is formed in 64 bits because i * count can exceed an int for
        // long buffers.
        const auto source = static_cast<int> ((static_cast<long long> (i) * count) / kWaveLength);
        wave[(size_t) i] = static_cast<float> (samples[source] / peak * kWavePeak);
    }
    return wave;
}

std::vector<std::vector<float>> analogRepeatWaves (const std::vector<float>& input, std::size_t count, double warmth)
{
    std::vector<std::vector<float>> waves;
    if (count == 0)
        return waves;
    const double w = std::clamp (warmth, 0.0, 1.0);
    // Warmth 0, 0.5 and 1 give 1, 2 and 3 passes; 0.25 rounds 0.5 down to 0 and gives 1.
    const int passes = static_cast<int> (std::nearbyint (2.0 * w)) + 1; // ties to even
    // At warmth 0 the coefficient is 1 and the low-pass leaves the wave unchanged; at warmth 1
    // it's 0.18.
    const double k = 1.0 - 0.82 * w;
    const double drive = 1.0 + 1.6 * w;
    const float peak = peakOf (input);

    auto y = input;
    waves.reserve (count);
    waves.push_back (y);
    while (waves.size() < count)
    {
        for (int pass = 0; pass < passes && ! y.empty(); ++pass)
        {
            // Starting from the first sample avoids a false ramp up from zero.
            double s = y[0];
            for (auto& v : y)
            {
                s += (v - s) * k;
                v = static_cast<float> (s);
            }
        }
        for (auto& v : y)
            v = static_cast<float> (std::tanh (drive * v) / drive);
        const float p = peakOf (y);
        // Each echo keeps only its new shape, not its loss of level. A nearly silent wave is left
        // as it is, since dividing by its peak would blow it up.
        if (p > 1e-6f)
            for (auto& v : y)
                v = v * (peak / p);
        waves.push_back (y);
    }
    return waves;
}
} // namespace zib::ui::delay_curves
