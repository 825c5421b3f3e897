// The sample browser over temporary folders of synthesised sounds: natural
// sort and the sound-file test, search and its cache, favourites, the
// selection across rebuilds, previews and their following, keys, layout and
// the drag description. Every state built is rendered for review.

#include "samples/SampleLibraryTestKit.h"
#include "support/WidgetTestKit.h"
#include "ui/samples/SampleLibrary.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace kit = velka::test;
using velka::test::samples::folderNames;
using velka::test::samples::names;
using velka::test::samples::TempFolder;
using velka::test::samples::writeWav;
using zib::ui::SampleLibrary;

// Records what the browser reports, one vector per callback, so a test can check both that a
// report came and how many did. No root is set here: tests put their files on the disk first and
// then call setRootFolder, which lists them.
class LibraryTest : public ::testing::Test
{
protected:
    LibraryTest()
    {
        kit::lookAndFeel();
        library.setBounds (0, 0, 1200, 520);
        library.onPreview = [this] (const juce::File& f) { previews.push_back (f.getFileNameWithoutExtension()); };
        library.onFolderOpened = [this] (const juce::File& f) { opened.push_back (f); };
        library.onFavoritesChanged = [this] (const juce::StringArray& keys) { favouriteReports.push_back (keys); };
        library.onLoadToPad = [this] (const juce::File& f) { loads.push_back (f); };
    }

    // Gives the middle of a row in the browser's coordinates: row 1 is 26 + 13 = 39 px below the
    // list's top. The default x hits the body of the row, while 12 hits its star. Scrolling is not
    // taken into account.
    juce::Point<float> rowPoint (int row, float x = 120.0f) const
    {
        const auto list = const_cast<SampleLibrary&> (library).soundList().getBounds().toFloat();
        return { list.getX() + x, list.getY() + 26.0f * static_cast<float> (row) + 13.0f };
    }

    // Gives -1 when no row is selected, as JUCE's list box does.
    int selectedRow() { return library.soundList().getSelectedRow(); }

    // The search field reports its changes by a posted message.
    void search (const juce::String& text)
    {
        // The flag asks the field to announce the change; without it the list would not be
        // filtered again. The pump delivers that message, so callers can read the entries as soon
        // as this returns.
        library.searchField().setText (text, true);
        kit::pump (20);
    }

    void snapshot (const juce::String& name)
    {
        // Thumbnails come from the worker: give them a moment to land so the
        // pictures show them.
        kit::render (library);
        // Waits until every listed sound has its thumbnail, for at most three seconds. The result
        // is ignored on purpose: a sound without one makes the picture late, not the test fail. An
        // empty list passes at once.
        kit::pumpUntil ([this]
                        {
                            for (const auto& e : library.entries())
                                if (library.thumbFor (e.key) == nullptr)
                                    return false;
                            return true;
                        },
                        3000);
        EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_" + name).existsAsFile());
    }

    // The browser comes after the theme and the folder, so it is built under the test theme and
    // destroyed before its files are.
    kit::ScopedTestTheme theme;
    TempFolder temp;
    SampleLibrary library;
    std::vector<juce::String> previews;
    std::vector<juce::File> opened;
    std::vector<juce::StringArray> favouriteReports;
    std::vector<juce::File> loads;
};

TEST_F (LibraryTest, ListsSoundExtensionsInAnyCaseAndSkipsResourceForks)
{
    struct Case
    {
        const char* name;
        bool listed;
    };
    // The refused names each probe one rule: "._kick.wav" has a sound's extension but a resource
    // fork's prefix, "kick.wav.bak" counts by its last extension only, and "wav" has no dot and so
    // no extension.
    const Case cases[] = { { "kick.wav", true },       { "kick2.WAV", true }, { "snare.Aif", true },
                           { "hat.aiff", true },       { "tom.FLAC", true },  { "pad.ogg", true },
                           { "vox.Mp3", true },        { "._kick.wav", false }, { "notes.txt", false },
                           { "kick.wav.bak", false },  { "wav", false } };
    std::vector<juce::String> expected;
    for (const auto& c : cases)
    {
        // These files hold no real audio, so being listed depends on the name alone.
        temp.touch (c.name);
        // The list shows names without their extension, so "kick2.WAV" is expected as "kick2". The
        // leading slash makes the path absolute, as juce::File wants it.
        if (c.listed)
            expected.push_back (juce::File::createFileWithoutCheckingPath ("/" + juce::String (c.name)).getFileNameWithoutExtension());
    }
    library.setRootFolder (temp.root());
    // Sorted by the natural comparison the list should follow, so the cases above can stand in any
    // order.
    std::sort (expected.begin(), expected.end(), [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });
    EXPECT_EQ (names (library), expected);
}

