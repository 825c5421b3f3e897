#pragma once

// The maker's sample pack: fetched from the pack server on a worker thread,
// unpacked into a private temporary folder, cleaned and moved into
// "Mossbank 1" under a target folder, which then becomes the workspace.
//
// Threads: SamplePackDownloader::run runs on the downloader's own thread;
// everything else (SamplePackInstaller included) is message-thread only.
// The installer polls the downloader from a timer, so nothing is handed back
// across threads but the progress, the status code and the succeeded flag,
// each read after (or atomically while) the thread runs.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zib::velka
{
inline constexpr const char* kSamplePackName = "ZIB Mossbank 1";
inline constexpr const char* kSamplePackArchive = "ZIB-Mossbank-1.zip";
inline constexpr const char* kSamplePackExtractFolder = "zib-sample-pack-extract";
inline constexpr const char* kSamplePackFolder = "Mossbank 1";
inline constexpr const char* kSamplePackVendorFolder = "ZIB";
inline constexpr const char* kSamplePackUrlVariable = "VELKA_SAMPLE_PACK_URL";
inline constexpr const char* kBuiltInSamplePackUrl = "https://packs.zib-labs.com/packs/ZIB-Mossbank-1.zip";

// VELKA_SAMPLE_PACK_URL when set and not empty, else the built-in address.
juce::String samplePackUrl();

// The default install target: the "ZIB" folder in the user's Music folder.
juce::File defaultSamplePackTarget();

// True for the sound files a pack must hold and a rescan loads: WAV, AIFF and
// FLAC (extension compared without regard to case), never a "._" file.
bool isPackSound (const juce::File& file);

// Streams one archive to a file on its own thread. cancel() ends the
// download promptly (the connection is aborted, the thread is never killed).
class SamplePackDownloader : private juce::Thread
{
public:
    static constexpr int kChunkBytes = 16384;
    static constexpr int kConnectTimeoutMs = 20000;
    // Far above the real pack; an endless or padded body stops here.
    static constexpr juce::int64 kMaxArchiveBytes = 512LL * 1024 * 1024;

    SamplePackDownloader (juce::URL url, juce::File target, int connectTimeoutMs = kConnectTimeoutMs,
                          juce::int64 maxBytes = kMaxArchiveBytes);
    // Cancels a running download and waits for its thread to end by itself.
    ~SamplePackDownloader() override;

    void start();
    // Asks the thread to stop and aborts the connection; returns at once.
    void cancel();
    bool isRunning() const { return isThreadRunning(); }
    bool wasCancelled() const noexcept { return cancelled_.load (std::memory_order_acquire); }

    // 0..1 while the total length is known, else -1 (an endless bar).
    double progress() const noexcept { return progress_.load (std::memory_order_relaxed); }

    // Read only after the thread has ended. Succeeded: the whole body (as
    // long as announced, the connection ended without an error) was written.
    bool succeeded() const noexcept { return succeeded_; }
    int statusCode() const noexcept { return statusCode_; }
    // The body was longer than the cap (nothing of it is kept).
    bool wasTooLarge() const noexcept { return tooLarge_; }

    // Runs the download on the calling thread (tests, and the thread's body).
    void run() override;

private:
    const juce::URL url_;
    const juce::File target_;
    const int connectTimeoutMs_;
    const juce::int64 maxBytes_;

    std::mutex streamMutex_;                  // guards stream_ against cancel() from the message thread
    juce::WebInputStream* stream_ = nullptr;

    std::atomic<bool> cancelled_ { false };
    std::atomic<double> progress_ { -1.0 };
    bool succeeded_ = false;
    bool tooLarge_ = false;
    int statusCode_ = 0;
};

// One installation: download, unpack, clean, move. Message thread only.
class SamplePackInstaller : private juce::Timer
{
public:
    enum class Outcome
    {
        installed,
        downloadFailed,
        notAPack,
        unzipFailed,
        noSounds
    };

    struct Result
    {
        Outcome outcome = Outcome::downloadFailed;
        juce::String message;     // empty when installed
        juce::File packFolder;    // "Mossbank 1" inside the target when installed
    };

    // Far above the real pack unpacked; a pack that would expand beyond it
    // (a zip bomb) is refused before anything is written, and unpacking stops
    // there should the entries understate their sizes.
    static constexpr juce::int64 kMaxUnpackedBytes = 1024LL * 1024 * 1024;

    struct Options
    {
        juce::URL url { samplePackUrl() };
        juce::File temporaryRoot;   // empty: TMPDIR, else /tmp
        int connectTimeoutMs = SamplePackDownloader::kConnectTimeoutMs;
        juce::int64 maxArchiveBytes = SamplePackDownloader::kMaxArchiveBytes;
        juce::int64 maxUnpackedBytes = kMaxUnpackedBytes;
    };

    SamplePackInstaller();
    explicit SamplePackInstaller (Options options);
    // A running download is cancelled (its thread ends by itself) and the
    // private folder removed; onFinished is not called.
    ~SamplePackInstaller() override;

    // Starts the download into a fresh private folder (mode 0700); onFinished
    // gets the result on the message thread once the download has ended and
    // the pack was installed or refused. False when one is already running.
    bool start (const juce::File& targetFolder, std::function<void (const Result&)> onFinished);
    void cancel();
    bool isRunning() const noexcept { return downloader_ != nullptr || failedToStart_; }
    // 0..1, or -1 while the length is unknown or nothing runs.
    double progress() const noexcept { return downloader_ != nullptr ? downloader_->progress() : -1.0; }

    // Called on the message thread when the download's progress moved.
    std::function<void (double)> onProgress;

    // Unpacks the archive into the folder extractFolder (which must not
    // exist yet or be empty), cleans it and moves the pack into "Mossbank 1"
    // under the target. Link entries and entries that would land outside the
    // folder refuse the whole pack. Deletes the archive and the extract folder.
    static Result installArchive (const juce::File& archive, const juce::File& extractFolder,
                                  const juce::File& targetFolder, juce::int64 maxUnpackedBytes = kMaxUnpackedBytes);

    static juce::String downloadFailedMessage (int statusCode);
    static juce::String tooLargeMessage (juce::int64 capBytes);

private:
    void timerCallback() override;
    void finish();
    void removeWorkFolder();

    Options options_;
    juce::File target_;
    juce::File workFolder_;
    std::unique_ptr<SamplePackDownloader> downloader_;
    std::function<void (const Result&)> onFinished_;
    double reported_ = -1.0;
    bool failedToStart_ = false;   // no private folder could be made
};
} // namespace zib::velka
