// Editing in the studio: live previews in the registry, Save as one undo
// step, Revert, the 64-deep undo and redo of whole definitions, and what a
// change of selection does to a pending preview.

#include "StudioTestSupport.h"

namespace velka::studio_test
{
namespace
{
// Adds nothing to the base fixture, so useLibraryTheme stays true and the tests here start from
// the "natural" theme, each with its own HOME.
class StudioEditingTest : public StudioTest
{
};

// Reads the live registry, so while a preview is pending this is the previewed opacity and not the
// last saved one.
float alphaOf (const char* token) { return ThemeRegistry::instance().assignmentFor (token).alpha; }
} // namespace

// Follows one edit through its three states: previewed, where the registry has changed but no
// snapshot exists; saved, with one snapshot; and undone, with that snapshot moved over to redo.
TEST_F (StudioEditingTest, AnOpacityDragAndSaveMakeOneUndoStep)
{
    auto& s = makeStudio();
    selectToken ("surface.overlay");
    ASSERT_TRUE (s.opacityKnob.isVisible());
    const float before = alphaOf ("surface.overlay");
    // Kept as a resolved colour because it is compared further down with resolveToken on a whole
    // snapshot, which yields a colour and not an assignment.
    const auto resolveBefore = ThemeRegistry::instance().resolve ("surface.overlay");
    int notifications = 0;
    s.onThemeChanged = [&] { ++notifications; };

    // The ring's bounds are in the knob's own coordinates, while the drag is sent to the studio,
    // so they are converted first. Dragging 64 pixels down must lower the opacity by more than
    // 0.3.
    const auto ring = s.getLocalArea (&s.opacityKnob, s.opacityKnob.ringBounds()).getCentre();
    velka::test::drag (s, ring, ring.translated (0.0f, 64.0f));
    const float dragged = alphaOf ("surface.overlay");
    EXPECT_LT (dragged, before - 0.3f);
    EXPECT_TRUE (s.isPreviewing());
    EXPECT_TRUE (s.undoSnapshots().empty());
    // Undo is enabled although the stack is empty, because with a preview pending it drops that
    // preview instead of popping a snapshot.
    EXPECT_TRUE (s.undoButton.isEnabled());
    EXPECT_EQ (s.badgeLabel.getText(), "Unsaved");
    EXPECT_EQ (s.statusText(), "Preview opacity: surface.overlay");
    EXPECT_GT (notifications, 1); // every step of the drag recolours
    renderStudio (s, "studio/studio_opacity_preview");

    velka::test::click (s, centreOf (s.saveEditButton, s));
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_TRUE (s.isDirty());
    ASSERT_EQ (s.undoSnapshots().size(), 1u);
    // The snapshot holds the definition from before the edit, not the previewed one: it still
    // resolves to the old opacity even though the registry had already changed when Save was
    // clicked.
    EXPECT_FLOAT_EQ (zib::ui::resolveToken (s.undoSnapshots().back(), "surface.overlay").getFloatAlpha(),
                     resolveBefore.getFloatAlpha());
    EXPECT_FLOAT_EQ (alphaOf ("surface.overlay"), dragged);
    EXPECT_EQ (s.statusText(), "Saved assignment: surface.overlay");

    velka::test::click (s, centreOf (s.undoButton, s));
    EXPECT_FLOAT_EQ (alphaOf ("surface.overlay"), before);
    EXPECT_TRUE (s.undoSnapshots().empty());
    EXPECT_EQ (s.redoSnapshots().size(), 1u);
    // Neither a preview nor a snapshot is left, so there is nothing for the button to act on.
    EXPECT_FALSE (s.undoButton.isEnabled());
    EXPECT_TRUE (s.redoButton.isEnabled());
    EXPECT_EQ (s.statusText(), "Undo");
}

TEST_F (StudioEditingTest, SixtyFiveCommitsLeaveSixtyFourUndoSteps)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    const auto original = ThemeRegistry::instance().assignmentFor ("accent.major");

    std::vector<zib::ui::TokenAssignment> committed;
    for (int i = 0; i < 65; ++i)
    {
        ASSERT_TRUE (s.setPendingSwatch (i % 16, static_cast<PaletteVariant> (i % 3)));
        // Slot and variant together repeat every 48 commits, so the opacity is what keeps all 65
        // distinct: commits 0 and 48 both use slot 0 and variant 0, but at 0.5 and 0.74. The last
        // reaches 0.82, below the clamp at 1.0, so no two commits merge.
        s.setPendingOpacity (0.5f + 0.005f * static_cast<float> (i));
        ASSERT_TRUE (s.savePendingEdit());
        committed.push_back (ThemeRegistry::instance().assignmentFor ("accent.major"));
    }
    // Each commit pushes the state before it, so 65 commits push the original and then
    // committed[0] to committed[63]. The limit of 64 drops the oldest, which is the original.
    EXPECT_EQ (s.undoSnapshots().size(), 64u);