TEST_F (LibraryTest, FoldersAndSoundsSortNaturallyWithoutCaseAndSkipNonSounds)
{
    // Chosen so that a plain comparison fails: it would put "a10" before "a2", and "B" before both
    // because capitals come first. ".git" must not be listed at all.
    for (const auto* folder : { "B", "a10", "a2", ".git" })
        temp.folder (folder);
    for (const auto* file : { "Kick 10.wav", "kick 2.WAV", "Snare.Flac" })
        ASSERT_TRUE (writeWav (temp.root().getChildFile (file)));
    temp.touch ("._kick.wav");
    temp.touch ("notes.txt");

    library.setRootFolder (temp.root());
    EXPECT_EQ (folderNames (library), (std::vector<juce::String> { "a2", "a10", "B" }));
    EXPECT_EQ (names (library), (std::vector<juce::String> { "kick 2", "Kick 10", "Snare" }));
    EXPECT_EQ (selectedRow(), 0); // the first sound is shown, without a preview
    EXPECT_TRUE (previews.empty());
    snapshot ("folder_view");
}

// Covers one search from the first letter on: the first text walks the folders below the open one,
// and later texts filter the files that walk found.
TEST_F (LibraryTest, SearchWalksOnceAndFiltersTheCachedFiles)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("One/Two/Three/Deep Kick.wav")));
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("One/Kick 2 Soft.wav")));
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Snare.wav")));
    // Matches "kick" by name, so only the resource fork rule keeps it out of the results.
    temp.touch ("One/._Kick 3.wav");
    library.setRootFolder (temp.root());

    struct Case
    {
        const char* text;
        std::vector<juce::String> expected;
    };
    // The second text shows that outer spaces are ignored. The field is never emptied between
    // cases, so finding "Snare" after "kick 2" shows that each text is matched against all the
    // files and not just the previous hits.
    const Case cases[] = { { "KICK", { "Deep Kick", "Kick 2 Soft" } },
                           { "  kick 2 ", { "Kick 2 Soft" } },
                           { "snare", { "Snare" } },
                           { "zzz", {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        search (c.text);
        EXPECT_EQ (names (library), c.expected);
    }

    search ("KICK");
    // A reference into the entries, so it is read before the next search rebuilds them.
    const auto& deep = library.entries().front();
    EXPECT_EQ (deep.folderText, "One/Two/Three");
    EXPECT_EQ (selectedRow(), -1); // the shown sound (Snare) is not among them: nothing selected
    snapshot ("search_view");

    // Typing on filters the cache: a sound that appears now is not found.
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Kick 22.wav")));
    // "Kick 22" contains this text too, so its absence can only come from the cache.
    search ("KICK 2");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick 2 Soft" }));

    // Opening a folder empties the search and forgets the cache.
    library.openFolder (temp.root().getChildFile ("One"));
    EXPECT_TRUE (library.searchField().getText().isEmpty());
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick 2 Soft" }));
    // The path is shown for search hits, which may lie deeper; here the sound sits in the open
    // folder and needs none.
    EXPECT_EQ (library.entries().front().folderText, "");
}

// Search covers what the list shows: sounds added while the browser is open
// are found by the next search, in the open folder and below it, while
// typing on within one search still only filters what that search found.
TEST_F (LibraryTest, FindsSoundsAddedSinceTheLastSearch)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Kick.wav")));
    library.setRootFolder (temp.root());
    search ("kick");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick" }));

    // Added while the browser is open: one beside the kick, one a folder below.
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Tight Snare.wav")));
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Rooms/Room Hat.wav")));
    // Emptying the field lists the open folder from the disk again. "Room Hat" stays out because
    // it lies one folder below, where only a search looks.
    search ({});
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick", "Tight Snare" })) << "the list shows it";

    struct Case
    {
        const char* text;
        std::vector<juce::String> expected;
    };
    const Case cases[] = { { "Tight", { "Tight Snare" } }, { "Room", { "Room Hat" } }, { "KICK", { "Kick" } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Emptying the field ends the search, so the next text walks the disk afresh. Without this
        // step the texts would count as typing on within one search.
        search ({});
        search (c.text);
        EXPECT_EQ (names (library), c.expected);
    }
    snapshot ("search_added_sound");

    // Within one search, typing on filters what it found.
    search ("Room");
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Room Tom.wav")));
    // The added space changes the text, so the list is filtered again. "Room Tom" matches "Room "
    // as well and is missing only because it came after the walk.
    search ("Room ");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Room Hat" }));
    search ({});
    search ("room");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Room Hat", "Room Tom" }));
}

// A search after the favourites were open walks the disk again too.
TEST_F (LibraryTest, FindsSoundsAddedWhileTheFavouritesWereOpen)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Kick.wav")));
    library.setRootFolder (temp.root());
    search ("kick");
    library.openFavorites();
    // Written while the favourites are open, so files kept from the first search would not include
    // it.
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Deep/Kick Low.wav")));
    library.goUp(); // back to the folder
    // Must follow goUp, because the favourites view ignores the search text.
    search ("kick");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick", "Kick Low" }));
}

