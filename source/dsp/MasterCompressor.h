#pragma once

// The master-bus processor at the end of the bank's render: bass mono, a
// three-band compressor on a Linkwitz-Riley crossover, a glue compressor, an
// oversampled saturation with tone filter, an output stage (automatic gain,
// gain, width, soft ceiling) and meters with BS.1770 loudness.
// Threads: prepare, reset, setters and process run on the audio thread;
// readings() and the tap copies are read from the message thread, lock-free.

#include "dsp/MasterChainMath.h"
#include "dsp/SettingRange.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace zib::dsp
{
enum class SaturationMode : uint8_t
{
    Console = 0,
    Tape = 1,
    Tube = 2
};

// Master compressor, saturation and output settings exchanged between the
// window, the engine and the compressor cards.
struct MasterCompSettings
{
    bool enabled = false;
    bool bassMono = false;
    float monoFrequency = 120.0f;
    bool multibandEnabled = false;
    float lowSplit = 150.0f;
    float highSplit = 2500.0f;
    float bandThreshold[3] = { -18.0f, -18.0f, -18.0f };
    float bandRatio[3] = { 3.0f, 3.0f, 3.0f };
    float bandGain[3] = { 0.0f, 0.0f, 0.0f };
    bool bandSolo[3] = { false, false, false };
    bool glueEnabled = false;
    float glueThreshold = -12.0f;
    float glueRatio = 4.0f;
    float glueAttack = 10.0f;
    float glueRelease = -1.0f; // negative: automatic release
    float glueMakeup = 0.0f;
    float glueMix = 1.0f;
    bool saturationEnabled = false;
    SaturationMode saturationMode = SaturationMode::Console;
    float saturationDrive = 4.0f;
    float saturationTone = 18000.0f;
    float saturationMix = 1.0f;
    bool autoGain = false;
    float outputGain = 0.0f;
    float width = 1.0f;
    float ceiling = -0.3f;

    bool operator== (const MasterCompSettings&) const = default;
};

// The compressor's ranges: its setters keep every setting inside them, and
// whoever holds a copy of the settings clamps with the same ones.
namespace comp_range
{
inline constexpr SettingRange monoFrequency { 40.0f, 300.0f };       // Hz
inline constexpr SettingRange lowSplit { 60.0f, 7500.0f };           // Hz
inline constexpr float kHighSplitOverLow = 1.6f;                     // the high split stays this far above the low one
inline constexpr float kMaxHighSplit = 12000.0f;                     // Hz
inline constexpr SettingRange bandThreshold { -40.0f, 0.0f };        // dB
inline constexpr SettingRange bandRatio { 1.0f, 8.0f };
inline constexpr SettingRange bandGain { -12.0f, 12.0f };            // dB
inline constexpr SettingRange glueThreshold { -30.0f, 0.0f };        // dB
inline constexpr SettingRange glueRatio { 1.0f, 20.0f };
inline constexpr SettingRange glueAttack { 0.1f, 30.0f };            // ms
inline constexpr SettingRange glueRelease { 0.1f, 1.2f };            // s; any negative value: automatic
inline constexpr float kAutomaticRelease = -1.0f;
inline constexpr SettingRange glueMakeup { 0.0f, 15.0f };            // dB
inline constexpr SettingRange glueMix { 0.0f, 1.0f };
inline constexpr SaturationMode kLastSaturationMode = SaturationMode::Tube; // larger modes play as this one
inline constexpr SettingRange saturationDrive { 0.0f, 18.0f };       // dB
inline constexpr SettingRange saturationTone { 2000.0f, 20000.0f };  // Hz
inline constexpr SettingRange saturationMix { 0.0f, 1.0f };
inline constexpr SettingRange outputGain { -12.0f, 12.0f };          // dB
inline constexpr SettingRange width { 0.0f, 2.0f };
inline constexpr SettingRange ceiling { -6.0f, 0.0f };               // dB

// The high split's range for a (clamped) low split.
constexpr SettingRange highSplitAbove (float low) noexcept { return { kHighSplitOverLow * low, kMaxHighSplit }; }
} // namespace comp_range

// The settings as the compressor holds them once its setters have taken
// them: every value in its range, a negative glue release automatic, a
// saturation mode past the last one the last one. A value that is no number
// takes the one in `fallback` instead.
MasterCompSettings clamped (const MasterCompSettings& s, const MasterCompSettings& fallback) noexcept;

// One second-order section, transposed direct form II, coefficients
// normalised to a0 = 1. A new section passes its input unchanged.
struct CompBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    // Butterworth Q, with the square root of two taken in single precision.
    static constexpr double kButterworthQ = 1.0 / double (1.4142135f);

    void setLowpass (double frequency, double q, double sampleRate);
    void setHighpass (double frequency, double q, double sampleRate);
    void setAllpass (double frequency, double q, double sampleRate);
    void clear() { z1 = z2 = 0.0f; }

    float process (float x)
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The saturation curve with its normaliser, one sample, no oversampling.
float saturateSample (SaturationMode mode, float sample, float driveGain);

class ZibComp
{
public:
    // Eighteen meter values, published after every block.
    struct Readings
    {
        float bandGainReductionDb[3] = { 0.0f, 0.0f, 0.0f };
        float glueGainReductionDb = 0.0f;
        float glueInputDb = -120.0f;
        float autoReleaseSec = 0.4f;
        float saturationInputPeakDb = -120.0f;
        float inputLevelDb = -120.0f;
        float outputLevelDb = -120.0f;
        float outputPeakDb = -120.0f;
        float leftPeakDb = -120.0f;
        float rightPeakDb = -120.0f;
        float leftLevelDb = -120.0f;
        float rightLevelDb = -120.0f;
        float correlation = 1.0f;
        float momentaryLufs = -70.0f;
        float shortTermLufs = -70.0f;
        float integratedLufs = -70.0f;
    };
    static constexpr int kReadingCount = 18;

    // Envelope of one compressor: smoothed gain reduction in dB.
    struct Detector
    {
        float envDb = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;
        void setTimes (float attackSec, float releaseSec, float sampleRate);
    };

    // Two one-pole stages in series; the value in use is stage2.
    struct Glide
    {
        float target = 0.0f, stage1 = 0.0f, stage2 = 0.0f, coeff = 1.0f;
        float next()
        {
            if (stage1 == target && stage2 == target)
                return stage2;
            const float next1 = stage1 + (target - stage1) * coeff;
            const float next2 = stage2 + (next1 - stage2) * coeff;
            const float tolerance = (std::fabs (target) + 1.0f) * 0.000001f;
            // Slow coefficients stall in single precision short of the
            // tolerance; a step that moves nothing lands as well.
            const bool stalled = next1 == stage1 && next2 == stage2;
            if (stalled || (std::fabs (next1 - target) < tolerance && std::fabs (next2 - target) < tolerance))
            {
                land();
                return stage2;
            }
            stage1 = next1;
            stage2 = next2;
            return stage2;
        }
        void land() { stage1 = stage2 = target; }
        bool restsAtZero() const { return target == 0.0f && stage2 == 0.0f; }
    };

    static constexpr int kTapSize = 4096;
    static constexpr int kOversampleTaps = 16;
    static constexpr int kSaturationLatency = 15;
    static constexpr int kGatingBins = 750;
    static constexpr int kLoudnessBlocks = 30;

    ZibComp();

    void prepare (float sampleRate);
    void reset();

    void setBassMono (bool on);
    void setMonoFrequency (float hz);
    void setMultibandEnabled (bool on);
    void setSplits (float lowHz, float highHz);
    void setSaturationEnabled (bool on);
    void setSaturationMode (SaturationMode mode);
    void setDrive (float db);
    void setTone (float hz);
    void setSaturationMix (float mix);
    void setAutoGain (bool on);
    void setOutputGain (float db);
    void setWidth (float width);
    void setCeiling (float db);
    void setBandThreshold (int band, float db);
    void setBandRatio (int band, float ratio);
    void setBandGain (int band, float db);
    void setBandSolo (int band, bool solo);
    void setGlueEnabled (bool on);
    void setGlueThreshold (float db);
    void setGlueRatio (float ratio);
    void setGlueAttack (float ms);
    void setGlueRelease (float seconds);
    void setGlueMakeup (float db);
    void setGlueMix (float mix);

    // In place; with right == nullptr the input is mono and only left is written.
    void process (float* left, float* right, int count);

    // The settings as last applied (the enabled flag is the owner's).
    const MasterCompSettings& settings() const { return settings_; }
    float sampleRate() const { return sampleRate_; }

    float gainComputer (float levelDb, float thresholdDb, float ratio, float kneeDb) const;
    void updateFilters();
    void updateTone();
    void updateBandTargets();
    float saturateOversampled (int channel, float sample, SaturationMode mode, float driveGain);

    // Steps of process (audio thread): the per-sample meters, the 100 ms
    // loudness step and the readings published after a block.
    void meter (float left, float right);
    void finishLoudnessBlock();
    void publishReadings();

    // Message thread: lock-free snapshots.
    Readings readings() const;
    int copySpectrumTap (float* destination, int n) const;
    int copyStereoTap (float* left, float* right, int n) const;
    // Audio thread (or while process is not running).
    void resetLoudness();

private:
    friend struct SaturationWidths;
    friend struct CrossoverWidths;
    friend struct MasterDynamics;

    // Each history keeps every value twice, 16 apart, so the newest 16 are
    // contiguous ending at writePos + 16.
    struct Oversampler
    {
        float input[2 * kOversampleTaps] {};
        float y1[2 * kOversampleTaps] {};
        float y0[2 * kOversampleTaps] {};
        int32_t writePos = 0;
        void clear();
        // Input only, the curve histories zeroed: the idle wet path.
        void push (float x);
        // One sample: write x, then the two twice-rate samples to saturate.
        void interpolate (float x, const float* h, float hc, float& u0, float& u1);
        // interpolate for the sample `ahead` places after the next one, which
        // stays put: a stretch interpolated ahead, then decimated in order,
        // is the same as the two taking turns.
        void interpolateAhead (int ahead, float x, const float* h, float hc, float& u0, float& u1);
        // Store the saturated pair, decimate back to the base rate, advance.
        float decimate (float y0Value, float y1Value, const float* h, float hc);
    };

    // Four lanes processed together: the low-pass and high-pass of the left
    // and of the right channel, in that order.
    using Lanes = master_math::Lanes;

    // A Linkwitz-Riley split: two cascaded Butterworth sections per lane, the
    // same arithmetic as CompBiquad, four lanes at a time.
    struct Split
    {
        Lanes b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        Lanes z1[2] {}, z2[2] {};
        void set (double frequency, double sampleRate);
        void clear();
        Lanes process (Lanes x)
        {
            for (int s = 0; s < 2; ++s)
            {
                const Lanes y = b0 * x + z1[s];
                z1[s] = b1 * x - a1 * y + z2[s];
                z2[s] = b2 * x - a2 * y;
                x = y;
            }
            return x;
        }
    };

    void saturationStage (float inL, float inR, float& outL, float& outR);
    // saturationStage over a stretch of at most 64 samples.
    void saturateStretch (const float* inL, const float* inR, float* outL, float* outR, int count);
    Lanes curveLanes (Lanes u) const;
    void saturationMixdown (float mix, float inL, float inR, float wetL, float wetR, float& outL, float& outR);
    void saturateStereo (float inL, float inR, float driveGain, float& outL, float& outR);
    void outputStage (float x, float y, float& outL, float& outR);
    // outputStage over a stretch, inputLevel holding each sample's input level.
    void outputStretch (const float* x, const float* y, const float* inputLevel, float* outL, float* outR, int count);
    // meter over a stretch, each sample after taking the saturation input's peak.
    void meterStretch (const float* left, const float* right, const float* saturationInL, const float* saturationInR, int count);
    void refreshNormaliser (SaturationMode mode, float driveGain);
    void clearState();
    void clearMeters();
    void prepareInterpolator();
    void prepareKWeighting();
    void landGlides();

    MasterCompSettings settings_;
    float sampleRate_ = 48000.0f;

    Split mono_;
    Split lowSplit_;
    Split highSplit_;
    CompBiquad compensation_[2];
    CompBiquad tone_[2];
    CompBiquad kShelf_[2];
    CompBiquad kHighpass_[2];
    bool filtersDirty_ = true;
    // The per-sample loops of the band and glue compressors and the output
    // stage instead of their passes: the reference paths, taken at the
    // start of each process call.
    bool referenceLoops_ = false;

    Detector band_[3];
    Detector glue_;
    float bandGrDb_[3] = { 0.0f, 0.0f, 0.0f };
    float glueGrDb_ = 0.0f;

    float glueMeanSquare_ = 0.0f;
    float glueHeldPeak_ = 0.0f;
    float autoReleaseSec_ = 0.4f;

    Oversampler oversampler_[2];
    float h_[kOversampleTaps] {};
    float hc_ = 0.5f;
    float dry_[2][16] {};
    int32_t dryPos_ = 0;
    float normaliser_ = 1.0f;
    float normaliserDrive_ = -1.0f;
    SaturationMode normaliserMode_ = SaturationMode::Console;
    float curveDrive_ = 1.0f;
    float tubeOffset_ = 0.0f; // tanh(0.28 D), cached with the normaliser

    Glide bassMonoAmount_;
    Glide multibandAmount_;
    Glide glueWet_;
    Glide glueDry_;
    Glide bandMakeup_[3];
    Glide saturationMix_;
    Glide drive_;
    Glide outputGain_;
    Glide width_;
    Glide ceiling_;
    Glide autoGainGlide_;
    float autoGainTarget_ = 1.0f;

    float c300_ = 0.0f, c250_ = 0.0f, c800_ = 0.0f, c600_ = 0.0f;

    float inputMs_ = 0.0f;
    float outputMsMeter_ = 0.0f;
    float outputMsAuto_ = 0.0f;
    float leftMs_ = 0.0f;
    float rightMs_ = 0.0f;
    float corrProduct_ = 0.0f;
    float corrLeftMs_ = 0.0f;
    float corrRightMs_ = 0.0f;
    float peakLeft_ = 0.0f;
    float peakRight_ = 0.0f;
    float saturationInputPeak_ = 0.0f;
    int32_t meterCount_ = 0;
    int32_t meterPeriod_ = 960;

    double loudnessSum_ = 0.0;
    int32_t loudnessCount_ = 0;
    int32_t loudnessBlockLength_ = 4800;
    double blockEnergy_[kLoudnessBlocks] {};
    int32_t blockPos_ = 0;
    int32_t blockFill_ = 0;
    uint32_t gatingCount_[kGatingBins] {};
    double gatingSum_[kGatingBins] {};
    float momentaryLufs_ = -70.0f;
    float shortTermLufs_ = -70.0f;
    float integratedLufs_ = -70.0f;

    // Single-writer taps: the audio thread writes slots, then publishes the
    // write position with release order; readers acquire it first.
    std::atomic<float> spectrumTap_[kTapSize];
    std::atomic<float> stereoTap_[2][kTapSize];
    std::atomic<int32_t> spectrumPos_ { 0 };
    std::atomic<int32_t> stereoPos_ { 0 };

    // Each reading is individually atomic (relaxed): never torn, possibly mixed
    // across two consecutive blocks.
    std::atomic<float> published_[kReadingCount];
};
} // namespace zib::dsp
