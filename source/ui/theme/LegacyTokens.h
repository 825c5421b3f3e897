#pragma once

// The colour model of theme files before version 6: sixteen colour families,
// each a ramp of twelve shades, plus per-token override colours. Every token
// of the catalogue derives from the families by a fixed rule, and an override
// of one token reaches every token derived from it. The file reader builds
// these definitions and the conversion evaluates them into palettes and
// assignments. Pure functions and constant tables (built once, thread-safe);
// the theme system calls them on the message thread.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zib::ui::legacy
{
inline constexpr int kRampSteps = 12;
inline constexpr int kFamilyCount = 16;
inline constexpr int kSeriesLength = 8;

// Step 0 is the darkest shade, step 11 the lightest.
struct ColourRamp
{
    std::array<juce::Colour, kRampSteps> steps {};

    // The step clamped to 0..11; a fully transparent step reads as transparent black.
    juce::Colour at (int step) const noexcept;
};

// One ramp per family, in the order of paletteFamilies().
using BasePalette = std::array<ColourRamp, kFamilyCount>;

// Family positions in a BasePalette.
enum Family : int
{
    kNeutral, kAccentMajor, kAccentMinor, kAccentWarm, kAccentCool, kAccentNeutral,
    kSuccess, kWarning, kDanger, kInfo, kHue1, kHue2, kHue3, kHue4, kHue5, kHue6
};

// A row of the family table: the key in a file's "base" object, a label and
// the ramp of a BasePalette that the family names.
struct PaletteFamily
{
    std::string_view id;
    std::string_view label;
    int ramp = 0;
};

BasePalette defaultBasePalette();

// A theme in the legacy model. A fresh definition has the default families.
struct LegacyThemeDefinition
{
    std::string id;
    std::string name;
    BasePalette base = defaultBasePalette();
    std::map<std::string, juce::Colour, std::less<>> overrides;
    std::vector<std::string> warnings;
};

// Twelve shades of the seed's hue; a seed with saturation 0.08 or less gives
// a grey ramp, a transparent seed a transparent one.
ColourRamp makeHueRamp (juce::Colour seed) noexcept;
// Grows the ramp from the most saturated visible colour of the list (ties go
// to the brighter one, then to the earlier one).
ColourRamp makeHueRamp (std::initializer_list<juce::Colour> candidates) noexcept;
ColourRamp makeHueRamp (std::span<const juce::Colour> candidates) noexcept;

// Up to eight evenly spaced colours from `from` to `to`; unused entries are
// transparent black.
std::array<juce::Colour, kSeriesLength> makeSeries (juce::Colour from, juce::Colour to, int count) noexcept;

const std::array<PaletteFamily, kFamilyCount>& paletteFamilies() noexcept;

// The index of a family key ("neutral", "hue3" ...), or -1.
int familyIndex (std::string_view key) noexcept;

class Resolver;

// A derivation rule: the token id and how its colour follows from others.
struct TokenRule
{
    std::string_view id;
    juce::Colour (*derive) (Resolver&);
};

// The 112 rules, one per catalogue token, in catalogue order.
std::span<const TokenRule> tokenRules() noexcept;
const std::vector<std::string_view>& legacyTokenIds();

// The token's colour in the theme: overrides first, then the rules; an id
// outside the table is opaque black. Each call resolves afresh.
juce::Colour resolveLegacyToken (const LegacyThemeDefinition& theme, std::string_view id);

// Evaluates rules over one theme with a cache. A rule asks for the tokens it
// needs through colour(); cycles and runaway depth resolve to opaque magenta
// with a warning, so a bad rule table cannot recurse without end.
class Resolver
{
public:
    explicit Resolver (const LegacyThemeDefinition& theme, std::span<const TokenRule> rules = tokenRules());

    juce::Colour colour (std::string_view id);
    // Step s of a family's ramp in the theme.
    juce::Colour family (Family f, int step) const noexcept;

    const std::vector<std::string>& warnings() const noexcept { return warnings_; }

    static constexpr std::size_t kMaxDepth = 64;

private:
    void warnOnce (std::string text);

    const LegacyThemeDefinition& theme_;
    std::span<const TokenRule> rules_;
    std::map<std::string, juce::Colour, std::less<>> cache_;
    std::vector<std::string> warnings_;
    std::vector<std::string_view> stack_;
};
} // namespace zib::ui::legacy
