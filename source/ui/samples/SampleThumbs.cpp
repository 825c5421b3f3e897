// Decoding and the thumbnail worker of the sample browser.

#include "ui/samples/SampleLibrary.h"


#include <algorithm>
#include <cmath>

namespace
{
// Longest idle sleep of the worker. Requests go through wake(), which notifies the thread, so new
// work does not wait for this to run out.
constexpr int kWorkerIdleWaitMs = 500;
} // namespace

namespace zib::ui
{
// Runs the worker's decode on the calling thread, with an empty stop function, so nothing here can
// end it early.
bool SampleLibrary::decodeMono (const juce::File& file, std::vector<float>& frames, double& sampleRate,
                                double maxSeconds)
{
    return ThumbWorker::decode (file, frames, sampleRate, maxSeconds, {});
}

// The settings shared by the one-off, thumbnail and detail decodes; callers then add their own
// stop test. A limit that is NaN, infinite, zero or negative is passed on as 0.0.
sample_file::Request SampleLibrary::decodeRequest (double maxSeconds)
{
    sample_file::Request request;
    request.mix = sample_file::Mix::average;
    request.maxFrames = kMaxDecodeFrames;
    request.maxSeconds = std::isfinite (maxSeconds) && maxSeconds > 0.0 ? maxSeconds : 0.0;
    request.refuseLonger = false;
    return request;
}

// frames is replaced even when the decode fails, while rate is written only on success, so the
// result must be tested before either is used.
bool SampleLibrary::ThumbWorker::decode (const juce::File& file, std::vector<float>& frames, double& rate,
                                         double maxSeconds, const std::function<bool()>& shouldStop)
{
    auto request = decodeRequest (maxSeconds);
    request.shouldStop = shouldStop;
    auto decoded = sample_file::decode (file, request);
    frames = std::move (decoded.samples);
    if (! decoded.ok())
        return false;
    rate = decoded.sampleRate;
    return true;
}

// Takes the largest magnitude in each of kThumbPeaks equal stretches, then scales them so the
// loudest is 1. At 2.5 frames per stretch, the first reads frames 0 and 1 and the second 2 to 4.
SampleLibrary::Thumb SampleLibrary::makeThumb (const std::vector<float>& frames, double sampleRate)
{
    Thumb thumb;
    const auto n = static_cast<juce::int64> (frames.size());
    thumb.peaks.assign (kThumbPeaks, 0.0f);
    const double step = static_cast<double> (n) / kThumbPeaks;
    for (int i = 0; i < kThumbPeaks; ++i)
    {
        const auto from = static_cast<juce::int64> (std::floor (step * i));
        // At least one frame per peak, even when there are fewer frames than peaks: at a step of
        // 0.5, peaks 0 and 1 both read frame 0. The outer limit stops at the end, so an empty
        // sound reads nothing and its peaks stay 0.
        const auto to = std::min (n, std::max (static_cast<juce::int64> (std::floor (step * (i + 1))), from + 1));
        float peak = 0.0f;
        for (auto f = from; f < to; ++f)
            peak = std::max (peak, std::abs (frames[static_cast<std::size_t> (f)]));
        thumb.peaks[static_cast<std::size_t> (i)] = peak;
    }
    const float loudest = *std::max_element (thumb.peaks.begin(), thumb.peaks.end());
    // Silence is left flat, which also avoids dividing by zero.
    if (loudest > 0.0f)
        for (auto& p : thumb.peaks)
            p /= loudest;
    // The length of the frames given, which for the worker's thumbnails is at most the part
    // decoded under kThumbSeconds.
    thumb.seconds = sampleRate > 0.0 ? static_cast<double> (n) / sampleRate : 0.0;
    return thumb;
}

juce::String SampleLibrary::formatLength (double seconds)
{
    // Written as a negated test so that NaN gives empty text too, like zero and negative lengths.
    if (! (seconds > 0.0))
        return {};
    if (seconds >= 1.0)
        return juce::String (seconds, 2) + " s";
    return juce::String (juce::roundToInt (seconds * 1000.0)) + " ms";
}

juce::String SampleLibrary::formatWholeLength (double seconds)
{
    constexpr double kMinute = 60.0;
    // Below a minute the short form is used. The negated comparison sends NaN the same way.
    if (! (seconds >= kMinute) || ! std::isfinite (seconds))
        return formatLength (seconds);
    // In tenths first, so 59.96 s past a minute reads 1:00.0, never 0:60.0.
    const auto tenths = static_cast<juce::int64> (std::llround (seconds * 10.0));
    // A minute is 600 tenths. 83.46 s rounds to 835 tenths: 1 minute and 235 left, shown as
    // 1:23.5. The padding to four characters turns 5.0 into 05.0, so 65 s reads 1:05.0.
    const auto minutes = tenths / 600;
    const double rest = static_cast<double> (tenths % 600) / 10.0;
    return juce::String (minutes) + ":" + juce::String (rest, 1).paddedLeft ('0', 4);
}

juce::String SampleLibrary::shownInfo() const
{
    const int row = rowForKey (shownKey_);
    if (row < 0 || shownKey_.isEmpty())
        return {};
    juce::String info = entries_[static_cast<std::size_t> (row)].folderText;
    // Until a positive rate is known, only the folder is shown. A sound marked too long shows that
    // text in place of its length.
    if (shownRate_ > 0.0)
        info << "  " << juce::String (shownRate_ / 1000.0, 1) << " kHz  " << (shownChannels_ > 1 ? "Stereo" : "Mono") << "  "
             << (shownTooLong_.isNotEmpty() ? shownTooLong_ : formatWholeLength (shownSeconds_));
    return info;
}

// A key is queued once: requested_ covers the time until the result arrives, thumbs_ the time
// after. Neither set is trimmed here, so a key must leave both before it can be asked for again.
void SampleLibrary::requestThumb (const Entry& entry)
{
    if (thumbs_.count (entry.key) != 0 || requested_.count (entry.key) != 0)
        return;
    requested_.insert (entry.key);
    worker_->ask (entry.file, entry.key);
}

void SampleLibrary::thumbReady (const juce::String& key, Thumb thumb)
{
    thumbs_[key] = std::move (thumb);
    repaintRowsWithKey (key);
}

// One preview is awaited at a time. A new request replaces the callback of the previous one, whose
// result is then turned away by its generation. A null argument leaves the current request alone.
void SampleLibrary::decodePreview (PreviewDecode decode, PreviewReady ready)
{
    if (decode == nullptr || ready == nullptr)
        return;
    previewReady_ = std::move (ready);
    worker_->askPreview (std::move (decode));
}

void SampleLibrary::previewDecoded (int generation, sample_file::Decoded decoded)
{
    if (previewReady_ == nullptr || ! worker_->isLatestPreview (generation))
        return; // superseded or stopped while the result was on its way
    // The callback is moved out and the member cleared before the call, so a callback that asks
    // for another preview does not have its new request wiped on return.
    auto ready = std::move (previewReady_);
    previewReady_ = nullptr;
    stallTicks_ = 0;
    unheardTicks_ = 0;
    ready (std::move (decoded));
}

// Clearing the callback and raising the worker's generation together stop a running decode and
// turn away a result already posted.
void SampleLibrary::dropPreviewDecode()
{
    if (previewReady_ == nullptr)
        return;
    previewReady_ = nullptr;
    worker_->cancelPreview();
}

// Arrives through the message queue, after the worker's own check for a newer selection, so the
// key has to be compared once more here.
void SampleLibrary::detailReady (const juce::String& key, Detail detail)
{
    if (key != shownKey_)
        return; // a selection that has moved on
    shownPending_ = false;
    shownWave_ = std::move (detail.wave);
    shownRate_ = detail.sampleRate;
    shownChannels_ = detail.channels;
    shownSeconds_ = detail.seconds;
    shownTooLong_ = detail.tooLong;
    // However it came to be shown (a click, a rebuild, a return from
    // Favorites), a refused sound says so, not only when a preview tried it.
    if (detail.refusal.isNotEmpty())
        notice_ = notLoadedNotice (juce::File (key), detail.refusal);
    repaint (detailColumn_);
}

juce::String SampleLibrary::notLoadedNotice (const juce::File& file, const juce::String& reason)
{
    return file.getFileName() + " not loaded: " + reason;
}

juce::String SampleLibrary::lengthText (const juce::String& key) const
{
    const auto found = thumbs_.find (key);
    return found == thumbs_.end() ? juce::String() : formatLength (found->second.seconds);
}

// The pointer leads into thumbs_ and is good only while that entry stays there; null means no
// thumbnail has arrived.
const SampleLibrary::Thumb* SampleLibrary::thumbFor (const juce::String& key) const
{
    const auto found = thumbs_.find (key);
    return found == thumbs_.end() ? nullptr : &found->second;
}

// --- Worker ------------------------------------------------------------------

SampleLibrary::ThumbWorker::ThumbWorker (SampleLibrary& owner) : juce::Thread ("ZIB Sample Thumbs"), owner_ (&owner)
{
}

SampleLibrary::ThumbWorker::~ThumbWorker()
{
    // The decode checks for exit between chunks, so the join is short; the
    // thread is never killed, which could leave the lock or a reader half-done.
    signalThreadShouldExit();
    // Ends an idle wait at once; otherwise the join could take up to kWorkerIdleWaitMs longer.
    notify();
    waitForThreadToExit (-1);
}

// The thread is started by the first request rather than by the constructor. Callers release lock_
// first, so the woken thread can take it straight away.
void SampleLibrary::ThumbWorker::wake()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
    notify();
}

