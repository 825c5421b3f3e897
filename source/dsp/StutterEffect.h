#pragma once

// The stutter effect: captures a slice of the running audio and repeats it in
// time with the rhythm, with gate, decay, pitch, ramp, filter sweep, mix and
// reverse. The sample bank owns one and runs it over its dry mix and both
// sends. Audio thread only: start, stop, setSettings and process; the owner
// calls prepare and reset while process is not running. It allocates nothing:
// the sample memory (`buffer`) belongs to the owner.

#include "dsp/StutterTiming.h"

#include <cstdint>

namespace zib::dsp
{
class Stutter
{
public:
    static constexpr int kChannels = 3;
    // Frames per channel in the owner's buffer: just over twice the longest
    // slice, so a new capture never overwrites what the fading tail reads.
    static constexpr int kBufferFrames = 384008;
    static constexpr int kBufferSamples = kChannels * kBufferFrames;
    static constexpr int kLongestSliceFrames = 191996;
    static constexpr int kShortestSliceFrames = 16;

    // One playing head.
    struct Reader
    {
        bool active = false;
        int32_t start = 0;      // first buffer frame of its slice
        int32_t sliceLen = 0;   // frames
        int32_t repeatLen = 0;  // frames of the current repeat
        int32_t pos = 0;        // frame within the current repeat
        int32_t repeatIndex = 0; // 0 while capturing
        float rate = 1.0f;
        float level = 1.0f;
        bool reversed = false;
        bool fadeIn = false;
    };

    // Owner's zeroed memory of kBufferSamples floats; channel c starts at
    // frame c * kBufferFrames. Not owned.
    float* buffer = nullptr;

    void prepare (float sampleRate);
    void reset();
    void setSettings (const stutter::Settings& s);

    // Four seconds up to 96 kHz, never more than kLongestSliceFrames.
    int maxSliceFrames() const;

    // Schedules a run to begin after delayFrames; runFrames <= 0 is an open run.
    void start (int sliceFrames, int delayFrames, int runFrames, int framesPerQuarter);
    // Schedules the release after delayFrames.
    void stop (int delayFrames);

    // In place over channel slots 0..2; slots beyond numChannels are silent.
    void process (float* const* channels, int numChannels, int numFrames);

    // Whether process would touch the audio (the bank skips the call otherwise).
    bool isActive() const;

    const stutter::Settings& settings() const { return settings_; }
    const Reader& currentHead() const { return state_.current; }
    const Reader& tailHead() const { return state_.tail; }
    float wetLevel() const { return state_.wet; }
    int fadeFrames() const { return state_.fadeFrames; }

    // Everything process moves or reads besides the settings and the memory,
    // in one record (the width tests compare two stutters' states by it).
    struct State
    {
        int32_t startCountdown = -1;
        int32_t stopCountdown = -1;
        int32_t sliceFrames = 0;
        int32_t runFrames = 0;
        int32_t framesPerQuarter = 0;
        bool holding = false;
        Reader current;
        Reader tail;
        int32_t tailFrames = 0;
        int32_t captureStart = 0;
        int32_t elapsed = 0;
        int32_t runRemaining = -1;
        int32_t runFramesPerQuarter = 1;
        float wet = 0.0f;
        float wetStep = 1.0f / 240.0f;
        int32_t fadeFrames = 96;
        float filterY[kChannels] = { 0.0f, 0.0f, 0.0f };
        float filterX[kChannels] = { 0.0f, 0.0f, 0.0f };
    };
    const State& state() const { return state_; }

    // Frames from now, at most `most`, in which only the read position, the
    // countdowns and the elapsed count move: a held, settled repeat with no
    // tail, no boundary and no countdown running out. process runs these a
    // vector of frames at a time (not under the reference paths).
    int steadyFrames (int most) const;

private:
    friend struct StutterStretches; // the steady stretches' vector kernels

    void begin();
    void advance (Reader& r) const;
    // Where a reader reads this frame, the same for every channel.
    struct ReadPoint
    {
        int32_t at = 0, next = 0; // buffer frames
        float frac = 0.0f;
    };
    ReadPoint locate (const Reader& r) const;
    float read (const ReadPoint& p, int channel) const;
    float envelope (const Reader& r) const;

    float sampleRate_ = 48000.0f;
    stutter::Settings settings_;
    State state_;
};
} // namespace zib::dsp
