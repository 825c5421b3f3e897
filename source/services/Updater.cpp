/*
 * Looks for a newer release, downloads it, checks it against a signed reply and installs it.
 * startCheck runs the request and the download on a detached worker, which uses copies and shared
 * state and posts its results to the message thread, where apply turns them into the updater's
 * state. From the ready state, installAndQuit first backs up the settings, then starts an
 * installer, swaps unpacked files into place or reveals the package. Settings live in a JSON file
 * that is read anew whenever a value is needed. SharedUpdater lets several windows use one Updater
 * and passes its onChange on as change messages.
 */
#include "services/Updater.h"

#include "ui/theme/JsonReading.h"

#include <juce_events/juce_events.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace zib::update
{
namespace
{
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kChunkBytes = 65536;
// Larger files are left out of a settings backup, and leaving them out does not count as a
// failure.
constexpr juce::int64 kMaxBackupFileBytes = 64 * 1024 * 1024;
// How long the updater's destructor waits for a stopped download to end; the
// download looks at the stop every 50 ms.
constexpr int kWorkerEndWaitMs = 3000;

bool sodiumReady()
{
    // A static local is initialised once even when several threads get here together, which
    // matters because hashing runs on the worker as well. sodium_init gives 1 when the library was
    // already set up, so just a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Cancels a web stream when its deadline passes or the owner asks it to stop,
// so neither a slow connection nor a server that trickles bytes can hold the
// calling thread for longer.
class StreamDeadline
{
public:
    // The watcher keeps a reference to the stream, so the stream has to outlive this object:
    // declare the deadline after it, as both users below do. With a null stop, time is the sole
    // limit.
    StreamDeadline (juce::WebInputStream& stream, int milliseconds, const std::atomic<bool>* stop = nullptr)
        : watcher_ ([this, &stream, milliseconds, stop]
                    {
                        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
                        std::unique_lock<std::mutex> lock (mutex_);
                        while (! done_)
                        {
                            const bool stopped = stop != nullptr && stop->load (std::memory_order_acquire);
                            if (stopped || std::chrono::steady_clock::now() >= end)
                            {
                                // Set before the cancel, so that a caller whose read was just cut
                                // short finds expired() true. A stop request counts as an expiry
                                // too.
                                expired_.store (true, std::memory_order_release);
                                stream.cancel();
                                return;
                            }
                            // Sleeps for the shorter of the time left and one poll interval: 50 ms
                            // with 30 seconds to go, 20 ms with 20 ms to go. The destructor's
                            // notify ends the sleep early.
                            wake_.wait_for (lock, std::min<std::chrono::steady_clock::duration> (
                                                      end - std::chrono::steady_clock::now(), kStopPoll));
                        }
                    })
    {
    }

    ~StreamDeadline()
    {
        {
            // done_ changes under the mutex, so the change cannot slip in between the watcher's
            // test and its wait and be missed. After the join the watcher no longer touches the
            // stream.
            const std::lock_guard<std::mutex> lock (mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }

    bool expired() const noexcept { return expired_.load (std::memory_order_acquire); }

private:
    static constexpr std::chrono::milliseconds kStopPoll { 50 };

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> expired_ { false };
    // Has to stay the last member: the thread starts during construction and uses the members
    // above straight away.
    std::thread watcher_;
};

// The top-level name "invalid" is reserved and does not resolve, so such an address, like one
// without a host, is given up before any connection is tried.
bool isUnresolvableHost (const juce::URL& url)
{
    const auto host = url.getDomain().toLowerCase();
    return host.isEmpty() || host == "invalid" || host.endsWith (".invalid");
}

// An all-zero key stands for "no key set": the constructor then looks in the settings, and
// verifySignedBlock refuses each block.
bool isAllZero (const PublicKey& key)
{
    for (auto b : key)
        if (b != 0)
            return false;
    return true;
}

// Text that is not exactly 64 hex digits gives the all-zero key, so a damaged setting counts as no
// key. Each byte takes two digits: byte 3 comes from characters 6 and 7.
PublicKey keyFromHex (const juce::String& hex)
{
    PublicKey key {};
    const auto text = hex.trim();
    if (text.length() != 64 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t> (text.substring (static_cast<int> (i) * 2, static_cast<int> (i) * 2 + 2)
                                                .getHexValue32());
    return key;
}

juce::String stringOf (const juce::var& object, const char* key) { return zib::ui::json::stringOf (object, key); }

// A stored time in seconds; 0 (never) for anything but a number in range.
std::int64_t secondsOf (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);
    // Not-a-number, infinities and values beyond the limit become 0, because converting them to an
    // integer is undefined.
    const double seconds = value.isDouble() ? static_cast<double> (value) : 0.0;
    constexpr double kLimit = 9.0e18;   // inside the 64-bit range
    return std::isfinite (seconds) && std::abs (seconds) < kLimit ? static_cast<std::int64_t> (seconds) : 0;
}

// Makes a folder that only this user can enter; an existing one is narrowed.
bool makePrivateFolder (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;
    // Applied to a folder that was there before as well, since createDirectory succeeds for it
    // too.
    return ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0;
}

juce::File makePrivateTempFolder()
{
    // mkdtemp overwrites the six X in place, hence the mutable std::string. It creates the folder
    // with access for its owner alone. On failure the empty File leaves the download folder unset,
    // and the next check tries again.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("zib-updates-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}

juce::String packageNameFor (const juce::String& url)
{
    // An address ending in "/files/App%202.zip?k=1" gives "App 2.zip". Escapes are decoded before
    // createLegalFileName, so that a slash written as %2F is removed as well and the name stays a
    // single path part.
    auto name = url.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    name = juce::File::createLegalFileName (juce::URL::removeEscapeChars (name));
    // "." and ".." are legal names but not files of their own.
    if (name.isEmpty() || name == "." || name == "..")
        name = "ZIB Update";
    return name;
}

// Copies what it can and reports at the end whether all of it worked. Hidden entries and links are
// left out, and so is skip: the backups folder lies by default inside a folder that is backed up,
// and copying it would take in earlier backups and the one being written.
bool copyTree (const juce::File& source, const juce::File& destination, const juce::File& skip)
{
    if (! destination.createDirectory())
        return false;

    bool ok = true;
    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*",
                                                            juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        if (entry.isHidden() || file == skip || file.isSymbolicLink())
            continue;
        const auto target = destination.getChildFile (file.getFileName());
        if (entry.isDirectory())
            ok = copyTree (file, target, skip) && ok;
        else if (entry.getFileSize() <= kMaxBackupFileBytes)
            ok = file.copyFileTo (target) && ok;
    }
    return ok;
}

// An entry that is a link, absolute, or climbs out of the folder it is
// unpacked into makes the whole archive untrusted.
bool archiveIsSafe (const juce::ZipFile& zip)
{
    // An archive without entries passes this loop, so the caller tests for that itself.
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || entry->isSymbolicLink)
            return false;
        // Backslashes count as separators, so "a\..\b" splits into "a", ".." and "b" and is
        // refused just like "a/../b". A colon is refused because it can name a drive. A name such
        // as "..x" passes, as whole parts are compared.
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        if (name.startsWithChar ('/') || name.containsChar (':'))
            return false;
        for (const auto& part : juce::StringArray::fromTokens (name, "/", ""))
            if (part == "..")
                return false;
    }
    return true;
}

// A folder as a status line shows it: "~/..." inside the user's home.
juce::String shownFolder (const juce::File& folder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (folder == home)
        return "~";
    if (folder.isAChildOf (home))
        return "~/" + folder.getRelativePathFrom (home);
    return folder.getFullPathName();
}

// Gives the first match the recursive walk meets, or an empty File. Names have to match exactly,
// including case, and links are not followed.
juce::File findNamed (const juce::File& root, const juce::String& name, int whatToFind)
{
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", whatToFind,
                                                            juce::File::FollowSymlinks::no))
        if (entry.getFile().getFileName() == name)
            return entry.getFile();
    return {};
}
} // namespace

