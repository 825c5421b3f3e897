// The studio's structure: the token tree and its search, the selection and
// what the detail pane shows for it, the library buttons' states, the status
// line and the switch between the side-by-side and the stacked layout.

#include "StudioTestSupport.h"

#include <algorithm>

namespace velka::studio_test
{
namespace
{
// Drives a studio through tree selections, searches, pending edits and theme library calls, and
// checks what its widgets then show. The studio and the tests meet in the shared ThemeRegistry
// instance: a pending edit shows up there as a preview, savePendingEdit commits it, and
// saveCurrent then stores the theme. Many expected values are read from the registry or its token
// catalogue instead of being written out, so they follow the theme in use. The selection helpers
// take no studio argument, so a test calls makeStudio before them. A test that writes to the
// registry directly calls refreshFromRegistry before it looks at the studio again.
class StudioTreeTest : public StudioTest
{
};

// The order matters: the palette group comes first and is no catalogue group, so catalogue group g
// stands at index g + 1. A row with group 0 belongs to "group:Surface" at index 1.
const std::vector<juce::String> kAllGroups { "group:Theme Colors", "group:Surface", "group:Text",
                                             "group:Accent",       "group:Control", "group:Status",
                                             "group:Data",         "group:Musical", "group:Instrument",
                                             "group:Series",       "group:Modulation" };

// The ids a query should show, worked out from the catalogue directly.
std::vector<std::string> expectedMatches (const juce::String& lowerQuery)
{
    std::vector<std::string> ids;
    // Ids are collected in catalogue order, so a comparison with the result checks the order of
    // the shown tokens as well as which ones are there.
    for (const auto& row : ThemeRegistry::tokenInfo())
    {
        const auto id = juce::String (std::string (row.id)).toLowerCase();
        const auto label = juce::String (std::string (row.label)).toLowerCase();
        // Only the id and the label are lowered here, so a query with capitals would match
        // nothing; the caller passes it trimmed and in lower case. "accent minor" is found through
        // the label alone.
        if (lowerQuery.isEmpty() || id.contains (lowerQuery) || label.contains (lowerQuery))
            ids.push_back (std::string (row.id));
    }
    return ids;
}
} // namespace

TEST_F (StudioTreeTest, AnEmptySearchShowsEveryTokenInItsGroupAfterTheThemeColours)
{
    auto& s = makeStudio();
    EXPECT_EQ (groupNames (s), kAllGroups);

    auto* colours = findItem (s, "group:Theme Colors");
    ASSERT_NE (colours, nullptr);
    // A fatal check, because the loop below dereferences sixteen sub-items.
    ASSERT_EQ (colours->getNumSubItems(), 16);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ (colours->getSubItem (slot)->getUniqueName(), "palette:" + juce::String (slot));

    const auto shown = shownTokens (s);
    // The fixed count catches a token added to or dropped from the catalogue. The comparison after
    // it cannot, since both of its sides would change together.
    EXPECT_EQ (shown.size(), 112u);
    EXPECT_EQ (shown, expectedMatches ({}));

    // Each token sits in the group its catalogue row names.
    auto* root = s.tree.getRootItem();
    // Starts at 1 to pass over the palette group, whose items are named "palette:" and have no
    // catalogue row.
    for (int g = 1; g < root->getNumSubItems(); ++g)
        for (int i = 0; i < root->getSubItem (g)->getNumSubItems(); ++i)
        {
            const auto name = root->getSubItem (g)->getSubItem (i)->getUniqueName();
            // The first six characters are the "token:" prefix, so "token:status.danger" gives
            // "status.danger", whose index then picks the catalogue row.
            const auto& row = ThemeRegistry::tokenInfo()[static_cast<size_t> (tokenIndexOf (name.substring (6).toStdString()))];
            EXPECT_EQ (kAllGroups[static_cast<size_t> (row.group + 1)], root->getSubItem (g)->getUniqueName()) << name;
        }

    // The test has selected nothing so far: the detail pane describes the whole palette, and there
    // is no edit to save.
    EXPECT_EQ (s.titleLabel.getText(), "Palette");
    EXPECT_EQ (s.subtitleLabel.getText(), "16 Slots / Dark, Base, Light");
    EXPECT_TRUE (s.paletteGrid->isVisible());
    EXPECT_FALSE (s.saveEditButton.isEnabled());
    renderStudio (s, "studio/studio_overview");
}

TEST_F (StudioTreeTest, SearchTrimsIgnoresCaseAndMatchesIdsAndLabels)
{
    struct Case
    {
        juce::String typed;
        juce::String query; // trimmed, lower case
    };
    const Case cases[] = {
        { "surface", "surface" },
        { "  SURFACE \t", "surface" },
        { "Accent Minor", "accent minor" },     // a label ("Accent minor"), no id has the blank
        { "TEXT.ONACTIVE", "text.onactive" },  // an id in another case
        { "curve", "curve" },
        { "   ", "" },
    };
    auto& s = makeStudio();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        search (s, c.typed);
        const auto expected = expectedMatches (c.query);
        // Two empty lists would compare equal, so a query that matches nothing must fail here and
        // not pass unnoticed below.
        EXPECT_FALSE (expected.empty());
        EXPECT_EQ (shownTokens (s), expected);
        ASSERT_FALSE (groupNames (s).empty());
        // The palette group is not filtered by the search and stays first whatever is typed.
        EXPECT_EQ (groupNames (s).front(), "group:Theme Colors");
    }

