#pragma once

// The waveshaper: five styles behind a gliding drive, wet mix and output
// level, with a 5 ms crossfade when the style changes. One instance belongs to
// one thread (voice and global distortions to the audio thread, the
// distortion card's copy to the message thread). No allocation, no locks.

#include <cstdint>

namespace zib::dsp
{
enum class DistortionStyle : std::uint8_t
{
    SoftClip = 0,
    HardClip = 1,
    Overdrive = 2,
    Foldback = 3,
    BitCrusher = 4,
};

const char* distortionStyleLabel (DistortionStyle style) noexcept;

class Distortion
{
public:
    static constexpr float kMaxDrive = 5.0f;
    static constexpr float kGlideSeconds = 0.003f;
    static constexpr float kCrossfadeSeconds = 0.005f;
    static constexpr std::uint32_t kDitherSeed = 0x2545F491u;
    static constexpr std::int32_t kCrushHoldSamples = 8;
    static constexpr int kMaxFolds = 12;

    float sampleRate = 48000.0f;
    float crushHeld = 0.0f;
    std::uint32_t noiseState = kDitherSeed;
    std::int32_t crushCounter = 0;
    std::int32_t crushHold = kCrushHoldSamples;
    float odPrevInput = 0.0f;
    float odPrevShaped = 0.0f;
    float odDc = 0.0f;
    float odLowpass = 0.0f;
    float odLowpassCoef = 1.0f;
    float odCoefDrive = -1.0f;
    float smoothCoef = 1.0f / 144.0f;
    float drive = 2.0f, mix = 1.0f, level = 1.0f;
    bool running = false;
    DistortionStyle prevStyle = DistortionStyle::HardClip;
    DistortionStyle fadeStyle = DistortionStyle::HardClip;
    float fade = 0.0f;
    float fadeStep = 1.0f / 240.0f;
    DistortionStyle style = DistortionStyle::HardClip; // written directly by the owner
    float targetDrive = 2.0f, targetMix = 1.0f, targetLevel = 1.0f;

    void prepare (float rate) noexcept;
    void reset() noexcept;
    void setDrive (float d) noexcept;
    void setMix (float m) noexcept;
    void setLevel (float l) noexcept;

    float process (float x) noexcept;
    // In place, exactly process on each sample; settled stretches take a
    // shorter path.
    void processBlock (float* samples, int count) noexcept;
    // Wet signal of one style at the current drive; advances that style's state.
    float wetFor (DistortionStyle s, float x) noexcept;

    static float softClip (float x) noexcept;
    static float hardClip (float x) noexcept;
    static float overdriveGain (float d) noexcept;
    static float overdriveCurve (float u) noexcept;
    float overdrive (float gained) noexcept;
    static float foldback (float v) noexcept;
    float bitCrusher (float pregained) noexcept;

    // Static curve of the selected style with level compensation, no state;
    // for drawing only.
    float transfer (float x, float d) const noexcept;

    // Quantisation step of the crusher at a drive (2^(1 - bits)).
    static float crushStep (float d) noexcept;

private:
    friend struct DistortionWidths;

    bool settled() const noexcept;
    // False, touching nothing, when it leaves the stretch to process().
    bool processSettled (float* samples, int count) noexcept;
    void updateOverdriveCoef() noexcept;
};
} // namespace zib::dsp
