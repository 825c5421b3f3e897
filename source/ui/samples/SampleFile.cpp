#include "ui/samples/SampleFile.h"

#include "core/AiffHeader.h"
#include "core/Mp3Frames.h"
#include "core/WaveHeader.h"
#include "dsp/SampleValues.h"
#include "ui/samples/RegularFileStream.h"
#include "ui/samples/SoundSources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace zib::ui::sample_file
{
namespace
{
using zib::velka::wave::describe;

constexpr int kChunkFrames = 8192; // frames per read, so a stop request is seen quickly

struct Opened
{
    std::unique_ptr<SoundSource> source;
    juce::String refusal;
};

Opened refuse (const juce::String& why) { return { nullptr, why }; }

using zib::velka::wave::Verdict;

// Held to the limits every format shares.
juce::String limitsRefusal (const SoundSource& source)
{
    if (source.channels() < 1 || source.channels() > kMaxChannels)
        return describe (Verdict::badChannels);
    if (! (source.sampleRate() >= kMinSampleRate && source.sampleRate() <= kMaxSampleRate))
        return describe (Verdict::badSampleRate);
    return {};
}

Opened checked (std::unique_ptr<SoundSource> source, const juce::String& refusal)
{
    if (source == nullptr)
        return refuse (refusal);
    if (const auto why = limitsRefusal (*source); why.isNotEmpty())
        return refuse (why);
    return { std::move (source), {} };
}

// A WAV or AIFF file that passed its header check: the reader sees only the
// format and sound chunks and must take the file as the check did.
Opened openChecked (juce::AudioFormat& format, std::unique_ptr<RegularFileStream> stream,
                    const zib::velka::wave::Header& header)
{
    const auto notReadable = "not a readable " + format.getFormatName();
    stream->hideChunkIds (header.otherChunkIds);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return refuse (notReadable);
    if (static_cast<int> (reader->numChannels) != header.channels || reader->sampleRate != header.sampleRate
        || static_cast<int> (reader->bitsPerSample) != header.bitsPerSample
        || reader->usesFloatingPointData != header.isFloat)
        return refuse (notReadable);
    const auto frames = std::min (static_cast<juce::int64> (std::min<std::uint64_t> (header.frames, std::numeric_limits<juce::int64>::max())),
                                  reader->lengthInSamples);
    return checked (readerSource (std::move (reader), frames, false), {});
}

// MP3: JUCE's reader, for no more frames than the file's frame headers hold
// (a "Xing" count can claim any number, and the reader pads its end with
// silence).
Opened openMp3 (std::unique_ptr<RegularFileStream> stream, const zib::velka::mp3::Frames& counted)
{
    if (counted.mpegFrames == 0)
        return refuse ("not a sound file");
    std::unique_ptr<juce::AudioFormatReader> reader (juce::MP3AudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return refuse ("not a sound file");
    const auto frames = std::min (reader->lengthInSamples, static_cast<juce::int64> (counted.frames));
    return checked (readerSource (std::move (reader), frames, true), {});
}

Opened open (const juce::File& file)
{
    auto stream = RegularFileStream::open (file);
    if (stream == nullptr)
        return refuse (file.exists() ? "not a regular file" : "no such file");

    const zib::velka::wave::ReadAt readAt = [&stream] (std::uint64_t offset, void* into, std::size_t size) {
        return stream->readAt (offset, into, size);
    };
    const auto size = static_cast<std::uint64_t> (stream->getTotalLength());
    if (const auto wav = zib::velka::wave::check (readAt, size); wav.verdict != Verdict::notWave)
    {
        if (! wav.playable())
            return refuse (describe (wav.verdict));
        juce::WavAudioFormat format;
        return openChecked (format, std::move (stream), wav);
    }
    if (const auto aiff = zib::velka::aiff::check (readAt, size); aiff.verdict != Verdict::notWave)
    {
        if (! aiff.playable())
            return refuse (describe (aiff.verdict));
        juce::AiffAudioFormat format;
        return openChecked (format, std::move (stream), aiff);
    }

    // The compressed formats by their magic, after any ID3 tag.
    char magic[4] {};
    const auto soundStart = zib::velka::mp3::soundStart (readAt, size);
    const bool haveMagic = stream->readAt (soundStart, magic, sizeof (magic)) == sizeof (magic);
    juce::String refusal;
    if (haveMagic && std::memcmp (magic, "fLaC", 4) == 0)
        return checked (flacSource (std::move (stream), refusal), refusal);
    if (haveMagic && std::memcmp (magic, "OggS", 4) == 0)
        return checked (oggVorbisSource (std::move (stream), refusal), refusal);
    const auto counted = zib::velka::mp3::count (readAt, size);
    return openMp3 (std::move (stream), counted);
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

Decoded decode (const juce::File& file, const Request& request)
{
    Decoded decoded;
    auto opened = open (file);
    if (opened.source == nullptr)
    {
        decoded.refusal = opened.refusal;
        return decoded;
    }
    auto& source = *opened.source;
    const auto known = source.knownFrames();
    if (known == 0)
    {
        decoded.refusal = "no sound in the file";
        return decoded;
    }
    // In doubles first: a huge or non-finite length of time must not wrap.
    const double byTime = request.maxSeconds >= 0.0 ? std::floor (request.maxSeconds * source.sampleRate()) : 0.0;
    const auto cap = static_cast<juce::int64> (std::max (0.0, std::min ({ byTime, static_cast<double> (request.maxFrames),
                                                                        static_cast<double> (std::numeric_limits<int>::max()) })));
    const auto tooLong = [&decoded, cap] { decoded.refusal = "longer than " + juce::String (cap) + " frames"; };
    if (known > cap && request.refuseLonger)
    {
        tooLong();
        return decoded;
    }

    // A length only decoding tells: one frame past the cap tells a longer sound.
    const auto limit = known >= 0 ? std::min (known, cap) : cap + (request.refuseLonger ? 1 : 0);
    const int channels = source.channels();
    const int readChannels = request.mix == Mix::average ? channels : 1;
    juce::AudioBuffer<float> chunk (readChannels, kChunkFrames);
    std::vector<float> samples;
    // Only a length told by the file's bytes is reserved up front; otherwise
    // memory grows with what decodes.
    if (known >= 0)
        samples.reserve (static_cast<std::size_t> (limit));
    const float scale = readChannels >= 2 ? 1.0f / static_cast<float> (readChannels) : 1.0f;
    bool ended = false;
    while (static_cast<juce::int64> (samples.size()) < limit)
    {
        if (request.shouldStop && request.shouldStop())
        {
            decoded.refusal = "stopped";
            return decoded;
        }
        const int want = static_cast<int> (std::min<juce::int64> (kChunkFrames, limit - static_cast<juce::int64> (samples.size())));
        chunk.clear();
        const int n = source.read (chunk.getArrayOfWritePointers(), readChannels, want);
        if (n < 0)
        {
            decoded.refusal = "the sound could not be read";
            return decoded;
        }
        if (n == 0)
        {
            ended = true;
            break;
        }
        const auto first = samples.size();
        samples.resize (first + static_cast<std::size_t> (n), 0.0f);
        float* out = samples.data() + first;
        for (int c = 0; c < readChannels; ++c)
        {
            // Each channel before the sum: a NaN or an infinity becomes 0, a
            // wild value is limited, and the other channels are kept.
            zib::dsp::limitSampleValues (chunk.getWritePointer (c), static_cast<std::size_t> (n));
            juce::FloatVectorOperations::add (out, chunk.getReadPointer (c), n);
        }
        if (readChannels >= 2)
            juce::FloatVectorOperations::multiply (out, scale, n);
    }

    const auto decodedFrames = static_cast<juce::int64> (samples.size());
    if (decodedFrames > cap)
    {
        tooLong();
        return decoded;
    }
    if (decodedFrames == 0 && limit > 0)
    {
        decoded.refusal = "no sound in the file";
        return decoded;
    }
    decoded.samples = std::move (samples);
    decoded.sampleRate = source.sampleRate();
    decoded.channels = channels;
    if (ended || (known < 0 && source.claimedFrames() <= decodedFrames))
        decoded.framesInFile = decodedFrames;
    else if (known >= 0)
        decoded.framesInFile = known;
    else
        decoded.framesInFile = std::min (source.claimedFrames(), kMaxFrames); // only the start decoded
    return decoded;
}
} // namespace zib::ui::sample_file
