/*
 * Converts theme JSON into palettes, token assignments and derived legacy colours, and writes
 * definitions back as JSON. File and memory loads meet in fromParsedJson, which checks the version
 * once and sends each theme either to the version 6 reader or through the legacy record and its
 * conversion. Bad values inside a theme fall back to defaults, while a bad version or a file
 * without a usable theme rejects the whole. Process-wide state holds two file locations and the
 * last built-in themes parsed from memory, which take precedence over the built-in file.
 */
#include "ui/theme/ZibThemeJson.h"

#include "ui/theme/JsonReading.h"
#include "ui/theme/LegacyTokens.h"
#include "ui/theme/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ZibThemeJson
{
namespace
{
using zib::ui::ThemeDefinition;

constexpr int kOpaqueDigits = 6;
constexpr int kAlphaDigits = 8;
constexpr juce::uint32 kOpaqueAlpha = 0xff000000;
constexpr int kMaxDecimalPlaces = 15;
constexpr float kImplicitAlpha = 0.999f; // alphas at or above this are left out of files
constexpr int kFirstLegacyTokenVersion = 4;
constexpr int kVersionWithLegacyColours = 3;

struct State
{
    juce::File bundledFile;
    juce::File userFile;
    std::optional<ThemeFile> bundled;
};

// Built at first use, so a call made during static initialisation still finds a constructed
// object.
State& state()
{
    static State s;
    return s;
}

using zib::ui::json::isObject;

// Tests presence only: a key holding an empty value counts, and anything that is not an object has
// no keys.
bool hasKey (const juce::var& object, const char* key)
{
    const auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty (juce::Identifier (key));
}

bool isAbsent (const juce::var& v) noexcept { return v.isVoid() || v.isUndefined(); }

// A member as a number: JSON numbers, and text that holds nothing but a
// number. Anything else is not a number (NaN); a missing member is fallback.
double numberOf (const juce::var& object, const char* key, double fallback)
{
    const auto v = object.getProperty (juce::Identifier (key), juce::var());
    if (isAbsent (v))
        return fallback;
    // Booleans are not listed, so true ends up as NaN and does not pass for 1.
    if (v.isInt() || v.isInt64() || v.isDouble())
        return static_cast<double> (v);
    if (v.isString())
    {
        const auto text = v.toString().trim().toStdString();
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);
        // The whole trimmed text must be consumed: "12" gives 12, while "12px" stops at the p and
        // falls through to NaN. Empty text needs its own test, since strtod then leaves end at the
        // start, which is also the end.
        if (! text.empty() && end == text.c_str() + text.size())
            return value;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// A member as text; a value of another type reads as missing, so an object
// or an array is never shown as "Object 0x..." or "[Array]".
std::string textOf (const juce::var& object, const char* key, const std::string& fallback)
{
    const auto v = object.getProperty (juce::Identifier (key), juce::var());
    return v.isString() ? v.toString().toStdString() : fallback;
}

// Whether a member is present with a type other than text.
bool isWrongText (const juce::var& object, const char* key)
{
    const auto v = object.getProperty (juce::Identifier (key), juce::var());
    return ! isAbsent (v) && ! v.isString();
}

// JUCE 7's JSON writer prints doubles to 17 significant digits whatever
// places it is asked for; rounding first keeps files at 15 decimal places.
double withDecimalPlaces (double value, int places)
{
    // For example, 0.1f widened to double is 0.10000000149011612; scaled by 10^15, rounded and
    // divided again it becomes 0.100000001490116.
    const double scale = std::pow (10.0, places);
    return std::round (value * scale) / scale;
}

std::string prefix (const std::string& id) { return "theme '" + id + "'"; }

// The reader tells the two forms apart by length alone, so the padding matters: ff0f0f16 without
// its alpha prints as "f0f16", and only the padded "0F0F16" reads back as a colour.
juce::String hexForFile (juce::Colour c)
{
    return c.isOpaque() ? juce::String::toHexString (static_cast<int> (c.getARGB() & 0xffffffu)).paddedLeft ('0', kOpaqueDigits).toUpperCase()
                        : juce::String::toHexString (static_cast<juce::int64> (c.getARGB())).paddedLeft ('0', kAlphaDigits).toUpperCase();
}

// Expects definition.palette to hold the defaults already, because a missing array, a skipped
// element or a short list leaves those slots untouched.
void readPalette (const juce::var& theme, ThemeDefinition& definition)
{
    const auto defaults = zib::ui::defaultThemePalette();
    const auto palette = theme["palette"];
    const auto* array = palette.getArray();
    if (array == nullptr)
    {
        definition.warnings.push_back (prefix (definition.id) + ": palette missing; default palette used");
        return;
    }
    const int n = array->size();
    // Elements past the last slot are ignored without a warning.
    for (int i = 0; i < std::min (n, zib::ui::kPaletteSlotCount); ++i)
    {
        const auto& element = array->getReference (i);
        if (! isObject (element))
            continue;
        const auto& fallback = defaults[static_cast<std::size_t> (i)];
        auto& slot = definition.palette[static_cast<std::size_t> (i)];
        slot.name = textOf (element, "name", "Slot");
        // Each shade falls back on its own to the default of the same slot, so one bad colour does
        // not cost the other two.
        slot.dark = detail::readColour (element, "dark", fallback.dark);
        slot.base = detail::readColour (element, "base", fallback.base);
        slot.light = detail::readColour (element, "light", fallback.light);
    }
    if (n < zib::ui::kPaletteSlotCount)
        definition.warnings.push_back (prefix (definition.id) + ": palette has " + std::to_string (n) + " slots; padded");
}

// A token that is skipped here gets no entry in assignments.
void readAssignments (const juce::var& theme, ThemeDefinition& definition)
{
    const auto assignments = theme["assignments"];
    if (! isObject (assignments))
        return;
    for (const auto& member : assignments.getDynamicObject()->getProperties())
    {
        const auto token = member.name.toString().toStdString();
        const auto tokenPrefix = prefix (definition.id) + ": token '" + token + "'";
        if (! zib::ui::ThemeRegistry::isKnownToken (token))
        {
            definition.warnings.push_back (prefix (definition.id) + ": unknown token '" + token + "' in assignments; skipped");
            continue;
        }
        if (! isObject (member.value))
            continue;

        const double slot = numberOf (member.value, "slot", -1.0);
        // A missing slot arrives as -1 and fails the range test. NaN compares false with
        // everything, so without isfinite it would reach the integer cast below.
        if (! std::isfinite (slot) || slot < 0.0 || slot >= zib::ui::kPaletteSlotCount)
        {
            definition.warnings.push_back (tokenPrefix + " slot out of range; default used");
            continue;
        }

        zib::ui::TokenAssignment assignment;
        // The cast drops a fraction, so 2.7 selects slot 2; the range test above keeps the result
        // a valid index.
        assignment.slot = static_cast<std::int32_t> (slot);
        const auto variantText = textOf (member.value, "variant", "base");
        if (! zib::ui::paletteVariantFromName (variantText, assignment.variant))
        {
            // Set explicitly, so the result does not depend on what the failed lookup left in
            // variant.
            assignment.variant = zib::ui::PaletteVariant::base;
            definition.warnings.push_back (tokenPrefix + " has unknown variant '" + variantText + "'; base used");
        }
        // A non-numeric alpha would poison every later blend; read it as opaque.
        const double alpha = numberOf (member.value, "alpha", 1.0);
        assignment.alpha = std::isfinite (alpha) ? static_cast<float> (std::clamp (alpha, 0.0, 1.0)) : 1.0f;
        definition.assignments[token] = assignment;
    }
}

// The id goes in first because the readers quote it in their warnings, and the default palette
// goes in before readPalette overwrites parts of it. The caller fills in the name and the other
// texts.
ThemeDefinition readV6Theme (const juce::var& theme, const std::string& id)
{
    ThemeDefinition definition;
    definition.id = id;
    definition.palette = zib::ui::defaultThemePalette();
    readPalette (theme, definition);
    readAssignments (theme, definition);
    return definition;
}

// Versions 4 and 5 share one reader. Version 3 uses its own only when the theme has a "shell"
// member; without one it is read like version 2. All routes fill the same legacy record, so a
// single conversion serves them.
ThemeDefinition readLegacyTheme (const juce::var& theme, int version, const std::string& id, const std::string& name)
{
    zib::ui::legacy::LegacyThemeDefinition legacy;
    legacy.id = id;
    legacy.name = name;
    if (version >= kFirstLegacyTokenVersion)
    {
        detail::readV45Theme (theme, version, legacy);
    }
    else if (version == kVersionWithLegacyColours && hasKey (theme, "shell"))
    {
        // fromV3Theme records here which fields the theme really had, so it must run before the
        // fill that takes the set.
        std::set<std::string> present;
        const auto colours = detail::fromV3Theme (theme, &present);
        detail::fillLegacyDefinitionFromV3 (colours, present, legacy);
    }
    else
    {
        // The version 2 route has no such record and passes the full list of field names as
        // present.
        detail::fillLegacyDefinitionFromV3 (detail::fromV2Theme (theme), detail::allLegacyFieldNames(), legacy);
    }
    return convertLegacyToV6 (legacy);
}

std::optional<ThemeFile> fromParsedJson (const juce::var& root)
{
    if (! isObject (root))
        return std::nullopt;

    const double version = numberOf (root, "version", kVersionWhenMissing);
    // A missing version counts as 3, but one that is present and not a number is NaN and rejects
    // the file. The test comes before truncation: 5.9 is read as 5, while 6.5 and 1.9 are refused.
    if (! std::isfinite (version) || version < kOldestVersion || version > kWrittenVersion)
        return std::nullopt;

    ThemeFile file;
    file.version = static_cast<int> (version);
    file.defaultTheme = textOf (root, "defaultTheme", "natural");

    const auto* themes = root["themes"].getArray();
    if (themes == nullptr)
        return std::nullopt;

    for (const auto& theme : *themes)
    {
        if (! isObject (theme))
            continue;
        ZibDesign::ThemeInfo info;
        info.id = textOf (theme, "id", {});
        info.name = textOf (theme, "name", info.id);
        info.description = textOf (theme, "description", {});
        info.inspiration = textOf (theme, "inspiration", {});
        // Definitions are keyed by id, so a theme without one is dropped, and silently, since
        // there is no definition to carry a warning.
        if (info.id.empty())
            continue;

        auto definition = file.version == kWrittenVersion ? readV6Theme (theme, info.id)
                                                          : readLegacyTheme (theme, file.version, info.id, info.name);
        // Set after either route, so the texts come from the file itself whichever reader produced
        // the definition.
        definition.id = info.id;
        definition.name = info.name;
        definition.description = info.description;
        definition.inspiration = info.inspiration;
        for (const auto* key : { "name", "description", "inspiration" })
            if (isWrongText (theme, key))
                definition.warnings.push_back (prefix (info.id) + ": " + key + " is not text; ignored");

        // Listed before the repeat check: ids a, b, a give three entries here but two definitions.
        file.themes.push_back (info);
        if (file.definitions.count (info.id) == 0) // a repeated id keeps its first definition
        {
            // The colours must be derived before the next line moves the definition away.
            file.colors.emplace (info.id, legacyColorsFromDefinition (definition));
            file.definitions.emplace (info.id, std::move (definition));
        }
    }
    if (file.themes.empty())
        return std::nullopt;
    return file;
}

// Each DynamicObject created here is reference counted and ends up owned by the juce::var that
// wraps it, so nothing is deleted by hand.
juce::var themeObject (const ZibDesign::ThemeInfo& entry, const ThemeDefinition& definition)
{
    // The definition's own text wins; the list entry only fills in where that is empty.
    const auto orEntry = [] (const std::string& own, const std::string& fallback) {
        return juce::String (own.empty() ? fallback : own);
    };
    auto* theme = new juce::DynamicObject();
    theme->setProperty ("id", juce::String (entry.id));
    theme->setProperty ("name", orEntry (definition.name, entry.name));
    theme->setProperty ("description", orEntry (definition.description, entry.description));
    theme->setProperty ("inspiration", orEntry (definition.inspiration, entry.inspiration));

    juce::Array<juce::var> palette;
    for (const auto& slot : definition.palette)
    {
        auto* s = new juce::DynamicObject();
        s->setProperty ("name", juce::String (slot.name));
        s->setProperty ("dark", hexForFile (slot.dark));
        s->setProperty ("base", hexForFile (slot.base));
        s->setProperty ("light", hexForFile (slot.light));
        palette.add (juce::var (s));
    }
    theme->setProperty ("palette", palette);

    auto* assignments = new juce::DynamicObject();
    for (const auto& [token, assignment] : definition.assignments) // std::string order is byte order
    {
        auto* a = new juce::DynamicObject();
        a->setProperty ("slot", static_cast<int> (assignment.slot));
        a->setProperty ("variant", juce::String (std::string (zib::ui::paletteVariantName (assignment.variant))));
        // The reader takes a missing alpha as 1.0, so 0.9995 is left out and comes back fully
        // opaque, while 0.5 is written.
        if (assignment.alpha < kImplicitAlpha)
            a->setProperty ("alpha", withDecimalPlaces (static_cast<double> (assignment.alpha), kMaxDecimalPlaces));
        assignments->setProperty (juce::Identifier (juce::String (token)), juce::var (a));
    }
    theme->setProperty ("assignments", juce::var (assignments));
    return juce::var (theme);
}
} // namespace

juce::Colour colourFromHex (std::string_view text)
{
    auto s = juce::String (std::string (text)).trim();
    if (s.startsWithChar ('#'))
        s = s.substring (1);
    // Six digits carry no alpha, so full alpha is added: "#E0A830" becomes ffe0a830. Eight digits
    // already start with theirs.
    if (s.length() == kOpaqueDigits)
        return juce::Colour (kOpaqueAlpha | static_cast<juce::uint32> (s.getHexValue32()));
    if (s.length() == kAlphaDigits)
        return juce::Colour (static_cast<juce::uint32> (s.getHexValue32()));
    return juce::Colour (0x00000000u);
}

// Differs from hexForFile for translucent colours: 80e0a830 gives "E0A830" here, which reads back
// opaque.
juce::String colourToHex (juce::Colour colour)
{
    return juce::String::toHexString (static_cast<int> (colour.getARGB() & 0xffffffu)).paddedLeft ('0', kOpaqueDigits).toUpperCase();
}

// Only stores the location; nothing is read, and themes already kept from memory still win in
// loadBundledThemes().
void setBundledThemesFile (const juce::File& file) { state().bundledFile = file; }
void setUserThemesFile (const juce::File& file) { state().userFile = file; }
juce::File defaultThemesFile() { return state().bundledFile; }
juce::File userThemesFile() { return state().userFile; }

std::optional<ThemeFile> loadFromFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;
    return fromParsedJson (zib::ui::json::parseFile (file));
}

// Parses into a local first and replaces the kept themes only on success.
bool loadBundledThemes (const char* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    auto parsed = fromParsedJson (zib::ui::json::parse (data, size));
    if (! parsed)
        return false;
    state().bundled = std::move (parsed);
    return true;
}

// Returns a copy, so a caller's edits do not reach the kept themes. The file fallback is read
// again at each call and not kept.
std::optional<ThemeFile> loadBundledThemes()
{
    if (state().bundled)
        return state().bundled;
    return loadFromFile (state().bundledFile);
}

// Neither file.version nor file.colors is written. An entry without a definition is left out, and
// a repeated id is written once per entry, each time with the same definition.
bool saveToFile (const ThemeFile& file, const juce::File& target)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", kWrittenVersion);
    root->setProperty ("defaultTheme", juce::String (file.defaultTheme));
    juce::Array<juce::var> themes;
    for (const auto& entry : file.themes)
        if (const auto found = file.definitions.find (entry.id); found != file.definitions.end())
            themes.add (themeObject (entry, found->second));
    root->setProperty ("themes", themes);

    target.getParentDirectory().createDirectory(); // a failure shows in the write below
    const auto text = juce::JSON::toString (juce::var (root), false, kMaxDecimalPlaces);
    // JUCE writes to a temporary file and then swaps it in, so a failed write leaves the previous
    // file in place.
    return target.replaceWithText (text, false, false, "\r\n");
}

// The list entry and the definition must share the id, as saveToFile joins them by it. An empty id
// would make a file the reader rejects, since its only theme would be skipped.
bool saveDefinitionToFile (const zib::ui::ThemeDefinition& definition, const juce::File& target)
{
    ThemeFile file;
    file.version = kWrittenVersion;
    file.defaultTheme = definition.id;
    file.themes.push_back ({ definition.id, definition.name, definition.description, definition.inspiration });
    file.colors.emplace (definition.id, legacyColorsFromDefinition (definition));
    file.definitions.emplace (definition.id, definition);
    return saveToFile (file, target);
}
} // namespace ZibThemeJson
