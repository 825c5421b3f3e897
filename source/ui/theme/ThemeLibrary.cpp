/*
 * Merges the bundled themes with those of the user file into one list, and rewrites the user file
 * when a theme is saved, removed or restored. reload() fills two catalogues and two definition
 * maps and derives entries_ from them; lookups read only this memory. save() and remove() take the
 * snapshots first, then load the file anew, change that record and write it whole. A successful
 * write ends in writeSucceeded(), which re-reads everything, so the lists in memory are not edited
 * directly.
 */
#include "ui/theme/ThemeLibrary.h"

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeConversion.h"
#include "ui/theme/ZibThemeJson.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
// Shared by isValidThemeId(), which rejects longer ids, and idFromName(), which cuts to this
// length.
constexpr std::size_t kMaxIdBytes = 40;
constexpr const char* kDefaultThemeId = "natural";

// ASCII ranges, independent of the locale: the bytes of a multi-byte UTF-8 character match neither
// test.
bool isLower (char c) noexcept { return c >= 'a' && c <= 'z'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

template <typename List>
bool listsId (const List& list, std::string_view id)
{
    return std::any_of (list.begin(), list.end(), [id] (const auto& e) { return e.id == id; });
}

std::string fileName (const juce::File& file) { return file.getFileName().toStdString(); }

bool ensureFolder (const juce::File& file, std::string& error)
{
    // Also succeeds when the folder already exists.
    if (file.getParentDirectory().createDirectory())
        return true;
    error = "Could not create the themes directory.";
    return false;
}
} // namespace

// userFile_ is still empty here, so the first load reads the process-wide file; after
// setUserFile() the caller has to run reload() itself.
ThemeLibrary::ThemeLibrary() { reload(); }

void ThemeLibrary::setUserFile (const juce::File& file) { userFile_ = file; }

juce::File ThemeLibrary::userFile() const
{
    return userFile_ != juce::File() ? userFile_ : ZibThemeJson::userThemesFile();
}

juce::File ThemeLibrary::derivedFile (const char* suffix) const
{
    const auto file = userFile();
    if (file == juce::File())
        return {};
    // The extension includes its dot, so "themes.json" with "backup" gives "themes-backup.json" in
    // the same folder.
    return file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + suffix + file.getFileExtension());
}

juce::File ThemeLibrary::backupFile() const { return derivedFile ("backup"); }
juce::File ThemeLibrary::originalFile() const { return derivedFile ("original"); }

void ThemeLibrary::reload()
{
    // Cleared up front, so a file that fails to load leaves its part empty instead of keeping old
    // rows.
    builtInCatalog_.clear();
    userCatalog_.clear();
    builtInDefinitions_.clear();
    userDefinitions_.clear();
    entries_.clear();

    if (auto bundled = ZibThemeJson::loadBundledThemes())
    {
        for (const auto& t : bundled->themes)
            builtInCatalog_.push_back ({ t.id, t.name, t.description });
        builtInDefinitions_ = { bundled->definitions.begin(), bundled->definitions.end() };
    }

    if (auto user = ZibThemeJson::loadFromFile (userFile()))
    {
        for (const auto& t : user->themes)
            userCatalog_.push_back ({ t.id, t.name, t.description });
        userDefinitions_ = { user->definitions.begin(), user->definitions.end() };
        // A definition missing from the file's theme list gets a row from its own name and
        // description; otherwise it would never reach entries_.
        for (const auto& [id, d] : userDefinitions_)
            if (! listsId (userCatalog_, id))
                userCatalog_.push_back ({ id, d.name, d.description });
    }

    // Needs the user containers filled, since hasUserEntry() reads them. A user theme sharing a
    // built-in id only sets the flag on this row; the name and description shown stay the built-in
    // ones.
    for (const auto& c : builtInCatalog_)
        entries_.push_back ({ c.id, c.name, c.description, hasUserEntry (c.id), true });
    // Checking against the growing list also drops an id that the user file lists twice; the first
    // row stays.
    for (const auto& c : userCatalog_)
        if (! listsId (entries_, c.id))
            entries_.push_back ({ c.id, c.name, c.description, true, false });
}