TEST_F (LibraryTest, SearchDoesNotFollowLinkCyclesAndStopsAtTheFolderLimit)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("a/b/Kick.wav")));
    std::error_code error;
    // Makes an endless path: a/b/back to root/a/b and so on. Followed blindly, it would list the
    // same kick again on each round.
    fs::create_directory_symlink (temp.root().getFullPathName().toStdString(),
                                  temp.root().getChildFile ("a/b/back to root").getFullPathName().toStdString(), error);
    // Stops the test when the link cannot be made; without the link the search would pass and
    // prove nothing.
    ASSERT_FALSE (error);
    // A relative target is resolved from the folder holding the link, so "a/up" leads to the root
    // as well.
    fs::create_directory_symlink ("..", temp.root().getChildFile ("a/up").getFullPathName().toStdString(), error);
    ASSERT_FALSE (error);

    library.setRootFolder (temp.root());
    search ("kick");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick" })); // once, not once per loop

    // A tree with more folders than the walk visits: it stops, it does not
    // hang. Folders are walked in name order, so the last one is never reached.
    TempFolder wide (true);
    const fs::path top (wide.root().getFullPathName().toStdString());
    // Forty folders more than the walk visits. Counting from 100000 keeps the names equally long
    // for up to 900000 folders, so name order is also the order of creation.
    for (int i = 0; i < SampleLibrary::kMaxSearchFolders + 40; ++i)
        fs::create_directory (top / ("f" + std::to_string (100000 + i)));
    std::ofstream (top / "f100000" / "first hit.wav") << "x";
    // The highest index made is the limit plus 39, so this folder lies well past the point where
    // the walk stops, and being off by one or two in the count would not reach it.
    std::ofstream (top / ("f" + std::to_string (100000 + SampleLibrary::kMaxSearchFolders + 39)) / "last hit.wav") << "x";
    library.setRootFolder (wide.root());
    search ("hit");
    EXPECT_EQ (names (library), (std::vector<juce::String> { "first hit" }));
}

