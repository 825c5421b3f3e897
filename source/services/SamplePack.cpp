/*
 * Downloads a zip archive on a worker thread, checks and unpacks it in a private folder, and moves
 * its contents into the pack folder under a target. The installer owns the downloader and polls it
 * from a timer; once the thread has ended, finish() reads its plain result fields and hands the
 * archive to installArchive(). There, names are checked before anything is written, stray macOS
 * files go before the pack root is sought, and items already installed are left alone. Cancelling
 * only asks the thread to stop, so the result still arrives through the timer.
 */
#include "services/SamplePack.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace zib::velka
{
namespace
{
constexpr const char* kMacResourceFolder = "__MACOSX";
constexpr const char* kUserAgent = "User-Agent: ZIB-Velka/1.0";

// macOS keeps metadata in such companions, and "._kick.wav" has a sound's extension without being
// a sound.
bool isAppleDouble (const juce::File& file) { return file.getFileName().startsWith ("._"); }

// A directory entry's own type, links not followed: a link to a folder must
// never be walked into or deleted through.
bool isLink (const juce::File& file)
{
    // lstat describes the link itself where stat would follow it. A path that does not exist makes
    // it fail, which counts as no link.
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

bool isRealFolder (const juce::File& file) { return ! isLink (file) && file.isDirectory(); }

juce::Array<juce::File> children (const juce::File& folder, int whatToFind)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToFind,
                                                            juce::File::FollowSymlinks::no))
        found.add (entry.getFile());
    return found;
}

// The list is complete before it is returned, so clean() can delete files without disturbing a
// running iteration. Links are listed but not entered.
juce::Array<juce::File> everythingBelow (const juce::File& folder)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        found.add (entry.getFile());
    return found;
}

// Both refusal() and unpackEntry() take the name from here, so the name that was checked is the
// one written: "Kicks\a.wav" becomes "Kicks/a.wav" for both.
juce::String entryName (const juce::ZipFile::ZipEntry& entry) { return entry.filename.replaceCharacter ('\\', '/'); }

// Why an entry may not be unpacked, empty when it may: a link could point
// anywhere, and an absolute name or a ".." step would land outside the folder.
juce::String refusal (const juce::ZipFile::ZipEntry& entry, const juce::File& folder)
{
    const auto name = entryName (entry);
    // Unix file type bits of the entry: 0xA is a symbolic link.
    if (entry.isSymbolicLink || ((entry.externalFileAttributes >> 28) & 0xf) == 0xA)
        return "the entry \"" + name + "\" is a link";
    bool escapes = name.startsWithChar ('/');
    // Whole steps are compared, so "a..b" passes while "a/../b" is refused even though it would
    // stay inside the folder.
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        escapes = escapes || part == "..";
    if (escapes || (name.isNotEmpty() && ! folder.getChildFile (name).isAChildOf (folder)))
        return "the entry \"" + name + "\" lies outside the pack";
    return {};
}

// The division drops the remainder: 536870912 bytes read "512 MB", and anything under 1048576
// bytes reads "0 MB".
juce::String sizeText (juce::int64 bytes) { return juce::String (bytes / (1024 * 1024)) + " MB"; }

juce::String tooLargeUnpacked (juce::int64 cap) { return "it would unpack to more than " + sizeText (cap); }

// Copies at most budget bytes; false (with budget spent) when the stream
// holds more, so an entry that understates its size cannot fill the disk.
bool copyWithin (juce::InputStream& in, juce::OutputStream& out, juce::int64& budget)
{
    juce::HeapBlock<char> buffer (SamplePackDownloader::kChunkBytes);
    for (;;)
    {
        const int got = in.read (buffer.get(), SamplePackDownloader::kChunkBytes);
        if (got <= 0)
            return true;
        // A chunk that does not fit is dropped whole: with 10000 bytes left and 16384 read, none
        // of the 16384 is written. Earlier chunks stay in the file until installArchive() deletes
        // the extract folder.
        if (got > budget)
        {
            budget = 0;
            return false;
        }
        budget -= got;
        if (! out.write (buffer.get(), static_cast<size_t> (got)))
            return true;   // reported through the stream's status
    }
}

