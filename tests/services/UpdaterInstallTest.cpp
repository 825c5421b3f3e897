// Settings backup and installation: what is copied and kept, the Linux
// bundle swap and its rollback, refused archives, and the VST3 folder.

#include "UpdateTestSupport.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>

using zib::update::Updater;
using namespace velka::test;

namespace
{
// Creates the parent folders first, so a test can name a deeply nested path in one call. The
// results of both calls are dropped: a failed write shows up only when a later check misses the
// file.
void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

// One archive entry as makeZip writes it. A non-empty linkTarget decides the kind, and content is
// then ignored.
struct Entry
{
    juce::String name;
    juce::String content;
    juce::String linkTarget;   // non-empty: a symbolic-link entry
};

// Zips the entries with Python's zipfile, which can also store link entries
// and names that climb out of the folder. Debian's own interpreter: a
// version manager's shim on the path takes seconds to start.
juce::File makeZip (const juce::File& zip, const std::vector<Entry>& entries)
{
    // Mode 'w' creates the archive at once, so an empty entry list still gives a readable zip with
    // nothing in it, which the "no entries" case needs.
    juce::String script = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (const auto& e : entries)
    {
        // The JSON form of a string, with its quotes and escapes, also reads as a Python string
        // literal, so names with spaces or slashes need no quoting of their own. ZipInfo keeps
        // ".." parts in the name as given.
        script << "i = zipfile.ZipInfo(" << juce::JSON::toString (e.name) << ")\n";
        // A zip entry made on Unix (system 3) keeps its file mode in the upper 16 bits of
        // external_attr. Mode 0o120777 marks a symbolic link, whose stored data is the path it
        // points to. The other branch writes a plain file with mode 0o644.
        if (e.linkTarget.isNotEmpty())
            script << "i.create_system = 3\ni.external_attr = 0o120777 << 16\n"
                   << "z.writestr(i, " << juce::JSON::toString (e.linkTarget) << ")\n";
        else
            script << "i.external_attr = 0o644 << 16\nz.writestr(i, " << juce::JSON::toString (e.content) << ")\n";
    }
    script << "z.close()\n";
    const auto scriptFile = zip.getSiblingFile ("make_zip.py");
    // Writing the script beside the zip also creates the folder the zip goes into; zipfile does
    // not create it.
    writeText (scriptFile, script);
    juce::ChildProcess python;
    // A failed start or a time-out is not reported here. The path is returned either way, and the
    // trouble surfaces when the caller asserts that its updater is ready.
    if (python.start (juce::StringArray { "/usr/bin/python3", scriptFile.getFullPathName(), zip.getFullPathName() }))
        python.waitForProcessToFinish (10000);
    return zip;
}

// Lists direct children only, hidden ones included, so any leftover shows. Directory order is
// unspecified; the sort lets the result be compared with a fixed array.
juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

// An updater that has checked against a stand-in and holds the given zip
// as its verified, ready package.
class InstallTest : public ::testing::Test
{
protected:
    InstallTest()
        : server ([this] (const juce::String& path)
                  {
                      // The handler reads package and reply, which readyUpdater rewrites from the
                      // test's side, so both hold this mutex. Paths under /pkg/ get the package
                      // bytes, all others the update reply.
                      const std::lock_guard<std::mutex> lock (mutex);
                      if (path.startsWith ("/pkg/"))
                      {
                          StandInServer::Reply r;
                          r.body = package;
                          return r;
                      }
                      return StandInServer::text (juce::JSON::toString (reply));
                  },
                  32)
    {
        options = testOptions (tmp, signer, server.base());
        options.foldersToBackUp.add (tmp["settings"]);
        // Gives the backup something to copy. With no folder to back up, backupSettings makes no
        // backup folder at all, and the swap test expects exactly one.
        writeText (tmp["settings/prefs.json"], "{}");
    }

    // Publishes a release whose hash and signed payload match the served bytes, then runs a check
    // to its end, download included. It asserts nothing itself, so callers check for State::ready
    // first. The updater is built from options as they stand at the call: change them before it,
    // as AFailedBackupStopsTheInstall does.
    std::unique_ptr<Updater> readyUpdater (const juce::File& zip)
    {
        {
            // The lock must end with this block, before checkNow: the server's handler needs the
            // same mutex to answer, and the wait below would otherwise run into its time-out.
            const std::lock_guard<std::mutex> lock (mutex);
            zip.loadFileAsData (package);
            Release release;
            release.url = server.base() + "/pkg/ZIB%20Velka%201.1.0.zip";
            release.sha512 = sha512Hex (package);
            reply = replyFor (release, signedBlock (signer, payloadJson (release)));
        }
        auto updater = std::make_unique<Updater> (options);
        updater->checkNow();
        pumpUntil ([&updater] { return ! updater->isChecking(); });
        return updater;
    }

