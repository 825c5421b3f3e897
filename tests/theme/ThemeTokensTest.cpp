/*
 * Holds the token catalogue, its default assignments and the resolved colours against a table
 * written out by hand. The table names palette slots by their text; a helper looks the names up in
 * the default palette, which turns a row into the assignment it stands for. The catalogue tests
 * only read, while the two resolution tests set a theme on the process-wide registry and leave it
 * there, so later code in the same process sees it. The first of those uses the default palette,
 * the second a palette with unmistakable colours, which shows where a colour was taken from.
 */
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zib::ui;

namespace
{
// The catalogue as the theme studio and theme files know it: id, label,
// group, and the default assignment with its slot named, not numbered, so a
// slot number that points at the wrong colour shows up.
struct Row
{
    // Matched exactly, including case. The views point at string literals, so they stay valid for
    // the whole run.
    std::string_view id;
    std::string_view label;
    // Groups are numbered from 0 to 9 in this table, and the number of different values has to
    // equal kTokenGroupCount.
    int group;
    // Must be spelt exactly like a slot name of the default palette; any other text makes
    // slotNamed return -1.
    std::string_view slotName;
    PaletteVariant variant;
    // Opacity from 0 to 1, applied to the chosen shade. Most rows are opaque; the scrim, the
    // shadow and the subtle accents are not.
    float alpha;
};

// The order is part of what is tested: row i must be catalogue entry i, and tokenIndex must return
// i for it. A token added to the catalogue therefore needs its row at the same position here, and
// a moved token needs its row moved too. Labels of the series count from 1 while their ids count
// from 0, so "series.0" is "Series 1".
const Row kCatalogue[] {
    { "surface.window", "Window", 0, "Window", PaletteVariant::base, 1.0f },
    { "surface.card", "Card", 0, "Card", PaletteVariant::base, 1.0f },
    { "surface.elevated", "Elevated", 0, "Elevated", PaletteVariant::base, 1.0f },
    { "surface.sunken", "Sunken", 0, "Window", PaletteVariant::dark, 1.0f },
    { "surface.overlay", "Overlay scrim", 0, "Window", PaletteVariant::base, 0.72f },
    { "border.default", "Border", 0, "Border", PaletteVariant::base, 1.0f },
    { "border.strong", "Border strong", 0, "Border", PaletteVariant::light, 1.0f },
    { "divider", "Divider", 0, "Border", PaletteVariant::dark, 1.0f },
    { "shadow", "Shadow", 0, "Window", PaletteVariant::dark, 0.55f },
    { "text.primary", "Text", 1, "Ink", PaletteVariant::base, 1.0f },
    { "text.secondary", "Text secondary", 1, "Ink", PaletteVariant::dark, 1.0f },
    { "text.dim", "Text dim", 1, "Ink Dim", PaletteVariant::base, 1.0f },
    { "text.disabled", "Text disabled", 1, "Ink Dim", PaletteVariant::dark, 1.0f },
    { "text.onAccent", "Text on accent", 1, "Window", PaletteVariant::base, 1.0f },
    { "text.onActive", "Text on active", 1, "Window", PaletteVariant::base, 1.0f },
    { "text.link", "Link", 1, "Accent Major", PaletteVariant::base, 1.0f },
    { "accent.major", "Accent", 2, "Accent Major", PaletteVariant::base, 1.0f },
    { "accent.majorHover", "Accent hover", 2, "Accent Major", PaletteVariant::light, 1.0f },
    { "accent.majorPressed", "Accent pressed", 2, "Accent Major", PaletteVariant::dark, 1.0f },
    { "accent.majorSubtle", "Accent subtle", 2, "Accent Major", PaletteVariant::base, 0.22f },
    { "accent.minor", "Accent minor", 2, "Accent Minor", PaletteVariant::base, 1.0f },
    { "accent.minorHover", "Accent minor hover", 2, "Accent Minor", PaletteVariant::light, 1.0f },
    { "accent.minorPressed", "Accent minor pressed", 2, "Accent Minor", PaletteVariant::dark, 1.0f },
    { "accent.minorSubtle", "Accent minor subtle", 2, "Accent Minor", PaletteVariant::base, 0.22f },
    { "accent.neutral", "Accent neutral", 2, "Border", PaletteVariant::base, 1.0f },
    { "accent.neutralHover", "Accent neutral hover", 2, "Border", PaletteVariant::light, 1.0f },
    { "accent.neutralPressed", "Accent neutral pressed", 2, "Border", PaletteVariant::dark, 1.0f },
    { "accent.neutralSubtle", "Accent neutral subtle", 2, "Border", PaletteVariant::base, 0.22f },
    { "control.background", "Control background", 3, "Elevated", PaletteVariant::base, 1.0f },
    { "control.border", "Control border", 3, "Border", PaletteVariant::base, 1.0f },
    { "control.active", "Control active", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "control.disabled", "Control disabled", 3, "Card", PaletteVariant::base, 1.0f },
    { "control.focus", "Control focus", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "slider.track", "Slider track", 3, "Window", PaletteVariant::base, 1.0f },
    { "slider.fill", "Slider fill", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "slider.thumb", "Slider thumb", 3, "Accent Major", PaletteVariant::light, 1.0f },
    { "knob.fill", "Knob fill", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "knob.arc", "Knob arc", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "toggle.on", "Toggle on", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "toggle.off", "Toggle off", 3, "Elevated", PaletteVariant::base, 1.0f },
    { "combo.background", "Combo background", 3, "Elevated", PaletteVariant::base, 1.0f },
    { "combo.backgroundActive", "Combo background active", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "textEditor.background", "Text editor background", 3, "Elevated", PaletteVariant::base, 1.0f },
    { "textEditor.outline", "Text editor outline", 3, "Border", PaletteVariant::base, 1.0f },
    { "textEditor.backgroundActive", "Text editor background active", 3, "Accent Major", PaletteVariant::base, 1.0f },
    { "scrollbar.thumb", "Scrollbar thumb", 3, "Border", PaletteVariant::light, 1.0f },
    { "status.success", "Success", 4, "Success", PaletteVariant::base, 1.0f },
    { "status.warning", "Warning", 4, "Warning", PaletteVariant::base, 1.0f },
    { "status.danger", "Danger", 4, "Danger", PaletteVariant::base, 1.0f },
    { "status.info", "Info", 4, "Info", PaletteVariant::base, 1.0f },
    { "graph.grid", "Graph grid", 5, "Border", PaletteVariant::dark, 1.0f },
    { "graph.curve", "Graph curve", 5, "Accent Major", PaletteVariant::base, 1.0f },
    { "filter.curve", "Filter curve", 5, "Accent Major", PaletteVariant::base, 1.0f },
    { "distortion.curve", "Distortion curve", 5, "Accent Major", PaletteVariant::base, 1.0f },
    { "reverb.curve", "Reverb curve", 5, "Violet", PaletteVariant::base, 1.0f },
    { "delay.curve", "Delay curve", 5, "Accent Cool", PaletteVariant::base, 1.0f },
    { "analogDelay.curve", "Analog delay curve", 5, "Accent Warm", PaletteVariant::base, 1.0f },
    { "chorus.curve", "Chorus curve", 5, "Info", PaletteVariant::base, 1.0f },
    { "comp.low", "Comp low band", 5, "Violet", PaletteVariant::base, 1.0f },
    { "comp.mid", "Comp mid band", 5, "Accent Cool", PaletteVariant::base, 1.0f },
    { "comp.high", "Comp high band", 5, "Elevated", PaletteVariant::base, 1.0f },
    { "comp.mono", "Comp bass mono", 5, "Info", PaletteVariant::base, 1.0f },
    { "envelope.1", "Envelope 1", 5, "Accent Major", PaletteVariant::base, 1.0f },
    { "envelope.2", "Envelope 2", 5, "Accent Minor", PaletteVariant::base, 1.0f },
    { "envelope.3", "Envelope 3", 5, "Success", PaletteVariant::base, 1.0f },
    { "envelope.4", "Envelope 4", 5, "Danger", PaletteVariant::base, 1.0f },
    { "meter", "Meter", 5, "Success", PaletteVariant::base, 1.0f },
    { "playhead", "Playhead", 5, "Accent Major", PaletteVariant::base, 1.0f },
    { "piano.white", "Piano white key", 6, "Ink", PaletteVariant::light, 1.0f },
    { "piano.black", "Piano black key", 6, "Window", PaletteVariant::base, 1.0f },
    { "piano.highlight", "Piano highlight", 6, "Accent Major", PaletteVariant::base, 1.0f },
    { "fretboard.wood", "Fretboard wood", 6, "Accent Warm", PaletteVariant::dark, 1.0f },
    { "fretboard.wire", "Fretboard fret wire", 6, "Border", PaletteVariant::base, 1.0f },
    { "fretboard.string", "Fretboard string", 6, "Accent Warm", PaletteVariant::light, 1.0f },
    { "fretboard.marker", "Fretboard marker", 6, "Border", PaletteVariant::light, 1.0f },
    { "fretboard.scaleDot", "Fretboard scale dot", 6, "Info", PaletteVariant::base, 1.0f },
    { "fretboard.scaleDotRoot", "Fretboard root dot", 6, "Info", PaletteVariant::base, 1.0f },
    { "note.active", "Active note", 6, "Accent Major", PaletteVariant::base, 1.0f },
    { "chord.cell", "Chord cell", 6, "Card", PaletteVariant::base, 1.0f },
    { "chord.cellActive", "Chord cell active", 6, "Accent Major", PaletteVariant::base, 1.0f },
    { "harmony.tonic", "Harmony tonic", 6, "Accent Cool", PaletteVariant::base, 1.0f },
    { "harmony.predominant", "Harmony predominant", 6, "Warning", PaletteVariant::base, 1.0f },
    { "harmony.dominant", "Harmony dominant", 6, "Danger", PaletteVariant::base, 1.0f },
    { "harmony.outside", "Harmony outside key", 6, "Violet", PaletteVariant::base, 1.0f },
    { "harmony.mediant", "Harmony mediant", 6, "Info", PaletteVariant::base, 1.0f },
    { "harmony.smooth", "Harmony smooth motion", 6, "Accent Cool", PaletteVariant::light, 1.0f },
    { "cell.idle", "Step cell idle", 7, "Card", PaletteVariant::base, 1.0f },
    { "cell.beat", "Step cell beat", 7, "Accent Major", PaletteVariant::base, 1.0f },
    { "cell.active", "Step cell active", 7, "Accent Major", PaletteVariant::light, 1.0f },
    { "cell.hover", "Step cell hover", 7, "Elevated", PaletteVariant::base, 1.0f },
    { "pad.idle", "Pad idle", 7, "Card", PaletteVariant::base, 1.0f },
    { "pad.active", "Pad active", 7, "Accent Major", PaletteVariant::base, 1.0f },
    { "pad.triggered", "Pad triggered", 7, "Accent Major", PaletteVariant::light, 1.0f },
    { "pad.muted", "Pad muted", 7, "Danger", PaletteVariant::base, 1.0f },
    { "pad.solo", "Pad solo", 7, "Warning", PaletteVariant::base, 1.0f },
    { "mixer.channel", "Mixer channel", 7, "Card", PaletteVariant::base, 1.0f },
    { "mixer.strip", "Mixer strip", 7, "Elevated", PaletteVariant::base, 1.0f },
    { "mixer.fader", "Mixer fader", 7, "Accent Major", PaletteVariant::base, 1.0f },
    { "series.0", "Series 1", 8, "Accent Major", PaletteVariant::base, 1.0f },
    { "series.1", "Series 2", 8, "Accent Minor", PaletteVariant::base, 1.0f },
    { "series.2", "Series 3", 8, "Accent Cool", PaletteVariant::base, 1.0f },
    { "series.3", "Series 4", 8, "Violet", PaletteVariant::base, 1.0f },
    { "series.4", "Series 5", 8, "Magenta", PaletteVariant::base, 1.0f },
    { "series.5", "Series 6", 8, "Accent Warm", PaletteVariant::base, 1.0f },
    { "series.6", "Series 7", 8, "Danger", PaletteVariant::base, 1.0f },
    { "series.7", "Series 8", 8, "Success", PaletteVariant::base, 1.0f },
    { "mod.env.1", "ADSR 1", 9, "Magenta", PaletteVariant::base, 1.0f },
    { "mod.env.2", "ADSR 2", 9, "Danger", PaletteVariant::base, 1.0f },
    { "mod.env.3", "ADSR 3", 9, "Success", PaletteVariant::base, 1.0f },
    { "mod.env.4", "ADSR 4", 9, "Danger", PaletteVariant::light, 1.0f },
    { "mod.lfo.1", "LFO A", 9, "Accent Major", PaletteVariant::dark, 1.0f },
    { "mod.lfo.2", "LFO B", 9, "Success", PaletteVariant::light, 1.0f },
};

// Searches the default palette from slot 0 and returns the first slot with that name, so "Accent
// Major" gives 6. An unknown name gives -1, which is also the value for "no slot" in an
// assignment, so callers have to rule it out before using the result as an index.
int slotNamed (std::string_view name)
{
    // Always the default palette, even when the test at hand works with another one: the names in
    // the table belong to the default slots, and only the resulting number is carried over.
    const auto palette = defaultThemePalette();
    for (int i = 0; i < kPaletteSlotCount; ++i)
        if (palette[static_cast<std::size_t> (i)].name == name)
            return i;
    return -1;
}

// Turns a row into the assignment the catalogue should hold. The "knob.arc" row, for example,
// becomes slot 6, base variant, alpha 1. A misspelt slot name comes through as slot -1.
TokenAssignment expectedAssignment (const Row& row)
{
    return { slotNamed (row.slotName), row.variant, row.alpha };
}

// Eight digits with alpha first, so a wrong opacity shows up in the comparison just as a wrong
// colour does.
std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// Every slot gets its own three shades, unlike any default colour.
ThemePalette distinctPalette()
{
    ThemePalette palette;
    for (int i = 0; i < kPaletteSlotCount; ++i)
    {
        // Red identifies the slot, while green and blue identify the shade. Slot 3 gets red 45 in
        // all three shades and slot 6 gets red 90. The product fits into a byte up to slot 17,
        // where it reaches 255; beyond that it would wrap and slots could share colours again.
        const auto step = static_cast<juce::uint8> (i * 15);
        palette[static_cast<std::size_t> (i)] = { "S" + std::to_string (i),
                                                  juce::Colour (step, 10, 20),
                                                  juce::Colour (step, 110, 120),
                                                  juce::Colour (step, 210, 220) };
    }
    return palette;
}
} // namespace

