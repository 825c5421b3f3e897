// library.json: where it lives, a round trip that keeps favourites in order,
// CR LF lines, and readers that never reject a file.

#include "support/HostileJson.h"
#include "support/JuceTestEnvironment.h"
#include "window/LibraryPrefs.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using zib::velka::LibraryPrefs;
namespace files = zib::test::window;

namespace
{
TEST (LibraryPrefs, LivesUnderTheUsersApplicationDataAndRoundTrips)
{
    // The temporary home has to be in place before defaultFile() is asked, since the path is then
    // checked to lie inside it.
    const files::ScopedHome home;
    const auto file = LibraryPrefs::defaultFile();
    EXPECT_TRUE (file.isAChildOf (home.folder()));
    EXPECT_TRUE (file.getFullPathName().endsWith ("ZIB/Velka/library.json"));
    // Asking for the path creates nothing on disk, so the save below has to make both folders
    // itself.
    EXPECT_FALSE (file.getParentDirectory().exists());

    LibraryPrefs saved;
    saved.folder = home.folder().getChildFile ("Sounds").getFullPathName();
    // Neither this order nor its reverse is alphabetical, so a list sorted on saving or loading
    // would fail the comparison below.
    saved.favorites = { "/z/last.wav", "/a/first.wav", "/m/middle.wav" }; // the order they were added
    saved.autoPlay = false;
    saved.volumeDb = -12.5f;
    saved.openFolder = home.folder().getChildFile ("Sounds/Kicks").getFullPathName();
    ASSERT_TRUE (saved.save (file)) << "creates ZIB/Velka";

    const auto text = file.loadFileAsString();
    // This looks at the first line end only. In a text starting "{" CR LF, the pair is found at 1
    // and the LF at 2, which is 1 + 1. With bare LFs the pair is not found, the right side becomes
    // -1 + 1 = 0, and the check fails.
    EXPECT_EQ (text.indexOf ("\n"), text.indexOf ("\r\n") + 1) << "CR LF line ends";
    // The keys are written in a fixed order; these two pairs are samples of it.
    EXPECT_LT (text.indexOf ("\"folder\""), text.indexOf ("\"favorites\""));
    EXPECT_LT (text.indexOf ("\"volumeDb\""), text.indexOf ("\"openFolder\""));

    LibraryPrefs loaded;
    loaded.load (file);
    EXPECT_EQ (loaded.folder, saved.folder);
    EXPECT_EQ (loaded.favorites, saved.favorites);
    EXPECT_FALSE (loaded.autoPlay);
    EXPECT_FLOAT_EQ (loaded.volumeDb, -12.5f);
    EXPECT_EQ (loaded.openFolder, saved.openFolder);
}

TEST (LibraryPrefs, OpenFolderIsWrittenOnlyOnceOneWasOpened)
{
    LibraryPrefs prefs;
    // An empty openFolder leaves the key out altogether, instead of writing an empty string.
    EXPECT_FALSE (prefs.toJson().contains ("openFolder"));
    prefs.openFolder = "/sounds/kicks";
    EXPECT_TRUE (prefs.toJson().contains ("openFolder"));
}

TEST (LibraryPrefs, ReadingLimitsAndDefaults)
{
    // Each case gives what the record holds after read(), not what the JSON says. A missing or
    // unusable value puts folder, favorites, autoPlay and volumeDb back to their defaults, while
    // openFolder keeps what it had.
    struct Case
    {
        const char* what;
        const char* json;
        juce::String folder;
        int favorites;
        bool autoPlay;
        float volumeDb;
        juce::String openFolder; // the record starts with "/before"
    };
    // Volumes are brought into -60 to 6 dB, so 20 becomes 6 and -80 becomes -60, but text instead
    // of a number gives the default of -6. In the favourites ["/a", 3] the number counts as an
    // entry too, hence 2.
    const Case cases[] = {
        { "volume above the range", R"({"volumeDb": 20})", "", 0, true, 6.0f, "/before" },
        { "volume below the range", R"({"volumeDb": -80, "autoPlay": false})", "", 0, false, -60.0f, "/before" },
        { "no keys", "{}", "", 0, true, -6.0f, "/before" },
        { "not an object", "[1, 2]", "", 0, true, -6.0f, "/before" },
        { "malformed", "{\"folder\": ", "", 0, true, -6.0f, "/before" },
        { "relative paths ignored", R"({"folder": "Sounds", "openFolder": "Sounds/Kicks"})", "", 0, true, -6.0f, "/before" },
        { "absolute paths taken", R"({"folder": "/s", "openFolder": "/s/k", "favorites": ["/a", 3]})", "/s", 2, true, -6.0f, "/s/k" },
        { "favourites not an array", R"({"favorites": "/a"})", "", 0, true, -6.0f, "/before" },
        { "volume as text", R"({"volumeDb": "loud"})", "", 0, true, -6.0f, "/before" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The record starts with values that differ from the defaults, so a field that read()
        // forgot to reset shows up as "/old", one favourite, no automatic preview or 0 dB.
        LibraryPrefs prefs;
        prefs.folder = "/old";
        prefs.favorites = { "/old.wav" };
        prefs.autoPlay = false;
        prefs.volumeDb = 0.0f;
        prefs.openFolder = "/before";
        // Malformed text makes juce::JSON::parse return a void var, so read() meets it as one more
        // value that is not an object.
        prefs.read (juce::JSON::parse (c.json));
        EXPECT_EQ (prefs.folder, c.folder);
        EXPECT_EQ (prefs.favorites.size(), c.favorites);
        EXPECT_EQ (prefs.autoPlay, c.autoPlay);
        EXPECT_FLOAT_EQ (prefs.volumeDb, c.volumeDb);
        EXPECT_EQ (prefs.openFolder, c.openFolder);
    }
}

TEST (LibraryPrefs, HostileFilesLoadAsDefaultsOrValuesInRange)
{
    const files::ScratchFolder scratch;
    auto cases = velka::test::hostileJson (R"({"folder": "/s", "favorites": ["/a"], "volumeDb": -3})");
    // The cases with a wrong type for each of the five keys join the same list, so every file goes
    // through the same checks below.
    for (auto& c : velka::test::wrongTypes ({ "folder", "favorites", "autoPlay", "volumeDb", "openFolder" }))
        cases.push_back (std::move (c));
    const auto file = scratch.file ("library.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The bytes are written by length, so a case with a zero byte or broken UTF-8 reaches the
        // disk unchanged.
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        LibraryPrefs prefs;
        prefs.load (file);
        // Whether a case was accepted or refused is left open. What must hold either way is that
        // the folder is empty or absolute and the volume is a finite number within the limits.
        EXPECT_TRUE (prefs.folder.isEmpty() || juce::File::isAbsolutePath (prefs.folder));
        EXPECT_TRUE (std::isfinite (prefs.volumeDb));
        EXPECT_GE (prefs.volumeDb, LibraryPrefs::kMinVolumeDb);
        EXPECT_LE (prefs.volumeDb, LibraryPrefs::kMaxVolumeDb);
    }
}

TEST (LibraryPrefs, MissingFileGivesTheDefaults)
{
    const files::ScratchFolder scratch;
    LibraryPrefs prefs;
    // The favourite is there to be wiped: loading a missing file resets the record and does not
    // leave it as it was.
    prefs.favorites = { "/x.wav" };
    prefs.load (scratch.file ("library.json"));
    EXPECT_TRUE (prefs.favorites.isEmpty());
    EXPECT_TRUE (prefs.autoPlay);
    EXPECT_FLOAT_EQ (prefs.volumeDb, -6.0f);
}

TEST (LibraryPrefs, PreviewGainIsSilentAtTheBottomOfTheRange)
{
    // The plain formula would give 10^(-60/20) = 0.001 here, which is still faintly audible, so
    // the bottom of the range is compared with exactly 0. Lower values and NaN end there too.
    EXPECT_EQ (LibraryPrefs::previewGain (-60.0f), 0.0f);
    EXPECT_EQ (LibraryPrefs::previewGain (-80.0f), 0.0f);
    EXPECT_EQ (LibraryPrefs::previewGain (std::nanf ("")), 0.0f);
    // Inside the range the gain is 10^(dB/20), so -6 dB gives 0.501187. Above it the volume is
    // held at 6 dB first, so 20 dB gives about 1.995 and not 10.
    EXPECT_NEAR (LibraryPrefs::previewGain (-6.0f), 0.501187f, 1e-5f);
    EXPECT_NEAR (LibraryPrefs::previewGain (20.0f), std::pow (10.0f, 6.0f / 20.0f), 1e-5f);
}

TEST (LibraryPrefs, AFailedWriteLeavesTheEarlierFile)
{
    const files::ScratchFolder scratch;
    const auto blocker = scratch.file ("ZIB");
    // A plain file now has the name of the folder that save() would need, so the folders cannot be
    // created and the write must report failure.
    blocker.replaceWithText ("a file where the folder should be");
    LibraryPrefs prefs;
    EXPECT_FALSE (prefs.save (blocker.getChildFile ("Velka/library.json")));
    EXPECT_EQ (blocker.loadFileAsString(), "a file where the folder should be");
}
} // namespace
