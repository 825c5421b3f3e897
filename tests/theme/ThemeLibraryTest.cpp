// The theme library: the merged list, saving, removing and restoring user
// themes with their backup and original snapshots, every failure text, and
// the id rules. Each test works in its own temporary folder with a small
// embedded themes file of two themes.

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeLibrary.h"
#include "ui/theme/ZibThemeJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using zib::ui::ThemeDefinition;
using zib::ui::ThemeLibrary;

// Builds a complete theme whose accent is easy to recognise: the colour goes into slot 0, and
// "accent.major" points at that slot. An empty name leaves description and inspiration empty as
// well, which the test of the text fallback relies on.
ThemeDefinition makeTheme (const std::string& id, const std::string& name, juce::Colour accent = juce::Colours::teal)
{
    ThemeDefinition d;
    d.id = id;
    d.name = name;
    d.description = name.empty() ? "" : name + " description";
    d.inspiration = name.empty() ? "" : name + " inspiration";
    d.palette = zib::ui::defaultThemePalette();
    d.palette[0].base = accent;
    d.assignments["accent.major"] = { 0, zib::ui::PaletteVariant::base, 1.0f };
    return d;
}

// Keeps the order of the library's list, so comparing the result checks the order as well as the
// content.
std::vector<std::string> idsOf (const ThemeLibrary& library)
{
    std::vector<std::string> ids;
    for (const auto& e : library.entries())
        ids.push_back (e.id);
    return ids;
}

// A file that could not be read gives an empty list, so comparing with the expected ids also fails
// cleanly when there is no file.
std::vector<std::string> idsOf (const std::optional<ZibThemeJson::ThemeFile>& file)
{
    std::vector<std::string> ids;
    if (file)
        for (const auto& t : file->themes)
            ids.push_back (t.id);
    return ids;
}

// Returns a pointer into the library's own list, or null when the id is not listed. Fetch it again
// after a save, removal or restore, since these can rebuild the list.
const zib::ui::ThemeEntry* entryOf (const ThemeLibrary& library, const std::string& id)
{
    for (const auto& e : library.entries())
        if (e.id == id)
            return &e;
    return nullptr;
}

// Gives each test a fresh folder, two embedded themes and a user file path at which nothing exists
// yet. The paths and the embedded themes are shared by the whole program, so SetUp sets them anew
// for each test.
class ThemeLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random part of the name keeps test runs that happen at the same time out of each
        // other's files.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velka-theme-library-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());

        ZibThemeJson::ThemeFile bundled;
        // The first of the two is "natural", the id the library is expected to write as the
        // default theme of a new user file.
        for (const auto& d : { makeTheme ("natural", "Natural"), makeTheme ("subway_map", "Subway Map") })
        {
            bundled.themes.push_back ({ d.id, d.name, d.description, d.inspiration });
            bundled.definitions[d.id] = d;
        }
        const auto bundledFile = folder.getChildFile ("bundled.json");
        // The embedded text is produced by the real writer instead of by hand, so it stays valid
        // when the format changes. It is then handed over from memory, as embedded data would be.
        ASSERT_TRUE (ZibThemeJson::saveToFile (bundled, bundledFile));
        const auto text = bundledFile.loadFileAsString().toStdString();
        ASSERT_TRUE (ZibThemeJson::loadBundledThemes (text.data(), text.size()));

        // The path has to be set before the reload, so that the design layer looks for user themes
        // in this test's folder and not in one left over from before.
        ZibThemeJson::setUserThemesFile (userFile());
        ZibDesign::reloadThemesFromDisk();
    }

    void TearDown() override
    {
        // Clears the shared path before the folder goes away, so nothing that runs later is left
        // pointing into a deleted folder.
        ZibThemeJson::setUserThemesFile ({});
        folder.deleteRecursively();
    }

    // SetUp does not create this folder. The first save has to, and a test below checks that a
    // refused removal does not.
    juce::File themesFolder() const { return folder.getChildFile ("ZIB_Velka"); }
    juce::File userFile() const { return themesFolder().getChildFile ("themes.json"); }
    juce::File backup() const { return themesFolder().getChildFile ("themes-backup.json"); }
    juce::File original() const { return themesFolder().getChildFile ("themes-original.json"); }

    static std::string text (const juce::File& f) { return f.loadFileAsString().toStdString(); }

    // A folder with content: no file can be written or copied over it.
    static void block (const juce::File& path) { ASSERT_TRUE (path.getChildFile ("content").create().wasOk()); }

    // The root of everything a test writes. It is removed with its content in TearDown.
    juce::File folder;
};