    // The registry now holds committed[64], so the first undo must give committed[63] and the 64th
    // committed[0].
    for (int i = 63; i >= 0; --i)
    {
        ASSERT_TRUE (s.undo());
        EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("accent.major"), committed[static_cast<size_t> (i)]) << i;
    }
    // The first commit fell off the bottom: its state is as far back as it goes.
    EXPECT_FALSE (s.undo());
    EXPECT_NE (ThemeRegistry::instance().assignmentFor ("accent.major"), original);
    EXPECT_EQ (s.redoSnapshots().size(), 64u);
}

// Undo has two meanings: with a preview pending it discards the preview and leaves both stacks
// alone; otherwise it steps back one commit.
TEST_F (StudioEditingTest, UndoWithAPendingPreviewRevertsOnlyThePreview)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    s.setPendingSwatch (9, PaletteVariant::base);
    ASSERT_TRUE (s.savePendingEdit());
    const auto committed = ThemeRegistry::instance().assignmentFor ("accent.major");

    s.setPendingSwatch (12, PaletteVariant::dark);
    EXPECT_EQ (s.statusText(), "Preview: accent.major -> slot 12");
    ASSERT_TRUE (s.undo());
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("accent.major"), committed);
    EXPECT_EQ (s.undoSnapshots().size(), 1u);
    // A discarded preview is not kept for redo; only an undone commit is.
    EXPECT_TRUE (s.redoSnapshots().empty());
    EXPECT_EQ (s.statusText(), "Reverted preview");

    // Redo with a preview pending reverts it and then redoes.
    ASSERT_TRUE (s.undo());
    const auto undone = ThemeRegistry::instance().assignmentFor ("accent.major");
    s.setPendingSwatch (3, PaletteVariant::light);
    // The redo must bring back the slot 9 commit, not the slot 3 preview that was pending when it
    // was called.
    ASSERT_TRUE (s.redo());
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("accent.major"), committed);
    // Landing on the state before the slot 9 commit shows that the dropped slot 3 preview left no
    // step of its own on the undo stack.
    ASSERT_TRUE (s.undo());
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("accent.major"), undone);
}

TEST_F (StudioEditingTest, ACommitAfterUndoClearsRedoButUndoThenRedoKeepsIt)
{
    auto& s = makeStudio();
    selectToken ("status.info");
    for (int slot : { 1, 2, 3 })
    {
        s.setPendingSwatch (slot, PaletteVariant::base);
        s.savePendingEdit();
    }
    // After the commits to slots 1, 2 and 3, two undos leave slot 1 live with two redo steps. The
    // redo below returns to slot 2, leaving one step to redo, slot 3, and two to undo.
    s.undo();
    s.undo();
    ASSERT_EQ (s.redoSnapshots().size(), 2u);
    s.redo();
    EXPECT_EQ (s.redoSnapshots().size(), 1u);
    EXPECT_EQ (s.undoSnapshots().size(), 2u);
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("status.info").slot, 2);

    // Committing slot 7 on top of slot 2 starts a new line of edits, so the redo step that led to
    // slot 3 must go.
    s.setPendingSwatch (7, PaletteVariant::base);
    s.savePendingEdit();
    EXPECT_TRUE (s.redoSnapshots().empty());
    EXPECT_FALSE (s.redo());
    EXPECT_FALSE (s.redoButton.isEnabled());
}

