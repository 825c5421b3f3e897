#include "dsp/AnalogDelay.h"

#include "dsp/LaneMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zib::dsp
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
constexpr float kMaxHighCutHz = 7500.0f;
constexpr float kHighCutWarmthBase = 0.16f; // 7500 Hz * 0.16 = 1200 Hz at full warmth
constexpr float kMaxToneFraction = 0.45f;
constexpr float kDrivePerWarmth = 2.5f;
constexpr float kHissFloor = 0.0002f;
constexpr float kHissPerWarmth = 0.0008f;
constexpr std::uint32_t kLcgMultiplier = 1664525u;
constexpr std::uint32_t kLcgIncrement = 1013904223u;
constexpr float kInvTwoPow31 = 1.0f / 2147483648.0f;

inline float readLine (const float* line, int w, float d) noexcept
{
    return readCubic (line, AnalogDelay::kLineSize, w,
                      std::clamp (d, AnalogDelay::kMinReadDelay, AnalogDelay::kMaxReadDelay));
}

inline float wrapPhase (float phase) noexcept { return phase >= 1.0f ? phase - 1.0f : phase; }

// The output taps of a settled pass: the dry signal at dryGain plus the tone
// filters' outputs through the drive curve at wetGain (wet times fade), the
// same arithmetic as the per-sample path.
void mixSettledTaps (float* left, float* right, const float* toneL, const float* toneR, int count, float drive,
                     float invDrive, float dryGain, float wetGain) noexcept
{
    using namespace lanes;
    int i = 0;
    const Quad d = splatQuad (drive), inv = splatQuad (invDrive), dryQ = splatQuad (dryGain), wetQ = splatQuad (wetGain);
    for (; i + 4 <= count; i += 4)
    {
        const Quad tapL = tanhQuad (d * loadQuad (toneL + i)) * inv;
        const Quad tapR = tanhQuad (d * loadQuad (toneR + i)) * inv;
        const Quad L = loadQuad (left + i);
        if (right != nullptr)
        {
            storeQuad (left + i, L * dryQ + wetQ * tapL);
            storeQuad (right + i, loadQuad (right + i) * dryQ + wetQ * tapR);
        }
        else
            storeQuad (left + i, L * dryQ + wetQ * splatQuad (0.5f) * (tapL + tapR));
    }
    for (; i < count; ++i)
    {
        const float tapL = fastTanh (drive * toneL[i]) * invDrive;
        const float tapR = fastTanh (drive * toneR[i]) * invDrive;
        if (right != nullptr)
        {
            left[i] = left[i] * dryGain + wetGain * tapL;
            right[i] = right[i] * dryGain + wetGain * tapR;
        }
        else
            left[i] = left[i] * dryGain + wetGain * 0.5f * (tapL + tapR);
    }
}
} // namespace

float AnalogDelay::highCutHz (float w) noexcept
{
    if (w < 0.0f)
        return kMaxHighCutHz;
    return kMaxHighCutHz * std::pow (kHighCutWarmthBase, std::min (w, 1.0f));
}

void AnalogDelay::prepare (float rate) noexcept
{
    sampleRate = rate > 0.0f ? rate : kDefaultRate;
    const float coef = onePoleCoef (sampleRate, kGlideSeconds);
    for (auto* glide : { &feedbackGlide, &toneGlide, &driveGlide, &dryGlide, &wetGlide, &wobbleGlide, &inputGlide,
                         &noiseGlide })
        glide->coef = coef;
    delayCoef = 1.0f - std::exp (-1.0f / (sampleRate * kSlideSeconds));
    wowInc = kWowHz / sampleRate;
    flutterInc = kFlutterHz / sampleRate;
    dcCoef = std::exp (-kDcRadiansPerSecond / sampleRate);
    fadeStep = 1.0f / (sampleRate * kFadeSeconds);
    targetsDirty = true;
    reset();
}

void AnalogDelay::clearLine() noexcept
{
    std::fill (line, line + kLineSize, 0.0f);
    position = 0;
    feedbackSample = 0.0f;
    toneL1 = toneL2 = toneR1 = toneR2 = 0.0f;
    dcPrev = dcOut = 0.0f;
}

void AnalogDelay::landGlides() noexcept
{
    for (auto* glide : { &feedbackGlide, &toneGlide, &driveGlide, &dryGlide, &wetGlide, &wobbleGlide, &inputGlide,
                         &noiseGlide })
        glide->land();
}

void AnalogDelay::reset() noexcept
{
    clearLine();
    updateTargets();
    landGlides();
    delaySamples = targetDelaySamples;
    wowPhase = flutterPhase = 0.0f;
    fade = enabled ? 1.0f : 0.0f;
    glidesReady = true;
    targetsDirty = false;
}

