#pragma once

// Theme files: the embedded themes, the user themes file and single exported
// themes share one JSON format. The reader accepts versions 2 to 6 (older
// ones are converted to palettes and token assignments, see
// ThemeConversion.h); the writer always writes version 6. Unusable entries are
// skipped with an English warning in the theme's definition. Message thread
// only: the two file locations and the kept built-in themes are unlocked
// process-wide state.

#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeConversion.h"
#include "ui/theme/ThemeRegistry.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZibThemeJson
{
inline constexpr int kWrittenVersion = 6;
inline constexpr int kOldestVersion = 2;
inline constexpr int kVersionWhenMissing = 3;

// A read theme file. colors and definitions have the same keys; themes lists
// every entry read, a repeated id included.
struct ThemeFile
{
    int version = kVersionWhenMissing; // as declared; the writer always writes 6
    std::string defaultTheme = "natural";
    std::vector<ZibDesign::ThemeInfo> themes;
    std::map<std::string, ZibDesign::ThemeColors> colors; // derived, never written
    std::map<std::string, zib::ui::ThemeDefinition> definitions;
};

// RRGGBB (opaque) or AARRGGBB, white space and one leading "#" allowed; any
// other length gives transparent black.
juce::Colour colourFromHex (std::string_view text);
// Six upper-case digits RRGGBB; the alpha is dropped.
juce::String colourToHex (juce::Colour colour);

void setBundledThemesFile (const juce::File& file);
void setUserThemesFile (const juce::File& file);
juce::File defaultThemesFile();
juce::File userThemesFile();

// Nothing for an empty location, a missing file, text that is not JSON or
// content the reader rejects.
std::optional<ThemeFile> loadFromFile (const juce::File& file);

// Parses the embedded themes and keeps them; on failure the themes kept
// before stay and the result is false.
bool loadBundledThemes (const char* data, std::size_t size);
// The kept built-in themes, else the built-in themes file.
std::optional<ThemeFile> loadBundledThemes();

// Writes a version 6 file (CRLF line ends, no byte-order mark); false when
// the file was not written.
bool saveToFile (const ThemeFile& file, const juce::File& target);
// One theme as a file of its own, itself the default theme.
bool saveDefinitionToFile (const zib::ui::ThemeDefinition& definition, const juce::File& target);
} // namespace ZibThemeJson
