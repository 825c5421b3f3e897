#pragma once

// Conversion between the older colour models and palette-and-token themes.
// Older theme files give either a legacy colour record (versions 2 and 3) or
// a legacy token definition (versions 4 and 5); convertLegacyToV6 clusters a
// theme's colours into a sixteen-slot palette and assigns every token its
// nearest slot and shade. legacyColorsFromDefinition maps any definition back
// onto the colour record that feeds the design constants. Message thread;
// pure functions apart from the constant tables, built once on first use.

#include "ui/theme/LegacyTokens.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeRegistry.h"

#include <juce_core/juce_core.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ZibThemeJson
{
ZibDesign::ThemeColors legacyColorsFromDefinition (const zib::ui::ThemeDefinition& definition);

zib::ui::ThemeDefinition convertLegacyToV6 (const zib::ui::legacy::LegacyThemeDefinition& legacy);

zib::ui::ThemeDefinition definitionFromLegacyColors (const std::string& id,
                                                     const std::string& name,
                                                     const ZibDesign::ThemeColors& colours);

// The pieces the theme file reader builds on, public so that tests can pin
// each step down. Not meant for other callers.
namespace detail
{
// A legacy colour field and the token it stands for.
struct LegacyTokenMapping
{
    std::string_view field;
    juce::Colour ZibDesign::ThemeColors::*member;
    std::string_view token;
};

// The 62 rows in their fixed order (the first given field wins a shared token).
const std::vector<LegacyTokenMapping>& legacyTokenMappings();
const std::vector<std::string>& unmappedLegacyFields();
// All 62 field names, the "everything given" key set.
const std::set<std::string>& allLegacyFieldNames();

// The colour under a key when its text has six or eight hex digits, else fallback.
juce::Colour readColour (const juce::var& object, const char* key, juce::Colour fallback);

// Version-3 sections; each marks the fields whose keys are present.
void readShell (const juce::var& section, ZibDesign::ThemeColors& colours, std::set<std::string>& present);
void readPiano (const juce::var& section, ZibDesign::ThemeColors& colours, std::set<std::string>& present);
void readFretboard (const juce::var& section, ZibDesign::ThemeColors& colours, std::set<std::string>& present);
void readChordCell (const juce::var& section, ZibDesign::ThemeColors& colours, std::set<std::string>& present);

ZibDesign::ThemeColors fromV3Theme (const juce::var& theme, std::set<std::string>* present);
ZibDesign::ThemeColors fromV2Theme (const juce::var& theme);

void fillLegacyDefinitionFromV3 (const ZibDesign::ThemeColors& colours,
                                 const std::set<std::string>& present,
                                 zib::ui::legacy::LegacyThemeDefinition& legacy);

zib::ui::legacy::BasePalette basePaletteFromColors (const ZibDesign::ThemeColors& colours);

// One family of a version 4/5 "base" object; warnings carry the family prefix.
void applyBaseFamily (zib::ui::legacy::BasePalette& base,
                      const zib::ui::legacy::PaletteFamily& family,
                      const juce::var& value,
                      const std::string& themeId,
                      std::vector<std::string>& warnings);

// The body of a version 4/5 theme object read into legacy (id and name set).
void readV45Theme (const juce::var& theme, int version, zib::ui::legacy::LegacyThemeDefinition& legacy);

std::array<float, 3> toLab (juce::Colour colour) noexcept;

// A distinct opaque colour and how often it occurred (overrides count double).
struct WeightedColour
{
    juce::Colour colour;
    int weight = 0;
};

struct ColourCluster
{
    juce::Colour colour; // the medoid, a slot's base shade
    std::vector<juce::Colour> members;
};

std::vector<WeightedColour> gatherWeightedColours (const zib::ui::legacy::LegacyThemeDefinition& legacy);
// k-medoids (k = min(n, 16)) in L*a*b*; clusters in the order their medoids were chosen.
std::vector<ColourCluster> clusterColours (const std::vector<WeightedColour>& colours);
// Pads to sixteen clusters with lightened and darkened copies (or the default
// palette's bases when there are none) and sorts them.
std::vector<ColourCluster> completeClusters (std::vector<ColourCluster> clusters);
zib::ui::ThemePalette paletteFromClusters (const std::vector<ColourCluster>& sixteen);
// Spreads "series.0" to "series.7" over the chromatic slots of the palette.
void assignSeriesTokens (zib::ui::ThemeDefinition& definition);
} // namespace detail
} // namespace ZibThemeJson