TEST_F (ThemeLibraryTest, SnapshotFilesSitBesideTheUserFile)
{
    ThemeLibrary library;
    // A library that was given no path of its own uses the one set in ZibThemeJson.
    EXPECT_EQ (library.userFile(), userFile());
    EXPECT_EQ (library.backupFile(), backup());
    EXPECT_EQ (library.originalFile(), original());

    // The suffix goes before the extension, and the extension is kept: "my.themes" gives
    // "my-backup.themes" in the same folder.
    library.setUserFile (folder.getChildFile ("my.themes"));
    EXPECT_EQ (library.derivedFile ("backup").getFileName(), "my-backup.themes");
    EXPECT_EQ (library.originalFile().getParentDirectory(), folder);

    // Both paths have to be cleared: with only the library's own one empty, the shared path would
    // still provide a user file. Without either, the snapshot paths are empty too.
    library.setUserFile ({});
    ZibThemeJson::setUserThemesFile ({});
    EXPECT_EQ (library.backupFile(), juce::File());
    EXPECT_EQ (library.originalFile(), juce::File());
}

TEST_F (ThemeLibraryTest, SavesKeepTheOriginalAndRefreshTheBackup)
{
    ThemeLibrary library;
    // Starts with old text to show that a successful call clears it, not just that it adds
    // nothing.
    std::string error = "stale";

    ASSERT_TRUE (library.save (makeTheme ("mine", "Mine"), error));
    EXPECT_EQ (error, "");
    // There was no user file: both snapshots say so by being empty.
    ASSERT_TRUE (backup().existsAsFile());
    // Two facts are checked for each snapshot, since a missing file must not pass for an empty
    // one: that it exists and that its size is 0.
    ASSERT_TRUE (original().existsAsFile());
    EXPECT_EQ (backup().getSize(), 0);
    EXPECT_EQ (original().getSize(), 0);
    auto written = ZibThemeJson::loadFromFile (userFile());
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->version, 6);
    // The new file takes "natural" as its default theme, although it holds only "mine".
    EXPECT_EQ (written->defaultTheme, "natural");
    EXPECT_EQ (idsOf (written), std::vector<std::string> { "mine" });

    const auto afterFirst = text (userFile());
    ASSERT_TRUE (library.save (makeTheme ("other", "Other"), error));
    // The backup holds the user file as it was just before this save, so it is always one write
    // behind. Byte equality shows that it is a copy and not a rewritten version.
    EXPECT_EQ (text (backup()), afterFirst);
    // The original snapshot is made at the first write only. A later save must leave it alone, or
    // the way back to the very beginning would be lost.
    EXPECT_EQ (original().getSize(), 0);

    // Saving a listed id again updates its entry in place.
    ASSERT_TRUE (library.save (makeTheme ("mine", "Mine Renamed"), error));
    written = ZibThemeJson::loadFromFile (userFile());
    // "mine" stays in front of "other" after the second save; removing and appending it would have
    // swapped them.
    EXPECT_EQ (idsOf (written), (std::vector<std::string> { "mine", "other" }));
    EXPECT_EQ (written->themes[0].name, "Mine Renamed");

    // Both the library and the design layer follow at once.
    EXPECT_EQ (idsOf (library), (std::vector<std::string> { "natural", "subway_map", "mine", "other" }));
    EXPECT_TRUE (entryOf (library, "mine")->userDefined);
    EXPECT_FALSE (entryOf (library, "mine")->builtIn);
    // The test calls no reload, so the save itself has to pass the change on to the design layer.
    EXPECT_EQ (ZibDesign::themeDisplayName ("mine"), "Mine Renamed");
}

