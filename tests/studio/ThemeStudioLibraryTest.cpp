// Theme library operations from the studio: switching with the discard
// question, new themes and their ids, saving, deleting and resetting with
// the reselection that follows, restoring snapshots, exporting, and every
// dialog they open (answered by clicks on its buttons).

#include "StudioTestSupport.h"

namespace velka::studio_test
{
namespace
{
// The fixture adds nothing to StudioTest. Its tests drive one studio and compare three places that
// have to agree after an operation: what the studio reports (status text, current id, dirty flag),
// the theme active in ThemeRegistry, and the entries of the library.
class StudioLibraryTest : public StudioTest
{
};

// Both createTheme and renameAndSaveNew are checked against this whole text, so a change of
// wording in either one fails here.
const char* const kInvalidId = "Invalid theme id; use lowercase letters, digits, '-' and '_'.";

// Flattens a menu into label and enabled pairs in menu order, so one comparison covers the labels,
// their order and their state. Submenus are not entered, because the iterator is made without its
// recursive flag.
std::vector<std::pair<juce::String, bool>> menuItems (const juce::PopupMenu& menu)
{
    std::vector<std::pair<juce::String, bool>> items;
    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called. An empty menu gives an empty list.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().text, it.getItem().isEnabled);
    return items;
}

// Gives the position of a theme in the library's entries, which the tests also use as the item
// index in the theme combo. That works only while the combo lists the entries in the same order
// and without extra items.
int comboIndexOf (ZibThemeStudio& s, const std::string& id)
{
    const auto& entries = s.library().entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return static_cast<int> (i);
    // An unknown id gives -1, which is also the combo's index for no selection, so a caller that
    // needs a real theme has to check for it.
    return -1;
}
} // namespace

// Follows one theme from proposal to saved entry, then reuses its name. Each stage builds on the
// one before: natural_copy_2 comes out only because natural_copy was saved into the library first.
TEST_F (StudioLibraryTest, NewThemeProposesACopyAndCreatesAnUnsavedWorkingCopy)
{
    auto& s = makeStudio();
    velka::test::click (s, centreOf (s.newButton, s));
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "New Theme");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Natural Copy");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Create", "Cancel" }));
    renderStudio (*dialog, "studio/dialog_new_theme");

    ASSERT_TRUE (answer (s, "Create"));
    EXPECT_EQ (ThemeRegistry::instance().theme().id, "natural_copy");
    EXPECT_EQ (ThemeRegistry::instance().theme().name, "Natural Copy");
    // The working copy is active in the registry but has no library entry behind it. The studio
    // shows this as an empty current id, and the combo as id 0, which in JUCE means that no item
    // is selected.
    EXPECT_EQ (s.currentThemeId(), "");
    EXPECT_TRUE (s.isDirty());
    EXPECT_EQ (s.themeCombo.getSelectedId(), 0);
    EXPECT_EQ (s.statusText(), "Editing new theme: Natural Copy (unsaved)");

    // Save on a never-saved theme writes it at once, without a dialog.
    velka::test::click (s, centreOf (s.saveButton, s));
    EXPECT_EQ (s.openDialog(), nullptr);
    EXPECT_EQ (s.currentThemeId(), "natural_copy");
    EXPECT_FALSE (s.isDirty());
    EXPECT_EQ (s.statusText(), "Saved theme: Natural Copy");
    EXPECT_TRUE (s.library().isUserDefined ("natural_copy"));
    // The combo marks a user theme with a suffix. The theme's own name and the status text stay
    // without it.
    EXPECT_EQ (s.themeCombo.getText(), "Natural Copy (User)");

    // The same name again gets the next free id.
    s.showNewThemeDialog();
    ASSERT_NE (s.openDialog(), nullptr);
    EXPECT_EQ (s.openDialog()->getTextEditorContents ("name"), "Natural Copy Copy");
    // The spaces around the name are trimmed before the id is made. The trimmed name gives
    // natural_copy, which is taken by now, so the id becomes natural_copy_2. Names may repeat;
    // only ids have to be unique.
    s.openDialog()->getTextEditor ("name")->setText ("  Natural Copy  ");
    ASSERT_TRUE (answer (s, "Create"));
    EXPECT_EQ (ThemeRegistry::instance().theme().id, "natural_copy_2");
    EXPECT_EQ (ThemeRegistry::instance().theme().name, "Natural Copy");

    s.showNewThemeDialog();
    // A name of nothing but spaces is empty once trimmed, so Create ends in a message instead of a
    // theme.
    s.openDialog()->getTextEditor ("name")->setText ("   ");
    ASSERT_TRUE (answer (s, "Create"));
    EXPECT_EQ (s.statusText(), "Name The Theme First");
}

