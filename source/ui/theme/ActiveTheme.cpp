/*
 * Keeps the process-wide theme state and carries a chosen theme from the theme files to the
 * screen. A reload fills the list, the colour table and the definition table; activation picks a
 * definition, hands it to the registry, derives the colours from there and copies them into the
 * design constants before the look-and-feel is told. The functions share one state object, and a
 * switch has to set the active id before colours are derived, because they are filed under it.
 * Edits made to the registry's definition go back into the definition table when another theme is
 * activated.
 */
#include "ui/theme/ActiveTheme.h"

#include "ui/theme/Palette.h"
#include "ui/theme/ThemeConversion.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibDesign.h"
#include "ui/theme/ZibThemeJson.h"

#include <algorithm>
#include <map>

namespace ZibDesign
{
namespace
{
constexpr const char* kNaturalId = "natural";
constexpr const char* kModernLabId = "modern_lab";
constexpr const char* kThemeKey = "color_theme";
constexpr const char* kFontKey = "app_font";

constexpr float kSelectionOverlayAlpha = 0.25f;
constexpr float kHoverOverlayAlpha = 0.15f;

struct DesignState
{
    std::string activeId = kNaturalId;
    // Working copy for the theme studio. applyRegistryColours overwrites it, so edits here last
    // only until the next activation or re-apply.
    ThemeColors editable;
    std::vector<ThemeInfo> themes;
    std::map<std::string, ThemeColors, std::less<>> colours;
    // May lack an id that the colour table has: the fallback themes have colours only, so a lookup
    // here has to handle a miss.
    std::map<std::string, zib::ui::ThemeDefinition, std::less<>> definitions;
    Persistence persistence;
};

DesignState& state()
{
    static DesignState s;
    return s;
}

// Ids that older settings and files may still name. One step only: a
// successor is never looked up again.
std::string_view resolveThemeId (std::string_view id)
{
    // Keys and values view string literals, so a successor stays valid for good, while an id that
    // is not retired comes back as the caller's own view and lives only as long as its text.
    // "skate" gives "sk8"; "natural" gives "natural".
    static const std::map<std::string_view, std::string_view> retired {
        { "fun_lab", "juicy" },
        { "neon_lounge", "neon_booth" },
        { "vintage_computer", "granny" },
        { "skate", "sk8" },
        { "subway", "subway_map" },
    };
    const auto found = retired.find (id);
    return found != retired.end() ? found->second : id;
}

// The pointer goes straight into the definition table, so setActiveTheme can write through it; a
// reload that replaces the table leaves it dangling.
zib::ui::ThemeDefinition* findDefinition (std::string_view id)
{
    auto& defs = state().definitions;
    const auto found = defs.find (id);
    return found != defs.end() ? &found->second : nullptr;
}

bool isListed (const std::vector<ThemeInfo>& list, std::string_view id)
{
    return std::any_of (list.begin(), list.end(), [id] (const ThemeInfo& t) { return t.id == id; });
}

void refresh (ThemeColourTarget* lookAndFeel)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->applyThemeColours();
}

// Colours of the registry's active definition become the editable colours
// and the table entry of the active id, then reach the constants.
void applyRegistryColours (ThemeColourTarget* lookAndFeel)
{
    auto& s = state();
    // Reads the registry's definition, not the table's, because fresh studio edits live there. A
    // caller that switches themes sets activeId first; otherwise the new colours would overwrite
    // the outgoing theme's entry.
    const auto colours = ZibThemeJson::legacyColorsFromDefinition (zib::ui::ThemeRegistry::instance().theme());
    s.editable = colours;
    s.colours.insert_or_assign (s.activeId, colours);
    applyColorsToGlobals (colours);
    refresh (lookAndFeel);
}

// When no embedded themes can be read, the process still has two themes
// with colours (but no definitions).
void installFallbackThemes()
{
    auto& s = state();
    s.themes = {
        { kNaturalId, "Natural", "Default theme", "ZIB website" },
        { kModernLabId, "Modern Lab", "Default theme", "Lab gear" },
    };
    // Entries of an earlier successful load go as well, so list and tables describe the same two
    // themes. With the definitions gone, setActiveTheme builds one from the default palette.
    s.colours.clear();
    s.colours.emplace (kNaturalId, naturalThemeColors());
    s.colours.emplace (kModernLabId, defaultThemeColors());
    s.definitions.clear();
}

zib::ui::ThemeDefinition builtDefinition (const std::string& id, const std::string& name)
{
    zib::ui::ThemeDefinition d;
    d.id = id;
    d.name = name;
    d.palette = zib::ui::defaultThemePalette();
    return d;
}
} // namespace

