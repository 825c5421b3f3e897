/*
 * Checks a record of theme colours that can be reached by member, by text key or through an
 * ordered list of editable slots. Finalizing a record derives many fields from a few core colours
 * such as window, card, accent and text, and leaves alone those that were given or already differ
 * from their defaults. Derived fields can feed further ones, so the order of filling matters. The
 * brightness of the window decides between the dark and the light set of fretboard and key
 * colours.
 */
#include "ui/theme/ThemeColors.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace ZibDesign;

namespace
{
// Alpha is left out, so opacity has to be checked separately where it matters.
std::string hex (juce::Colour c) { return c.toDisplayString (false).toStdString(); }

// An unknown key becomes a readable text instead of a null dereference, so a failed comparison
// names the key that was not found.
std::string field (const ThemeColors& colours, std::string_view key)
{
    const auto* colour = findColorField (colours, key);
    return colour != nullptr ? hex (*colour) : "missing " + std::string (key);
}

// The set drops duplicates, so its size also proves that the keys are unique. Passed to
// finalizeThemeColors it means that each colour was given.
std::set<std::string> allKeys()
{
    std::set<std::string> keys;
    for (const auto& f : themeColorFields())
        keys.emplace (f.key);
    return keys;
}

// A record whose window colour decides dark or light.
ThemeColors withWindow (juce::uint32 argb)
{
    ThemeColors colours;
    colours.window = juce::Colour (argb);
    return colours;
}
} // namespace

TEST (ThemeColorRecord, FieldsAreAddressedByTheirKeys)
{
    const auto& fields = themeColorFields();
    EXPECT_EQ (allKeys().size(), static_cast<std::size_t> (kThemeColorFieldCount));
    EXPECT_EQ (fields.front().key, "shell.window");
    EXPECT_EQ (fields.back().key, "shell.adsr4Curve");

    // Write a distinct colour through every key: no two keys share a field.
    ThemeColors colours;
    // All fields are written before the first is read back. If two keys led to one field, the
    // later write would have replaced the earlier colour and the second loop would see it.
    for (std::size_t i = 0; i < fields.size(); ++i)
        *findColorField (colours, fields[i].key) = juce::Colour (static_cast<juce::uint32> (0xff000000 + i));
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ ((colours.*fields[i].member).getARGB(), 0xff000000 + i) << fields[i].key;

    // Keys are matched with their letter case. The border width is a float in the same record, not
    // a colour, so it has no entry here.
    EXPECT_EQ (findColorField (colours, "shell.Window"), nullptr);
    EXPECT_EQ (findColorField (colours, "chordCell.borderWidth"), nullptr);
    // Addresses are compared, not values: the pointer leads into the record itself, so writing
    // through it changes the theme.
    EXPECT_EQ (&colours.checkboxMark, findColorField (colours, "shell.checkboxMark"));
}

TEST (ThemeColorRecord, DefaultAndNaturalColumns)
{
    struct Case
    {
        std::string_view key;
        const char* defaultColour;
        const char* naturalColour;
    };
    const Case cases[] {
        { "shell.window", "0F0F16", "E1DED4" },        { "shell.border", "3A3A4A", "000000" },
        { "shell.textDim", "8A8A9A", "34506C" },       { "shell.accent", "E0A830", "10A5B4" },
        { "shell.controlActive", "E0A830", "FDC91F" }, { "shell.controlInactive", "191924", "FFFFFF" },
        { "shell.reverbCurve", "6A4FA3", "6A4FA3" },   { "shell.checkboxMark", "FFFFFF", "000000" },
        { "shell.sliderTrack", "191924", "FDC91F" },   { "piano.gap", "000000", "000000" },
        { "piano.scaleTone", "FBBC05", "FFE55F" },     { "fretboard.labelDim", "606060", "34506C" },
        { "fretboard.scaleTone", "3B92F0", "FFE55F" }, { "chordCell.selected", "EA4335", "10A5B4" },
        { "chordCell.keybindAccent", "E0A830", "10A5B4" }, { "chordDetails.headerBackground", "FFFFFF", "E1DED4" },
        { "shell.adsr1Curve", "E0A830", "6CA863" },    { "shell.adsr4Curve", "E04038", "34506C" },
    };
    const auto defaults = defaultThemeColors();
    const auto natural = naturalThemeColors();
    for (const auto& c : cases)
    {
        EXPECT_EQ (field (defaults, c.key), c.defaultColour) << c.key;
        // The temporary lasts until the end of the full expression and field returns a string of
        // its own, so nothing points into it afterwards.
        EXPECT_EQ (field (ThemeColors {}, c.key), c.defaultColour) << c.key;
        EXPECT_EQ (field (natural, c.key), c.naturalColour) << c.key;
    }
    for (const auto& f : themeColorFields())
    {
        EXPECT_TRUE ((defaults.*f.member).isOpaque()) << f.key;
        EXPECT_TRUE ((natural.*f.member).isOpaque()) << f.key;
    }
    EXPECT_FLOAT_EQ (defaults.chordCellBorderWidth, 1.0f);
    EXPECT_FLOAT_EQ (natural.chordCellBorderWidth, 1.0f);
}

