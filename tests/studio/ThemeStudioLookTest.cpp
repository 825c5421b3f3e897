// How the studio draws and where its clicks land: the palette grid's
// geometry and picks, the marked and hinted cells, the variant row, the
// swatch and the tree's checkered squares, the panes and the dialogs'
// primary button. Runs on the kit's separated test theme, so a pixel names
// the one colour it should be.

#include "StudioTestSupport.h"

namespace velka::studio_test
{
namespace
{
using Grid = ZibThemeStudio::PaletteSwatchGrid::Grid;
using velka::test::pixelAt;
using velka::test::render;
using velka::test::sameColour;

// EXPECT_PRED2 calls its predicate with exactly two arguments and prints both when it fails. This
// wrapper fixes the arity, as sameColour also takes a tolerance.
bool same (juce::Colour a, juce::Colour b) { return sameColour (a, b); }
// The three-argument form for EXPECT_PRED3, used where blending and rounding can shift a channel
// slightly.
bool sameWithin (juce::Colour a, juce::Colour b, int tolerance) { return sameColour (a, b, tolerance); }

// The two checker colours are fixed values and not theme entries, so they stay the same under the
// test theme.
const juce::Colour kCheckerWhite { 0xffffffff };
const juce::Colour kCheckerGrey { 0xffc8c8c8 };

class StudioLookTest : public StudioTest
{
protected:
    // Set in the constructor because GoogleTest runs that before SetUp and the test body, so the
    // choice is made before any studio exists.
    StudioLookTest() { useLibraryTheme = false; }
};

// Gives the centre of the pixel at an offset from the area's top left corner; the added half keeps
// the point off pixel edges. Negative offsets are allowed and reach outside the area, which is how
// the rings around cells are probed.
juce::Point<float> inside (juce::Rectangle<int> area, int dx, int dy)
{
    return { static_cast<float> (area.getX() + dx) + 0.5f, static_cast<float> (area.getY() + dy) + 0.5f };
}
} // namespace

TEST_F (StudioLookTest, GridColumnsFollowTheWidth)
{
    struct Case
    {
        int width;
        int label;
        int cell;
    };
    // The cell width is bounded at both ends. At 140 three cells of 20 with two gaps of 8 end at
    // 70 + 76 = 146, past the edge, so 20 is the floor. At 600 they end at 120 + 304 = 424 and
    // leave space unused, so 96 is the ceiling. Between these the cells share the width.
    const Case cases[] = { { 140, 70, 20 }, { 200, 70, 36 }, { 209, 70, 39 }, { 400, 120, 86 }, { 600, 120, 96 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto g = ZibThemeStudio::PaletteSwatchGrid::geometryFor (c.width);
        EXPECT_EQ (g.label, c.label);
        EXPECT_EQ (g.cell, c.cell);
        // Rows are 28 apart, 20 for the cell and 8 for the gap, starting at 4. For width 200 the
        // cell in row 3, column 2 is at x = 70 + 2 * 44 = 158 and y = 4 + 84 = 88.
        EXPECT_EQ (g.cellBounds (3, 2), juce::Rectangle<int> (c.label + 2 * (c.cell + 8), 4 + 3 * 28, c.cell, 20));
    }

    // The scroller never lets the grid go narrower than 140.
    ZibThemeStudio::PaletteSwatchGrid swatches;
    swatches.setBounds (0, 0, 100, 200);
    EXPECT_EQ (swatches.grid().getWidth(), 140);
    // Sixteen rows of 28 make 448, whatever the height of the surrounding view.
    EXPECT_EQ (swatches.grid().getHeight(), 448);
    swatches.setBounds (0, 0, 300, 200);
    // The grid takes the width the viewport can really show, which is less than 300 once a scroll
    // bar needs room. The next check limits that loss to 10.
    EXPECT_EQ (swatches.grid().getWidth(), swatches.viewport().getMaximumVisibleWidth());
    EXPECT_GE (swatches.grid().getWidth(), 290);
}

TEST_F (StudioLookTest, AClickInTheGapPicksTheCellBeforeItAndNamesPickNothing)
{
    struct Case
    {
        int width;
        juce::Point<float> at;
        int row; // -1: no pick
        int variant;
    };
    // At width 200 the columns start at 70, 114 and 158. A pick rounds down to the column start
    // before it, so x = 110 is still column 0 and x = 199 is column 2. Rows work the same way: y =
    // 167 is in row 5, and y = 447 in the last row, 15.
    const Case cases[] = {
        { 200, { 75.0f, 10.0f }, 0, 0 },
        { 200, { 110.0f, 10.0f }, 0, 0 },   // the gap right of the dark cell (106..113)
        { 200, { 114.0f, 40.0f }, 1, 1 },
        { 200, { 199.0f, 167.0f }, 5, 2 },
        { 200, { 150.0f, 447.0f }, 15, 1 },
        { 200, { 150.0f, 1.0f }, 0, 1 },     // above the first cell still counts for row 0
        { 200, { 69.0f, 10.0f }, -1, 0 },    // on the slot name
        { 200, { 10.0f, 100.0f }, -1, 0 },
        { 600, { 440.0f, 10.0f }, -1, 0 },   // right of the light column
        { 140, { 139.0f, 60.0f }, 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " at " + juce::String (c.at.x) + "," + juce::String (c.at.y));
        Grid grid;
        grid.setBounds (0, 0, c.width, 448);
        // Both values stay at -1 when onPick is not called, which is how a click without a pick is
        // recognised.
        int row = -1;
        int variant = -1;
        grid.onPick = [&] (int r, PaletteVariant v) {
            row = r;
            variant = static_cast<int> (v);
        };
        velka::test::click (grid, c.at);
        EXPECT_EQ (row, c.row);
        // Where no pick is expected the variant in the case is only a filler and must not be
        // compared.
        if (c.row >= 0)
        {
            EXPECT_EQ (variant, c.variant);
        }
    }
}

TEST_F (StudioLookTest, TheMarkedCellGetsTheAccentRingAndSameColouredCellsAFaintHint)
{
    Grid grid;
    grid.setBounds (0, 0, 400, 448);
    grid.palette = ThemeRegistry::instance().palette();
    // Slot 9's dark shade now equals the marked base shade of slot 2. The hint goes by colour and
    // not by slot, so this cell has to get it while its neighbour in the same row does not.
    grid.palette[9].dark = grid.palette[2].base; // a second cell with the marked colour
    grid.marking = true;
    grid.markedSlot = 2;
    grid.markedVariant = PaletteVariant::base;
    grid.markedColour = grid.palette[2].base;

    const auto geometry = ZibThemeStudio::PaletteSwatchGrid::geometryFor (400);
    const auto image = render (grid);
    // Columns run dark, base, light, so column 1 is the base shade that was marked.
    const auto marked = geometry.cellBounds (2, 1);
    EXPECT_PRED2 (same, pixelAt (image, marked.getCentre().toFloat()), grid.palette[2].base);
    // From the outside in, the marked cell has a border ring at -2, its own outline at 0 and the
    // accent ring at 2, with the plain colour in the middle.
    EXPECT_PRED2 (same, pixelAt (image, inside (marked, 0, 0)), ZIBColors::COLOR_BORDER);
    EXPECT_PRED2 (same, pixelAt (image, inside (marked, 2, 2)), ZIBColors::COLOR_ACCENT);
    EXPECT_PRED2 (same, pixelAt (image, inside (marked, -2, -2)), ZIBColors::COLOR_BORDER);

    // The hint is the outer ring alone at half opacity, 128 of 255. The alpha is removed before
    // comparing the colour, and the tolerance of 3 takes up the rounding of premultiplied pixels.
    const auto hinted = pixelAt (image, inside (geometry.cellBounds (9, 0), -2, -2));
    EXPECT_NEAR (hinted.getAlpha(), 128, 3);
    EXPECT_PRED3 (sameWithin, hinted.withAlpha (1.0f), ZIBColors::COLOR_BORDER, 3);
    EXPECT_FALSE (sameColour (pixelAt (image, inside (geometry.cellBounds (9, 0), 2, 2)), ZIBColors::COLOR_ACCENT));
    // The grid paints no background, so a pixel beside an unhinted cell stays fully transparent.
    EXPECT_EQ (pixelAt (image, inside (geometry.cellBounds (9, 1), -2, -2)).getAlpha(), 0);
    velka::test::renderToTestOutput (grid, "studio/palette_grid_marked");

    // The marked slot, variant and colour keep their values; the flag alone has to switch off both
    // the ring and the hint.
    grid.marking = false;
    const auto plain = render (grid);
    EXPECT_PRED2 (same, pixelAt (plain, inside (marked, 2, 2)), grid.palette[2].base);
    EXPECT_EQ (pixelAt (plain, inside (geometry.cellBounds (9, 0), -2, -2)).getAlpha(), 0);
}

TEST_F (StudioLookTest, TheVariantRowPicksByThirdsAndRingsTheChosenShade)
{
    ZibThemeStudio::VariantRow row;
    row.setBounds (0, 0, 320, 60);
    row.slot = ThemeRegistry::instance().palette()[7];
    row.chosen = PaletteVariant::light;

    struct Case
    {
        float x;
        PaletteVariant expected;
    };
    // The cells start at 0, 110 and 220, and the gap after a cell belongs to it. Plain thirds of
    // 320 would put 219 in the last cell, since that would begin at about 213.
    const Case cases[] = { { 5.0f, PaletteVariant::dark },   { 105.0f, PaletteVariant::dark },
                           { 110.0f, PaletteVariant::base }, { 219.0f, PaletteVariant::base },
                           { 220.0f, PaletteVariant::light }, { 319.0f, PaletteVariant::light } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        PaletteVariant chosen = PaletteVariant::base;
        int calls = 0;
        row.onChoose = [&] (PaletteVariant v) {
            chosen = v;
            // Counting the calls catches a click that reports twice, which the chosen value alone
            // would hide.
            ++calls;
        };
        velka::test::click (row, { c.x, 20.0f });
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (chosen, c.expected);
    }

    // The last click was on the light shade, so light is the chosen one in this image whether or
    // not the row updates itself on a click.
    const auto image = render (row);
    // Cell 2 starts at 220; its swatch at 222 with the accent ring 2 inside.
    EXPECT_PRED2 (same, pixelAt (image, { 250.0f, 20.0f }), row.slot.light);
    EXPECT_PRED2 (same, pixelAt (image, { 224.5f, 20.0f }), ZIBColors::COLOR_ACCENT);
    EXPECT_PRED2 (same, pixelAt (image, { 220.5f, 20.0f }), ZIBColors::COLOR_BORDER);
    EXPECT_PRED2 (same, pixelAt (image, { 4.5f, 20.0f }), row.slot.dark);
    velka::test::renderToTestOutput (row, "studio/variant_row_light");
}

TEST_F (StudioLookTest, ATransparentColourDrawsNoSwatchButACheckeredTreeSquare)
{
    ZibThemeStudio::ColourSwatch swatch;
    swatch.setBounds (0, 0, 64, 48);
    swatch.setSwatchColour (juce::Colours::transparentBlack);
    const auto empty = render (swatch);
    // A fully transparent colour leaves all 3072 pixels untouched: no outline and no checker.
    EXPECT_EQ (velka::test::countPixels (empty, juce::Colours::transparentBlack), 64 * 48);

    swatch.setSwatchColour (juce::Colour (0x80204060));
    const auto translucent = render (swatch);
    // The two points lie in the same row but on neighbouring checker squares. Under an opaque
    // colour they would be equal.
    EXPECT_NE (pixelAt (translucent, { 3.5f, 3.5f }), pixelAt (translucent, { 9.5f, 3.5f })); // checker shows through
    velka::test::renderToTestOutput (swatch, "studio/colour_swatch_translucent");

    // Assigned before the studio is built, so the tree shows it from the start. The zero opacity
    // leaves the bare checker visible, and assigning the token at all makes it a custom one.
    ThemeRegistry::instance().setAssignment ("text.link", { 4, PaletteVariant::base, 0.0f });
    auto& s = makeStudio();
    // The search narrows the tree to this token, and the pumping lets the tree update before the
    // item is looked up.
    search (s, "text.link");
    velka::test::pump (40);
    auto* item = findItem (s, "token:text.link");
    ASSERT_NE (item, nullptr);
    // With true the position is relative to the tree view's top left corner, which matches the
    // coordinates of an image rendered from the tree alone.
    const auto row = item->getItemPosition (true);
    const auto image = render (s.tree);
    // The square is 16 wide, ends 6 before the row's right edge and is centred in the row's
    // height. The probes below depend on this layout.
    const auto square = juce::Rectangle<int> (row.getRight() - 22, row.getY() + (row.getHeight() - 16) / 2, 16, 16);
    EXPECT_PRED2 (same, pixelAt (image, inside (square, 3, 3)), kCheckerGrey);
    EXPECT_PRED2 (same, pixelAt (image, inside (square, 8, 3)), kCheckerWhite);
    EXPECT_PRED2 (same, pixelAt (image, inside (square, 0, 0)), ZIBColors::COLOR_BORDER);
    // A custom assignment carries the accent dot left of the square.
    EXPECT_PRED2 (same, pixelAt (image, inside (square, -10 + 3, 5 + 3)), ZIBColors::COLOR_ACCENT);
    renderStudio (s, "studio/studio_transparent_token");
}

TEST_F (StudioLookTest, TheCheckerboardStartsGreyAtTheTopLeft)
{
    juce::Image image (juce::Image::ARGB, 14, 14, true);
    {
        // The inner scope ends the drawing context before any pixel is read, so all drawing has
        // reached the image by then.
        juce::Graphics g (image);
        ZibThemeStudio::drawChecker (g, { 0.0f, 0.0f, 14.0f, 14.0f });
    }
    // A square is grey when its column and row add up to an even number. Pixel 1 is in square 0,
    // pixel 7 in square 1 and pixel 13 in square 2, so (13, 13) is grey and (13, 7) white,
    // although the last squares are cut off by the edge.
    EXPECT_PRED2 (same, image.getPixelAt (1, 1), kCheckerGrey);
    EXPECT_PRED2 (same, image.getPixelAt (7, 1), kCheckerWhite);
    EXPECT_PRED2 (same, image.getPixelAt (1, 7), kCheckerWhite);
    EXPECT_PRED2 (same, image.getPixelAt (7, 7), kCheckerGrey);
    EXPECT_PRED2 (same, image.getPixelAt (13, 13), kCheckerGrey);
    EXPECT_PRED2 (same, image.getPixelAt (13, 7), kCheckerWhite);
}

TEST_F (StudioLookTest, PanesAndTheSearchBoxDrawFromTheTheme)
{
    auto& s = makeStudio (900, 640);
    velka::test::pump (40);
    const auto image = render (s);
    const auto tree = s.treePane();
    EXPECT_PRED2 (same, pixelAt (image, inside (tree, 1, 1)), ZIBColors::COLOR_BORDER);
    EXPECT_PRED2 (same, pixelAt (image, inside (tree, 5, 5)), ZIBColors::COLOR_SURFACE);
    EXPECT_PRED2 (same, pixelAt (image, inside (s.detailPane(), 1, 200)), ZIBColors::COLOR_BORDER);
    EXPECT_EQ (pixelAt (image, { 2.0f, static_cast<float> (s.treePane().getY() - 4) }).getAlpha(), 0); // no background of its own

    // The search box's outline shows whether it has the keyboard focus.
    const auto box = s.searchBox.getBounds();
    // Focus is moved away first, so the unfocused outline is tested even if the box had the focus
    // when the studio opened.
    s.tree.grabKeyboardFocus();
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! s.searchBox.hasKeyboardFocus (true); }));
    const auto unfocused = render (s);
    EXPECT_PRED2 (same, pixelAt (unfocused, inside (box, 0, 0)), ZIBColors::COLOR_BORDER);
    EXPECT_PRED2 (same, pixelAt (unfocused, inside (box, box.getWidth() - 3, 3)), ZIBColors::COLOR_SURFACE_HIGHER);
    s.searchBox.grabKeyboardFocus();
    // The outline may be compared only once the box really has the focus, so the test waits for
    // that before it renders again.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return s.searchBox.hasKeyboardFocus (true); }));
    EXPECT_PRED2 (same, pixelAt (render (s), inside (box, 0, 0)), ZIBColors::COLOR_ACCENT);
    renderStudio (s, "studio/studio_test_theme");
}