TEST_F (StudioEditingTest, RevertAndPreconditionsThatDoNothing)
{
    auto& s = makeStudio();
    EXPECT_FALSE (s.savePendingEdit());
    EXPECT_FALSE (s.setPendingSwatch (3, PaletteVariant::base)); // no token selected
    EXPECT_FALSE (s.undo());
    EXPECT_FALSE (s.redo());
    // These three return nothing, so the check that no preview has started is what shows they do
    // nothing without a selection.
    s.setPendingOpacity (0.3f);
    s.setPendingSwatchColour (juce::Colours::red);
    s.resetSelected();
    EXPECT_FALSE (s.isPreviewing());

    selectToken ("text.link");
    // Slots run from 0 to 15, so 16 and -1 are the nearest values outside the range at either end.
    EXPECT_FALSE (s.setPendingSwatch (16, PaletteVariant::base));
    EXPECT_FALSE (s.setPendingSwatch (-1, PaletteVariant::base));
    const auto before = ThemeRegistry::instance().assignmentFor ("text.link");
    s.setPendingSwatch (15, PaletteVariant::light);
    s.setPendingOpacity (7.0f); // clamped
    EXPECT_FLOAT_EQ (s.pendingAssignment().alpha, 1.0f);
    // One click takes back the swatch and the opacity together, since both belong to the same
    // pending assignment. It adds no undo step and does not mark the theme dirty.
    velka::test::click (s, centreOf (s.revertButton, s));
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("text.link"), before);
    EXPECT_TRUE (s.undoSnapshots().empty());
    EXPECT_FALSE (s.isDirty());
}

TEST_F (StudioEditingTest, AColourPreviewFollowsTheSelectorAndAVariantSwitchDiscardsIt)
{
    auto& s = makeStudio();
    selectSlot (0);
    // Clicks 4 pixels inside the row's left edge, where the dark variant sits. The assert after it
    // matters because the checks below read the palette's dark colour.
    velka::test::click (s, centreOf (*s.variantRow, s).withX (static_cast<float> (s.variantRow->getX() + 4)));
    ASSERT_EQ (s.selectedVariant(), PaletteVariant::dark);
    const auto original = ThemeRegistry::instance().palette()[0].dark;

    const juce::Colour picked (0xff2a7f3c);
    s.colourSelector->setCurrentColour (picked, juce::sendNotification);
    // The selector reports its change through a posted message, so the preview starts only once
    // the message loop has run.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return s.isPreviewing(); }));
    EXPECT_EQ (ThemeRegistry::instance().palette()[0].dark, picked);
    EXPECT_EQ (s.statusText(), "Preview palette slot 0 dark");
    // The subtitle counts slots from 1 while the status text and the tree's names count from 0, so
    // slot 0 reads "Palette Slot 1" here.
    EXPECT_EQ (s.subtitleLabel.getText(), "Palette Slot 1 / Dark");
    EXPECT_EQ (s.badgeLabel.getText(), "Unsaved");
    EXPECT_EQ (s.colourSwatch->swatchColour(), picked);
    renderStudio (s, "studio/studio_slot_colour_preview");

    s.paletteVariantChosen (PaletteVariant::light);
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().palette()[0].dark, original);
    EXPECT_EQ (s.selectedVariant(), PaletteVariant::light);

    s.setPendingSwatchColour (picked);
    ASSERT_TRUE (s.savePendingEdit());
    EXPECT_EQ (s.statusText(), "Saved palette slot 0");
    // The edit goes to the variant selected at the time, now light, although the colour was first
    // picked for dark.
    EXPECT_EQ (ThemeRegistry::instance().palette()[0].light, picked);
}

TEST_F (StudioEditingTest, AGridClickSelectsInTheOverviewAndPreviewsForAToken)
{
    auto& s = makeStudio();
    // A copy of the whole definition, so later edits in the registry cannot change what the click
    // is compared with.
    const auto before = ThemeRegistry::instance().theme();
    auto& grid = s.paletteGrid->grid();
    const auto geometry = ZibThemeStudio::PaletteSwatchGrid::geometryFor (grid.getWidth());
    // Takes the palette slot as the row and the variant as the column: column 0 is dark and column
    // 2 is light, as the checks below show.
    auto cellCentre = [&] (int row, int variant) {
        return s.getLocalArea (&grid, geometry.cellBounds (row, variant)).toFloat().getCentre();
    };

    velka::test::click (s, cellCentre (5, 2));
    EXPECT_EQ (s.selectionKind(), ZibThemeStudio::SelectionKind::Slot);
    EXPECT_EQ (s.selectedSlot(), 5);
    EXPECT_EQ (s.selectedVariant(), PaletteVariant::light);
    EXPECT_FALSE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().palette()[5].light, before.palette[5].light);
    // Selection also runs from the grid back to the tree: the click must leave exactly the
    // matching slot row selected.
    ASSERT_EQ (s.tree.getNumSelectedItems(), 1);
    EXPECT_EQ (s.tree.getSelectedItem (0)->getUniqueName(), "palette:5");

    selectToken ("graph.curve");
    // Computed again because selecting a token can change the studio's layout and with it the
    // grid's width; the lambda above still holds the earlier geometry.
    const auto geometryNow = ZibThemeStudio::PaletteSwatchGrid::geometryFor (grid.getWidth());
    velka::test::click (s, s.getLocalArea (&grid, geometryNow.cellBounds (13, 0)).toFloat().getCentre());
    EXPECT_TRUE (s.isPreviewing());
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("graph.curve").slot, 13);
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("graph.curve").variant, PaletteVariant::dark);
    EXPECT_EQ (s.paletteGrid->grid().markedSlot, 13);
}