// ---------------------------------------------------------------------------
// Transport and reply

Transport httpTransport (const juce::String& baseAddress, int deadlineMs, juce::int64 maxReplyBytes)
{
    // Everything is captured by value, since the worker may still call this after the Updater is
    // gone. Whatever goes wrong, the caller gets a default HttpResponse.
    return [baseAddress, deadlineMs, maxReplyBytes] (const juce::String& method, const juce::String& path,
                                                     const juce::var& body) -> HttpResponse
    {
        juce::URL url (baseAddress + path);
        if (isUnresolvableHost (url))
            return {};
        const bool hasBody = ! body.isVoid();
        if (hasBody)
            url = url.withPOSTData (juce::JSON::toString (body, true));

        juce::WebInputStream stream (url, hasBody);
        // No redirect is followed, so a reply has to come from the configured address itself.
        stream.withCustomRequestCommand (method)
            .withExtraHeaders ("Content-Type: application/json")
            .withConnectionTimeout (kCheckTimeoutMs)
            .withNumRedirectsToFollow (0);

        // Lives until the lambda returns, so connecting and reading the body share the one time
        // limit.
        const StreamDeadline deadline (stream, deadlineMs);
        if (! stream.connect (nullptr) || deadline.expired())
            return {};

        HttpResponse response;
        response.status = stream.getStatusCode();
        juce::MemoryOutputStream text;
        char buffer[4096];
        for (;;)
        {
            const int n = stream.read (buffer, static_cast<int> (sizeof (buffer)));
            if (n <= 0)
                break;
            text.write (buffer, static_cast<size_t> (n));
            // Tested after each chunk, so at most one buffer more than the limit is held in
            // memory. A reply that is too long is dropped whole, not cut.
            if (static_cast<juce::int64> (text.getDataSize()) > maxReplyBytes)
                return {};
        }
        // The transport's own low-speed abort ends the body like a normal end
        // does; only the error tells a cut-off reply from a whole one.
        if (deadline.expired() || stream.isError())
            return {};
        response.json = zib::ui::json::parse (static_cast<const char*> (text.getData()), text.getDataSize(),
                                              maxReplyBytes);
        return response;
    };
}

// Reads the URL variant of base64 without padding, so "=" fails like any other foreign character.
// After a false result, out may hold part of the bytes and must not be used.
bool decodeBase64Url (const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();
    juce::MemoryOutputStream bytes (out, false);
    std::uint32_t bits = 0;
    int count = 0;
    for (auto c : text)
    {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = static_cast<int> (c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = static_cast<int> (c - 'a') + 26;
        else if (c >= '0' && c <= '9')
            value = static_cast<int> (c - '0') + 52;
        else if (c == '-')
            value = 62;
        else if (c == '_')
            value = 63;
        else
            return false;

        // count says how many low bits are not yet written; older bits drop out at the top of the
        // word. For "TQ", T is 19 and Q is 16: the two make 12 bits, 1232, and 1232 >> 4 writes
        // byte 77, "M". The four bits left over are ignored.
        bits = (bits << 6) | static_cast<std::uint32_t> (value);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            bytes.writeByte (static_cast<char> ((bits >> count) & 0xff));
        }
    }
    // The stream may have grown the block beyond what was written. Flushing trims it to the real
    // size, which the signature's length check relies on.
    bytes.flush();
    return true;
}