// Runs the two halves of naming together: uniqueThemeId turns a name into a free id, and
// createTheme decides whether that id is acceptable. The first can return an id that the second
// turns down.
TEST_F (StudioLibraryTest, ThemeIdsFromNames)
{
    auto& s = makeStudio();
    std::string error;
    // Forty characters are still accepted by the save below. The same id with "_2" added has 42
    // and is refused, so making an id unique can push it over the length limit.
    const std::string fortyLetters (40, 'q');
    auto taken = ThemeRegistry::instance().theme();
    taken.id = fortyLetters;
    taken.name = fortyLetters;
    // The long id has to be in the library before the cases run, otherwise the last case would get
    // the plain id and no suffix.
    ASSERT_TRUE (s.library().save (taken, error)) << error;

    struct Case
    {
        juce::String name;
        std::string id;
        bool created;
        juce::String status;
    };
    // Letters are lowered and a space becomes an underscore, so "Night Shift" gives night_shift. A
    // name without usable characters falls back to "theme". "9 Lives" gives 9_lives, which is
    // refused although digits are allowed, since it begins with one. The name "natural" meets the
    // built-in id and moves on to natural_2.
    const Case cases[] = {
        { "Night Shift", "night_shift", true, "Editing new theme: Night Shift (unsaved)" },
        { "!!! ???", "theme", true, "Editing new theme: !!! ??? (unsaved)" },
        { "9 Lives", "9_lives", false, kInvalidId },
        { "natural", "natural_2", true, "Editing new theme: natural (unsaved)" },
        { juce::String (fortyLetters), fortyLetters + "_2", false, kInvalidId },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto id = ZibThemeStudio::uniqueThemeId (s.library(), c.name);
        EXPECT_EQ (id, c.id);
        // A refused creation must leave the active theme alone. The id is read anew in each round
        // because every successful case changes it: before "9 Lives" it is "theme", left there by
        // the case above it.
        const auto before = ThemeRegistry::instance().theme().id;
        EXPECT_EQ (s.createTheme ("natural", id, c.name.toStdString()), c.created);
        EXPECT_EQ (s.statusText(), c.status);
        EXPECT_EQ (ThemeRegistry::instance().theme().id, c.created ? c.id : before);
    }

    // Passing the id directly goes round uniqueThemeId, which would have offered natural_2, and so
    // reaches createTheme's own check for duplicates.
    EXPECT_FALSE (s.createTheme ("natural", "natural", "Twice"));
    EXPECT_EQ (s.statusText(), "Theme id already exists: natural");
    // Here the new id is valid and free, so the unknown source is the one reason left for the
    // refusal.
    EXPECT_FALSE (s.createTheme ("no_such_source", "fresh", "Fresh"));
    EXPECT_EQ (s.statusText(), "Source theme not found: no_such_source");
}

