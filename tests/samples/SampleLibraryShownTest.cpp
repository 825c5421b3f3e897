// What the sample browser shows when it comes into view: the folder as the
// disk holds it now (sounds and folders added or removed while it was
// hidden, a search walked afresh, favourites gone from the disk), without
// moving anything when nothing changed; and a sound that cannot be read
// says so in the waveform box however it came to be shown, not only after
// a preview tried it. Every state built is rendered for review.

#include "samples/SampleLibraryTestKit.h"
#include "support/WidgetTestKit.h"
#include "ui/samples/SampleLibrary.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace kit = velka::test;
using velka::test::samples::folderNames;
using velka::test::samples::names;
using velka::test::samples::TempFolder;
using velka::test::samples::writeWav;
using zib::ui::SampleLibrary;

juce::String shownName (const SampleLibrary& library)
{
    return juce::File (library.shownKey()).getFileNameWithoutExtension();
}

// Public: the cases' functions reach into it.
class LibraryShownTest : public ::testing::Test
{
public:
    LibraryShownTest()
    {
        kit::lookAndFeel();
        page.setBounds (0, 0, 1200, 520);
        library.setBounds (page.getLocalBounds());
        page.addAndMakeVisible (library);
    }

    // The search field reports its changes by a posted message.
    void search (const juce::String& text)
    {
        library.searchField().setText (text, true);
        kit::pump (20);
    }

    // The selected sound's detail comes from the worker.
    void detailShown()
    {
        ASSERT_TRUE (kit::pumpUntil ([this] { return ! library.isDecodingShown(); }));
        kit::pump (10);
    }

    void render (const juce::String& name)
    {
        EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_" + name).existsAsFile());
    }

    kit::ScopedTestTheme theme;
    TempFolder temp;
    juce::Component page; // the Library page the browser lives on
    SampleLibrary library;
};