TEST_F (LibraryTest, FavouritesAreAViewOfTheirOwn)
{
    // A second folder outside the root, to show that favourites are not bound to the open library
    // folder.
    TempFolder outside;
    const auto far = outside.root().getChildFile ("Elsewhere/Far Clap.wav");
    ASSERT_TRUE (writeWav (far));
    const auto kick = temp.root().getChildFile ("Drums/Kick.wav");
    const auto snare = temp.root().getChildFile ("Drums/Snare.wav");
    ASSERT_TRUE (writeWav (kick));
    ASSERT_TRUE (writeWav (snare));
    library.setRootFolder (temp.root());
    library.openFolder (kick.getParentDirectory());
    ASSERT_EQ (names (library), (std::vector<juce::String> { "Kick", "Snare" }));

    // A star click in the folder view keeps the row and reports all favourites.
    kit::click (library, rowPoint (1, 12.0f));
    EXPECT_EQ (names (library).size(), 2u);
    // One click makes one report, and the report carries the whole list of favourites rather than
    // the one that changed.
    ASSERT_EQ (favouriteReports.size(), 1u);
    EXPECT_EQ (favouriteReports.back(), juce::StringArray (snare.getFullPathName()));
    snapshot ("favourite_starred");

    // The last two cannot be shown, one being missing and the other not a full path, yet both must
    // stay in the stored list.
    library.setFavorites ({ far.getFullPathName(), snare.getFullPathName(), "/missing/Gone.wav", "relative.wav" });
    library.openFavorites();
    EXPECT_TRUE (library.isFavoritesView());
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Far Clap", "Snare" }));
    EXPECT_EQ (library.entries().front().folderText, "Elsewhere"); // outside the root: the parent's name

    // A search text does not filter the favourites.
    search ("clap");
    // "clap" matches only "Far Clap", so two rows show that the text was ignored.
    EXPECT_EQ (names (library).size(), 2u);
    search ({});
    snapshot ("favorites_view");

    // Unstarring in the favourites view removes the row at once; missing files stay favourites.
    kit::click (library, rowPoint (0, 12.0f));
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Snare" }));
    // Only the unstarred sound is gone, and the rest keep their order. Entries that have no row
    // must survive an edit made through the rows, or a drive that is away for a while would cost
    // the user favourites.
    EXPECT_EQ (library.favorites(), (juce::StringArray { snare.getFullPathName(), "/missing/Gone.wav", "relative.wav" }));

    // Going up leaves the view and shows the open folder again.
    library.goUp();
    EXPECT_FALSE (library.isFavoritesView());
    EXPECT_EQ (names (library), (std::vector<juce::String> { "Kick", "Snare" }));
}

// The steps build on one another: each count of previews includes those before it, and the files
// added and removed on the way decide which sound a row number means.
TEST_F (LibraryTest, SelectionSurvivesRebuildsAndClicksPlayOnce)
{
    for (const auto* name : { "A.wav", "B.wav", "C.wav" })
        ASSERT_TRUE (writeWav (temp.root().getChildFile (name)));
    library.setRootFolder (temp.root());
    ASSERT_EQ (selectedRow(), 0);

    kit::click (library, rowPoint (1));
    EXPECT_EQ (selectedRow(), 1);
    EXPECT_EQ (previews, (std::vector<juce::String> { "B" })); // once, not twice
    // The row is already selected, so the selection does not change and the click itself has to
    // start the preview.
    kit::click (library, rowPoint (1));
    EXPECT_EQ (previews, (std::vector<juce::String> { "B", "B" })); // the selected row plays again

    // A rebuild that still lists the shown sound keeps it, without a preview.
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("0 First.wav")));
    library.setRootFolder (temp.root());
    // "0 First" sorts to the top and moves B from row 1 to row 2. The selection follows the file,
    // not the row number.
    EXPECT_EQ (library.entries()[static_cast<std::size_t> (selectedRow())].displayName, "B");
    EXPECT_EQ (previews.size(), 2u);

    // When it is gone, the folder view selects row 0.
    temp.root().getChildFile ("B.wav").deleteFile();
    library.setRootFolder (temp.root());
    EXPECT_EQ (selectedRow(), 0);
    EXPECT_EQ (library.shownKey(), library.entries().front().key);

    // Without Auto Play a click only selects.
    library.setAutoPlay (false);
    // The rows are now "0 First", "A" and "C", so this click lands on C, and the double click on
    // row 1 below loads A.
    kit::click (library, rowPoint (2));
    EXPECT_EQ (previews.size(), 2u);

    // Double click and Return load the row; the load button loads the shown sound.
    kit::doubleClick (library, rowPoint (1));
    ASSERT_EQ (loads.size(), 1u);
    EXPECT_EQ (loads.back().getFileName(), "A.wav");
    // Called directly with the row, as the list box does on Return; the argument decides what is
    // loaded.
    library.returnKeyPressed (2);
    EXPECT_EQ (loads.back().getFileName(), "C.wav");
    kit::click (library, library.loadButton().getBounds().getCentre().toFloat());
    EXPECT_EQ (loads.back().getFullPathName(), library.shownKey());
}

