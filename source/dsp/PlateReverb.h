#pragma once

// The reverb bus: a figure-eight plate tank (pre-delay, four input diffusers,
// two modulated all-passes, damped delay halves and decay all-passes) with a
// low cut, a room size that scales every delay and a decay time in seconds.
// Threads: the bank's instance runs only on the audio thread; the reverb card
// owns a private instance on its analysis thread for renderImpulse. The delay
// memory is allocated once in the constructor; nothing else allocates.

#include <cstdint>
#include <memory>

namespace zib::dsp
{
// Reverb bus settings exchanged between the window, the engine and the bank.
// The field names are also the keys of the kit file's "busReverb" object.
struct BusReverbSettings
{
    bool enabled = true;
    float size = 0.5f;
    float decaySec = 2.0f;
    float preDelayMs = 10.0f;
    float dampingHz = 8000.0f;
    float lowCutHz = 120.0f;

    bool operator== (const BusReverbSettings&) const = default;
};

namespace reverb_layout
{
    // Tank line lengths of the reference plate at kRefRate, in samples.
    inline constexpr int kLineCount = 12;
    inline constexpr float kRefRate = 29761.0f;
    inline constexpr int kRefLength[kLineCount] = { 142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };
    // Largest room scale (size 1 at 96 kHz); the lines are sized for it.
    inline constexpr float kMaxRoomScale = 4.838547f;
    // Headroom per line for the modulation excursion of the modulated all-passes.
    inline constexpr int kModulationHeadroom = 16;
    inline constexpr int kPreDelayLength = 24004;

    constexpr int lineLength (int line)
    {
        return int (float (kRefLength[line] + kModulationHeadroom) * kMaxRoomScale) + 4;
    }

    constexpr int totalLength()
    {
        int total = kPreDelayLength;
        for (int i = 0; i < kLineCount; ++i)
            total += lineLength (i);
        return total;
    }

    inline constexpr int kBufferLength = totalLength();
} // namespace reverb_layout

class Reverb
{
public:
    static constexpr float kMinDecaySec = 0.3f;
    static constexpr float kMaxDecaySec = 20.0f;
    static constexpr float kMaxPreDelayMs = 250.0f;
    static constexpr float kMinDampingHz = 1000.0f;
    static constexpr float kMaxDampingHz = 20000.0f;
    static constexpr float kMinLowCutHz = 20.0f;
    static constexpr float kMaxLowCutHz = 1000.0f;

    // One line inside the shared buffer.
    struct Delay
    {
        int32_t offset = 0;
        int32_t length = 0;
        int32_t writePos = 0;
    };

    Reverb();

    void prepare (float sampleRate);
    void reset();
    void clearTank();

    void setEnabled (bool shouldBeEnabled) { enabled_ = shouldBeEnabled; }
    void setMix (float mix);
    void setSize (float size);
    void setDecay (float seconds);
    void setPreDelayMs (float ms);
    void setDamping (float hz);
    void setLowCut (float hz);
    // Offsets from a modulation source: mix is added, decay doubles per unit.
    void setModulation (float mixOffset, float decayOffset);

    void updateTargets();
    float roomScale (float size) const;
    float halfLoopSec (float roomScaleValue) const;
    float loopGain (float decaySeconds, float halfLoopSeconds) const;

    // In place; with right == nullptr the left buffer is mono in and out.
    void process (float* left, float* right, int count);
    // One sample of the plate, outputs before the wet gain.
    void tick (float input, float& outLeft, float& outRight);

    // Decay time at a frequency implied by the current settings, for display.
    float decayTimeAt (float hz) const;
    // Impulse response of the current settings (0.6 x plate, no dry); clears
    // the tank before and after, so it is meant for a private instance.
    void renderImpulse (float* left, float* right, int count);

    // Line primitives.
    void write (int line, float value);
    float read (int line, float delaySamples) const;
    float allpass (int line, float input, float delaySamples, float coefficient);

    // True while the tail has died away (every stored value below -120 dB)
    // and the input stays silent: process then skips the plate until sound
    // returns, with the tank cleared so it resumes from silence.
    bool resting() const { return resting_; }

    bool isEnabled() const { return enabled_; }
    float sampleRate() const { return sampleRate_; }
    float mix() const { return mix_; }
    float decay() const { return decay_; }
    float size() const { return size_; }
    float preDelayMs() const { return preDelayMs_; }
    float dampingHz() const { return dampingHz_; }
    float lowCutHz() const { return lowCutHz_; }

    // Targets of the smoothed values, in the order updateTargets computes them.
    struct Values
    {
        float dry = 1.0f;
        float wet = 0.0f;
        float loopGain = 0.0f;
        float roomScale = 1.0f;
        float preDelaySamples = 0.0f;
        float damping = 0.0f;
        float lowCut = 0.0f;
    };
    const Values& targets() const { return target_; }
    const Values& current() const { return current_; }

    // A read at a fixed delay: whole samples and fraction.
    struct FixedRead
    {
        int32_t whole = 0;
        float frac = 0.0f;
    };
    // The tank's reads that depend only on the room scale and pre-delay.
    struct TankReads
    {
        FixedRead preDelay;
        FixedRead diffuser[4];
        FixedRead delay1[2], decayAllpass[2], delay2[2];
    };
    static constexpr int kOutputTaps = 7;

private:
    void tankReads (TankReads& r, float s, float preDelaySamples) const;
    void outputReads (FixedRead (&left)[kOutputTaps], FixedRead (&right)[kOutputTaps], float s) const;
    // The plate's recursion for one sample: tick without the output taps.
    void tank (float input, const TankReads& r);
    void stepControls (float fadeTarget);
    void processBlockTaps (float* left, float* right, int count);
    void processPerSample (float* left, float* right, int count);
    void setLayoutAndCoefficients (float sampleRate);
    void landOnTargets();
    float readPreDelay (float delaySamples) const;
    void writePreDelay (float value);
    float readRaw (const Delay& d, float delaySamples) const;
    static void writeRaw (float* buffer, Delay& d, float value);
    bool settled (float fadeTarget) const;
    void advanceModulation (int count);
    void checkForRest (int count);

    std::unique_ptr<float[]> buffer_;
    Delay lines_[reverb_layout::kLineCount];
    Delay preDelay_ { 0, reverb_layout::kPreDelayLength, 0 };
    float sampleRate_ = 48000.0f;
    bool enabled_ = false;

    float mix_ = 0.25f;
    float decay_ = 2.5f;
    float size_ = 0.6f;
    float preDelayMs_ = 20.0f;
    float dampingHz_ = 7000.0f;
    float lowCutHz_ = 120.0f;
    float mixOffset_ = 0.0f;
    float decayOffset_ = 0.0f;

    Values target_;
    Values current_;
    float fade_ = 0.0f;
    float fadeStep_ = 0.0f;
    float smooth5ms_ = 0.0f;
    float smooth120ms_ = 0.0f;
    bool smoothedReady_ = false;
    bool targetsDirty_ = true;

    float lowCutX_ = 0.0f;
    float lowCutY_ = 0.0f;
    float dampL_ = 0.0f;
    float dampR_ = 0.0f;
    float tankOutL_ = 0.0f;
    float tankOutR_ = 0.0f;
    float modPhase_ = 0.0f;
    float modIncrement_ = 0.0f;

    // Samples of all-zero input since the last sound or the last look at the
    // tank; resting_ as resting() reports it.
    int32_t silentRun_ = 0;
    int32_t restCheckSamples_ = 0;
    bool resting_ = false;
};
} // namespace zib::dsp
