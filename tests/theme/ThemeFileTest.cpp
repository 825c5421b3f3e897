// Theme files: which versions and shapes are read, the exact warnings for
// unusable entries, and what the version 6 writer puts on disk.

#include "ui/theme/Palette.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibThemeJson.h"

#include "support/HostileJson.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using ZibThemeJson::ThemeFile;
using zib::ui::PaletteVariant;

// Sixteen slots in a recognisable pattern: slot i has base #0i0i0i.
std::string fullPalette (int count = zib::ui::kPaletteSlotCount)
{
    // The comma goes before each slot but the first, so a count of 0 gives "[]". Counts under or
    // over sixteen are allowed on purpose: the padding tests ask for 3 and 20.
    std::string text = "[";
    for (int i = 0; i < count; ++i)
    {
        // Two digits per channel keep the lengths right: slot 10 gives v = "0a", so dark is
        // "#00000a", base "0a0a0a" and light "FF0a0a0a". The three shades thus use three
        // spellings: six digits with a hash, six without, and eight with alpha first.
        const auto v = juce::String::toHexString (i).paddedLeft ('0', 2).toStdString();
        text += std::string (i ? "," : "") + "{\"name\":\"S" + std::to_string (i) + "\",\"dark\":\"#0000" + v
                + "\",\"base\":\"" + v + v + v + "\",\"light\":\"FF" + v + v + v + "\"}";
    }
    return text + "]";
}

// Pushes JSON text through a real file in a scratch folder, so the tests exercise the same load
// and save calls that work on disk. read and readTheme go from text to records, written goes from
// records to text.
class ThemeFileTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a folder
    // that is not there.
    void SetUp() override { ASSERT_TRUE (folder.isDirectory()); }

    // Each call overwrites the same in.json. The result is a value of its own, so an earlier one
    // stays usable after the next read.
    std::optional<ThemeFile> read (const std::string& json)
    {
        const auto file = folder.getChildFile ("in.json");
        file.replaceWithText (json);
        return ZibThemeJson::loadFromFile (file);
    }

    // One theme "t" of the given version; body holds its other members.
    std::optional<ThemeFile> readTheme (int version, const std::string& body)
    {
        // The comma is added only when there is a body; with an empty one the text ends in
        // [{"id":"t"}]}, which is still valid JSON. A body must not begin or end with a comma
        // itself.
        return read ("{\"version\":" + std::to_string (version) + ",\"themes\":[{\"id\":\"t\""
                     + (body.empty() ? "" : "," + body) + "}]}");
    }

    // Saves the record and returns the file's content. It uses EXPECT because the ASSERT macros
    // need a function returning void. Tests that want to read the file back open out/written.json
    // themselves.
    std::string written (const ThemeFile& file)
    {
        // Nothing in the fixture creates "out", so a successful save also shows that the writer
        // makes the missing parent folder.
        const auto target = folder.getChildFile ("out").getChildFile ("written.json");
        EXPECT_TRUE (ZibThemeJson::saveToFile (file, target));
        // Loaded as raw bytes, because the layout test looks at carriage returns and at the very
        // first byte, which a text read could alter.
        juce::MemoryBlock bytes;
        target.loadFileAsData (bytes);
        return bytes.toString().toStdString();
    }

    // Must stay declared before folder: members are initialised in declaration order, and the
    // reference below is bound to something this object hands out.
    zib::test::ScratchFolder scratch { "velka-theme-file" };
    const juce::File& folder = scratch.folder();
};

