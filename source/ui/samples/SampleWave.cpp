/*
 * Turns a sound into a mono wave with a lowest and highest value per block of frames, and draws it
 * in columns. One path mixes channels into the wave's own frames, the other keeps frames shared
 * with the caller; both get a wave from made() and summarise it stretch by stretch. Drawing asks
 * range() for the extremes under each column, which come from the block summary where whole blocks
 * fit and from the frames elsewhere. The builders return an empty wave when there is no sound, and
 * null only when told to stop.
 */
#include "ui/samples/SampleWave.h"

#include "dsp/BufferReleaser.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
std::shared_ptr<const SampleWave> SampleWave::fromChannels (const float* const* channels, int numChannels, int numFrames,
                                                            double sampleRate, const ShouldStop& shouldStop)
{
    static trace::Site site { "SampleWave::fromChannels" };
    trace::Scope scope { site };

    auto wave = made (sampleRate);
    if (channels == nullptr || numChannels < 1 || numFrames < 1)
        return wave;

    int usable = 0;
    for (int c = 0; c < numChannels; ++c)
        usable += channels[c] != nullptr ? 1 : 0;
    if (usable == 0)
        return wave;

    // A stretch at a time, mixed and summarised while it is in the cache,
    // with a look at shouldStop before each.
    const auto blocks = static_cast<std::size_t> ((static_cast<juce::int64> (numFrames) + kBlockSize - 1) / kBlockSize);
    // Reserved in full because mix() grows the frames one stretch at a time; without it the vector
    // would reallocate and copy as it grows.
    wave->own_.reserve (static_cast<std::size_t> (numFrames));
    wave->blockMin_.assign (blocks, 0.0f);
    wave->blockMax_.assign (blocks, 0.0f);
    for (int from = 0; from < numFrames;)
    {
        if (shouldStop && shouldStop())
            return nullptr;
        // Compared by subtraction, so adding the stretch to from cannot overflow for a very long
        // sound.
        const int to = numFrames - from > kStopLookFrames ? from + kStopLookFrames : numFrames;
        wave->mix (channels, numChannels, usable, from, to);
        wave->summarise (from, to);
        from = to;
    }
    return wave;
}

// A null pointer counts as a channel that is not usable and gives an empty wave.
std::shared_ptr<const SampleWave> SampleWave::fromMono (const float* frames, int numFrames, double sampleRate,
                                                        const ShouldStop& shouldStop)
{
    const float* const channels[] { frames };
    return fromChannels (channels, 1, numFrames, sampleRate, shouldStop);
}

std::shared_ptr<const SampleWave> SampleWave::fromShared (SharedFrames frames, double sampleRate, const ShouldStop& shouldStop)
{
    static trace::Site site { "SampleWave::fromShared" };
    trace::Scope scope { site };

    auto wave = made (sampleRate);
    if (frames == nullptr || frames->empty())
        return wave;
    // Rounded up, so a partly filled last block gets its own entry.
    const auto blocks = (frames->size() + kBlockSize - 1) / kBlockSize;
    wave->blockMin_.assign (blocks, 0.0f);
    wave->blockMax_.assign (blocks, 0.0f);
    // The frames have to be in the wave before the loop, because summarise() reads them from
    // there.
    wave->shared_ = std::move (frames);
    const int numFrames = wave->numFrames();
    for (int from = 0; from < numFrames;)
    {
        if (shouldStop && shouldStop())
            return nullptr;
        const int to = numFrames - from > kStopLookFrames ? from + kStopLookFrames : numFrames;
        wave->summarise (from, to);
        from = to;
    }
    return wave;
}

std::shared_ptr<SampleWave> SampleWave::made (double sampleRate)
{
    // A long sound's last holder may be the message thread: its memory goes
    // back to the system on the releaser's thread. Shared frames are not
    // counted: they go with their own last holder, as their owner made them
    // go (the engine's, through the releaser too).
    std::shared_ptr<SampleWave> wave (new SampleWave(), [] (const SampleWave* held) {
        const auto floats = held->own_.capacity() + held->blockMin_.capacity() + held->blockMax_.capacity();
        zib::dsp::BufferReleaser::release (held, floats * sizeof (float));
    });
    // Zero, negative and NaN rates all become kDefaultRate.
    wave->rate_ = sampleRate > 0.0 ? sampleRate : kDefaultRate;
    return wave;
}

