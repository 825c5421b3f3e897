// The sample-pack installer end to end: a stand-in pack server on 127.0.0.1
// serves zips made here (crafted byte by byte where a real packer would not
// write such an entry), under a temporary HOME and TMPDIR.

#include "services/SamplePack.h"
#include "services/SamplePackTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using zib::velka::SamplePackInstaller;
using Outcome = SamplePackInstaller::Outcome;
using velka::test::pack::makeZip;
using velka::test::pack::ZipEntry;
using velka::test::pack::PackServer;
using velka::test::pack::setVariable;
using SamplePackInstallerTest = velka::test::pack::PackSandbox;

// Of the built-in address only the scheme and the end of the path are pinned, so its host is free
// to change. An address from the variable must come back exactly as it was set, plain http
// included.
TEST_F (SamplePackInstallerTest, AddressComesFromTheVariableElseTheBuiltInOne)
{
    setVariable (zib::velka::kSamplePackUrlVariable, {});
    EXPECT_TRUE (zib::velka::samplePackUrl().startsWith ("https://"));
    EXPECT_TRUE (zib::velka::samplePackUrl().endsWith ("/packs/ZIB-Mossbank-1.zip"));
    setVariable (zib::velka::kSamplePackUrlVariable, "http://127.0.0.1:9/p.zip");
    EXPECT_EQ (zib::velka::samplePackUrl(), "http://127.0.0.1:9/p.zip");
    EXPECT_EQ (zib::velka::defaultSamplePackTarget(), home.getChildFile ("Music/ZIB"));
}

// Each pack goes through the server and must land in "Mossbank 1" whatever its own top folder is
// called. Single wrapper folders are peeled off, however deep: a/b/c/Tom.flac becomes Tom.flac.
// Two folders at the top are content, so both stay. The "._" files and __MACOSX are dropped, and
// __MACOSX does not count as a second top folder, or the first case would keep its wrapper.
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
        // A target for each case, because an install keeps what it finds: files from one case
        // would otherwise show up in the next one's listing.
        const auto target = sandbox.getChildFile (juce::String ("target ") + c.what);
        const auto result = serveAndInstall (makeZip (c.entries), target);
        EXPECT_EQ (result.outcome, Outcome::installed) << result.message;
        EXPECT_EQ (result.packFolder, target.getChildFile ("Mossbank 1"));
        // Compared as one joined string, so the expected names must include the folders and stand
        // in the order filesBelow lists them.
        EXPECT_EQ (filesBelow (target.getChildFile ("Mossbank 1")), c.expected.joinIntoString (" | "));
        expectSandboxClean();
    }
    // The listings show names only; this checks that the bytes arrived too.
    EXPECT_EQ (sandbox.getChildFile ("target two folders at the top/Mossbank 1/Drums/Snare.WAV").loadFileAsString(),
               "snare");
}

// One bad entry refuses the whole pack. Two cases put a good ok.wav ahead of the bad entry, so a
// check made entry by entry while installing would leave that file behind and fail here.
TEST_F (SamplePackInstallerTest, RefusedPacksTouchNothing)
{
    struct Case
    {
        const char* what;
        std::vector<ZipEntry> entries;
        Outcome outcome;
        juce::String message;
    };
    // A path inside the sandbox's outside folder, so that a write through it can be looked for
    // after each case.
    const auto absolute = outside.getChildFile ("abs.wav").getFullPathName();
    // Mode 0120777 marks a zip entry as a symbolic link, whose content is the path it points to.
    // "Kits/../../x.wav" goes one folder down and two up, so it ends above the pack although it
    // starts inside it. "._c.wav" has a sound's extension but is a resource fork, so that pack
    // still counts as one without sounds.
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
        // One target serves every case, as a refused pack must leave no "Mossbank 1" there for the
        // next.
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
    // All 22 characters of the text, without its terminating null. The outcome and the message are
    // the same as for a zip without entries.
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
        // The reply has a body as well, which must not be taken for a pack: the status decides,
        // and it goes into the message.
        PackServer server ({ 404, juce::MemoryBlock ("missing", 7) });
        const auto result = install (server.url(), sandbox.getChildFile ("target"));
        EXPECT_EQ (result.outcome, Outcome::downloadFailed);
        EXPECT_EQ (result.message, "The sample pack download failed. The server answered 404.");
        // A 404 is final; the download is not tried again.
        EXPECT_EQ (server.requests(), 1);
        // The space after the path ends it in the request line, so nothing may follow the file
        // name, not even a query.
        EXPECT_TRUE (server.lastRequest().startsWith ("GET /packs/ZIB-Mossbank-1.zip "));
        EXPECT_TRUE (server.lastRequest().contains ("User-Agent: ZIB-Velka/1.0"));
    }
    expectSandboxClean();
    {
        // The network drops the connection after 3,000 bytes of the announced length.
        SCOPED_TRACE ("cut short");
        PackServer::Reply reply;
        // The entry holds 10,000 characters so that the zip is longer than the 3,000 bytes that
        // get through.
        reply.body = makeZip ({ { "Kick.wav", juce::String::repeatedString ("0123456789", 1000) } });
        reply.cutAfterBytes = 3000;
        PackServer server (reply);
        const auto result = install (server.url(), sandbox.getChildFile ("target"));
        EXPECT_EQ (result.outcome, Outcome::downloadFailed);
        // The message names no status here, unlike for the 404: the answer itself was no error, it
        // only ended early.
        EXPECT_EQ (result.message, "The sample pack download failed.");
    }
    expectSandboxClean();
    {
        SCOPED_TRACE ("refused connection");
        const auto result = install (PackServer::refusedUrl(), sandbox.getChildFile ("target"));
        EXPECT_EQ (result.outcome, Outcome::downloadFailed);
        EXPECT_EQ (result.message, "The sample pack download failed.");
    }
    expectSandboxClean();
    // All three failures were given this target, and none may have created even the empty folder.
    EXPECT_FALSE (sandbox.getChildFile ("target").exists());
}