void AnalogDelay::updateTargets() noexcept
{
    const float fs = sampleRate;
    feedbackGlide.target = freeze ? 1.0f : feedback;
    inputGlide.target = freeze ? 0.0f : 1.0f;
    toneGlide.target = 1.0f - std::exp (-kTwoPiF * std::min (kMaxToneFraction * fs, highCutHz (warmth)) / fs);
    driveGlide.target = 1.0f + kDrivePerWarmth * warmth;
    noiseGlide.target = kHissFloor + kHissPerWarmth * warmth;
    dryGlide.target = std::min (2.0f * (1.0f - mix), 1.0f);
    wetGlide.target = std::min (2.0f * mix, 1.0f);
    wobbleGlide.target = wobble;
    targetDelaySamples = std::min (fs * timeSec, kMaxDelayBase - kModulationRoom * fs);
    targetsDirty = false;
}

void AnalogDelay::setEnabled (bool on) noexcept
{
    if (on && ! enabled && fade <= 0.0f)
    {
        clearLine();
        glidesReady = false;
    }
    enabled = on;
}

void AnalogDelay::setTime (float seconds) noexcept
{
    timeSec = std::clamp (seconds, kMinTime, kMaxTime);
    targetsDirty = true;
}

void AnalogDelay::setFeedback (float fb) noexcept
{
    feedback = std::clamp (fb, 0.0f, kMaxFeedback);
    targetsDirty = true;
}

void AnalogDelay::setWarmth (float w) noexcept
{
    warmth = std::clamp (w, 0.0f, 1.0f);
    targetsDirty = true;
}

void AnalogDelay::setWobble (float w) noexcept
{
    wobble = std::clamp (w, 0.0f, 1.0f);
    targetsDirty = true;
}

void AnalogDelay::setMix (float m) noexcept
{
    mix = std::clamp (m, 0.0f, 1.0f);
    targetsDirty = true;
}

void AnalogDelay::setFreeze (bool on) noexcept
{
    freeze = on;
    targetsDirty = true;
}

namespace
{
// noise() without a call per sample on the audio path.
inline float nextNoise (std::int32_t& state) noexcept
{
    const auto next = static_cast<std::uint32_t> (state) * kLcgMultiplier + kLcgIncrement;
    state = static_cast<std::int32_t> (next);
    return static_cast<float> (state) * kInvTwoPow31;
}
} // namespace

float AnalogDelay::noise() noexcept { return nextNoise (noiseState); }

