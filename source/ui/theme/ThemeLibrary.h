#pragma once

// The theme studio's access to the two theme files: one merged list of the
// built-in and the user themes, any theme's definition, and saving, removing
// and restoring user themes. Before each save or removal the user file is
// copied to a backup snapshot (the file before the latest write) and, once,
// to an original snapshot (the file before the first write ever made); both
// sit beside it ("themes-backup.json", "themes-original.json"). After each
// successful write the design layer and the library re-read the files.
// Message thread only; file work is synchronous.

#include "ui/theme/ThemeRegistry.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zib::ui
{
// One row of the merged list.
struct ThemeEntry
{
    std::string id;
    std::string name;
    std::string description;
    bool userDefined = false; // the user themes file defines this id
    bool builtIn = false;     // the built-in theme file lists it
};

class ThemeLibrary
{
public:
    // One theme as a file's theme list gives it.
    struct CatalogEntry
    {
        std::string id;
        std::string name;
        std::string description;
    };

    ThemeLibrary();

    // Uses this file instead of the process-wide user themes file (an empty
    // File switches back). Does not reload.
    void setUserFile (const juce::File& file);
    juce::File userFile() const;

    // Snapshot siblings of the user file ("<name>-<suffix><ext>"); empty File
    // when there is no user file.
    juce::File derivedFile (const char* suffix) const;
    juce::File backupFile() const;
    juce::File originalFile() const;

    // Rebuilds the list and the definitions from both files.
    void reload();

    // Valid until the next reload (which every successful save, remove or
    // restore runs): re-read it afterwards rather than keeping references.
    const std::vector<ThemeEntry>& entries() const { return entries_; }
    bool contains (std::string_view id) const;
    bool hasUserEntry (std::string_view id) const;
    bool isUserDefined (std::string_view id) const { return hasUserEntry (id); }

    // The user file's definition, else the built-in one.
    std::optional<ThemeDefinition> definitionFor (std::string_view id) const;
    // A copy under a new id and name, warnings cleared; nothing is saved.
    std::optional<ThemeDefinition> duplicate (std::string_view sourceId,
                                              std::string_view newId,
                                              std::string_view newName) const;

    // Each returns false with an English sentence in error on failure.
    bool save (const ThemeDefinition& definition, std::string& error);
    bool remove (std::string_view id, std::string& error);
    // From the original snapshot when original is true, else from the backup.
    bool restore (bool original, std::string& error);
    // The snapshot step that save and remove run first.
    bool preserveCurrentState (std::string& error);

    // 1 to 40 bytes of a-z, 0-9, '_' and '-', starting with a letter.
    static bool isValidThemeId (std::string_view id);
    // Lower-case letters and digits, runs of anything else as one '_', at
    // most 40 bytes, no '_' at either end.
    static std::string idFromName (std::string_view name);

private:
    using Definitions = std::map<std::string, ThemeDefinition, std::less<>>;

    bool writeSucceeded();

    juce::File userFile_;
    std::vector<CatalogEntry> builtInCatalog_;
    std::vector<CatalogEntry> userCatalog_;
    Definitions builtInDefinitions_;
    Definitions userDefinitions_;
    std::vector<ThemeEntry> entries_;
};
} // namespace zib::ui
