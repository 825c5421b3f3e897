#pragma once

// The waveform summary of one decoded sample: the mono frames plus a table of
// per-block minima and maxima, so any zoom level draws without scanning every
// frame. Made once by a factory and never changed, it is shared as a
// shared_ptr<const SampleWave> by every view of the same sound; any thread may
// read it without locking. Any thread may make one; a maker that may stop
// wanting it (a decode for a window that closes) gives a stop function. A long
// one's memory goes back on the buffer releaser's thread, whoever lets go last.
// A wave of frames someone else holds (fromShared) keeps them without a copy;
// their memory goes as their owner made it go, with their last holder.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zib::ui
{
class SampleWave
{
public:
    static constexpr int kBlockSize = 256;
    static constexpr double kDefaultRate = 48000.0;
    // Frames mixed and summarised between two looks at a stop function: a
    // fraction of a millisecond of work, so ten minutes at 192 kHz stop at
    // once, and few enough looks that they cost nothing measurable.
    static constexpr int kStopLookFrames = 256 * kBlockSize;

    // Polled before each stretch of kStopLookFrames frames; true gives the
    // summary up.
    using ShouldStop = std::function<bool()>;
    // Mono frames never changed once made, shared by their holders (the
    // engine's pads hold theirs so).
    using SharedFrames = std::shared_ptr<const std::vector<float>>;

    // The average of the non-null channels; a rate of 0 or less means 48000.
    // A null list, no usable channel or no frames give an empty summary that
    // still carries its rate. Null only when shouldStop asked to stop.
    static std::shared_ptr<const SampleWave> fromChannels (const float* const* channels, int numChannels, int numFrames,
                                                           double sampleRate, const ShouldStop& shouldStop = {});
    // Copies the frames: for a buffer the caller lets go of.
    static std::shared_ptr<const SampleWave> fromMono (const float* frames, int numFrames, double sampleRate,
                                                       const ShouldStop& shouldStop = {});
    // Summarises frames that stay with their holders, without a copy: the
    // wave holds them too, and frames() are they. Null frames give an empty
    // summary; a stop asked for between stretches gives null.
    static std::shared_ptr<const SampleWave> fromShared (SharedFrames frames, double sampleRate, const ShouldStop& shouldStop = {});

    const std::vector<float>& frames() const noexcept { return shared_ != nullptr ? *shared_ : own_; }
    int numFrames() const noexcept { return static_cast<int> (frames().size()); }
    double sampleRate() const noexcept { return rate_; }
    float peak() const noexcept { return peak_; }

    // Per block of kBlockSize frames (the last may be short): the lowest frame
    // but never above 0, and the highest but never below 0.
    const std::vector<float>& blockMinima() const noexcept { return blockMin_; }
    const std::vector<float>& blockMaxima() const noexcept { return blockMax_; }

    // The gain that makes a quiet sample fill its area: 0.98 / peak within
    // 1..8, and 1 for silence.
    float displayGain() const noexcept;
    double secondsAt (int frame) const noexcept { return frame / rate_; }

    // Lowest and highest value of frames [start, end), both starting at 0, so
    // lo <= 0 <= hi. Whole blocks inside the range come from the table.
    void range (int start, int end, float& lo, float& hi) const noexcept;

private:
    SampleWave() = default;
    // An empty wave at the rate (0 or less: the default), freed as the
    // class comment says.
    static std::shared_ptr<SampleWave> made (double sampleRate);
    // The mono frames [from, to) appended to own_; then summarised.
    void mix (const float* const* channels, int numChannels, int usable, int from, int to);
    void summarise (int from, int to);

    std::vector<float> own_; // frames made here
    SharedFrames shared_;    // or frames held with others (own_ stays empty)
    std::vector<float> blockMin_;
    std::vector<float> blockMax_;
    double rate_ = kDefaultRate;
    float peak_ = 0.0f;
};

namespace sample
{
// Draws the wave's frames [from, to) as one min-max column per unit of the
// area's width, scaled by displayGain; `gain`, when set, scales column i by
// gain (i / columns). Every column is at least one unit high, so silence shows
// as a line.
void drawColumns (juce::Graphics& g, const SampleWave& wave, double from, double to, juce::Rectangle<float> area,
                  juce::Colour colour, const std::function<float (float)>& gain);
} // namespace sample
} // namespace zib::ui
