// The folder pane: the breadcrumb and how it collapses, crumb clicks, the
// folder list with "Favorites" first, and opening rows after the click.

#include "samples/SampleLibraryTestKit.h"
#include "support/WidgetTestKit.h"
#include "ui/samples/SampleLibrary.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/RuledButton.h"

#include <gtest/gtest.h>

namespace
{
namespace kit = velka::test;
using velka::test::samples::TempFolder;
using velka::test::samples::writeWav;
using zib::ui::SampleLibrary;

// Works out the width one crumb should take, from the same bold font the pane is expected to use.
// The root's name comes from the temporary folder, so the expected widths are measured rather than
// written as fixed numbers.
float crumbWidth (const juce::String& text)
{
    return getDefaultFont (12.0f).boldened().getStringWidthFloat (text) + 2.0f;
}

class FolderPaneTest : public ::testing::Test
{
protected:
    FolderPaneTest()
    {
        kit::lookAndFeel();
        library.setBounds (0, 0, 1200, 420);
        // Hooked up before the root is set, so a report made by setRootFolder would land in opened
        // as well.
        library.onFolderOpened = [this] (const juce::File& f) { opened.push_back (f); };
        // Gives five crumbs once "Deep" is open, while the root itself holds one subfolder, so
        // "Drums" is row 1 of the list.
        temp.folder ("Drums/Acoustic/Kicks/Deep");
        temp.folder ("Drums/Electro");
        writeWav (temp.root().getChildFile ("Drums/Acoustic/Kicks/Deep/Sub Kick.wav"));
        library.setRootFolder (temp.root());
    }

    SampleLibrary::FolderPane& pane() { return library.folderPane(); }

    // Gives the crumb area (right of "Up" and its 10-px gap) the width asked for.
    void setCrumbWidth (float width)
    {
        const int up = dynamic_cast<zib::ui::RuledButton&> (pane().upButton()).naturalWidth();
        // Rounding up keeps the crumb area from being narrower than asked, at the cost of up to a
        // pixel more: 200.3 becomes 201. Widths used by the cases must differ from a limit by more
        // than that.
        pane().setSize (up + 10 + juce::roundToInt (std::ceil (width)), 300);
        // Called by hand because setSize does nothing when the size is unchanged, and the crumbs
        // must still be worked out for the folder now open.
        pane().layoutCrumbs();
    }