TEST (FinalizeThemeColors, FillsADarkDefaultRecordFromItsCoreColours)
{
    // A field that still holds its default counts as open, even in a complete record. That is why
    // piano.scaleTone moves from FBBC05 to the alert colour E04038 although nothing was edited.
    auto colours = defaultThemeColors();
    finalizeThemeColors (colours);

    // For the fret, brightening red 3A (58) by 0.15 gives 255 - 197 / 1.15 = 83.7, stored as 83,
    // or 53 in hex.
    const std::map<std::string_view, const char*> expected {
        { "fretboard.background", "191924" }, // card
        { "fretboard.label", "E8E8F2" },      // text
        { "fretboard.labelDim", "8A8A9A" },
        { "fretboard.nut", "3A3A4A" },
        { "fretboard.string", "E8E8F2" },
        { "fretboard.fret", "535361" }, // border 3A3A4A made brighter by 0.15
        { "piano.whiteKey", "22242A" },
        { "piano.blackKey", "060608" },
        { "piano.highlightChord", "E0A830" },
        { "piano.highlightBass", "00E050" },
        { "piano.highlightScale", "3B92F0" },
        { "piano.scaleTone", "E04038" },
        { "shell.scrollbarBg", "252535" }, // elevated
        { "shell.scrollbarHandle", "3A3A4A" },
        { "shell.controlInactive", "191924" },
        { "chordCell.fill", "191924" },
        { "chordCell.outline", "3A3A4A" },
        { "chordCell.selected", "E0A830" },
        { "chordCell.playBar", "00E050" },
        { "shell.sliderTrack", "191924" },
        { "chordDetails.headerBackground", "0F0F16" },
        { "fretboard.chord", "E0A830" },
        { "fretboard.root", "00E050" },
        { "fretboard.muted", "E04038" },
        { "fretboard.open", "00E050" },
        { "fretboard.marker", "8A8A9A" },
        { "fretboard.markerDouble", "8A8A9A" },
        { "fretboard.scaleTone", "E04038" },
        // Never derived:
        { "shell.checkboxMark", "FFFFFF" },
        { "piano.gap", "000000" },
        { "shell.reverbCurve", "6A4FA3" },
        { "shell.compMono", "5560B8" },
    };
    for (const auto& [key, colour] : expected)
        EXPECT_EQ (field (colours, key), colour) << key;
}

TEST (FinalizeThemeColors, LightRecordsTakeFixedContrastColours)
{
    struct Case
    {
        juce::uint32 window;
        bool light;
    };
    // Brightness 132/255 = 0.518 counts as dark, 133/255 = 0.522 as light.
    for (const auto& c : { Case { 0xff000084, false }, Case { 0xff850000, true }, Case { 0xffe1ded4, true } })
    {
        // Just the window is set. The other core colours keep their dark defaults, so the light
        // results cannot come from them and must be the fixed ones.
        auto colours = withWindow (c.window);
        finalizeThemeColors (colours);
        const auto label = hex (juce::Colour (c.window));
        EXPECT_EQ (field (colours, "fretboard.background"), c.light ? "FFFFFF" : "191924") << label;
        EXPECT_EQ (field (colours, "fretboard.label"), c.light ? "000000" : "E8E8F2") << label;
        EXPECT_EQ (field (colours, "fretboard.labelDim"), c.light ? "606060" : "8A8A9A") << label;
        EXPECT_EQ (field (colours, "fretboard.nut"), c.light ? "000000" : "3A3A4A") << label;
        EXPECT_EQ (field (colours, "fretboard.string"), c.light ? "000000" : "E8E8F2") << label;
        EXPECT_EQ (field (colours, "fretboard.fret"), c.light ? "000000" : "535361") << label;
        EXPECT_EQ (field (colours, "piano.whiteKey"), c.light ? "FFFFFF" : "22242A") << label;
        EXPECT_EQ (field (colours, "piano.blackKey"), c.light ? "000000" : "060608") << label;
        EXPECT_EQ (field (colours, "shell.controlInactive"), c.light ? "FFFFFF" : "191924") << label;
        // The header follows the window either way.
        EXPECT_EQ (field (colours, "chordDetails.headerBackground"), hex (juce::Colour (c.window))) << label;
    }
}