    search (s, "Accent Minor");
    // Groups left without a matching token disappear instead of staying as empty headings.
    EXPECT_EQ (groupNames (s), (std::vector<juce::String> { "group:Theme Colors", "group:Accent" }));
    renderStudio (s, "studio/studio_search_accent_minor");

    search (s, "no such token");
    EXPECT_EQ (groupNames (s), std::vector<juce::String> { "group:Theme Colors" });
    EXPECT_EQ (findItem (s, "group:Theme Colors")->getNumSubItems(), 16);
}

TEST_F (StudioTreeTest, ASelectedTokenStaysSelectedWhileTheSearchHidesIt)
{
    auto& s = makeStudio();
    selectToken ("status.danger");
    ASSERT_EQ (s.selectionKind(), ZibThemeStudio::SelectionKind::Token);
    EXPECT_EQ (s.titleLabel.getText(), "Danger");

    // The selection is held by the studio, not by the tree's row: the row goes, yet the id, title
    // and subtitle remain.
    search (s, "surface");
    EXPECT_EQ (s.selectedTokenId(), "status.danger");
    EXPECT_EQ (s.tree.getNumSelectedItems(), 0);
    EXPECT_EQ (s.titleLabel.getText(), "Danger");
    // Just the fixed part is compared; what follows names the palette slot and variant, which
    // depend on the theme.
    EXPECT_TRUE (s.subtitleLabel.getText().startsWith ("status.danger / Status / "));

    // Once a search brings the row back, the tree must select it again without a click.
    search (s, "DANG");
    ASSERT_EQ (s.tree.getNumSelectedItems(), 1);
    EXPECT_EQ (s.tree.getSelectedItem (0)->getUniqueName(), "token:status.danger");
}

TEST_F (StudioTreeTest, ReselectingTheSelectedTokenOrSlotKeepsThePreview)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    ASSERT_TRUE (s.setPendingSwatch (12, PaletteVariant::light));
    selectToken ("accent.major");
    EXPECT_TRUE (s.isPreviewing());
    // Calls the handler directly, so the studio itself has to recognise the repeated selection,
    // whatever the tree does with one.
    s.tokenSelected (tokenIndexOf ("accent.major"));
    EXPECT_TRUE (s.isPreviewing());

    selectSlot (4); // another selection reverts it
    EXPECT_FALSE (s.isPreviewing());
    s.setPendingSwatchColour (juce::Colour (0xff123456));
    s.slotSelected (4);
    EXPECT_TRUE (s.isPreviewing());

    // Out-of-range indices from the tree are ignored.
    s.slotSelected (16);
    // Valid token indices run from 0 to 111 and slots from 0 to 15, so 112 and 16 are the first
    // values past the end.
    s.tokenSelected (112);
    s.tokenSelected (-1);
    EXPECT_EQ (s.selectionKind(), ZibThemeStudio::SelectionKind::Slot);
    EXPECT_TRUE (s.isPreviewing());
}