TEST_F (ThemeLibraryTest, AUserCopyOfABuiltInThemeKeepsTheBuiltInRow)
{
    ThemeLibrary library;
    std::string error;
    // Empty texts are taken from the built-in definition.
    ASSERT_TRUE (library.save (makeTheme ("subway_map", "", juce::Colours::red), error));
    // Copies the definition out of a temporary result, so it stays usable in the lines below.
    const auto saved = ZibThemeJson::loadFromFile (userFile())->definitions.at ("subway_map");
    EXPECT_EQ (saved.name, "Subway Map");
    EXPECT_EQ (saved.description, "Subway Map description");
    EXPECT_EQ (saved.inspiration, "Subway Map inspiration");

    ASSERT_TRUE (library.save (makeTheme ("subway_map", "My Subway", juce::Colours::red), error));
    // The copy shares its id with an embedded theme and adds no second row.
    EXPECT_EQ (idsOf (library), (std::vector<std::string> { "natural", "subway_map" }));
    const auto* row = entryOf (library, "subway_map");
    // The row and the definition differ on purpose: the list goes on showing the built-in name,
    // while definitionFor returns the user's copy, named "My Subway".
    EXPECT_EQ (row->name, "Subway Map");
    EXPECT_TRUE (row->builtIn);
    EXPECT_TRUE (row->userDefined);
    EXPECT_EQ (library.definitionFor ("subway_map")->name, "My Subway");

    // Removing the copy brings back the built-in definition.
    ASSERT_TRUE (library.remove ("subway_map", error)) << error;
    EXPECT_FALSE (userFile().exists());
    // The list may have been rebuilt by the removal, so the old pointer must not be used any more.
    row = entryOf (library, "subway_map");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->builtIn);
    EXPECT_FALSE (row->userDefined);
    EXPECT_EQ (library.definitionFor ("subway_map")->name, "Subway Map");
}

TEST_F (ThemeLibraryTest, RemovingTheLastUserThemeDeletesTheFileAndRestoreBringsItBack)
{
    ThemeLibrary library;
    std::string error;
    ASSERT_TRUE (library.save (makeTheme ("alpha", "Alpha"), error));
    ASSERT_TRUE (library.save (makeTheme ("beta", "Beta"), error));

    // Another user theme remains, so the file is rewritten with "beta" instead of being deleted.
    ASSERT_TRUE (library.remove ("alpha", error)) << error;
    EXPECT_EQ (idsOf (ZibThemeJson::loadFromFile (userFile())), std::vector<std::string> { "beta" });

    ASSERT_TRUE (library.remove ("beta", error)) << error;
    // The last user theme is gone, and the library removes the file instead of leaving one with an
    // empty theme list, which the reader would refuse.
    EXPECT_FALSE (userFile().exists());
    EXPECT_FALSE (library.contains ("beta"));
    EXPECT_FALSE (ZibDesign::themeDisplayName ("beta") == "Beta");

    error = "stale";
    // false picks the backup. It was taken just before "beta" was removed, so it brings back
    // "beta" but not "alpha", which had gone one step earlier.
    ASSERT_TRUE (library.restore (false, error));
    EXPECT_EQ (error, "");
    EXPECT_EQ (idsOf (ZibThemeJson::loadFromFile (userFile())), std::vector<std::string> { "beta" });
    EXPECT_TRUE (library.contains ("beta"));
    EXPECT_EQ (ZibDesign::themeDisplayName ("beta"), "Beta");

    // The original snapshot was taken before any user file existed.
    ASSERT_TRUE (library.restore (true, error));
    EXPECT_TRUE (userFile().existsAsFile());
    // Restoring an empty snapshot leaves a file of size 0 and does not delete the user file. Such
    // a file adds no themes, so only the two embedded ones are listed.
    EXPECT_EQ (userFile().getSize(), 0);
    EXPECT_EQ (idsOf (library), (std::vector<std::string> { "natural", "subway_map" }));
    EXPECT_EQ (original().getSize(), 0); // restoring leaves the snapshots alone
}