// A field has to be filled before the ones that read it. If controlActive were derived ahead of
// checkboxFill, it would pick up the old default E0A830 instead of the new accent 112233.
TEST (FinalizeThemeColors, FilledFieldsPassTheirNewValueOn)
{
    ThemeColors colours;
    colours.accent = juce::Colour (0xff112233);
    colours.card = juce::Colour (0xff223344);
    colours.textDim = juce::Colour (0xff334455);
    colours.accentAlert = juce::Colour (0xff445566);
    finalizeThemeColors (colours);

    EXPECT_EQ (field (colours, "shell.checkboxFill"), "112233");
    EXPECT_EQ (field (colours, "shell.controlActive"), "112233");     // via checkboxFill
    EXPECT_EQ (field (colours, "shell.sliderTrack"), "223344");       // via chordCell.fill
    EXPECT_EQ (field (colours, "fretboard.markerDouble"), "334455");  // via fretboard.marker
    EXPECT_EQ (field (colours, "fretboard.scaleTone"), "445566");     // via piano.scaleTone
    EXPECT_EQ (field (colours, "shell.adsr4Curve"), "445566");
}

TEST (FinalizeThemeColors, GivenOrChangedFieldsAreKept)
{
    ThemeColors colours;
    colours.accent = juce::Colour (0xff112233);
    // This field is not in the given set; differing from its default is enough to keep it.
    colours.knob = juce::Colour (0xff0000ff); // differs from its default
    // These three hold their defaults, so their values alone would make them look open. Naming
    // them is what protects them, which lets a theme ask for a colour that happens to equal the
    // default.
    const std::set<std::string> given { "shell.checkboxFill", "shell.sliderFill", "fretboard.marker" };
    finalizeThemeColors (colours, given);

    EXPECT_EQ (field (colours, "shell.knob"), "0000FF");
    EXPECT_EQ (field (colours, "shell.checkboxFill"), "E0A830");  // given, though equal to its default
    EXPECT_EQ (field (colours, "shell.controlActive"), "E0A830"); // reads the kept checkboxFill
    EXPECT_EQ (field (colours, "shell.sliderFill"), "E0A830");
    // Neither given nor changed, so it follows the new accent although sliderFill beside it does
    // not.
    EXPECT_EQ (field (colours, "shell.sliderThumb"), "112233");
    EXPECT_EQ (field (colours, "fretboard.marker"), "787878");
    EXPECT_EQ (field (colours, "fretboard.markerDouble"), "787878");

    // Every key given: nothing changes.
    ThemeColors untouched;
    // The changed accent would spread to several fields if any of them were open, so an unchanged
    // record shows that the given set stops the filling.
    untouched.accent = juce::Colour (0xff112233);
    auto finished = untouched;
    finalizeThemeColors (finished, allKeys());
    for (const auto& f : themeColorFields())
        EXPECT_EQ (finished.*f.member, untouched.*f.member) << f.key;
}

TEST (FinalizeThemeColors, PianoKeysChangeAsAPairOnly)
{
    struct Case
    {
        const char* what;
        std::set<std::string> given;
        juce::uint32 whiteKey;
        bool filled;
    };
    // Both keys are filled when neither is given and both still have their defaults, white and
    // black. One that is given or changed holds back the other too, so a derived key never stands
    // beside a chosen one.
    const Case cases[] {
        { "both open", {}, 0xffffffff, true },
        { "white key given", { "piano.whiteKey" }, 0xffffffff, false },
        { "black key given", { "piano.blackKey" }, 0xffffffff, false },
        { "white key changed", {}, 0xffeeeeee, false },
    };
    for (const auto& c : cases)
    {
        ThemeColors colours;
        // In the first three rows this writes the default again, so the given set alone decides
        // there. The last row leaves the set empty and relies on the changed value.
        colours.pianoWhiteKey = juce::Colour (c.whiteKey);
        finalizeThemeColors (colours, c.given);
        EXPECT_EQ (hex (colours.pianoWhiteKey), c.filled ? "22242A" : hex (juce::Colour (c.whiteKey))) << c.what;
        EXPECT_EQ (hex (colours.pianoBlackKey), c.filled ? "060608" : "000000") << c.what;
    }
}