// The embedded themes are the base and the user file is laid over them, so a user entry with the
// same id wins for colours and definition. Edits that exist only in the tables are lost here.
void reloadThemesFromDisk()
{
    auto& s = state();
    auto bundled = ZibThemeJson::loadBundledThemes();
    if (! bundled)
    {
        installFallbackThemes();
        return;
    }

    s.themes = bundled->themes;
    s.colours = { bundled->colors.begin(), bundled->colors.end() };
    s.definitions = { bundled->definitions.begin(), bundled->definitions.end() };

    if (auto user = ZibThemeJson::loadFromFile (ZibThemeJson::userThemesFile()))
    {
        for (auto& [id, colours] : user->colors)
            s.colours.insert_or_assign (id, colours);
        for (auto& [id, definition] : user->definitions)
            s.definitions.insert_or_assign (id, definition);
        // A user copy of a built-in theme keeps the built-in entry's place and texts.
        for (auto& info : user->themes)
            if (! isListed (s.themes, info.id))
                s.themes.push_back (info);
    }

    // Runs after the merge, so that an active theme found only in the user file keeps its id.
    if (s.colours.find (s.activeId) == s.colours.end() && ! bundled->defaultTheme.empty())
        s.activeId = bundled->defaultTheme;
}

const std::vector<ThemeInfo>& allThemes() { return state().themes; }

// Tries the ids in order: "skate" looks for "sk8", then "natural", then "modern_lab", and the
// first with an entry wins.
const ThemeColors& colorsFor (std::string_view id)
{
    const auto& table = state().colours;
    for (std::string_view candidate : { resolveThemeId (id), std::string_view (kNaturalId), std::string_view (kModernLabId) })
        if (const auto found = table.find (candidate); found != table.end())
            return found->second;

    static const ThemeColors defaults = defaultThemeColors();
    return defaults;
}

ThemeColors& editableColors() { return state().editable; }

std::string_view activeThemeId() { return state().activeId; }

