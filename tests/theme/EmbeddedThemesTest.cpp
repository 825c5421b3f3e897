// The embedded themes file: eight complete, warning-free themes in the fixed
// order, each of them readable, and the checked-in file matching its generator.

#include "ui/theme/Palette.h"
#include "ui/theme/ThemeConversion.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibThemeJson.h"

#include "support/ScratchFolder.h"

#include <VelkaAssets.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using zib::ui::resolveToken;

// Loads the bundled themes once and hands the same object to the tests as a reference. The
// function-local static is filled on the first call, so a load failure is reported under whichever
// test asks first. The reference stays valid until program exit, which lets callers keep
// references into its definitions.
const ZibThemeJson::ThemeFile& embedded()
{
    static const ZibThemeJson::ThemeFile file = [] {
        // Only the success of parsing the compiled-in bytes is checked here; the returned file
        // comes from the overload without arguments below. It has to be EXPECT, because ASSERT
        // expands to a plain return, which does not compile in a lambda that returns a value.
        EXPECT_TRUE (ZibThemeJson::loadBundledThemes (VelkaAssets::themes_json,
                                                      static_cast<std::size_t> (VelkaAssets::themes_jsonSize)));
        auto loaded = ZibThemeJson::loadBundledThemes();
        // A failed load yields a default ThemeFile instead of dereferencing an empty result.
        return loaded ? *loaded : ZibThemeJson::ThemeFile {};
    }();
    return file;
}

TEST (EmbeddedThemes, EightThemesInTheirOrderWithNaturalAsDefault)
{
    const auto& file = embedded();
    EXPECT_EQ (file.version, 6);
    EXPECT_EQ (file.defaultTheme, "natural");

    struct Expected { const char* id; const char* name; };
    const Expected expected[] { { "natural", "Natural" }, { "modern_lab", "Modern Lab" },
                                { "subway_map", "Subway Map" }, { "sk8", "Sk8" },
                                { "neon_booth", "Neon Booth" }, { "granny", "Granny" },
                                { "graphite", "Graphite" }, { "juicy", "Juicy" } };
    // ASSERT, because the loop below runs to the size of file.themes and uses the same index for
    // expected; a ninth theme would otherwise read past the array.
    ASSERT_EQ (file.themes.size(), std::size (expected));
    for (std::size_t i = 0; i < file.themes.size(); ++i)
    {
        EXPECT_EQ (file.themes[i].id, expected[i].id);
        EXPECT_EQ (file.themes[i].name, expected[i].name);
        EXPECT_FALSE (file.themes[i].description.empty()) << expected[i].id;
        EXPECT_FALSE (file.themes[i].inspiration.empty()) << expected[i].id;
    }
    // Definitions and colors are held separately from the ordered theme list, so each must also
    // come to eight entries.
    EXPECT_EQ (file.definitions.size(), std::size (expected));
    EXPECT_EQ (file.colors.size(), std::size (expected));
}

TEST (EmbeddedThemes, EveryThemeIsCompleteAndReadsWithoutWarnings)
{
    for (const auto& [id, definition] : embedded().definitions)
    {
        SCOPED_TRACE (id);
        // The streamed front() is evaluated only when the expectation fails, that is, when at
        // least one warning exists.
        EXPECT_TRUE (definition.warnings.empty()) << definition.warnings.front();
        // The count complements the lookups below: they find missing tokens, while the count
        // catches an extra assignment under an id outside the catalogue.
        ASSERT_EQ (definition.assignments.size(), static_cast<std::size_t> (zib::ui::kTokenCount));
        for (const auto& row : zib::ui::tokenCatalogue())
        {
            const auto found = definition.assignments.find (row.id);
            // Stops the test before the iterator is dereferenced by the slot checks.
            ASSERT_NE (found, definition.assignments.end()) << row.id;
            // A slot is a palette index, valid from 0 to kPaletteSlotCount - 1.
            EXPECT_GE (found->second.slot, 0) << row.id;
            EXPECT_LT (found->second.slot, zib::ui::kPaletteSlotCount) << row.id;
        }
        for (const auto& slot : definition.palette)
        {
            EXPECT_FALSE (slot.name.empty());
            EXPECT_TRUE (slot.dark.isOpaque() && slot.base.isOpaque() && slot.light.isOpaque()) << slot.name;
        }
    }
}

