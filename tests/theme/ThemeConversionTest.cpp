// Older themes into palettes and assignments: reading the version 2 to 5
// shapes, their warnings, the clustering into sixteen slots, the token
// assignment, and the way back to a legacy colour record.

#include "ui/theme/Palette.h"
#include "ui/theme/ThemeConversion.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibThemeJson.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using namespace ZibThemeJson::detail;
using ZibDesign::ThemeColors;
using zib::ui::legacy::LegacyThemeDefinition;
namespace legacy = zib::ui::legacy;

// Expected for version 2 and 3 themes even when the body is empty, and absent for versions 4 and
// 5. The id 't' is part of the text, so it only matches while the helpers below keep naming their
// theme "t".
const std::string kCanonical = "theme 't': no canonical token for chordCellBorderWidth (float, not a colour); left at defaults";

// juce::JSON::parse gives a void var for malformed text and nothing here reports it. When a test
// sees none of its fields, check its literal for a typo first.
juce::var parse (const std::string& json) { return juce::JSON::parse (juce::String (json)); }

// The true argument includes the alpha digits, so comparing two of these strings compares all four
// channels and a failure prints readable text.
std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// Reads one theme "t" of a version through the file reader.
std::optional<ZibThemeJson::ThemeFile> readTheme (int version, const std::string& body)
{
    // A named local, so the folder object lives until loadFromFile has returned its result by
    // value.
    const zib::test::ScratchFolder scratch ("velka-conversion");
    const auto file = scratch.file ("theme.json");
    // The body is spliced in after the name, so it must be a list of members without outer braces.
    // The comma is added only for a body with content, since a trailing comma would break the
    // JSON. Version 4 with "base":{} becomes
    // {"version":4,"themes":[{"id":"t","name":"T","base":{}}]}.
    file.replaceWithText ("{\"version\":" + std::to_string (version) + ",\"themes\":[{\"id\":\"t\",\"name\":\"T\""
                          + (body.empty() ? "" : "," + body) + "}]}");
    return ZibThemeJson::loadFromFile (file);
}

// Calls the version 4 and 5 reader directly, without a file and without the conversion to a
// palette, so tests can look at the ramps and overrides while they still exist as such. The body
// takes the same form as in readTheme.
LegacyThemeDefinition readLegacy (int version, const std::string& body)
{
    LegacyThemeDefinition out;
    // Set before reading because the warnings quote the id and the body given here carries none.
    out.id = "t";
    readV45Theme (parse ("{" + body + "}"), version, out);
    return out;
}

// Builds the version 5 warnings for absent families in the order of paletteFamilies(). The order
// matters, because the warning table compares whole vectors.
std::vector<std::string> familyMissing (std::initializer_list<std::string_view> except = {})
{
    std::vector<std::string> out;
    for (const auto& f : legacy::paletteFamilies())
        if (std::find (except.begin(), except.end(), f.id) == except.end())
            out.push_back ("theme 't' base." + std::string (f.id) + ": family missing; derived ramp used");
    return out;
}

TEST (ThemeConversion, LegacyWarningTable)
{
    // With "hue7" as the only entry, all known families are still missing, and the unknown one is
    // reported after them.
    auto unknownFamily = familyMissing();
    unknownFamily.push_back ("theme 't' base.hue7: unknown family ignored");
    struct Case { int version; std::string body; std::vector<std::string> warnings; };
    // Each row fixes the full list of warnings and their order. An absent family is silent in
    // version 4 and reported in version 5. "fff" and the fully transparent "00FF0000" are refused
    // as colours, while "#FF0000" passes. In the thirteen-entry row the only good colour is the
    // last one; it is cut off before the entries are read, so the twelve left are all unusable and
    // the derived ramp stays.
    const Case cases[] {
        { 2, R"("colors":{"accentAmber":"E0A830"})", { kCanonical } },
        { 3, "", { kCanonical } },
        { 3, R"("shell":{"accent":"00FF0000","window":"101010"})",
          { "theme 't': field 'shell.accent' is not a valid colour; no override recorded", kCanonical } },
        { 4, "", {} },
        { 4, R"("base":3,"overrides":[1])",
          { "theme 't': base is not an object; derived ramps used", "theme 't': overrides is not an object; ignored" } },
        { 4, R"("overrides":{"nope":"FF0000","divider":"fff","meter":"00FF0000","playhead":"#FF0000"})",
          { "theme 't': unknown override token 'nope' skipped",
            "theme 't': override 'divider' is not a valid colour; skipped",
            "theme 't': override 'meter' is not a valid colour; skipped" } },
        { 4, R"("base":{})", {} },
        { 5, R"("base":{})", familyMissing() },
        { 5, R"("base":{"hue7":[]})", unknownFamily },
        { 4, R"("base":{"danger":"abc"})", { "theme 't' base.danger: value is not an array; keeping the derived ramp" } },
        { 4, R"("base":{"danger":["1","2","3","4","5","6","7","8","9","10","11","12","FF0000"]})",
          { "theme 't' base.danger: more than 12 entries; using the first 12",
            "theme 't' base.danger: entry 0 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 1 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 2 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 3 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 4 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 5 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 6 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 7 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 8 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 9 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 10 is not a colour; interpolating over it",
            "theme 't' base.danger: entry 11 is not a colour; interpolating over it",
            "theme 't' base.danger: no usable entries; keeping the derived ramp" } },
        { 4, R"("base":{"info":["FF0000","zz","00FF00"]})",
          { "theme 't' base.info: entry 1 is not a colour; interpolating over it",
            "theme 't' base.info: partial ramp (2/12 entries); gaps interpolated" } },
    };
    for (const auto& c : cases)
    {
        // Goes through the whole file reader, so the warnings must also survive the conversion
        // into a definition, not just be raised by the section readers.
        const auto file = readTheme (c.version, c.body);
        ASSERT_TRUE (file.has_value()) << c.body;
        EXPECT_EQ (file->definitions.at ("t").warnings, c.warnings) << "version " << c.version << ": " << c.body;
    }
}