// Copies through pairs of constant address and record field, so a new constant that mirrors one
// colour needs just one more row. Constants may share a field: pianoGap feeds both the key border
// and the separator.
void applyColorsToGlobals (const ThemeColors& c)
{
    using namespace ZIBColors;
    struct Target
    {
        juce::Colour* constant;
        juce::Colour ThemeColors::*field;
    };
    // The constants without an entry here keep their start values for good.
    static const Target targets[] {
        { &COLOR_SURFACE_DARKEST, &ThemeColors::window },
        { &COLOR_SURFACE_CARD, &ThemeColors::card },
        { &COLOR_SURFACE_ELEVATED, &ThemeColors::elevated },
        { &COLOR_SURFACE_BORDER, &ThemeColors::border },
        { &COLOR_TEXT_PRIMARY, &ThemeColors::text },
        { &COLOR_TEXT_DIM, &ThemeColors::textDim },
        { &COLOR_ACCENT_PRIMARY, &ThemeColors::accent },
        { &COLOR_ACCENT_BASS, &ThemeColors::accentBass },
        { &COLOR_ACCENT_SCALE, &ThemeColors::accentScale },
        { &COLOR_ACCENT_ALERT, &ThemeColors::accentAlert },
        { &COLOR_FRETBOARD_WOOD, &ThemeColors::fretboardBackground },
        { &COLOR_FRETBOARD_STRING, &ThemeColors::fretboardString },
        { &COLOR_FRETBOARD_FRET, &ThemeColors::fretboardFret },
        { &COLOR_FRETBOARD_LABEL, &ThemeColors::fretboardLabel },
        { &COLOR_FRETBOARD_LABEL_DIM, &ThemeColors::fretboardLabelDim },
        { &COLOR_FRETBOARD_NUT, &ThemeColors::fretboardNut },
        { &COLOR_FRETBOARD_CHORD, &ThemeColors::fretboardChord },
        { &COLOR_FRETBOARD_ROOT, &ThemeColors::fretboardRoot },
        { &COLOR_PIANO_WHITE_KEY, &ThemeColors::pianoWhiteKey },
        { &COLOR_PIANO_BLACK_KEY, &ThemeColors::pianoBlackKey },
        { &COLOR_PIANO_KEY_BORDER, &ThemeColors::pianoGap },
        { &COLOR_PIANO_SEPARATOR, &ThemeColors::pianoGap },
        { &COLOR_PIANO_HIGHLIGHT_CHORD, &ThemeColors::pianoHighlightChord },
        { &COLOR_PIANO_HIGHLIGHT_BASS, &ThemeColors::pianoHighlightBass },
        { &COLOR_PIANO_HIGHLIGHT_SCALE, &ThemeColors::pianoHighlightScale },
        { &COLOR_PIANO_SCALE_TONE, &ThemeColors::pianoScaleTone },
        { &COLOR_SCROLLBAR_BG, &ThemeColors::scrollbarBg },
        { &COLOR_SCROLLBAR_HANDLE, &ThemeColors::scrollbarHandle },
        { &COLOR_CONTROL_BORDER, &ThemeColors::controlBorder },
        { &COLOR_CHECKBOX_FILL, &ThemeColors::checkboxFill },
        { &COLOR_CHECKBOX_MARK, &ThemeColors::checkboxMark },
        { &COLOR_SLIDER_TRACK, &ThemeColors::sliderTrack },
        { &COLOR_SLIDER_FILL, &ThemeColors::sliderFill },
        { &COLOR_SLIDER_THUMB, &ThemeColors::sliderThumb },
        { &COLOR_ACTIVE_SPEAKER, &ThemeColors::chordCellPlayBar },
        { &COLOR_FRET_MARKER, &ThemeColors::fretboardMarker },
        { &COLOR_FRET_MARKER_DOUBLE, &ThemeColors::fretboardMarkerDouble },
        { &COLOR_FRETBOARD_SCALE_TONE, &ThemeColors::fretboardScaleTone },
        { &COLOR_CHORD_CELL_FILL, &ThemeColors::chordCellFill },
        { &COLOR_CHORD_CELL_OUTLINE, &ThemeColors::chordCellOutline },
        { &COLOR_CHORD_CELL_SELECTED, &ThemeColors::chordCellSelected },
        { &COLOR_CHORD_CELL_PLAY_BAR, &ThemeColors::chordCellPlayBar },
        { &COLOR_CHORD_CELL_KEYBIND_ACCENT, &ThemeColors::chordCellKeybindAccent },
        { &COLOR_CHORD_DETAILS_HEADER_BG, &ThemeColors::chordDetailsHeaderBackground },
        { &COLOR_ADSR_1, &ThemeColors::adsr1Curve },
        { &COLOR_ADSR_2, &ThemeColors::adsr2Curve },
        { &COLOR_ADSR_3, &ThemeColors::adsr3Curve },
        { &COLOR_ADSR_4, &ThemeColors::adsr4Curve },
        { &COLOR_WINDOW, &ThemeColors::window },
        { &COLOR_SURFACE, &ThemeColors::card },
        { &COLOR_SURFACE_HIGHER, &ThemeColors::elevated },
        { &COLOR_ACCENT, &ThemeColors::accent },
        { &COLOR_CONTROL_INACTIVE, &ThemeColors::controlInactive },
        { &COLOR_CONTROL_ACTIVE, &ThemeColors::controlActive },
        { &COLOR_FILTER_CURVE, &ThemeColors::filterCurve },
        { &COLOR_DISTORTION_CURVE, &ThemeColors::distortionCurve },
        { &COLOR_REVERB_CURVE, &ThemeColors::reverbCurve },
        { &COLOR_DELAY_CURVE, &ThemeColors::delayCurve },
        { &COLOR_ANALOG_DELAY_CURVE, &ThemeColors::analogDelayCurve },
        { &COLOR_CHORUS_CURVE, &ThemeColors::chorusCurve },
        { &COLOR_COMP_LOW, &ThemeColors::compLow },
        { &COLOR_COMP_MID, &ThemeColors::compMid },
        { &COLOR_COMP_HIGH, &ThemeColors::compHigh },
        { &COLOR_COMP_MONO, &ThemeColors::compMono },
        { &COLOR_KNOB_TRACK, &ThemeColors::knobTrack },
        { &COLOR_KNOB, &ThemeColors::knob },
        { &COLOR_ACCENT_ORANGE, &ThemeColors::accent },
        { &COLOR_ACCENT_GOLD, &ThemeColors::accent },
        { &COLOR_TEXT, &ThemeColors::text },
        { &COLOR_TEXT_DIMMER, &ThemeColors::textDim },
        { &COLOR_BORDER, &ThemeColors::border },
        { &COLOR_SELECTION, &ThemeColors::accent },
        { &COLOR_CHORD_BG, &ThemeColors::chordCellFill },
        { &COLOR_CHORD_BORDER, &ThemeColors::chordCellOutline },
        { &COLOR_MUTED, &ThemeColors::fretboardMuted },
        { &COLOR_OPEN, &ThemeColors::fretboardOpen },
        { &COLOR_ROOT_GOLD, &ThemeColors::fretboardChord },
        { &COLOR_ROOT_GREEN, &ThemeColors::fretboardRoot },
        { &COLOR_STRING, &ThemeColors::fretboardString },
        { &COLOR_FRET, &ThemeColors::fretboardFret },
        { &COLOR_BLACK_KEY, &ThemeColors::pianoBlackKey },
        { &COLOR_WHITE_KEY, &ThemeColors::pianoWhiteKey },
        { &COLOR_SCALE_HIGHLIGHT, &ThemeColors::pianoScaleTone },
    };
    for (const auto& t : targets)
        *t.constant = c.*(t.field);

    // These cannot be table rows: the overlays change the alpha of their colour, and the border
    // width is not a colour. withAlpha replaces the alpha rather than scaling it, so an accent at
    // 0.5 still gives a selection overlay at 0.25.
    COLOR_SELECTION_OVERLAY = c.accent.withAlpha (kSelectionOverlayAlpha);
    COLOR_HOVER_OVERLAY = c.accentScale.withAlpha (kHoverOverlayAlpha);
    COLOR_CHORD_CELL_BORDER_WIDTH = c.chordCellBorderWidth;
}