// Saving a theme that already has an entry needs a decision. The test takes the path through both
// dialogs first, then calls the save methods directly to reach refusals that the dialogs' proposed
// names would not produce.
TEST_F (StudioLibraryTest, SaveOnASavedThemeOffersOverwriteAndSaveAsNew)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    s.setPendingSwatch (15, PaletteVariant::base);
    // The swatch is only pending until this call commits it to the working theme. The library is
    // not written yet, so the edit can still end up in a new theme instead of in natural.
    s.savePendingEdit();

    velka::test::click (s, centreOf (s.saveButton, s));
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Natural");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Overwrite", "Save As New", "Cancel" }));
    renderStudio (*dialog, "studio/dialog_save");

    ASSERT_TRUE (answer (s, "Save As New"));
    // Answering the first dialog opens a second one, so the pointer has to be fetched again; the
    // old one belongs to the dialog just answered.
    dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save As New Theme");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Natural Copy");
    renderStudio (*dialog, "studio/dialog_save_as_new");
    ASSERT_TRUE (answer (s, "Save"));

    EXPECT_EQ (s.currentThemeId(), "natural_copy");
    EXPECT_FALSE (s.isDirty());
    EXPECT_EQ (s.statusText(), "Saved theme: Natural Copy");
    const auto saved = s.library().definitionFor ("natural_copy");
    ASSERT_TRUE (saved.has_value());
    // Slot 15 is the edit made before the dialogs opened, so the copy was saved from the edited
    // working theme and not from the stored natural.
    EXPECT_EQ (saved->assignments.at ("accent.major").slot, 15);
    EXPECT_FALSE (s.library().isUserDefined ("natural")); // the built-in one is untouched

    // A save with a name that gives no valid id keeps everything as it was.
    EXPECT_FALSE (s.renameAndSaveNew ("", "x"));
    EXPECT_EQ (s.statusText(), "Theme name is required.");
    EXPECT_FALSE (s.renameAndSaveNew ("7 Seas", "7_seas"));
    EXPECT_EQ (s.statusText(), kInvalidId);
    // The id is given by the caller here and is not made unique on the way, so a taken one is
    // refused rather than turned into natural_2.
    EXPECT_FALSE (s.renameAndSaveNew ("Natural", "natural"));
    EXPECT_EQ (s.statusText(), "Theme id already exists: natural");

    std::string error;
    // Changes the active theme behind the studio's back: a copy of it gets an id that no library
    // entry has. Overwriting then has no target and must fail rather than add an entry.
    ThemeRegistry::instance().setTheme ([&] {
        auto d = ThemeRegistry::instance().theme();
        d.id = "other_id";
        return d;
    }());
    EXPECT_FALSE (s.saveCurrent (true, error));
    EXPECT_EQ (error, "No saved theme to overwrite; use Save as New.");
    // Selecting the saved theme again makes the active id one that exists. With false as first
    // argument saveCurrent insists on a new id, so the same theme that could be overwritten is
    // refused.
    s.selectTheme ("natural_copy");
    EXPECT_FALSE (s.saveCurrent (false, error));
    EXPECT_EQ (error, "Theme id already exists; choose a new id.");
    EXPECT_EQ (s.statusText(), "Theme id already exists; choose a new id.");
}

TEST_F (StudioLibraryTest, DeletingTheCurrentUserThemeSelectsTheFirstTheme)
{
    auto& s = makeStudio();
    ASSERT_TRUE (s.selectTheme ("subway_map"));
    ASSERT_TRUE (s.createTheme ("subway_map", "mine", "Mine"));
    std::string error;
    ASSERT_TRUE (s.saveCurrent (false, error)) << error;
    // createTheme alone leaves the current id empty; it is the save that makes "mine" the current
    // theme. Without that step there would be no stored theme to delete.
    ASSERT_EQ (s.currentThemeId(), "mine");
    EXPECT_EQ (s.deleteButton.getButtonText(), "Delete");

    velka::test::click (s, centreOf (s.deleteButton, s));
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Delete Mine");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Delete", "Cancel" }));
    renderStudio (*dialog, "studio/dialog_delete");
    ASSERT_TRUE (answer (s, "Delete"));

    // The expected id is read from the library after the deletion, so the test does not depend on
    // which theme the catalogue lists first.
    const auto first = s.library().entries().front().id;
    EXPECT_EQ (s.statusText(), "Deleted theme: mine");
    EXPECT_EQ (s.currentThemeId(), first);
    EXPECT_EQ (ThemeRegistry::instance().theme().id, first);
    EXPECT_FALSE (s.library().contains ("mine"));
    EXPECT_FALSE (s.isDirty());
}

