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
// decodes, never what a header claims; no sound is decoded past what a pad
// holds (maxFramesAt), so a small file that would decode to hours costs no
// more than ten minutes do. Where only decoding tells the length, a few
// megabytes are kept until the sound has turned out to fit, and a longer
// one that fits is decoded again: a refused file never costs more than
// that, whatever its header says. A file that decodes to nothing is
// refused, and so is a sound there is not memory for. The decoded values
// are made finite and limited (dsp/SampleValues.h). A caller that may stop
// wanting the sound gives a stop function, looked at between every block
// read, so a decode of ten minutes ends within a block of being asked to.
// Any thread: each call uses its own reader.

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
// A pad holds at most ten minutes of a sound at the sound's own rate, and
// never more frames than ten minutes at 192 kHz: longer is not a drum
// sample, and would ask for gigabytes at high rates or hours of decoding
// from a small file at low ones.
inline constexpr double kMaxSeconds = 10.0 * 60.0;
inline constexpr double kMaxFramesRate = 192000.0;
inline constexpr juce::int64 kMaxFrames = static_cast<juce::int64> (kMaxSeconds * kMaxFramesRate);
inline constexpr const char* kTooLong = "longer than 10 minutes";
inline constexpr const char* kNotEnoughMemory = "not enough memory";
inline constexpr const char* kStopped = "stopped";

// The most frames a pad holds at the rate: kMaxSeconds of it, and never more
// than kMaxFrames.
juce::int64 maxFramesAt (double sampleRate) noexcept;

// For tests only: while one lives, every length a pad is held to (kMaxSeconds,
// kMaxFrames, and what a decode keeps until it knows a sound fits) is
// `divisor` times shorter, so a file of seconds shows every boundary that ten
// minutes do, at a fraction of the work. The words of a refusal stay those of
// the real limits. Process-wide: make and end one while no decode runs.
class ShorterPadLimitsForTests
{
public:
    explicit ShorterPadLimitsForTests (int divisor) noexcept;
    ~ShorterPadLimitsForTests();
    ShorterPadLimitsForTests (const ShorterPadLimitsForTests&) = delete;
    ShorterPadLimitsForTests& operator= (const ShorterPadLimitsForTests&) = delete;

private:
    const int previous_;
};
// Why a pad refuses a sound longer than maxFramesAt at the rate: kTooLong,
// or where kMaxFrames is the tighter limit the time it gives at that rate
// ("longer than 2.5 minutes at 768 kHz").
juce::String tooLongAt (double sampleRate);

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
    // The most frames to keep: maxFrames, and no more than maxSeconds at the
    // file's rate; never more than maxFramesAt.
    juce::int64 maxFrames = std::numeric_limits<juce::int64>::max();
    double maxSeconds = std::numeric_limits<double>::infinity();
    // A longer sound is refused (a pad) as soon as that is known, or its
    // start is kept (a preview).
    bool refuseLonger = true;
    // Decode on past what is kept, keeping nothing, to tell the length of a
    // sound whose file does not (FLAC, Ogg Vorbis); up to maxFramesAt.
    bool measureLength = false;
    // Polled before every block read (the file's headers too); true ends
    // the decode (refused as kStopped).
    std::function<bool()> shouldStop;
};

struct Decoded
{
    std::vector<float> samples;
    double sampleRate = 0.0;
    int channels = 0;
    // The whole sound's length, also when only its start was kept: what the
    // file's bytes or frame headers hold (WAV, AIFF, MP3), else what decoded.
    juce::int64 framesInFile = 0;
    // Decoding stopped at framesInFile and the sound goes on: past what was
    // kept, or with measureLength, past maxFramesAt.
    bool goesOn = false;
    juce::String refusal;         // why nothing was decoded; empty when it was
    // Refused for its length alone: longer than the request let it keep
    // (ten minutes, or less when the caller asked for less).
    bool longerThanKept = false;

    bool ok() const noexcept { return refusal.isEmpty(); }
};

// Never throws: a sound there is no memory for is refused (kNotEnoughMemory).
Decoded decode (const juce::File& file, const Request& request = {});
} // namespace zib::ui::sample_file
