#include "dsp/Distortion.h"

#include "dsp/DspHelpers.h"
#include "dsp/LaneMath.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
constexpr float kPreGainPerDrive = 4.0f;         // p = x * (1 + 4 d)
constexpr float kOverdriveGainPerDrive2 = 1.6f;  // u = x * (1 + 1.6 d^2)
constexpr float kOverdriveBias = 0.2f;           // asymmetry of the overdrive curve
constexpr float kWetFadeInDrive = 20.0f;         // wet share reaches full at drive 0.05
constexpr float kDriveChangeForCoef = 0.01f;
constexpr float kOverdriveMaxCutoffHz = 12000.0f;
constexpr float kOverdriveCutoffPerDrive = 1400.0f;
constexpr float kOverdriveMaxNormalisedCutoff = 0.45f;
constexpr float kDcBlockerPole = 0.9974f;
constexpr int kMaxCrushBits = 15;
constexpr float kCrushBitsPerDrive = 1.5f;
constexpr std::uint32_t kLcgMultiplier = 1664525u;
constexpr std::uint32_t kLcgIncrement = 1013904223u;
constexpr float kDitherScale = 1.0f / 16777216.0f; // 2^-24

inline float clampUnit (float x) noexcept { return std::clamp (x, -1.0f, 1.0f); }

// The overdrive curve's offset and scale, evaluated once.
const float kOverdriveBiasTanh = fastTanh (kOverdriveBias);
const float kOverdriveNormaliser = 1.0f / (1.0f + kOverdriveBiasTanh);
} // namespace

const char* distortionStyleLabel (DistortionStyle style) noexcept
{
    switch (style)
    {
        case DistortionStyle::SoftClip: return "Soft Clip";
        case DistortionStyle::HardClip: return "Hard Clip";
        case DistortionStyle::Overdrive: return "Overdrive";
        case DistortionStyle::Foldback: return "Foldback";
        case DistortionStyle::BitCrusher: return "BitCrusher";
    }
    return "";
}

void Distortion::prepare (float rate) noexcept
{
    sampleRate = std::max (rate, 1.0f);
    smoothCoef = 1.0f - std::exp (-1.0f / (sampleRate * kGlideSeconds));
    fadeStep = 1.0f / (sampleRate * kCrossfadeSeconds);
    reset();
}

void Distortion::reset() noexcept
{
    crushHeld = 0.0f;
    noiseState = kDitherSeed;
    crushCounter = 0;
    odPrevInput = odPrevShaped = odDc = odLowpass = 0.0f;
    odCoefDrive = -1.0f;
    drive = targetDrive;
    mix = targetMix;
    level = targetLevel;
    running = false;
    prevStyle = style;
    fade = 0.0f;
}

void Distortion::setDrive (float d) noexcept
{
    targetDrive = std::clamp (d, 0.0f, kMaxDrive);
    if (! running)
        drive = targetDrive;
}

void Distortion::setMix (float m) noexcept
{
    targetMix = std::clamp (m, 0.0f, 1.0f);
    if (! running)
        mix = targetMix;
}

void Distortion::setLevel (float l) noexcept
{
    targetLevel = std::clamp (l, 0.0f, 1.0f);
    if (! running)
        level = targetLevel;
}

float Distortion::softClip (float x) noexcept { return fastTanh (x); }

float Distortion::hardClip (float x) noexcept { return clampUnit (x); }

float Distortion::overdriveGain (float d) noexcept { return 1.0f + kOverdriveGainPerDrive2 * d * d; }

float Distortion::overdriveCurve (float u) noexcept
{
    return (fastTanh (u + kOverdriveBias) - kOverdriveBiasTanh) * kOverdriveNormaliser;
}

void Distortion::updateOverdriveCoef() noexcept
{
    if (std::fabs (drive - odCoefDrive) > kDriveChangeForCoef)
    {
        odCoefDrive = drive;
        const float fc = std::min (kOverdriveMaxNormalisedCutoff * sampleRate,
                                   kOverdriveMaxCutoffHz - kOverdriveCutoffPerDrive * drive);
        odLowpassCoef = 1.0f - std::exp (-kTwoPiF * fc / sampleRate);
    }
}