juce::var verifySignedBlock (const juce::String& text, const PublicKey& key)
{
    // A block is two base64url texts with a single dot between them, the payload first and its
    // signature second. Anything else, or a failed check further down, gives a void var; the
    // payload is returned only after its signature matched.
    const auto block = text.trim();
    const int dot = block.indexOfChar ('.');
    if (dot <= 0 || block.indexOfChar (dot + 1, '.') >= 0)
        return {};

    const auto payloadText = block.substring (0, dot);
    juce::MemoryBlock signature, payload;
    // The length has to be right before verification, because libsodium reads exactly
    // crypto_sign_BYTES from the pointer.
    if (! decodeBase64Url (block.substring (dot + 1), signature) || signature.getSize() != crypto_sign_BYTES)
        return {};
    if (! decodeBase64Url (payloadText, payload))
        return {};

    if (! sodiumReady() || isAllZero (key))
        return {};
    // The signature covers the payload's base64 text as received, not the decoded bytes, so the
    // text must reach this call unchanged.
    const auto signedText = payloadText.toStdString();
    if (crypto_sign_verify_detached (static_cast<const unsigned char*> (signature.getData()),
                                     reinterpret_cast<const unsigned char*> (signedText.data()),
                                     signedText.size(), key.data())
        != 0)
        return {};

    const auto parsed = zib::ui::json::parse (static_cast<const char*> (payload.getData()), payload.getSize());
    // "v" has to be the number 1; a boolean true or the text "1" is refused.
    const auto& version = parsed["v"];
    const bool numeric = version.isInt() || version.isInt64() || version.isDouble();
    if (! zib::ui::json::isObject (parsed) || ! numeric || static_cast<double> (version) != 1.0)
        return {};
    return parsed;
}

// ok means merely that the reply names a latest version. If the signed block does not confirm the
// package, version and notes are kept for display while url and sha512 are emptied, and download
// then refuses to start.
UpdateInfo parseUpdate (const juce::var& reply, const PublicKey& key, const juce::String& ownProduct)
{
    UpdateInfo info;
    if (! zib::ui::json::isObject (reply) || ! reply["latest"].isString() || reply["latest"].toString().isEmpty())
        return info;

    info.ok = true;
    info.latest = reply["latest"].toString();
    info.minSupported = stringOf (reply, "min_supported");
    info.notes = stringOf (reply, "notes");
    info.url = stringOf (reply, "url");
    info.sha512 = stringOf (reply, "sha512");
    info.updateAvailable = static_cast<bool> (reply["update_available"]);
    info.required = static_cast<bool> (reply["required"]);

    // With neither an address nor a hash there is no package to confirm.
    if (info.url.isEmpty() && info.sha512.isEmpty())
        return info;

    // The reply's product must be ours too: a block signed for a sibling
    // product would otherwise install that product's package.
    const auto payload = verifySignedBlock (stringOf (reply, "signed"), key);
    const auto product = stringOf (reply, "product");
    // The fields that decide what gets installed must equal those in the signed payload, so a
    // validly signed block for another release does not pass either. The hash may differ in case,
    // as hex digits can be written both ways.
    const bool confirmed = zib::ui::json::isObject (payload) && stringOf (payload, "kind") == "update"
                           && stringOf (payload, "product") == product && product == ownProduct
                           && stringOf (payload, "latest") == info.latest && stringOf (payload, "url") == info.url
                           && stringOf (payload, "sha512").equalsIgnoreCase (info.sha512);
    if (! confirmed)
    {
        info.url.clear();
        info.sha512.clear();
    }
    return info;
}