// Writes one entry that refusal() let through, within the bytes left.
juce::Result unpackEntry (juce::ZipFile& zip, int index, const juce::File& folder, juce::int64& budget,
                          juce::int64 cap)
{
    const auto name = entryName (*zip.getEntry (index));
    // An empty name would resolve to the extract folder itself.
    if (name.isEmpty())
        return juce::Result::ok();
    const auto target = folder.getChildFile (name);

    // No link exists below the folder (none is ever created), so every
    // parent below it is a real folder.
    if (name.endsWithChar ('/'))
        return target.createDirectory();

    // An archive need not list a folder before the files in it, so the parents are made on demand.
    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return made;
    // FileOutputStream appends to an existing file, so a name that occurs twice must be deleted
    // first; the later entry then wins. The folder test comes first because deleteFile can remove
    // an empty folder. Deleting a file that is not there counts as success.
    if (target.isDirectory() || ! target.deleteFile())
        return juce::Result::fail ("could not write \"" + name + "\"");

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return juce::Result::fail ("could not read \"" + name + "\"");

    juce::FileOutputStream out (target);
    if (out.failedToOpen())
        return juce::Result::fail ("could not write \"" + name + "\"");
    if (! copyWithin (*in, out, budget))
        return juce::Result::fail (tooLargeUnpacked (cap));
    // Buffered bytes reach the disk only here, so the status must be read after the flush to catch
    // a full disk.
    out.flush();
    if (out.getStatus().failed())
        return juce::Result::fail ("could not write \"" + name + "\"");
    return juce::Result::ok();
}

// Has to run before findPackRoot(): a resource folder beside the one real pack folder would make
// two folders and stop the descent too early.
void clean (const juce::File& folder)
{
    const auto mac = folder.getChildFile (kMacResourceFolder);
    if (isRealFolder (mac))
        mac.deleteRecursively (false);
    else if (isLink (mac))
        mac.deleteFile();   // removes the link itself, never what it names

    for (const auto& file : everythingBelow (folder))
        if (isAppleDouble (file) && ! file.isDirectory())
            file.deleteFile();
}

// Steps down through folders that hold nothing but one real folder. With "Mossbank 1/kick.wav" in
// the archive, the extract folder has no files and one folder, so the search enters it, finds a
// file and returns "Mossbank 1". An empty folder is returned as it is.
juce::File findPackRoot (juce::File root)
{
    for (;;)
    {
        const auto files = children (root, juce::File::findFiles);
        const auto folders = children (root, juce::File::findDirectories);
        if (! files.isEmpty() || folders.size() != 1 || ! isRealFolder (folders.getFirst()))
            return root;
        root = folders.getFirst();
    }
}

// The extension alone is not enough: a link could point outside the pack, and a folder may be
// called "x.wav".
bool holdsSounds (const juce::File& root)
{
    for (const auto& file : everythingBelow (root))
        if (isPackSound (file) && ! isLink (file) && file.existsAsFile())
            return true;
    return false;
}

// Rename when both sit on one file system, else copy and delete (the
// temporary folder is often a separate file system from the target).
bool moveInto (const juce::File& item, const juce::File& destination)
{
    if (item.moveFileTo (destination))
        return true;
    if (! isRealFolder (item))
        return false;
    if (! item.copyDirectoryTo (destination))
    {
        // A half-made copy must not stay, because the next installation would find the name taken
        // and skip the item.
        destination.deleteRecursively (false);
        return false;
    }
    return item.deleteRecursively (false);
}

