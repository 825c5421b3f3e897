#pragma once

// The decoders behind sample_file::decode (ui/samples/SampleFile.h), each
// reading a sound once from its start a block at a time, so the caller can
// stop at any block and holds only what has decoded. An uncompressed file
// (checked first by core/WaveHeader.h or core/AiffHeader.h) and MP3 go
// through JUCE's readers with a length the caller has told from the file's
// bytes; FLAC and Ogg Vorbis are decoded by their libraries directly, so the
// length is what decodes, never what their headers claim (a claim serves
// only as a hint of what to expect). One thread at a time per source.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zib::ui::sample_file
{
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    double sampleRate() const noexcept { return sampleRate_; }
    int channels() const noexcept { return channels_; }
    // The frames the file holds when known before decoding (never more than
    // its bytes hold), or -1 when only decoding tells.
    juce::int64 knownFrames() const noexcept { return knownFrames_; }
    // What the header claims (FLAC's stream header, the end position of an
    // Ogg stream's last page), which may be a lie; -1 when it claims nothing.
    juce::int64 claimedFrames() const noexcept { return claimedFrames_; }

    // The next frames (at most maxFrames) of the first `count` channels (at
    // most channels()); 0 at the end of the sound, -1 when the file cannot
    // be read (failure() then says why).
    virtual int read (float* const* into, int count, int maxFrames) = 0;
    const juce::String& failure() const noexcept { return failure_; }

protected:
    double sampleRate_ = 0.0;
    int channels_ = 0;
    juce::int64 knownFrames_ = -1;
    juce::int64 claimedFrames_ = -1;
    juce::String failure_ = "the sound could not be read";
};

// Why a FLAC stream whose frames fail their checksums is refused: libFLAC
// drops such a frame whole, so what is left is not the sound. Callers put a
// reason in brackets, so it carries none of its own.
inline constexpr const char* kDamagedFlac = "a damaged FLAC stream with a frame that fails its checksum";

// A JUCE reader that holds `frames` frames. With endsOnFailure a failed read
// ends the sound (a decoder that runs out of frames) rather than failing it.
std::unique_ptr<SoundSource> readerSource (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 frames,
                                           bool endsOnFailure);

// Null (and why, in `refusal`) when the stream holds no stream header the
// library takes.
std::unique_ptr<SoundSource> flacSource (std::unique_ptr<juce::InputStream> stream, juce::String& refusal);
std::unique_ptr<SoundSource> oggVorbisSource (std::unique_ptr<juce::InputStream> stream, juce::String& refusal);
} // namespace zib::ui::sample_file