TEST_F (StudioTreeTest, TheOpacityKnobShowsOnlyForTranslucentTokens)
{
    struct Case
    {
        const char* token;
        float committedAlpha; // < 0: keep the theme's own
        bool knobShown;
    };
    // The knob shows when either the token's default or its alpha in the theme is translucent. The
    // rows share one studio and committed alphas persist, so order counts: the first
    // "surface.overlay" row must run before the one that makes it opaque.
    const Case cases[] = {
        { "surface.window", -1.0f, false },   // opaque by default and in the theme
        { "surface.overlay", -1.0f, true },   // translucent by default
        { "surface.overlay", 1.0f, true },    // made opaque: the default still counts
        { "text.primary", 0.5f, true },       // opaque default, translucent in the theme
        { "text.primary", 0.9995f, false },   // close enough to opaque
    };
    auto& s = makeStudio();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.token) + " " + juce::String (c.committedAlpha));
        selectToken (c.token);
        if (c.committedAlpha >= 0.0f)
        {
            s.setPendingOpacity (c.committedAlpha);
            ASSERT_TRUE (s.savePendingEdit());
        }
        EXPECT_EQ (s.opacityKnob.isVisible(), c.knobShown);
        // A hidden knob must also give up its space in the layout.
        EXPECT_EQ (s.opacityKnob.getHeight() > 0, c.knobShown);
        // Checked for hidden knobs too: the value follows the token either way. The tolerance
        // leaves room for rounding to hundredths, which is off by 0.005 at most.
        EXPECT_NEAR (s.opacityKnob.value(), ThemeRegistry::instance().assignmentFor (c.token).alpha, 0.006);
        selectSlot (0); // leave the token so the next case starts afresh
    }

    selectToken ("surface.overlay");
    renderStudio (s, "studio/studio_token_translucent");
}

TEST_F (StudioTreeTest, TheDetailPaneFollowsTheSelection)
{
    auto& s = makeStudio();
    selectToken ("text.onActive");
    const auto& registry = ThemeRegistry::instance();
    const auto shown = registry.assignmentFor ("text.onActive");
    const auto& palette = registry.palette();
    EXPECT_EQ (s.titleLabel.getText(), "Text On Active");
    EXPECT_EQ (s.subtitleLabel.getText(), "text.onActive / Text / " + juce::String (palette[static_cast<size_t> (shown.slot)].name)
                                              + " " + (shown.variant == PaletteVariant::dark ? "Dark" : shown.variant == PaletteVariant::light ? "Light" : "Base"));
    EXPECT_EQ (s.badgeLabel.getText(), registry.hasCustomAssignment ("text.onActive") ? "Custom" : "Default");
    EXPECT_EQ (s.colourSwatch->swatchColour(), registry.resolve ("text.onActive"));
    EXPECT_EQ (s.paletteGrid->grid().markedSlot, shown.slot);
    EXPECT_TRUE (s.paletteGrid->grid().marking);
    EXPECT_FALSE (s.colourSelector->isVisible());
    renderStudio (s, "studio/studio_token_selected");

    selectSlot (6);
    EXPECT_EQ (s.selectionKind(), ZibThemeStudio::SelectionKind::Slot);
    EXPECT_EQ (s.titleLabel.getText(), juce::String (palette[6].name));
    // Slots count from 0 in the code and from 1 on screen, so slot 6 reads "Palette Slot 7".
    EXPECT_EQ (s.subtitleLabel.getText(), "Palette Slot 7 / Base");
    EXPECT_EQ (s.badgeLabel.getText(), "");
    EXPECT_TRUE (s.colourSelector->isVisible());
    EXPECT_TRUE (s.variantRow->isVisible());
    EXPECT_FALSE (s.paletteGrid->isVisible());
    EXPECT_EQ (s.colourSelector->getCurrentColour(), palette[6].base);
    // For a slot the reset button is given no area as well as being disabled.
    EXPECT_TRUE (s.resetButton.getBounds().isEmpty());
    EXPECT_FALSE (s.resetButton.isEnabled());
    renderStudio (s, "studio/studio_slot_selected");
}