TEST (ColorSlots, ListTheEditableFieldsInSlotOrder)
{
    const auto& slots = allColorSlots();
    ASSERT_EQ (slots.size(), 61u);
    // Repeated calls return the same list, so a reference to a slot can be kept.
    EXPECT_EQ (&slots, &allColorSlots());

    struct Case
    {
        std::size_t slot;
        const char* key;
        const char* label;
        const char* group;
        std::string_view field;
    };
    // The key of a slot is not always that of its field: controls.knob leads to shell.knob and
    // modulation.adsr1 to shell.adsr1Curve. Groups are not one continuous run either, since
    // Controls appears at 12 and again at 42, after the piano, fretboard and chord slots.
    const Case cases[] {
        { 0, "shell.window", "Window background", "App", "shell.window" },
        { 11, "shell.scrollbarHandle", "Scrollbar thumb", "App", "shell.scrollbarHandle" },
        { 12, "controls.backgroundActive", "Active background (on/checked/focused)", "Controls", "shell.controlActive" },
        { 15, "controls.knob", "Knob fill + thumb", "Controls", "shell.knob" },
        { 16, "piano.gap", "Gap / separator", "Piano", "piano.gap" },
        { 22, "piano.scaleTone", "Scale tone underlay", "Piano", "piano.scaleTone" },
        { 23, "fretboard.background", "Neck background", "Fretboard", "fretboard.background" },
        { 35, "fretboard.scaleTone", "Scale dots", "Fretboard", "fretboard.scaleTone" },
        { 36, "chordCell.fill", "Cell fill", "ChordCell", "chordCell.fill" },
        { 40, "chordCell.keybindAccent", "Keybind accent", "ChordCell", "chordCell.keybindAccent" },
        { 41, "chordDetails.headerBackground", "Header background", "ChordDetails", "chordDetails.headerBackground" },
        { 42, "controls.border", "Control border", "Controls", "shell.controlBorder" },
        { 46, "controls.sliderThumb", "Slider thumb", "Controls", "shell.sliderThumb" },
        { 47, "modulation.adsr1", "ADSR 1", "Modulation", "shell.adsr1Curve" },
        { 51, "modulation.filterCurve", "Filter curve", "Modulation", "shell.filterCurve" },
        { 60, "modulation.compMono", "Comp bass mono", "Modulation", "shell.compMono" },
    };
    ThemeColors colours;
    for (const auto& c : cases)
    {
        const auto& slot = slots[c.slot];
        EXPECT_STREQ (slot.key, c.key) << c.slot;
        EXPECT_STREQ (slot.label, c.label) << c.slot;
        EXPECT_STREQ (slot.group, c.group) << c.slot;
        // Both accessors must lead to the very member that the key lookup finds; equal colours
        // would not prove that, as many defaults coincide.
        EXPECT_EQ (&slot.colour (colours), findColorField (colours, c.field)) << c.slot;
        EXPECT_EQ (&slot.colourOf (colours), findColorField (colours, c.field)) << c.slot;
    }

    // Each slot addresses its own field; the checkbox fill has none.
    std::set<const juce::Colour*> addressed;
    // Collecting addresses in a set merges slots that share a field, so equal sizes mean that none
    // do.
    for (const auto& slot : slots)
        addressed.insert (&slot.colour (colours));
    EXPECT_EQ (addressed.size(), slots.size());
    // The checkbox fill can be reached by key but not through a slot, so an editor built on this
    // list cannot set it directly.
    EXPECT_EQ (addressed.count (&colours.checkboxFill), 0u);

    // colour() returns a reference into the record, so assigning to it edits the theme in place.
    slots[44].colour (colours) = juce::Colour (0xff123456);
    EXPECT_EQ (hex (colours.sliderTrack), "123456");
}