// Text must stay readable on the surfaces it is drawn on.
TEST (EmbeddedThemes, TextMeetsTheContrastFloorInEveryTheme)
{
    constexpr float kBodyText = 4.5f;
    constexpr float kSecondaryText = 3.0f;
    struct Pair { const char* text; const char* surface; float floor; };
    // Each row is judged against its own floor: a ratio of 3.2 passes for text.dim on surface.card
    // but fails for text.primary there. A new text and surface combination is covered once it has
    // a row here.
    const Pair pairs[] {
        { "text.primary", "surface.window", kBodyText },
        { "text.primary", "surface.card", kBodyText },
        { "text.primary", "surface.elevated", kBodyText },
        { "text.primary", "control.background", kBodyText },
        { "text.onAccent", "accent.major", kBodyText },
        { "text.onActive", "control.active", kBodyText },
        { "text.onActive", "combo.backgroundActive", kBodyText },
        { "text.onActive", "textEditor.backgroundActive", kBodyText },
        { "text.secondary", "surface.window", kSecondaryText },
        { "text.secondary", "surface.card", kSecondaryText },
        { "text.secondary", "surface.elevated", kSecondaryText },
        { "text.dim", "surface.window", kSecondaryText },
        { "text.dim", "surface.card", kSecondaryText },
        { "text.dim", "surface.elevated", kSecondaryText },
        { "text.link", "surface.window", kSecondaryText },
        { "text.link", "surface.card", kSecondaryText },
    };
    for (const auto& [id, definition] : embedded().definitions)
        for (const auto& p : pairs)
        {
            const auto text = resolveToken (definition, p.text);
            const auto surface = resolveToken (definition, p.surface);
            // The ratio is computed from two plain colours, and a translucent one would look
            // different depending on what lies behind it, so opacity is settled first. A failure
            // here ends the whole test, whereas a low ratio is recorded and the remaining pairs
            // still run.
            ASSERT_TRUE (text.isOpaque() && surface.isOpaque()) << id << " " << p.text << " on " << p.surface;
            EXPECT_GE (ZIBColors::contrastRatio (text, surface), p.floor) << id << ": " << p.text << " on " << p.surface;
        }
}

// The default theme carries the natural colour record through its tokens.
TEST (EmbeddedThemes, NaturalFollowsTheNaturalColourRecord)
{
    // at() throws if the id is absent, which GoogleTest reports as a failure of this test.
    const auto& definition = embedded().definitions.at ("natural");
    const auto derived = ZibThemeJson::legacyColorsFromDefinition (definition);
    const auto natural = ZibDesign::naturalThemeColors();
    // Each mapping row holds a pointer to member, so one loop reads the same field from both
    // records. A field added to the mappings is compared without changes here.
    for (const auto& row : ZibThemeJson::detail::legacyTokenMappings())
    {
        // Shares "status.info" with the scale accent, which keeps the token.
        if (row.field == "fretboard.scaleTone")
            continue;
        // Comparing as strings makes a mismatch print both colour values beside the field name.
        EXPECT_EQ ((derived.*(row.member)).toString(), (natural.*(row.member)).toString()) << row.field;
    }
}

// The embedded themes survive the writer: a user copy of them reads back equal.
TEST (EmbeddedThemes, WrittenCopyReadsBackUnchanged)
{
    const zib::test::ScratchFolder scratch ("velka-embedded-copy");
    const auto target = scratch.file ("themes.json");
    // Writing and reading must both succeed before anything is compared, hence the ASSERTs; back
    // is dereferenced right after.
    ASSERT_TRUE (ZibThemeJson::saveToFile (embedded(), target));
    const auto back = ZibThemeJson::loadFromFile (target);
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->themes.size(), embedded().themes.size());
    for (const auto& [id, before] : embedded().definitions)
    {
        // Themes are matched by id, and one lost in the round trip makes at() throw.
        const auto& after = back->definitions.at (id);
        EXPECT_TRUE (after.warnings.empty()) << id;
        EXPECT_EQ (after.assignments, before.assignments) << id;
        // Slots are compared position by position because assignments refer to them by number: two
        // swapped slots would recolour tokens even with equal assignments.
        for (std::size_t s = 0; s < before.palette.size(); ++s)
        {
            EXPECT_EQ (after.palette[s].name, before.palette[s].name) << id;
            EXPECT_EQ (after.palette[s].dark, before.palette[s].dark) << id;
            EXPECT_EQ (after.palette[s].base, before.palette[s].base) << id;
            EXPECT_EQ (after.palette[s].light, before.palette[s].light) << id;
        }
    }
}

TEST (EmbeddedThemes, CheckedInFileMatchesItsGenerator)
{
    // Tries the interpreter through the shell with its output discarded. A non-zero status skips
    // the test, so a machine without python3 does not report the themes as stale.
    if (std::system ("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    // Put together as a juce::String: GCC 12 warns of std::string's append here (a false alarm).
    const auto command = "python3 \"" + juce::String (VELKA_SOURCE_DIR) + "/scripts/generate_themes.py\" --check";
    // Passes only on exit status 0, so a script that cannot be started or stops with an error also
    // fails here, with the same message as a stale file.
    EXPECT_EQ (std::system (command.toRawUTF8()), 0) << "assets/themes.json is stale; run scripts/generate_themes.py";
}
} // namespace