void SampleLibrary::ThumbWorker::ask (const juce::File& file, const juce::String& key)
{
    {
        const juce::ScopedLock sl (lock_);
        jobs_.push_back ({ file, key });
    }
    wake();
}

// There is a single preview slot: a newer request overwrites one still waiting, and the raised
// generation stops one already being decoded.
void SampleLibrary::ThumbWorker::askPreview (PreviewDecode decode)
{
    {
        const juce::ScopedLock sl (lock_);
        preview_ = std::move (decode);
        previewGeneration_.fetch_add (1, std::memory_order_acq_rel);
    }
    wake();
}

void SampleLibrary::ThumbWorker::cancelPreview()
{
    PreviewDecode dropped; // released outside the lock
    {
        const juce::ScopedLock sl (lock_);
        dropped = std::move (preview_);
        // A moved-from callable need not compare equal to null, and run() tests this slot for
        // null, so it is emptied explicitly.
        preview_ = nullptr;
        previewGeneration_.fetch_add (1, std::memory_order_acq_rel);
    }
}

// Like previews, selections have one slot and a generation of their own, so quick moves through
// the list leave only the last one to finish.
void SampleLibrary::ThumbWorker::askDetail (const juce::File& file, const juce::String& key)
{
    {
        const juce::ScopedLock sl (lock_);
        detail_ = Job { file, key };
        detailGeneration_.fetch_add (1, std::memory_order_release);
    }
    wake();
}