bool ThemeLibrary::contains (std::string_view id) const { return listsId (entries_, id); }

bool ThemeLibrary::hasUserEntry (std::string_view id) const
{
    // A row in the list is enough, so this can be true for an id that has no user definition.
    return userDefinitions_.find (id) != userDefinitions_.end() || listsId (userCatalog_, id);
}

std::optional<ThemeDefinition> ThemeLibrary::definitionFor (std::string_view id) const
{
    // The user map is asked first, so a saved edit hides the bundled theme of the same id. The
    // result is a copy and outlives a reload.
    if (const auto user = userDefinitions_.find (id); user != userDefinitions_.end())
        return user->second;
    if (const auto builtIn = builtInDefinitions_.find (id); builtIn != builtInDefinitions_.end())
        return builtIn->second;
    return std::nullopt;
}

std::optional<ThemeDefinition> ThemeLibrary::duplicate (std::string_view sourceId,
                                                        std::string_view newId,
                                                        std::string_view newName) const
{
    auto copy = definitionFor (sourceId);
    if (copy)
    {
        // The new id is taken unchecked; save() is where it gets validated.
        copy->id = std::string (newId);
        copy->name = std::string (newName);
        copy->warnings.clear();
    }
    return copy;
}

bool ThemeLibrary::preserveCurrentState (std::string& error)
{
    const auto file = userFile();
    if (file == juce::File())
    {
        error = "No user themes file is configured.";
        return false;
    }
    if (! ensureFolder (file, error))
        return false;

    const auto backup = backupFile();
    const auto original = originalFile();
    if (! file.existsAsFile())
    {
        // No file yet: the snapshots say so by being empty.
        for (const auto& snapshot : { backup, original })
            if (! snapshot.existsAsFile() && ! snapshot.create().wasOk())
            {
                error = "Could not write the theme snapshots.";
                return false;
            }
        return true;
    }

    // Replaces the previous backup, so only one step back is kept.
    if (! file.copyFileTo (backup))
    {
        error = "Could not update " + fileName (backup) + ".";
        return false;
    }
    // The original snapshot is written once and then kept for good.
    if (original.existsAsFile())
        return true;
    if (! file.copyFileTo (original))
    {
        error = "Could not write " + fileName (original) + ".";
        return false;
    }
    return true;
}

bool ThemeLibrary::save (const ThemeDefinition& definition, std::string& error)
{
    error.clear();
    if (! isValidThemeId (definition.id))
    {
        error = "Invalid theme id; use lowercase letters, digits, '-' and '_'.";
        return false;
    }
    // Nothing has been written to the user file yet, so a failed snapshot leaves it as it was.
    if (! preserveCurrentState (error))
        return false;

    ThemeDefinition d = definition;
    // An empty text means "keep the known one": it is filled from the user definition, else the
    // bundled one. For a new id it stays empty.
    if (d.name.empty() || d.description.empty() || d.inspiration.empty())
        if (const auto known = definitionFor (d.id))
        {
            if (d.name.empty())
                d.name = known->name;
            if (d.description.empty())
                d.description = known->description;
            if (d.inspiration.empty())
                d.inspiration = known->inspiration;
        }

    // An unreadable user file is replaced; its content survives in the backup.
    const auto file = userFile();
    // Read from disk rather than rebuilt from memory, because the record carries things the
    // library does not hold, such as the default theme.
    auto record = ZibThemeJson::loadFromFile (file).value_or (ZibThemeJson::ThemeFile {});
    record.version = ZibThemeJson::kWrittenVersion;
    if (record.defaultTheme.empty())
        record.defaultTheme = kDefaultThemeId;

    auto& themes = record.themes;
    const auto entry = std::find_if (themes.begin(), themes.end(), [&d] (const ZibDesign::ThemeInfo& t) { return t.id == d.id; });
    // An existing row is changed in place and keeps its position in the list; a new theme goes to
    // the end.
    if (entry != themes.end())
    {
        entry->name = d.name;
        entry->description = d.description;
        entry->inspiration = d.inspiration;
    }
    else
    {
        themes.push_back ({ d.id, d.name, d.description, d.inspiration });
    }

    // Each theme is stored twice under its id, as a colour record and as a full definition.
    // remove() has to erase both.
    record.colors.insert_or_assign (d.id, ZibThemeJson::legacyColorsFromDefinition (d));
    record.definitions.insert_or_assign (d.id, d);

    if (! ZibThemeJson::saveToFile (record, file))
    {
        error = "Could not write " + fileName (file) + ".";
        return false;
    }
    return writeSucceeded();
}

