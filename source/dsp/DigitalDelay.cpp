/*
 * Runs a two-line feedback delay in place on blocks of samples. Most setters only clamp and store
 * a value and mark the targets dirty; the next process call turns those values into glide targets
 * and, for a new time, a crossfade between two read positions. Each sample is read from the lines,
 * low-passed, written back with the input and mixed to the output, so the filter state feeds both
 * the echoes and the feedback. prepare must come before process, because it sets the glide
 * coefficients and the fade steps for the sample rate. All of this state is shared without locks,
 * so setters and process belong on one thread.
 */
#include "dsp/DigitalDelay.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
constexpr float kDefaultBpm = 120.0f;
constexpr float kSecondsPerMinute = 60.0f;
constexpr float kMaxToneFraction = 0.45f; // tone cutoff stays below 0.45 fs
// The lines rest once every stored value is below -120 dB with the input
// silent; they are examined after this much silence, and again as often.
constexpr float kRestLevel = 1.0e-6f;
constexpr float kRestCheckSeconds = 0.25f;

void clearLine (float* line, int size) noexcept { std::fill (line, line + size, 0.0f); }

// Read the line at a delay of d samples behind the next write position w.
inline float readLine (const float* line, int w, float d) noexcept
{
    return readCubic (line, DigitalDelay::kLineSize, w,
                      std::clamp (d, DigitalDelay::kMinReadDelay, DigitalDelay::kMaxReadDelay));
}
} // namespace

float DigitalDelay::divisionBeats (int index) noexcept
{
    // An index outside the table takes the nearest end: -1 gives 1/4, 99 gives 2 beats.
    return kDivBeats[static_cast<std::size_t> (std::clamp (index, 0, static_cast<int> (kDivBeats.size()) - 1))];
}

float DigitalDelay::divisionSeconds (int index, float bpm) noexcept
{
    // A tempo of 1 or less counts as unknown and becomes 120, which also avoids dividing by zero.
    // Two beats at 120 bpm give 1 s; at 20 bpm they would give 6 s and are held to 2 s.
    const float tempo = bpm <= 1.0f ? kDefaultBpm : bpm;
    return std::clamp (divisionBeats (index) * kSecondsPerMinute / tempo, kMinTime, kMaxTime);
}

void DigitalDelay::prepare (float rate) noexcept
{
    sampleRate = rate > 0.0f ? rate : kDefaultRate;
    const float coef = onePoleCoef (sampleRate, kGlideSeconds);
    for (auto* glide : { &feedbackGlide, &toneGlide, &dryGlide, &wetGlide, &pingPongGlide })
        glide->coef = coef;
    xfadeStep = fadeStep = 1.0f / (sampleRate * kFadeSeconds);
    targetsDirty = true;
    // Comes last because updateTargets, called from reset, needs the new rate for the delay length
    // and the tone coefficient.
    reset();
}

void DigitalDelay::clearLines() noexcept
{
    clearLine (leftLine, kLineSize);
    clearLine (rightLine, kLineSize);
    leftPos = rightPos = 0;
    toneL = toneR = 0.0f;
    silentRun = 0;
    resting_ = false;
}

void DigitalDelay::landGlides() noexcept
{
    for (auto* glide : { &feedbackGlide, &toneGlide, &dryGlide, &wetGlide, &pingPongGlide })
        glide->land();
}

void DigitalDelay::reset() noexcept
{
    clearLines();
    updateTargets();
    landGlides();
    // Drops any crossfade, so playing starts at one read position with every control already on
    // its target.
    fromSamples = toSamples;
    pendingSamples = -1.0f;
    xfadePos = 1.0f;
    fade = enabled ? 1.0f : 0.0f;
    glidesReady = true;
    targetsDirty = false;
}