// Drops waiting thumbnails only. A decode in progress, the selection and the preview are
// untouched, and the dropped keys remain in the library's requested_.
void SampleLibrary::ThumbWorker::clear()
{
    const juce::ScopedLock sl (lock_);
    jobs_.clear();
}

// Counts waiting thumbnails; the one being decoded, the selection and the preview are not
// included.
int SampleLibrary::ThumbWorker::pendingJobs() const
{
    const juce::ScopedLock sl (lock_);
    return static_cast<int> (jobs_.size());
}

// Takes one piece of work per pass: a preview first, then the selection, then thumbnails. The lock
// is held only while taking it, never while decoding, so requests are not held up.
void SampleLibrary::ThumbWorker::run()
{
    while (! threadShouldExit())
    {
        Job job;
        PreviewDecode preview;
        bool have = false;
        bool isDetail = false;
        int generation = 0;
        {
            const juce::ScopedLock sl (lock_);
            if (preview_ != nullptr)
            {
                preview = std::move (preview_);
                preview_ = nullptr;
                // Read under the lock that guards the slot, so the number belongs to the request
                // just taken and not to a later one.
                generation = previewGeneration_.load (std::memory_order_acquire);
                have = true;
            }
            else if (detail_.has_value())
            {
                job = std::move (*detail_);
                detail_.reset();
                generation = detailGeneration_.load (std::memory_order_acquire);
                have = isDetail = true;
            }
            else if (! jobs_.empty())
            {
                job = std::move (jobs_.back()); // newest first: the rows the user looks at now
                jobs_.pop_back();
                have = true;
            }
        }
        if (! have)
        {
            wait (kWorkerIdleWaitMs);
            continue;
        }
        if (preview != nullptr)
            decodePreview (preview, generation);
        else if (isDetail)
            decodeDetail (job, generation);
        else
            decodeThumb (job);
    }
}

