#include "ui/samples/SampleFile.h"

#include "core/AiffHeader.h"
#include "core/Mp3Frames.h"
#include "core/WaveHeader.h"
#include "dsp/SampleValues.h"
#include "ui/samples/RegularFileStream.h"
#include "ui/samples/SoundSources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>

namespace zib::ui::sample_file
{
namespace
{
using zib::velka::wave::describe;

constexpr int kChunkFrames = 8192; // frames per read, so a stop request is seen quickly

// What ShorterPadLimitsForTests divides every length a pad is held to by.
std::atomic<int> limitDivisor { 1 };

int divisor() noexcept { return limitDivisor.load (std::memory_order_relaxed); }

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

// Every check of the file's bytes reads through here, a block at a time (an
// MP3's frame headers walk the whole file): once the caller stops wanting
// the sound, the file reads as ended.
Opened open (const juce::File& file, const std::function<bool()>& shouldStop)
{
    auto stream = RegularFileStream::open (file);
    if (stream == nullptr)
        return refuse (file.exists() ? "not a regular file" : "no such file");

    const zib::velka::wave::ReadAt readAt = [&stream, &shouldStop] (std::uint64_t offset, void* into, std::size_t size) {
        return shouldStop && shouldStop() ? std::size_t { 0 } : stream->readAt (offset, into, size);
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

// A sound whose length only decoding tells keeps no more than this until the
// length is known (4 MB of floats; a drum hit at 192 kHz fits): a longer
// one is counted on without keeping and decoded again once it has turned
// out to fit, so a file whose header lies costs no more than one that tells.
constexpr juce::int64 kKeptUntilKnown = juce::int64 (1) << 20;
juce::int64 keptUntilKnown() noexcept { return kKeptUntilKnown / divisor(); }

// What one pass over a source did.
struct Pass
{
    juce::int64 frames = 0; // read in all, kept or not
    bool ended = false;     // the sound ended before the pass's stop
    juce::String refusal;
};

// Room for `more` samples, growing by doubling but never past `most`: a
// decode holds no more than it may keep, whatever it was told to expect.
void makeRoom (std::vector<float>& samples, std::size_t more, std::size_t most)
{
    const auto needed = samples.size() + more;
    if (needed > samples.capacity())
        samples.reserve (std::max (needed, std::min (2 * samples.capacity(), most)));
}

// Reads the source from where it stands: its first `keep` frames mixed into
// samples, then on without keeping, until `stopAt` frames in all.
Pass pass (SoundSource& source, Mix mix, juce::int64 keep, juce::int64 stopAt, std::vector<float>& samples,
           const std::function<bool()>& shouldStop)
{
    Pass done;
    const int readChannels = mix == Mix::average ? source.channels() : 1;
    const float scale = readChannels >= 2 ? 1.0f / static_cast<float> (readChannels) : 1.0f;
    juce::AudioBuffer<float> chunk (readChannels, kChunkFrames);
    while (done.frames < stopAt)
    {
        if (shouldStop && shouldStop())
        {
            done.refusal = kStopped;
            return done;
        }
        const bool keeping = done.frames < keep;
        const int want = static_cast<int> (std::min<juce::int64> (kChunkFrames, (keeping ? keep : stopAt) - done.frames));
        if (keeping)
            chunk.clear();
        const int n = source.read (chunk.getArrayOfWritePointers(), keeping ? readChannels : 1, want);
        if (n < 0)
        {
            done.refusal = source.failure();
            return done;
        }
        if (n == 0)
        {
            done.ended = true;
            return done;
        }
        done.frames += n;
        if (! keeping)
            continue;
        // Each channel before the sum: a NaN or an infinity becomes 0, a
        // wild value is limited, and the other channels are kept.
        for (int c = 0; c < readChannels; ++c)
            zib::dsp::limitSampleValues (chunk.getWritePointer (c), static_cast<std::size_t> (n));
        makeRoom (samples, static_cast<std::size_t> (n), static_cast<std::size_t> (keep));
        const auto first = samples.size();
        samples.insert (samples.end(), chunk.getReadPointer (0), chunk.getReadPointer (0) + n);
        float* out = samples.data() + first;
        for (int c = 1; c < readChannels; ++c)
            juce::FloatVectorOperations::add (out, chunk.getReadPointer (c), n);
        if (readChannels >= 2)
            juce::FloatVectorOperations::multiply (out, scale, n);
    }
    return done;
}

// Drops what is held at once, capacity and all.
void release (std::vector<float>& samples) { std::vector<float>().swap (samples); }

// Minutes and kHz as the words about a length give them: no more decimals
// than they need.
juce::String shortNumber (double value, int decimals)
{
    auto text = juce::String (value, decimals);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

Decoded decodeFile (const juce::File& file, const Request& request)
{
    Decoded decoded;
    const auto refused = [&decoded] (const juce::String& why) {
        decoded.refusal = why;
        return std::move (decoded);
    };
    // Asked until it first says stop, then remembered: the caller is asked
    // once before each block and never again after that.
    bool stopAsked = false;
    const std::function<bool()> shouldStop = [&request, &stopAsked] {
        return stopAsked || (stopAsked = request.shouldStop && request.shouldStop());
    };
    auto opened = open (file, shouldStop);
    if (stopAsked)
        return refused (kStopped);
    if (opened.source == nullptr)
        return refused (opened.refusal);

    const double rate = opened.source->sampleRate();
    const int channels = opened.source->channels();
    const auto guard = maxFramesAt (rate);
    // In doubles first: a huge or non-finite length of time must not wrap.
    const double byTime = request.maxSeconds >= 0.0 ? std::floor (request.maxSeconds * rate) : 0.0;
    const auto keep = static_cast<juce::int64> (std::max (0.0, std::min ({ byTime, static_cast<double> (request.maxFrames), static_cast<double> (guard),
                                                                         static_cast<double> (std::numeric_limits<int>::max()) })));
    const juce::String tooLong = keep == guard ? tooLongAt (rate) : "longer than " + juce::String (keep) + " frames";
    const auto refusedTooLong = [&] {
        decoded.longerThanKept = true;
        return refused (tooLong);
    };

    const auto known = opened.source->knownFrames();
    if (known == 0)
        return refused ("no sound in the file");
    if (known > keep && request.refuseLonger)
    {
        decoded.framesInFile = known; // what its bytes tell, unread
        return refusedTooLong();
    }

    // Where decoding stops: at the known end; else one frame past what may be
    // kept, which tells a longer sound; or, measuring, one past the guard.
    auto stopAt = keep;
    if (known >= 0)
        stopAt = std::min (known, keep);
    else if (request.refuseLonger)
        stopAt = keep + 1;
    else if (request.measureLength)
        stopAt = guard + 1;

    // What this pass keeps. A start (a preview) keeps what it asked for. A
    // whole sound whose length is unknown keeps a few megabytes until it
    // ends, and none of one that claims to be too long: a claim tells only
    // what to expect, never how much to hold.
    auto firstKeep = keep;
    const auto claimed = opened.source->claimedFrames();
    if (known < 0 && request.refuseLonger)
        firstKeep = claimed > keep ? 0 : std::min (keep, keptUntilKnown());

    std::vector<float> samples;
    if (known >= 0)
        samples.reserve (static_cast<std::size_t> (stopAt));
    else if (claimed > 0)
        samples.reserve (static_cast<std::size_t> (std::min (claimed, firstKeep)));

    auto decodedPass = pass (*opened.source, request.mix, firstKeep, stopAt, samples, shouldStop);
    if (decodedPass.refusal.isNotEmpty())
        return refused (decodedPass.refusal);
    if (decodedPass.frames > keep && request.refuseLonger)
        return refusedTooLong();

    if (static_cast<juce::int64> (samples.size()) < std::min (decodedPass.frames, keep))
    {
        // It ended within what a pad holds, past what this pass kept: decode
        // again, holding exactly what the first pass counted. The limits were
        // judged on the first pass's sound, so the second must be the same.
        const auto counted = decodedPass.frames;
        release (samples);
        opened = open (file, shouldStop);
        if (stopAsked)
            return refused (kStopped);
        if (opened.source == nullptr)
            return refused (opened.refusal);
        if (opened.source->sampleRate() != rate || opened.source->channels() != channels)
            return refused ("the file changed while it was read");
        samples.reserve (static_cast<std::size_t> (counted));
        decodedPass = pass (*opened.source, request.mix, counted, counted, samples, shouldStop);
        if (decodedPass.refusal.isNotEmpty())
            return refused (decodedPass.refusal);
        decodedPass.ended = true; // where the first pass saw it end
    }
    if (samples.empty() && keep > 0)
        return refused ("no sound in the file");

    decoded.samples = std::move (samples);
    decoded.sampleRate = rate;
    decoded.channels = channels;
    if (known >= 0 && ! decodedPass.ended)
        decoded.framesInFile = known;
    else
    {
        decoded.framesInFile = decodedPass.frames;
        decoded.goesOn = ! decodedPass.ended;
    }
    return decoded;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::int64 maxFramesAt (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return 0;
    const int d = divisor();
    return std::min (static_cast<juce::int64> (std::floor (kMaxSeconds / d * sampleRate)), kMaxFrames / d);
}

ShorterPadLimitsForTests::ShorterPadLimitsForTests (int divisor) noexcept
    : previous_ (limitDivisor.exchange (std::max (divisor, 1), std::memory_order_relaxed))
{
}

ShorterPadLimitsForTests::~ShorterPadLimitsForTests() { limitDivisor.store (previous_, std::memory_order_relaxed); }

juce::String tooLongAt (double sampleRate)
{
    if (! (sampleRate > kMaxFramesRate && std::isfinite (sampleRate)))
        return kTooLong;
    // Rounded down: the sound is longer than the words say.
    const double minutes = std::floor (static_cast<double> (kMaxFrames) / sampleRate / 60.0 * 100.0) / 100.0;
    return "longer than " + shortNumber (minutes, 2) + " minutes at " + shortNumber (sampleRate / 1000.0, 1) + " kHz";
}

Decoded decode (const juce::File& file, const Request& request)
{
    try
    {
        return decodeFile (file, request);
    }
    catch (const std::bad_alloc&)
    {
        // What was taken is freed on the way out; the caller carries on.
        Decoded refused;
        refused.refusal = kNotEnoughMemory;
        return refused;
    }
}
} // namespace zib::ui::sample_file
