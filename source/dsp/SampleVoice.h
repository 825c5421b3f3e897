#pragma once

// One hit of one pad: plays a range of a mono sample buffer at a pitch, with a
// fade-in, a fade-out before its end point, an optional start delay inside the
// block, reverse and loop modes, and a 64-sample fade-out when it is choked.
// Audio thread only. It never owns sample memory and never allocates; render
// adds into a buffer its caller prepared, so voices sum into one buffer.

#include <cstdint>

namespace zib::dsp
{
enum class SampleLoop : std::uint8_t
{
    Off = 0,      // one pass
    Loop = 1,     // jump back to the start of the range at its end
    PingPong = 2, // run back and forth between the first and last frame
};

class SampleVoice
{
public:
    // Length of the soft stop used by choke, steal, mute and stop.
    static constexpr int kFadeOutSamples = 64;
    // Fades of a whole-sample trigger, in frames.
    static constexpr float kDefaultAttackFrames = 32.0f;
    static constexpr float kDefaultReleaseFrames = 128.0f;

    const float* data = nullptr; // the sample's mono frames (not owned)
    std::int32_t frames = 0;
    float sourceRate = 48000.0f;
    float sampleRate = 48000.0f;
    double position = 0.0; // read position; playing while below `end`
    double start = 0.0;
    double end = 0.0; // exclusive
    double step = 1.0; // frames per output sample
    float gain = 1.0f;
    float attackLevel = 1.0f; // fade-in level of forward one-pass playback
    float fadeLevel = 1.0f;   // level of the running 64-sample fade-out
    bool fading = false;
    float attack = 0.0f;  // fade-in length in frames
    float release = 0.0f; // fade-out length in frames before `end`
    std::int32_t delay = 0;   // output samples to wait before sounding (written by the bank)
    std::int32_t fadeAt = -1; // samples into the next render until a scheduled fade-out; -1 none
    bool reverse = false;
    SampleLoop loop = SampleLoop::Off;
    double offset = 0.0;    // distance from the range start in playback order (shaped render)
    double direction = 1.0; // +1 or -1 (ping-pong)
    bool released = false;  // loops finish their current pass and end (written by the bank)

    void setSampleRate (float rate) noexcept;
    void setSample (const float* sampleData, int numFrames, float rate) noexcept;

    void trigger (float gainIn, float pitch, int startFrame, int endFrame, float attackFrames, float releaseFrames) noexcept;
    void trigger (float gainIn, float pitch, int startFrame, int endFrame, float attackFrames, float releaseFrames,
                  bool reversed, SampleLoop loopMode) noexcept;
    // The whole sample with the default fades.
    void trigger (float gainIn, float pitch) noexcept;

    // Pitch in semitones, not limited here.
    void updateStep (float pitch) noexcept;

    bool isPlaying() const noexcept { return data != nullptr && frames >= 1 && position < end; }

    void fadeOut() noexcept;
    void fadeOutAt (int at) noexcept;
    void stop() noexcept;
    void reset() noexcept;

    // Adds the next n output samples into out.
    void render (float* out, int n) noexcept;
    // One stretch without a scheduled fade: start delay, then forward or shaped.
    void renderBody (float* out, int n) noexcept;
    // Reverse and loop modes.
    void renderShaped (float* out, int n) noexcept;
    // The same as renderShaped, one general loop with every test per sample;
    // kept to check the specialised loops against.
    void renderShapedReference (float* out, int n) noexcept;

private:
    void applyTriggerRange (float gainIn, float pitch, int startFrame, int endFrame, float attackFrames,
                            float releaseFrames) noexcept;
    void clearPlaybackShape() noexcept;
    double stepFor (float pitch) const noexcept;

    // The shaped loops' flat stretch for the range and fades last seen.
    double boundsSpan = -1.0;
    float boundsAttack = -1.0f, boundsRelease = -1.0f;
    double boundsLo = 0.0, boundsHi = 0.0;
    float boundsInvAttack = 0.0f, boundsInvRelease = 0.0f;
    float readAt (double pos) const noexcept;
};
} // namespace zib::dsp