    // The bundle sits one level down, in a version folder next to a README. The install therefore
    // has to find it inside the tree and move only the bundle; the swap test expects no other item
    // in the plug-in folder.
    juce::File bundleZip()
    {
        return makeZip (tmp["build/new.zip"], { { "ZIB Velka 1.1.0/ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so",
                                                  "new build", {} },
                                                { "ZIB Velka 1.1.0/ZIB Velka.vst3/Contents/Resources/info.txt", "1.1.0",
                                                  {} },
                                                { "ZIB Velka 1.1.0/README.txt", "read me", {} } });
    }

    // old-only.txt has no counterpart in bundleZip, so it tells a real replacement from new files
    // merely copied over the old bundle.
    void makeOldBundle (const juce::File& vst3)
    {
        writeText (vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so"), "old build");
        writeText (vst3.getChildFile ("ZIB Velka.vst3/Contents/old-only.txt"), "old");
    }

    // The order of these members matters. The server's handler uses mutex, package and reply
    // through this, so they are declared before the server: they exist before it starts and are
    // destroyed after it. The constructor body fills options last, once server.base() is
    // available.
    TempFolder tmp { "install" };
    SigningKey signer;
    std::mutex mutex;
    juce::MemoryBlock package;
    juce::var reply;
    StandInServer server;
    Updater::Options options;
};
} // namespace

TEST_F (InstallTest, TheBundleIsSwappedIntoTheChosenFolder)
{
    const auto vst3 = tmp["plugins"];
    makeOldBundle (vst3);
    auto updater = readyUpdater (bundleZip());
    ASSERT_EQ (updater->state(), Updater::State::ready);
    updater->setVst3Folder (vst3);
    ASSERT_TRUE (updater->hasCustomVst3Folder());
    // Remembered before the install, which is expected to delete the archive.
    const auto archive = updater->downloadedFile();
    ASSERT_EQ (archive.getFileName(), "ZIB Velka 1.1.0.zip");

    // As a plug-in the host has to be closed first: nothing to quit for.
    EXPECT_FALSE (updater->installAndQuit());
    const auto bundle = vst3.getChildFile ("ZIB Velka.vst3");
    EXPECT_EQ (bundle.getChildFile ("Contents/x86_64-linux/ZIB Velka.so").loadFileAsString(), "new build");
    EXPECT_FALSE (bundle.getChildFile ("Contents/old-only.txt").exists());
    EXPECT_EQ (childNames (vst3), juce::StringArray ("ZIB Velka.vst3"));   // no .old left
    EXPECT_FALSE (archive.exists());
    EXPECT_FALSE (options.downloadFolder.getChildFile ("unpacked-1.1.0").exists());
    // installAndQuit returns false after a failed install too, so its result alone proves nothing
    // here; the state tells the two apart.
    EXPECT_NE (updater->state(), Updater::State::failed);

    // The settings were backed up first.
    const auto backups = childNames (options.backupsFolder);
    ASSERT_EQ (backups.size(), 1);
    EXPECT_TRUE (options.backupsFolder.getChildFile (backups[0]).getChildFile ("settings/prefs.json").existsAsFile());
}

// A Standalone-only user, or the plug-in in another folder: the update holds
// the bundle but nothing is where the plug-in is expected. Nothing is opened
// or installed; the status says where it was looked for and the install is
// offered again once a folder is chosen and a check has run.
TEST_F (InstallTest, WithNoPlugInWhereItIsExpectedTheStatusSaysWhere)
{
    auto updater = readyUpdater (bundleZip());
    ASSERT_EQ (updater->state(), Updater::State::ready);
    const auto expected = updater->defaultVst3Folder();
    // A bundle in the default folder would give the install a place to go, so the test stops
    // before touching it.
    ASSERT_FALSE (expected.getChildFile ("ZIB Velka.vst3").exists());

    EXPECT_FALSE (updater->installAndQuit());
    EXPECT_EQ (updater->state(), Updater::State::failed);
    EXPECT_EQ (updater->statusText(), "No ZIB Velka.vst3 In ~/.vst3");
    EXPECT_FALSE (expected.getChildFile ("ZIB Velka.vst3").exists());
    EXPECT_TRUE (updater->installedVersion().isEmpty());

    const auto vst3 = tmp["plugins"];
    // An existing but empty folder is enough once it is chosen by hand: no older bundle has to be
    // there, unlike in the default folder.
    ASSERT_TRUE (vst3.createDirectory().wasOk());
    updater->setVst3Folder (vst3);
    updater->checkNow();
    ASSERT_TRUE (pumpUntil ([&updater] { return ! updater->isChecking(); }));
    ASSERT_EQ (updater->state(), Updater::State::ready);
    EXPECT_FALSE (updater->installAndQuit());
    EXPECT_EQ (updater->installedVersion(), "1.1.0");
    EXPECT_EQ (vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so").loadFileAsString(), "new build");
}

TEST_F (InstallTest, ASwapThatCannotCompleteRollsBack)
{
    const auto vst3 = tmp["plugins"];
    makeOldBundle (vst3);
    const auto target = vst3.getChildFile ("ZIB Velka.vst3");

    // The new item vanished before the move: the old bundle comes back.
    EXPECT_FALSE (Updater::swapIntoPlace (tmp["unpacked/missing.vst3"], target));
    EXPECT_EQ (target.getChildFile ("Contents/x86_64-linux/ZIB Velka.so").loadFileAsString(), "old build");
    EXPECT_EQ (childNames (vst3), juce::StringArray ("ZIB Velka.vst3"));

    // A stale .old from an earlier try is replaced, not kept.
    writeText (vst3.getChildFile ("ZIB Velka.vst3.old/stale.txt"), "stale");
    // The target still holds the old bundle after the rollback, so this swap has to set it aside
    // under a .old name that is already taken.
    writeText (tmp["unpacked/ZIB Velka.vst3/new.txt"], "new");
    EXPECT_TRUE (Updater::swapIntoPlace (tmp["unpacked/ZIB Velka.vst3"], target));
    EXPECT_TRUE (target.getChildFile ("new.txt").existsAsFile());
    EXPECT_EQ (childNames (vst3), juce::StringArray ("ZIB Velka.vst3"));
}

TEST_F (InstallTest, ArchivesWithLinksOrEscapingEntriesAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
    };
    // Seen from downloadFolder/unpacked-1.1.0, "../../escaped.txt" lands beside the download
    // folder, while the absolute entry names this file outright. Neither may create it.
    const auto escapeTarget = tmp["escaped.txt"];
    const Case cases[] = {
        { "link entry",
          { { "ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so", "new build", {} },
            { "ZIB Velka.vst3/Contents/link", {}, tmp["settings/prefs.json"].getFullPathName() } } },
        { "entry climbing out",
          { { "ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so", "new build", {} },
            { "../../escaped.txt", "out", {} } } },
        { "absolute entry",
          { { "ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so", "new build", {} },
            { escapeTarget.getFullPathName(), "out", {} } } },
        { "no entries", {} },
    };
    const auto vst3 = tmp["plugins"];
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vst3.deleteRecursively();
        makeOldBundle (vst3);
        auto updater = readyUpdater (makeZip (tmp["build/bad.zip"], c.entries));
        // Hash and signature match even for these archives, so they reach the ready state; the
        // refusal has to come from the install step.
        ASSERT_EQ (updater->state(), Updater::State::ready);
        updater->setVst3Folder (vst3);
        EXPECT_FALSE (updater->installAndQuit());
        EXPECT_EQ (updater->state(), Updater::State::failed);
        EXPECT_EQ (updater->statusText(), "Install Failed");
        EXPECT_EQ (vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so").loadFileAsString(),
                   "old build");
        EXPECT_FALSE (escapeTarget.exists());
        EXPECT_FALSE (options.downloadFolder.getChildFile ("unpacked-1.1.0").exists());
    }
}