TEST_F (SamplePackInstallerTest, NoPrivateFolderIsAFailedDownloadReportedLater)
{
    PackServer server ({ 200, makeZip ({ { "a.wav", "a" } }) });
    // The work folder cannot be made below a folder that does not exist. The server is ready with
    // a good pack, so the failure can only come from this.
    setVariable ("TMPDIR", sandbox.getChildFile ("no such folder").getFullPathName());
    const auto result = install (server.url(), sandbox.getChildFile ("target"));
    EXPECT_EQ (result.message, "The sample pack download failed.");
    // The installer gives up before it connects, so nothing is fetched that would have no place to
    // go.
    EXPECT_EQ (server.requests(), 0);
    EXPECT_FALSE (sandbox.getChildFile ("target").exists());
}

TEST_F (SamplePackInstallerTest, ReinstallKeepsWhatIsThereAndAddsTheRest)
{
    const auto target = sandbox.getChildFile ("target");
    const auto pack = target.getChildFile ("Mossbank 1");
    // Sets up an earlier install that the user has changed: an edited kick and a kit of their own.
    pack.getChildFile ("Kits").createDirectory();
    pack.getChildFile ("808 Kick.wav").replaceWithText ("edited by the user");
    pack.getChildFile ("Kits/Mine.zkit").replaceWithText ("mine");

    // Once the wrapper is peeled off, the pack has three items at its top: 808 Kick.wav and Kits
    // are already there and are left alone, and only Trap Snare.wav is new.
    const auto result = serveAndInstall (makeZip ({ { "Mossbank/808 Kick.wav", "new kick" },
                                                    { "Mossbank/Trap Snare.wav", "snare" },
                                                    { "Mossbank/Kits/Roduvod Ozuvur.zkit", "{}" } }),
                                         target);
    // Items that were skipped do not make the install a failure.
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
    // The server sends 40,000 of the 1,048,576 bytes and then stalls, which holds the progress at
    // about 0.04.
    PackServer::Reply reply { 200, body, 40000 };
    // The server stalls until it ends, long after the wait below: an
    // installation that the wait sees end was ended by the cancel.
    PackServer server (reply, 4 * velka::test::kWaitCeilingMs);
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());

    SamplePackInstaller installer;
    SamplePackInstaller::Result result;
    bool done = false;
    ASSERT_TRUE (installer.start (sandbox.getChildFile ("target"), [&] (const auto& r) { result = r; done = true; }));
    EXPECT_FALSE (installer.start (sandbox.getChildFile ("other"), {})) << "one installation at a time";
    // Waits for the first bytes, so that the cancel meets a download under way and not one that
    // has yet to connect.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return installer.progress() > 0.0; })) << "the download did not start";
    // Shows that the download is stuck near its start and cannot finish by itself before the
    // cancel.
    EXPECT_LT (installer.progress(), 0.1);

    installer.cancel();
    // The end of a cancelled installation is reported through the same callback as any other, and
    // as a failed download, so a caller has to remember itself that it cancelled.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return done; })) << "the cancel did not end the stalled download";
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
    // Lives outside the inner scope because the callback refers to it and must still find it if it
    // is called after the installer is gone.
    bool called = false;
    {
        SamplePackInstaller installer;
        installer.start (sandbox.getChildFile ("target"), [&] (const auto&) { called = true; });
        // Destroying the installer before the download has started would leave nothing to clean
        // up.
        velka::test::pumpUntil ([&] { return installer.progress() > 0.0; });
    }
    // Gives a callback that was already queued the time to arrive; without this wait the check
    // below would pass whether or not one was pending.
    velka::test::pump (100);
    EXPECT_FALSE (called);
    expectSandboxClean();
}

