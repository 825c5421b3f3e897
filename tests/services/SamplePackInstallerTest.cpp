// The sample-pack installer end to end: a stand-in pack server on 127.0.0.1
// serves zips made here (crafted byte by byte where a real packer would not
// write such an entry), under a temporary HOME and TMPDIR.

#include "services/SamplePack.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace
{
using zib::velka::SamplePackInstaller;
using Outcome = SamplePackInstaller::Outcome;

// ---------------------------------------------------------------------------
// Zip archives, stored (not compressed), each entry with its Unix mode.

struct ZipEntry
{
    juce::String name;
    juce::String content;
    unsigned mode = 0100644;   // 0120777 makes a symbolic link whose target is the content
};

void put16 (juce::MemoryOutputStream& out, unsigned v) { out.writeShort (static_cast<short> (v & 0xffff)); }
void put32 (juce::MemoryOutputStream& out, unsigned v) { out.writeInt (static_cast<int> (v)); }

juce::MemoryBlock makeZip (const std::vector<ZipEntry>& entries)
{
    juce::MemoryOutputStream out, central;
    for (const auto& entry : entries)
    {
        const auto offset = static_cast<unsigned> (out.getPosition());
        const auto* data = entry.content.toRawUTF8();
        const auto size = static_cast<unsigned> (entry.content.getNumBytesAsUTF8());
        const auto crc = static_cast<unsigned> (crc32 (0, reinterpret_cast<const Bytef*> (data), size));
        const auto nameSize = static_cast<unsigned> (entry.name.getNumBytesAsUTF8());

        put32 (out, 0x04034b50); put16 (out, 20); put16 (out, 0); put16 (out, 0);
        put16 (out, 0); put16 (out, 0x21);
        put32 (out, crc); put32 (out, size); put32 (out, size); put16 (out, nameSize); put16 (out, 0);
        out.write (entry.name.toRawUTF8(), nameSize);
        out.write (data, size);

        put32 (central, 0x02014b50); put16 (central, 0x031e); put16 (central, 20); put16 (central, 0);
        put16 (central, 0); put16 (central, 0); put16 (central, 0x21);
        put32 (central, crc); put32 (central, size); put32 (central, size); put16 (central, nameSize);
        put16 (central, 0); put16 (central, 0); put16 (central, 0); put16 (central, 0);
        put32 (central, entry.mode << 16); put32 (central, offset);
        central.write (entry.name.toRawUTF8(), nameSize);
    }
    const auto centralOffset = static_cast<unsigned> (out.getPosition());
    out.write (central.getData(), central.getDataSize());
    put32 (out, 0x06054b50); put16 (out, 0); put16 (out, 0);
    put16 (out, static_cast<unsigned> (entries.size())); put16 (out, static_cast<unsigned> (entries.size()));
    put32 (out, static_cast<unsigned> (central.getDataSize())); put32 (out, centralOffset); put16 (out, 0);
    return out.getMemoryBlock();
}

// ---------------------------------------------------------------------------
// A one-reply-per-connection HTTP stand-in on the loopback, ending by itself
// after its lifetime so a test can never leave it running.

class PackServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        int holdAfterBytes = -1;   // >= 0: stall after that many body bytes until the server ends
    };

    explicit PackServer (Reply reply, int lifetimeMs = 15000)
        : reply_ (std::move (reply)), end_ (juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (lifetimeMs))
    {
        std::signal (SIGPIPE, SIG_IGN);
        if (listener_.createListener (0, "127.0.0.1"))
            thread_ = std::thread ([this] { run(); });
    }

    ~PackServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    juce::String url() const { return "http://127.0.0.1:" + juce::String (listener_.getBoundPort()) + "/packs/ZIB-Mossbank-1.zip"; }
    int requests() const { return requests_.load(); }
    juce::String lastRequest() const
    {
        const juce::ScopedLock lock (lock_);
        return request_;
    }

    // A port nothing listens on: bound, then closed.
    static juce::String refusedUrl()
    {
        juce::StreamingSocket socket;
        socket.createListener (0, "127.0.0.1");
        const auto port = socket.getBoundPort();
        socket.close();
        return "http://127.0.0.1:" + juce::String (port) + "/packs/ZIB-Mossbank-1.zip";
    }

