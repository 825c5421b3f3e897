#pragma once

// The active theme of the process: the theme list and the colour and
// definition tables read from the embedded and the user theme files, the
// active theme id, activation (registry, design constants, look-and-feel),
// stepping through the list, the interface font and the preference callbacks.
// Free functions over process-wide state; message thread only, no locks.
//
// References and views returned here (allThemes, colorsFor, activeThemeId,
// appFont, themeDisplayName) point into that state: they become invalid at
// the next activation, reload, setAppFont or exportThemeToJson. Copy what you
// need to keep, and re-read the list after any of those.

#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeColourTarget.h"
#include "ui/theme/ThemeRegistry.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZibDesign
{
// Where interface preferences are kept. Either callback may be empty; an
// empty one is never called. Keys: "color_theme" and "app_font".
struct Persistence
{
    std::function<std::optional<std::string> (const std::string& key)> load;
    std::function<void (const std::string& key, const std::string& value)> save;
};

// Rebuilds the theme list and both tables from the embedded themes and the
// user themes file. The registry and the design constants are left alone;
// only the active id may move to the embedded default theme when the files no
// longer have colours for it.
void reloadThemesFromDisk();

const std::vector<ThemeInfo>& allThemes();

// The colours of a theme (retired ids map to their successors); an unknown
// id gives "natural", else "modern_lab", else the default colours.
const ThemeColors& colorsFor (std::string_view id);

// The colours of the last activation; the theme studio edits them.
ThemeColors& editableColors();

std::string_view activeThemeId();

// Writes every design constant that follows a theme from the record.
void applyColorsToGlobals (const ThemeColors& colours);

// Re-derives the colours of the registry's active definition (as the theme
// studio left it) and applies them; the active id and the tables of
// definitions stay as they are.
void applyActiveTheme (ThemeColourTarget* lookAndFeel);

// Makes a theme active. Never fails: an id without a definition activates
// "natural", else the first listed theme, else a definition built on the
// default palette. The caller sends the look-and-feel change afterwards.
void setActiveTheme (std::string_view id, ThemeColourTarget* lookAndFeel);

// Activates the theme delta places away in the list (wrapping both ways)
// and offers "color_theme" to the save callback.
void cycleActiveTheme (int delta, ThemeColourTarget* lookAndFeel);

void setPersistence (Persistence persistence);

// Reloads, activates the stored theme (else "natural") and applies the
// stored font. Saves nothing.
void initFromPrefs (ThemeColourTarget* lookAndFeel);

// The interface font name (ZIBColors::FONT_NAME_UI).
std::string_view appFont();
// Sets the font name and saves "app_font"; redraws nothing.
void setAppFont (std::string_view name);

void saveActiveThemeToPrefs();

// The list name of a theme; the id as passed in when it is not listed.
std::string_view themeDisplayName (std::string_view id);

// Writes one theme (the registry's definition when it is active, else its
// table definition, else one built from the defaults) into the user themes
// file, keeping the file's other themes. False when the file was not
// written, and also, without writing, when an existing user themes file
// cannot be read: replacing it would lose the themes it holds.
bool exportThemeToJson (const std::string& id, const ThemeColors& colours);
} // namespace ZibDesign