TEST_F (ThemeFileTest, VersionTable)
{
    // version is raw JSON text, so quotes belong to it, and a null pointer leaves the member out
    // altogether. An empty expected value means that the whole file is refused.
    struct Case { const char* version; std::optional<int> expected; };
    // Versions 2 to 6 are accepted, also as numeric text, and a missing one counts as 3. A
    // fraction is cut off, so 5.9 reads as 5, but 6.5 is refused although cutting would give 6:
    // the upper limit applies to the number before it is cut.
    const Case cases[] {
        { nullptr, 3 }, { "2", 2 }, { "3", 3 }, { "4", 4 }, { "5.9", 5 }, { "\"5\"", 5 }, { "6", 6 },
        { "6.5", std::nullopt }, { "7", std::nullopt }, { "1", std::nullopt }, { "-3", std::nullopt },
        { "\"abc\"", std::nullopt }, { "\"6abc\"", std::nullopt }, { "true", std::nullopt }, { "[6]", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const std::string version = c.version ? std::string ("\"version\":") + c.version + "," : "";
        const auto file = read ("{" + version + "\"themes\":[{\"id\":\"t\",\"palette\":" + fullPalette() + "}]}");
        // Has to be fatal: the check below dereferences c.expected, which is only filled when both
        // sides agree that there is a result.
        ASSERT_EQ (file.has_value(), c.expected.has_value()) << (c.version ? c.version : "missing");
        if (file)
        {
            EXPECT_EQ (file->version, *c.expected) << (c.version ? c.version : "missing");
        }
    }
}

TEST_F (ThemeFileTest, FilesThatGiveNoResult)
{
    // Three kinds of refusal: text whose root is not an object, an object without a themes array,
    // and an array that yields no theme. In the last text all four elements are skipped, for being
    // a number, a string, an object without id and an object with an empty id.
    const char* texts[] {
        "not json at all", "[]", "6", "\"themes\"", "{}", "{\"version\":6,\"themes\":{}}",
        "{\"version\":6,\"themes\":[]}", "{\"version\":6,\"themes\":[1,\"a\",{\"name\":\"no id\"},{\"id\":\"\"}]}",
    };
    for (const auto* text : texts)
        EXPECT_FALSE (read (text).has_value()) << text;
    // A default-constructed File has no path at all, while the next line names a path at which
    // nothing exists. Both must give an empty result.
    EXPECT_FALSE (ZibThemeJson::loadFromFile (juce::File()).has_value());
    EXPECT_FALSE (ZibThemeJson::loadFromFile (folder.getChildFile ("missing.json")).has_value());
}

// themes.json as a hostile or damaged file could hold it: no crash, and what
// is read never carries a name printed from an object or an array.
TEST_F (ThemeFileTest, HostileFilesGiveNoResultOrCleanTexts)
{
    // The intact text from which the damaged ones are made. Its only theme has the id "t", so any
    // other id coming out of the reader must stem from misread content.
    const auto valid = "{\"version\":6,\"themes\":[{\"id\":\"t\",\"palette\":" + fullPalette() + "}]}";
    for (const auto& c : velka::test::hostileJson (valid))
    {
        SCOPED_TRACE (c.name);
        // Both outcomes are accepted here: a refused file is skipped, and one that still reads may
        // hold only themes with the id "t".
        const auto file = read (c.text);
        if (! file)
            continue;
        for (const auto& theme : file->themes)
        {
            EXPECT_EQ (theme.id, "t");
        }
    }
    // The bundled copy goes through the same reader.
    const auto deep = velka::test::nested (100000);
    // Deep nesting is dangerous for a reader that recurses once per level, since it can use up the
    // stack. The text must come back as an ordinary failure.
    EXPECT_FALSE (ZibThemeJson::loadBundledThemes (deep.data(), deep.size()));
}

TEST_F (ThemeFileTest, TextsOfTheWrongTypeReadAsMissing)
{
    // One row is a theme whose text members have the wrong JSON type, together with what must come
    // out: the id, the two texts and the complete list of warnings.
    struct Case
    {
        const char* name;
        std::string theme;           // members after "palette"
        std::optional<std::string> id;   // nothing: the theme is not read
        // For a row without an id these two are not looked at, because the loop moves on before it
        // compares them.
        std::string themeName, description;
        std::vector<std::string> warnings;
    };
    // A name of the wrong type falls back to the id with one warning, other texts become empty
    // with one warning, and null counts as absent with none. An id is never converted: 123 does
    // not become "123", the theme is dropped instead.
    const Case cases[] = {
        { "name an object", R"("id":"t","name":{"a":1})", "t", "t", "", { "theme 't': name is not text; ignored" } },
        { "name an array", R"("id":"t","name":[1,2],"description":"d")", "t", "t", "d",
          { "theme 't': name is not text; ignored" } },
        { "description a number", R"("id":"t","name":"N","description":12)", "t", "N", "",
          { "theme 't': description is not text; ignored" } },
        { "inspiration true", R"("id":"t","name":"N","inspiration":true)", "t", "N", "",
          { "theme 't': inspiration is not text; ignored" } },
        { "null is missing, without a warning", R"("id":"t","name":null)", "t", "t", "", {} },
        { "id a number", R"("id":123,"name":"N")", std::nullopt, "", "", {} },
        { "id an object", R"("id":{"x":"t"},"name":"N")", std::nullopt, "", "", {} },
        { "id an array", R"("id":["t"],"name":"N")", std::nullopt, "", "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A second, plain theme keeps the file readable when the first is dropped.
        const auto file = read (R"({"version":6,"defaultTheme":["x"],"themes":[{"palette":)" + fullPalette() + ","
                                + c.theme + R"(},{"id":"plain","palette":)" + fullPalette() + "}]}");
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->defaultTheme, "natural") << "an array is no theme id";
        // Fatal because the lines below index into the list. A dropped theme leaves only the plain
        // one, which then moves up to index 0.
        ASSERT_EQ (file->themes.size(), c.id ? 2u : 1u);
        if (! c.id)
        {
            EXPECT_EQ (file->themes[0].id, "plain");
            continue;
        }
        EXPECT_EQ (file->themes[0].id, *c.id);
        EXPECT_EQ (file->themes[0].name, c.themeName);
        EXPECT_EQ (file->themes[0].description, c.description);
        // The name is checked in both places, since the reader stores it in the list entry and
        // again in the definition under the same id.
        const auto& definition = file->definitions.at (*c.id);
        EXPECT_EQ (definition.name, c.themeName);
        EXPECT_EQ (definition.warnings, c.warnings);
    }
}

TEST_F (ThemeFileTest, RecordDefaultsAndTexts)
{
    // The defaults of a fresh record match what a file without these members gives: version 3, as
    // in the first row of VersionTable, and "natural" as the default theme.
    const ThemeFile fresh;
    EXPECT_EQ (fresh.version, 3);
    EXPECT_EQ (fresh.defaultTheme, "natural");

    const auto file = read (R"({"version":6,"themes":[7,{"id":"x","description":12,"palette":)" + fullPalette() + "}]}");
    ASSERT_TRUE (file.has_value());
    EXPECT_EQ (file->defaultTheme, "natural");
    // The leading 7 in the array is no object and is passed over without spoiling the file, so the
    // one real theme sits at index 0.
    ASSERT_EQ (file->themes.size(), 1u);
    EXPECT_EQ (file->themes[0].name, "x"); // the id stands in for a missing name
    EXPECT_EQ (file->themes[0].description, "") << "a number is no text: read as missing";
    EXPECT_EQ (file->themes[0].inspiration, "");
    const auto& definition = file->definitions.at ("x");
    EXPECT_EQ (definition.name, "x");
    EXPECT_EQ (definition.description, "");
    EXPECT_EQ (definition.warnings.back(), "theme 'x': description is not text; ignored");
    // Besides the entry and the definition, the reader fills a colour record under the same id.
    EXPECT_EQ (file->colors.count ("x"), 1u);
}

// Plain TEST instead of the fixture, as these conversions touch no file.
TEST (ThemeHex, ColourTextTable)
{
    struct Case { const char* text; juce::uint32 argb; };
    // Blanks around the text and one leading hash are dropped. Six digits then get alpha ff, eight
    // are read with alpha first, and any other length gives 0. "##ff8000" fails because seven
    // characters remain after one hash. In "zz8000" the two z keep the length at six but leave red
    // at 0, hence ff008000.
    const Case cases[] {
        { " #ff8000 ", 0xffff8000u }, { "FF8000", 0xffff8000u }, { "80FF8000", 0x80ff8000u },
        { "#80ff8000", 0x80ff8000u }, { "00FF8000", 0x00ff8000u }, { "fff", 0u }, { "#ff80000", 0u },
        { "", 0u }, { "##ff8000", 0u }, { "zz8000", 0xff008000u }, // non-digits count but add nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZibThemeJson::colourFromHex (c.text).getARGB(), c.argb) << "'" << c.text << "'";

    // This conversion drops alpha: 80ff8000 becomes "FF8000", so going through it alone would turn
    // a translucent colour opaque. The file writer does keep alpha, as the "80102030" in
    // WrittenFileLayout shows.
    EXPECT_EQ (ZibThemeJson::colourToHex (juce::Colour (0x80ff8000u)), "FF8000");
    EXPECT_EQ (ZibThemeJson::colourToHex (juce::Colour (0xff0a0b0cu)), "0A0B0C");
}

TEST_F (ThemeFileTest, Version6WarningTable)
{
    // Ends with a comma, so a row that uses it must add at least one more member to stay valid
    // JSON.
    const std::string palette = "\"palette\":" + fullPalette() + ",";
    // The lists are compared as a whole, so an extra, missing or reordered warning fails the row
    // just as a changed text does.
    struct Case { std::string body; std::vector<std::string> warnings; };
    // An object in place of the palette counts as missing, while an empty array is a palette with
    // 0 slots. Valid slots are 0 to 15, and an absent or non-numeric slot is reported as out of
    // range too. Token names are case-sensitive. Warnings follow the order in the file, not the
    // alphabet: "shadow" is reported before "meter".
    const Case cases[] {
        { "", { "theme 't': palette missing; default palette used" } },
        { "\"palette\":{}", { "theme 't': palette missing; default palette used" } },
        { "\"palette\":" + fullPalette (3), { "theme 't': palette has 3 slots; padded" } },
        { "\"palette\":[]", { "theme 't': palette has 0 slots; padded" } },
        { palette + R"("assignments":{"surface.nowhere":{"slot":1},"Surface.Window":{"slot":1}})",
          { "theme 't': unknown token 'surface.nowhere' in assignments; skipped",
            "theme 't': unknown token 'Surface.Window' in assignments; skipped" } },
        { palette + R"("assignments":{"divider":{"slot":16},"shadow":{},"meter":{"slot":-1},"playhead":{"slot":"x"}})",
          { "theme 't': token 'divider' slot out of range; default used",
            "theme 't': token 'shadow' slot out of range; default used",
            "theme 't': token 'meter' slot out of range; default used",
            "theme 't': token 'playhead' slot out of range; default used" } },
        { palette + R"("assignments":{"divider":{"slot":2,"variant":"bright"}})",
          { "theme 't': token 'divider' has unknown variant 'bright'; base used" } },
        // Silently ignored: non-object assignment values, a non-object map, unknown members.
        { palette + R"("assignments":{"divider":3,"shadow":"x"},"extra":1)", {} },
        { palette + R"("assignments":[1,2])", {} },
    };
    for (const auto& c : cases)
    {
        const auto file = readTheme (6, c.body);
        ASSERT_TRUE (file.has_value()) << c.body;
        EXPECT_EQ (file->definitions.at ("t").warnings, c.warnings) << c.body;
    }
}

TEST_F (ThemeFileTest, PaletteSlotsFillFromTheFileAndTheDefaults)
{
    const auto defaults = zib::ui::defaultThemePalette();

    auto file = readTheme (6, "\"palette\":" + fullPalette (3));
    ASSERT_TRUE (file.has_value());
    // Refers into file, so it must not be used once file is assigned the next result below.
    const auto& short3 = file->definitions.at ("t").palette;
    EXPECT_EQ (short3[2].name, "S2");
    // Slots 0 to 2 come from the file, so slot 2 has base 020202 with alpha ff added. From slot 3
    // on, the defaults fill the rest.
    EXPECT_EQ (short3[2].base.getARGB(), 0xff020202u);
    EXPECT_EQ (short3[2].light.getARGB(), 0xff020202u); // eight digits, alpha first
    EXPECT_EQ (short3[3].name, defaults[3].name);
    EXPECT_EQ (short3[15].base, defaults[15].base);

    file = readTheme (6, "\"palette\":" + fullPalette (20));
    ASSERT_TRUE (file.has_value());
    EXPECT_TRUE (file->definitions.at ("t").warnings.empty());
    // Of twenty slots the first sixteen are kept and the others dropped without a warning. Slot 15
    // is the last one kept and still has the file's own value, 0f in each channel.
    EXPECT_EQ (file->definitions.at ("t").palette[15].base.getARGB(), 0xff0f0f0fu);

    // Only a base: no slot rule, the other shades stay the default slot's.
    // Bad lengths keep the default shade; an alpha-00 shade is stored as given.
    file = readTheme (6, R"("palette":[{"base":"#FF0000"},{"name":"B","dark":"fff","base":null,"light":"00112233"},5])");
    ASSERT_TRUE (file.has_value());
    const auto& p = file->definitions.at ("t").palette;
    // An object without a name gets the fixed name "Slot", not the name of the default slot at
    // that index. Only an element that is no object at all keeps the default name, as p[2] shows
    // below.
    EXPECT_EQ (p[0].name, "Slot");
    EXPECT_EQ (p[0].base.getARGB(), 0xffff0000u);
    EXPECT_EQ (p[0].dark, defaults[0].dark);
    EXPECT_EQ (p[0].light, defaults[0].light);
    EXPECT_EQ (p[1].dark, defaults[1].dark);
    EXPECT_EQ (p[1].base, defaults[1].base);
    // Fully transparent, yet not mistaken for an unusable text. The refused "fff" in the same slot
    // keeps the default shade instead.
    EXPECT_EQ (p[1].light.getARGB(), 0x00112233u);
    EXPECT_EQ (p[2].name, defaults[2].name); // a non-object element keeps the default slot
}

TEST_F (ThemeFileTest, AssignmentValuesTable)
{
    // value is the raw JSON given to the token "divider". An empty stored means that no assignment
    // may be kept, so the token falls back to its default.
    struct Case
    {
        const char* value;
        std::optional<zib::ui::TokenAssignment> stored;
    };
    // A fractional slot is cut, 3.7 to 3, and numeric text counts as a number. The variant ignores
    // case, and an unknown one falls back to base without losing the assignment. Alpha is limited
    // to 0 to 1, so 1.5 gives 1 and -1 gives 0; text that is no number gives 1. Only a bad or
    // absent slot drops the entry.
    const Case cases[] {
        { R"({"slot":3.7})", zib::ui::TokenAssignment { 3, PaletteVariant::base, 1.0f } },
        { R"({"slot":"4","variant":"LIGHT"})", zib::ui::TokenAssignment { 4, PaletteVariant::light, 1.0f } },
        { R"({"slot":0,"variant":"Dark","alpha":0.25})", zib::ui::TokenAssignment { 0, PaletteVariant::dark, 0.25f } },
        { R"({"slot":15,"alpha":1.5})", zib::ui::TokenAssignment { 15, PaletteVariant::base, 1.0f } },
        { R"({"slot":1,"alpha":-1})", zib::ui::TokenAssignment { 1, PaletteVariant::base, 0.0f } },
        { R"({"slot":1,"alpha":"half"})", zib::ui::TokenAssignment { 1, PaletteVariant::base, 1.0f } },
        { R"({"slot":1,"variant":"bright"})", zib::ui::TokenAssignment { 1, PaletteVariant::base, 1.0f } },
        { R"({"slot":16})", std::nullopt },
        { R"({"variant":"dark"})", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto file = readTheme (6, "\"palette\":" + fullPalette() + ",\"assignments\":{\"divider\":" + c.value + "}");
        ASSERT_TRUE (file.has_value()) << c.value;
        const auto& assignments = file->definitions.at ("t").assignments;
        const auto found = assignments.find ("divider");
        // Fatal on a mismatch, so that found is never dereferenced below when it is the end
        // iterator.
        ASSERT_EQ (found != assignments.end(), c.stored.has_value()) << c.value;
        if (c.stored)
        {
            EXPECT_EQ (found->second, *c.stored) << c.value;
        }
    }
}

// The record shared by the writer tests. Its values are picked to reach special cases of the
// format, and several tests search for them literally, so changing one here means changing the
// expected texts too.
ThemeFile sampleFile()
{
    zib::ui::ThemeDefinition a;
    a.id = "alpha";
    a.name = "Alpha";
    a.description = "First";
    a.inspiration = "Tests";
    a.palette = zib::ui::defaultThemePalette();
    // Alpha 80 forces the eight-digit form "80102030" in the file. The next line is opaque and
    // needs only six digits, with leading zeros that must not be lost.
    a.palette[4].light = juce::Colour (0x80102030u);
    a.palette[9].base = juce::Colour (0xff0a0b0cu);
    // 56/255 has no short decimal form, so it shows how many digits the writer keeps.
    a.assignments["text.secondary"] = { 4, PaletteVariant::light, 56.0f / 255.0f };
    a.assignments["textEditor.background"] = { 9, PaletteVariant::dark, 1.0f };
    a.assignments["surface.overlay"] = { 0, PaletteVariant::base, 0.72f };
    // Just above the 0.999 limit from which the writer leaves alpha out, so it comes back as 1.
    a.assignments["meter"] = { 3, PaletteVariant::base, 0.9995f };

    zib::ui::ThemeDefinition b;
    // No name or texts are set on this definition, so the writer has to take them from the list
    // entry.
    b.id = "beta";
    b.palette = zib::ui::defaultThemePalette();
    // An alpha of 0 must be written out: a missing alpha reads as 1 and would turn an invisible
    // token opaque.
    b.assignments["divider"] = { 15, PaletteVariant::dark, 0.0f };

    ThemeFile file;
    file.version = 4; // ignored by the writer
    file.defaultTheme = "beta";
    // "Alpha entry" differs from the definition's "Alpha", so the test can tell which of the two
    // was written.
    file.themes = { { "alpha", "Alpha entry", "", "" }, { "beta", "Beta", "Second", "" } };
    file.definitions = { { "alpha", a }, { "beta", b } };
    return file;
}

TEST_F (ThemeFileTest, WriteThenReadGivesTheSameThemes)
{
    const auto original = sampleFile();
    // Called only for the file it leaves behind; the returned text is not needed. The next line
    // reads from the same path.
    written (original);
    const auto back = ZibThemeJson::loadFromFile (folder.getChildFile ("out").getChildFile ("written.json"));
    ASSERT_TRUE (back.has_value());
    // The sample says 4, but the writer puts its own version on disk.
    EXPECT_EQ (back->version, 6);
    EXPECT_EQ (back->defaultTheme, "beta");
    ASSERT_EQ (back->themes.size(), 2u);
    // The definition's own texts win over the entry's; empty ones fall back to it.
    EXPECT_EQ (back->themes[0].name, "Alpha");
    EXPECT_EQ (back->themes[1].name, "Beta");
    EXPECT_EQ (back->themes[1].description, "Second");

    for (const auto& [id, before] : original.definitions)
    {
        const auto& after = back->definitions.at (id);
        EXPECT_TRUE (after.warnings.empty()) << id;
        for (std::size_t s = 0; s < before.palette.size(); ++s)
        {
            EXPECT_EQ (after.palette[s].name, before.palette[s].name);
            EXPECT_EQ (after.palette[s].dark, before.palette[s].dark);
            EXPECT_EQ (after.palette[s].base, before.palette[s].base);
            EXPECT_EQ (after.palette[s].light, before.palette[s].light);
        }
        // The sizes are compared first: the loop below looks only for the tokens that were saved
        // and would not notice an extra one.
        ASSERT_EQ (after.assignments.size(), before.assignments.size()) << id;
        for (const auto& [token, assignment] : before.assignments)
        {
            // Hides the fixture's read function inside this loop, so that function cannot be
            // called by its plain name here.
            const auto& read = after.assignments.at (token);
            EXPECT_EQ (read.slot, assignment.slot) << token;
            EXPECT_EQ (read.variant, assignment.variant) << token;
            // Alphas of 0.999 and above are not written and come back as 1: 0.72 stays 0.72, while
            // 0.9995 becomes 1. The slight tolerance covers the trip through decimal text.
            EXPECT_FLOAT_EQ (read.alpha, assignment.alpha < 0.999f ? assignment.alpha : 1.0f) << token;
        }
        EXPECT_EQ (back->colors.count (id), 1u);
    }
}

TEST_F (ThemeFileTest, WrittenFileLayout)
{
    const auto text = written (sampleFile());
    ASSERT_FALSE (text.empty());
    // The UTF-8 mark begins with the byte ef. The cast is needed because char may be signed, and
    // ef would then be negative and never equal 0xef.
    EXPECT_NE (static_cast<unsigned char> (text[0]), 0xef) << "no byte-order mark";
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    // Without this check a file with no line breaks at all would pass the loop above.
    EXPECT_NE (text.find ("\r\n"), std::string::npos);

    // Searches for each key from the place where the previous one was found, so the keys must
    // appear in the given order, though not next to each other. The position is not moved past the
    // match, so listing a key twice would find the same spot again. Each call starts at the top of
    // the text.
    const auto inOrder = [&text] (std::vector<std::string> keys) {
        std::size_t at = 0;
        for (const auto& key : keys)
        {
            const auto found = text.find (key, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << key << " missing or out of order";
            at = found;
        }
        return ::testing::AssertionSuccess();
    };
    // The first key also fixes the line ending and the indentation of two spaces.
    EXPECT_TRUE (inOrder ({ "{\r\n  \"version\": 6,", "\"defaultTheme\": \"beta\"", "\"themes\": [" }));
    EXPECT_TRUE (inOrder ({ "\"id\": \"alpha\"", "\"name\": \"Alpha\"", "\"description\": \"First\"",
                            "\"inspiration\": \"Tests\"", "\"palette\": [", "\"assignments\": {" }));
    EXPECT_TRUE (inOrder ({ "\"name\": \"Window\"", "\"dark\":", "\"base\": \"14141C\"", "\"light\":" }));
    // Matches as a prefix, so further digits after 0.72 would not fail the check.
    EXPECT_TRUE (inOrder ({ "\"surface.overlay\": {", "\"slot\": 0", "\"variant\": \"base\"", "\"alpha\": 0.72" }));
    // Byte order: "." sorts before "E".
    EXPECT_TRUE (inOrder ({ "\"text.secondary\"", "\"textEditor.background\"" }));
    // The alpha is a float widened to double: 56/255 is 0.2196078431..., and the digits from the
    // ninth place on come from float rounding. Computing it in double would change the text.
    EXPECT_NE (text.find ("\"alpha\": 0.219607844948769"), std::string::npos);
    EXPECT_NE (text.find ("\"light\": \"80102030\""), std::string::npos);
    EXPECT_NE (text.find ("\"base\": \"0A0B0C\""), std::string::npos);
    EXPECT_EQ (text.find ("0.9995"), std::string::npos); // near-opaque alphas are left out
    EXPECT_EQ (text.find ("shell"), std::string::npos);  // colour records never reach the file
}

TEST_F (ThemeFileTest, RepeatedIdsAndEntriesWithoutDefinitions)
{
    const auto file = read (R"({"version":6,"themes":[
        {"id":"t","name":"First","palette":[{"base":"#FF0000"}]},
        {"id":"t","name":"Second","palette":[{"base":"#00FF00"}]}]})");
    ASSERT_TRUE (file.has_value());
    // Both entries stay in the list, but the definitions are keyed by id and the first one wins.
    // The palette is therefore the red one, FF0000, not the green.
    ASSERT_EQ (file->themes.size(), 2u);
    EXPECT_EQ (file->themes[1].name, "Second");
    ASSERT_EQ (file->definitions.size(), 1u);
    EXPECT_EQ (file->definitions.at ("t").name, "First");
    EXPECT_EQ (file->definitions.at ("t").palette[0].base.getARGB(), 0xffff0000u);

    // The first definition is written under both entries, with its own name.
    auto twice = *file;
    // This entry has no definition to write, so it is left out and two themes come back instead of
    // three.
    twice.themes.push_back ({ "ghost", "No definition", "", "" });
    const auto text = written (twice);
    const auto back = ZibThemeJson::loadFromFile (folder.getChildFile ("out").getChildFile ("written.json"));
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->themes.size(), 2u);
    EXPECT_EQ (back->themes[0].name, "First");
    // The entry said "Second", but the text of the shared definition wins over it, so the second
    // name does not survive a save.
    EXPECT_EQ (back->themes[1].name, "First");
    EXPECT_EQ (text.find ("ghost"), std::string::npos);
}

TEST_F (ThemeFileTest, SingleThemeExport)
{
    // Must be a copy: sampleFile returns a temporary, and a reference into its map would dangle
    // after this statement.
    auto definition = sampleFile().definitions.at ("alpha");
    const auto target = folder.getChildFile ("alpha.json");
    ASSERT_TRUE (ZibThemeJson::saveDefinitionToFile (definition, target));
    const auto back = ZibThemeJson::loadFromFile (target);
    ASSERT_TRUE (back.has_value());
    // An exported file names its only theme as the default, so it can be loaded like any other
    // theme file.
    EXPECT_EQ (back->defaultTheme, "alpha");
    ASSERT_EQ (back->themes.size(), 1u);
    EXPECT_EQ (back->themes[0].description, "First");
}

TEST_F (ThemeFileTest, BundledThemesKeepTheLastGoodFile)
{
    const std::string good = "{\"version\":6,\"defaultTheme\":\"g\",\"themes\":[{\"id\":\"g\",\"palette\":" + fullPalette() + "}]}";
    // The text is passed as pointer and length. The result is kept outside the fixture and lasts
    // beyond this test.
    ASSERT_TRUE (ZibThemeJson::loadBundledThemes (good.data(), good.size()));
    const std::string bad = "{\"themes\":";
    EXPECT_FALSE (ZibThemeJson::loadBundledThemes (bad.data(), bad.size()));
    // A null pointer with a length and a valid pointer with length 0 are both refused, and neither
    // may disturb the file loaded before.
    EXPECT_FALSE (ZibThemeJson::loadBundledThemes (nullptr, 10));
    EXPECT_FALSE (ZibThemeJson::loadBundledThemes (good.data(), 0));
    // The overload without arguments returns what was kept. Finding "g" shows that none of the
    // three failures replaced it.
    const auto kept = ZibThemeJson::loadBundledThemes();
    ASSERT_TRUE (kept.has_value());
    EXPECT_EQ (kept->defaultTheme, "g");

    const auto user = folder.getChildFile ("themes.json");
    // Only the paths are stored and returned here; nothing has created this file. They too are
    // kept outside the fixture, so a test that depends on them has to set its own.
    ZibThemeJson::setUserThemesFile (user);
    EXPECT_EQ (ZibThemeJson::userThemesFile(), user);
    ZibThemeJson::setBundledThemesFile (user);
    EXPECT_EQ (ZibThemeJson::defaultThemesFile(), user);
}

TEST_F (ThemeFileTest, SavingIntoAnUnwritablePlaceFails)
{
    // A plain file where a folder is needed blocks the save whatever rights the user has, which a
    // permission setting would not do for an administrator.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (ZibThemeJson::saveToFile (sampleFile(), blocker.getChildFile ("themes.json")));
}
} // namespace