bool ThemeLibrary::remove (std::string_view id, std::string& error)
{
    error.clear();
    if (! hasUserEntry (id))
    {
        error = "Theme '" + std::string (id) + "' is bundled-only; nothing to remove.";
        return false;
    }
    if (! preserveCurrentState (error))
        return false;

    const auto file = userFile();
    // Unlike save(), this stops at an unreadable file, as there is no record to take the theme out
    // of.
    auto record = ZibThemeJson::loadFromFile (file);
    if (! record)
    {
        error = "The user themes file could not be read.";
        return false;
    }

    const std::string key (id);
    record->definitions.erase (key);
    record->colors.erase (key);
    std::erase_if (record->themes, [&key] (const ZibDesign::ThemeInfo& t) { return t.id == key; });
    record->version = ZibThemeJson::kWrittenVersion;

    // save() writes a colour record for each theme, so an empty map is taken as no user themes
    // left, and the file is deleted rather than written empty.
    if (! record->colors.empty())
    {
        if (! ZibThemeJson::saveToFile (*record, file))
        {
            error = "Could not write " + fileName (file) + ".";
            return false;
        }
    }
    else if (! file.deleteFile())
    {
        error = "Could not remove " + fileName (file) + ".";
        return false;
    }
    return writeSucceeded();
}

// Only reads the snapshots, so restoring the same one twice gives the same file.
bool ThemeLibrary::restore (bool original, std::string& error)
{
    error.clear();
    const auto file = userFile();
    const auto snapshot = original ? originalFile() : backupFile();
    if (file == juce::File() || ! snapshot.existsAsFile())
    {
        error = original ? "No original snapshot available." : "No backup available.";
        return false;
    }
    if (! ensureFolder (file, error))
        return false;
    if (! snapshot.copyFileTo (file))
    {
        error = "Could not restore " + fileName (snapshot) + ".";
        return false;
    }
    return writeSucceeded();
}

// Runs once the file is on disk: the design layer re-reads first, then the library. Returns true
// so that callers can end with it. References taken from entries() are invalid afterwards.
bool ThemeLibrary::writeSucceeded()
{
    ZibDesign::reloadThemesFromDisk();
    reload();
    return true;
}

bool ThemeLibrary::isValidThemeId (std::string_view id)
{
    // The empty test must come first, since front() on an empty view is undefined. "dark-2"
    // passes; "2dark" and "_dark" fail.
    if (id.empty() || id.size() > kMaxIdBytes || ! isLower (id.front()))
        return false;
    return std::all_of (id.begin(), id.end(), [] (char c) { return isLower (c) || isDigit (c) || c == '_' || c == '-'; });
}

// " Warm Sand (2)" becomes "warm_sand_2". The result may be empty or start with a digit, so it
// still needs isValidThemeId() before use.
std::string ThemeLibrary::idFromName (std::string_view name)
{
    std::string id;
    bool separated = false;
    for (const char byte : name)
    {
        const char c = (byte >= 'A' && byte <= 'Z') ? static_cast<char> (byte - 'A' + 'a') : byte;
        if (! isLower (c) && ! isDigit (c))
        {
            separated = true;
            continue;
        }
        // The '_' is written only when another kept character follows, so a run gives one and
        // neither end gets any.
        if (separated && ! id.empty())
            id += '_';
        separated = false;
        id += c;
    }
    if (id.size() > kMaxIdBytes)
        id.resize (kMaxIdBytes);
    // The cut can fall right after a '_', which would then end the id.
    while (! id.empty() && id.back() == '_')
        id.pop_back();
    return id;
}
} // namespace zib::ui