TEST (ThemeConversion, PartialRampsInterpolate)
{
    // The red channels are 0x10 to 0x50, so entry i must read 16 * (i + 1): 16 for the first and
    // 80 for the fifth.
    const auto five = readLegacy (5, R"("base":{"danger":["100000","200000","300000","400000","500000"]})");
    const auto& ramp = five.base[legacy::kDanger];
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (ramp.at (i).getRed(), 16 * (i + 1)) << i;
    // Nothing usable lies above entry 4, so there is no second end to blend towards and entries 5
    // to 11 repeat it.
    for (int i = 5; i < legacy::kRampSteps; ++i)
        EXPECT_EQ (ramp.at (i), ramp.at (4)) << i;
    // Searched for rather than compared as a whole list, because version 5 also warns about each
    // family this body leaves out.
    EXPECT_NE (std::find (five.warnings.begin(), five.warnings.end(),
                          "theme 't' base.danger: partial ramp (5/12 entries); gaps interpolated"),
               five.warnings.end());

    // Only entries 0 and 4 are usable; "x", null and the too short "#12" are gaps. Entry 1 then
    // lies a quarter of the way from black to red, entry 2 half way and entry 3 three quarters.
    // Version 4 is used so that absent families add no warnings to the count.
    const auto gaps = readLegacy (4, R"("base":{"danger":["000000","x",null,"#12","FF0000"]})");
    const auto& g = gaps.base[legacy::kDanger];
    const juce::Colour from { 0xff000000u }, to { 0xffff0000u };
    EXPECT_EQ (g.at (1), zib::ui::mix (from, to, 0.25f));
    EXPECT_EQ (g.at (2), zib::ui::mix (from, to, 0.5f));
    EXPECT_EQ (g.at (3), zib::ui::mix (from, to, 0.75f));
    EXPECT_EQ (g.at (11), to);
    EXPECT_EQ (gaps.warnings.size(), 4u); // three entries and the partial ramp

    // A ramp whose first entries are unusable takes the first colour above them.
    const auto leading = readLegacy (4, R"("base":{"danger":["q","q","00FF00"]})");
    EXPECT_EQ (leading.base[legacy::kDanger].at (0).getARGB(), 0xff00ff00u);
}

TEST (ThemeConversion, FamiliesTheFileLeavesOutFollowTheOverrides)
{
    // The override colours one token, yet it also becomes the seed for the danger ramp when the
    // file gives no such family.
    const std::string override = R"("overrides":{"status.danger":"00FF00"})";
    // The reference for the fallback: the ramps that come from the default section colours, with
    // no override involved.
    const auto fromSections = basePaletteFromColors (fromV3Theme (parse ("{}"), nullptr));
    const auto green = legacy::makeHueRamp (juce::Colour (0xff00ff00u));

    for (int version : { 4, 5 })
    {
        // Neutral is present with a single entry, which fills its whole ramp up to step 11, while
        // danger is absent and has to be derived from the green override.
        const auto missing = readLegacy (version, R"("base":{"neutral":["202020"]},)" + override);
        EXPECT_EQ (hex (missing.base[legacy::kDanger].at (6)), hex (green.at (6))) << version;
        EXPECT_EQ (missing.base[legacy::kNeutral].at (11).getARGB(), 0xff202020u) << version;
        // Both versions derive the same ramp; they differ only in whether they tell the user about
        // it.
        const bool warned = std::find (missing.warnings.begin(), missing.warnings.end(),
                                       "theme 't' base.danger: family missing; derived ramp used")
                            != missing.warnings.end();
        EXPECT_EQ (warned, version == 5);
    }

    // An unusable family keeps the ramp of the theme's sections, overrides or not.
    const auto unusable = readLegacy (4, R"("base":{"danger":"abc"},)" + override);
    // Present but unusable is not the same as absent: the green override does not reseed this
    // ramp, although it is still recorded as an override.
    EXPECT_EQ (unusable.base[legacy::kDanger].at (6), fromSections[legacy::kDanger].at (6));
    EXPECT_EQ (unusable.overrides.at ("status.danger").getARGB(), 0xff00ff00u);
}

TEST (ThemeConversion, Version3ShellKeysAndOlderNames)
{
    struct Case { const char* shell; juce::uint32 accentBass; };
    // "accentGreen" is the older name for "accentBass". The newer name wins whatever the order of
    // the keys, but only with a usable value: in the fourth row "12345" has five digits, so 112233
    // from the older key stands. With no usable value at all the default remains.
    const Case cases[] {
        { R"({"accentGreen":"112233"})", 0xff112233u },
        { R"({"accentGreen":"112233","accentBass":"445566"})", 0xff445566u },
        { R"({"accentBass":"445566","accentGreen":"112233"})", 0xff445566u },
        { R"({"accentGreen":"112233","accentBass":"12345"})", 0xff112233u },
        { R"({"accentBass":"12345"})", ZibDesign::defaultThemeColors().accentBass.getARGB() },
    };
    for (const auto& c : cases)
    {
        std::set<std::string> present;
        const auto colours = fromV3Theme (parse (std::string ("{\"shell\":") + c.shell + "}"), &present);
        EXPECT_EQ (colours.accentBass.getARGB(), c.accentBass) << c.shell;
        // The older key is recorded under the newer name, so later steps need to know only one
        // spelling.
        EXPECT_EQ (present, std::set<std::string> { "shell.accentBass" }) << c.shell;
    }

    // A present key with unusable text still counts: its default becomes the override.
    std::set<std::string> present;
    const auto colours = fromV3Theme (parse (R"({"shell":{"accentBass":"12345"}})"), &present);
    LegacyThemeDefinition out;
    out.id = "t";
    // The set must come from the same fromV3Theme call as the colours, since it decides which
    // fields turn into overrides.
    fillLegacyDefinitionFromV3 (colours, present, out);
    EXPECT_EQ (out.overrides.at ("status.success"), ZibDesign::defaultThemeColors().accentBass);
    // Only the fixed canonical warning appears; these two calls do not report the unusable text
    // itself.
    EXPECT_EQ (out.warnings, std::vector<std::string> { kCanonical });
}

TEST (ThemeConversion, Version3SectionsAndTheFirstFieldOfASharedToken)
{
    std::set<std::string> present;
    // Seven colours and one width, chosen so that two of the colours, "shell.border" and
    // "shell.knobTrack", land on the same token.
    const auto colours = fromV3Theme (parse (R"({
        "shell":{"border":"101010","knobTrack":"202020","accent":"#10A5B4"},
        "piano":{"whiteKey":"FAFAFA"},
        "fretboard":{"nut":"303030"},
        "chordCell":{"fill":"404040","borderWidth":2.5},
        "chordDetails":{"headerBackground":"505050"}})"), &present);
    // The border width is read into the record but not listed here, because the set holds only
    // fields that can become colour overrides.
    EXPECT_EQ (present, (std::set<std::string> { "shell.border", "shell.knobTrack", "shell.accent", "piano.whiteKey",
                                                 "fretboard.nut", "chordCell.fill", "chordDetails.headerBackground" }));
    EXPECT_EQ (colours.chordCellBorderWidth, 2.5f);
    EXPECT_EQ (colours.chordDetailsHeaderBackground.getARGB(), 0xff505050u);
    EXPECT_EQ (colours.knob.getARGB(), 0xff10a5b4u); // derived from the accent by the record's finishing rules

    LegacyThemeDefinition out;
    out.id = "t";
    fillLegacyDefinitionFromV3 (colours, present, out);
    EXPECT_EQ (out.overrides.at ("border.default").getARGB(), 0xff101010u); // "shell.border" precedes "shell.knobTrack"
    // Comes from "fretboard.nut", which shows that the fields of the other sections reach tokens
    // too.
    EXPECT_EQ (out.overrides.at ("border.strong").getARGB(), 0xff303030u);
    EXPECT_EQ (out.overrides.count ("knob.arc"), 0u); // derived, not given
    // Seven fields are present, but border.default takes only the first of its two, which leaves
    // six.
    EXPECT_EQ (out.overrides.size(), 6u);
}

TEST (ThemeConversion, Version2Keys)
{
    // Each key has its own colour, so the value found in a field tells which key it came from.
    const auto colours = fromV2Theme (parse (R"({
        "colors":{"surfaceDarkest":"010101","surfaceCard":"020202","surfaceBorder":"030303","textDim":"040404",
                  "accentAmber":"050505","accentGreen":"060606","accentRed":"070707"},
        "piano":{"naturalKey":"080808","whiteKey":"090909","scaleTone":"0A0A0A"},
        "fretboard":{"wood":"0B0B0B","string":"0C0C0C"}})"));
    struct Case { const char* field; juce::Colour actual; juce::uint32 expected; };
    // The later rows are fields the file never names. They take over a colour of the "colors"
    // block: 060606 from "accentGreen" also reaches the fretboard root, the open string and the
    // play bar, and 020202 from "surfaceCard" fills the chord cell.
    const Case cases[] {
        { "shell.window", colours.window, 0xff010101u }, { "shell.card", colours.card, 0xff020202u },
        { "shell.border", colours.border, 0xff030303u }, { "shell.textDim", colours.textDim, 0xff040404u },
        { "shell.accent", colours.accent, 0xff050505u }, { "shell.accentBass", colours.accentBass, 0xff060606u },
        { "shell.accentAlert", colours.accentAlert, 0xff070707u },
        { "piano.whiteKey", colours.pianoWhiteKey, 0xff080808u }, // the older name wins
        { "piano.scaleTone", colours.pianoScaleTone, 0xff0a0a0au },
        { "fretboard.background", colours.fretboardBackground, 0xff0b0b0bu },
        { "fretboard.string", colours.fretboardString, 0xff0c0c0cu },
        { "fretboard.root", colours.fretboardRoot, 0xff060606u }, { "fretboard.open", colours.fretboardOpen, 0xff060606u },
        { "chordCell.playBar", colours.chordCellPlayBar, 0xff060606u },
        { "fretboard.muted", colours.fretboardMuted, 0xff070707u }, { "chordCell.fill", colours.chordCellFill, 0xff020202u },
        { "chordCell.outline", colours.chordCellOutline, 0xff030303u },
        { "chordCell.selected", colours.chordCellSelected, 0xff050505u },
        { "fretboard.chord", colours.fretboardChord, 0xff050505u }, { "fretboard.marker", colours.fretboardMarker, 0xff040404u },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual.getARGB(), c.expected) << c.field;

    // Without "naturalKey" the newer "whiteKey" is used, so losing to the older name above is a
    // matter of precedence and not of being ignored.
    const auto whiteOnly = fromV2Theme (parse (R"({"piano":{"whiteKey":"090909"}})"));
    EXPECT_EQ (whiteOnly.pianoWhiteKey.getARGB(), 0xff090909u);
}

TEST (ThemeConversion, BasePaletteOfARecordReseedsTenFamilies)
{
    // The fields are changed directly in the record, without the finishing rules of the readers,
    // so the knob and the other colours that normally follow the accent keep their defaults.
    auto colours = ZibDesign::defaultThemeColors();
    colours.accent = juce::Colour (0xff00ff00u);
    colours.pianoScaleTone = juce::Colour (0xff0000ffu);
    const auto base = basePaletteFromColors (colours);
    const auto defaults = legacy::defaultBasePalette();
    // The warning ramp has the piano's scale tone as its only seed, hence a ramp of pure blue.
    EXPECT_EQ (base[legacy::kWarning].at (6), legacy::makeHueRamp (juce::Colour (0xff0000ffu)).at (6));
    // The accent ramp is seeded from six fields together, so changing the accent alone shifts the
    // result without deciding it. The order of the list has to match the one in the conversion.
    EXPECT_EQ (base[legacy::kAccentMajor].at (6),
               legacy::makeHueRamp ({ colours.accent, colours.controlActive, colours.knob, colours.sliderFill,
                                      colours.checkboxFill, colours.filterCurve }).at (6));
    // The hue families have no field in the record to seed them and stay at their defaults. The
    // loop relies on their indices being consecutive.
    for (int f = legacy::kHue1; f <= legacy::kHue6; ++f)
        EXPECT_EQ (base[static_cast<std::size_t> (f)].at (6), defaults[static_cast<std::size_t> (f)].at (6)) << f;
}

TEST (ThemeConversion, LabValues)
{
    struct Case { juce::uint32 argb; float l, a, b; };
    // Reference values for white, black, red, blue and mid grey. The grey has zero alpha and still
    // gives a lightness of 53.59, so alpha plays no part in the distance between colours.
    const Case cases[] { { 0xffffffffu, 100.0f, 0.0f, 0.0f }, { 0xff000000u, 0.0f, 0.0f, 0.0f },
                         { 0xffff0000u, 53.24f, 80.09f, 67.20f }, { 0xff0000ffu, 32.30f, 79.19f, -107.86f },
                         { 0x00808080u, 53.59f, 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        const auto lab = toLab (juce::Colour (c.argb));
        EXPECT_NEAR (lab[0], c.l, 0.05f) << std::hex << c.argb;
        EXPECT_NEAR (lab[1], c.a, 0.05f) << std::hex << c.argb;
        EXPECT_NEAR (lab[2], c.b, 0.05f) << std::hex << c.argb;
    }
}

// Gives the first token ids hues that lie a ninth of the circle apart, all opaque and equally
// strong. Keep the count at nine or below: a tenth would have hue 1.0, which wraps round to the
// first colour and is no longer distinct.
LegacyThemeDefinition withOverrides (int distinct)
{
    LegacyThemeDefinition out;
    out.id = "t";
    const auto& ids = legacy::legacyTokenIds();
    for (int i = 0; i < distinct; ++i)
        out.overrides[std::string (ids[static_cast<std::size_t> (i)])] = juce::Colour::fromHSV (static_cast<float> (i) / 9.0f, 0.8f, 0.7f, 1.0f);
    return out;
}

TEST (ThemeConversion, OverrideColoursCountDoubleAndEightAreEnough)
{
    // Eight distinct override colours are enough, so the list holds nothing else and each weighs
    // exactly 2.
    const auto eight = gatherWeightedColours (withOverrides (8));
    ASSERT_EQ (eight.size(), 8u);
    for (const auto& c : eight)
        EXPECT_EQ (c.weight, 2);

    // One colour short of eight, so the colours that the tokens resolve to are gathered as well.
    // An override then weighs 2 for itself and at least 1 for its own token, and the overrides
    // still come first in the list.
    const auto seven = gatherWeightedColours (withOverrides (7));
    EXPECT_GT (seven.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_GE (seven[i].weight, 3) << i; // each override also resolves its own token

    // Repeated and translucent overrides merge by opaque colour; invisible ones drop out.
    LegacyThemeDefinition merged = withOverrides (8);
    merged.overrides["zzz.a"] = merged.overrides.begin()->second.withAlpha (0.5f);
    merged.overrides["zzz.b"] = juce::Colour (0x00123456u);
    const auto list = gatherWeightedColours (merged);
    // Ten overrides leave eight entries: the half transparent copy joins its opaque original and
    // the invisible one is dropped.
    ASSERT_EQ (list.size(), 8u);
    // Two for the original override and two for its translucent copy.
    EXPECT_EQ (list.front().weight, 4);
}

// Gives all colours the same weight, so only the colours themselves can influence the clustering.
std::vector<WeightedColour> weighted (std::initializer_list<juce::uint32> colours)
{
    std::vector<WeightedColour> out;
    for (auto c : colours)
        out.push_back ({ juce::Colour (c), 1 });
    return out;
}

TEST (ThemeConversion, ClustersStartFromTheDarkestAndCoverEveryColour)
{
    // Fewer than sixteen colours need no grouping: each becomes a cluster whose only member is
    // itself. The darkest comes first although it was second in the input.
    const auto few = clusterColours (weighted ({ 0xffff0000u, 0xff101010u, 0xff00ff00u }));
    ASSERT_EQ (few.size(), 3u);
    EXPECT_EQ (few[0].colour.getARGB(), 0xff101010u);
    for (const auto& cluster : few)
        EXPECT_EQ (cluster.members, std::vector<juce::Colour> { cluster.colour });

    // Forty different colours: eight hues repeat while the brightness rises from 0.3 to 0.885,
    // with weights from 1 to 3. That is more than the sixteen clusters allowed, so colours have to
    // share.
    std::vector<WeightedColour> many;
    for (int i = 0; i < 40; ++i)
        many.push_back ({ juce::Colour::fromHSV (static_cast<float> (i % 8) / 8.0f, 0.7f, 0.3f + 0.015f * static_cast<float> (i), 1.0f), 1 + i % 3 });
    const auto clusters = clusterColours (many);
    ASSERT_EQ (clusters.size(), 16u);
    std::size_t members = 0;
    for (const auto& cluster : clusters)
    {
        members += cluster.members.size();
        // The colour of a cluster is one of its members and not an average, so a converted palette
        // holds colours that the theme really used.
        EXPECT_NE (std::find (cluster.members.begin(), cluster.members.end(), cluster.colour), cluster.members.end());
    }
    // The members add up to the input, so a colour that was lost or put into two clusters would
    // shift the total.
    EXPECT_EQ (members, many.size());
    EXPECT_TRUE (clusterColours ({}).empty());
}

TEST (ThemeConversion, PaddingAlternatesLightenedAndDarkenedCopies)
{
    const juce::Colour a { 0xffc03030u }, b { 0xff30c030u }, c { 0xff3030c0u };
    // Three clusters need thirteen copies. Copy j is made from cluster j % 3, and the direction
    // changes after each round of three. The first colour is therefore lightened at 3, 9 and 15,
    // one time more than the others.
    const auto padded = completeClusters ({ { a, { a } }, { b, { b } }, { c, { c } } });
    ASSERT_EQ (padded.size(), 16u);
    // Counted by colour and not compared by position, because the result comes back sorted.
    std::map<juce::uint32, int> counts;
    for (const auto& cluster : padded)
        ++counts[cluster.colour.getARGB()];
    using zib::ui::darken;
    using zib::ui::lighten;
    // j = 3..5, 9..11 and 15 lighten; 6..8 and 12..14 darken.
    const std::map<juce::uint32, int> expected {
        { a.getARGB(), 1 }, { b.getARGB(), 1 }, { c.getARGB(), 1 },
        { lighten (a, 0.3f).getARGB(), 3 }, { lighten (b, 0.3f).getARGB(), 2 }, { lighten (c, 0.3f).getARGB(), 2 },
        { darken (a, 0.3f).getARGB(), 2 }, { darken (b, 0.3f).getARGB(), 2 }, { darken (c, 0.3f).getARGB(), 2 },
    };
    EXPECT_EQ (counts, expected);

    // Sorted: neutrals by brightness, then chromatic colours by hue.
    for (std::size_t i = 1; i < padded.size(); ++i)
    {
        const auto prev = padded[i - 1].colour, next = padded[i].colour;
        const bool bothChromatic = prev.getSaturation() >= 0.12f && next.getSaturation() >= 0.12f;
        // Neighbours of practically the same hue, such as a colour and its lightened copies, say
        // nothing about hue order and are skipped.
        if (bothChromatic && std::abs (prev.getHue() - next.getHue()) > 0.0001f)
        {
            EXPECT_LT (prev.getHue(), next.getHue()) << i;
        }
    }

    const auto none = completeClusters ({});
    // Without any input there is nothing to copy, yet the palette still needs sixteen entries.
    // They come without members.
    ASSERT_EQ (none.size(), 16u);
    for (const auto& cluster : none)
        EXPECT_TRUE (cluster.members.empty());
}

// Clusters that compare equal keep their order, so conversions agree across platforms.
TEST (ThemeConversion, EqualClustersKeepTheirOrder)
{
    const juce::Colour greyA { 0xff808080u }, greyB { 0xff807f80u }; // neutral, same brightness
    const juce::Colour redA { 0xffff0000u }, redB { 0xff800000u };   // same hue, different brightness
    // Guards the premise of the test: if the two greys differed in brightness, the sort would have
    // a reason to reorder them.
    ASSERT_EQ (greyA.getBrightness(), greyB.getBrightness());
    // Run with the greys in both orders, so that a sort which breaks ties by colour value fails in
    // one of the two runs.
    for (bool swapped : { false, true })
    {
        std::vector<ColourCluster> input;
        input.push_back ({ swapped ? greyB : greyA, {} });
        input.push_back ({ redA, {} });
        input.push_back ({ swapped ? greyA : greyB, {} });
        // These twelve bring the input to exactly sixteen clusters, so nothing is padded and only
        // the sort is seen. Their hues run from 0.3 to 0.85, which keeps them behind both reds at
        // hue 0.
        for (int i = 0; i < 12; ++i)
            input.push_back ({ juce::Colour::fromHSV (0.3f + 0.05f * static_cast<float> (i), 0.9f, 0.9f, 1.0f), {} });
        input.push_back ({ redB, {} });
        const auto sorted = completeClusters (input);
        EXPECT_EQ (sorted[0].colour, swapped ? greyB : greyA);
        EXPECT_EQ (sorted[1].colour, swapped ? greyA : greyB);
        EXPECT_EQ (sorted[2].colour, redB); // darker first within one hue
        EXPECT_EQ (sorted[3].colour, redA);
    }
}

TEST (ThemeConversion, SlotsAreNamedByHueAndShadedByTheirMembers)
{
    struct Case { juce::uint32 argb; const char* name; };
    // A name used before gets a number from 2 upwards, counted separately for each hue. 0xffff0020
    // has a hue of about 352 degrees and is still red, so the red range wraps round the end of the
    // circle.
    const Case names[] {
        { 0xff808080u, "Neutral" }, { 0xffff0000u, "Red" }, { 0xffff8000u, "Orange" }, { 0xffffff00u, "Yellow" },
        { 0xff00ff00u, "Green" }, { 0xff00ffd0u, "Teal" }, { 0xff0000ffu, "Blue" }, { 0xff8000ffu, "Violet" },
        { 0xffff00ffu, "Magenta" }, { 0xffff0020u, "Red 2" }, { 0xff909090u, "Neutral 2" }, { 0xff00c000u, "Green 2" },
        { 0xffc0c000u, "Yellow 2" }, { 0xff000080u, "Blue 2" }, { 0xffff0010u, "Red 3" }, { 0xff404040u, "Neutral 3" },
    };
    std::vector<ColourCluster> clusters;
    for (const auto& n : names)
        clusters.push_back ({ juce::Colour (n.argb), {} });
    // One cluster with a spread of members: its shades come from them.
    const juce::Colour mid { 0xff808080u }, low { 0xff202020u }, high { 0xffe0e0e0u };
    // Listed out of order on purpose: the darkest and lightest members are picked by brightness,
    // while the base stays the cluster's own colour even with 0xff7f7f7f right beside it.
    clusters[0].members = { high, mid, low, juce::Colour (0xff7f7f7fu) };

    // The clusters are taken in the order given, without sorting, which is why slot i can be
    // compared with row i.
    const auto palette = paletteFromClusters (clusters);
    for (std::size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ (palette[i].name, names[i].name) << i;
    EXPECT_EQ (palette[0].dark, low);
    EXPECT_EQ (palette[0].base, mid);
    EXPECT_EQ (palette[0].light, high);
    // A cluster without members has no spread to draw on, so its shades are computed from its
    // base.
    EXPECT_EQ (palette[1].dark, zib::ui::darken (juce::Colour (0xffff0000u), 0.3f));
    EXPECT_EQ (palette[1].light, zib::ui::lighten (juce::Colour (0xffff0000u), 0.3f));
}

TEST (ThemeConversion, SeriesSpreadOverChromaticSlots)
{
    struct Case { int chromatic; std::vector<int> slots; };
    // With fewer than eight chromatic slots the series would have to repeat colours, so they
    // spread over all sixteen slots instead, at i x 16 / 8. From eight upwards they use the
    // chromatic slots alone.
    const Case cases[] {
        { 5, { 0, 2, 4, 6, 8, 10, 12, 14 } },
        { 7, { 0, 2, 4, 6, 8, 10, 12, 14 } },
        { 8, { 8, 9, 10, 11, 12, 13, 14, 15 } },
        { 12, { 4, 5, 7, 8, 10, 11, 13, 14 } }, // chromatic slots 4..15 at i x 12 / 8
    };
    for (const auto& c : cases)
    {
        zib::ui::ThemeDefinition definition;
        for (int s = 0; s < zib::ui::kPaletteSlotCount; ++s)
        {
            // The chromatic slots sit at the end, as they do after completeClusters has sorted
            // neutrals to the front. With five of them, slots 11 to 15 are chromatic.
            const bool chromatic = s >= zib::ui::kPaletteSlotCount - c.chromatic;
            definition.palette[static_cast<std::size_t> (s)].base = chromatic ? juce::Colour (0xffff0000u) : juce::Colour (0xff808080u);
        }
        assignSeriesTokens (definition);
        for (int i = 0; i < 8; ++i)
        {
            const auto& a = definition.assignments.at ("series." + std::to_string (i));
            EXPECT_EQ (a.slot, c.slots[static_cast<std::size_t> (i)]) << c.chromatic << " series." << i;
            EXPECT_EQ (a.variant, zib::ui::PaletteVariant::base);
            EXPECT_EQ (a.alpha, 1.0f);
        }
    }
}

TEST (ThemeConversion, ConvertedThemesAssignTheNearestSlot)
{
    auto theme = withOverrides (9);
    theme.name = "Nine";
    theme.warnings = { "kept" };
    // Adds a half transparent colour. At least eight override colours keep the token colours out
    // of the gathering, and no more than sixteen means each one gets its own cluster.
    theme.overrides["text.link"] = juce::Colour (0x80ff0000u);
    const auto definition = ZibThemeJson::convertLegacyToV6 (theme);
    EXPECT_EQ (definition.id, "t");
    EXPECT_EQ (definition.name, "Nine");
    EXPECT_TRUE (definition.description.empty());
    EXPECT_EQ (definition.warnings, std::vector<std::string> { "kept" });

    // Nine override colours: each is a medoid, so its tokens resolve to it exactly.
    for (const auto& [token, colour] : theme.overrides)
    {
        // Series tokens are spread over the slots by position, so an override need not come back
        // from them. The translucent link is checked on its own below.
        if (token == "text.link" || token.rfind ("series.", 0) == 0)
            continue;
        EXPECT_EQ (hex (zib::ui::resolveToken (definition, token)), hex (colour)) << token;
    }
    // The link colour is split in two: the opaque red becomes the base of a slot and the alpha
    // 0x80, 128 of 255, moves into the assignment.
    const auto& link = definition.assignments.at ("text.link");
    EXPECT_FLOAT_EQ (link.alpha, 128.0f / 255.0f);
    EXPECT_EQ (definition.palette[static_cast<std::size_t> (link.slot)].base.getARGB(), 0xffff0000u);
    for (const auto& [token, a] : definition.assignments)
        EXPECT_TRUE (a.slot >= 0 && a.slot < 16) << token;
}

// Over transparent ramps only the tokens that set their own alpha stay
// visible, all of them black: the palette grows from black alone and only
// they and the series tokens are assigned.
TEST (ThemeConversion, AFullyTransparentThemeKeepsOnlyItsVisibleTokens)
{
    LegacyThemeDefinition clear;
    clear.id = "clear";
    // A ramp grown from a fully transparent seed replaces each family, so a token stays visible
    // only through an alpha of its own.
    for (auto& ramp : clear.base)
        ramp = legacy::makeHueRamp (juce::Colour (0x00000000u));
    const auto weightedList = gatherWeightedColours (clear);
    ASSERT_EQ (weightedList.size(), 1u);
    EXPECT_EQ (weightedList[0].colour.getARGB(), 0xff000000u);
    // One for each of the five tokens that stay visible, the same five that are expected to be
    // assigned below. There are no overrides to add a double weight.
    EXPECT_EQ (weightedList[0].weight, 5);

    const auto definition = ZibThemeJson::convertLegacyToV6 (clear);
    std::set<std::string> assigned;
    for (const auto& [token, a] : definition.assignments)
        assigned.insert (token);
    std::set<std::string> expected { "shadow", "surface.overlay", "accent.majorSubtle", "accent.minorSubtle",
                                     "accent.neutralSubtle" };
    // The series are assigned whether or not their own colours were visible, which brings the
    // total to thirteen tokens.
    for (int i = 0; i < 8; ++i)
        expected.insert ("series." + std::to_string (i));
    EXPECT_EQ (assigned, expected);
    EXPECT_FLOAT_EQ (definition.assignments.at ("shadow").alpha, 140.0f / 255.0f);
    EXPECT_EQ (definition.palette[static_cast<std::size_t> (definition.assignments.at ("shadow").slot)].base.getARGB(), 0xff000000u);
}

TEST (ThemeConversion, NoColoursAtAllGiveTheDefaultBases)
{
    const auto palette = paletteFromClusters (completeClusters (clusterColours ({})));
    // Sorting moves the default colours to other slots, so the comparison ignores the order; a
    // multiset still notices when a repeated colour goes missing.
    std::multiset<juce::uint32> got, expected;
    for (const auto& slot : palette)
        got.insert (slot.base.getARGB());
    for (const auto& slot : zib::ui::defaultThemePalette())
        expected.insert (slot.base.getARGB());
    EXPECT_EQ (got, expected);
    for (const auto& slot : palette)
    {
        // Only the bases are taken from the default palette. The two shades are computed from
        // them, as for other clusters without members.
        EXPECT_EQ (slot.dark, zib::ui::darken (slot.base, 0.3f));
        EXPECT_EQ (slot.light, zib::ui::lighten (slot.base, 0.3f));
    }
}

// A record whose fields agree per token and use ten colours converts to a
// palette of exactly those colours and back to the very same record.
TEST (ThemeConversion, ALegacyRecordConvertsAndConvertsBack)
{
    // Ten colours stay below the sixteen clusters, so each can keep a slot of its own. An eleventh
    // to sixteenth would fit as well, but beyond that colours would merge and the round trip would
    // lose some.
    const juce::uint32 colours[] { 0xff14141cu, 0xffe8e8f2u, 0xffe0a830u, 0xff3b92f0u, 0xffe04038u,
                                   0xff0f9d58u, 0xff7c4dffu, 0xff8a8a9au, 0xff252536u, 0xffe0409au };
    std::map<std::string_view, juce::Colour> byToken;
    ThemeColors record;
    for (const auto& row : legacyTokenMappings())
    {
        // The first field of a token picks the next colour and later fields of that token reuse
        // it. The right side of the assignment is evaluated first, so size() does not yet count
        // the new token and the first one gets colours[0].
        if (byToken.count (row.token) == 0)
            byToken[row.token] = juce::Colour (colours[byToken.size() % std::size (colours)]);
        // Fields that share a token must agree, because a definition keeps one colour per token
        // and could not give back two.
        record.*(row.member) = byToken[row.token];
    }

    const auto definition = ZibThemeJson::definitionFromLegacyColors ("round", "Round", record);
    EXPECT_EQ (definition.id, "round");
    EXPECT_EQ (definition.name, "Round");
    const auto back = ZibThemeJson::legacyColorsFromDefinition (definition);
    for (const auto& row : legacyTokenMappings())
        EXPECT_EQ (hex (back.*(row.member)), hex (record.*(row.member))) << row.field;
    // The width is not a colour and has no token to carry it, so it comes back as 1.
    EXPECT_EQ (back.chordCellBorderWidth, 1.0f);
}

TEST (ThemeConversion, LegacyColoursOfADefinitionWithoutAssignmentsUseTheDefaults)
{
    // Two definitions without assignments whose palettes differ completely. Equal results show
    // that an unassigned token does not look at the palette of its own definition.
    zib::ui::ThemeDefinition plain;
    plain.palette = zib::ui::defaultThemePalette();
    zib::ui::ThemeDefinition repainted = plain;
    for (auto& slot : repainted.palette)
        slot.base = slot.dark = slot.light = juce::Colour (0xff00ff00u);

    const auto a = ZibThemeJson::legacyColorsFromDefinition (plain);
    const auto b = ZibThemeJson::legacyColorsFromDefinition (repainted);
    EXPECT_EQ (a.window.getARGB(), 0xff14141cu);
    for (const auto& row : legacyTokenMappings())
        EXPECT_EQ (a.*(row.member), b.*(row.member)) << row.field;

    // One assignment is enough to bring the definition's own palette into play, here slot 0 at
    // full alpha.
    repainted.assignments["surface.window"] = { 0, zib::ui::PaletteVariant::base, 1.0f };
    EXPECT_EQ (ZibThemeJson::legacyColorsFromDefinition (repainted).window.getARGB(), 0xff00ff00u);
}

TEST (ThemeConversion, ReaderKeepsColoursInStepWithDefinitions)
{
    for (int version : { 2, 3, 4, 5, 6 })
    {
        // One body serves all five versions, since each older one finds the accent under a key it
        // knows: "colors" for 2, "shell" for 3 and "overrides" for 4 and 5. All spell 10A5B4, so
        // the expected result is the same.
        const auto file = readTheme (version, R"("shell":{"accent":"10A5B4"},"colors":{"accentAmber":"10A5B4"},)"
                                              R"("overrides":{"accent.major":"10A5B4"},"palette":[])");
        ASSERT_TRUE (file.has_value()) << version;
        const auto& definition = file->definitions.at ("t");
        EXPECT_EQ (definition.name, "T");
        // The file holds legacy colours beside each definition. They have to equal what the
        // definition itself gives, or code using the record would show another theme than code
        // using tokens.
        const auto expected = ZibThemeJson::legacyColorsFromDefinition (definition);
        for (const auto& row : legacyTokenMappings())
            EXPECT_EQ (file->colors.at ("t").*(row.member), expected.*(row.member)) << version << " " << row.field;
        // Version 6 is left out because the body gives it an empty palette and no assignments, so
        // no accent of its own is expected.
        if (version < 6)
        {
            EXPECT_EQ (hex (zib::ui::resolveToken (definition, "accent.major")), hex (juce::Colour (0xff10a5b4u))) << version;
        }
    }
}
} // namespace
