// Choosing the library folder: the chooser's result re-roots the browser and
// is remembered in library.json; a cancelled chooser changes nothing.

#include "PackWindowFixture.h"
#include "WindowTestBridge.h"

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// Follows one preference through two windows: none at first, unchanged by a cancel, written on a
// choice, and read back by a second window. The pack and the chosen folder are separate, so the
// root folder alone shows which of them is in use.
TEST (WindowLibraryFolder, ChosenFolderBecomesTheRootAndIsSaved)
{
    velka::test::lookAndFeel();
    velka::test::ScopedTestTheme theme;
    // Must stand before the window is built, so that library.json is looked up and written in a
    // temporary home and not in the user's own.
    files::ScopedHome home;
    files::ScratchFolder scratch;
    const auto pack = scratch.file ("Pack");
    files::writeWav (pack.getChildFile ("kick.wav"), { 0.5f }, 480);
    const auto chosen = scratch.file ("MyLibrary");
    files::writeWav (chosen.getChildFile ("Toms/tom.wav"), { 0.5f }, 480);
    ::setenv ("VELKA_PACK_DIR", pack.getFullPathName().toRawUTF8(), 1);
    // Shared by both windows, one after the other, and outlives them.
    velka::test::FakeDrumUiHost bridge;
    auto window = std::make_unique<DrumWindow> (bridge);
    const auto prefs = window->libraryWiring->prefsFile();
    EXPECT_TRUE (prefs.isAChildOf (home.folder())) << "library.json lives under the test's home";
    EXPECT_EQ (window->library.rootFolder(), pack) << "no folder chosen: the workspace";

    // An empty File is what a cancelled chooser hands back. It must neither move the root nor
    // create the preferences file.
    window->libraryFolderChosen (juce::File());
    EXPECT_EQ (window->library.rootFolder(), pack) << "cancelling changes nothing";
    EXPECT_FALSE (prefs.existsAsFile());

    window->libraryFolderChosen (chosen);
    EXPECT_EQ (window->library.rootFolder(), chosen);
    ASSERT_TRUE (prefs.existsAsFile());
    const auto saved = juce::JSON::parse (prefs);
    EXPECT_EQ (saved["folder"].toString(), chosen.getFullPathName());
    window->tabs.setSelectedIndex (DrumWindow::libraryTab, juce::sendNotificationSync);
    velka::test::renderToTestOutput (*window, "window/window_library_folder_chosen");

    // A fresh window opens at the remembered folder.
    window.reset();
    // The old window is destroyed first, because make_unique would otherwise build the new one
    // while the old was still alive. The pack variable still names the pack, so a root at the
    // chosen folder can only come from library.json.
    window = std::make_unique<DrumWindow> (bridge);
    EXPECT_EQ (window->library.rootFolder(), chosen);
    window.reset();
    ::unsetenv ("VELKA_PACK_DIR");
}
} // namespace

namespace
{
// The Library page of a window over a pack of the test's own.
class WindowLibraryPageTest : public velka::test::PackWindowTest
{
protected:
    zib::ui::SampleLibrary& openLibraryPage()
    {
        // The size is set before the page is shown, so the list is laid out at its real height
        // when it picks and reveals its row.
        openWindow().setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
        window->tabs.setSelectedIndex (DrumWindow::libraryTab, juce::sendNotificationSync);
        return window->library;
    }
};

TEST_F (WindowLibraryPageTest, OpensWithTheSelectedRowInView)
{
    // Numbers are padded to two digits ("01 Hit" to "40 Hit") so that sorting by name matches
    // counting order and "01 Hit" comes first.
    for (int i = 1; i <= 40; ++i)
        files::writeWav (pack.getChildFile (juce::String (i).paddedLeft ('0', 2) + " Hit.wav"), { 0.5f }, 480);
    auto& list = openLibraryPage().soundList();
    // With no height, nothing could be in view and the checks below would say nothing about
    // scrolling.
    ASSERT_GT (list.getHeight(), 0);
    const int selected = list.getSelectedRow();
    ASSERT_EQ (selected, 0) << "the first sound is shown";
    EXPECT_EQ (list.getViewport()->getViewPositionY(), 0) << "not scrolled past it";
    // Passing false asks for the row's position within the scrolled content, the same coordinates
    // the view area uses; a position relative to the list box would not compare.
    EXPECT_TRUE (list.getViewport()->getViewArea().contains (list.getRowPosition (selected, false)))
        << "the selected row lies in view";
    velka::test::renderToTestOutput (*window, "window/window_library_opens_at_selection");
}

TEST_F (WindowLibraryPageTest, APreviewWithNoAudioRunningEndsWithTheNoAudioWords)
{
    files::writeWav (pack.getChildFile ("kick.wav"), { 0.5f }, 48000);
    auto& library = openLibraryPage(); // no audio blocks run: as with no audio device
    ASSERT_FALSE (library.shownKey().isEmpty());

    // The button's bounds are in the library's coordinates, so the click is sent to the library at
    // the button's centre.
    velka::test::click (library, library.playButton().getBounds().getCentre().toFloat());
    EXPECT_TRUE (library.playButton().isPlaying());
    // No audio block is processed while this waits, so the preview cannot end by playing through;
    // the button can only stop because the window gave up waiting.
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return ! library.playButton().isPlaying(); }));
    EXPECT_EQ (library.previewNotice(), DrumWindow::kNoAudioTitle);
    EXPECT_FALSE (bridge.engine()->previewWaitingForAudio()) << "taken back: it cannot start late";
    velka::test::renderToTestOutput (*window, "window/window_library_preview_no_audio");
}

// A sound added to the workspace while another page shows is listed when
// the Library page shows again, and the sound shown stays selected.
TEST_F (WindowLibraryPageTest, ShownAgainThePageListsTheFolderAsItIsNow)
{
    // The numbers leave a gap for "02 Snare", which is added later and sorts between these two.
    files::writeWav (pack.getChildFile ("01 Kick.wav"), { 0.5f }, 480);
    files::writeWav (pack.getChildFile ("03 Hat.wav"), { 0.5f }, 480);
    auto& library = openLibraryPage();
    library.selectFile (pack.getChildFile ("03 Hat.wav"));
    // Leaves the Library page, so that the new file arrives while the page is hidden.
    window->tabs.setSelectedIndex (DrumWindow::samplerTab, juce::sendNotificationSync);

    files::writeWav (pack.getChildFile ("02 Snare.wav"), { 0.5f }, 480);
    window->tabs.setSelectedIndex (DrumWindow::libraryTab, juce::sendNotificationSync);
    std::vector<juce::String> listed;
    for (const auto& entry : library.entries())
        listed.push_back (entry.displayName);
    EXPECT_EQ (listed, (std::vector<juce::String> { "01 Kick", "02 Snare", "03 Hat" }));
    // The hat was row 1 of two and is now row 2 of three. Keeping the row number would have
    // selected the snare, so the selection has to follow the file.
    EXPECT_EQ (library.soundList().getSelectedRow(), 2) << "the sound shown stays selected";
    EXPECT_EQ (library.shownKey(), pack.getChildFile ("03 Hat.wav").getFullPathName());
    velka::test::renderToTestOutput (*window, "window/window_library_shown_again");
}
} // namespace