private:
    bool alive() const { return ! stop_ && juce::Time::getMillisecondCounter() < end_; }

    void run()
    {
        while (alive())
        {
            if (listener_.waitUntilReady (true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (listener_.waitForNextConnection());
            if (client != nullptr)
                serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String request;
        char buffer[1024];
        while (alive() && ! request.contains ("\r\n\r\n"))
        {
            if (client.waitUntilReady (true, 20) != 1)
                continue;
            const int n = client.read (buffer, sizeof (buffer), false);
            if (n <= 0)
                return;
            request += juce::String::fromUTF8 (buffer, n);
        }
        {
            const juce::ScopedLock lock (lock_);
            request_ = request;
        }
        ++requests_;
        juce::String head;
        head << "HTTP/1.1 " << reply_.status << " Stand-in\r\nConnection: close\r\nContent-Length: "
             << static_cast<juce::int64> (reply_.body.getSize()) << "\r\n\r\n";
        send (client, head.toRawUTF8(), head.getNumBytesAsUTF8());
        auto size = reply_.body.getSize();
        if (reply_.holdAfterBytes >= 0)
            size = std::min (size, static_cast<size_t> (reply_.holdAfterBytes));
        send (client, static_cast<const char*> (reply_.body.getData()), size);
        while (reply_.holdAfterBytes >= 0 && alive())
            juce::Thread::sleep (10);
    }

    void send (juce::StreamingSocket& client, const char* data, size_t size)
    {
        while (size > 0 && alive())
        {
            if (client.waitUntilReady (false, 20) != 1)
                continue;
            const int n = client.write (data, static_cast<int> (std::min<size_t> (size, 65536)));
            if (n <= 0)
                return;
            data += n;
            size -= static_cast<size_t> (n);
        }
    }

    const Reply reply_;
    const juce::uint32 end_;
    juce::StreamingSocket listener_;
    std::atomic<bool> stop_ { false };
    std::atomic<int> requests_ { 0 };
    juce::CriticalSection lock_;
    juce::String request_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------

void setVariable (const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}

// A sandbox with its own HOME and TMPDIR, and an "outside" folder that no
// crafted pack may reach.
class SamplePackInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "HOME", "TMPDIR", zib::velka::kSamplePackUrlVariable })
            saved_.set (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        sandbox = juce::File::createTempFile ("velka-pack-test");
        ASSERT_TRUE (sandbox.createDirectory().wasOk());
        home = sandbox.getChildFile ("home");
        tmp = sandbox.getChildFile ("tmp");
        outside = sandbox.getChildFile ("outside");
        home.createDirectory();
        tmp.createDirectory();
        outside.createDirectory();
        outside.getChildFile ("keep.wav").replaceWithText ("keep");
        setVariable ("HOME", home.getFullPathName());
        setVariable ("TMPDIR", tmp.getFullPathName());
    }

    void TearDown() override
    {
        for (const auto& key : saved_.getAllKeys())
            setVariable (key.toRawUTF8(), saved_[key]);
        sandbox.deleteRecursively (false);
    }

    // Runs one installation against the address into the target; waits for its result.
    SamplePackInstaller::Result install (const juce::String& url, const juce::File& target)
    {
        setVariable (zib::velka::kSamplePackUrlVariable, url);
        SamplePackInstaller::Options options;
        options.connectTimeoutMs = 3000;
        SamplePackInstaller installer (options);
        SamplePackInstaller::Result result;
        bool done = false;
        EXPECT_TRUE (installer.start (target, [&] (const SamplePackInstaller::Result& r) { result = r; done = true; }));
        EXPECT_FALSE (done) << "the result must come later, from the message loop";
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return done; }, 10000));
        return result;
    }

    SamplePackInstaller::Result serveAndInstall (const juce::MemoryBlock& zip, const juce::File& target)
    {
        PackServer server ({ 200, zip });
        return install (server.url(), target);
    }

    // Paths below the folder, links not followed, sorted and joined by " | ".
    juce::String filesBelow (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names.joinIntoString (" | ");
    }

    void expectSandboxClean()
    {
        EXPECT_EQ (filesBelow (tmp), "") << "the temporary folder keeps files";
        EXPECT_EQ (filesBelow (outside), "keep.wav");
        EXPECT_EQ (outside.getChildFile ("keep.wav").loadFileAsString(), "keep");
        EXPECT_FALSE (sandbox.getChildFile ("x.wav").exists());
        EXPECT_FALSE (tmp.getParentDirectory().getChildFile ("x.wav").exists());
    }

    juce::File sandbox, home, tmp, outside;

