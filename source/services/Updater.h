#pragma once

// The self-updater. It asks the update server at most once a day whether a
// newer release exists, trusts a package's address and checksum only when a
// block signed with the maker's Ed25519 key confirms them, downloads and
// verifies the package by SHA-512, backs up the user's settings and installs.
// One updater serves every window of the process.
//
// Threads: everything is message-thread only, except `download` and
// `sha512Of`, which the check's worker thread runs. The worker works on its
// own copies and reaches the updater only through posted calls guarded by the
// alive token.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace zib::update
{
struct HttpResponse
{
    int status = 0;   // 0: no connection was made
    juce::var json;   // the parsed body; void when there was none
};

// (method, path, JSON body) -> response.
using Transport = std::function<HttpResponse (const juce::String& method, const juce::String& path,
                                              const juce::var& body)>;

using PublicKey = std::array<std::uint8_t, 32>;

struct UpdateInfo
{
    bool ok = false;        // the reply carried a non-empty "latest"
    bool reached = false;   // the server answered 200..299
    juce::String latest;
    juce::String minSupported;
    juce::String notes;
    juce::String url;       // only when the signed block confirms it
    juce::String sha512;    // only when the signed block confirms it
    bool updateAvailable = false;
    bool required = false;
};

// Built-in defaults of the two trust settings. The address can never resolve
// and the all-zero key verifies nothing, so a build that nobody configured
// never updates.
inline constexpr const char* kDefaultServer = "https://updates.zib-labs.invalid";
// The connection time-out of a check. The network layer also aborts a
// reply that arrives slower than 100 bytes a second for this long.
inline constexpr int kCheckTimeoutMs = 10000;
// A whole check ends by then: later than the low-speed abort, so a stalled
// reply is ended by that abort and one that trickles just above it by this.
inline constexpr int kCheckDeadlineMs = 3 * kCheckTimeoutMs;
inline constexpr int kDownloadTimeoutMs = 15000;

// The transport of the plug-in: HTTP(S) requests to base + path. Every
// request ends by deadlineMs (a server that trickles cannot hold it); a reply
// cut off by either limit or longer than maxReplyBytes counts as no reply.
// Hosts under ".invalid" are refused without a lookup.
Transport httpTransport (const juce::String& baseAddress, int deadlineMs = kCheckDeadlineMs,
                         juce::int64 maxReplyBytes = 1 << 20);

// Parses a reply. url and sha512 are kept only when the signed block agrees
// with the reply and names this updater's own product.
UpdateInfo parseUpdate (const juce::var& reply, const PublicKey& key, const juce::String& ownProduct);

// The payload of a signed block "base64url(payload).base64url(signature)",
// or void when the block is malformed, the signature does not verify or the
// payload is not an object whose "v" is 1.
juce::var verifySignedBlock (const juce::String& text, const PublicKey& key);

// Strict base64url: A-Z a-z 0-9 - _ only; false on any other character.
bool decodeBase64Url (const juce::String& text, juce::MemoryBlock& out);

// True when dotted version a is newer than b ("1.10.0" > "1.9.2"); false
// when either holds anything but digits and dots.
bool isNewerVersion (const juce::String& a, const juce::String& b);

class Updater
{
public:
    enum class State
    {
        idle,
        downloading,
        ready,
        failed
    };

    struct Options
    {
        juce::String product;
        juce::String appName;
        juce::String version;
        juce::String os;              // "mac", "win" or "linux"; empty: this platform's
        Transport transport;          // empty: httpTransport to the server address
        juce::String serverAddress;   // empty: "update_server" of the settings, else kDefaultServer
        PublicKey publicKey {};       // all zero: "update_public_key" of the settings (hex), else zero
        juce::File settingsFile;      // empty: Updates.json in the maker's data folder
        juce::File downloadFolder;    // empty: a private folder (0700) made under /tmp
        std::function<std::int64_t()> clock;   // seconds; empty: the system clock
        bool isPlugin = false;
        bool isStandalone = false;    // the plug-in's own Standalone: no DAW to name
        juce::Array<juce::File> foldersToBackUp;   // empty: defaultSettingsFolders()
        juce::File backupsFolder;     // empty: "Backups" in the maker's data folder
        int backupsToKeep = 5;
        int downloadDeadlineMs = 10 * 60 * 1000;        // a whole download ends by then
        juce::int64 maxPackageBytes = 512 * 1024 * 1024; // a larger package is refused
    };

    explicit Updater (Options options);
    ~Updater();

    // Called on the message thread after every change of state or settings.
    std::function<void()> onChange;

    // The automatic check: at most once a day while checks are enabled.
    void checkIfDue();
    // A check at once; nothing while one runs.
    void checkNow();

    juce::String statusText() const;
    State state() const noexcept { return state_; }
    const UpdateInfo& info() const noexcept { return info_; }
    const juce::File& downloadedFile() const noexcept { return downloadedFile_; }
    const juce::String& errorText() const noexcept { return errorText_; }
    bool isChecking() const noexcept { return checking_->load (std::memory_order_acquire); }
    bool isPlugin() const noexcept { return options_.isPlugin; }
    // The version an install put in place while this process runs the old one.
    const juce::String& installedVersion() const noexcept { return installedVersion_; }
    const Options& options() const noexcept { return options_; }

    bool checksEnabled() const;
    void setChecksEnabled (bool enabled);

    // Downloads the announced package into the download folder and verifies
    // it; writes the package or the error text. Ends early, without a partial
    // file, when stop is set. Worker thread.
    static bool download (const Options& options, const UpdateInfo& info, juce::File& file,
                          juce::String& error, std::atomic<float>& progress,
                          const std::atomic<bool>* stop = nullptr);
    // 128 lower-case hex digits, or empty when the file cannot be read.
    static juce::String sha512Of (const juce::File& file);

    // Copies the settings folders into a dated folder in the backups folder
    // and keeps the newest backupsToKeep. Empty file when nothing was copied
    // or the backup failed (then error is set).
    juce::File backupSettings (juce::String& error);
    static juce::Array<juce::File> defaultSettingsFolders();

    // Backs up and installs the ready package. True when the installer or the
    // new program was started and the caller may quit. False otherwise: the
    // package was installed in place (installedVersion), shown in the file
    // browser (state still ready), or could not be installed (failed, with
    // what is missing as the status: the download itself, no bundle in the
    // update, no bundle where the plug-in is expected).
    bool installAndQuit();

    // Moves newItem to target, keeping target's old copy until the move
    // succeeded and putting it back when it did not.
    static bool swapIntoPlace (const juce::File& newItem, const juce::File& target);
    // The installer's command-line arguments for a Windows package.
    juce::String installerArguments() const;

    bool offersVst3Folder() const;
    juce::File defaultVst3Folder() const;
    bool hasCustomVst3Folder() const;
    juce::File vst3Folder() const;
    void setVst3Folder (const juce::File& folder);

    static juce::File zibsDataDirectory();

private:
    struct Result;

    void startCheck();
    void apply (const Result& result);
    juce::var readSettings() const;
    void writeSettings (const juce::var& settings) const;
    bool installFromArchive();
    // The state becomes failed with the text as its status; false.
    bool failInstall (const juce::String& why);
    void markInstalled();

    Options options_;
    State state_ = State::idle;
    UpdateInfo info_;
    juce::File downloadedFile_;
    juce::String errorText_;
    bool checkDone_ = false;
    juce::String installedVersion_;
    bool madePrivateFolder_ = false;
    std::shared_ptr<std::atomic<float>> progress_;
    std::shared_ptr<std::atomic<bool>> checking_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<std::atomic<bool>> stop_;   // set when the updater goes; read by the worker

    // Shared with the worker: whoever finishes last removes the private
    // download folder, so quitting mid-download leaves nothing behind.
    struct WorkerEnd
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
        bool ownerGone = false;
        juce::File folderToRemove;
    };
    std::shared_ptr<WorkerEnd> workerEnd_;

    JUCE_DECLARE_NON_COPYABLE (Updater)
};

// The one updater of the process and the broadcaster that relays its
// changes to every window's card. The first window acquires it, later
// windows share it, and it goes when the last window lets go.
struct SharedUpdater
{
    explicit SharedUpdater (Updater::Options options);
    ~SharedUpdater();

    juce::ChangeBroadcaster broadcaster;
    Updater updater;

    static std::shared_ptr<SharedUpdater> acquire();   // with the plug-in's options
    static Updater::Options pluginOptions();
};
} // namespace zib::update