TEST_F (StudioLookTest, OnlyTheFirstDialogButtonIsPrimary)
{
    auto& s = makeStudio();
    s.showSaveAsNewDialog ({});
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    const auto buttons = dialogButtons (*dialog);
    ASSERT_EQ (buttons.size(), 2u);
    EXPECT_TRUE (static_cast<bool> (buttons[0]->getProperties()["zibPrimary"]));
    // A property that was never set reads as an empty value and converts to false, so the second
    // button passes whether the flag is missing or false.
    EXPECT_FALSE (static_cast<bool> (buttons[1]->getProperties()["zibPrimary"]));

    const auto image = render (*dialog);
    // The flag has to show in the drawing too: the first button is filled with the active control
    // colour and the second with the inactive one.
    EXPECT_PRED2 (same, pixelAt (image, inside (buttons[0]->getBounds(), 3, 3)), ZIBColors::COLOR_CONTROL_ACTIVE);
    EXPECT_PRED2 (same, pixelAt (image, inside (buttons[1]->getBounds(), 3, 3)), ZIBColors::COLOR_CONTROL_INACTIVE);
    EXPECT_PRED2 (same, pixelAt (image, inside (buttons[1]->getBounds(), 0, 0)), ZIBColors::COLOR_CONTROL_BORDER);
    EXPECT_PRED2 (same, pixelAt (image, { 1.0f, 1.0f }), ZIBColors::COLOR_BORDER);
    EXPECT_PRED2 (same, pixelAt (image, { 4.5f, static_cast<float> (dialog->getHeight() / 2) }), ZIBColors::COLOR_SURFACE);
    renderStudio (*dialog, "studio/dialog_save_as_new_test_theme");
    ASSERT_TRUE (answer (s, "Cancel"));
}
} // namespace velka::studio_test