// A built-in theme saved under its own id gains a user version that hides the built-in one.
// Removing that version is a reset and not a deletion: the id stays in the library and stays
// selected.
TEST_F (StudioLibraryTest, ResettingABuiltInThemeReselectsItsBuiltInVersion)
{
    auto& s = makeStudio();
    ASSERT_TRUE (s.selectTheme ("subway_map"));
    // This is a copy, since auto drops the reference, and it has to be taken before the edit. It
    // is the yardstick for the colour after the reset.
    const auto builtIn = ThemeRegistry::instance().theme();
    selectToken ("text.primary");
    s.setPendingSwatch (12, PaletteVariant::light);
    s.savePendingEdit();
    std::string error;
    // Passing true allows writing over the existing id. From here on the library counts subway_map
    // as user defined, which is what turns the button's text to "Reset" and enables it.
    ASSERT_TRUE (s.saveCurrent (true, error)) << error;
    ASSERT_TRUE (s.library().isUserDefined ("subway_map"));
    EXPECT_EQ (s.deleteButton.getButtonText(), "Reset");
    EXPECT_TRUE (s.deleteButton.isEnabled());

    s.showDeleteDialog();
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reset Subway Map");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Reset", "Cancel" }));
    ASSERT_TRUE (answer (s, "Reset"));

    EXPECT_EQ (s.statusText(), "Reset theme: subway_map");
    EXPECT_EQ (s.currentThemeId(), "subway_map");
    EXPECT_FALSE (s.library().isUserDefined ("subway_map"));
    // Compares the colour the token resolves to, so the check holds however the theme stores its
    // assignments.
    EXPECT_EQ (zib::ui::resolveToken (ThemeRegistry::instance().theme(), "text.primary"),
               zib::ui::resolveToken (builtIn, "text.primary"));
    EXPECT_FALSE (s.deleteButton.isEnabled());

    // Nothing to delete: no dialog.
    s.showDeleteDialog();
    EXPECT_EQ (s.openDialog(), nullptr);
}

// Saves twice to make the two snapshots differ, then restores each. The last backup moves along
// with the saves, while the original stays at the state before the first one.
TEST_F (StudioLibraryTest, RestoreIsOfferedOnlyOnceTheLibraryHasSnapshots)
{
    auto& s = makeStudio();
    const std::vector<std::pair<juce::String, bool>> none { { "Restore Last Backup", false }, { "Restore Original", false } };
    EXPECT_EQ (menuItems (s.restoreMenu()), none);

    ASSERT_TRUE (s.createTheme ("natural", "first", "First"));
    std::string error;
    // A single save is enough to enable both entries, because the state before it serves as the
    // original and as the last backup.
    ASSERT_TRUE (s.saveCurrent (false, error)) << error;
    const std::vector<std::pair<juce::String, bool>> both { { "Restore Last Backup", true }, { "Restore Original", true } };
    EXPECT_EQ (menuItems (s.restoreMenu()), both);

    ASSERT_TRUE (s.createTheme ("natural", "second", "Second"));
    ASSERT_TRUE (s.saveCurrent (false, error)) << error;
    ASSERT_TRUE (s.library().contains ("second"));

    // The last backup is the file before the second save: "second" goes, the
    // current theme being gone, the first catalogue theme is selected.
    s.restoreMenuItemChosen (1);
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Restore Last Backup");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Restore", "Cancel" }));
    renderStudio (*dialog, "studio/dialog_restore_backup");
    ASSERT_TRUE (answer (s, "Restore"));
    EXPECT_EQ (s.statusText(), "Restored last backup.");
    EXPECT_TRUE (s.library().contains ("first"));
    EXPECT_FALSE (s.library().contains ("second"));
    // The list of entries is asked after the restore, when "second" is no longer in it.
    EXPECT_EQ (s.currentThemeId(), s.library().entries().front().id);

    s.restoreMenuItemChosen (2);
    ASSERT_NE (s.openDialog(), nullptr);
    EXPECT_EQ (s.openDialog()->getName(), "Restore Original Themes");
    // Cancelling must leave the library as the first restore left it, so the same menu entry is
    // chosen again afterwards to show the restore itself.
    ASSERT_TRUE (answer (s, "Cancel"));
    EXPECT_TRUE (s.library().contains ("first"));
    s.restoreMenuItemChosen (2);
    ASSERT_TRUE (answer (s, "Restore"));
    EXPECT_EQ (s.statusText(), "Restored original user themes.");
    // The original snapshot does not contain "first", although the last backup did. It was
    // therefore neither replaced by the second save nor by the restore before this one.
    EXPECT_FALSE (s.library().contains ("first"));
}