void AnalogDelay::process (float* left, float* right, int count) noexcept
{
    if (left == nullptr || (! enabled && fade <= 0.0f))
        return;

    if (targetsDirty)
        updateTargets();
    if (! glidesReady)
    {
        landGlides();
        delaySamples = targetDelaySamples;
        glidesReady = true;
    }

    const float fadeTarget = enabled ? 1.0f : 0.0f;
    const float wowDepth = kWowDepthSeconds * sampleRate;
    const float flutterDepth = kFlutterDepthSeconds * sampleRate;
    TwoStageGlide* const glides[] = { &feedbackGlide, &toneGlide, &driveGlide, &dryGlide,
                                      &wetGlide,      &wobbleGlide, &inputGlide, &noiseGlide };
    // Settled controls are read once per block instead of stepped per sample.
    const bool settled = fade == fadeTarget
                         && std::all_of (std::begin (glides), std::end (glides), [] (const TwoStageGlide* g) { return g->landed(); });
    float fb = feedbackGlide.value, k = toneGlide.value, v = driveGlide.value, dry = dryGlide.value, wet = wetGlide.value,
          m = wobbleGlide.value, inGain = inputGlide.value, n = noiseGlide.value;
    float invDrive = 1.0f / v;
    // The recursive states live in locals through the loop: the line and
    // output writes could otherwise alias them and force a trip through
    // memory every sample.
    float slide = delaySamples, wow = wowPhase, flutterAt = flutterPhase;
    float tL1 = toneL1, tL2 = toneL2, tR1 = toneR1, tR2 = toneR2, dc = dcOut, dcLast = dcPrev, fbSample = feedbackSample;
    std::int32_t pos = position;
    // Settled, the output taps' curve waits for the end of each pass and runs
    // there on four samples at a time.
    constexpr int kPass = 64;
    float toneOutL[kPass], toneOutR[kPass];
    for (int passStart = 0; passStart < count; passStart += kPass)
    {
        const int passLength = std::min (kPass, count - passStart);
        if (settled)
        {
            // The modulation first: it needs nothing from the line.
            float delayL[kPass], delayR[kPass];
            bool farBack = true;
            for (int j = 0; j < passLength; ++j)
            {
                slide += (targetDelaySamples - slide) * delayCoef;
                wow = wrapPhase (wow + wowInc);
                flutterAt = wrapPhase (flutterAt + flutterInc);
                const float flutter = flutterDepth * sinTwoPi (flutterAt);
                const float base = slide + m * (wowDepth + flutterDepth);
                delayL[j] = base + m * (wowDepth * sinTwoPi (wow) + flutter);
                delayR[j] = base + m * (wowDepth * cosTwoPi (wow) + flutter);
                farBack = farBack && delayL[j] >= static_cast<float> (kPass + 1) && delayR[j] >= static_cast<float> (kPass + 1);
            }
            // When no read of the pass reaches back into the pass, the line's
            // writes wait for its end and the feedback curve runs on four
            // samples at a time; every sample still reads what it read before.
            float fresh[kPass], fed[kPass];
            for (int j = 0; j < passLength; ++j)
            {
                const int i = passStart + j;
                const float readL = readLine (line, pos, delayL[j]);
                const float readR = readLine (line, pos, delayR[j]);
                tL1 = flushTiny (tL1 + (readL - tL1) * k);
                tL2 = flushTiny (tL2 + (tL1 - tL2) * k);
                tR1 = flushTiny (tR1 + (readR - tR1) * k);
                tR2 = flushTiny (tR2 + (tR1 - tR2) * k);

                dc = flushTiny (dcCoef * (dc + tL2 - dcLast));
                dcLast = tL2;

                const float L = left[i];
                const float R = right != nullptr ? right[i] : L;
                const float input = fade * (inGain * 0.5f * (L + R) + n * nextNoise (noiseState));
                if (farBack)
                {
                    fed[j] = dc;
                    fresh[j] = input;
                }
                else
                {
                    fbSample = fastTanh (v * dc) * invDrive;
                    line[pos] = fb * fbSample + input;
                }
                if (++pos >= kLineSize)
                    pos = 0;
                toneOutL[j] = tL2;
                toneOutR[j] = tR2;
            }
            if (farBack)
            {
                using namespace lanes;
                int j = 0;
                for (; j + 4 <= passLength; j += 4)
                    storeQuad (fed + j, tanhQuad (splatQuad (v) * loadQuad (fed + j)) * splatQuad (invDrive));
                for (; j < passLength; ++j)
                    fed[j] = fastTanh (v * fed[j]) * invDrive;
                int w = pos - passLength;
                if (w < 0)
                    w += kLineSize;
                for (j = 0; j < passLength; ++j)
                {
                    line[w] = fb * fed[j] + fresh[j];
                    if (++w >= kLineSize)
                        w = 0;
                }
                fbSample = fed[passLength - 1];
            }
            mixSettledTaps (left + passStart, right != nullptr ? right + passStart : nullptr, toneOutL, toneOutR, passLength,
                            v, invDrive, 1.0f + (dry - 1.0f) * fade, wet * fade);
            continue;
        }
        for (int j = 0; j < passLength; ++j)
        {
            const int i = passStart + j;
            fade = fade < fadeTarget ? std::min (fade + fadeStep, fadeTarget) : std::max (fade - fadeStep, fadeTarget);
            fb = feedbackGlide.step();
            k = toneGlide.step();
            v = driveGlide.step();
            dry = dryGlide.step();
            wet = wetGlide.step();
            m = wobbleGlide.step();
            inGain = inputGlide.step();
            n = noiseGlide.step();
            invDrive = 1.0f / v;

            // A sliding delay time bends the pitch like a tape machine.
            slide += (targetDelaySamples - slide) * delayCoef;
            wow = wrapPhase (wow + wowInc);
            flutterAt = wrapPhase (flutterAt + flutterInc);

            const float flutter = flutterDepth * sinTwoPi (flutterAt);
            // Offsetting by the full depth keeps the delay at or above delaySamples.
            const float base = slide + m * (wowDepth + flutterDepth);
            const float delayL = base + m * (wowDepth * sinTwoPi (wow) + flutter);
            const float delayR = base + m * (wowDepth * cosTwoPi (wow) + flutter);

            const float readL = readLine (line, pos, delayL);
            const float readR = readLine (line, pos, delayR);
            tL1 = flushTiny (tL1 + (readL - tL1) * k);
            tL2 = flushTiny (tL2 + (tL1 - tL2) * k);
            tR1 = flushTiny (tR1 + (readR - tR1) * k);
            tR2 = flushTiny (tR2 + (tR1 - tR2) * k);

            dc = flushTiny (dcCoef * (dc + tL2 - dcLast));
            dcLast = tL2;
            fbSample = fastTanh (v * dc) * invDrive;

            const float L = left[i];
            const float R = right != nullptr ? right[i] : L;
            const float F = fade;

            line[pos] = fb * fbSample + F * (inGain * 0.5f * (L + R) + n * nextNoise (noiseState));
            if (++pos >= kLineSize)
                pos = 0;

            const float S = 1.0f + (dry - 1.0f) * F;
            const float tapL = fastTanh (v * tL2) * invDrive;
            const float tapR = fastTanh (v * tR2) * invDrive;
            if (right != nullptr)
            {
                left[i] = L * S + wet * F * tapL;
                right[i] = R * S + wet * F * tapR;
            }
            else
                left[i] = L * S + wet * F * 0.5f * (tapL + tapR);
        }
    }

    delaySamples = slide;
    wowPhase = wow;
    flutterPhase = flutterAt;
    toneL1 = tL1;
    toneL2 = tL2;
    toneR1 = tR1;
    toneR2 = tR2;
    dcOut = dc;
    dcPrev = dcLast;
    feedbackSample = fbSample;
    position = pos;

    if (! std::isfinite (feedbackSample + toneL2 + toneR2) || std::fabs (toneL2) > kRunawayLevel)
        clearLine();
    else if (! enabled && fade <= 0.0f)
        clearLine();
}
} // namespace zib::dsp