// Compares the catalogue and the registry's token list with the table position by position, then
// checks that ids are unique and that the groups are complete.
TEST (TokenCatalogue, HoldsEveryRowInOrderWithLabelAndGroup)
{
    // Has to stop the test on a mismatch: the loop below runs to kTokenCount and would read past
    // the end of a shorter table.
    ASSERT_EQ (std::size (kCatalogue), static_cast<std::size_t> (kTokenCount));
    const auto& catalogue = tokenCatalogue();
    const auto& info = ThemeRegistry::tokenInfo();
    // Checked before the loop for the same reason, as the registry's list is indexed with the same
    // counter.
    ASSERT_EQ (info.size(), static_cast<std::size_t> (kTokenCount));

    // Sets drop duplicates, so their sizes after the loop give the number of different ids and
    // groups.
    std::set<std::string_view> ids;
    std::set<int> groups;
    for (int i = 0; i < kTokenCount; ++i)
    {
        const auto& row = kCatalogue[i];
        const auto& entry = catalogue[static_cast<std::size_t> (i)];
        EXPECT_EQ (entry.id, row.id) << i;
        EXPECT_EQ (entry.label, row.label) << row.id;
        EXPECT_EQ (entry.group, row.group) << row.id;
        EXPECT_EQ (info[static_cast<std::size_t> (i)].id, row.id);
        // The index of an id is its position in the catalogue, so reordering tokens changes the
        // index as well.
        EXPECT_EQ (tokenIndex (row.id), i) << row.id;
        EXPECT_TRUE (ThemeRegistry::isKnownToken (row.id)) << row.id;
        ids.insert (entry.id);
        groups.insert (entry.group);
    }
    // A repeated id would leave the set smaller than the number of tokens.
    EXPECT_EQ (ids.size(), static_cast<std::size_t> (kTokenCount)) << "ids must be unique";
    // Fails when a group has no token left, or when a token uses a group number beyond the known
    // ones and so raises the count.
    EXPECT_EQ (groups.size(), static_cast<std::size_t> (kTokenGroupCount));
}