// The edit is left pending on purpose: savePendingEdit is not called, so the exported file can
// hold slot 14 only if the export takes the previewed colours and not the committed ones.
TEST_F (StudioLibraryTest, ExportWritesThePreviewedColours)
{
    auto& s = makeStudio();
    selectToken ("status.success");
    ASSERT_TRUE (s.setPendingSwatch (14, PaletteVariant::dark));
    s.setPendingOpacity (0.5f);
    ASSERT_TRUE (s.isPreviewing());

    const auto file = home.getChildFile ("out").getChildFile ("zib-theme.json");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    s.exportChosen (file);
    EXPECT_EQ (s.statusText(), "Exported zib-theme.json");
    const auto written = ZibThemeJson::loadFromFile (file);
    ASSERT_TRUE (written.has_value());
    ASSERT_EQ (written->definitions.size(), 1u);
    // The exact size was asserted just above, so begin() is valid and names the single exported
    // theme.
    const auto& definition = written->definitions.begin()->second;
    EXPECT_EQ (definition.id, "natural");
    EXPECT_EQ (definition.assignments.at ("status.success").slot, 14);
    EXPECT_EQ (definition.assignments.at ("status.success").variant, PaletteVariant::dark);
    // The tolerance leaves room for an opacity kept in eight bits, where one half becomes 128/255,
    // about 0.502.
    EXPECT_NEAR (definition.assignments.at ("status.success").alpha, 0.5f, 0.01f);
    EXPECT_TRUE (s.isPreviewing()); // exporting commits nothing

    // A plain file stands where a folder would be needed, so no file can be created below it and
    // the write has to fail on any platform.
    const auto blocked = home.getChildFile ("a-file");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    s.exportChosen (blocked.getChildFile ("theme.json"));
    EXPECT_EQ (s.statusText(), "Export failed: theme.json");
    // A default File has no path. The studio treats it as a chooser closed without a choice, not
    // as a failed write.
    s.exportChosen (juce::File());
    EXPECT_EQ (s.statusText(), "Export cancelled");
}

TEST_F (StudioLibraryTest, TheExportButtonOpensASaveChooserWhoseCancelIsReported)
{
    auto& s = makeStudio();
    velka::test::click (s, centreOf (s.exportButton, s));
    ASSERT_NE (s.exportChooser(), nullptr);
    auto* manager = juce::ModalComponentManager::getInstance();
    // The chooser opens asynchronously, so the message loop has to run before its window is modal
    // and can be looked up.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return manager->getNumModalComponents() > 0; }));
    juce::Component::SafePointer<juce::Component> box (manager->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Export theme definition");
    renderStudio (*box, "studio/dialog_export_chooser");

    // Zero is the result of a dismissed dialog. The studio hears of it through a later message,
    // hence the second wait.
    box->exitModalState (0);
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return s.statusText() == "Export cancelled"; }));
    EXPECT_FALSE (userThemesFile().existsAsFile());
}

TEST_F (StudioLibraryTest, TheRestoreButtonOpensItsMenuAndDismissingItDoesNothing)
{
    auto& s = makeStudio();
    velka::test::click (s, centreOf (s.restoreButton, s));
    auto* manager = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return manager->getNumModalComponents() > 0; }));
    renderStudio (*manager->getModalComponent (0), "studio/restore_menu");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return manager->getNumModalComponents() == 0; }));
    // The menu's result may arrive after the menu has left the modal stack. The extra pumping
    // gives a late callback time to do harm before the checks that nothing happened.
    velka::test::pump (20);
    EXPECT_EQ (s.openDialog(), nullptr);
    EXPECT_EQ (s.statusText(), "");
}

