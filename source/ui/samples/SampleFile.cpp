#include "ui/samples/SampleFile.h"

#include "core/WaveHeader.h"
#include "dsp/SampleValues.h"
#include "ui/samples/RegularFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace zib::ui::sample_file
{
namespace
{
using zib::velka::wave::describe;

constexpr int kChunkFrames = 8192; // frames per read, so a stop request is seen quickly
// JUCE's uncompressed readers copy through a buffer of 5,760 bytes and make no
// progress on a frame larger than that; these limits keep frames far smaller.
constexpr int kMaxBitsPerSample = 32;

struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 frames = 0; // what the file holds, as far as it can be told
    juce::String refusal;
};

Opened refuse (const juce::String& why) { return { nullptr, 0, why }; }

Opened openWave (std::unique_ptr<RegularFileStream> stream, const zib::velka::wave::Header& header)
{
    stream->hideChunkIds (header.otherChunkIds);
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return refuse ("not a readable WAV file");
    // The reader must have taken the file as the check did.
    if (static_cast<int> (reader->numChannels) != header.channels || reader->sampleRate != header.sampleRate
        || static_cast<int> (reader->bitsPerSample) != header.bitsPerSample
        || reader->usesFloatingPointData != header.isFloat)
        return refuse ("not a readable WAV file");
    const auto frames = std::min (static_cast<juce::int64> (std::min<std::uint64_t> (header.frames, std::numeric_limits<juce::int64>::max())),
                                  reader->lengthInSamples);
    return { std::move (reader), frames, {} };
}

// Any other format JUCE reads (AIFF, FLAC, Ogg Vorbis, MP3), held to the same limits.
Opened openOther (std::unique_ptr<RegularFileStream> stream)
{
    const auto fileBytes = stream->getTotalLength();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::unique_ptr<juce::InputStream> (std::move (stream))));
    if (reader == nullptr)
        return refuse ("not a sound file");

    const auto channels = static_cast<int> (reader->numChannels);
    const auto bits = static_cast<int> (reader->bitsPerSample);
    const bool uncompressed = reader->getFormatName() == "AIFF file";
    const bool wholeBytes = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    using zib::velka::wave::Verdict;
    if (channels < 1 || channels > kMaxChannels)
        return refuse (describe (Verdict::badChannels));
    if (! (reader->sampleRate >= kMinSampleRate && reader->sampleRate <= kMaxSampleRate))
        return refuse (describe (Verdict::badSampleRate));
    if (bits < 1 || bits > kMaxBitsPerSample || (uncompressed && ! wholeBytes))
        return refuse (describe (Verdict::unsupportedFormat));

    auto frames = reader->lengthInSamples;
    // Uncompressed frames cannot outnumber the bytes that hold them.
    if (uncompressed)
        frames = std::min (frames, fileBytes / (channels * bits / 8));
    return { std::move (reader), frames, {} };
}

Opened open (const juce::File& file)
{
    auto stream = RegularFileStream::open (file);
    if (stream == nullptr)
        return refuse (file.exists() ? "not a regular file" : "no such file");

    const auto header = zib::velka::wave::check (
        [&stream] (std::uint64_t offset, void* into, std::size_t size) { return stream->readAt (offset, into, size); },
        static_cast<std::uint64_t> (stream->getTotalLength()));
    if (header.verdict == zib::velka::wave::Verdict::notWave)
        return openOther (std::move (stream));
    if (! header.playable())
        return refuse (describe (header.verdict));
    return openWave (std::move (stream), header);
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
    if (opened.reader == nullptr)
    {
        decoded.refusal = opened.refusal;
        return decoded;
    }
    auto& reader = *opened.reader;
    if (opened.frames < 1)
    {
        decoded.refusal = "no sound in the file";
        return decoded;
    }
    // In doubles first: a huge or non-finite length of time must not wrap.
    const double byTime = request.maxSeconds >= 0.0 ? std::floor (request.maxSeconds * reader.sampleRate) : 0.0;
    const auto cap = static_cast<juce::int64> (std::max (0.0, std::min ({ byTime, static_cast<double> (request.maxFrames),
                                                                        static_cast<double> (std::numeric_limits<int>::max()) })));
    if (opened.frames > cap && request.refuseLonger)
    {
        decoded.refusal = "longer than " + juce::String (cap) + " frames";
        return decoded;
    }

    const auto toRead = std::min (opened.frames, cap);
    const int channels = static_cast<int> (reader.numChannels);
    const int readChannels = request.mix == Mix::average ? channels : 1;
    juce::AudioBuffer<float> chunk (readChannels, kChunkFrames);
    std::vector<float> samples;
    samples.reserve (static_cast<std::size_t> (toRead));
    const float scale = readChannels >= 2 ? 1.0f / static_cast<float> (readChannels) : 1.0f;
    for (juce::int64 start = 0; start < toRead; start += kChunkFrames)
    {
        if (request.shouldStop && request.shouldStop())
        {
            decoded.refusal = "stopped";
            return decoded;
        }
        const int n = static_cast<int> (std::min<juce::int64> (kChunkFrames, toRead - start));
        chunk.clear();
        if (! reader.read (chunk.getArrayOfWritePointers(), readChannels, start, n))
        {
            decoded.refusal = "the sound could not be read";
            return decoded;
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

    decoded.samples = std::move (samples);
    decoded.sampleRate = reader.sampleRate;
    decoded.channels = channels;
    decoded.framesInFile = opened.frames;
    return decoded;
}
} // namespace zib::ui::sample_file