TEST_F (StudioTreeTest, TheLayoutStacksThePanesBelow700Pixels)
{
    struct Case
    {
        int width;
        int height;
        bool wide;
    };
    // 700 and 699 sit on either side of the switch; the other two sizes lie well inside each
    // layout.
    const Case cases[] = { { 700, 640, true }, { 699, 640, false }, { 1200, 800, true }, { 420, 380, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto& s = makeStudio (c.width, c.height);
        EXPECT_EQ (s.isWideLayout(), c.wide);
        if (c.wide)
        {
            EXPECT_LE (s.treePane().getRight(), s.detailPane().getX());
            EXPECT_EQ (s.treePane().getY(), s.detailPane().getY());
            // The tree takes 42 percent of the width, capped at 440 pixels: 700 gives 294, while
            // 1200 would give 504 and is held to 440.
            EXPECT_EQ (s.treePane().getWidth(), std::min (c.width * 42 / 100, 440));
        }
        else
        {
            EXPECT_LE (s.treePane().getBottom(), s.detailPane().getY());
            EXPECT_EQ (s.treePane().getX(), s.detailPane().getX());
            EXPECT_EQ (s.detailPane().getWidth(), c.width);
        }
        for (auto* child : s.getChildren())
            EXPECT_GE (child->getWidth(), 0);
        renderStudio (s, "studio/studio_layout_" + juce::String (c.width));
    }

    // Cramped to nothing, nothing gets a negative size.
    auto& tiny = makeStudio (30, 20);
    // At 30 by 20 pixels, subtracting margins and fixed heights could go below zero, so heights
    // are checked here as well as widths.
    for (auto* child : tiny.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST_F (StudioTreeTest, TheLibraryButtonNamesResetForBuiltInThemesAndDeleteForUserThemes)
{
    auto& s = makeStudio();
    ASSERT_EQ (s.currentThemeId(), "natural");
    EXPECT_EQ (s.deleteButton.getButtonText(), "Reset");
    EXPECT_FALSE (s.deleteButton.isEnabled()); // no user copy yet
    EXPECT_EQ (s.themeCombo.getText(), "Natural");

    ASSERT_TRUE (s.createTheme ("natural", "my_theme", "My Theme"));
    // A created theme has no id in the library until it is saved. The box therefore has nothing
    // selected and falls back to its "Working Copy" text.
    EXPECT_EQ (s.currentThemeId(), "");
    EXPECT_EQ (s.themeCombo.getSelectedId(), 0);
    EXPECT_EQ (s.themeCombo.getTextWhenNothingSelected(), "Working Copy");
    EXPECT_EQ (s.deleteButton.getButtonText(), "Delete");
    EXPECT_FALSE (s.deleteButton.isEnabled());
    renderStudio (s, "studio/studio_working_copy");

    std::string error;
    ASSERT_TRUE (s.saveCurrent (false, error)) << error;
    EXPECT_EQ (s.deleteButton.getButtonText(), "Delete");
    EXPECT_TRUE (s.deleteButton.isEnabled());
    EXPECT_EQ (s.themeCombo.getText(), "My Theme (User)");

    ASSERT_TRUE (s.selectTheme ("natural"));
    selectToken ("accent.major");
    s.setPendingSwatch (14, PaletteVariant::base);
    s.savePendingEdit();
    // Saving over a built-in theme creates a user copy of it: the button still says "Reset", but
    // now there is something to reset and it is enabled.
    ASSERT_TRUE (s.saveCurrent (true, error)) << error;
    EXPECT_EQ (s.deleteButton.getButtonText(), "Reset");
    EXPECT_TRUE (s.deleteButton.isEnabled());
    EXPECT_EQ (s.themeCombo.getText(), "Natural (User)");
}

TEST_F (StudioTreeTest, TheStatusLineCountsTheThemesWarnings)
{
    auto& s = makeStudio();
    EXPECT_EQ (s.statusLabel.getText(), "Ready");

    auto& registry = ThemeRegistry::instance();
    // Assignments to ids the catalogue does not know are accepted, and each of the three adds one
    // warning.
    for (const char* id : { "no.such.token", "nor.this", "nor.that" })
        registry.setAssignment (id, { 1, PaletteVariant::base, 1.0f });
    s.refreshFromRegistry();
    EXPECT_EQ (s.statusLabel.getText(), "warnings: 3");

    // An empty file stands for a cancelled chooser. The message goes in front of the warning count
    // and does not replace it.
    s.exportChosen (juce::File());
    EXPECT_EQ (s.statusLabel.getText(), "Export cancelled - warnings: 3");
}

TEST_F (StudioTreeTest, RefreshFromRegistryForgetsThePreviewButKeepsTheHistory)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    s.setPendingSwatch (10, PaletteVariant::base);
    s.savePendingEdit();
    s.setPendingSwatch (11, PaletteVariant::dark);
    // Read while the preview is live, so this is the previewed assignment (slot 11, dark), not the
    // committed one (slot 10, base).
    const auto previewed = ThemeRegistry::instance().assignmentFor ("accent.major");

    s.refreshFromRegistry();
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("accent.major"), previewed); // nothing put back
    // The single snapshot comes from the saved edit; the forgotten preview leaves none.
    EXPECT_EQ (s.undoSnapshots().size(), 1u);
    EXPECT_TRUE (s.isDirty());
    EXPECT_EQ (s.badgeLabel.getText(), "Custom");
}
} // namespace velka::studio_test