TEST_F (LibraryTest, PreviewIsFollowedUntilTheSourceStallsAndMirroredFromTheEnd)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Hit.wav"), 44100));
    library.setRootFolder (temp.root());
    std::vector<juce::String> fromEnd;

    float progress = 0.25f;
    // Reads the local by reference, so the test steers the preview by assigning progress.
    library.progressSource = [&] { return progress; };
    // Left asks for playback from the end. With no handler for that set, the request goes to
    // onPreview and the position counts forwards.
    kit::pressKey (library.soundList(), juce::KeyPress::leftKey); // onPreviewFromEnd unset: plays forwards
    EXPECT_EQ (previews.size(), 1u);
    EXPECT_FLOAT_EQ (library.displayedPosition(), 0.25f);
    EXPECT_TRUE (library.playButton().isPlaying());
    EXPECT_EQ (library.playButton().getTitle(), "Stop");
    snapshot ("previewing");

    library.onPreviewFromEnd = [&] (const juce::File& f) { fromEnd.push_back (f.getFileName()); };
    kit::pressKey (library.soundList(), juce::KeyPress::leftKey);
    EXPECT_EQ (fromEnd.size(), 1u);
    // Played from the end, progress 0.25 is shown at 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ (library.displayedPosition(), 0.75f);

    // Progress keeps it going; four ticks without it end the following.
    kit::pump (200);
    EXPECT_TRUE (library.playButton().isPlaying());
    // A negative value means the source has nothing to report. The following ends after a few
    // timer ticks, so messages must be pumped before the button changes.
    progress = -1.0f;
    EXPECT_TRUE (kit::pumpUntil ([&] { return ! library.playButton().isPlaying(); }));
    EXPECT_TRUE (library.previewKey().isEmpty());
    EXPECT_EQ (library.playButton().getTitle(), "Play");

    // The play button starts and stops.
    int stops = 0;
    library.onStopPreview = [&] { ++stops; };
    // Set back before the click; left at -1, the new preview would be dropped again after a few
    // ticks.
    progress = 0.5f;
    kit::click (library, library.playButton().getBounds().getCentre().toFloat());
    // The second forward preview: the first came from the Left key before a handler was set, and
    // the one from the end was reported elsewhere.
    EXPECT_EQ (previews.size(), 2u);
    kit::click (library, library.playButton().getBounds().getCentre().toFloat());
    // The button stops the sound through the callback and changes at once, without waiting for the
    // progress to run out.
    EXPECT_EQ (stops, 1);
    EXPECT_FALSE (library.playButton().isPlaying());
}

