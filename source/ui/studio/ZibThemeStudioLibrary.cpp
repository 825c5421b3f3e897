// Theme library operations (switch, create, save, delete, restore, export)
// and the studio's dialogs. Outcomes go to the status line; the library's
// own English messages are shown as they stand. Dialogs are asynchronous
// and call back only while the studio still exists.

#include "ui/studio/ZibThemeStudio.h"

#include "ui/studio/ZibThemeStudioItems.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ZibDesign.h"
#include "ui/theme/ZibThemeJson.h"

namespace zib::ui
{
namespace
{
constexpr const char* kInvalidIdText = "Invalid theme id; use lowercase letters, digits, '-' and '_'.";
// Must stay equal to the "zibPrimary" literal that isPrimary reads in ZibThemeStudioLook.cpp. If
// the two differ, the first button of a dialog is drawn like the others.
constexpr const char* kPrimaryProperty = "zibPrimary";
// Names the text field both when a dialog adds it and when its callback reads the text back.
constexpr const char* kNameField = "name";

const juce::KeyPress kReturn { juce::KeyPress::returnKey };
const juce::KeyPress kEscape { juce::KeyPress::escapeKey };

std::string toStd (const juce::String& text) { return text.toStdString(); }
} // namespace

// ---------------------------------------------------------------------------
// Shared functions

const ThemeEntry* ZibThemeStudio::entryFor (const std::string& id) const
{
    // The result points into the library's own list, so it holds only until that list changes.
    // Read what you need from it before a save, remove or restore.
    for (const auto& entry : library_.entries())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

juce::String ZibThemeStudio::libraryThemeName (const std::string& id) const
{
    // Falls back in steps: the entry's name, then the entry's id when the name is empty, then the
    // id passed in when the library has no such entry.
    if (const auto* entry = entryFor (id))
        return studio::toJuce (entry->name.empty() ? entry->id : entry->name);
    return studio::toJuce (id);
}

std::string ZibThemeStudio::uniqueThemeId (const ThemeLibrary& library, const juce::String& name)
{
    // A name that yields no usable id characters gives an empty base, and "theme" stands in for
    // it.
    auto base = ThemeLibrary::idFromName (toStd (name));
    if (base.empty())
        base = "theme";
    if (! library.contains (base))
        return base;
    // Counting starts at 2 because the bare base is the first of the series: with "theme" and
    // "theme_2" taken, the result is "theme_3". The id is merely free at this moment; nothing is
    // reserved.
    for (int n = 2;; ++n)
    {
        auto candidate = base + "_" + std::to_string (n);
        if (! library.contains (candidate))
            return candidate;
    }
}

juce::AlertWindow* ZibThemeStudio::makeDialog (const juce::String& title)
{
    // One dialog at a time: a newer one replaces the one still open.
    if (auto* previous = openDialog_.getComponent())
        delete previous;

    // Its colours, its text fields' included, come from the studio's look,
    // which follows the theme: a dialog left open through a theme switch
    // takes the new ones (restyleOpenDialogs).
    auto* dialog = new dialogs::Alert (title, juce::String(), juce::MessageBoxIconType::NoIcon, this);
    // The dialog gets a plain pointer, so look_ has to outlive it.
    dialog->setLookAndFeel (look_.get());
    // Remembered so that the next makeDialog can find and delete it. The caller adds its fields
    // and buttons, then hands the dialog to openModal, which arranges its deletion.
    openDialog_ = dialog;
    return dialog;
}

void ZibThemeStudio::markPrimary (juce::AlertWindow& dialog)
{
    // Stops at the first button among the children, so the order of the addButton calls decides
    // which one is primary. In showSaveDialog that is "Overwrite" when offered, else "Save As
    // New".
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->getProperties().set (kPrimaryProperty, true);
            return;
        }
}

void ZibThemeStudio::openModal (juce::AlertWindow& dialog, std::function<void (int, juce::AlertWindow*)> onClose)
{
    // Has to come after the caller has added its buttons, as it looks for them among the children.
    markPrimary (dialog);
    // Over the studio and in front of it; its name field (text selected, to
    // be typed over) or its first button takes the focus once it shows.
    if (auto* modality = dynamic_cast<WindowModal*> (&dialog))
        modality->deleteWithOwner(); // JUCE deletes it as it closes
    dialogs::present (dialog, this);
    juce::Component::SafePointer<ZibThemeStudio> studio (this);
    // Becomes null if the dialog is deleted before its callback runs, which is why callbacks that
    // read the name field test the window first.
    juce::Component::SafePointer<juce::AlertWindow> window (&dialog);
    // The call returns at once and the answer arrives later through the callback. The last
    // argument makes JUCE delete the dialog on dismissal, so callers must not use their pointer
    // after that. The studio check runs before onClose, which lets the callers' lambdas capture a
    // plain this.
    dialog.enterModalState (true,
                            juce::ModalCallbackFunction::create ([studio, window, onClose] (int result) {
                                // The studio may be gone by now: then the answer is dropped.
                                if (studio.getComponent() != nullptr && onClose)
                                    onClose (result, window.getComponent());
                            }),
                            true);
}

// ---------------------------------------------------------------------------
// Operations

bool ZibThemeStudio::selectTheme (const std::string& id)
{
    // Looked up before anything is touched: for an unknown id the registry, the current id and the
    // dirty flag stay as they were.
    const auto definition = library_.definitionFor (id);
    if (! definition)
        return false;

    dropPendingSilently();
    ThemeRegistry::instance().setTheme (*definition);
    // A definition without a library entry still goes into the registry, but ZibDesign is not told
    // to make it the active theme.
    if (library_.contains (id))
        ZibDesign::setActiveTheme (id, nullptr);

    currentThemeId_ = id;
    dirty_ = false;
    showRegistryTheme();
    themeChanged();
    return true;
}

bool ZibThemeStudio::createTheme (const std::string& sourceId, const std::string& newId, const std::string& newName)
{
    // The new id must be valid and free, and the source must exist. These checks come before the
    // first change, so a refusal leaves the theme being edited in place.
    if (! ThemeLibrary::isValidThemeId (newId))
    {
        setStatus (kInvalidIdText);
        return false;
    }
    if (library_.contains (newId))
    {
        setStatus ("Theme id already exists: " + studio::toJuce (newId));
        return false;
    }
    const auto copy = library_.duplicate (sourceId, newId, newName);
    if (! copy)
    {
        setStatus ("Source theme not found: " + studio::toJuce (sourceId));
        return false;
    }

    dropPendingSilently();
    ThemeRegistry::instance().setTheme (*copy);
    // An empty id marks a theme that has no saved version yet. showSaveDialog then saves without
    // asking, and saveCurrent refuses to overwrite.
    currentThemeId_.clear();
    dirty_ = true;

    showRegistryTheme();
    setStatus ("Editing new theme: " + studio::toJuce (newName) + " (unsaved)");
    themeChanged();
    return true;
}

bool ZibThemeStudio::saveCurrent (bool overwrite, std::string& error)
{
    // An empty error at the end of the checks means success, so text left by the caller has to go
    // first.
    error.clear();
    // A copy, so the id and name used after the reload below are those that were saved.
    const auto definition = ThemeRegistry::instance().theme();

    // The save itself sits in the last condition and runs after the three checks have passed.
    // Overwriting needs the edited id to equal the open one: with "dark" open, a definition now
    // called "dark_2" is refused. The fallback text is used when the library fails without a
    // message of its own.
    if (! ThemeLibrary::isValidThemeId (definition.id))
        error = kInvalidIdText;
    else if (overwrite && (currentThemeId_.empty() || currentThemeId_ != definition.id))
        error = "No saved theme to overwrite; use Save as New.";
    else if (! overwrite && library_.contains (definition.id))
        error = "Theme id already exists; choose a new id.";
    else if (! library_.save (definition, error) && error.empty())
        error = "Save failed.";

    if (! error.empty())
    {
        setStatus (studio::toJuce (error));
        return false;
    }

    // The reload follows the write so that ZibDesign can find the new theme when it is made active
    // on the next line.
    ZibDesign::reloadThemesFromDisk();
    ZibDesign::setActiveTheme (definition.id, nullptr);
    currentThemeId_ = definition.id;
    dirty_ = false;
    showRegistryTheme();
    setStatus ("Saved theme: " + studio::toJuce (definition.name));
    themeChanged();
    return true;
}

bool ZibThemeStudio::deleteTheme (const std::string& id, std::string& error)
{
    // These facts are gathered before the removal, since entry points into the list that remove
    // works on. The id must not be a reference to currentThemeId_, which is cleared below while id
    // is still needed; showDeleteDialog passes its own copy.
    const bool wasCurrent = id == currentThemeId_;
    const auto* entry = entryFor (id);
    const bool builtIn = entry != nullptr && entry->builtIn;

    if (! library_.remove (id, error))
    {
        if (error.empty())
            error = "Delete failed.";
        setStatus (studio::toJuce (error));
        return false;
    }

    ZibDesign::reloadThemesFromDisk();
    dirty_ = false;
    // When the open theme was removed, a built-in is opened again under the same id, otherwise the
    // first remaining entry is opened. With an empty library the studio keeps showing what the
    // registry holds.
    if (wasCurrent)
    {
        currentThemeId_.clear();
        if (builtIn)
            selectTheme (id);
        else if (! library_.entries().empty())
            selectTheme (std::string (library_.entries().front().id));
        else
            showRegistryTheme();
    }
    else
    {
        showRegistryTheme();
    }

    setStatus ((builtIn ? "Reset theme: " : "Deleted theme: ") + studio::toJuce (id));
    return true;
}

bool ZibThemeStudio::restoreLibrary (bool original, std::string& error)
{
    // A copy, because selectTheme takes the id by reference and assigns currentThemeId_ itself.
    const auto keptId = currentThemeId_;
    if (! library_.restore (original, error))
    {
        if (error.empty())
            error = "Restore failed.";
        setStatus (studio::toJuce (error));
        return false;
    }

    ZibDesign::reloadThemesFromDisk();
    dirty_ = false;
    // The open theme is loaded again if the restored library still has it, since its contents may
    // differ now. Otherwise the first entry takes its place.
    if (! keptId.empty() && library_.contains (keptId))
        selectTheme (keptId);
    else if (! library_.entries().empty())
        selectTheme (std::string (library_.entries().front().id));
    else
        showRegistryTheme();

    setStatus (original ? "Restored original user themes." : "Restored last backup.");
    return true;
}

bool ZibThemeStudio::renameAndSaveNew (const juce::String& name, const std::string& id)
{
    // Needs its own check: uniqueThemeId turns an empty name into a valid id such as "theme", so
    // the id checks below would let it through.
    if (name.isEmpty())
    {
        setStatus ("Theme name is required.");
        return false;
    }
    if (! ThemeLibrary::isValidThemeId (id))
    {
        setStatus (kInvalidIdText);
        return false;
    }
    if (library_.contains (id))
    {
        setStatus ("Theme id already exists: " + studio::toJuce (id));
        return false;
    }

    // Saves the definition being edited under a new id and name, leaving its other fields alone.
    // It goes back into the registry first because saveCurrent takes its definition from there.
    auto copy = ThemeRegistry::instance().theme();
    copy.id = id;
    copy.name = toStd (name);
    ThemeRegistry::instance().setTheme (copy);
    std::string error;
    return saveCurrent (false, error);
}

// ---------------------------------------------------------------------------
// Dialogs

void ZibThemeStudio::confirmDiscardChanges (std::function<void()> then)
{
    // Runs then after "Discard" or a successful save. Cancel, Escape and a failed save leave it
    // uncalled. Discard undoes nothing here: the edits go when then loads another theme.
    auto* dialog = makeDialog ("Save Changes First?");
    dialog->addButton ("Save", 1, kReturn);
    dialog->addButton ("Discard", 2, juce::KeyPress ('d'));
    dialog->addButton ("Cancel", 0, kEscape);
    openModal (*dialog, [this, then] (int result, juce::AlertWindow*) {
        if (result == 2)
        {
            if (then)
                then();
        }
        else if (result == 1)
        {
            std::string error;
            // A theme with a saved version is overwritten, one without is saved as new. A failure
            // has already been put on the status line by saveCurrent.
            if (saveCurrent (! currentThemeId_.empty(), error))
            {
                if (then)
                    then();
            }
            else
            {
                // The switch did not happen: show the theme still being edited.
                rebuildThemeCombo();
            }
        }
        else
        {
            rebuildThemeCombo();
        }
    });
}

void ZibThemeStudio::showNewThemeDialog()
{
    std::string source;
    const auto& activeId = ThemeRegistry::instance().theme().id;
    // The copy is taken from the open theme, else from the one in the registry if the library
    // lists it, else from the first entry. An unsaved new theme has an empty current id and so
    // falls to the later choices.
    if (library_.contains (currentThemeId_))
        source = currentThemeId_;
    else if (library_.contains (activeId))
        source = activeId;
    else if (! library_.entries().empty())
        source = library_.entries().front().id;

    if (source.empty())
    {
        setStatus ("No source theme available to copy.");
        return;
    }

    auto* dialog = makeDialog ("New Theme");
    // The suggestion is the source's name plus " Copy", so "Dark" gives "Dark Copy".
    dialog->addTextEditor (kNameField, libraryThemeName (source) + " Copy", "Name");
    dialog->addButton ("Create", 1, kReturn);
    dialog->addButton ("Cancel", 0, kEscape);
    openModal (*dialog, [this, source] (int result, juce::AlertWindow* window) {
        if (result != 1 || window == nullptr)
            return;
        const auto name = window->getTextEditorContents (kNameField).trim();
        if (name.isEmpty())
        {
            setStatus ("Name The Theme First");
            return;
        }
        // The id is worked out when the dialog closes, against the library as it is then.
        createTheme (source, uniqueThemeId (library_, name), toStd (name));
    });
}

void ZibThemeStudio::showSaveDialog()
{
    if (currentThemeId_.empty())
    {
        // A theme never saved goes straight in under its own id.
        std::string error;
        saveCurrent (false, error);
        return;
    }

    const auto id = currentThemeId_;
    auto* dialog = makeDialog ("Save " + libraryThemeName (id));
    // Added before "Save As New", so that it becomes the primary button when present.
    if (library_.contains (id) || library_.isUserDefined (id))
        dialog->addButton ("Overwrite", 1, kReturn);
    dialog->addButton ("Save As New", 2, juce::KeyPress ('n'));
    dialog->addButton ("Cancel", 0, kEscape);
    openModal (*dialog, [this] (int result, juce::AlertWindow*) {
        // Not shown from here: saveCurrent has already put a failure on the status line.
        std::string error;
        if (result == 1)
            saveCurrent (true, error);
        else if (result == 2)
            showSaveAsNewDialog ({});
    });
}

void ZibThemeStudio::showSaveAsNewDialog (std::function<void (bool)> done)
{
    const auto& theme = ThemeRegistry::instance().theme();
    auto* dialog = makeDialog ("Save As New Theme");
    dialog->addTextEditor (kNameField, studio::toJuce (theme.name.empty() ? theme.id : theme.name) + " Copy", "Name");
    dialog->addButton ("Save", 1, kReturn);
    dialog->addButton ("Cancel", 0, kEscape);
    // done is told false on cancel as well as on a failed save, so a caller waiting for the answer
    // gets one either way. showSaveDialog passes an empty function, hence the test before the
    // call.
    openModal (*dialog, [this, done] (int result, juce::AlertWindow* window) {
        bool saved = false;
        if (result == 1 && window != nullptr)
        {
            const auto name = window->getTextEditorContents (kNameField).trim();
            saved = renameAndSaveNew (name, uniqueThemeId (library_, name));
        }
        if (done)
            done (saved);
    });
}

void ZibThemeStudio::showDeleteDialog()
{
    if (currentThemeId_.empty() || ! library_.isUserDefined (currentThemeId_))
        return;

    // Captured by value: deleteTheme clears currentThemeId_ while it still uses the id.
    const auto id = currentThemeId_;
    const auto* entry = entryFor (id);
    // An entry that is both user-defined and built-in falls back to its built-in form when
    // removed, so the button says "Reset".
    const juce::String word = entry != nullptr && entry->builtIn ? "Reset" : "Delete";
    auto* dialog = makeDialog (word + " " + libraryThemeName (id));
    dialog->addButton (word, 1);
    dialog->addButton ("Cancel", 0, kEscape);
    openModal (*dialog, [this, id] (int result, juce::AlertWindow*) {
        std::string error;
        if (result == 1)
            deleteTheme (id, error);
    });
}

void ZibThemeStudio::confirmRestore (bool original)
{
    auto* dialog = makeDialog (original ? "Restore Original Themes" : "Restore Last Backup");
    dialog->addButton ("Restore", 1);
    dialog->addButton ("Cancel", 0, kEscape);
    openModal (*dialog, [this, original] (int result, juce::AlertWindow*) {
        std::string error;
        if (result == 1)
            restoreLibrary (original, error);
    });
}

juce::PopupMenu ZibThemeStudio::restoreMenu() const
{
    juce::PopupMenu menu;
    // The item ids must match restoreMenuItemChosen. An item is greyed out while its file does not
    // exist.
    menu.addItem (1, "Restore Last Backup", library_.backupFile().existsAsFile());
    menu.addItem (2, "Restore Original", library_.originalFile().existsAsFile());
    return menu;
}

void ZibThemeStudio::restoreMenuItemChosen (int itemId)
{
    // Other ids, such as the 0 of a menu closed without a choice, do nothing.
    if (itemId == 1)
        confirmRestore (false);
    else if (itemId == 2)
        confirmRestore (true);
}

void ZibThemeStudio::showRestoreMenu()
{
    dialogs::showMenu (restoreMenu(), juce::PopupMenu::Options().withTargetComponent (&restoreButton), *this,
                       [this] (int itemId) { restoreMenuItemChosen (itemId); });
}

void ZibThemeStudio::showExportDialog()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("zib-theme.json");
    // Inside the studio, like the window's own choosers: centred on it, its
    // name box focused, its keys kept.
    exportChooser_ = dialogs::makeChooser ("Export theme definition", start, "*.json", this);
    juce::Component::SafePointer<ZibThemeStudio> studio (this);
    dialogs::launch (*exportChooser_, this,
                     juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting,
                     [studio] (const dialogs::FileDialog& chooser) {
                         if (auto* s = studio.getComponent())
                             s->exportChosen (chooser.getResult());
                     });
}

