#pragma once

// The clean stereo delay of the delay bus (up to 2 s), with a tone filter in
// its feedback path, optional ping-pong, raised-cosine crossfades between
// delay times, smoothed controls and a 30 ms enable fade. Also the tempo
// divisions the window turns into delay times. The bus instance runs on the
// audio thread only; its memory lives inside the object (1.5 MB: build it on
// the heap or inside preallocated storage). divisionBeats/divisionSeconds are
// pure and callable from any thread.

#include "dsp/DspHelpers.h"

#include <array>
#include <cstdint>

namespace zib::dsp
{
// The delay bus settings; `type` picks which delay runs (0 digital, 1 analog).
struct BusDelaySettings
{
    bool enabled = true;
    std::uint8_t type = 0;
    float timeSec = 0.375f;       // digital, 0.02..2 s
    float feedback = 0.4f;        // digital, 0..0.95
    float toneHz = 5000.0f;       // digital, 1200..16000 Hz
    bool pingPong = false;        // digital
    float analogTimeSec = 0.35f;  // analog, 0.04..1 s
    float analogFeedback = 0.45f; // analog, 0..1.1
    float warmth = 0.5f;          // analog, 0..1
    float wobble = 0.3f;          // analog, 0..1
    bool freeze = false;          // analog

    bool operator== (const BusDelaySettings&) const = default;
};

// Tempo divisions in quarter notes: 1/4, 1/3, 1/2, 2/3, 3/4, 1, 1.5, 2.
inline constexpr std::array<float, 8> kDivBeats { 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 1.5f, 2.0f };

class DigitalDelay
{
public:
    static constexpr int kLineSize = 192008;
    static constexpr float kMaxDelaySamples = 192004.0f;
    static constexpr float kMinReadDelay = 2.0f;
    static constexpr float kMaxReadDelay = 192005.0f;
    static constexpr float kMinTime = 0.02f, kMaxTime = 2.0f;
    static constexpr float kMaxFeedback = 0.95f;
    static constexpr float kMinToneHz = 1200.0f, kMaxToneHz = 16000.0f;
    static constexpr float kGlideSeconds = 0.008f;
    static constexpr float kFadeSeconds = 0.03f;
    static constexpr float kRunawayLevel = 8.0f;

    static float divisionBeats (int index) noexcept;
    static float divisionSeconds (int index, float bpm) noexcept;

    float leftLine[kLineSize] {};
    std::int32_t leftPos = 0;
    float rightLine[kLineSize] {};
    std::int32_t rightPos = 0;
    float sampleRate = 48000.0f;
    bool enabled = false;
    float timeSec = 0.375f, feedback = 0.5f, toneHz = 5000.0f, mix = 0.35f;
    bool pingPong = true;
    TwoStageGlide feedbackGlide, toneGlide, dryGlide, wetGlide, pingPongGlide;
    float fromSamples = 0.0f, toSamples = 0.0f;
    float pendingSamples = -1.0f;
    float xfadePos = 1.0f;
    float xfadeStep = 0.0f;
    float toneL = 0.0f, toneR = 0.0f;
    float fade = 0.0f, fadeStep = 0.0f;
    bool glidesReady = false;
    bool targetsDirty = true;

    void prepare (float rate) noexcept;
    void reset() noexcept;
    void clearLines() noexcept;
    void updateTargets() noexcept;

    void setEnabled (bool on) noexcept;
    void setTime (float seconds) noexcept;
    void setFeedback (float fb) noexcept;
    void setTone (float hz) noexcept;
    void setMix (float m) noexcept;
    void setPingPong (bool on) noexcept;

    float toneCoef (float hz) const noexcept;

    // In place; a null right channel treats the input as mono.
    void process (float* left, float* right, int count) noexcept;

    // True while the echoes have died away (every stored value below -120 dB)
    // and the input stays silent: process then skips the lines until sound
    // returns, with the lines cleared so it resumes from silence.
    bool resting() const noexcept { return resting_; }

private:
    void landGlides() noexcept;
    void checkForRest (int count) noexcept;

    // Samples of all-zero input since the last sound or the last look at the lines.
    std::int32_t silentRun = 0;
    bool resting_ = false;
};
} // namespace zib::dsp