juce::File temporaryRoot (const juce::File& chosen)
{
    if (chosen != juce::File())
        return chosen;
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

// A fresh folder only this user can enter, under an unguessable name, so no
// other user of /tmp can plant or swap files in it.
juce::File makePrivateFolder (const juce::File& root)
{
    // mkdtemp creates the folder with mode 0700 and overwrites the six X characters in place, so
    // it needs a writable buffer, which afterwards holds the real name. The root must already
    // exist. An empty File tells start() that it failed.
    auto pattern = root.getChildFile ("zib-sample-pack-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}
} // namespace

juce::String samplePackUrl()
{
    const auto value = juce::SystemStats::getEnvironmentVariable (kSamplePackUrlVariable, {});
    return value.isNotEmpty() ? value : juce::String (kBuiltInSamplePackUrl);
}

juce::File defaultSamplePackTarget()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (kSamplePackVendorFolder);
}

bool isPackSound (const juce::File& file)
{
    if (isAppleDouble (file))
        return false;
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

// ---------------------------------------------------------------------------

SamplePackDownloader::SamplePackDownloader (juce::URL url, juce::File target, int connectTimeoutMs,
                                            juce::int64 maxBytes)
    : juce::Thread ("Sample pack download"), url_ (std::move (url)), target_ (std::move (target)),
      connectTimeoutMs_ (connectTimeoutMs), maxBytes_ (maxBytes)
{
}

// The thread uses this object's members, so the destructor has to outlast it; -1 waits without a
// time limit.
SamplePackDownloader::~SamplePackDownloader()
{
    cancel();
    waitForThreadToExit (-1);   // ends soon: its connection is aborted
}

void SamplePackDownloader::start()
{
    startThread();
}

void SamplePackDownloader::cancel()
{
    // The flag is set before the lock is taken, and run() tests it under the same lock before
    // publishing its stream. Either run() sees the flag and leaves, or this call finds the stream
    // and aborts it; no cancel falls between the two.
    cancelled_.store (true, std::memory_order_release);
    signalThreadShouldExit();
    const std::lock_guard<std::mutex> lock (streamMutex_);
    if (stream_ != nullptr)
        stream_->cancel();
}

// Each early return leaves succeeded_ false; only the last statement can set it. The installer
// tells the cases apart by the cancelled and too-large flags and the status code.
void SamplePackDownloader::run()
{
    juce::WebInputStream stream (url_, false);
    stream.withExtraHeaders (kUserAgent).withConnectionTimeout (connectTimeoutMs_);
    {
        const std::lock_guard<std::mutex> lock (streamMutex_);
        if (wasCancelled())
            return;
        stream_ = &stream;
    }
    // Declared after the stream, so it is destroyed first on every way out and clears the pointer
    // while the stream still exists. The lock makes it wait for a cancel() that is using the
    // pointer.
    struct Unpublish
    {
        SamplePackDownloader& owner;
        ~Unpublish()
        {
            const std::lock_guard<std::mutex> lock (owner.streamMutex_);
            owner.stream_ = nullptr;
        }
    } unpublish { *this };

    if (! stream.connect (nullptr) || wasCancelled())
        return;
    // Stored before the test so that a refusal such as 404 can be quoted in the message. It stays
    // 0 when no connection was made.
    statusCode_ = stream.getStatusCode();
    if (statusCode_ != 200)
        return;

    // A file left by an earlier run is replaced, never appended to.
    if (! target_.deleteFile())
        return;
    juce::FileOutputStream out (target_, kChunkBytes);
    if (out.failedToOpen())
        return;

    // The length is -1 when none was announced. That passes the cap test below, and the running
    // count in the loop then enforces the limit.
    const auto total = stream.getTotalLength();
    // A body announced or grown beyond the cap is dropped; the caller
    // deletes what was written.
    tooLarge_ = total > maxBytes_;
    if (tooLarge_)
        return;
    juce::HeapBlock<char> buffer (kChunkBytes);
    juce::int64 written = 0;
    while (! stream.isExhausted())
    {
        const auto got = stream.read (buffer.get(), kChunkBytes);
        if (got <= 0)
            break;
        // Tested before writing, so the file never grows past the cap.
        if (written + got > maxBytes_)
        {
            tooLarge_ = true;
            return;
        }
        if (! out.write (buffer.get(), static_cast<size_t> (got)))
            return;
        written += got;
        if (total > 0)
            progress_.store (juce::jlimit (0.0, 1.0, static_cast<double> (written) / static_cast<double> (total)),
                             std::memory_order_relaxed);
        if (threadShouldExit() || wasCancelled())
            return;
    }
    out.flush();
    // A body cut short by the network is a failed download, not a damaged
    // pack: the connection reported an error, or less came than announced.
    const bool whole = ! stream.isError() && (total < 0 || written == total);
    // With 1000 bytes announced and 900 written the download fails; with no announced length only
    // the stream's error state can show a cut.
    succeeded_ = whole && out.getStatus().wasOk() && ! wasCancelled();
}

// ---------------------------------------------------------------------------

SamplePackInstaller::SamplePackInstaller() : SamplePackInstaller (Options {}) {}

SamplePackInstaller::SamplePackInstaller (Options options) : options_ (std::move (options)) {}

SamplePackInstaller::~SamplePackInstaller()
{
    // The order matters: no callback may run during teardown, and the thread must have ended
    // before the folder it writes into is deleted.
    stopTimer();
    downloader_.reset();
    removeWorkFolder();
}

juce::String SamplePackInstaller::downloadFailedMessage (int statusCode)
{
    juce::String message ("The sample pack download failed.");
    // 0 means no answer came, and 200 would not explain a failure, so neither is quoted.
    if (statusCode != 0 && statusCode != 200)
        message << " The server answered " << statusCode << ".";
    return message;
}

juce::String SamplePackInstaller::tooLargeMessage (juce::int64 capBytes)
{
    return downloadFailedMessage (200) + " The download was larger than " + sizeText (capBytes) + ".";
}

bool SamplePackInstaller::start (const juce::File& targetFolder, std::function<void (const Result&)> onFinished)
{
    if (isRunning())
        return false;
    target_ = targetFolder;
    onFinished_ = std::move (onFinished);
    workFolder_ = makePrivateFolder (temporaryRoot (options_.temporaryRoot));
    if (workFolder_ == juce::File())
    {
        // Reported like a download that never began, from the timer, so the
        // caller always hears back later and never after this is gone.
        failedToStart_ = true;
        startTimer (1);
        return true;
    }
    downloader_ = std::make_unique<SamplePackDownloader> (options_.url, workFolder_.getChildFile (kSamplePackArchive),
                                                          options_.connectTimeoutMs, options_.maxArchiveBytes);
    // Equals the downloader's initial progress, so onProgress stays silent until a real fraction
    // is known.
    reported_ = -1.0;
    downloader_->start();
    startTimer (50);
    return true;
}

// Does not finish the installation itself: the timer notices the ended thread and reports the
// failure through onFinished.
void SamplePackInstaller::cancel()
{
    if (downloader_ != nullptr)
        downloader_->cancel();
}

void SamplePackInstaller::timerCallback()
{
    if (failedToStart_)
    {
        stopTimer();
        failedToStart_ = false;
        Result result;
        result.message = downloadFailedMessage (0);
        // Moving the callback out first means it runs once, and it may call start() again, as
        // nothing counts as running any more.
        if (auto done = std::move (onFinished_))
            done (result);
        return;
    }
    if (downloader_ == nullptr)
        return;
    if (const auto now = downloader_->progress(); now != reported_)
    {
        reported_ = now;
        if (onProgress)
            onProgress (now);
    }
    // The downloader's plain result fields may be read only after its thread has ended, so
    // finish() must wait for this.
    if (! downloader_->isRunning())
        finish();
}

// A cancel outranks the other results, even one that came after the last byte. Unpacking happens
// here on the message thread, which is busy until it is done.
void SamplePackInstaller::finish()
{
    stopTimer();
    const auto downloader = std::move (downloader_);
    Result result;
    if (downloader->wasTooLarge() && ! downloader->wasCancelled())
        result.message = tooLargeMessage (options_.maxArchiveBytes);
    else if (downloader->wasCancelled() || ! downloader->succeeded())
        result.message = downloadFailedMessage (downloader->statusCode());
    else
        result = installArchive (workFolder_.getChildFile (kSamplePackArchive),
                                 workFolder_.getChildFile (kSamplePackExtractFolder), target_,
                                 options_.maxUnpackedBytes);
    // Must come before the callback: a start() made from there sets a new work folder, which this
    // call would otherwise delete.
    removeWorkFolder();
    if (auto done = std::move (onFinished_))
        done (result);
}

void SamplePackInstaller::removeWorkFolder()
{
    if (workFolder_ != juce::File())
        workFolder_.deleteRecursively (false);
    workFolder_ = juce::File();
}

SamplePackInstaller::Result SamplePackInstaller::installArchive (const juce::File& archive,
                                                                 const juce::File& extractFolder,
                                                                 const juce::File& targetFolder,
                                                                 juce::int64 maxUnpackedBytes)
{
    Result result;
    // Failure exits go through this helper so that neither the archive nor partly unpacked files
    // remain.
    const auto fail = [&] (Outcome outcome, const juce::String& message) {
        archive.deleteFile();
        extractFolder.deleteRecursively (false);
        result.outcome = outcome;
        result.message = message;
        return result;
    };

    extractFolder.deleteRecursively (false);
    if (const auto made = extractFolder.createDirectory(); made.failed())
        return fail (Outcome::unzipFailed, "Could not unzip the sample pack: " + made.getErrorMessage());

    {
        juce::ZipFile zip (archive);
        // ZipFile has no separate open error; a file that is not a zip, such as an error page,
        // simply shows no entries.
        if (zip.getNumEntries() == 0)
            return fail (Outcome::notAPack, "The sample pack download was not a valid pack.");

        // Every name is checked before anything is written, so a refused pack
        // leaves no partial files behind either.
        juce::int64 declared = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            if (const auto why = refusal (*entry, extractFolder); why.isNotEmpty())
                return fail (Outcome::unzipFailed, "Could not unzip the sample pack: " + why);
            // A negative size counts as zero so that it cannot lower the sum. With a cap of 1024
            // MB, entries of 600 and 500 MB are refused at the second one.
            declared += std::max<juce::int64> (entry->uncompressedSize, 0);
            if (declared > maxUnpackedBytes)
                return fail (Outcome::unzipFailed,
                             "Could not unzip the sample pack: " + tooLargeUnpacked (maxUnpackedBytes));
        }
        // The declared sizes are only the archive's claim, so one budget shared by all entries
        // counts the bytes really written.
        auto budget = maxUnpackedBytes;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            if (const auto unpacked = unpackEntry (zip, i, extractFolder, budget, maxUnpackedBytes); unpacked.failed())
                return fail (Outcome::unzipFailed, "Could not unzip the sample pack: " + unpacked.getErrorMessage());
    }
    archive.deleteFile();

    clean (extractFolder);
    const auto root = findPackRoot (extractFolder);
    if (! holdsSounds (root))
        return fail (Outcome::noSounds, "The sample pack holds no sounds.");

    const auto pack = targetFolder.getChildFile (kSamplePackFolder);
    // createDirectory also succeeds on a link to an existing folder, hence the separate link test,
    // which keeps the pack from landing elsewhere.
    if (const auto made = pack.createDirectory(); made.failed() || isLink (pack))
        return fail (Outcome::unzipFailed, "Could not unzip the sample pack: cannot create " + pack.getFullPathName());

    // Items of an earlier installation stay; their new copies go with the
    // extract folder.
    for (const auto& item : children (root, juce::File::findFilesAndDirectories))
    {
        const auto destination = pack.getChildFile (item.getFileName());
        // exists() follows links and reports a dangling one as absent, so links are tested too.
        // The skip covers a whole top-level item: an existing "Kicks" folder gets no new files
        // merged into it.
        if (destination.exists() || isLink (destination))
            continue;
        moveInto (item, destination);
    }
    extractFolder.deleteRecursively (false);
    result.outcome = Outcome::installed;
    result.packFolder = pack;
    return result;
}
} // namespace zib::velka