// Compares part by part as numbers: "1.10" is newer than "1.9" because 10 > 9, and "1.2" equals
// "1.2.0" because a missing part counts as 0. If either text is malformed, such as "1..2" or
// "1.2b", the answer is false and no update is offered.
bool isNewerVersion (const juce::String& a, const juce::String& b)
{
    const auto parts = [] (const juce::String& v, juce::Array<int>& out)
    {
        if (v.isEmpty() || ! v.containsOnly ("0123456789."))
            return false;
        for (const auto& token : juce::StringArray::fromTokens (v, ".", ""))
        {
            // Nine digits are the most that surely fit an int: 999999999 is below 2147483647,
            // while ten digits could overflow.
            if (token.isEmpty() || token.length() > 9)
                return false;
            out.add (token.getIntValue());
        }
        return true;
    };
    juce::Array<int> x, y;
    if (! parts (a, x) || ! parts (b, y))
        return false;
    for (int i = 0; i < std::max (x.size(), y.size()); ++i)
    {
        const int l = x[i], r = y[i];   // juce::Array gives 0 past the end
        if (l != r)
            return l > r;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Updater: settings and the check

struct Updater::Result
{
    // A check posts either checkEnded alone or downloadStarted followed by downloadEnded. The
    // file, error and ok fields carry a meaning with downloadEnded only.
    enum class Kind
    {
        downloadStarted,
        downloadEnded,
        checkEnded
    };
    Kind kind;
    UpdateInfo info;
    juce::File file;
    juce::String error;
    bool ok = false;
};

juce::File Updater::zibsDataDirectory()
{
    // On macOS JUCE gives ~/Library here, hence the extra "Application Support"; the other
    // platforms get the same subfolder.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("ZIB Labs");
}

// The stop flag, the progress and the worker's end record sit behind shared pointers because the
// detached worker keeps using them and can outlast this object.
Updater::Updater (Options options)
    : options_ (std::move (options)),
      progress_ (std::make_shared<std::atomic<float>> (0.0f)),
      checking_ (std::make_shared<std::atomic<bool>> (false)),
      alive_ (std::make_shared<bool> (true)),
      stop_ (std::make_shared<std::atomic<bool>> (false)),
      workerEnd_ (std::make_shared<WorkerEnd>())
{
    if (options_.os.isEmpty())
    {
#if JUCE_MAC
        options_.os = "mac";
#elif JUCE_WINDOWS
        options_.os = "win";
#else
        options_.os = "linux";
#endif
    }
    if (options_.settingsFile == juce::File())
        options_.settingsFile = zibsDataDirectory().getChildFile ("Updates.json");
    if (options_.backupsFolder == juce::File())
        options_.backupsFolder = zibsDataDirectory().getChildFile ("Backups");

    const auto settings = readSettings();
    // An address in the options wins, then the one in the settings, then the built-in default. The
    // key follows the same order without a built-in fallback. The transport is made last, since it
    // captures the final address.
    if (options_.serverAddress.isEmpty())
        options_.serverAddress = stringOf (settings, "update_server");
    if (options_.serverAddress.isEmpty())
        options_.serverAddress = kDefaultServer;
    if (isAllZero (options_.publicKey))
        options_.publicKey = keyFromHex (stringOf (settings, "update_public_key"));
    if (! options_.transport)
        options_.transport = httpTransport (options_.serverAddress);
}

Updater::~Updater()
{
    *alive_ = false;
    // A download sees the stop within a moment and deletes its partial file;
    // waiting for that keeps the worker from outliving the plug-in's code
    // and the process from quitting under it. A check still waiting for the
    // server is not waited for: it removes the folder itself when it ends.
    stop_->store (true, std::memory_order_release);
    // running and ownerGone change under this mutex, so one side is sure to remove the private
    // folder. If the wait times out, the worker finds ownerGone set and deletes the folder in
    // finished(); if the worker has ended, the lines below do it, and finding the folder already
    // gone does no harm.
    std::unique_lock<std::mutex> lock (workerEnd_->mutex);
    workerEnd_->ownerGone = true;
    workerEnd_->ended.wait_for (lock, std::chrono::milliseconds (kWorkerEndWaitMs),
                                [this] { return ! workerEnd_->running; });
    if (! workerEnd_->running && madePrivateFolder_)
        options_.downloadFolder.deleteRecursively();
}

// The setters call getDynamicObject() on the result without a test, so this has to give an object
// even when the file is absent or unreadable.
juce::var Updater::readSettings() const
{
    return zib::ui::json::objectOrEmpty (zib::ui::json::parseFile (options_.settingsFile));
}

// Replaces the whole file. Callers therefore change one property of an object fresh from
// readSettings(); writing a newly built object would lose the other settings, including those of
// other products.
void Updater::writeSettings (const juce::var& settings) const
{
    options_.settingsFile.getParentDirectory().createDirectory();
    const auto text = juce::JSON::toString (settings, false, 15).replace ("\r\n", "\n");
    options_.settingsFile.replaceWithText (text, false, false, "\r\n");
}

bool Updater::checksEnabled() const
{
    const auto settings = readSettings();
    const auto& value = settings["checks_enabled"];
    // Missing, or of a type that says nothing (text, object, array): on.
    const bool said = value.isBool() || value.isInt() || value.isInt64() || value.isDouble();
    return said ? static_cast<bool> (value) : true;
}

void Updater::setChecksEnabled (bool enabled)
{
    auto settings = readSettings();
    settings.getDynamicObject()->setProperty ("checks_enabled", enabled);
    writeSettings (settings);
    if (onChange)
        onChange();
}

// Limits automatic checks to one a day. The time is stored per product, so products sharing the
// settings file do not use up each other's turn.
void Updater::checkIfDue()
{
    if (! checksEnabled())
        return;
    const std::int64_t now = options_.clock ? options_.clock() : juce::Time::currentTimeMillis() / 1000;
    const juce::Identifier key ("last_check_" + options_.product);
    auto settings = readSettings();
    const std::int64_t last = secondsOf (settings[key]);
    // Written so that no stored value can overflow the subtraction.
    if (last > now - kSecondsPerDay)
        return;
    // Stored first: a failed check waits for the next day.
    settings.getDynamicObject()->setProperty (key, static_cast<juce::int64> (now));
    writeSettings (settings);
    startCheck();
}

// Asked for by the user, so neither the switch nor the daily limit applies, and the stored time
// stays as it is.
void Updater::checkNow()
{
    startCheck();
}

void Updater::startCheck()
{
    // Takes the single slot for a check and its download; a second call meanwhile returns here.
    // apply frees the slot when the final result reaches the message thread, so each path below
    // has to post one.
    if (checking_->exchange (true, std::memory_order_acq_rel))
        return;

    // Made at the first check and used again by later ones, which lets download find a package it
    // already has. madePrivateFolder_ marks the folder as ours to delete; one given in the options
    // is left alone.
    if (options_.downloadFolder == juce::File())
    {
        options_.downloadFolder = makePrivateTempFolder();
        madePrivateFolder_ = options_.downloadFolder != juce::File();
    }

    {
        const std::lock_guard<std::mutex> lock (workerEnd_->mutex);
        // Set before the thread starts, so a destructor that runs right afterwards already knows
        // there is a worker to wait for.
        workerEnd_->running = true;
        workerEnd_->folderToRemove = madePrivateFolder_ ? options_.downloadFolder : juce::File();
    }

    std::weak_ptr<bool> alive = alive_;
    // Called on the worker, but "this" is not touched until the token has been checked on the
    // message thread. That holds as long as the updater is also destroyed on the message thread:
    // nothing can then come between the check and apply.
    auto post = [this, alive] (Result result)
    {
        juce::MessageManager::callAsync ([this, alive, result]
                                         {
                                             const auto token = alive.lock();
                                             if (token != nullptr && *token)
                                                 apply (result);
                                         });
    };

    // A detached std::thread: JUCE's launched thread deletes itself while the
    // launching call may still hold its start lock.
    auto work = [options = options_, progress = progress_, stop = stop_, end = workerEnd_, post]
    {
        // Has to be the worker's last act. It releases a destructor that is waiting, or removes
        // the folder if that destructor has given up. Notifying after the lock is released lets
        // the woken thread take the mutex at once.
        const auto finished = [&end]
        {
            {
                const std::lock_guard<std::mutex> lock (end->mutex);
                end->running = false;
                if (end->ownerGone && end->folderToRemove != juce::File())
                    end->folderToRemove.deleteRecursively();
            }
            end->ended.notify_all();
        };
        const auto path = "/v1/update?product=" + juce::URL::addEscapeChars (options.product, true)
                          + "&version=" + juce::URL::addEscapeChars (options.version, true)
                          + "&os=" + options.os;
        const auto response = options.transport ("GET", path, {});
        UpdateInfo info;
        if (response.status >= 200 && response.status <= 299)
        {
            info = parseUpdate (response.json, options.publicKey, options.product);
            // Depends on the status code alone, not on what the body held; statusText uses it to
            // tell "Up To Date" from an unreachable server.
            info.reached = true;
            // No replay of an older or the same release.
            if (! isNewerVersion (info.latest, options.version))
                info.updateAvailable = false;
        }

        if (info.ok && info.updateAvailable && ! stop->load (std::memory_order_acquire))
        {
            // Reset before downloadStarted is posted, so the status does not begin with the
            // percentage of an earlier download.
            progress->store (0.0f, std::memory_order_relaxed);
            post ({ Result::Kind::downloadStarted, info, {}, {}, false });
            juce::File file;
            juce::String error;
            const bool ok = download (options, info, file, error, *progress, stop.get());
            post ({ Result::Kind::downloadEnded, info, file, error, ok });
        }
        else
        {
            post ({ Result::Kind::checkEnded, info, {}, {}, false });
        }
        finished();
    };
    try
    {
        std::thread (std::move (work)).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the check ends as one that reached nothing.
        {
            const std::lock_guard<std::mutex> lock (workerEnd_->mutex);
            workerEnd_->running = false;
        }
        workerEnd_->ended.notify_all();
        // Posted like a worker's result and not applied directly, so the slot is freed and
        // onChange runs after this call has returned, as with any other check.
        post ({ Result::Kind::checkEnded, {}, {}, {}, false });
    }
}

// Runs on the message thread, one result at a time. downloadStarted leaves the check slot taken
// because the worker is still busy; either of the two endings frees it.
void Updater::apply (const Result& result)
{
    info_ = result.info;
    switch (result.kind)
    {
        case Result::Kind::downloadStarted:
            state_ = State::downloading;
            break;
        case Result::Kind::downloadEnded:
            // A failed download also forgets the file of an earlier one, so installAndQuit cannot
            // pick up a package that does not belong to info_.
            downloadedFile_ = result.ok ? result.file : juce::File();
            errorText_ = result.error;
            state_ = result.ok ? State::ready : State::failed;
            checking_->store (false, std::memory_order_release);
            break;
        case Result::Kind::checkEnded:
            state_ = State::idle;
            checkDone_ = true;
            checking_->store (false, std::memory_order_release);
            break;
    }
    if (onChange)
        onChange();
}

juce::String Updater::statusText() const
{
    switch (state_)
    {
        case State::idle:
            // The order matters: a running check hides the note about an installed update, and
            // that note hides the outcome of the last check. Before a first check has ended there
            // is nothing to say.
            if (isChecking())
                return "Checking";
            if (installedVersion_.isNotEmpty())
                return options_.isStandalone
                           ? "Plug-In " + installedVersion_ + " Installed, Restart Your DAW To Load It"
                           : "Update " + installedVersion_ + " Installed, Restart Your DAW To Load It";
            if (! checkDone_)
                return {};
            return info_.reached ? "Up To Date" : "Can't Reach The Update Server";
        case State::downloading:
            // Read straight from the worker's atomic, so a repaint shows the current value: 0.426
            // becomes "43%".
            return "Downloading " + juce::String (juce::roundToInt (progress_->load (std::memory_order_relaxed) * 100.0f))
                   + "%";
        case State::ready:
            // Tested before isPlugin, because pluginOptions() sets isPlugin for the standalone
            // program too.
            if (options_.isStandalone)
                return "Update " + info_.latest + " Ready To Install";
            return options_.isPlugin ? "Update " + info_.latest + " Ready, Close Your DAW To Install"
                                     : "Restart To Update To " + info_.latest;
        case State::failed:
            return errorText_;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Download

juce::String Updater::sha512Of (const juce::File& file)
{
    // Hashes in chunks, so a large package is not held in memory whole. A file that cannot be
    // opened gives an empty string; download has already refused an empty expected hash, so that
    // cannot count as a match.
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! sodiumReady())
        return {};
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init (&state);
    juce::HeapBlock<unsigned char> buffer (kChunkBytes);
    for (;;)
    {
        const int n = in.read (buffer.get(), kChunkBytes);
        if (n <= 0)
            break;
        crypto_hash_sha512_update (&state, buffer.get(), static_cast<unsigned long long> (n));
    }
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final (&state, digest);
    return juce::String::toHexString (digest, static_cast<int> (sizeof (digest)), 0).toLowerCase();
}

bool Updater::download (const Options& options, const UpdateInfo& info, juce::File& file, juce::String& error,
                        std::atomic<float>& progress, const std::atomic<bool>* stop)
{
    // Runs on the worker and therefore gets all it needs as arguments instead of reading members.
    // file is set on success alone, and each failing path sets error.
    file = juce::File();
    if (info.url.isEmpty() || info.sha512.isEmpty())
    {
        error = "No Download For This Computer";
        return false;
    }

    if (! makePrivateFolder (options.downloadFolder))
    {
        error = "Can't Save The Download";
        return false;
    }
    const auto package = options.downloadFolder.getChildFile (packageNameFor (info.url));
    // Kept beside the package, so that the final move is a rename within one folder.
    const auto partial = package.getSiblingFile (package.getFileName() + ".part");

    // A package left by an earlier check is used again without touching the network, provided its
    // hash still matches.
    if (package.existsAsFile() && sha512Of (package).equalsIgnoreCase (info.sha512))
    {
        file = package;
        progress.store (1.0f, std::memory_order_relaxed);
        return true;
    }

    juce::WebInputStream stream (juce::URL (info.url), false);
    stream.withConnectionTimeout (kDownloadTimeoutMs).withNumRedirectsToFollow (5);
    const bool reachable = ! isUnresolvableHost (juce::URL (info.url));
    // Also watches the stop flag, so the updater's destructor can break off a connect or read that
    // is under way.
    const StreamDeadline deadline (stream, std::max (options.downloadDeadlineMs, 1), stop);
    // Status 0 means that no HTTP reply came. Other codes are not sorted out here; the body of an
    // error page goes on to fail the hash check.
    if (! reachable || ! stream.connect (nullptr) || stream.isError() || stream.getStatusCode() == 0
        || deadline.expired())
    {
        error = "Can't Reach The Server";
        return false;
    }

    // FileOutputStream appends to an existing file, so the remains of an earlier attempt would end
    // up in front of the new data.
    partial.deleteFile();
    bool tooLarge = false;
    {
        // The enclosing block closes the file before it is hashed and moved.
        juce::FileOutputStream out (partial, 16384);
        if (! out.openedOk())
        {
            error = "Can't Save The Download";
            return false;
        }
        // The length is -1 when the server does not announce it; progress then stays at 0 until
        // the end.
        const auto total = stream.getTotalLength();
        juce::HeapBlock<char> buffer (kChunkBytes);
        juce::int64 read = 0;
        for (;;)
        {
            const int n = stream.read (buffer.get(), kChunkBytes);
            if (n <= 0)
                break;
            read += n;
            // Counts the bytes that really arrive, so the limit holds whatever length was
            // announced.
            if (read > options.maxPackageBytes)
            {
                tooLarge = true;
                break;
            }
            if (! out.write (buffer.get(), static_cast<size_t> (n)))
            {
                out.flush();
                partial.deleteFile();
                error = "Can't Save The Download";
                return false;
            }
            if (total > 0)
                progress.store (static_cast<float> (static_cast<double> (read) / static_cast<double> (total)),
                                std::memory_order_relaxed);
        }
        out.flush();
    }

    // A cut-off download (the deadline, the low-speed abort, or the updater
    // going away) is not damage.
    if (deadline.expired() || stream.isError())
    {
        partial.deleteFile();
        error = "Can't Reach The Server";
        return false;
    }
    // The size test comes first and spares hashing a file that is refused anyway. The hash is
    // taken from the file on disk, so data lost while writing is noticed as well.
    if (tooLarge || ! sha512Of (partial).equalsIgnoreCase (info.sha512))
    {
        partial.deleteFile();
        error = "Download Was Damaged, Try Again";
        return false;
    }
    package.deleteFile();
    // The package gets its final name after its hash has matched, so an interrupted run leaves at
    // most a ".part" file behind.
    if (! partial.moveFileTo (package))
    {
        partial.deleteFile();
        error = "Can't Save The Download";
        return false;
    }
    progress.store (1.0f, std::memory_order_relaxed);
    file = package;
    return true;
}

// ---------------------------------------------------------------------------
// Settings backup

juce::Array<juce::File> Updater::defaultSettingsFolders()
{
    juce::Array<juce::File> folders;
    const auto add = [&folders] (const juce::File& folder)
    {
        // Folders that do not exist are left out, and one reached through both roots is listed
        // once.
        if (folder.isDirectory() && ! folders.contains (folder))
            folders.add (folder);
    };
    add (zibsDataDirectory());
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (const auto& root : { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                              home.getChildFile ("Library/Application Support") })
        for (const auto* name : { "ZIB_Tessel", "ZIB_Velka", "ZIB_Cantorwell" })
            add (root.getChildFile (name));
    return folders;
}

// An empty File comes back both on failure and when there was nothing to copy. error alone tells
// the two apart, which is why installAndQuit tests it and not the result.
juce::File Updater::backupSettings (juce::String& error)
{
    const auto folders = options_.foldersToBackUp.isEmpty() ? defaultSettingsFolders() : options_.foldersToBackUp;
    const auto backups = options_.backupsFolder;
    // The time stamp leads, with the year first and fixed widths, so sorting by name sorts by age;
    // the clean-up at the end depends on that.
    const auto name = juce::File::createLegalFileName (juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M") + " "
                                                       + options_.appName + " " + options_.version);
    auto backup = backups.getChildFile (name);
    // A second backup within the same minute gets a name of its own instead of mixing with the
    // first.
    if (backup.exists())
        backup = backup.getNonexistentSibling (false);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    bool copied = false, ok = true;
    for (const auto& folder : folders)
    {
        if (! folder.isDirectory() || folder == backups || folder.isAChildOf (backups))
            continue;
        // The path below the home folder is kept, so folders of the same name from different
        // places do not merge. Outside the home folder the last name alone is used.
        const auto place = folder.isAChildOf (home) ? backup.getChildFile (folder.getRelativePathFrom (home))
                                                    : backup.getChildFile (folder.getFileName());
        ok = copyTree (folder, place, backups) && ok;
        copied = true;
    }

    if (! ok)
    {
        // A partial backup is removed, so it cannot be taken for a whole one or push out an older
        // complete one.
        backup.deleteRecursively();
        error = "Settings Backup Failed";
        return {};
    }
    if (! copied)
        return {};

    juce::Array<juce::File> existing;
    for (const auto& entry : juce::RangedDirectoryIterator (backups, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::no))
        existing.add (entry.getFile());
    std::sort (existing.begin(), existing.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() > b.getFileName(); });
    // Newest first, so what follows the first backupsToKeep entries is deleted: with 3 to keep and
    // 5 present, entries 3 and 4 go. The lower bound of 1 spares the newest even when the option
    // is 0 or negative.
    for (int i = std::max (options_.backupsToKeep, 1); i < existing.size(); ++i)
        existing.getReference (i).deleteRecursively();
    return backup;
}

// ---------------------------------------------------------------------------
// Installation

bool Updater::swapIntoPlace (const juce::File& newItem, const juce::File& target)
{
    // Moves the present item aside, moves the new one in and deletes the old one after that has
    // worked. Renaming also suits a running program on Linux, whose file can be renamed but not
    // written to. Remains of an earlier swap go first, as they would block the move.
    const auto old = target.getSiblingFile (target.getFileName() + ".old");
    old.deleteRecursively();
    if (target.exists() && ! target.moveFileTo (old))
        return false;
    if (newItem.exists() && newItem.moveFileTo (target))
    {
        old.deleteRecursively();
        return true;
    }
    // The new item did not get into place, so the previous one returns to its old name.
    if (old.exists())
        old.moveFileTo (target);
    return false;
}

juce::String Updater::installerArguments() const
{
    // Quoted because paths can contain spaces, and passed only for a custom folder; otherwise the
    // installer chooses the place itself.
    const auto folderPart = hasCustomVst3Folder() ? " /VST3DIR=\"" + vst3Folder().getFullPathName() + "\""
                                                  : juce::String();
    return (options_.isPlugin ? juce::String ("/SP-") : juce::String ("/SILENT /SP- /NOCANCEL /CLOSEAPPLICATIONS"))
           + folderPart;
}

// True means that an installer was started or, outside a plug-in, that an archive was installed.
// False can still be a success: a plug-in installed in place reports it through
// installedVersion(), and a package that was just revealed leaves the state at ready.
bool Updater::installAndQuit()
{
    if (state_ != State::ready)
        return false;
    // Gone since it was verified (cleaned away by hand): nothing can be
    // installed or shown, and a new check downloads it again.
    if (! downloadedFile_.existsAsFile())
        return failInstall ("Install Failed");

    juce::String error;
    // Comes before anything is replaced, and a failure stops the installation. Having no settings
    // to copy is not a failure.
    backupSettings (error);
    if (error.isNotEmpty())
        return failInstall (error);

    const auto extension = downloadedFile_.getFileExtension().toLowerCase();
    if (extension == ".zip" && options_.os == "linux")
        return installFromArchive();
    // failInstall returns false, so a failed start both sets the failed state and becomes this
    // function's result.
    if (extension == ".pkg" || extension == ".exe")
        return downloadedFile_.startAsProcess (extension == ".exe" ? installerArguments() : juce::String())
               || failInstall ("Install Failed");
    downloadedFile_.revealToUser();
    return false;
}

// Returns false so that callers can end with it in one statement. The package stays on disk, and a
// later check that finds its hash unchanged offers it again without a download.
bool Updater::failInstall (const juce::String& why)
{
    errorText_ = why;
    state_ = State::failed;
    if (onChange)
        onChange();
    return false;
}

bool Updater::installFromArchive()
{
    const auto fail = [this] { return failInstall ("Install Failed"); };

    const auto unpacked = options_.downloadFolder.getChildFile (
        juce::File::createLegalFileName ("unpacked-" + info_.latest));
    // Leftovers of an earlier attempt could otherwise be found by findNamed and installed.
    unpacked.deleteRecursively();
    {
        juce::ZipFile zip (downloadedFile_);
        // The order counts: the entries are examined before anything is written to disk. An
        // unreadable archive has no entries and fails at the first test.
        if (zip.getNumEntries() == 0 || ! archiveIsSafe (zip) || ! makePrivateFolder (unpacked)
            || zip.uncompressTo (unpacked, true).failed())
        {
            unpacked.deleteRecursively();
            return fail();
        }
    }

    bool installed = false, failed = false;
    const auto bundleName = options_.appName + ".vst3";
    const auto bundle = findNamed (unpacked, bundleName, juce::File::findDirectories);
    // In the default folder a bundle is replaced but not newly added, so someone without the
    // plug-in there does not get one unasked. A custom folder counts as a request: it is created
    // if needed and receives the bundle either way.
    const auto target = vst3Folder().getChildFile (bundleName);
    // What keeps the bundle from being installed, should nothing else be.
    juce::String missing;
    if (bundle == juce::File())
        missing = "No " + bundleName + " In The Update";
    else if (! target.exists() && ! hasCustomVst3Folder())
        missing = "No " + bundleName + " In " + shownFolder (target.getParentDirectory());
    else if (target.getParentDirectory().createDirectory() && swapIntoPlace (bundle, target))
        installed = true;
    else
        failed = true;

    // The application also replaces its own executable, but not after the bundle has failed. An
    // archive without the program is fine as long as the bundle was installed.
    if (! options_.isPlugin && ! failed)
    {
        const auto program = findNamed (unpacked, options_.appName, juce::File::findFiles);
        const auto running = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        if (program != juce::File())
        {
            // Each step needs the one before: the new file has to be in place and executable
            // before it can be started.
            if (swapIntoPlace (program, running) && running.setExecutePermission (true) && running.startAsProcess())
                installed = true;
            else
                failed = true;
        }
    }

    // The installed items were moved out of this folder, so deleting it does not touch them.
    unpacked.deleteRecursively();
    if (failed)
        return fail();
    if (! installed)
        return failInstall (missing); // nothing opened or installed: the update is no longer offered
    markInstalled();
    // A plug-in returns false although it succeeded, because the host keeps the old code loaded
    // and is not to be closed; the status asks for a restart of the DAW instead.
    return ! options_.isPlugin;
}

// Goes back to idle with installedVersion_ set, which is what statusText and the card use to
// report the installation. The archive has done its work and is deleted.
void Updater::markInstalled()
{
    downloadedFile_.deleteFile();
    downloadedFile_ = juce::File();
    installedVersion_ = info_.latest;
    // The bundle on disk is now that release: later checks compare against
    // it, so the same install is not offered again.
    options_.version = info_.latest;
    state_ = State::idle;
    checkDone_ = true;
    if (onChange)
        onChange();
}

// ---------------------------------------------------------------------------
// VST3 folder

bool Updater::offersVst3Folder() const
{
    // Also decides whether a stored path counts: where this is false, hasCustomVst3Folder is false
    // and the default folder is used.
    return options_.os != "mac" && options_.product != "cantorwell";
}

juce::File Updater::defaultVst3Folder() const
{
    if (options_.os == "mac")
        return juce::File ("/Library/Audio/Plug-Ins/VST3");
    if (options_.os == "win")
        return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
            .getChildFile ("Common Files")
            .getChildFile ("VST3");
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
}

bool Updater::hasCustomVst3Folder() const
{
    // A relative path is ignored like a missing one, since a juce::File needs an absolute path.
    const auto path = stringOf (readSettings(), "vst3_folder");
    return offersVst3Folder() && path.isNotEmpty() && juce::File::isAbsolutePath (path);
}

juce::File Updater::vst3Folder() const
{
    return hasCustomVst3Folder() ? juce::File (stringOf (readSettings(), "vst3_folder")) : defaultVst3Folder();
}

void Updater::setVst3Folder (const juce::File& folder)
{
    auto settings = readSettings();
    // Choosing the default folder stores an empty text, so it does not count as custom. That
    // matters for installFromArchive, which adds a bundle that was not there before to custom
    // folders only.
    const bool isDefault = folder == juce::File() || folder == defaultVst3Folder();
    settings.getDynamicObject()->setProperty ("vst3_folder", isDefault ? juce::String() : folder.getFullPathName());
    writeSettings (settings);
    if (onChange)
        onChange();
}

// ---------------------------------------------------------------------------
// The shared updater

SharedUpdater::SharedUpdater (Updater::Options options) : updater (std::move (options))
{
    // Change messages are delivered later on the message thread and merged, so several changes in
    // a row refresh each card once.
    updater.onChange = [this] { broadcaster.sendChangeMessage(); };
}

SharedUpdater::~SharedUpdater()
{
    // Cleared before the members are destroyed, so that nothing the updater still does can reach
    // the broadcaster.
    updater.onChange = nullptr;
}

Updater::Options SharedUpdater::pluginOptions()
{
    Updater::Options options;
    options.product = "velka";
    options.appName = "ZIB Velka";
#ifdef VELKA_VERSION_STRING
    options.version = VELKA_VERSION_STRING;
#else
    options.version = "1.0.0";
#endif
    // Set for the standalone program as well, so an archive replaces just the bundle and leaves
    // the running executable alone. isStandalone changes the wording of the status.
    options.isPlugin = true;
    options.isStandalone = juce::JUCEApplicationBase::isStandaloneApp();
    return options;
}

std::shared_ptr<SharedUpdater> SharedUpdater::acquire()
{
    // Message thread only, like the windows that hold it.
    static std::weak_ptr<SharedUpdater> registry;
    // The weak pointer does not keep the updater alive: it ends with its last holder, and the next
    // call makes a new one that starts without the earlier check's result.
    auto shared = registry.lock();
    if (shared == nullptr)
    {
        shared = std::make_shared<SharedUpdater> (pluginOptions());
        registry = shared;
    }
    return shared;
}
} // namespace zib::update