void DigitalDelay::updateTargets() noexcept
{
    feedbackGlide.target = feedback;
    toneGlide.target = toneCoef (toneHz);
    // Both gains are full at mix 0.5 and only one falls on either side: 0.35 gives dry 1 and wet
    // 0.7, 0.75 gives dry 0.5 and wet 1.
    dryGlide.target = std::min (2.0f * (1.0f - mix), 1.0f);
    wetGlide.target = std::min (2.0f * mix, 1.0f);
    pingPongGlide.target = pingPong ? 1.0f : 0.0f;

    // The cap shortens long delays at high rates: 2 s at 96 kHz is 192000 samples and fits, but at
    // 192 kHz the limit of 192004 is about 1 s.
    const float t = std::min (sampleRate * timeSec, kMaxDelaySamples);
    if (t != toSamples)
    {
        if (xfadePos >= 1.0f)
        {
            fromSamples = toSamples;
            toSamples = t;
            xfadePos = 0.0f;
            pendingSamples = -1.0f;
        }
        else
            pendingSamples = t; // waits for the running crossfade
    }
    targetsDirty = false;
}

void DigitalDelay::setEnabled (bool on) noexcept
{
    // Only a delay that has fully faded out starts afresh. Switched back on during the fade, it
    // keeps its echoes and the fade turns round.
    if (on && ! enabled && fade <= 0.0f)
    {
        clearLines();
        glidesReady = false;
    }
    enabled = on;
}

void DigitalDelay::setTime (float seconds) noexcept
{
    timeSec = std::clamp (seconds, kMinTime, kMaxTime);
    targetsDirty = true;
}

void DigitalDelay::setFeedback (float fb) noexcept
{
    feedback = std::clamp (fb, 0.0f, kMaxFeedback);
    targetsDirty = true;
}

void DigitalDelay::setTone (float hz) noexcept
{
    toneHz = std::clamp (hz, kMinToneHz, kMaxToneHz);
    targetsDirty = true;
}

void DigitalDelay::setMix (float m) noexcept
{
    mix = std::clamp (m, 0.0f, 1.0f);
    targetsDirty = true;
}

void DigitalDelay::setPingPong (bool on) noexcept
{
    pingPong = on;
    targetsDirty = true;
}

float DigitalDelay::toneCoef (float hz) const noexcept
{
    // One-pole low-pass coefficient. The cap matters only at low rates: 16 kHz at a 32 kHz rate
    // becomes 14.4 kHz.
    return 1.0f - std::exp (-kTwoPiF * std::min (kMaxToneFraction * sampleRate, hz) / sampleRate);
}