TEST_F (InstallTest, AFailedBackupStopsTheInstall)
{
    const auto vst3 = tmp["plugins"];
    makeOldBundle (vst3);
    writeText (tmp["blocker"], "a file where the backups folder should go");
    // The parent of this path is a plain file, so the backups folder cannot be created.
    options.backupsFolder = tmp["blocker/Backups"];
    auto updater = readyUpdater (bundleZip());
    ASSERT_EQ (updater->state(), Updater::State::ready);
    updater->setVst3Folder (vst3);
    EXPECT_FALSE (updater->installAndQuit());
    EXPECT_EQ (updater->statusText(), "Settings Backup Failed");
    EXPECT_EQ (vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so").loadFileAsString(),
               "old build");
}

TEST_F (InstallTest, BackupSkipsHugeFilesAndKeepsTheNewestFive)
{
    const auto data = tmp["data"];
    options.foldersToBackUp = { data, tmp["settings"], tmp["missing"] };
    writeText (data.getChildFile ("Updates.json"), "{}");
    writeText (data.getChildFile ("themes/user.json"), "{}");
    writeText (data.getChildFile (".hidden"), "x");
    const auto huge = data.getChildFile ("big.bin");
    huge.create();
    // Only the length is set, to 70 * 1024 * 1024 = 73,400,320 bytes, with no data written.
    // truncate needs an existing file, hence the create() before it.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 70 * 1024 * 1024), 0);   // sparse
    ASSERT_EQ (::symlink (tmp["settings"].getFullPathName().toRawUTF8(),
                          data.getChildFile ("link").getFullPathName().toRawUTF8()),
               0);

    // Six old backups, 20000101 to 20000106, plus the new one make seven. Keeping five drops
    // 20000101 and 20000102, so 20000103 is the oldest left.
    for (int i = 1; i <= 6; ++i)
        writeText (options.backupsFolder.getChildFile ("2000010" + juce::String (i) + "-0000 ZIB Velka 1.0.0/x.txt"),
                   "old");

    Updater updater (options);
    juce::String error;
    const auto backup = updater.backupSettings (error);
    EXPECT_EQ (error, "");
    ASSERT_TRUE (backup.isDirectory());
    EXPECT_TRUE (backup.getFileName().endsWith (" ZIB Velka 1.0.0"));
    EXPECT_TRUE (backup.getChildFile ("data/Updates.json").existsAsFile());
    EXPECT_TRUE (backup.getChildFile ("data/themes/user.json").existsAsFile());
    EXPECT_TRUE (backup.getChildFile ("settings/prefs.json").existsAsFile());
    EXPECT_FALSE (backup.getChildFile ("data/big.bin").exists());
    EXPECT_FALSE (backup.getChildFile ("data/.hidden").exists());
    EXPECT_FALSE (backup.getChildFile ("data/link").exists());
    EXPECT_FALSE (backup.getChildFile ("data/Backups").exists());   // the backups folder lies inside data

    const auto kept = childNames (options.backupsFolder);
    EXPECT_EQ (kept.size(), 5);
    EXPECT_TRUE (kept.contains (backup.getFileName()));
    EXPECT_FALSE (kept.contains ("20000101-0000 ZIB Velka 1.0.0"));
    EXPECT_FALSE (kept.contains ("20000102-0000 ZIB Velka 1.0.0"));
    EXPECT_TRUE (kept.contains ("20000103-0000 ZIB Velka 1.0.0"));

    // A second backup in the same minute takes a sibling name.
    const auto again = updater.backupSettings (error);
    // Should the minute turn between the two calls, the names differ anyway, so the check does not
    // depend on timing.
    EXPECT_NE (again, backup);
    EXPECT_TRUE (again.isDirectory());

    // Nothing to back up: no folder, no error.
    options.foldersToBackUp = { tmp["missing"] };
    Updater nothing (options);
    // An empty File alone could also mean failure; the empty error text marks it as nothing to do.
    EXPECT_EQ (nothing.backupSettings (error), juce::File());
    EXPECT_EQ (error, "");
}