juce::File ZibThemeStudio::exportTarget (const juce::File& chosen)
{
    // The chooser offers "*.json": any other name gets it added, a dot in
    // the name ("dark.v2") being no extension of a theme file.
    if (chosen == juce::File() || chosen.getFileName().endsWithIgnoreCase (".json"))
        return chosen;
    // Appends to the full name instead of swapping the extension, so "dark.v2" becomes
    // "dark.v2.json" and not "dark.json".
    return chosen.getSiblingFile (chosen.getFileName() + ".json");
}

void ZibThemeStudio::exportChosen (const juce::File& file)
{
    // An empty File is how the chooser reports that nothing was picked.
    if (file == juce::File())
    {
        setStatus ("Export cancelled");
        return;
    }
    const auto target = exportTarget (file);
    // The chooser asked about the name as typed only.
    if (target != file && target.exists())
    {
        auto* dialog = makeDialog ("Replace file?");
        dialog->setMessage ("\"" + target.getFileName() + "\" already exists. Do you want to replace it?");
        dialog->addButton ("Replace", 1, kReturn);
        dialog->addButton ("Cancel", 0, kEscape);
        openModal (*dialog, [this, target] (int result, juce::AlertWindow*) {
            if (result == 1)
                writeExport (target);
            else
                setStatus ("Export cancelled");
        });
        return;
    }
    // Reached when the name was used as typed, which the chooser has already asked about, or when
    // the completed name is not taken.
    writeExport (target);
}

// Leaves currentThemeId_ and dirty_ alone: an export does not count as saving to the library.
void ZibThemeStudio::writeExport (const juce::File& target)
{
    // The active definition, a pending preview included.
    if (ZibThemeJson::saveDefinitionToFile (ThemeRegistry::instance().theme(), target))
        setStatus ("Exported " + target.getFileName());
    else
        setStatus ("Export failed: " + target.getFileName());
}
} // namespace zib::ui