void DigitalDelay::process (float* left, float* right, int count) noexcept
{
    if (left == nullptr || (! enabled && fade <= 0.0f))
        return;

    if (targetsDirty)
        updateTargets();
    // First block after a fresh start: nothing is sounding yet, so the controls jump instead of
    // gliding. This must follow updateTargets, which sets where they land.
    if (! glidesReady)
    {
        landGlides();
        fromSamples = toSamples;
        xfadePos = 1.0f;
        glidesReady = true;
    }

    const float fadeTarget = enabled ? 1.0f : 0.0f;
    // Settled controls are read once per block instead of stepped per sample.
    const bool settled = fade == fadeTarget && feedbackGlide.landed() && toneGlide.landed() && dryGlide.landed()
                         && wetGlide.landed() && pingPongGlide.landed();

    // Silent input into rested lines gives silence, which the buffer already
    // holds. Moving controls or a time crossfade take the full path.
    const bool silentInput = allZero (left, count) && (right == nullptr || allZero (right, count));
    if (! silentInput)
    {
        resting_ = false;
        silentRun = 0;
    }
    else if (resting_ && settled && xfadePos >= 1.0f)
        return;
    float fb = feedbackGlide.value, k = toneGlide.value, dry = dryGlide.value, wet = wetGlide.value,
          G = pingPongGlide.value;
    for (int i = 0; i < count; ++i)
    {
        if (! settled)
        {
            // The min and max land exactly on the target, which the equality test for settled
            // relies on.
            fade = fade < fadeTarget ? std::min (fade + fadeStep, fadeTarget) : std::max (fade - fadeStep, fadeTarget);
            fb = feedbackGlide.step();
            k = toneGlide.step();
            dry = dryGlide.step();
            wet = wetGlide.step();
            G = pingPongGlide.step();
        }

        float readL, readR;
        if (xfadePos < 1.0f)
        {
            xfadePos = std::min (xfadePos + xfadeStep, 1.0f);
            // Raised cosine from 0 to 1; the two weights add up to 1, so equal signals at both
            // positions keep their level.
            const float X = 0.5f - 0.5f * std::cos (kPiF * xfadePos);
            readL = (1.0f - X) * readLine (leftLine, leftPos, fromSamples) + X * readLine (leftLine, leftPos, toSamples);
            readR = (1.0f - X) * readLine (rightLine, rightPos, fromSamples) + X * readLine (rightLine, rightPos, toSamples);
            // A time that arrived during the crossfade starts its own here, from the position just
            // reached, so the read position never jumps.
            if (xfadePos >= 1.0f && pendingSamples >= 0.0f)
            {
                fromSamples = toSamples;
                toSamples = pendingSamples;
                pendingSamples = -1.0f;
                xfadePos = 0.0f;
            }
        }
        else
        {
            readL = readLine (leftLine, leftPos, toSamples);
            readR = readLine (rightLine, rightPos, toSamples);
        }

        toneL = flushTiny (toneL + (readL - toneL) * k);
        toneR = flushTiny (toneR + (readR - toneR) * k);

        const float L = left[i];
        const float R = right != nullptr ? right[i] : L;
        const float F = fade;

        // With ping-pong the mono sum enters the left line only and each echo crosses over.
        leftLine[leftPos] = fb * ((1.0f - G) * toneL + G * toneR) + F * ((1.0f - G) * L + G * 0.5f * (L + R));
        // At G = 1 the right line receives only the left echo, so the first echo sounds left, the
        // second right. The fade scales the input but not the feedback.
        rightLine[rightPos] = fb * ((1.0f - G) * toneR + G * toneL) + F * (1.0f - G) * R;
        if (++leftPos >= kLineSize)
            leftPos = 0;
        if (++rightPos >= kLineSize)
            rightPos = 0;

        // Dry gain moves from 1 when off to its set value when on: dry 0.5 at half fade gives
        // 0.75.
        const float S = 1.0f + (dry - 1.0f) * F;
        if (right != nullptr)
        {
            left[i] = L * S + wet * F * toneL;
            right[i] = R * S + wet * F * toneR;
        }
        else
            left[i] = L * S + wet * F * 0.5f * (toneL + toneR);
    }

    // A NaN would circulate through the feedback for good, and it fails both level comparisons,
    // hence the separate finite test.
    if (! std::isfinite (toneL + toneR) || std::fabs (toneL) > kRunawayLevel || std::fabs (toneR) > kRunawayLevel)
        clearLines();
    else if (! enabled && fade <= 0.0f)
        clearLines();
    else if (silentInput && ! resting_)
        checkForRest (count);
}

void DigitalDelay::checkForRest (int count) noexcept
{
    silentRun += count;
    if (static_cast<float> (silentRun) < kRestCheckSeconds * sampleRate)
        return;
    silentRun = 0;
    // The whole of both lines is scanned, since a late echo may still be waiting far from the read
    // position. That is too much work for every block, hence the wait of 12000 silent samples at
    // 48 kHz.
    if (std::fabs (toneL) >= kRestLevel || std::fabs (toneR) >= kRestLevel || ! allBelow (leftLine, kLineSize, kRestLevel)
        || ! allBelow (rightLine, kLineSize, kRestLevel))
        return;
    clearLines();
    // Set after clearLines, which resets the flag.
    resting_ = true;
}
} // namespace zib::dsp