TEST (UpdaterVst3Folder, OfferedOffMacAndStoredOnlyWhenNotTheDefault)
{
    TempFolder tmp ("vst3");
    const SigningKey signer;
    struct Case
    {
        const char* os;
        const char* product;
        bool offered;
    };
    const Case cases[] = {
        { "linux", "velka", true }, { "win", "velka", true }, { "mac", "velka", false }, { "linux", "cantorwell", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.os) + " " + c.product);
        auto options = testOptions (tmp, signer, "http://127.0.0.1:1");
        options.os = c.os;
        options.product = c.product;
        // All rounds share one temp folder, so a folder stored by the round before must not carry
        // over.
        options.settingsFile.deleteFile();
        Updater updater (options);
        EXPECT_EQ (updater.offersVst3Folder(), c.offered);

        updater.setVst3Folder (tmp["custom"]);
        EXPECT_EQ (updater.hasCustomVst3Folder(), c.offered);
        // Where the choice is not offered, setVst3Folder has no effect and the default stays in
        // force.
        EXPECT_EQ (updater.vst3Folder(), c.offered ? tmp["custom"] : updater.defaultVst3Folder());
        const auto args = updater.installerArguments();
        EXPECT_EQ (args.contains ("/VST3DIR=\"" + tmp["custom"].getFullPathName() + "\""), c.offered);
        EXPECT_TRUE (args.startsWith ("/SP-"));

        updater.setVst3Folder (updater.defaultVst3Folder());
        EXPECT_FALSE (updater.hasCustomVst3Folder());
        // Choosing the default stores no path. A missing file or key also reads as "" here, which
        // covers the rounds where nothing was offered.
        EXPECT_EQ (juce::JSON::parse (options.settingsFile.loadFileAsString())["vst3_folder"].toString(), "");
    }
}