private:
    juce::StringPairArray saved_;
};

TEST_F (SamplePackInstallerTest, AddressComesFromTheVariableElseTheBuiltInOne)
{
    setVariable (zib::velka::kSamplePackUrlVariable, {});
    EXPECT_TRUE (zib::velka::samplePackUrl().startsWith ("https://"));
    EXPECT_TRUE (zib::velka::samplePackUrl().endsWith ("/packs/ZIB-Mossbank-1.zip"));
    setVariable (zib::velka::kSamplePackUrlVariable, "http://127.0.0.1:9/p.zip");
    EXPECT_EQ (zib::velka::samplePackUrl(), "http://127.0.0.1:9/p.zip");
    EXPECT_EQ (zib::velka::defaultSamplePackTarget(), home.getChildFile ("Music/ZIB"));
}

TEST_F (SamplePackInstallerTest, PacksThatInstall)
{
    struct Case
    {
        const char* what;
        std::vector<ZipEntry> entries;
        juce::StringArray expected;   // below "Mossbank 1"
    };
    const Case cases[] = {
        { "wrapper folder with resource forks beside it",
          { { "Mossbank/", "" },
            { "Mossbank/808 Kick.wav", "kick" },
            { "Mossbank/._808 Kick.wav", "fork" },
            { "Mossbank/Kits/Roduvod Ozuvur.zkit", "{}" },
            { "Mossbank/Kits/._Roduvod Ozuvur.zkit", "fork" },
            { "__MACOSX/Mossbank/._808 Kick.wav", "fork" } },
          { "808 Kick.wav", "Kits", "Kits/Roduvod Ozuvur.zkit" } },
        { "two folders at the top",
          { { "Drums/Snare.WAV", "snare" }, { "Kits/Roduvod Ozuvur.zkit", "{}" } },
          { "Drums", "Drums/Snare.WAV", "Kits", "Kits/Roduvod Ozuvur.zkit" } },
        { "nested wrappers and a FLAC only",
          { { "a/b/c/Tom.flac", "tom" } },
          { "Tom.flac" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = sandbox.getChildFile (juce::String ("target ") + c.what);
        const auto result = serveAndInstall (makeZip (c.entries), target);
        EXPECT_EQ (result.outcome, Outcome::installed) << result.message;
        EXPECT_EQ (result.packFolder, target.getChildFile ("Mossbank 1"));
        EXPECT_EQ (filesBelow (target.getChildFile ("Mossbank 1")), c.expected.joinIntoString (" | "));
        expectSandboxClean();
    }
    EXPECT_EQ (sandbox.getChildFile ("target two folders at the top/Mossbank 1/Drums/Snare.WAV").loadFileAsString(),
               "snare");
}

TEST_F (SamplePackInstallerTest, RefusedPacksTouchNothing)
{
    struct Case
    {
        const char* what;
        std::vector<ZipEntry> entries;
        Outcome outcome;
        juce::String message;
    };
    const auto absolute = outside.getChildFile ("abs.wav").getFullPathName();
    const Case cases[] = {
        { "MP3 and Ogg only", { { "Loops/a.mp3", "mp3" }, { "b.ogg", "ogg" }, { "._c.wav", "fork" } },
          Outcome::noSounds, "The sample pack holds no sounds." },
        { "a parent step", { { "ok.wav", "ok" }, { "../x.wav", "bad" } },
          Outcome::unzipFailed, "Could not unzip the sample pack: the entry \"../x.wav\" lies outside the pack" },
        { "a parent step deeper down", { { "Kits/../../x.wav", "bad" } },
          Outcome::unzipFailed, "Could not unzip the sample pack: the entry \"Kits/../../x.wav\" lies outside the pack" },
        { "an absolute path", { { "ok.wav", "ok" }, { absolute, "bad" } },
          Outcome::unzipFailed, "Could not unzip the sample pack: the entry \"" + absolute + "\" lies outside the pack" },
        { "a link to a folder outside, then a file through it",
          { { "Drums", outside.getFullPathName(), 0120777 }, { "Drums/keep.wav", "overwritten" } },
          Outcome::unzipFailed, "Could not unzip the sample pack: the entry \"Drums\" is a link" },
        { "a link to a file outside", { { "kick.wav", outside.getChildFile ("keep.wav").getFullPathName(), 0120777 } },
          Outcome::unzipFailed, "Could not unzip the sample pack: the entry \"kick.wav\" is a link" },
        { "no entries", {}, Outcome::notAPack, "The sample pack download was not a valid pack." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = sandbox.getChildFile ("target");
        const auto result = serveAndInstall (makeZip (c.entries), target);
        EXPECT_EQ (result.outcome, c.outcome);
        EXPECT_EQ (result.message, c.message);
        EXPECT_FALSE (target.getChildFile ("Mossbank 1").exists());
        EXPECT_FALSE (outside.getChildFile ("abs.wav").exists());
        expectSandboxClean();
    }
}

TEST_F (SamplePackInstallerTest, BodyThatIsNoZipIsNotAPack)
{
    juce::MemoryBlock junk ("this is not an archive", 22);
    const auto result = serveAndInstall (junk, sandbox.getChildFile ("target"));
    EXPECT_EQ (result.outcome, Outcome::notAPack);
    EXPECT_EQ (result.message, "The sample pack download was not a valid pack.");
    expectSandboxClean();
}

TEST_F (SamplePackInstallerTest, FailedDownloadsSayWhy)
{
    {
        SCOPED_TRACE ("404");
        PackServer server ({ 404, juce::MemoryBlock ("missing", 7) });
        const auto result = install (server.url(), sandbox.getChildFile ("target"));
        EXPECT_EQ (result.outcome, Outcome::downloadFailed);
        EXPECT_EQ (result.message, "The sample pack download failed. The server answered 404.");
        EXPECT_EQ (server.requests(), 1);
        EXPECT_TRUE (server.lastRequest().startsWith ("GET /packs/ZIB-Mossbank-1.zip "));
        EXPECT_TRUE (server.lastRequest().contains ("User-Agent: ZIB-Velka/1.0"));
    }
    expectSandboxClean();
    {
        SCOPED_TRACE ("refused connection");
        const auto result = install (PackServer::refusedUrl(), sandbox.getChildFile ("target"));
        EXPECT_EQ (result.outcome, Outcome::downloadFailed);
        EXPECT_EQ (result.message, "The sample pack download failed.");
    }
    expectSandboxClean();
    EXPECT_FALSE (sandbox.getChildFile ("target").exists());
}

TEST_F (SamplePackInstallerTest, NoPrivateFolderIsAFailedDownloadReportedLater)
{
    PackServer server ({ 200, makeZip ({ { "a.wav", "a" } }) });
    setVariable ("TMPDIR", sandbox.getChildFile ("no such folder").getFullPathName());
    const auto result = install (server.url(), sandbox.getChildFile ("target"));
    EXPECT_EQ (result.message, "The sample pack download failed.");
    EXPECT_EQ (server.requests(), 0);
    EXPECT_FALSE (sandbox.getChildFile ("target").exists());
}

TEST_F (SamplePackInstallerTest, ReinstallKeepsWhatIsThereAndAddsTheRest)
{
    const auto target = sandbox.getChildFile ("target");
    const auto pack = target.getChildFile ("Mossbank 1");
    pack.getChildFile ("Kits").createDirectory();
    pack.getChildFile ("808 Kick.wav").replaceWithText ("edited by the user");
    pack.getChildFile ("Kits/Mine.zkit").replaceWithText ("mine");

    const auto result = serveAndInstall (makeZip ({ { "Mossbank/808 Kick.wav", "new kick" },
                                                    { "Mossbank/Trap Snare.wav", "snare" },
                                                    { "Mossbank/Kits/Roduvod Ozuvur.zkit", "{}" } }),
                                         target);
    EXPECT_EQ (result.outcome, Outcome::installed) << result.message;
    EXPECT_EQ (result.packFolder, pack);
    EXPECT_EQ (pack.getChildFile ("808 Kick.wav").loadFileAsString(), "edited by the user");
    EXPECT_EQ (pack.getChildFile ("Trap Snare.wav").loadFileAsString(), "snare");
    // An existing folder is kept whole: the new kit inside it is dropped.
    EXPECT_EQ (filesBelow (pack), "808 Kick.wav | Kits | Kits/Mine.zkit | Trap Snare.wav");
    expectSandboxClean();
}

TEST_F (SamplePackInstallerTest, CancelEndsAStalledDownloadWithoutKillingItsThread)
{
    juce::MemoryBlock body (1 << 20);
    PackServer::Reply reply { 200, body, 40000 };
    PackServer server (reply);
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());

    SamplePackInstaller installer;
    SamplePackInstaller::Result result;
    bool done = false;
    ASSERT_TRUE (installer.start (sandbox.getChildFile ("target"), [&] (const auto& r) { result = r; done = true; }));
    EXPECT_FALSE (installer.start (sandbox.getChildFile ("other"), {})) << "one installation at a time";
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return installer.progress() > 0.0; }, 5000));
    EXPECT_LT (installer.progress(), 0.1);

    const auto cancelledAt = juce::Time::getMillisecondCounter();
    installer.cancel();
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return done; }, 5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - cancelledAt, 2000u);
    EXPECT_FALSE (installer.isRunning());
    EXPECT_EQ (result.outcome, Outcome::downloadFailed);
    EXPECT_EQ (result.message, "The sample pack download failed.");
    EXPECT_FALSE (sandbox.getChildFile ("target").exists());
    expectSandboxClean();
}

