/*
 * Turns a JUCE reader, a FLAC stream or an Ogg Vorbis stream into blocks of float frames that the
 * caller pulls through one read call. The JUCE path asks its reader for successive stretches up to
 * a length fixed at construction. The two library paths fetch bytes through static callbacks that
 * get their source back from a void pointer. libFLAC pushes whole blocks into a buffer that reads
 * then drain, while libvorbisfile lends its own buffers, copied out at once. Both must be opened
 * before the first read; a shared template does that and hands the source out only when opening
 * gave no refusal.
 */
#include "ui/samples/SoundSources.h"

#include "ui/samples/SampleFile.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace zib::ui::sample_file
{
namespace
{
// The position is kept here because the reader is given an absolute start frame on each call. It
// moves only after a read that worked.
class ReaderSource final : public SoundSource
{
public:
    // The reader must not be null. The body goes through reader_, since the parameter is empty
    // once moved from. A negative length counts as 0, so the first read ends the sound.
    ReaderSource (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 frames, bool endsOnFailure)
        : reader_ (std::move (reader)), endsOnFailure_ (endsOnFailure)
    {
        sampleRate_ = reader_->sampleRate;
        channels_ = static_cast<int> (reader_->numChannels);
        knownFrames_ = claimedFrames_ = std::max<juce::int64> (frames, 0);
    }

    int read (float* const* into, int count, int maxFrames) override
    {
        // The minimum is taken in 64 bits before the cast, so a long sound cannot overflow an int.
        // With 1000 known frames, position 768 and maxFrames 512, this asks for 232; the next call
        // gets 0 and ends.
        const auto n = static_cast<int> (std::min<juce::int64> (maxFrames, knownFrames_ - position_));
        if (n <= 0)
            return 0;
        // A failed read leaves position_ where it was. Whether it means the end (0) or an error
        // (-1) was settled at construction.
        if (! reader_->read (into, count, position_, n))
            return endsOnFailure_ ? 0 : -1;
        position_ += n;
        return n;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader_;
    const bool endsOnFailure_;
    juce::int64 position_ = 0;
};

// libFLAC's stream decoder over the stream; decoded blocks wait in pending_
// until read.
class FlacSource final : public SoundSource
{
public:
    explicit FlacSource (std::unique_ptr<juce::InputStream> stream) : stream_ (std::move (stream)) {}
    // The decoder is null when open() never ran or could not create one. stream_ is still alive
    // here, since members are destroyed after this body.
    ~FlacSource() override
    {
        if (decoder_ != nullptr)
            FLAC__stream_decoder_delete (decoder_);
    }

    // Returns an empty string on success, otherwise the reason. The null callbacks are seek, tell
    // and length, so libFLAC reads strictly forward. Running through the metadata calls takeInfo,
    // which sets the rate and channels; channels_ still at 0 means that no stream header came.
    juce::String open()
    {
        decoder_ = FLAC__stream_decoder_new();
        if (decoder_ == nullptr)
            return "the sound could not be read";
        FLAC__stream_decoder_set_md5_checking (decoder_, false);
        // Set ahead of any decoding: read() returns -1 for damage or for lack of memory, and only
        // the latter replaces this text.
        failure_ = kDamagedFlac;
        if (FLAC__stream_decoder_init_stream (decoder_, readBytes, nullptr, nullptr, nullptr, atEnd, takeBlock, takeInfo,
                                              takeError, this)
                != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder_) || channels_ == 0)
            return "not a readable FLAC file";
        return {};
    }

    int read (float* const* into, int count, int maxFrames) override
    {
        // One step of the decoder may yield no block, so this loops until takeBlock has filled
        // pending_ or the sound ends. A block of 4096 frames read 1000 at a time gives four full
        // reads, then 96, and only then is the next block decoded.
        while (pendingStart_ >= pendingFrames_)
        {
            pendingStart_ = pendingFrames_ = 0;
            const auto state = FLAC__stream_decoder_get_state (decoder_);
            // libFLAC's states after END_OF_STREAM are its error states, from which no further
            // block comes.
            if (failed_ || state == FLAC__STREAM_DECODER_END_OF_STREAM || state > FLAC__STREAM_DECODER_END_OF_STREAM)
                return 0;
            const bool went = FLAC__stream_decoder_process_single (decoder_);
            // Memory can run out in takeBlock, which sets the flag itself, or inside libFLAC,
            // which shows it in its state.
            outOfMemory_ = outOfMemory_ || FLAC__stream_decoder_get_state (decoder_) == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
            if (outOfMemory_)
                failure_ = kNotEnoughMemory;
            // Looked at before `went`, because libFLAC can report a damaged frame and still call
            // the step a success.
            if (damaged_ || outOfMemory_)
                return -1;
            // A step that failed without damage, such as takeBlock refusing a changed format, ends
            // the sound quietly.
            if (! went)
                return 0;
        }
        const int n = std::min (maxFrames, pendingFrames_ - pendingStart_);
        // If the caller asks for more channels than the stream has, the extra destinations are
        // left untouched.
        for (int c = 0; c < std::min (count, channels_); ++c)
            std::copy_n (pending_[static_cast<std::size_t> (c)].data() + pendingStart_, n, into[c]);
        pendingStart_ += n;
        return n;
    }

private:
    static FlacSource& of (void* data) { return *static_cast<FlacSource*> (data); }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        // libFLAC passes the buffer's capacity in *bytes and expects the count delivered back in
        // it. The clamp is there because the JUCE stream takes an int.
        const auto wanted = static_cast<int> (std::min<size_t> (*bytes, INT_MAX));
        const auto got = of (data).stream_->read (buffer, wanted);
        *bytes = static_cast<size_t> (std::max (got, 0));
        // A negative result was turned into 0 above, so a stream that fails to read looks like one
        // that has ended.
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* data) { return of (data).stream_->isExhausted(); }

    static void takeInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        auto& source = of (data);
        // Only the first stream header counts; later reads compare blocks with its channel count
        // and size their copies by it.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || source.channels_ != 0)
            return;
        const auto& info = metadata->data.stream_info;
        source.sampleRate_ = info.sample_rate;
        source.channels_ = static_cast<int> (info.channels);
        // In FLAC a total of 0 means unknown, so claimedFrames_ stays at -1.
        if (info.total_samples > 0 && info.total_samples <= static_cast<FLAC__uint64> (LLONG_MAX))
            source.claimedFrames_ = static_cast<juce::int64> (info.total_samples);
    }

    static FLAC__StreamDecoderWriteStatus takeBlock (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const buffer[], void* data)
    {
        auto& source = of (data);
        const auto& header = frame->header;
        // A block that does not match the stream's header ends the sound.
        if (static_cast<int> (header.channels) != source.channels_ || header.bits_per_sample < 1 || header.bits_per_sample > 32)
        {
            source.failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const auto frames = static_cast<int> (header.blocksize);
        // Maps full scale to -1..1: for 16 bits the factor is 2^-15, so -32768 becomes -1.0 and
        // 32767 just under 1.
        const float scale = static_cast<float> (std::ldexp (1.0, 1 - static_cast<int> (header.bits_per_sample)));
        // No exception may cross libFLAC's C frames: a block there is no
        // memory for ends the decode here.
        try
        {
            source.pending_.resize (static_cast<std::size_t> (source.channels_));
            for (auto& out : source.pending_)
                out.resize (static_cast<std::size_t> (frames));
        }
        catch (const std::bad_alloc&)
        {
            source.outOfMemory_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        for (int c = 0; c < source.channels_; ++c)
        {
            auto& out = source.pending_[static_cast<std::size_t> (c)];
            for (int i = 0; i < frames; ++i)
                out[static_cast<std::size_t> (i)] = static_cast<float> (buffer[c][i]) * scale;
        }
        // Replaces the previous block whole. Nothing is lost, as read() steps the decoder only
        // once pending_ is drained.
        source.pendingStart_ = 0;
        source.pendingFrames_ = frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // A frame whose header or body fails its checksum is damaged; a lost
    // sync alone is not (a cut last frame, a tag after the audio).
    static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
    {
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER || status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
            of (data).damaged_ = true;
    }

    std::unique_ptr<juce::InputStream> stream_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    std::vector<std::vector<float>> pending_;
    int pendingStart_ = 0;
    int pendingFrames_ = 0;
    bool failed_ = false;
    bool damaged_ = false;
    bool outOfMemory_ = false;
};

// libvorbisfile over the stream, read as a stream (no seeking, so opening
// never scans the file for its end).
class OggVorbisSource final : public SoundSource
{
public:
    explicit OggVorbisSource (std::unique_ptr<juce::InputStream> stream) : stream_ (std::move (stream)) {}
    ~OggVorbisSource() override
    {
        // Only a file that opened is cleared; file_ holds nothing of ours to release otherwise.
        if (opened_)
            ov_clear (&file_);
    }

    juce::String open()
    {
        // Must come before the library opens the stream: it moves the read position to the tail
        // and then back to the start.
        claimedFrames_ = lastGranule();
        // Only reading is offered. Without a seek callback the library treats the input as a plain
        // stream, and without a close callback stream_ stays ours to free.
        const ov_callbacks callbacks { readBytes, nullptr, nullptr, nullptr };
        opened_ = ov_open_callbacks (this, &file_, nullptr, 0, callbacks) == 0;
        const auto* info = opened_ ? ov_info (&file_, -1) : nullptr;
        if (info == nullptr)
            return "not a readable Ogg Vorbis file";
        channels_ = info->channels;
        sampleRate_ = static_cast<double> (info->rate);
        return {};
    }

    int read (float* const* into, int count, int maxFrames) override
    {
        for (;;)
        {
            float** pcm = nullptr;
            int section = 0;
            // May give fewer frames than asked for. pcm points into the library's own buffers,
            // which hold only until its next call, so the frames are copied before returning.
            const auto n = ov_read_float (&file_, &pcm, maxFrames, &section);
            if (n == OV_HOLE)
                continue; // a gap in the pages: the decoder resyncs on the next
            if (n <= 0)
                return 0;
            // A chained stream that changes its format ends the sound.
            const auto* info = ov_info (&file_, section);
            if (info == nullptr || info->channels != channels_ || static_cast<double> (info->rate) != sampleRate_)
                return 0;
            for (int c = 0; c < std::min (count, channels_); ++c)
                std::copy_n (pcm[c], n, into[c]);
            return static_cast<int> (n);
        }
    }

private:
    // The end position of the last page in the file's last 64 KB (a page is
    // never longer), or -1; the stream is left at its start.
    juce::int64 lastGranule()
    {
        // The Ogg page limit: 27 header bytes, 255 segment lengths and 255 segments of 255 bytes,
        // so 27 + 255 + 65025 = 65307.
        constexpr juce::int64 kLongestPage = 65307;
        constexpr int kHeaderBytes = 27, kGranuleAt = 6;
        const auto size = stream_->getTotalLength();
        const auto from = std::max<juce::int64> (0, size - kLongestPage);
        std::vector<unsigned char> tail (static_cast<std::size_t> (size - from));
        juce::int64 granule = -1;
        // Searches backwards from the last place a header fits, so the first match is the last
        // page. A tail shorter than a header starts below 0 and skips the loop.
        if (stream_->setPosition (from) && stream_->read (tail.data(), static_cast<int> (tail.size())) == static_cast<int> (tail.size()))
            for (auto at = static_cast<int> (tail.size()) - kHeaderBytes; at >= 0 && granule < 0; --at)
                if (std::memcmp (tail.data() + at, "OggS", 4) == 0 && tail[static_cast<std::size_t> (at + 4)] == 0)
                {
                    std::uint64_t value = 0;
                    // The position is stored low byte first, so the bytes are taken from the
                    // highest down: 00 01 followed by zeros gives 256.
                    for (int i = 7; i >= 0; --i)
                        value = (value << 8) | tail[static_cast<std::size_t> (at + kGranuleAt + i)];
                    if (value > 0 && value <= static_cast<std::uint64_t> (LLONG_MAX))
                        granule = static_cast<juce::int64> (value);
                    else
                        break; // -1 (no packet ends there) or nonsense: no claim
                }
        // Done whatever the search found, since decoding reads on from wherever the stream stands.
        stream_->setPosition (0);
        return granule;
    }

    static size_t readBytes (void* into, size_t size, size_t count, void* data)
    {
        // Follows fread: the result counts items, not bytes, and the division below needs a size
        // above 0.
        if (size == 0)
            return 0;
        const auto wanted = static_cast<int> (std::min<size_t> (size * count, INT_MAX));
        const auto got = static_cast<OggVorbisSource*> (data)->stream_->read (into, wanted);
        return static_cast<size_t> (std::max (got, 0)) / size;
    }

    std::unique_ptr<juce::InputStream> stream_;
    OggVorbis_File file_ {};
    bool opened_ = false;
};

// Source needs an open() that returns an empty string on success, as SoundSource itself has none.
// `refusal` is overwritten either way, so it ends up empty when a source is returned.
template <typename Source>
std::unique_ptr<SoundSource> opened (std::unique_ptr<juce::InputStream> stream, juce::String& refusal)
{
    auto source = std::make_unique<Source> (std::move (stream));
    refusal = source->open();
    if (refusal.isNotEmpty())
        return nullptr;
    return source;
}
} // namespace

std::unique_ptr<SoundSource> readerSource (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 frames,
                                           bool endsOnFailure)
{
    return std::make_unique<ReaderSource> (std::move (reader), frames, endsOnFailure);
}

std::unique_ptr<SoundSource> flacSource (std::unique_ptr<juce::InputStream> stream, juce::String& refusal)
{
    return opened<FlacSource> (std::move (stream), refusal);
}

std::unique_ptr<SoundSource> oggVorbisSource (std::unique_ptr<juce::InputStream> stream, juce::String& refusal)
{
    return opened<OggVorbisSource> (std::move (stream), refusal);
}
} // namespace zib::ui::sample_file