void SampleLibrary::ThumbWorker::decodeThumb (const Job& job)
{
    // A selection or preview asked for meanwhile goes first; this row waits
    // its turn again.
    bool yielded = false;
    // Polled during the decode. The slots are plain members, so they are looked at under the lock.
    const auto shouldStop = [this, &yielded]
    {
        if (threadShouldExit())
            return true;
        const juce::ScopedLock sl (lock_);
        yielded = detail_.has_value() || preview_ != nullptr;
        return yielded;
    };
    std::vector<float> frames;
    double rate = 0.0;
    Thumb thumb;
    if (decode (job.file, frames, rate, kThumbSeconds, shouldStop))
        thumb = SampleLibrary::makeThumb (frames, rate);
    if (threadShouldExit())
        return;
    if (yielded)
    {
        const juce::ScopedLock sl (lock_);
        // Goes to the back, the end run() takes from, so the interrupted row is next among the
        // thumbnails unless newer ones were added. Its decode starts over.
        jobs_.push_back (job);
        return;
    }
    frames = {};

    // A file that failed to decode still sends its empty thumb, so its key lands in thumbs_ and is
    // not queued again. The owner is tested when the call runs, as the library may be gone by
    // then.
    juce::MessageManager::callAsync ([owner = owner_, key = job.key, result = std::move (thumb)]() mutable
                                     {
                                         if (auto* library = owner.get())
                                             library->thumbReady (key, std::move (result));
                                     });
}

void SampleLibrary::ThumbWorker::decodeDetail (const Job& job, int generation)
{
    // The start of the sound for the wave, and its whole length: from the
    // file, or where only decoding tells (FLAC, Ogg Vorbis), by decoding on
    // up to the guard. A preview asked for meanwhile goes first; this
    // selection is then decoded again.
    const auto stale = [this, generation]
    { return threadShouldExit() || detailGeneration_.load (std::memory_order_acquire) != generation; };
    bool yielded = false;
    auto request = decodeRequest (kDetailSeconds);
    request.measureLength = true;
    // The atomic test comes first and needs no lock; the lock is taken only to see whether a
    // preview is waiting.
    request.shouldStop = [this, &stale, &yielded]
    {
        if (stale())
            return true;
        const juce::ScopedLock sl (lock_);
        yielded = preview_ != nullptr;
        return yielded;
    };
    const auto decoded = sample_file::decode (job.file, request);
    if (yielded)
    {
        const juce::ScopedLock sl (lock_);
        // Put back only if no newer selection has come in, which would otherwise be overwritten.
        // The generation is not raised, so the second attempt still counts as current.
        if (! detail_.has_value() && ! stale())
            detail_ = job;
        return;
    }
    if (stale())
        return; // the window is closing, or a newer selection is on its way

    // A refused sound is posted too, with its refusal text and no wave, so the library can show
    // the reason.
    Detail detail;
    detail.channels = decoded.channels;
    detail.refusal = decoded.refusal;
    if (decoded.ok() && ! decoded.samples.empty())
    {
        detail.wave = SampleWave::fromMono (decoded.samples.data(), static_cast<int> (decoded.samples.size()), decoded.sampleRate, stale);
        if (detail.wave == nullptr)
            return; // gone stale while it was summarised
        detail.sampleRate = decoded.sampleRate;
        // Uses the measured length of the file, since the samples hold only the part decoded under
        // kDetailSeconds.
        detail.seconds = static_cast<double> (decoded.framesInFile) / decoded.sampleRate;
        // Measured up to one frame past what a pad holds, so a longer sound
        // is told from one that fits exactly, whatever tells its length.
        if (decoded.framesInFile > sample_file::maxFramesAt (decoded.sampleRate))
            detail.tooLong = sample_file::tooLongAt (decoded.sampleRate);
    }
    juce::MessageManager::callAsync ([owner = owner_, key = job.key, result = std::move (detail)]() mutable
                                     {
                                         if (auto* library = owner.get())
                                             library->detailReady (key, std::move (result));
                                     });
}

// The generation is checked during the decode, after it, and again in previewDecoded, because a
// newer request can come in while the result is queued.
void SampleLibrary::ThumbWorker::decodePreview (const PreviewDecode& decode, int generation)
{
    const auto shouldStop = [this, generation]
    { return threadShouldExit() || previewGeneration_.load (std::memory_order_acquire) != generation; };
    auto decoded = decode (shouldStop);
    if (shouldStop())
        return; // the window is closing, or a newer preview is on its way
    juce::MessageManager::callAsync ([owner = owner_, generation, result = std::move (decoded)]() mutable
                                     {
                                         if (auto* library = owner.get())
                                             library->previewDecoded (generation, std::move (result));
                                     });
}
} // namespace zib::ui