TEST_F (LibraryTest, APreviewNoAudioTakesEndsAndSaysSo)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Hit.wav"), 44100));
    library.setRootFolder (temp.root());
    library.setUnheardPreviewText ("No Audio Device");
    int stops = 0;
    library.onStopPreview = [&] { ++stops; };
    bool heard = false;
    library.previewHeard = [&] { return heard; };
    // Zero is not negative, so the browser does not take the source as stalled. Only previewHeard
    // staying false can end this preview.
    library.progressSource = [] { return 0.0f; }; // queued, never advanced: no audio callback runs

    kit::click (library, library.playButton().getBounds().getCentre().toFloat());
    ASSERT_EQ (previews.size(), 1u);
    EXPECT_TRUE (library.playButton().isPlaying());
    EXPECT_TRUE (kit::pumpUntil ([&] { return ! library.playButton().isPlaying(); })) << "it does not play for ever";
    EXPECT_EQ (stops, 1) << "stopped, so it cannot start late";
    EXPECT_EQ (library.playButton().getTitle(), "Play");
    EXPECT_LT (library.displayedPosition(), 1.0f);
    EXPECT_EQ (library.previewNotice(), "No Audio Device");
    const auto box = library.waveformBox().toFloat();
    EXPECT_GT (kit::countPixels (kit::render (library), ZIBColors::COLOR_ACCENT_ALERT, box, 1.0f), 20) << "the words are drawn";
    snapshot ("preview_unheard");

    // A preview the audio thread takes plays on; a new one clears the words.
    heard = true;
    kit::click (library, library.playButton().getBounds().getCentre().toFloat());
    EXPECT_TRUE (library.previewNotice().isEmpty());
    kit::pump (700);
    // The progress is still 0, so playing on after 700 ms rests on the preview having been heard.
    EXPECT_TRUE (library.playButton().isPlaying());
}

TEST_F (LibraryTest, FoldersOpenOnlyInsideTheRootAndReportRealChanges)
{
    const auto sub = temp.folder ("Sub");
    ASSERT_TRUE (writeWav (sub.getChildFile ("Hit.wav")));
    TempFolder outside;

    // Without a root no folder counts as inside it, so the call changes nothing and reports
    // nothing.
    library.openFolder (sub); // no root yet
    EXPECT_TRUE (opened.empty());
    library.setRootFolder (temp.root());
    library.openFolder (outside.root());
    library.openFolder (temp.root()); // already open
    // Covers three silent cases: setting the root, a folder outside it, and the folder already
    // open.
    EXPECT_TRUE (opened.empty());
    library.openFolder (sub);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.back(), sub);

    // Backspace goes up; at the root it is not consumed.
    EXPECT_EQ (kit::pressKey (library.soundList(), juce::KeyPress::backspaceKey), &library);
    EXPECT_EQ (library.openFolderPath(), temp.root());
    EXPECT_EQ (kit::pressKey (library.soundList(), juce::KeyPress::backspaceKey), nullptr);

    // selectFile opens the file's folder and always reports it.
    library.selectFile (sub.getChildFile ("Hit.wav"));
    EXPECT_EQ (library.openFolderPath(), sub);
    // One report from openFolder, one from going up, one from selectFile.
    EXPECT_EQ (opened.size(), 3u);
    library.selectFile (sub.getChildFile ("Hit.wav"));
    // The folder was already open, and the report comes all the same. That is where selectFile
    // differs from openFolder.
    EXPECT_EQ (opened.size(), 4u);
    EXPECT_EQ (selectedRow(), 0);

    // A vanished open folder falls back to the root at the next rebuild.
    sub.deleteRecursively();
    library.setFavorites ({});
    // Whatever the text, the change makes the browser rebuild its list, and the rebuild is what
    // notices that the open folder has gone.
    search ("x");
    EXPECT_EQ (library.openFolderPath(), temp.root());
}

TEST_F (LibraryTest, MissingRootShowsNoLibraryFolder)
{
    // A path that does not exist counts as having no root: the list is empty and there is nowhere
    // to go up to.
    library.setRootFolder (temp.root().getChildFile ("nowhere"));
    EXPECT_TRUE (library.entries().empty());
    EXPECT_EQ (library.folderPane().getNumRows(), 1); // only "Favorites"
    EXPECT_FALSE (library.canGoUp());
    // Pads count from 1, so 0 is raised to 1.
    library.setSelectedPadNumber (0);
    EXPECT_EQ (library.loadButton().getButtonText(), "Load to Pad 1");
    library.setSelectedPadNumber (12);
    EXPECT_EQ (library.loadButton().getButtonText(), "Load to Pad 12");
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_no_root").existsAsFile());
}