float Distortion::overdrive (float u) noexcept
{
    updateOverdriveCoef();
    const float mid = 0.5f * (u + odPrevInput);
    odPrevInput = u;
    // Averaging the curve over the sample and the midpoint tames aliasing.
    const float shaped = 0.5f * (overdriveCurve (u) + overdriveCurve (mid));
    odDc = flushTiny ((shaped - odPrevShaped) + kDcBlockerPole * odDc);
    odPrevShaped = shaped;
    odLowpass = flushTiny (odLowpass + odLowpassCoef * (odDc - odLowpass));
    return odLowpass;
}

float Distortion::foldback (float v) noexcept
{
    for (int i = 0; i < kMaxFolds && (v > 1.0f || v < -1.0f); ++i)
    {
        if (v > 1.0f)
            v = 2.0f - v;
        if (v < -1.0f)
            v = -2.0f - v;
    }
    return std::clamp (v, -1.0f, 1.0f);
}

float Distortion::crushStep (float d) noexcept
{
    const int bits = std::clamp (kMaxCrushBits - static_cast<int> (kCrushBitsPerDrive * d), 1, kMaxCrushBits);
    return std::ldexp (1.0f, 1 - bits);
}

float Distortion::bitCrusher (float p) noexcept
{
    crushCounter = (crushCounter + 1) % crushHold;
    if (crushCounter != 0)
        return crushHeld;
    const float step = crushStep (drive);
    noiseState = noiseState * kLcgMultiplier + kLcgIncrement;
    const float dither = static_cast<float> (noiseState >> 8) * kDitherScale - 0.5f;
    crushHeld = step * std::round (p / step) + step * dither;
    return crushHeld;
}

float Distortion::wetFor (DistortionStyle s, float x) noexcept
{
    const float p = x * (1.0f + kPreGainPerDrive * drive);
    switch (s)
    {
        case DistortionStyle::SoftClip: return softClip (p);
        case DistortionStyle::HardClip: return hardClip (p);
        case DistortionStyle::Overdrive: return overdrive (x * overdriveGain (drive));
        case DistortionStyle::Foldback: return foldback (p);
        case DistortionStyle::BitCrusher: return bitCrusher (p);
    }
    return p;
}

float Distortion::process (float x) noexcept
{
    const bool wasRunning = running;
    running = true;

    drive += (targetDrive - drive) * smoothCoef;
    mix += (targetMix - mix) * smoothCoef;
    level += (targetLevel - level) * smoothCoef;

    if (wasRunning && style != prevStyle)
    {
        fadeStyle = prevStyle;
        prevStyle = style;
        fade = 1.0f;
        if (style == DistortionStyle::Overdrive)
        {
            // Prime the overdrive's memory with the current input so it starts without a jump.
            odPrevInput = x * overdriveGain (drive);
            odPrevShaped = odDc = odLowpass = 0.0f;
        }
    }
    else if (! wasRunning)
        prevStyle = style;

    if (drive <= 0.0f || mix <= 0.0f)
    {
        fade = 0.0f;
        return x * level;
    }

    const float amount = std::min (kWetFadeInDrive * drive, 1.0f) * mix;
    float wet = wetFor (style, x);
    if (fade > 0.0f)
    {
        const float old = wetFor (fadeStyle, x);
        wet += (old - wet) * fade;
        fade = std::max (fade - fadeStep, 0.0f);
    }
    return level * (x + (wet - x) * amount);
}

// Nothing moves any more: no crossfade or pending style change and the three
// glides stalled on their targets.
bool Distortion::settled() const noexcept
{
    return running && fade <= 0.0f && style == prevStyle && drive + (targetDrive - drive) * smoothCoef == drive
           && mix + (targetMix - mix) * smoothCoef == mix && level + (targetLevel - level) * smoothCoef == level;
}

namespace
{
template <typename Wet>
void mixWet (float* samples, int count, float amount, float level, Wet&& wet) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        samples[i] = level * (x + (wet (x) - x) * amount);
    }
}
} // namespace

