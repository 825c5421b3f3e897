/*
 * Holds one constant table of colour tokens and answers lookups from it. Each row ties an id to a
 * label, a group and a default assignment, and the row's position is the number that stands for
 * the token elsewhere. Three structures are derived from the table: a catalogue without
 * assignments, an id index sorted for searching, and a map of the defaults. A lookup by id goes
 * through the sorted index to a position and from there back to the table, so the rows need not be
 * in alphabetical order. Nothing changes once built, so the derived structures are shared by
 * reference.
 */
#include "ui/theme/ThemeTokens.h"

#include <algorithm>
#include <utility>

namespace zib::ui
{
namespace
{
// One line of the table, filled by position from the braces in kRows: swapping the two text fields
// here would still compile and would exchange ids and labels. The table's size is fixed by
// kTokenCount, so the two change together. A row too many fails to compile, but a row too few
// compiles and leaves a value-initialised row at the end.
struct TokenRow
{
    // Views a string literal, so it stays valid for the life of the program and can be copied into
    // the catalogue and the index without owning anything. It must be unique: a search returns a
    // single position, and the defaults map keeps only the first of two equal ids.
    std::string_view id;
    // Text for display, not a key, and its numbering can differ from the id's: "series.0" is
    // labelled "Series 1".
    std::string_view label;
    // Index of the token's group, 0 to 9. The rows keep each group together, in rising order.
    int group;
    // Palette slot, variant and alpha, in that order. For "shadow", { 0, dark, 0.55f } means the
    // dark variant of the window slot with an alpha of 0.55.
    TokenAssignment assignment;
};

// The catalogue and its default assignments, in catalogue order. Slots refer to
// the default palette: 0 Window, 1 Card, 2 Elevated, 3 Border, 4 Ink, 5 Ink Dim,
// 6 Accent Major, 7 Accent Minor, 8 Accent Warm, 9 Accent Cool, 10 Success,
// 11 Warning, 12 Danger, 13 Info, 14 Violet, 15 Magenta.
constexpr std::array<TokenRow, kTokenCount> kRows { {
    { "surface.window", "Window", 0, { 0, PaletteVariant::base, 1.0f } },
    { "surface.card", "Card", 0, { 1, PaletteVariant::base, 1.0f } },
    { "surface.elevated", "Elevated", 0, { 2, PaletteVariant::base, 1.0f } },
    { "surface.sunken", "Sunken", 0, { 0, PaletteVariant::dark, 1.0f } },
    { "surface.overlay", "Overlay scrim", 0, { 0, PaletteVariant::base, 0.72f } },
    { "border.default", "Border", 0, { 3, PaletteVariant::base, 1.0f } },
    { "border.strong", "Border strong", 0, { 3, PaletteVariant::light, 1.0f } },
    { "divider", "Divider", 0, { 3, PaletteVariant::dark, 1.0f } },
    { "shadow", "Shadow", 0, { 0, PaletteVariant::dark, 0.55f } },
    { "text.primary", "Text", 1, { 4, PaletteVariant::base, 1.0f } },
    { "text.secondary", "Text secondary", 1, { 4, PaletteVariant::dark, 1.0f } },
    { "text.dim", "Text dim", 1, { 5, PaletteVariant::base, 1.0f } },
    { "text.disabled", "Text disabled", 1, { 5, PaletteVariant::dark, 1.0f } },
    { "text.onAccent", "Text on accent", 1, { 0, PaletteVariant::base, 1.0f } },
    { "text.onActive", "Text on active", 1, { 0, PaletteVariant::base, 1.0f } },
    { "text.link", "Link", 1, { 6, PaletteVariant::base, 1.0f } },
    { "accent.major", "Accent", 2, { 6, PaletteVariant::base, 1.0f } },
    { "accent.majorHover", "Accent hover", 2, { 6, PaletteVariant::light, 1.0f } },
    { "accent.majorPressed", "Accent pressed", 2, { 6, PaletteVariant::dark, 1.0f } },
    { "accent.majorSubtle", "Accent subtle", 2, { 6, PaletteVariant::base, 0.22f } },
    { "accent.minor", "Accent minor", 2, { 7, PaletteVariant::base, 1.0f } },
    { "accent.minorHover", "Accent minor hover", 2, { 7, PaletteVariant::light, 1.0f } },
    { "accent.minorPressed", "Accent minor pressed", 2, { 7, PaletteVariant::dark, 1.0f } },
    { "accent.minorSubtle", "Accent minor subtle", 2, { 7, PaletteVariant::base, 0.22f } },
    { "accent.neutral", "Accent neutral", 2, { 3, PaletteVariant::base, 1.0f } },
    { "accent.neutralHover", "Accent neutral hover", 2, { 3, PaletteVariant::light, 1.0f } },
    { "accent.neutralPressed", "Accent neutral pressed", 2, { 3, PaletteVariant::dark, 1.0f } },
    { "accent.neutralSubtle", "Accent neutral subtle", 2, { 3, PaletteVariant::base, 0.22f } },
    { "control.background", "Control background", 3, { 2, PaletteVariant::base, 1.0f } },
    { "control.border", "Control border", 3, { 3, PaletteVariant::base, 1.0f } },
    { "control.active", "Control active", 3, { 6, PaletteVariant::base, 1.0f } },
    { "control.disabled", "Control disabled", 3, { 1, PaletteVariant::base, 1.0f } },
    { "control.focus", "Control focus", 3, { 6, PaletteVariant::base, 1.0f } },
    { "slider.track", "Slider track", 3, { 0, PaletteVariant::base, 1.0f } },
    { "slider.fill", "Slider fill", 3, { 6, PaletteVariant::base, 1.0f } },
    { "slider.thumb", "Slider thumb", 3, { 6, PaletteVariant::light, 1.0f } },
    { "knob.fill", "Knob fill", 3, { 6, PaletteVariant::base, 1.0f } },
    { "knob.arc", "Knob arc", 3, { 6, PaletteVariant::base, 1.0f } },
    { "toggle.on", "Toggle on", 3, { 6, PaletteVariant::base, 1.0f } },
    { "toggle.off", "Toggle off", 3, { 2, PaletteVariant::base, 1.0f } },
    { "combo.background", "Combo background", 3, { 2, PaletteVariant::base, 1.0f } },
    { "combo.backgroundActive", "Combo background active", 3, { 6, PaletteVariant::base, 1.0f } },
    { "textEditor.background", "Text editor background", 3, { 2, PaletteVariant::base, 1.0f } },
    { "textEditor.outline", "Text editor outline", 3, { 3, PaletteVariant::base, 1.0f } },
    { "textEditor.backgroundActive", "Text editor background active", 3, { 6, PaletteVariant::base, 1.0f } },
    { "scrollbar.thumb", "Scrollbar thumb", 3, { 3, PaletteVariant::light, 1.0f } },
    { "status.success", "Success", 4, { 10, PaletteVariant::base, 1.0f } },
    { "status.warning", "Warning", 4, { 11, PaletteVariant::base, 1.0f } },
    { "status.danger", "Danger", 4, { 12, PaletteVariant::base, 1.0f } },
    { "status.info", "Info", 4, { 13, PaletteVariant::base, 1.0f } },
    { "graph.grid", "Graph grid", 5, { 3, PaletteVariant::dark, 1.0f } },
    { "graph.curve", "Graph curve", 5, { 6, PaletteVariant::base, 1.0f } },
    { "filter.curve", "Filter curve", 5, { 6, PaletteVariant::base, 1.0f } },
    { "distortion.curve", "Distortion curve", 5, { 6, PaletteVariant::base, 1.0f } },
    { "reverb.curve", "Reverb curve", 5, { 14, PaletteVariant::base, 1.0f } },
    { "delay.curve", "Delay curve", 5, { 9, PaletteVariant::base, 1.0f } },
    { "analogDelay.curve", "Analog delay curve", 5, { 8, PaletteVariant::base, 1.0f } },
    { "chorus.curve", "Chorus curve", 5, { 13, PaletteVariant::base, 1.0f } },
    { "comp.low", "Comp low band", 5, { 14, PaletteVariant::base, 1.0f } },
    { "comp.mid", "Comp mid band", 5, { 9, PaletteVariant::base, 1.0f } },
    { "comp.high", "Comp high band", 5, { 2, PaletteVariant::base, 1.0f } },
    { "comp.mono", "Comp bass mono", 5, { 13, PaletteVariant::base, 1.0f } },
    { "envelope.1", "Envelope 1", 5, { 6, PaletteVariant::base, 1.0f } },
    { "envelope.2", "Envelope 2", 5, { 7, PaletteVariant::base, 1.0f } },
    { "envelope.3", "Envelope 3", 5, { 10, PaletteVariant::base, 1.0f } },
    { "envelope.4", "Envelope 4", 5, { 12, PaletteVariant::base, 1.0f } },
    { "meter", "Meter", 5, { 10, PaletteVariant::base, 1.0f } },
    { "playhead", "Playhead", 5, { 6, PaletteVariant::base, 1.0f } },
    { "piano.white", "Piano white key", 6, { 4, PaletteVariant::light, 1.0f } },
    { "piano.black", "Piano black key", 6, { 0, PaletteVariant::base, 1.0f } },
    { "piano.highlight", "Piano highlight", 6, { 6, PaletteVariant::base, 1.0f } },
    { "fretboard.wood", "Fretboard wood", 6, { 8, PaletteVariant::dark, 1.0f } },
    { "fretboard.wire", "Fretboard fret wire", 6, { 3, PaletteVariant::base, 1.0f } },
    { "fretboard.string", "Fretboard string", 6, { 8, PaletteVariant::light, 1.0f } },
    { "fretboard.marker", "Fretboard marker", 6, { 3, PaletteVariant::light, 1.0f } },
    { "fretboard.scaleDot", "Fretboard scale dot", 6, { 13, PaletteVariant::base, 1.0f } },
    { "fretboard.scaleDotRoot", "Fretboard root dot", 6, { 13, PaletteVariant::base, 1.0f } },
    { "note.active", "Active note", 6, { 6, PaletteVariant::base, 1.0f } },
    { "chord.cell", "Chord cell", 6, { 1, PaletteVariant::base, 1.0f } },
    { "chord.cellActive", "Chord cell active", 6, { 6, PaletteVariant::base, 1.0f } },
    { "harmony.tonic", "Harmony tonic", 6, { 9, PaletteVariant::base, 1.0f } },
    { "harmony.predominant", "Harmony predominant", 6, { 11, PaletteVariant::base, 1.0f } },
    { "harmony.dominant", "Harmony dominant", 6, { 12, PaletteVariant::base, 1.0f } },
    { "harmony.outside", "Harmony outside key", 6, { 14, PaletteVariant::base, 1.0f } },
    { "harmony.mediant", "Harmony mediant", 6, { 13, PaletteVariant::base, 1.0f } },
    { "harmony.smooth", "Harmony smooth motion", 6, { 9, PaletteVariant::light, 1.0f } },
    { "cell.idle", "Step cell idle", 7, { 1, PaletteVariant::base, 1.0f } },
    { "cell.beat", "Step cell beat", 7, { 6, PaletteVariant::base, 1.0f } },
    { "cell.active", "Step cell active", 7, { 6, PaletteVariant::light, 1.0f } },
    { "cell.hover", "Step cell hover", 7, { 2, PaletteVariant::base, 1.0f } },
    { "pad.idle", "Pad idle", 7, { 1, PaletteVariant::base, 1.0f } },
    { "pad.active", "Pad active", 7, { 6, PaletteVariant::base, 1.0f } },
    { "pad.triggered", "Pad triggered", 7, { 6, PaletteVariant::light, 1.0f } },
    { "pad.muted", "Pad muted", 7, { 12, PaletteVariant::base, 1.0f } },
    { "pad.solo", "Pad solo", 7, { 11, PaletteVariant::base, 1.0f } },
    { "mixer.channel", "Mixer channel", 7, { 1, PaletteVariant::base, 1.0f } },
    { "mixer.strip", "Mixer strip", 7, { 2, PaletteVariant::base, 1.0f } },
    { "mixer.fader", "Mixer fader", 7, { 6, PaletteVariant::base, 1.0f } },
    { "series.0", "Series 1", 8, { 6, PaletteVariant::base, 1.0f } },
    { "series.1", "Series 2", 8, { 7, PaletteVariant::base, 1.0f } },
    { "series.2", "Series 3", 8, { 9, PaletteVariant::base, 1.0f } },
    { "series.3", "Series 4", 8, { 14, PaletteVariant::base, 1.0f } },
    { "series.4", "Series 5", 8, { 15, PaletteVariant::base, 1.0f } },
    { "series.5", "Series 6", 8, { 8, PaletteVariant::base, 1.0f } },
    { "series.6", "Series 7", 8, { 12, PaletteVariant::base, 1.0f } },
    { "series.7", "Series 8", 8, { 10, PaletteVariant::base, 1.0f } },
    { "mod.env.1", "ADSR 1", 9, { 15, PaletteVariant::base, 1.0f } },
    { "mod.env.2", "ADSR 2", 9, { 12, PaletteVariant::base, 1.0f } },
    { "mod.env.3", "ADSR 3", 9, { 10, PaletteVariant::base, 1.0f } },
    { "mod.env.4", "ADSR 4", 9, { 12, PaletteVariant::light, 1.0f } },
    { "mod.lfo.1", "LFO A", 9, { 6, PaletteVariant::dark, 1.0f } },
    { "mod.lfo.2", "LFO B", 9, { 10, PaletteVariant::light, 1.0f } },
} };

using IdIndex = std::array<std::pair<std::string_view, int>, kTokenCount>;

// Catalogue ids sorted byte-wise for binary search: lookups by a caller's
// std::string_view then allocate nothing.
const IdIndex& sortedIds()
{
    // Built by the first lookup and only read afterwards; the language makes that first
    // initialisation thread-safe. It is a fixed-size array, so even the first call takes no heap
    // memory, which the promise of tokenIndex never to allocate relies on.
    static const IdIndex index = [] {
        IdIndex built {};
        // Stores the catalogue position beside each id now, because the sort below moves the
        // entries away from it.
        for (int i = 0; i < kTokenCount; ++i)
            built[static_cast<std::size_t> (i)] = { kRows[static_cast<std::size_t> (i)].id, i };
        // Pairs compare by id first and by position only between equal ids, so with unique ids the
        // position has no say in the order. "accent.major" ends up first and still carries 16, its
        // place in the catalogue.
        std::sort (built.begin(), built.end());
        return built;
    }();
    return index;
}
} // namespace

// Copies id, label and group out of the table and leaves the assignment behind. Entry i here is
// row i there, so a position from tokenIndex is valid in both.
const std::array<TokenInfo, kTokenCount>& tokenCatalogue()
{
    // Worked out at compile time, so the first call costs no more than later ones. Static storage
    // keeps the returned reference valid after the function ends.
    static constexpr std::array<TokenInfo, kTokenCount> catalogue = [] {
        std::array<TokenInfo, kTokenCount> built {};
        for (std::size_t i = 0; i < built.size(); ++i)
            built[i] = { kRows[i].id, kRows[i].label, kRows[i].group };
        return built;
    }();
    return catalogue;
}

// A binary search, about seven comparisons for 112 ids, that ends in the position stored beside
// the match. "text.primary" gives 9, because the nine rows of group 0 precede it. The result is an
// index into the catalogue and kRows, not into the sorted array.
int tokenIndex (std::string_view id) noexcept
{
    const auto& index = sortedIds();
    // Compares an entry's id with the bare key, so no pair has to be made for the search. Its
    // order must agree with the sort in sortedIds; both compare string views byte by byte. If only
    // one of them changed, say to ignore case, ids that are in the table could be missed.
    const auto found = std::lower_bound (index.begin(), index.end(), id, [] (const auto& entry, std::string_view key) {
        return entry.first < key;
    });
    // lower_bound finds the first id not less than the key, which need not be a match, so both
    // tests are needed, and the end test comes first because the end cannot be dereferenced.
    // "series.9" lands on "shadow" and "zzz" on the end; both give -1.
    return found != index.end() && found->first == id ? found->second : -1;
}

// The same defaults in the map type that a theme uses for its own assignments. It iterates in id
// order, not catalogue order, and its first call allocates the strings and nodes, unlike the
// lookups by id.
const TokenAssignments& defaultThemeAssignments()
{
    static const TokenAssignments assignments = [] {
        TokenAssignments built;
        // The map owns its keys, so each viewed id is copied into a string.
        for (const auto& row : kRows)
            built.emplace (std::string (row.id), row.assignment);
        return built;
    }();
    return assignments;
}

// Reads the table through tokenIndex and not through the defaults map, so a call neither builds
// that map nor allocates.
TokenAssignment defaultAssignment (std::string_view id) noexcept
{
    const int index = tokenIndex (id);
    // The sign is tested before the cast, since -1 as a size_t would index far past the table. An
    // unknown id gets slot -1, which no row uses, so a caller can tell it from a real default;
    // "surface.overlay" gets slot 0, base, 0.72.
    return index < 0 ? TokenAssignment {} : kRows[static_cast<std::size_t> (index)].assignment;
}
} // namespace zib::ui