TEST_F (StudioEditingTest, ResetPreviewsTheDefaultUntilSaved)
{
    auto& s = makeStudio();
    selectToken ("status.warning");
    s.setPendingSwatch (2, PaletteVariant::dark);
    s.savePendingEdit();
    ASSERT_EQ (s.badgeLabel.getText(), "Custom");
    EXPECT_TRUE (s.resetButton.isEnabled());

    velka::test::click (s, centreOf (s.resetButton, s));
    EXPECT_TRUE (s.isPreviewing());
    EXPECT_EQ (s.badgeLabel.getText(), "Unsaved");
    EXPECT_EQ (s.statusText(), "Preview reset: status.warning");
    // The registry already holds the default here, but as a preview: without the save that
    // follows, the reset would not be committed.
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("status.warning"), zib::ui::defaultAssignment ("status.warning"));

    ASSERT_TRUE (s.savePendingEdit());
    EXPECT_EQ (s.badgeLabel.getText(), "Default");
    EXPECT_FALSE (s.resetButton.isEnabled());
    // One step for the custom swatch and one for the saved reset, so a reset can itself be undone.
    EXPECT_EQ (s.undoSnapshots().size(), 2u);
}
} // namespace velka::studio_test

namespace velka::studio_test
{
namespace
{
// The fill of a tree row, read beside its text.
juce::Colour rowFill (ZibThemeStudio& s, juce::TreeViewItem& item)
{
    velka::test::pump (40); // the tree lays its rows out asynchronously
    const auto row = s.getLocalArea (&s.tree, item.getItemPosition (true));
    // Samples 1.5 pixels below the row's top edge, at mid-width, to hit the fill and not the
    // letters.
    return velka::test::sampleAt (s, { static_cast<float> (row.getCentreX()), static_cast<float> (row.getY()) + 1.5f });
}
} // namespace

TEST_F (StudioEditingTest, TheSelectedRowShowsTheLiveColourAfterAnEditAndAfterNew)
{
    auto& s = makeStudio();
    // As the window does: every change of the theme reaches the design colours.
    s.onThemeChanged = [] { ZibDesign::applyActiveTheme (nullptr); };
    // The slot the selected-row colour comes from, selected and edited live.
    constexpr const char* kRowToken = "control.active";
    const auto source = ThemeRegistry::instance().assignmentFor (kRowToken);
    selectSlot (source.slot);
    // The token takes its colour from one variant of the slot, so that variant must be the
    // selected one or the edit would not reach the row.
    s.paletteVariantChosen (source.variant);
    auto* row = s.tree.getSelectedItem (0);
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (velka::test::sameColour (rowFill (s, *row), ThemeRegistry::instance().resolve (kRowToken), 2));

    const juce::Colour edited (0xff3c8f5a);
    s.setPendingSwatchColour (edited);
    // Checks the registry before the pixels, so a failure tells an edit that never arrived from a
    // row that was not repainted.
    ASSERT_EQ (ThemeRegistry::instance().resolve (kRowToken), edited);
    EXPECT_TRUE (velka::test::sameColour (rowFill (s, *s.tree.getSelectedItem (0)), edited, 2)) << "after the edit";
    renderStudio (s, "studio/studio_selected_row_live_colour");

    // New drops the preview: the row shows the new theme's colour, not the edit's.
    s.showNewThemeDialog();
    ASSERT_TRUE (answer (s, "Create"));
    // If the new theme resolved to the edited colour as well, the pixel check below could not tell
    // a fresh row from a stale one.
    ASSERT_NE (ThemeRegistry::instance().resolve (kRowToken), edited);
    ASSERT_GT (s.tree.getNumSelectedItems(), 0);
    EXPECT_TRUE (velka::test::sameColour (rowFill (s, *s.tree.getSelectedItem (0)), ThemeRegistry::instance().resolve (kRowToken), 2))
        << "after New";
    renderStudio (s, "studio/studio_selected_row_after_new");
}
} // namespace velka::studio_test
