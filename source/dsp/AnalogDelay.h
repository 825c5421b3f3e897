#pragma once

// The tape-style delay of the delay bus: one mono line read at two modulated
// positions (wow in quadrature plus flutter), a delay time that slides rather
// than crossfades, a two-pole low-pass falling with warmth, a saturating
// feedback path with a DC blocker, hiss, and a freeze that holds the loop.
// Audio thread only; memory lives inside the object (about 380 kB).

#include "dsp/DspHelpers.h"

#include <cstdint>

namespace zib::dsp
{
class AnalogDelay
{
public:
    static constexpr int kLineSize = 96622;
    static constexpr float kMinReadDelay = 2.0f;
    static constexpr float kMaxReadDelay = 96619.0f;
    // Largest delay is kMaxDelayBase - kModulationRoom * rate, leaving room
    // for the deepest wow and flutter.
    static constexpr float kMaxDelayBase = 96614.0f;
    static constexpr float kModulationRoom = 0.0044f;
    static constexpr float kMinTime = 0.04f, kMaxTime = 1.0f;
    static constexpr float kMaxFeedback = 1.1f;
    static constexpr float kGlideSeconds = 0.008f;
    static constexpr float kSlideSeconds = 0.15f;
    static constexpr float kFadeSeconds = 0.03f;
    static constexpr float kWowHz = 0.55f, kFlutterHz = 6.3f;
    static constexpr float kWowDepthSeconds = 0.004f, kFlutterDepthSeconds = 0.0004f;
    static constexpr float kDcRadiansPerSecond = 565.4867f; // 2 pi * 90 Hz
    static constexpr std::int32_t kHissSeed = 0x1234567;
    static constexpr float kRunawayLevel = 8.0f;

    static float highCutHz (float warmth) noexcept;

    float line[kLineSize] {};
    std::int32_t position = 0;
    float sampleRate = 48000.0f;
    bool enabled = false;
    float timeSec = 0.28f, feedback = 0.6f, warmth = 0.55f, wobble = 0.35f, mix = 0.4f;
    bool freeze = false;
    TwoStageGlide feedbackGlide, toneGlide, driveGlide, dryGlide, wetGlide, wobbleGlide, inputGlide, noiseGlide;
    float delaySamples = 0.0f;
    float targetDelaySamples = 0.0f;
    float delayCoef = 0.001f;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    float wowInc = 0.0f, flutterInc = 0.0f;
    float toneL1 = 0.0f, toneL2 = 0.0f, toneR1 = 0.0f, toneR2 = 0.0f;
    float dcPrev = 0.0f, dcOut = 0.0f;
    float dcCoef = 0.99f;
    float feedbackSample = 0.0f;
    std::int32_t noiseState = kHissSeed;
    float fade = 0.0f, fadeStep = 0.0f;
    bool glidesReady = false;
    bool targetsDirty = true;

    void prepare (float rate) noexcept;
    void reset() noexcept;
    void clearLine() noexcept;
    void updateTargets() noexcept;

    void setEnabled (bool on) noexcept;
    void setTime (float seconds) noexcept;
    void setFeedback (float fb) noexcept;
    void setWarmth (float w) noexcept;
    void setWobble (float w) noexcept;
    void setMix (float m) noexcept;
    void setFreeze (bool on) noexcept;

    // Hiss source in -1..1.
    float noise() noexcept;

    // In place; a null right channel treats the input as mono.
    void process (float* left, float* right, int count) noexcept;

private:
    void landGlides() noexcept;
    // Glides or the fade moving: every control stepped each sample.
    void processGliding (float* left, float* right, int count, float fadeTarget) noexcept;
};
} // namespace zib::dsp