TEST_F (SamplePackInstallerTest, DestroyingTheInstallerMidDownloadCleansUp)
{
    PackServer server ({ 200, juce::MemoryBlock (1 << 20), 40000 });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    bool called = false;
    {
        SamplePackInstaller installer;
        installer.start (sandbox.getChildFile ("target"), [&] (const auto&) { called = true; });
        velka::test::pumpUntil ([&] { return installer.progress() > 0.0; }, 5000);
    }
    velka::test::pump (100);
    EXPECT_FALSE (called);
    expectSandboxClean();
}

TEST_F (SamplePackInstallerTest, StaleArchiveIsReplacedNotAppendedTo)
{
    const auto zip = makeZip ({ { "a.wav", "a" } });
    PackServer server ({ 200, zip });
    const auto archive = tmp.getChildFile ("ZIB-Mossbank-1.zip");
    archive.replaceWithText ("bytes of an interrupted earlier run");

    zib::velka::SamplePackDownloader downloader (juce::URL (server.url()), archive, 3000);
    downloader.run();
    EXPECT_TRUE (downloader.succeeded());
    EXPECT_EQ (downloader.statusCode(), 200);
    juce::MemoryBlock written;
    ASSERT_TRUE (archive.loadFileAsData (written));
    EXPECT_EQ (written, zip);
    EXPECT_DOUBLE_EQ (downloader.progress(), 1.0);
}

TEST_F (SamplePackInstallerTest, PrivateWorkFolderIsOnlyTheUsers)
{
    PackServer server ({ 200, juce::MemoryBlock (1 << 20), 40000 });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    SamplePackInstaller installer;
    installer.start (sandbox.getChildFile ("target"), {});
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return installer.progress() > 0.0; }, 5000));
    const auto folders = tmp.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    struct stat info {};
    ASSERT_EQ (::stat (folders[0].getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    installer.cancel();
    velka::test::pumpUntil ([&] { return ! installer.isRunning(); }, 5000);
}
} // namespace