TEST_F (LibraryTest, ColumnsFollowTheWidth)
{
    struct Case
    {
        int width, sound, detail;
    };
    // The three columns add up to 60 px less than the width: 270 + 335 + 335 = 940 of 1000. The
    // figures fit an even split of what the folder column leaves, with the sound column held to
    // 440 at most and the detail column to 300 at least: at 800 the 470 px left become 170 and
    // 300.
    for (const auto& c : { Case { 1000, 335, 335 }, Case { 1440, 440, 670 }, Case { 800, 170, 300 } })
    {
        SCOPED_TRACE (c.width);
        library.setBounds (0, 0, c.width, 500);
        EXPECT_EQ (library.folderColumn().getWidth(), 270);
        EXPECT_EQ (library.soundColumn().getWidth(), c.sound);
        EXPECT_EQ (library.detailColumn().getWidth(), c.detail);
    }
    // Sizes smaller than the fixed folder column, down to zero, where plain subtraction would give
    // negative bounds. Painting must cope with them too.
    for (const int width : { 400, 120, 10, 0 }) // cramped: nothing negative
    {
        SCOPED_TRACE (width);
        library.setBounds (0, 0, width, 40);
        for (auto* child : library.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        kit::render (library);
    }
    library.setBounds (0, 0, 400, 200);
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_cramped").existsAsFile());

    // A row this narrow gives up its thumbnail, so the name keeps the room.
    EXPECT_TRUE (SampleLibrary::rowLayout (300, 26).thumb.isEmpty());
    const auto row = SampleLibrary::rowLayout (400, 26);
    // Measured from the right edge inwards, which puts the thumbnail at x = 214. Its 18 px leave 4
    // px above and below in a 26-px row.
    EXPECT_EQ (row.thumb, juce::Rectangle<int> (400 - 10 - 56 - 10 - 110, 4, 110, 18));
}

TEST_F (LibraryTest, DragDescribesTheSelectedSound)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Clap.wav")));
    juce::SparseSet<int> none;
    // JUCE starts no drag for a void description, so an empty selection cannot be dragged.
    EXPECT_TRUE (library.getDragSourceDescription (none).isVoid());

    library.setRootFolder (temp.root());
    juce::SparseSet<int> first;
    // The end of a JUCE range is exclusive, so this selects row 0 alone.
    first.addRange ({ 0, 1 });
    EXPECT_EQ (library.getDragSourceDescription (first).toString(),
               "zib-sample:" + temp.root().getChildFile ("Clap.wav").getFullPathName());
    juce::SparseSet<int> beyond;
    // There is one sound, so row 5 does not exist. A selection left over from a longer list must
    // give a void description, not read past the entries.
    beyond.addRange ({ 5, 6 });
    EXPECT_TRUE (library.getDragSourceDescription (beyond).isVoid());

    struct Case
    {
        int asked, kept;
    };
    // The size is held between 24 and 240, and a value inside that range is kept as it is.
    for (const auto& c : { Case { 10, 24 }, Case { 500, 240 }, Case { 86, 86 } })
    {
        library.setDragCardSize (c.asked);
        EXPECT_EQ (library.dragCardSize(), c.kept);
    }
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = SampleLibrary::dragImage ("Clap", { 0.5f, 1.0f }, 86, scale);
        // The picture is 28 px larger than the card of 86. Its logical size stays 114 at either
        // scale, while the pixels behind it double to 228 at scale 2.
        EXPECT_EQ (image.getScaledBounds(), (juce::Rectangle<double> (0, 0, 114, 114)));
        EXPECT_EQ (image.getImage().getWidth(), juce::roundToInt (114 * scale));
    }
}