void SampleWave::mix (const float* const* channels, int numChannels, int usable, int from, int to)
{
    // Null channels are skipped and do not count towards the average. One
    // channel is its own average: copied, not summed (a pad's sound can be
    // ten minutes long, and a multiply-add per frame costs seconds).
    if (usable == 1)
    {
        const auto* in = *std::find_if (channels, channels + numChannels, [] (const float* c) { return c != nullptr; });
        // Appending is right only because stretches arrive in order, leaving exactly from frames
        // in place beforehand.
        own_.insert (own_.end(), in + from, in + to);
        return;
    }
    const float share = 1.0f / static_cast<float> (usable);
    // The new part starts at zero, and each channel adds its share to it: 0.5 and 0.1 in two
    // channels give 0.3.
    own_.resize (static_cast<std::size_t> (to), 0.0f);
    float* out = own_.data() + from;
    const int n = to - from;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = channels[c];
        if (in == nullptr)
            continue;
        in += from;
        for (int i = 0; i < n; ++i)
            out[i] = std::fma (in[i], share, out[i]);
    }
}

void SampleWave::summarise (int from, int to)
{
    // from is a block boundary: every stretch but the last is whole blocks.
    constexpr auto block = static_cast<std::size_t> (kBlockSize);
    const auto end = static_cast<std::size_t> (to);
    const auto& all = frames();
    for (auto first = static_cast<std::size_t> (from); first < end; first += block)
    {
        const auto last = std::min (first + block, end);
        float lowest = all[first];
        float highest = lowest;
        for (auto i = first + 1; i < last; ++i)
        {
            const float v = all[i];
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
        const auto b = first / block;
        // Each block's range is widened to include zero, matching range(), which also starts from
        // zero. A block running from 0.2 to 0.6 is kept as 0 to 0.6.
        blockMin_[b] = std::min (lowest, 0.0f);
        blockMax_[b] = std::max (highest, 0.0f);
        peak_ = std::max ({ peak_, -lowest, highest });
    }
}

float SampleWave::displayGain() const noexcept
{
    if (peak_ <= 0.0001f)
        return 1.0f;
    return std::clamp (0.98f / peak_, 1.0f, 8.0f);
}

// Gives the extremes of the frames from start up to but not including end, limited to the sound.
// The result always spans zero, and an empty range gives 0 and 0.
void SampleWave::range (int start, int end, float& lo, float& hi) const noexcept
{
    lo = 0.0f;
    hi = 0.0f;
    start = std::max (start, 0);
    end = std::min (end, numFrames());
    if (end <= start)
        return;

    const auto& all = frames();
    const auto visit = [&] (int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            const float v = all[static_cast<size_t> (i)];
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
    };

    const int firstWhole = (start + kBlockSize - 1) / kBlockSize;
    const int lastBoundary = end / kBlockSize;
    // With blocks of 100, frames 150 to 620 take single frames up to 200, blocks 2 to 5, then
    // frames from 600. Shorter ranges are scanned directly, which also covers a range inside one
    // block, where firstWhole can lie beyond lastBoundary.
    if (lastBoundary - firstWhole >= 2)
    {
        visit (start, firstWhole * kBlockSize);
        for (int b = firstWhole; b < lastBoundary; ++b)
        {
            lo = std::min (lo, blockMin_[static_cast<size_t> (b)]);
            hi = std::max (hi, blockMax_[static_cast<size_t> (b)]);
        }
        visit (lastBoundary * kBlockSize, end);
    }
    else
    {
        visit (start, end);
    }
}

namespace sample
{
void drawColumns (juce::Graphics& g, const SampleWave& wave, double from, double to, juce::Rectangle<float> area,
                  juce::Colour colour, const std::function<float (float)>& gain)
{
    const int cols = juce::roundToInt (area.getWidth());
    // The negated test also turns away NaN positions.
    if (! (to > from) || cols < 1)
        return;

    const float half = area.getHeight() * 0.5f;
    const float mid = area.getY() + half;
    const float k = half * 0.92f * wave.displayGain();
    const double step = (to - from) / cols;
    g.setColour (colour);

    for (int i = 0; i < cols; ++i)
    {
        const int f0 = static_cast<int> (std::floor (from + step * i));
        // At least one frame per column, so when zoomed in, neighbouring columns repeat a frame
        // instead of showing gaps.
        const int f1 = std::max (static_cast<int> (std::floor (from + step * (i + 1))), f0 + 1);
        float lo = 0.0f, hi = 0.0f;
        wave.range (f0, f1, lo, hi);
        // The optional gain gets the column's place across the area, from 0 to just below 1.
        const float scale = gain ? gain (static_cast<float> (i) / static_cast<float> (cols)) : 1.0f;
        const float top = mid - std::min (scale * k * std::max (hi, 0.0f), half);
        const float bottom = mid + std::min (scale * k * -std::min (lo, 0.0f), half);
        // Silence still draws a line one unit high.
        g.fillRect (area.getX() + static_cast<float> (i), top, 1.0f, std::max (bottom - top, 1.0f));
    }
}
} // namespace sample
} // namespace zib::ui