// The defaults can be reached through the free function, the registry's static function and the
// complete map. All three have to agree with the table.
TEST (TokenCatalogue, DefaultAssignmentsMatchTheirSlotNames)
{
    const auto& defaults = defaultThemeAssignments();
    // Together with the lookups below, the equal size shows that the map has no entries besides
    // those of the table.
    EXPECT_EQ (defaults.size(), static_cast<std::size_t> (kTokenCount));
    for (const auto& row : kCatalogue)
    {
        const auto expected = expectedAssignment (row);
        // Stops at a slot name the default palette lacks. Otherwise the mismatch would be reported
        // as a wrong assignment, with the misspelt name nowhere in the message.
        ASSERT_GE (expected.slot, 0) << row.slotName;
        EXPECT_EQ (defaultAssignment (row.id), expected) << row.id;
        EXPECT_EQ (ThemeRegistry::defaultAssignmentFor (row.id), expected) << row.id;
        const auto found = defaults.find (row.id);
        // Ends the test when the entry is missing, because the next line dereferences the iterator
        // and the end iterator must not be dereferenced.
        ASSERT_NE (found, defaults.end()) << row.id;
        EXPECT_EQ (found->second, expected) << row.id;
    }
}

TEST (TokenCatalogue, IdsOutsideTheCatalogueAreUnknown)
{
    // Near misses of real ids: different case, a trailing space, a bare prefix, an extra suffix
    // and a series number one too high. The empty id sorts before the real ids and "zzz" after
    // them, which covers both ends of an ordered search.
    for (std::string_view id : { "", "Surface.Window", "surface.window ", "series.8", "surface", "zzz", "accent.major.x" })
    {
        EXPECT_EQ (tokenIndex (id), -1) << "'" << id << "'";
        EXPECT_FALSE (ThemeRegistry::isKnownToken (id)) << "'" << id << "'";
        // An unknown id gets slot -1 with the base variant and full alpha. Callers recognise it by
        // the negative slot, not by the other two values.
        EXPECT_EQ (defaultAssignment (id), (TokenAssignment { -1, PaletteVariant::base, 1.0f })) << "'" << id << "'";
    }
}