TEST (SampleLibraryVolume, MappingBetweenDecibelsAndTrack)
{
    struct ToPosition
    {
        float dB, position;
    };
    // The track has two straight parts: the lowest third covers -60 to -24 dB, the rest -24 to 6
    // dB at 45 dB per full track. So 0 dB lies at 1/3 + 24/45 = 0.8667, and -42 dB halfway up the
    // first part. Values below the range stay at the left end.
    for (const auto& c : { ToPosition { -60.0f, 0.0f }, ToPosition { -24.0f, 1.0f / 3.0f }, ToPosition { 6.0f, 1.0f },
                           ToPosition { 0.0f, 0.8667f }, ToPosition { -42.0f, 1.0f / 6.0f }, ToPosition { -90.0f, 0.0f } })
    {
        SCOPED_TRACE (c.dB);
        EXPECT_NEAR (SampleLibrary::volumeToPosition (c.dB), c.position, 1e-4);
    }

    struct ToValue
    {
        float position, dB;
    };
    // The way back along the same two parts: 0.4 is 1/15 above the bend, and 45/15 = 3 dB above
    // -24 gives -21. Near 0 dB the value snaps: 0.87 works out at 0.15 dB and the position after
    // it at about 0.5, and both give exactly 0. Positions outside the track are clamped, and NaN
    // gives the quiet end.
    for (const auto& c : { ToValue { 0.4f, -21.0f }, ToValue { 0.334f, -24.0f }, ToValue { 0.0f, -60.0f },
                           ToValue { 1.0f, 6.0f }, ToValue { 0.87f, 0.0f }, ToValue { 0.8667f + 0.5f / 45.0f, 0.0f },
                           ToValue { 2.0f, 6.0f }, ToValue { -1.0f, -60.0f }, ToValue { std::nanf (""), -60.0f } })
    {
        SCOPED_TRACE (c.position);
        EXPECT_FLOAT_EQ (SampleLibrary::positionToVolume (c.position), c.dB);
    }

    struct Text
    {
        float dB;
        const char* text;
    };
    // 0.04 rounds to zero and must then carry no plus sign. The last literal is split because a
    // hex escape takes in any hex digits after it and would swallow the "12".
    for (const auto& c : { Text { -60.0f, "\xe2\x88\x92\xe2\x88\x9e dB" }, Text { 0.04f, "0.0 dB" },
                           Text { 6.0f, "+6.0 dB" }, Text { -12.5f, "\xe2\x88\x92" "12.5 dB" } })
        EXPECT_EQ (SampleLibrary::VolumeBar::valueText (c.dB), juce::String (juce::CharPointer_UTF8 (c.text)));
}

TEST_F (LibraryTest, VolumeBarReportsOnlyUserChanges)
{
    std::vector<float> reports;
    library.onPreviewVolume = [&] (float dB) { reports.push_back (dB); };
    // The value is held to the top of the range, 6 dB. A value set by the program is not reported,
    // so an owner may set it from its own callback without starting a loop.
    library.setPreviewVolumeDb (12.0f);
    EXPECT_FLOAT_EQ (library.previewVolumeDb(), 6.0f);
    EXPECT_FLOAT_EQ (library.volumeBar().value(), 6.0f);
    EXPECT_TRUE (reports.empty());

    auto& bar = library.volumeBar();
    // The bar is asked for the place, so the test does not depend on its width or margins.
    const float x = bar.xForValue (-21.0f);
    kit::click (bar, { x, bar.getHeight() / 2.0f });
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_FLOAT_EQ (reports.back(), -21.0f);
    EXPECT_FLOAT_EQ (library.previewVolumeDb(), -21.0f);

    kit::wheel (bar, { x, 5.0f }, 0.0f, 0.3f); // horizontal only: down
    EXPECT_FLOAT_EQ (reports.back(), -22.0f);
    // One wheel notch or one key press moves the value by 1 dB, so this undoes the step before.
    kit::pressKey (bar, juce::KeyPress::upKey);
    EXPECT_FLOAT_EQ (reports.back(), -21.0f);
    // The bar has no use for Home and leaves the key for others.
    EXPECT_EQ (kit::pressKey (bar, juce::KeyPress::homeKey), nullptr);
    // Clicked near the left end, where a single click would give a low volume; ending at 0 dB
    // shows that a double click resets the bar wherever it lands.
    kit::doubleClick (bar, { 4.0f, 5.0f });
    EXPECT_FLOAT_EQ (bar.value(), 0.0f);
    kit::hover (bar, { x, 5.0f });
    EXPECT_TRUE (kit::renderToTestOutput (bar, "samples/sample_library_volume_hover").existsAsFile());

    library.setPreviewVolumeDb (-60.0f);
    EXPECT_TRUE (kit::renderToTestOutput (bar, "samples/sample_library_volume_muted").existsAsFile());
}
} // namespace