void applyActiveTheme (ThemeColourTarget* lookAndFeel) { applyRegistryColours (lookAndFeel); }

// Works in a fixed order: load if nothing is loaded, resolve the id, store the outgoing
// definition, choose, then switch id, registry and colours. The write-back has to precede
// setTheme, because afterwards the registry holds the new definition and the studio's edits are
// gone.
void setActiveTheme (std::string_view id, ThemeColourTarget* lookAndFeel)
{
    auto& s = state();
    // Loads lazily for callers that skipped initFromPrefs. After a fallback load the colour table
    // has two entries, so later calls do not try the files again.
    if (s.colours.empty() && s.definitions.empty())
        reloadThemesFromDisk();

    // Own copy: id may view the active id, which changes below.
    const std::string wanted (resolveThemeId (id));
    auto& registry = zib::ui::ThemeRegistry::instance();
    const auto& current = registry.theme();

    // Choosing the active theme again keeps whatever the theme studio changed.
    if (current.id == wanted && findDefinition (wanted) != nullptr)
    {
        // A reload may have moved the active id to the default theme while the registry kept this
        // one; setting it brings the two together.
        s.activeId = wanted;
        applyRegistryColours (lookAndFeel);
        return;
    }

    // Keep the studio's changes to the outgoing theme until the next reload.
    if (! current.id.empty())
        if (auto* stored = findDefinition (current.id))
            *stored = current;

    const zib::ui::ThemeDefinition* chosen = findDefinition (wanted);
    if (chosen == nullptr)
        chosen = findDefinition (kNaturalId);
    if (chosen == nullptr && ! s.themes.empty())
        chosen = findDefinition (s.themes.front().id);

    // Copied before the registry changes: chosen points into the table.
    const auto definition = chosen != nullptr ? *chosen : builtDefinition (wanted.empty() ? kNaturalId : wanted,
                                                                           wanted.empty() ? kNaturalId : wanted);
    // Taken from the definition, not from wanted, so after a fallback to a listed theme the id
    // names the one really shown, and a later save stores that id.
    s.activeId = definition.id;
    registry.setTheme (definition);
    applyRegistryColours (lookAndFeel);
}