// Checks the colours that appear when a theme has no assignments of its own. The expected colour
// is worked out here from palette and row, without the library's own resolving function, so an
// error there cannot hide itself.
TEST (TokenResolution, EveryDefaultTokenResolvesToTheColourItsAssignmentNames)
{
    // The assignments stay empty, so each token has to go through its default.
    ThemeDefinition plain;
    plain.id = "plain";
    plain.palette = defaultThemePalette();
    ThemeRegistry::instance().setTheme (plain);

    const auto palette = defaultThemePalette();
    for (const auto& row : kCatalogue)
    {
        // The name must exist in the palette, since -1 would become a huge index after the cast.
        // The catalogue test above checks this for the same rows.
        const auto& slot = palette[static_cast<std::size_t> (slotNamed (row.slotName))];
        const auto shade = row.variant == PaletteVariant::dark ? slot.dark
                         : row.variant == PaletteVariant::light ? slot.light
                                                                : slot.base;
        // For "shadow" this is the dark Window shade at alpha 0.55: 0.55 * 255 is 140.25, stored
        // as 140, which gives "8C0B0B0F".
        const auto expected = shade.withAlpha (row.alpha);
        EXPECT_EQ (hex (resolveToken (plain, row.id)), hex (expected)) << row.id;
        // The same colour is asked for twice, once computed from the definition that is passed in
        // and once from the registry's current theme, so the two routes cannot drift apart.
        EXPECT_EQ (hex (ThemeRegistry::instance().resolve (row.id)), hex (expected)) << row.id;
    }
}

TEST (TokenResolution, ThemeAssignmentsResolveOverTheThemePalette)
{
    // All defaults spelt out as the theme's own assignments: now they resolve
    // over the theme's palette instead of the default one.
    ThemeDefinition own;
    own.id = "own";
    // With the default palette here, both sources would give equal colours and the test could not
    // tell them apart. Now "accent.major" has to come out with red 90, where the default colour
    // E0A830 has red 224.
    own.palette = distinctPalette();
    // The values equal the defaults, but their presence in the theme is what matters: a token with
    // an assignment of its own takes its colour from the theme's palette.
    own.assignments = defaultThemeAssignments();
    ThemeRegistry::instance().setTheme (own);

    for (const auto& row : kCatalogue)
    {
        // Here the library's own function gives the expected colour. The test is about which
        // palette and which assignment are picked; the handling of shade and alpha is checked by
        // the test before this one.
        const auto expected = resolveAssignment (own.palette, expectedAssignment (row));
        EXPECT_EQ (hex (resolveToken (own, row.id)), hex (expected)) << row.id;
        EXPECT_EQ (hex (ThemeRegistry::instance().resolve (row.id)), hex (expected)) << row.id;
    }
}
