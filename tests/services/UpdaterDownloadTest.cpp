// Package downloads against a loopback stand-in: names, verification, a
// server that is down or trickles, the size cap, reuse, the private folder,
// and sha512Of against sha512sum.

#include "UpdateTestSupport.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using zib::update::Updater;
using namespace velka::test;

namespace
{
// Most tests here call the static Updater::download with a hand-made UpdateInfo, so no check or
// signature is involved. Two run a whole updater instead, to see its own folder and its shutdown.
class DownloadTest : public ::testing::Test
{
protected:
    DownloadTest()
    {
        for (int i = 0; i < 200000; ++i)
            package.append (&i, 1);
        options = testOptions (tmp, signer, "http://127.0.0.1:1");
        options.downloadFolder = tmp["downloads"];
    }

    zib::update::UpdateInfo infoFor (const StandInServer& server, const juce::String& path) const
    {
        zib::update::UpdateInfo info;
        info.ok = true;
        info.latest = "1.1.0";
        info.updateAvailable = true;
        info.url = server.base() + path;
        // The hash is that of the fixture's package, whatever the server is going to send. A test
        // makes a damaged download by serving other bytes.
        info.sha512 = sha512Hex (package);
        return info;
    }

    juce::StringArray folderNames() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (options.downloadFolder, false, "*",
                                                                juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared. Folders and files both count, and a leftover .part would appear here.
        names.sort (false);
        return names;
    }

    TempFolder tmp { "download" };
    SigningKey signer;
    juce::MemoryBlock package;
    Updater::Options options;
    std::atomic<float> progress { 0.0f };
};
} // namespace

TEST_F (DownloadTest, ThePackageIsNamedFromItsAddressAndVerified)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // The query is dropped and %20 is decoded. A last part that is empty or ".." falls back to
    // "ZIB Update". In the last row both escaped slashes vanish and the dots stay, leaving a plain
    // file name.
    const Case cases[] = {
        { "/pkg/ZIB%20Velka%201.1.pkg?sig=abc", "ZIB Velka 1.1.pkg" },
        { "/pkg/", "ZIB Update" },
        { "/pkg/..", "ZIB Update" },
        { "/pkg/a%2F..%2Fb.zip", "a..b.zip" },   // an escaped slash cannot leave the folder
    };
    StandInServer server ([this] (const juce::String&)
                          {
                              StandInServer::Reply r;
                              r.body = package;
                              return r;
                          });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Removing the folder forces a real download and leaves just this case's file to list. It
        // also means that download() has to create the folder itself, with the mode checked below.
        options.downloadFolder.deleteRecursively();
        progress = 0.0f;
        juce::File file;
        juce::String error;
        ASSERT_TRUE (Updater::download (options, infoFor (server, c.path), file, error, progress));
        EXPECT_EQ (error, "");
        EXPECT_EQ (file.getFullPathName(), options.downloadFolder.getChildFile (c.name).getFullPathName());
        EXPECT_EQ (folderNames().joinIntoString ("|"), juce::String (c.name));   // no .part left
        juce::MemoryBlock written;
        file.loadFileAsData (written);
        EXPECT_EQ (written, package);
        EXPECT_FLOAT_EQ (progress.load(), 1.0f);
        EXPECT_EQ (modeOf (options.downloadFolder), 0700);
    }
}