void cycleActiveTheme (int delta, ThemeColourTarget* lookAndFeel)
{
    auto& s = state();
    if (s.themes.empty())
        return;

    const int n = static_cast<int> (s.themes.size());
    const auto at = std::find_if (s.themes.begin(), s.themes.end(), [&s] (const ThemeInfo& t) { return t.id == s.activeId; });
    const int i = at != s.themes.end() ? static_cast<int> (at - s.themes.begin()) : 0;
    // % keeps the sign of the dividend, hence the added n and the second %. With 5 themes at index
    // 1, delta -3 gives -2 % 5 = -2, then 3; at index 4, delta 1 gives 5 % 5 = 0.
    const int k = ((i + delta) % n + n) % n;

    // A copy: activation may reload the list.
    const std::string next = s.themes[static_cast<size_t> (k)].id;
    setActiveTheme (next, lookAndFeel);
    saveActiveThemeToPrefs();
}

// Replaces both callbacks together; an empty Persistence turns loading and saving off. It has to
// run before initFromPrefs for stored choices to be read.
void setPersistence (Persistence persistence)
{
    state().persistence.load = std::move (persistence.load);
    state().persistence.save = std::move (persistence.save);
}

void initFromPrefs (ThemeColourTarget* lookAndFeel)
{
    reloadThemesFromDisk();
    const auto& load = state().persistence.load;

    std::string theme = kNaturalId;
    if (load)
        if (auto stored = load (kThemeKey); stored && ! stored->empty())
            theme = *stored;
    setActiveTheme (theme, lookAndFeel);

    // Assigned directly, since setAppFont would write the value just read back to the preferences.
    if (load)
        if (auto font = load (kFontKey); font && ! font->empty())
            ZIBColors::FONT_NAME_UI = *font;
}

std::string_view appFont() { return ZIBColors::FONT_NAME_UI; }

void setAppFont (std::string_view name)
{
    // The new string is built before the old one is overwritten, so a view obtained from appFont
    // may be passed in.
    ZIBColors::FONT_NAME_UI = std::string (name);
    if (const auto& save = state().persistence.save)
        save (kFontKey, ZIBColors::FONT_NAME_UI);
}

void saveActiveThemeToPrefs()
{
    if (const auto& save = state().persistence.save)
        save (kThemeKey, state().activeId);
}

std::string_view themeDisplayName (std::string_view id)
{
    const auto mapped = resolveThemeId (id);
    for (const auto& t : state().themes)
        if (t.id == mapped)
            return t.name;
    return id;
}

// Merges one theme into the user file: read it, replace or add this theme's colours, list entry
// and definition, then write everything back. The in-memory list and definition table are not
// touched, so a new id shows up in allThemes only after a reload.
bool exportThemeToJson (const std::string& id, const ThemeColors& colours)
{
    auto& s = state();
    const auto target = ZibThemeJson::userThemesFile();

    auto record = ZibThemeJson::loadFromFile (target);
    // An existing file that does not read would be replaced by this one theme.
    if (! record && target.existsAsFile() && target.getSize() > 0)
        return false;
    if (! record)
        record.emplace();

    // Comes after the early return, so a refused export leaves the colour table as it was.
    s.colours.insert_or_assign (id, colours);
    record->colors.insert_or_assign (id, colours);

    ThemeInfo info { id, id, {}, {} };
    for (const auto& t : s.themes)
        if (t.id == id)
        {
            info = t;
            break;
        }

    auto& themes = record->themes;
    if (auto entry = std::find_if (themes.begin(), themes.end(), [&id] (const ThemeInfo& t) { return t.id == id; });
        entry != themes.end())
    {
        // Updating in place keeps the theme's position in the file's list and avoids a second
        // entry with the same id.
        entry->name = info.name;
        entry->description = info.description;
        entry->inspiration = info.inspiration;
    }
    else
    {
        themes.push_back (info);
    }
    record->version = ZibThemeJson::kWrittenVersion;

    zib::ui::ThemeDefinition definition;
    // The registry comes first because its copy holds studio edits that reach the table only when
    // another theme is activated.
    if (const auto& active = zib::ui::ThemeRegistry::instance().theme(); active.id == id)
        definition = active;
    else if (const auto* stored = findDefinition (id))
        definition = *stored;
    else
    {
        // builtDefinition sets just id, name and palette, so the assignments have to be added here
        // for a theme that has no definition to start from.
        definition = builtDefinition (id, info.name);
        definition.assignments = zib::ui::defaultThemeAssignments();
    }
    if (definition.name.empty())
        definition.name = info.name;

    record->definitions.insert_or_assign (id, std::move (definition));
    return ZibThemeJson::saveToFile (*record, target);
}
} // namespace ZibDesign