// process() for a settled distortion, with the per-sample decisions taken once.
void Distortion::processSettled (float* samples, int count) noexcept
{
    if (drive <= 0.0f || mix <= 0.0f)
    {
        for (int i = 0; i < count; ++i)
            samples[i] *= level;
        return;
    }
    const float amount = std::min (kWetFadeInDrive * drive, 1.0f) * mix;
    const float preGain = 1.0f + kPreGainPerDrive * drive;
    switch (style)
    {
        case DistortionStyle::SoftClip: mixWet (samples, count, amount, level, [=] (float x) { return softClip (x * preGain); }); return;
        case DistortionStyle::HardClip: mixWet (samples, count, amount, level, [=] (float x) { return clampUnit (x * preGain); }); return;
        case DistortionStyle::Overdrive:
        {
            overdriveSettled (samples, count, amount, overdriveGain (drive));
            return;
        }
        case DistortionStyle::Foldback: mixWet (samples, count, amount, level, [=] (float x) { return foldback (x * preGain); }); return;
        case DistortionStyle::BitCrusher:
            mixWet (samples, count, amount, level, [this, preGain] (float x) { return bitCrusher (x * preGain); });
            return;
    }
    mixWet (samples, count, amount, level, [=] (float x) { return x * preGain; });
}

namespace
{
// overdriveCurve on four lanes, bit for bit.
inline lanes::Quad overdriveCurveQuad (const lanes::Quad& u) noexcept
{
    using namespace lanes;
    return (tanhQuad (u + splatQuad (kOverdriveBias)) - splatQuad (kOverdriveBiasTanh)) * splatQuad (kOverdriveNormaliser);
}
} // namespace

// mixWet over overdrive at a constant drive. The curve, the costly part,
// depends only on the input, so it runs four samples at a time ahead of the
// filters' per-sample recurrences; each sample meets the same arithmetic.
void Distortion::overdriveSettled (float* samples, int count, float amount, float gain) noexcept
{
    using namespace lanes;
    updateOverdriveCoef(); // the drive holds still over the stretch
    constexpr int kStretch = 64;
    float shaped[kStretch];
    const Quad gains = splatQuad (gain), half = splatQuad (0.5f);
    for (int start = 0; start < count; start += kStretch)
    {
        const int m = std::min (kStretch, count - start);
        float* const s = samples + start;
        float prev = odPrevInput;
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            const Quad u = loadQuad (s + i) * gains;
            const Quad before { prev, u[0], u[1], u[2] };
            const Quad mid = half * (u + before);
            storeQuad (shaped + i, half * (overdriveCurveQuad (u) + overdriveCurveQuad (mid)));
            prev = u[3];
        }
        for (; i < m; ++i)
        {
            const float u = s[i] * gain;
            const float mid = 0.5f * (u + prev);
            prev = u;
            shaped[i] = 0.5f * (overdriveCurve (u) + overdriveCurve (mid));
        }
        odPrevInput = prev;
        for (i = 0; i < m; ++i)
        {
            odDc = flushTiny ((shaped[i] - odPrevShaped) + kDcBlockerPole * odDc);
            odPrevShaped = shaped[i];
            odLowpass = flushTiny (odLowpass + odLowpassCoef * (odDc - odLowpass));
            const float x = s[i];
            s[i] = level * (x + (odLowpass - x) * amount);
        }
    }
}

void Distortion::processBlock (float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (settled())
        {
            processSettled (samples + i, count - i);
            return;
        }
        samples[i] = process (samples[i]);
    }
}

float Distortion::transfer (float x, float d) const noexcept
{
    const float p = x * (1.0f + kPreGainPerDrive * d);
    switch (style)
    {
        case DistortionStyle::SoftClip: return fastTanh (p) / (1.0f + 2.0f * d);
        case DistortionStyle::HardClip: return hardClip (p / (1.0f + 0.5f * d));
        case DistortionStyle::Overdrive: return overdriveCurve (x * overdriveGain (d));
        case DistortionStyle::Foldback: return foldback (p / (1.0f + 0.3f * d));
        case DistortionStyle::BitCrusher:
        {
            const float step = crushStep (d);
            return step * std::round (p / step);
        }
    }
    return x;
}
} // namespace zib::dsp