TEST_F (LibraryShownTest, ShownAgainItListsWhatTheDiskHoldsNow)
{
    struct Case
    {
        const char* name;
        std::function<void (LibraryShownTest&)> before;  // the view while it was last shown
        std::function<void (LibraryShownTest&)> meanwhile; // what changes on the disk while it is hidden
        std::vector<juce::String> sounds, folders;
        const char* shown; // the sound shown once it is back
    };
    const Case cases[] = {
        { "a sound and a folder added, a sound removed", [] (LibraryShownTest&) {},
          [] (LibraryShownTest& t) {
              ASSERT_TRUE (writeWav (t.temp.root().getChildFile ("Hat.wav")));
              t.temp.folder ("Loops");
              ASSERT_TRUE (t.temp.root().getChildFile ("Kick.wav").deleteFile());
          },
          { "Hat", "Snare" }, { "Loops" }, "Snare" },
        { "the shown sound removed", [] (LibraryShownTest&) {},
          [] (LibraryShownTest& t) { ASSERT_TRUE (t.temp.root().getChildFile ("Snare.wav").deleteFile()); },
          { "Kick" }, {}, "Kick" },
        { "a search finds a sound added below", [] (LibraryShownTest& t) { t.search ("snare"); },
          [] (LibraryShownTest& t) { ASSERT_TRUE (writeWav (t.temp.root().getChildFile ("Deep/Snare Low.wav"))); },
          { "Snare", "Snare Low" }, { "Deep" }, "Snare" },
        { "a favourite gone from the disk", [] (LibraryShownTest& t) {
              t.library.setFavorites ({ t.temp.root().getChildFile ("Kick.wav").getFullPathName(),
                                        t.temp.root().getChildFile ("Snare.wav").getFullPathName() });
              t.library.openFavorites();
          },
          [] (LibraryShownTest& t) { ASSERT_TRUE (t.temp.root().getChildFile ("Kick.wav").deleteFile()); },
          { "Snare" }, {}, "Snare" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        temp.root().deleteRecursively();
        temp.root().createDirectory();
        ASSERT_TRUE (writeWav (temp.root().getChildFile ("Kick.wav")));
        ASSERT_TRUE (writeWav (temp.root().getChildFile ("Snare.wav")));
        library.setFavorites ({});
        library.setRootFolder (temp.root());
        search ({});
        library.selectFile (temp.root().getChildFile ("Snare.wav"));
        c.before (*this);
        ASSERT_EQ (shownName (library), "Snare");

        library.setVisible (false); // another page
        c.meanwhile (*this);
        library.setVisible (true); // the Library page again
        EXPECT_EQ (names (library), c.sounds);
        EXPECT_EQ (folderNames (library), c.folders);
        EXPECT_EQ (shownName (library), c.shown);
        const int row = library.soundList().getSelectedRow();
        ASSERT_GE (row, 0) << "the shown sound is selected";
        EXPECT_EQ (library.entries()[static_cast<size_t> (row)].displayName, c.shown);
    }
    render ("shown_again");
}

// Nothing on the disk changed: the lists stay where the user left them.
TEST_F (LibraryShownTest, ShownAgainUnchangedItKeepsItsPlace)
{
    for (int i = 1; i <= 60; ++i)
        ASSERT_TRUE (writeWav (temp.root().getChildFile ("Hit " + juce::String (i) + ".wav"), 441));
    for (int i = 1; i <= 30; ++i)
        temp.folder ("Folder " + juce::String (i));
    library.setRootFolder (temp.root());
    auto& sounds = library.soundList();
    auto& folders = library.folderPane().folderList();
    sounds.scrollToEnsureRowIsOnscreen (59);
    folders.scrollToEnsureRowIsOnscreen (30);
    const auto soundsAt = sounds.getViewport()->getViewPosition();
    const auto foldersAt = folders.getViewport()->getViewPosition();
    ASSERT_GT (soundsAt.y, 0);
    ASSERT_GT (foldersAt.y, 0);

    library.setVisible (false);
    library.setVisible (true);
    library.refresh();
    EXPECT_EQ (sounds.getViewport()->getViewPosition(), soundsAt);
    EXPECT_EQ (folders.getViewport()->getViewPosition(), foldersAt);
    EXPECT_EQ (shownName (library), "Hit 1");
    render ("shown_again_unchanged");
}

// However the refused sound comes to be shown, the box says why.
TEST_F (LibraryShownTest, ARefusedSoundSaysWhyHoweverItIsShown)
{
    const auto bad = temp.touch ("Pack/A Broken.wav"); // text under a sound's name: first in the folder
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Pack/Kick.wav")));
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Elsewhere/Favourite Clap.wav")));
    const auto favourite = temp.root().getChildFile ("Elsewhere/Favourite Clap.wav");
    const juce::String expected = "A Broken.wav not loaded: not a sound file";

    struct Case
    {
        const char* name;
        bool autoPlay;
        std::function<void (LibraryShownTest&)> show;
    };
    const Case cases[] = {
        // The path the user took: the refused sound shown, the favourites
        // opened, then back to the folder, which selects its first sound.
        { "back from Favorites", true,
          [bad] (LibraryShownTest& t) {
              t.library.selectFile (bad);
              t.detailShown();
              t.library.openFavorites();
              t.detailShown();
              t.library.goUp();
          } },
        { "clicked with Auto Play off", false, [] (LibraryShownTest& t) {
              t.library.selectFile (t.temp.root().getChildFile ("Pack/Kick.wav"));
              t.detailShown();
              kit::click (t.library.soundList(), { 120.0f, 13.0f });
          } },
        { "the first sound of a folder opened", true, [] (LibraryShownTest& t) {
              t.library.openFolder (t.temp.root().getChildFile ("Pack"));
          } },
        { "revealed for its pad", false, [bad] (LibraryShownTest& t) { t.library.selectFile (bad); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library.setRootFolder (temp.root());
        library.setFavorites ({ favourite.getFullPathName() });
        library.selectFile (favourite);
        detailShown();
        library.setAutoPlay (c.autoPlay);
        ASSERT_TRUE (library.previewNotice().isEmpty());

        c.show (*this);
        detailShown();
        EXPECT_EQ (library.shownKey(), bad.getFullPathName());
        EXPECT_EQ (library.previewNotice(), expected);
        const auto box = library.waveformBox().toFloat();
        EXPECT_GT (kit::countPixels (kit::render (library), ZIBColors::COLOR_ACCENT_ALERT, box, 1.0f), 20) << "the words are drawn";
        render ("refused_shown_" + juce::String (c.name).replaceCharacter (' ', '_').toLowerCase());

        // A sound that reads clears the words.
        library.selectFile (temp.root().getChildFile ("Pack/Kick.wav"));
        detailShown();
        EXPECT_TRUE (library.previewNotice().isEmpty()) << library.previewNotice();
    }
}
} // namespace