TEST_F (ThemeLibraryTest, TheOriginalSnapshotHoldsTheFileBeforeTheFirstWrite)
{
    ThemeLibrary first;
    std::string error;
    ASSERT_TRUE (first.save (makeTheme ("alpha", "Alpha"), error));
    original().deleteFile(); // as if the file had been written by hand before
    const auto before = text (userFile());

    // A second library on the same path finds a user file but no original snapshot, as after a
    // start with an existing file.
    ThemeLibrary second;
    ASSERT_TRUE (second.save (makeTheme ("beta", "Beta"), error));
    ASSERT_TRUE (second.save (makeTheme ("gamma", "Gamma"), error));
    // The save of "beta" took the snapshot while the file held only "alpha". The save of "gamma"
    // then had to leave it untouched, although the file had changed by that time.
    EXPECT_EQ (text (original()), before);
    ASSERT_TRUE (second.restore (true, error));
    // Going back to the original drops both "beta" and "gamma" in one step.
    EXPECT_EQ (idsOf (second), (std::vector<std::string> { "natural", "subway_map", "alpha" }));
}

TEST_F (ThemeLibraryTest, FailuresReportTheirText)
{
    // Makes a path that does not count as existing and still cannot be written, because the link
    // leads into a folder that is not there. The library therefore tries to create the empty
    // snapshot and fails. The themes folder has to exist first to hold the link.
    const auto symlinkToNowhere = [this] (const juce::File& at) {
        ASSERT_TRUE (themesFolder().createDirectory());
        std::filesystem::create_symlink (folder.getChildFile ("missing").getChildFile ("x").getFullPathName().toStdString(),
                                         at.getFullPathName().toStdString());
    };
    // Some failures can only be reached with a user file and its snapshots in place, so those rows
    // start with one good save.
    const auto writeUserFile = [this] (ThemeLibrary& l) {
        std::string e;
        ASSERT_TRUE (l.save (makeTheme ("mine", "Mine"), e)) << e;
    };

    // One row is a failure: arrange prepares the disk or the library and may be empty, act makes
    // the failing call, and text is the exact message expected.
    struct Case
    {
        const char* name;
        std::function<void (ThemeLibrary&)> arrange;
        std::function<bool (ThemeLibrary&, std::string&)> act;
        std::string text;
    };
    // Uses a valid and unused id, so a row can only fail for the reason it has arranged.
    const auto save = [] (ThemeLibrary& l, std::string& e) { return l.save (makeTheme ("fresh", "Fresh"), e); };
    const auto removeMine = [] (ThemeLibrary& l, std::string& e) { return l.remove ("mine", e); };
    // Clears both the library's own path and the shared one, since either would provide a user
    // file.
    const auto noUserFile = [] (ThemeLibrary& l) {
        l.setUserFile ({});
        ZibThemeJson::setUserThemesFile ({});
    };

    // Each row breaks one step and leaves the ones before it intact. "remove without user file",
    // for example, saves "mine" first, so the message is about the path and not about an unknown
    // theme.
    const std::vector<Case> cases {
        { "invalid id", {}, [] (ThemeLibrary& l, std::string& e) { return l.save (makeTheme ("Bad Id", "Bad"), e); },
          "Invalid theme id; use lowercase letters, digits, '-' and '_'." },
        { "save without user file", noUserFile, save, "No user themes file is configured." },
        { "remove without user file", [&] (ThemeLibrary& l) { writeUserFile (l); noUserFile (l); }, removeMine,
          "No user themes file is configured." },
        { "folder not creatable",
          [this] (ThemeLibrary& l) {
              // A plain file stands where a folder is needed, so no folder can be created below
              // it.
              ASSERT_TRUE (folder.getChildFile ("plain").create().wasOk());
              l.setUserFile (folder.getChildFile ("plain").getChildFile ("sub").getChildFile ("themes.json"));
          },
          save, "Could not create the themes directory." },
        { "empty snapshots not writable", [&] (ThemeLibrary&) { symlinkToNowhere (original()); }, save,
          "Could not write the theme snapshots." },
        { "backup not writable", [&] (ThemeLibrary& l) { writeUserFile (l); backup().deleteFile(); block (backup()); }, save,
          "Could not update themes-backup.json." },
        { "original not writable", [&] (ThemeLibrary& l) { writeUserFile (l); original().deleteFile(); block (original()); },
          save, "Could not write themes-original.json." },
        { "user file not writable", [this] (ThemeLibrary&) { block (userFile()); }, save, "Could not write themes.json." },
        { "remove a built-in theme", {}, [] (ThemeLibrary& l, std::string& e) { return l.remove ("natural", e); },
          "Theme 'natural' is bundled-only; nothing to remove." },
        { "remove an unknown theme", {}, [] (ThemeLibrary& l, std::string& e) { return l.remove ("nowhere", e); },
          "Theme 'nowhere' is bundled-only; nothing to remove." },
        { "remove from an unreadable file",
          [&] (ThemeLibrary& l) {
              // The library has read the good file before it is overwritten. It still lists
              // "mine", and only the read during the removal fails.
              writeUserFile (l);
              ASSERT_TRUE (userFile().replaceWithText ("not json"));
          },
          removeMine, "The user themes file could not be read." },
        { "no backup", {}, [] (ThemeLibrary& l, std::string& e) { return l.restore (false, e); }, "No backup available." },
        { "no original", {}, [] (ThemeLibrary& l, std::string& e) { return l.restore (true, e); },
          "No original snapshot available." },
        { "restore without user file", noUserFile, [] (ThemeLibrary& l, std::string& e) { return l.restore (false, e); },
          "No backup available." },
        { "restore not writable",
          [this] (ThemeLibrary&) {
              // The backup has to exist, or the call would stop earlier with "No backup
              // available.". An empty one is enough, as the folder at the user file's path makes
              // the copy fail.
              ASSERT_TRUE (backup().create().wasOk());
              block (userFile());
          },
          [] (ThemeLibrary& l, std::string& e) { return l.restore (false, e); }, "Could not restore themes-backup.json." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The rows share one fixture, so what the previous one left is cleared first: the themes
        // folder with its snapshots and blocked paths, then the "plain" file, then the shared
        // path, and last the design layer's view of them.
        themesFolder().deleteRecursively();
        folder.getChildFile ("plain").deleteFile();
        ZibThemeJson::setUserThemesFile (userFile());
        ZibDesign::reloadThemesFromDisk();

        ThemeLibrary library;
        // Calling an empty std::function throws, so rows without preparation are skipped here.
        if (c.arrange)
            c.arrange (library);
        // A failed ASSERT inside arrange only leaves that lambda. Without this check the row would
        // go on with a half-prepared folder and report a misleading message.
        if (HasFatalFailure())
            return;
        // Taken after arrange, because some rows save a theme there. The comparison at the end
        // shows that the failed call itself left the list as it was.
        const auto entriesBefore = idsOf (library);

        std::string error = "stale";
        EXPECT_FALSE (c.act (library, error));
        EXPECT_EQ (error, c.text);
        EXPECT_EQ (idsOf (library), entriesBefore);
    }
}

TEST_F (ThemeLibraryTest, AFailedRemovalOfABuiltInThemeTouchesNoSnapshot)
{
    ThemeLibrary library;
    std::string error;
    // The id is checked before anything is written. Neither snapshot appears, and even the themes
    // folder is not created.
    EXPECT_FALSE (library.remove ("subway_map", error));
    EXPECT_FALSE (backup().exists());
    EXPECT_FALSE (original().exists());
    EXPECT_FALSE (themesFolder().exists());
}

TEST_F (ThemeLibraryTest, ListsDefinitionsAndDuplicates)
{
    ThemeLibrary library;
    std::string error;
    auto mine = makeTheme ("mine", "Mine");
    mine.warnings = { "a warning" };
    ASSERT_TRUE (library.save (mine, error));

    EXPECT_TRUE (library.contains ("natural"));
    EXPECT_TRUE (library.contains ("mine"));
    // Ids are compared whole: "subway" is only the beginning of "subway_map" and does not count.
    EXPECT_FALSE (library.contains ("subway"));
    EXPECT_TRUE (library.hasUserEntry ("mine"));
    EXPECT_TRUE (library.isUserDefined ("mine"));
    EXPECT_FALSE (library.hasUserEntry ("natural"));
    EXPECT_EQ (library.definitionFor ("natural")->name, "Natural");
    EXPECT_FALSE (library.definitionFor ("nowhere").has_value());

    // Only the id and the name are replaced. The description still says "Mine description", and
    // palette and assignments are carried over unchanged.
    const auto copy = library.duplicate ("mine", "mine_2", "Mine 2");
    ASSERT_TRUE (copy.has_value());
    EXPECT_EQ (copy->id, "mine_2");
    EXPECT_EQ (copy->name, "Mine 2");
    EXPECT_EQ (copy->description, "Mine description");
    EXPECT_EQ (copy->assignments.at ("accent.major").slot, 0);
    EXPECT_EQ (copy->palette[0].base, juce::Colours::teal);
    // An unknown source gives an empty result instead of a new blank theme.
    EXPECT_FALSE (library.duplicate ("nowhere", "x", "X").has_value());
    EXPECT_FALSE (library.contains ("mine_2")); // nothing is saved
}

TEST (ThemeIds, ValidIds)
{
    // One row is an id and whether it may be used. The ids are std::string so that the rows at the
    // length limit can be built by repetition.
    struct Case
    {
        std::string id;
        bool valid;
    };
    // An id has 1 to 40 characters, starts with a lowercase letter and goes on with lowercase
    // letters, digits, '-' or '_'. Both sides of the limit are tested, 40 and 41. The bytes of an
    // accented letter are refused like any other character outside the set.
    const Case cases[] {
        { "a", true },
        { "a-b_1", true },
        { std::string (40, 'a'), true },
        { "", false },
        { std::string (41, 'a'), false },
        { "1abc", false },
        { "_abc", false },
        { "-abc", false },
        { "Abc", false },
        { "a b", false },
        { "a.b", false },
        { "caf\xc3\xa9", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThemeLibrary::isValidThemeId (c.id), c.valid) << c.id;
}

TEST (ThemeIds, IdsFromNames)
{
    struct Case
    {
        std::string name;
        std::string id;
    };
    // Letters become lowercase, and each run of other characters becomes one '_', none at either
    // end. Accented letters are not transliterated: in the second row the two bytes of the last
    // one and the space after it give a single '_'. The cut at 40 comes before the end is trimmed:
    // 39 y and " more" is cut after the '_', which is then removed, leaving 39.
    const Case cases[] {
        { "My Theme 2!", "my_theme_2" },
        { "D\xc3\xa9j\xc3\xa0 vu", "d_j_vu" },
        { "?!.,", "" },
        { "8-Bit", "8_bit" },
        { "  --Lead  and  trail--  ", "lead_and_trail" },
        { std::string (50, 'x'), std::string (40, 'x') },
        { std::string (39, 'y') + " more", std::string (39, 'y') },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThemeLibrary::idFromName (c.name), c.id) << c.name;
    // The result is not always a valid id: "8-Bit" gives "8_bit", which starts with a digit, and
    // "?!.," gives nothing. Callers have to check it before they save.
    EXPECT_FALSE (ThemeLibrary::isValidThemeId (ThemeLibrary::idFromName ("8-Bit")));
}
} // namespace