TEST_F (StudioLibraryTest, SwitchingWithUnsavedChangesAsksFirst)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    s.setPendingSwatch (13, PaletteVariant::base);
    s.savePendingEdit();
    ASSERT_TRUE (s.isDirty());
    const auto edited = ThemeRegistry::instance().assignmentFor ("accent.major");

    const int subway = comboIndexOf (s, "subway_map");
    ASSERT_GE (subway, 0);
    // The synchronous notification runs the studio's change handler inside this call, so the
    // question is already open on the next line.
    s.themeCombo.setSelectedItemIndex (subway, juce::sendNotificationSync);
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Changes First?");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Save", "Discard", "Cancel" }));
    renderStudio (*dialog, "studio/dialog_save_changes");

    ASSERT_TRUE (answer (s, "Cancel"));
    // The combo showed subway_map as soon as it was picked. Cancel therefore has to move it back,
    // or it would name a theme that is not the one being edited.
    EXPECT_EQ (s.themeCombo.getSelectedItemIndex(), comboIndexOf (s, "natural"));
    EXPECT_EQ (s.currentThemeId(), "natural");
    EXPECT_EQ (ThemeRegistry::instance().assignmentFor ("accent.major"), edited);

    s.themeCombo.setSelectedItemIndex (subway, juce::sendNotificationSync);
    ASSERT_TRUE (answer (s, "Discard"));
    EXPECT_EQ (s.currentThemeId(), "subway_map");
    EXPECT_EQ (ThemeRegistry::instance().theme().id, "subway_map");
    EXPECT_FALSE (s.isDirty());
    // Discard drops the edit without writing it; a user version of natural here would mean it had
    // been saved.
    EXPECT_FALSE (s.library().isUserDefined ("natural"));
    EXPECT_EQ (s.undoSnapshots().size(), 1u); // the history outlives the switch

    // Not dirty: the combo switches at once.
    s.themeCombo.setSelectedItemIndex (comboIndexOf (s, "natural"), juce::sendNotificationSync);
    EXPECT_EQ (s.openDialog(), nullptr);
    EXPECT_EQ (s.currentThemeId(), "natural");
}

// Save must finish before the switch takes place. The first half makes the write fail and expects
// nothing to move; the second repeats the same choice with the obstacle gone.
TEST_F (StudioLibraryTest, SaveFirstSavesThenSwitchesAndAFailedSaveStaysPut)
{
    auto& s = makeStudio();
    selectToken ("accent.minor");
    s.setPendingSwatch (8, PaletteVariant::light);
    s.savePendingEdit();
    const int natural = comboIndexOf (s, "natural");
    const int subway = comboIndexOf (s, "subway_map");

    // The user file cannot be written: a folder with content stands in its way.
    ASSERT_TRUE (userThemesFile().getChildFile ("content").create().wasOk());
    s.themeCombo.setSelectedItemIndex (subway, juce::sendNotificationSync);
    ASSERT_TRUE (answer (s, "Save"));
    EXPECT_EQ (s.currentThemeId(), "natural");
    EXPECT_TRUE (s.isDirty());
    EXPECT_EQ (s.themeCombo.getSelectedItemIndex(), natural);
    EXPECT_TRUE (s.statusText().startsWith ("Could not")) << s.statusText();

    // The edit is not made again after this, so slot 8 in the saved theme also proves that the
    // failed attempt kept it.
    ASSERT_TRUE (userThemesFile().deleteRecursively());
    s.themeCombo.setSelectedItemIndex (subway, juce::sendNotificationSync);
    ASSERT_TRUE (answer (s, "Save"));
    EXPECT_EQ (s.currentThemeId(), "subway_map");
    EXPECT_FALSE (s.isDirty());
    ASSERT_TRUE (s.library().isUserDefined ("natural"));
    EXPECT_EQ (s.library().definitionFor ("natural")->assignments.at ("accent.minor").slot, 8);
}

TEST_F (StudioLibraryTest, ANewDialogReplacesTheOpenOneAndClosingAfterTheStudioIsGoneIsHarmless)
{
    auto& s = makeStudio();
    s.showNewThemeDialog();
    // A SafePointer turns null when its component is deleted, so it can tell whether the dialog is
    // gone where a plain pointer would dangle.
    juce::Component::SafePointer<juce::AlertWindow> first (s.openDialog());
    ASSERT_NE (first, nullptr);
    // With false the question is about the last backup, as the dialog's name shows. Opening it has
    // to delete the New Theme dialog at once, since the next line checks without pumping messages.
    s.confirmRestore (false);
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (s.openDialog(), nullptr);
    EXPECT_EQ (s.openDialog()->getName(), "Restore Last Backup");
    velka::test::pump (30);
    EXPECT_EQ (s.statusText(), ""); // the replaced dialog's callback did nothing

    juce::Component::SafePointer<juce::AlertWindow> open (s.openDialog());
    peer.reset();
    // The studio is destroyed while its dialog is still open, so s must not be used from here on.
    // The pumping that follows delivers any callback still queued, which must not reach the
    // destroyed studio.
    studio.reset();
    velka::test::pump (30);
    EXPECT_EQ (open, nullptr);
}
} // namespace velka::studio_test