TEST_F (DownloadTest, FailuresLeaveNoPartialFile)
{
    StandInServer::Reply damaged;
    damaged.body = bytesOf ("not the package");
    StandInServer::Reply trickle;
    trickle.body = package;
    trickle.trickleMs = 20; // about an hour in all: only the deadline ends it
    StandInServer::Reply oversized;
    oversized.body = package;
    // Twice the package makes 400,000 bytes, against a cap of 200,010 in its row.
    oversized.body.append (package.getData(), package.getSize());

    struct Case
    {
        const char* name;
        StandInServer::Reply reply;
        juce::int64 cap;
        const char* error;
    };
    const Case cases[] = {
        { "wrong hash", damaged, 1 << 30, "Download Was Damaged, Try Again" },
        { "trickling server", trickle, 1 << 30, "Can't Reach The Server" },
        { "over the size cap", oversized, static_cast<juce::int64> (package.getSize()) + 10,
          "Download Was Damaged, Try Again" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The server ends its trickle only after twice the wait below: a
        // download that the wait sees end was ended by the client.
        StandInServer server ([&c] (const juce::String&) { return c.reply; }, 2, 2 * kWaitCeilingMs);
        options.downloadFolder.deleteRecursively();
        options.maxPackageBytes = c.cap;
        // Short enough to cut off the trickle, which would need 200,000 steps of 20 ms. It also
        // has to be long enough for the other two replies to arrive whole.
        options.downloadDeadlineMs = 1500;
        juce::File file;
        juce::String error;
        const auto info = infoFor (server, "/pkg/p.zip");
        // Run on a thread of its own so that the wait can give up. The future is declared last and
        // its destructor waits for the thread, so file, error, info and the server stay valid for
        // it even when the ASSERT returns early.
        auto downloading = std::async (std::launch::async, [&] { return Updater::download (options, info, file, error, progress); });
        ASSERT_EQ (downloading.wait_for (std::chrono::milliseconds (kWaitCeilingMs)), std::future_status::ready)
            << "the download did not end while the server still sent";
        EXPECT_FALSE (downloading.get());
        EXPECT_EQ (error, juce::String (c.error));
        // The caller's file stays empty after a failure, so it can't be taken for a package.
        EXPECT_EQ (file, juce::File());
        EXPECT_TRUE (folderNames().isEmpty());
    }
}

TEST_F (DownloadTest, ServerDownOrNoSignedAddress)
{
    juce::File file;
    juce::String error;
    zib::update::UpdateInfo info;
    info.sha512 = sha512Hex (package);
    // The address is well formed but nothing listens on the port, which separates this error from
    // the one for a missing address below.
    info.url = "http://127.0.0.1:" + juce::String (StandInServer::closedPort()) + "/pkg/p.zip";
    EXPECT_FALSE (Updater::download (options, info, file, error, progress));
    EXPECT_EQ (error, "Can't Reach The Server");

    info.url.clear();
    EXPECT_FALSE (Updater::download (options, info, file, error, progress));
    EXPECT_EQ (error, "No Download For This Computer");
}

TEST_F (DownloadTest, AVerifiedPackageIsReusedWithoutARequest)
{
    StandInServer server ([this] (const juce::String&)
                          {
                              StandInServer::Reply r;
                              r.body = package;
                              r.sendLength = false;   // no total: progress only at the end
                              return r;
                          });
    const auto info = infoFor (server, "/pkg/p.zip");
    juce::File file;
    juce::String error;
    ASSERT_TRUE (Updater::download (options, info, file, error, progress));
    EXPECT_FLOAT_EQ (progress.load(), 1.0f);
    EXPECT_EQ (server.requests(), 1);
    progress = 0.0f;
    ASSERT_TRUE (Updater::download (options, info, file, error, progress));
    // The count has not moved: the second call found the file from the first, and its hash still
    // matched.
    EXPECT_EQ (server.requests(), 1);

    // A package that no longer matches is fetched again.
    file.replaceWithText ("tampered");
    // The path is the same but the content no longer has the signed hash, so being there is not
    // enough for reuse and one more request is made.
    ASSERT_TRUE (Updater::download (options, info, file, error, progress));
    EXPECT_EQ (server.requests(), 2);
}

TEST_F (DownloadTest, Sha512OfMatchesSha512sum)
{
    const auto file = tmp["sum/input.bin"];
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock data;
    // Two bytes per step make 300,000 bytes: four full chunks of 65,536 and a shorter fifth, so
    // the end of the file is covered too.
    for (int i = 0; i < 150000; ++i)   // crosses the 64 KiB chunks
        data.append (&i, 2);
    file.replaceWithData (data.getData(), data.getSize());

    juce::ChildProcess sum;
    ASSERT_TRUE (sum.start (juce::StringArray { "sha512sum", file.getFullPathName() }));
    const auto output = sum.readAllProcessOutput();
    // sha512sum prints the digest, then spaces and the file name, so the text before the first
    // space is the digest.
    EXPECT_EQ (Updater::sha512Of (file), output.upToFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ (Updater::sha512Of (file).length(), 128);
    // A file that can't be opened gives an empty string, not the hash of no data.
    EXPECT_EQ (Updater::sha512Of (tmp["sum/missing.bin"]), "");
}

TEST_F (DownloadTest, TheDefaultDownloadFolderIsPrivateAndNotAFixedName)
{
    std::mutex mutex;
    juce::var reply;
    StandInServer server ([&] (const juce::String& path)
                          {
                              if (path.startsWith ("/pkg/"))
                              {
                                  StandInServer::Reply r;
                                  r.body = package;
                                  return r;
                              }
                              const std::lock_guard<std::mutex> lock (mutex);
                              return StandInServer::text (juce::JSON::toString (reply));
                          });
    Release release;
    release.url = server.base() + "/pkg/p.zip";
    release.sha512 = sha512Hex (package);
    // Set without the mutex, because no updater has been made yet that could ask for it.
    reply = replyFor (release, signedBlock (signer, payloadJson (release)));

    juce::File folders[2];
    for (auto& folder : folders)
    {
        auto o = testOptions (tmp, signer, server.base());
        // An empty path takes away the folder chosen by testOptions, so the updater has to make
        // one of its own.
        o.downloadFolder = juce::File();
        Updater updater (o);
        updater.checkNow();
        ASSERT_TRUE (pumpUntil ([&updater] { return ! updater.isChecking(); }));
        ASSERT_EQ (updater.state(), Updater::State::ready);
        // Copied out while the updater lives, because both the folder and the updater are gone
        // once this pass of the loop ends.
        folder = updater.downloadedFile().getParentDirectory();
        EXPECT_TRUE (folder.getFileName().startsWith ("zib-updates-"));
        EXPECT_EQ (modeOf (folder), 0700);
    }
    EXPECT_NE (folders[0], folders[1]);
    // Each updater removes its own folder when it goes.
    EXPECT_FALSE (folders[0].exists());
    EXPECT_FALSE (folders[1].exists());
}

TEST_F (DownloadTest, AFailedRenameIsReportedAndLeavesNoPartialFile)
{
    StandInServer server ([this] (const juce::String&)
                          {
                              StandInServer::Reply r;
                              r.body = package;
                              return r;
                          });
    // A folder holding a file sits where the package should go.
    const auto blocker = options.downloadFolder.getChildFile ("p.zip");
    // create() also makes the missing parent folders, so p.zip becomes a folder with something in
    // it. A rename can't replace that, so the download itself succeeds and only the last step
    // fails.
    blocker.getChildFile ("keep.txt").create();
    juce::File file;
    juce::String error;
    EXPECT_FALSE (Updater::download (options, infoFor (server, "/pkg/p.zip"), file, error, progress));
    EXPECT_EQ (error, "Can't Save The Download");
    EXPECT_EQ (file, juce::File());
    EXPECT_FALSE (options.downloadFolder.getChildFile ("p.zip.part").exists());
    // What stood in the way must survive: the failed rename may not clear the place by deleting
    // it.
    EXPECT_TRUE (blocker.getChildFile ("keep.txt").existsAsFile());
}

TEST_F (DownloadTest, AnUpdaterThatGoesMidDownloadEndsItsDownloadAtOnce)
{
    juce::MemoryBlock big;
    for (int i = 0; i < 200000; ++i)
        big.append (&i, 1);
    std::mutex mutex;
    juce::var reply;
    StandInServer server ([&] (const juce::String& path)
                          {
                              if (path.startsWith ("/pkg/"))
                              {
                                  StandInServer::Reply r;
                                  r.body = big;
                                  // More than the 65,536 bytes waited for below and less than the
                                  // whole 200,000, so the download is certain to be under way and
                                  // unable to finish.
                                  r.holdAfterBytes = 100000;   // then nothing until the stand-in ends
                                  return r;
                              }
                              const std::lock_guard<std::mutex> lock (mutex);
                              return StandInServer::text (juce::JSON::toString (reply));
                          },
                          4, 20000);
    Release release;
    release.url = server.base() + "/pkg/p.zip";
    release.sha512 = sha512Hex (big);
    reply = replyFor (release, signedBlock (signer, payloadJson (release)));

    auto o = testOptions (tmp, signer, server.base());
    // A full minute, so that the deadline can't be what ends the download in this test.
    o.downloadDeadlineMs = 60000;
    const auto partial = o.downloadFolder.getChildFile ("p.zip.part");
    {
        Updater updater (o);
        updater.checkNow();
        // Waiting for 64 KiB on disk proves that the worker is in the middle of the body. The
        // updater is then destroyed at the end of this block, with the stream still held open.
        ASSERT_TRUE (pumpUntil ([&] { return partial.getSize() >= 65536; }));
    }
    // Without the stop the worker would sit on the held stream for a minute.
    EXPECT_TRUE (pumpUntil ([&] { return ! partial.exists(); }));
}