    // Members are built in this order and destroyed in reverse, so the theme and the folder exist
    // before the browser and outlive it.
    kit::ScopedTestTheme theme;
    TempFolder temp;
    SampleLibrary library;
    std::vector<juce::File> opened;
};

TEST_F (FolderPaneTest, BreadcrumbCollapsesFromTheMiddle)
{
    const auto root = temp.root().getFileName();
    const auto deep = temp.root().getChildFile ("Drums/Acoustic/Kicks/Deep");
    library.openFolder (deep);
    // Five crumbs with four 12-px gaps between them; the collapsed row below has three crumbs and
    // so two gaps.
    const float full = crumbWidth (root) + crumbWidth ("Drums") + crumbWidth ("Acoustic") + crumbWidth ("Kicks")
                       + crumbWidth ("Deep") + 4 * 12.0f;
    const float collapsed = crumbWidth (root) + crumbWidth ("...") + crumbWidth ("Deep") + 2 * 12.0f;

    struct Case
    {
        const char* label;
        float width;
        juce::StringArray texts;
    };
    // The 2 px of slack absorb rounding. Taking 8 px off still leaves at least 7 px too few for
    // "Deep" after rounding up, so the last crumb is the one dropped.
    const Case cases[] = { { "everything fits", full + 2.0f, { root, "Drums", "Acoustic", "Kicks", "Deep" } },
                           { "root, ..., Deep", collapsed + 2.0f, { root, "...", "Deep" } },
                           { "root and ... only", collapsed - 8.0f, { root, "..." } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        setCrumbWidth (c.width);
        EXPECT_EQ (pane().crumbTexts(), c.texts);
        // Texts, folders and rectangles are read by the same index below, so the lists must match
        // in length.
        EXPECT_EQ (pane().crumbTexts().size(), pane().crumbFolders().size());
        for (const auto& r : pane().crumbRects())
            EXPECT_GE (r.getWidth(), 0.0f);
        // The label becomes a plain file name: "root, ..., Deep" turns into "root_dots_Deep".
        kit::renderToTestOutput (library, juce::String ("samples/sample_library_crumbs_") + juce::String (c.label).replace (" ", "_").replace (",", "").replace ("...", "dots"));
    }

    // Clicking "..." opens the folder it stands for.
    setCrumbWidth (collapsed + 2.0f);
    // Three folders are hidden here, Drums, Acoustic and Kicks, and the crumb stands for the
    // deepest of them, the parent of the last crumb.
    ASSERT_EQ (pane().crumbFolders()[1], temp.root().getChildFile ("Drums/Acoustic/Kicks"));
    kit::render (pane());
    const auto dots = pane().crumbRects()[1];
    kit::hover (pane(), dots.getCentre());
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_crumbs_hover").existsAsFile());
    kit::click (pane(), dots.getCentre());
    EXPECT_EQ (library.openFolderPath(), temp.root().getChildFile ("Drums/Acoustic/Kicks"));
    ASSERT_FALSE (opened.empty());

    // The last crumb is not a link.
    kit::render (pane());
    const auto before = library.openFolderPath();
    kit::click (pane(), pane().crumbRects().back().getCentre());
    EXPECT_EQ (library.openFolderPath(), before);
}

TEST_F (FolderPaneTest, FavouritesCrumbLeadsBackToTheRoot)
{
    library.openFolder (temp.root().getChildFile ("Drums"));
    library.openFavorites();
    setCrumbWidth (400.0f);
    EXPECT_EQ (pane().crumbTexts(), (juce::StringArray { temp.root().getFileName(), SampleLibrary::kFavorites }));
    // Up is enabled in the favourites view because it leads out of it; at the root it has nowhere
    // to go and is disabled.
    EXPECT_TRUE (pane().upButton().isEnabled());
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_pane_favorites").existsAsFile());

    // Leads to the root and not to "Drums", which was open when the view was entered. No messages
    // are pumped: a crumb acts within the click, unlike a row.
    kit::click (pane(), pane().crumbRects().front().getCentre());
    EXPECT_FALSE (library.isFavoritesView());
    EXPECT_EQ (library.openFolderPath(), temp.root());
    EXPECT_FALSE (pane().upButton().isEnabled());
}

TEST_F (FolderPaneTest, RowsOpenAfterTheClickHasFinished)
{
    setCrumbWidth (240.0f);
    ASSERT_EQ (pane().getNumRows(), 2); // "Favorites", "Drums"
    auto& list = pane().folderList();
    // Rows are 26 px high, so the middle of row 1 lies 26 + 13 = 39 px below the top of the list.
    // This holds only while the list is not scrolled.
    const auto rowCentre = [&] (int row)
    { return list.getBounds().toFloat().getTopLeft() + juce::Point<float> (60.0f, 26.0f * row + 13.0f); };

    kit::click (pane(), rowCentre (1));
    EXPECT_EQ (library.openFolderPath(), temp.root()); // not yet: the click is still running
    EXPECT_TRUE (kit::pumpUntil ([&] { return library.openFolderPath() == temp.root().getChildFile ("Drums"); }));
    EXPECT_EQ (pane().getNumRows(), 3); // "Favorites", "Acoustic", "Electro"
    EXPECT_TRUE (pane().upButton().isEnabled());
    kit::hover (pane(), rowCentre (2));
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_pane_rows").existsAsFile());

    kit::click (pane(), rowCentre (0));
    EXPECT_TRUE (kit::pumpUntil ([&] { return library.isFavoritesView(); }));
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_pane_favorites_active").existsAsFile());

    // The Up button leaves the favourites view, then climbs.
    kit::click (pane(), pane().upButton().getBounds().getCentre().toFloat());
    // The favourites view leaves the open folder alone, so the first click returns to "Drums" and
    // only the second climbs to the root.
    EXPECT_FALSE (library.isFavoritesView());
    EXPECT_EQ (library.openFolderPath(), temp.root().getChildFile ("Drums"));
    kit::click (pane(), pane().upButton().getBounds().getCentre().toFloat());
    EXPECT_EQ (library.openFolderPath(), temp.root());

    // A row click whose pane is gone before the message runs does nothing.
    {
        // The inner scope destroys this browser while the click's message is still queued. The
        // pump after it runs that message, and the test passes if nothing touches the dead pane.
        SampleLibrary doomed;
        doomed.setBounds (0, 0, 1200, 420);
        doomed.setRootFolder (temp.root());
        auto& doomedList = doomed.folderPane().folderList();
        kit::click (doomed.folderPane(), doomedList.getBounds().toFloat().getTopLeft() + juce::Point<float> (60.0f, 39.0f));
    }
    kit::pump (50);
}
} // namespace

namespace
{
TEST (FolderPaneNotice, NoLibraryFolderStaysClearOfTheFavoritesRow)
{
    kit::lookAndFeel();
    kit::ScopedTestTheme theme;
    SampleLibrary library; // no root folder: the notice shows
    library.setBounds (0, 0, 1408, 262);
    auto& rows = library.folderPane().folderList();
    ASSERT_GE (library.folderPane().getNumRows(), 1) << "\"Favorites\" is listed without a folder too";

    // The row is converted to the browser's coordinates because the picture is taken of the whole
    // browser, not of the list.
    const auto favorites = library.getLocalArea (&rows, rows.getRowPosition (0, true)).toFloat();
    const auto pane = library.folderPane().getBounds().toFloat();
    const auto image = kit::render (library);
    const auto dim = ZIBColors::COLOR_TEXT_DIM;
    EXPECT_EQ (kit::countPixels (image, dim, favorites, 1.0f, 8), 0) << "the notice is drawn over the row";
    // A 40-px band directly under the row. Asking for more than 20 pixels in it keeps a few stray
    // ones from passing as text.
    const auto below = pane.withTop (favorites.getBottom()).withHeight (40.0f);
    EXPECT_GT (kit::countPixels (image, dim, below, 1.0f, 8), 20) << "the notice sits under the row";
    kit::renderToTestOutput (library, "samples/library_no_folder_notice");
}
} // namespace
