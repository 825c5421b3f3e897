#pragma once

// The one way in for sample files: every path that reads a sound (pad loads,
// kits and projects, the plug-in state and default pads, drops, the library's
// decoding and thumbnails, the rescan) decodes it here. Only a regular file
// is opened (links followed; never a FIFO, device or directory, which could
// block or never end). A WAV or AIFF file passes the header check of
// core/WaveHeader.h or core/AiffHeader.h before JUCE's reader sees it, and
// that reader sees only its format and sound chunks. FLAC and Ogg Vorbis are
// decoded a block at a time until their bytes end (ui/samples/SoundSources.h),
// MP3 for no more frames than its frame headers hold (core/Mp3Frames.h), all
// held to the same limits. The length is what the file holds or what
// decodes, never what a header claims; memory grows with what decodes; a
// file that decodes to nothing is refused. The decoded values are made
// finite and limited (dsp/SampleValues.h). Any thread: each call uses its
// own reader.

#include "core/WaveHeader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>
#include <vector>

namespace zib::ui::sample_file
{
// Every format is held to the WAV check's limits.
inline constexpr int kMaxChannels = zib::velka::wave::kMaxChannels;
inline constexpr double kMinSampleRate = zib::velka::wave::kMinSampleRate;
inline constexpr double kMaxSampleRate = zib::velka::wave::kMaxSampleRate;
// Ten minutes at 192 kHz: longer is not a drum sample and would ask for
// gigabytes.
inline constexpr juce::int64 kMaxFrames = juce::int64 { 10 } * 60 * 192000;

// A regular file, also through links.
bool isRegularFile (const juce::File& file);

enum class Mix
{
    firstChannel, // the left channel alone, as a pad plays it
    average       // all channels averaged, as the library shows and previews
};

struct Request
{
    Mix mix = Mix::firstChannel;
    // The most frames to take: maxFrames, and no more than maxSeconds at the
    // file's rate.
    juce::int64 maxFrames = kMaxFrames;
    double maxSeconds = std::numeric_limits<double>::infinity();
    // A longer sound is refused (a pad), or its start is decoded (a preview).
    bool refuseLonger = true;
    // Polled between reads; true ends the decode (refused as "stopped").
    std::function<bool()> shouldStop;
};

struct Decoded
{
    std::vector<float> samples;
    double sampleRate = 0.0;
    int channels = 0;
    // The whole sound's length, also when only its start was decoded (for a
    // FLAC file decoded in part, what its header claims, never less than decoded).
    juce::int64 framesInFile = 0;
    juce::String refusal;         // why nothing was decoded; empty when it was

    bool ok() const noexcept { return refusal.isEmpty(); }
};

Decoded decode (const juce::File& file, const Request& request = {});
} // namespace zib::ui::sample_file