TEST_F (SamplePackInstallerTest, MovesAcrossFileSystems)
{
    // /dev/shm is a memory file system: renaming from it into the sandbox
    // fails, so the pack is copied over and the unpacked copy removed.
    const zib::test::ScratchFolder scratch ("velka-pack-test", juce::File ("/dev/shm"));
    const auto& work = scratch.folder();
    ASSERT_TRUE (work.isDirectory());
    const auto archive = work.getChildFile ("ZIB-Mossbank-1.zip");
    // Pack/ is a single wrapper and is peeled off, so Readme.txt ends up at the top. A file that
    // is no sound is installed along with the sounds.
    const auto zip = makeZip ({ { "Pack/Drums/Kick.wav", "kick" }, { "Pack/Readme.txt", "read me" } });
    ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));

    const auto target = sandbox.getChildFile ("target");
    // Called directly, without a download, so that the archive and the extract folder lie on the
    // memory file system while the target lies in the sandbox.
    const auto result = SamplePackInstaller::installArchive (archive, work.getChildFile ("extract"), target);
    EXPECT_EQ (result.outcome, Outcome::installed) << result.message;
    EXPECT_EQ (filesBelow (target.getChildFile ("Mossbank 1")), "Drums | Drums/Kick.wav | Readme.txt");
    EXPECT_EQ (target.getChildFile ("Mossbank 1/Drums/Kick.wav").loadFileAsString(), "kick");
    // The archive is gone as well as the extract folder: a successful installArchive uses up the
    // file it is given.
    EXPECT_EQ (filesBelow (work), "");
}

TEST_F (SamplePackInstallerTest, StaleArchiveIsReplacedNotAppendedTo)
{
    const auto zip = makeZip ({ { "a.wav", "a" } });
    PackServer server ({ 200, zip });
    const auto archive = tmp.getChildFile ("ZIB-Mossbank-1.zip");
    // Uses the name the download writes to. Were the new bytes appended, these would stay in front
    // of them and the comparison with the zip would fail.
    archive.replaceWithText ("bytes of an interrupted earlier run");

    zib::velka::SamplePackDownloader downloader (juce::URL (server.url()), archive, velka::test::kWaitCeilingMs);
    // Calls run directly, so the download happens on this thread and is over when the call
    // returns; no pumping is needed.
    downloader.run();
    EXPECT_TRUE (downloader.succeeded());
    EXPECT_EQ (downloader.statusCode(), 200);
    juce::MemoryBlock written;
    ASSERT_TRUE (archive.loadFileAsData (written));
    EXPECT_EQ (written, zip);
    EXPECT_DOUBLE_EQ (downloader.progress(), 1.0);
}

// Checks the folder during a stalled download, because the installer removes it when it ends.
TEST_F (SamplePackInstallerTest, PrivateWorkFolderIsOnlyTheUsers)
{
    PackServer server ({ 200, juce::MemoryBlock (1 << 20), 40000 });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    SamplePackInstaller installer;
    installer.start (sandbox.getChildFile ("target"), {});
    // Progress above 0 means that bytes are arriving, so the work folder they go to has been made.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return installer.progress() > 0.0; }));
    const auto folders = tmp.findChildFiles (juce::File::findDirectories, false);
    // Looks only directly inside the temporary folder. Exactly one folder there means that the one
    // checked below is the installer's.
    ASSERT_EQ (folders.size(), 1);
    struct stat info {};
    ASSERT_EQ (::stat (folders[0].getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits of st_mode. 0700 lets the owner read, write and enter, and
    // gives the group and others nothing.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    installer.cancel();
    // No callback was passed to start, so the end is seen through isRunning. Waiting for it lets
    // the download finish before the installer and the server are destroyed.
    velka::test::pumpUntil ([&] { return ! installer.isRunning(); });
}
} // namespace
