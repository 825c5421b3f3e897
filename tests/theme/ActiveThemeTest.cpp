// The active theme: activation by id and retired id, what reaches the design
// constants, stepping through the list, the reload of both theme files, the
// preference callbacks and the export of one theme into the user file.
// Every test installs its own small embedded themes file first, so the
// process-wide state it starts from does not matter.

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeConversion.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibDesign.h"
#include "ui/theme/ZibThemeJson.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using zib::ui::ThemeDefinition;
using zib::ui::ThemeRegistry;

// Gives the colour as eight hex digits with alpha first, such as "FF10A5B4", so a comparison
// covers alpha too and a failure prints something readable.
std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// A theme on the default palette whose accent ("accent.major") is its own colour.
ThemeDefinition makeTheme (const std::string& id, const std::string& name, juce::Colour accent)
{
    // Entry 0 of the palette gets the accent as its base variant, and "accent.major" points at
    // that variant. The light and dark variants of the entry stay those of the default palette,
    // which the studio and export tests use to tell an edited assignment from the untouched one.
    ThemeDefinition d;
    d.id = id;
    d.name = name;
    d.description = name + " description";
    d.inspiration = name + " inspiration";
    d.palette = zib::ui::defaultThemePalette();
    d.palette[0].base = accent;
    d.assignments["accent.major"] = { 0, zib::ui::PaletteVariant::base, 1.0f };
    return d;
}

// Each theme goes in twice: as a list entry, whose position sets the order the cycling tests step
// through, and as a definition looked up by id. Ids must be unique in the argument, since a
// repeated one would be listed twice but keep just its last definition.
ZibThemeJson::ThemeFile fileOf (const std::vector<ThemeDefinition>& themes, const std::string& defaultTheme)
{
    ZibThemeJson::ThemeFile file;
    file.defaultTheme = defaultTheme;
    for (const auto& d : themes)
    {
        file.themes.push_back ({ d.id, d.name, d.description, d.inspiration });
        file.definitions[d.id] = d;
    }
    return file;
}

// The three accents differ, so the accent found in a constant or a record tells which theme it
// came from. Some tests spell them out as text, so a change here must be made there too.
const juce::Colour kNaturalAccent { 0xffe0c020 };
const juce::Colour kSubwayAccent { 0xff10a5b4 };
const juce::Colour kJuicyAccent { 0xffff4f9a };

// Gives each test a temporary folder with its own embedded and user theme files, and a known list
// of three themes. The theme state itself is process-wide, so what a test points at its folder or
// its locals has to be undone in TearDown.
class ActiveThemeTest : public ::testing::Test
{
protected:
    // The user file and the callbacks are set before the themes are loaded, so the reload in
    // useBuiltIn reads this test's folder and does not call anything an earlier test installed.
    void SetUp() override
    {
        // The random part of the name keeps test processes that run at the same time out of each
        // other's folders.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velka-active-theme-" + juce::Uuid().toString());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE (folder.createDirectory());
        // Nothing exists at this path yet, so a test starts with the embedded themes alone until
        // it writes or exports user themes.
        ZibThemeJson::setUserThemesFile (userFile());
        ZibDesign::setPersistence ({});
        // The order matters: natural is entry 0, subway_map entry 1 and juicy entry 2, and the
        // cycling tests count on those places.
        useBuiltIn ({ makeTheme ("natural", "Natural", kNaturalAccent),
                      makeTheme ("subway_map", "Subway Map", kSubwayAccent),
                      makeTheme ("juicy", "Juicy", kJuicyAccent) });
        // The registry holds none of the fixture themes, so the first
        // activation of each takes the table's definition.
        ThemeRegistry::instance().setTheme ({ "fixture_start", "Fixture start", {}, {}, zib::ui::defaultThemePalette(), {}, {} });
    }

    // Runs after the test body's locals are gone. Callbacks installed by a test may hold
    // references to such locals, so they are dropped here before a later test can trigger them.
    // The user file path is process-wide as well and would otherwise point into the deleted
    // folder.
    void TearDown() override
    {
        ZibDesign::setPersistence ({});
        ZibThemeJson::setUserThemesFile ({});
        folder.deleteRecursively();
    }

    // The "user" subfolder is not made by SetUp. Saving themes has to create it, and a test that
    // writes raw text there makes it first.
    juce::File userFile() const { return folder.getChildFile ("user").getChildFile ("themes.json"); }

    // Installs these themes as the embedded file and reloads the tables.
    void useBuiltIn (const std::vector<ThemeDefinition>& themes, const std::string& defaultTheme = "natural")
    {
        // The themes take the whole route of real embedded data: written as JSON, read back as
        // text and parsed from memory.
        const auto file = folder.getChildFile ("bundled.json");
        // An ASSERT in a helper leaves just the helper, not the test that called it. After a
        // failure here the test goes on with the themes loaded before.
        ASSERT_TRUE (ZibThemeJson::saveToFile (fileOf (themes, defaultTheme), file));
        const auto text = file.loadFileAsString().toStdString();
        ASSERT_TRUE (ZibThemeJson::loadBundledThemes (text.data(), text.size()));
        // Loading the text does not rebuild the list by itself. This reload can also change the
        // active id: if that id is no longer listed, it falls back to the file's default theme,
        // when there is one.
        ZibDesign::reloadThemesFromDisk();
    }

    // Writes the file and nothing more: the themes join the list when the test calls
    // reloadThemesFromDisk. An earlier user file is replaced, not merged.
    void writeUserThemes (const std::vector<ThemeDefinition>& themes)
    {
        ASSERT_TRUE (ZibThemeJson::saveToFile (fileOf (themes, "natural"), userFile()));
    }

    // The ids in list order, so a comparison checks places as well as membership.
    static std::vector<std::string> listedIds()
    {
        std::vector<std::string> ids;
        for (const auto& t : ZibDesign::allThemes())
            ids.push_back (t.id);
        return ids;
    }

    juce::File folder;
};

// An id is matched exactly, then as a retired id that leads to its successor, and anything else
// ends at natural.
TEST_F (ActiveThemeTest, ActivationFollowsIdsAndRetiredIds)
{
    struct Case
    {
        const char* requested;
        const char* active;
        juce::Colour accent;
    };
    const Case cases[] {
        { "subway_map", "subway_map", kSubwayAccent },
        { "juicy", "juicy", kJuicyAccent },
        { "subway", "subway_map", kSubwayAccent }, // retired id
        { "fun_lab", "juicy", kJuicyAccent },      // retired id
        { "SUBWAY", "natural", kNaturalAccent },   // ids are case-sensitive
        { "no_such_theme", "natural", kNaturalAccent },
        { "", "natural", kNaturalAccent },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        // Starting from juicy makes the rows that end at natural show a real change: a request
        // that was ignored would leave juicy active and fail.
        ZibDesign::setActiveTheme ("juicy", nullptr);
        ZibDesign::setActiveTheme (c.requested, nullptr);
        // The id, the registry's definition, the editable record and the global constant are four
        // separate places, and one activation has to move them all together.
        EXPECT_EQ (ZibDesign::activeThemeId(), c.active);
        EXPECT_EQ (ThemeRegistry::instance().theme().id, c.active);
        EXPECT_EQ (hex (ZibDesign::editableColors().accent), hex (c.accent));
        EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (c.accent));
    }
}

TEST_F (ActiveThemeTest, AccentReachesEveryConstantItFeeds)
{
    ZibDesign::setActiveTheme ("subway", nullptr);
    using namespace ZIBColors;
    // These five constants all take the record's accent unchanged, whatever colour their names
    // suggest.
    for (const auto* c : { &COLOR_ACCENT, &COLOR_ACCENT_PRIMARY, &COLOR_ACCENT_ORANGE, &COLOR_ACCENT_GOLD, &COLOR_SELECTION })
        EXPECT_EQ (hex (*c), "FF10A5B4");
    // The overlay is the accent with its alpha replaced: 0x40 is 64 of 255, about a quarter.
    EXPECT_EQ (hex (COLOR_SELECTION_OVERLAY), "4010A5B4");
    // The hover overlay comes from accentScale, not from the accent, at an alpha of 0.15. The
    // expected value is built from the theme's record because makeTheme does not set that colour
    // itself.
    EXPECT_EQ (hex (COLOR_HOVER_OVERLAY), hex (ZibDesign::colorsFor ("subway_map").accentScale.withAlpha (0.15f)));
    EXPECT_EQ (hex (COLOR_WINDOW), hex (ZibDesign::colorsFor ("subway_map").window));
}

// Every constant against the record field that feeds it, with a record whose
// fields all differ; the constants without a source keep their start values.
// The look-and-feel re-reads the constants at the end of each operation that
// is given one, and is left alone by those given none.
TEST_F (ActiveThemeTest, OperationsRefreshTheLookAndFeelTheyAreGiven)
{
    struct Case
    {
        const char* name;
        std::function<void (ZibLookAndFeel*)> operation;
        juce::Colour accent;
    };
    // Each operation starts with natural active. Stepping back by one from the first entry wraps
    // to juicy, and initFromPrefs ends at natural because SetUp left no callback to load a stored
    // theme from.
    const Case cases[] {
        { "setActiveTheme", [] (ZibLookAndFeel* l) { ZibDesign::setActiveTheme ("subway", l); }, kSubwayAccent },
        { "cycleActiveTheme", [] (ZibLookAndFeel* l) { ZibDesign::cycleActiveTheme (-1, l); }, kJuicyAccent },
        { "applyActiveTheme", [] (ZibLookAndFeel* l) { ZibDesign::applyActiveTheme (l); }, kNaturalAccent },
        { "initFromPrefs", [] (ZibLookAndFeel* l) { ZibDesign::initFromPrefs (l); }, kNaturalAccent },
    };
    // This slider colour serves as the probe, since the look-and-feel takes it from the accent
    // constant.
    const auto accentOf = [] (ZibLookAndFeel& l) { return hex (l.findColour (juce::Slider::textBoxHighlightColourId)); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Natural has to be active before the look-and-feel is constructed, because the
        // constructor reads the constants as they are at that moment.
        ZibDesign::setActiveTheme ("natural", nullptr);
        ZibLookAndFeel lookAndFeel;
        ZibDesign::setActiveTheme ("juicy", nullptr);
        ASSERT_EQ (accentOf (lookAndFeel), hex (kNaturalAccent)); // not given, not refreshed
        ZibDesign::setActiveTheme ("natural", nullptr);
        // Two of the operations end at natural, whose accent the look-and-feel already holds.
        // Blanking the colour first means that a missing refresh shows up in those rows too.
        lookAndFeel.setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::transparentBlack);

        c.operation (&lookAndFeel);
        EXPECT_EQ (accentOf (lookAndFeel), hex (c.accent));
    }
}

// Checks the wiring from record to constants one by one. A new constant needs a row here, with the
// key of its field or null when no field feeds it.
TEST_F (ActiveThemeTest, ColoursToGlobalsMapsEveryField)
{
    // Field number n gets n times 0x010203 as its colour: FF010203, FF020406, FF030609 and so on.
    // The products stay within 24 bits up to n = 254, so no two fields share a colour and a
    // constant wired to the wrong field cannot pass by chance.
    ZibDesign::ThemeColors record;
    std::uint32_t n = 0;
    for (const auto& field : ZibDesign::themeColorFields())
        record.*(field.member) = juce::Colour (0xff000000u | (0x010203u * ++n));
    // The border width is a number, not a colour, so the loop over the colour fields does not
    // reach it.
    record.chordCellBorderWidth = 2.5f;

    using namespace ZIBColors;
    // The constant is held by reference, so the same row reads the value from before
    // applyColorsToGlobals and the one from after it.
    struct Case
    {
        const char* name;
        const juce::Colour& constant;
        const char* key; // null: no source
    };
    // One field may feed several constants: shell.accent has five rows and piano.gap two. Names
    // are no guide to the source either, as ROOT_GOLD follows fretboard.chord and ACTIVE_SPEAKER
    // follows chordCell.playBar.
    const Case cases[] {
        { "SURFACE_DARKEST", COLOR_SURFACE_DARKEST, "shell.window" },
        { "SURFACE_CARD", COLOR_SURFACE_CARD, "shell.card" },
        { "SURFACE_ELEVATED", COLOR_SURFACE_ELEVATED, "shell.elevated" },
        { "SURFACE_BORDER", COLOR_SURFACE_BORDER, "shell.border" },
        { "TEXT_PRIMARY", COLOR_TEXT_PRIMARY, "shell.text" },
        { "TEXT_DIM", COLOR_TEXT_DIM, "shell.textDim" },
        { "ACCENT_PRIMARY", COLOR_ACCENT_PRIMARY, "shell.accent" },
        { "ACCENT_BASS", COLOR_ACCENT_BASS, "shell.accentBass" },
        { "ACCENT_SCALE", COLOR_ACCENT_SCALE, "shell.accentScale" },
        { "ACCENT_ALERT", COLOR_ACCENT_ALERT, "shell.accentAlert" },
        { "FRETBOARD_WOOD", COLOR_FRETBOARD_WOOD, "fretboard.background" },
        { "FRETBOARD_STRING", COLOR_FRETBOARD_STRING, "fretboard.string" },
        { "FRETBOARD_FRET", COLOR_FRETBOARD_FRET, "fretboard.fret" },
        { "FRETBOARD_LABEL", COLOR_FRETBOARD_LABEL, "fretboard.label" },
        { "FRETBOARD_LABEL_DIM", COLOR_FRETBOARD_LABEL_DIM, "fretboard.labelDim" },
        { "FRETBOARD_NUT", COLOR_FRETBOARD_NUT, "fretboard.nut" },
        { "FRETBOARD_CHORD", COLOR_FRETBOARD_CHORD, "fretboard.chord" },
        { "FRETBOARD_ROOT", COLOR_FRETBOARD_ROOT, "fretboard.root" },
        { "PIANO_WHITE_KEY", COLOR_PIANO_WHITE_KEY, "piano.whiteKey" },
        { "PIANO_BLACK_KEY", COLOR_PIANO_BLACK_KEY, "piano.blackKey" },
        { "PIANO_KEY_BORDER", COLOR_PIANO_KEY_BORDER, "piano.gap" },
        { "PIANO_SEPARATOR", COLOR_PIANO_SEPARATOR, "piano.gap" },
        { "PIANO_HIGHLIGHT_CHORD", COLOR_PIANO_HIGHLIGHT_CHORD, "piano.highlightChord" },
        { "PIANO_HIGHLIGHT_BASS", COLOR_PIANO_HIGHLIGHT_BASS, "piano.highlightBass" },
        { "PIANO_HIGHLIGHT_SCALE", COLOR_PIANO_HIGHLIGHT_SCALE, "piano.highlightScale" },
        { "PIANO_SCALE_TONE", COLOR_PIANO_SCALE_TONE, "piano.scaleTone" },
        { "SCROLLBAR_BG", COLOR_SCROLLBAR_BG, "shell.scrollbarBg" },
        { "SCROLLBAR_HANDLE", COLOR_SCROLLBAR_HANDLE, "shell.scrollbarHandle" },
        { "CONTROL_BORDER", COLOR_CONTROL_BORDER, "shell.controlBorder" },
        { "CHECKBOX_FILL", COLOR_CHECKBOX_FILL, "shell.checkboxFill" },
        { "CHECKBOX_MARK", COLOR_CHECKBOX_MARK, "shell.checkboxMark" },
        { "SLIDER_TRACK", COLOR_SLIDER_TRACK, "shell.sliderTrack" },
        { "SLIDER_FILL", COLOR_SLIDER_FILL, "shell.sliderFill" },
        { "SLIDER_THUMB", COLOR_SLIDER_THUMB, "shell.sliderThumb" },
        { "ROOT_DOT", COLOR_ROOT_DOT, nullptr },
        { "MUTED_DOT", COLOR_MUTED_DOT, nullptr },
        { "OPEN_DOT", COLOR_OPEN_DOT, nullptr },
        { "ACTIVE_SPEAKER", COLOR_ACTIVE_SPEAKER, "chordCell.playBar" },
        { "INACTIVE_SPEAKER", COLOR_INACTIVE_SPEAKER, nullptr },
        { "MIDI_SPEAKER", COLOR_MIDI_SPEAKER, nullptr },
        { "BASS_NOTE", COLOR_BASS_NOTE, nullptr },
        { "FRET_MARKER", COLOR_FRET_MARKER, "fretboard.marker" },
        { "FRET_MARKER_DOUBLE", COLOR_FRET_MARKER_DOUBLE, "fretboard.markerDouble" },
        { "FRETBOARD_SCALE_TONE", COLOR_FRETBOARD_SCALE_TONE, "fretboard.scaleTone" },
        { "CHORD_CELL_FILL", COLOR_CHORD_CELL_FILL, "chordCell.fill" },
        { "CHORD_CELL_OUTLINE", COLOR_CHORD_CELL_OUTLINE, "chordCell.outline" },
        { "CHORD_CELL_SELECTED", COLOR_CHORD_CELL_SELECTED, "chordCell.selected" },
        { "CHORD_CELL_PLAY_BAR", COLOR_CHORD_CELL_PLAY_BAR, "chordCell.playBar" },
        { "CHORD_CELL_KEYBIND_ACCENT", COLOR_CHORD_CELL_KEYBIND_ACCENT, "chordCell.keybindAccent" },
        { "CHORD_DETAILS_HEADER_BG", COLOR_CHORD_DETAILS_HEADER_BG, "chordDetails.headerBackground" },
        { "ADSR_1", COLOR_ADSR_1, "shell.adsr1Curve" },
        { "ADSR_2", COLOR_ADSR_2, "shell.adsr2Curve" },
        { "ADSR_3", COLOR_ADSR_3, "shell.adsr3Curve" },
        { "ADSR_4", COLOR_ADSR_4, "shell.adsr4Curve" },
        { "WINDOW", COLOR_WINDOW, "shell.window" },
        { "BG_LIGHT", COLOR_BG_LIGHT, nullptr },
        { "SURFACE", COLOR_SURFACE, "shell.card" },
        { "SURFACE_HIGHER", COLOR_SURFACE_HIGHER, "shell.elevated" },
        { "ACCENT", COLOR_ACCENT, "shell.accent" },
        { "CONTROL_INACTIVE", COLOR_CONTROL_INACTIVE, "shell.controlInactive" },
        { "CONTROL_ACTIVE", COLOR_CONTROL_ACTIVE, "shell.controlActive" },
        { "FILTER_CURVE", COLOR_FILTER_CURVE, "shell.filterCurve" },
        { "DISTORTION_CURVE", COLOR_DISTORTION_CURVE, "shell.distortionCurve" },
        { "REVERB_CURVE", COLOR_REVERB_CURVE, "shell.reverbCurve" },
        { "DELAY_CURVE", COLOR_DELAY_CURVE, "shell.delayCurve" },
        { "ANALOG_DELAY_CURVE", COLOR_ANALOG_DELAY_CURVE, "shell.analogDelayCurve" },
        { "CHORUS_CURVE", COLOR_CHORUS_CURVE, "shell.chorusCurve" },
        { "COMP_LOW", COLOR_COMP_LOW, "shell.compLow" },
        { "COMP_MID", COLOR_COMP_MID, "shell.compMid" },
        { "COMP_HIGH", COLOR_COMP_HIGH, "shell.compHigh" },
        { "COMP_MONO", COLOR_COMP_MONO, "shell.compMono" },
        { "KNOB_TRACK", COLOR_KNOB_TRACK, "shell.knobTrack" },
        { "KNOB", COLOR_KNOB, "shell.knob" },
        { "ACCENT_ORANGE", COLOR_ACCENT_ORANGE, "shell.accent" },
        { "ACCENT_GOLD", COLOR_ACCENT_GOLD, "shell.accent" },
        { "TEXT", COLOR_TEXT, "shell.text" },
        { "TEXT_DIMMER", COLOR_TEXT_DIMMER, "shell.textDim" },
        { "BORDER", COLOR_BORDER, "shell.border" },
        { "BORDER_DARK", COLOR_BORDER_DARK, nullptr },
        { "SELECTION", COLOR_SELECTION, "shell.accent" },
        { "CHORD_BG", COLOR_CHORD_BG, "chordCell.fill" },
        { "CHORD_BORDER", COLOR_CHORD_BORDER, "chordCell.outline" },
        { "MUTED", COLOR_MUTED, "fretboard.muted" },
        { "OPEN", COLOR_OPEN, "fretboard.open" },
        { "ROOT_GOLD", COLOR_ROOT_GOLD, "fretboard.chord" },
        { "ROOT_GREEN", COLOR_ROOT_GREEN, "fretboard.root" },
        { "STRING", COLOR_STRING, "fretboard.string" },
        { "FRET", COLOR_FRET, "fretboard.fret" },
        { "DOT", COLOR_DOT, nullptr },
        { "KEY_BORDER", COLOR_KEY_BORDER, nullptr },
        { "BLACK_KEY", COLOR_BLACK_KEY, "piano.blackKey" },
        { "WHITE_KEY", COLOR_WHITE_KEY, "piano.whiteKey" },
        { "SCALE_HIGHLIGHT", COLOR_SCALE_HIGHLIGHT, "piano.scaleTone" },
        { "NUT_LINE", COLOR_NUT_LINE, nullptr },
        { "HOVER", COLOR_HOVER, nullptr },
        { "START_FRET", COLOR_START_FRET, nullptr },
        { "SUGG_BG", COLOR_SUGG_BG, nullptr },
    };

    // Start values are kept by the constant's address and must be taken before the record is
    // applied. They are what the rows without a source are compared with afterwards.
    std::map<const juce::Colour*, std::string> before;
    for (const auto& c : cases)
        before[&c.constant] = hex (c.constant);

    ZibDesign::applyColorsToGlobals (record);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.key == nullptr)
            EXPECT_EQ (hex (c.constant), before[&c.constant]);
        else
            EXPECT_EQ (hex (c.constant), hex (*ZibDesign::findColorField (record, c.key)));
    }
    // The two overlays are computed from a field rather than copied, so they have no row in the
    // table and are checked against the same calculation.
    EXPECT_EQ (hex (COLOR_SELECTION_OVERLAY), hex (record.accent.withAlpha (0.25f)));
    EXPECT_EQ (hex (COLOR_HOVER_OVERLAY), hex (record.accentScale.withAlpha (0.15f)));
    EXPECT_FLOAT_EQ (COLOR_CHORD_CELL_BORDER_WIDTH, 2.5f);
}

TEST_F (ActiveThemeTest, CyclingWrapsBothWaysAndSavesTheThemeId)
{
    std::vector<std::string> saved;
    // The first callback, which loads a value, is left empty; the second notes each save as
    // "key=value".
    ZibDesign::setPersistence ({ {}, [&saved] (const std::string& key, const std::string& value) {
                                     saved.push_back (key + "=" + value);
                                 } });
    struct Case
    {
        const char* from;
        int delta;
        const char* to;
    };
    // With three entries the target is the index plus delta, wrapped into 0 to 2. From subway_map,
    // 1 + 4 = 5 wraps to 2, and 1 - 5 = -4 also wraps to 2, both juicy. In C++ the remainder of -4
    // by 3 is -1, so a plain % would not do for steps backwards.
    const Case cases[] {
        { "natural", 1, "subway_map" },
        { "juicy", 1, "natural" },    // past the last
        { "natural", -1, "juicy" },   // before the first
        { "subway_map", 4, "juicy" }, // more than once round
        { "subway_map", -5, "juicy" },
        { "juicy", 0, "juicy" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.from) + " " + std::to_string (c.delta));
        ZibDesign::setActiveTheme (c.from, nullptr);
        // Drops what the previous row saved, so the list compared below holds the saves of this
        // one step.
        saved.clear();
        ZibDesign::cycleActiveTheme (c.delta, nullptr);
        EXPECT_EQ (ZibDesign::activeThemeId(), c.to);
        EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (ZibDesign::colorsFor (c.to).accent));
        // Exactly one save per step, and of the id arrived at. The row with delta 0 shows that a
        // step that stays in place saves as well.
        EXPECT_EQ (saved, std::vector<std::string> { std::string ("color_theme=") + c.to });
    }
}

TEST_F (ActiveThemeTest, CyclingFromAnUnlistedThemeCountsFromTheFirstEntry)
{
    // No default theme, so the reload leaves the vanished id active.
    useBuiltIn ({ makeTheme ("natural", "Natural", kNaturalAccent),
                  makeTheme ("subway_map", "Subway Map", kSubwayAccent),
                  makeTheme ("juicy", "Juicy", kJuicyAccent) },
                "");
    // An id missing from the list counts as entry 0: one forward gives entry 1, subway_map, and
    // one back wraps to entry 2, juicy.
    for (const auto& [delta, expected] : { std::pair { 1, "subway_map" }, std::pair { -1, "juicy" } })
    {
        // Zeta exists in the user file alone. Activating it and then deleting the file and
        // reloading leaves an active id that the list no longer has.
        writeUserThemes ({ makeTheme ("zeta", "Zeta", juce::Colours::orange) });
        ZibDesign::reloadThemesFromDisk();
        ZibDesign::setActiveTheme ("zeta", nullptr);
        ASSERT_EQ (ZibDesign::activeThemeId(), "zeta");
        userFile().deleteFile();
        ZibDesign::reloadThemesFromDisk();
        ASSERT_EQ (ZibDesign::activeThemeId(), "zeta");

        ZibDesign::cycleActiveTheme (delta, nullptr);
        EXPECT_EQ (ZibDesign::activeThemeId(), expected);
    }
}

TEST_F (ActiveThemeTest, CyclingAOneEntryListReactivatesIt)
{
    useBuiltIn ({ makeTheme ("juicy", "Juicy", kJuicyAccent) }, "juicy");
    for (int delta : { 1, -1 })
    {
        // The id is juicy before and after, so it cannot show whether anything happened.
        // Overwriting the constants with the defaults lets the accent show that the step applied
        // the theme again.
        ZibDesign::applyColorsToGlobals (ZibDesign::defaultThemeColors());
        ZibDesign::cycleActiveTheme (delta, nullptr);
        EXPECT_EQ (ZibDesign::activeThemeId(), "juicy");
        EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (kJuicyAccent));
    }
}

// A plain TEST, because the fixture would load themes. The list is process-wide and cannot be
// assumed empty, so the test skips itself when another test in the same process has filled it.
TEST (ActiveThemeFreshProcess, CyclingAnEmptyListDoesNothing)
{
    if (! ZibDesign::allThemes().empty())
        GTEST_SKIP() << "needs a process in which no themes were loaded yet";
    bool saved = false;
    ZibDesign::setPersistence ({ {}, [&saved] (const std::string&, const std::string&) { saved = true; } });
    const auto accent = ZIBColors::COLOR_ACCENT;
    ZibDesign::cycleActiveTheme (1, nullptr);
    // With no entry to land on, the step must leave everything alone: no save, the initial id
    // natural and the accent it found.
    EXPECT_FALSE (saved);
    EXPECT_EQ (ZibDesign::activeThemeId(), "natural");
    EXPECT_EQ (ZIBColors::COLOR_ACCENT, accent);
    // No TearDown runs here, and the callback refers to a local of this test, so it has to be
    // removed before returning.
    ZibDesign::setPersistence ({});
}

TEST (ActiveThemeFreshProcess, WithoutEmbeddedThemesTwoFallbackThemesRemain)
{
    ZibThemeJson::setBundledThemesFile ({});
    // Success means embedded themes are available in this process, and then the built-in fallback
    // list cannot be observed.
    if (ZibThemeJson::loadBundledThemes())
        GTEST_SKIP() << "needs a process in which no embedded themes were loaded yet";
    ZibDesign::reloadThemesFromDisk();
    ASSERT_EQ (ZibDesign::allThemes().size(), 2u);
    EXPECT_EQ (ZibDesign::allThemes()[0].id, "natural");
    EXPECT_EQ (ZibDesign::allThemes()[0].inspiration, "ZIB website");
    EXPECT_EQ (ZibDesign::allThemes()[1].id, "modern_lab");
    EXPECT_EQ (ZibDesign::themeDisplayName ("modern_lab"), "Modern Lab");

    // No definitions: activation builds one on the default palette.
    ZibDesign::setActiveTheme ("natural", nullptr);
    // With no definition to take a name from, the id doubles as the name, although the list entry
    // has a display name of its own. The accent must still come out as the conversion derives it
    // from a definition without assignments.
    const auto& active = ThemeRegistry::instance().theme();
    EXPECT_EQ (active.id, "natural");
    EXPECT_EQ (active.name, "natural");
    EXPECT_TRUE (active.assignments.empty());
    EXPECT_EQ (hex (active.palette[3].base), hex (zib::ui::defaultThemePalette()[3].base));
    EXPECT_EQ (hex (ZibDesign::colorsFor ("natural").accent),
               hex (ZibThemeJson::legacyColorsFromDefinition (active).accent));
}

// The theme studio edits the registry's definition in place; those edits
// survive choosing another theme and coming back, and re-activating the
// active id, until the next reload.
TEST_F (ActiveThemeTest, StudioChangesSurviveUntilTheNextReload)
{
    auto& registry = ThemeRegistry::instance();
    ZibDesign::setActiveTheme ("subway_map", nullptr);
    // Moves the accent from the base to the light variant of the same palette entry. The edit
    // lives in the registry alone; neither theme file has it.
    registry.setAssignment ("accent.major", { 0, zib::ui::PaletteVariant::light, 1.0f });
    const auto changed = registry.palette()[0].light;
    // Were the two variants equal, the checks below would pass without the edit having survived.
    ASSERT_NE (hex (changed), hex (kSubwayAccent));

    ZibDesign::setActiveTheme (ZibDesign::activeThemeId(), nullptr); // a view of the active id itself
    EXPECT_EQ (ZibDesign::activeThemeId(), "subway_map");
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (changed));

    // Leaving subway_map must keep its edited definition, and coming back must prefer that over
    // the one from the table.
    ZibDesign::setActiveTheme ("juicy", nullptr);
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (kJuicyAccent));
    ZibDesign::setActiveTheme ("subway_map", nullptr);
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (changed));

    // Juicy is activated first so that the edit is no longer in the registry but in what was kept
    // for subway_map. The reload has to discard that copy, so the next activation shows the file's
    // accent.
    ZibDesign::setActiveTheme ("juicy", nullptr);
    ZibDesign::reloadThemesFromDisk();
    ZibDesign::setActiveTheme ("subway_map", nullptr);
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (kSubwayAccent));
}

TEST_F (ActiveThemeTest, ApplyActiveThemeRederivesTheRegistryColours)
{
    ZibDesign::setActiveTheme ("juicy", nullptr);
    // A copy is changed and handed back whole. Setting it updates the registry but not the
    // constants or records, which wait for applyActiveTheme.
    auto palette = ThemeRegistry::instance().palette();
    palette[0].base = juce::Colour (0xff123456);
    ThemeRegistry::instance().setPalette (palette);
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), hex (kJuicyAccent)); // nothing follows on its own

    ZibDesign::applyActiveTheme (nullptr);
    // One call has to refresh the constants, the editable record and the stored record of the
    // active theme, so that colorsFor agrees with what is on show.
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), "FF123456");
    EXPECT_EQ (hex (ZibDesign::editableColors().accent), "FF123456");
    EXPECT_EQ (hex (ZibDesign::colorsFor ("juicy").accent), "FF123456");
    EXPECT_EQ (ZibDesign::activeThemeId(), "juicy");
}

TEST_F (ActiveThemeTest, UserThemesJoinTheListAndOverrideBuiltInColours)
{
    writeUserThemes ({ makeTheme ("juicy", "My Juicy", juce::Colour (0xff00ff00)),
                       makeTheme ("zeta", "Zeta", juce::Colour (0xff0000ff)) });
    ZibDesign::reloadThemesFromDisk();

    // Built-in entries come first in their own order, and user themes with new ids follow. A user
    // theme that reuses a built-in id does not get a second entry.
    EXPECT_EQ (listedIds(), (std::vector<std::string> { "natural", "subway_map", "juicy", "zeta" }));
    EXPECT_EQ (ZibDesign::themeDisplayName ("juicy"), "Juicy"); // the built-in entry's text and place
    EXPECT_EQ (hex (ZibDesign::colorsFor ("juicy").accent), "FF00FF00");
    ZibDesign::setActiveTheme ("juicy", nullptr);
    // The registry holds the user's definition, so its name differs from the display name, which
    // stays that of the built-in list entry.
    EXPECT_EQ (ThemeRegistry::instance().theme().name, "My Juicy");
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), "FF00FF00");
}

TEST_F (ActiveThemeTest, AReloadWithoutTheActiveThemeFallsBackToTheDefaultId)
{
    writeUserThemes ({ makeTheme ("zeta", "Zeta", juce::Colour (0xff0000ff)) });
    ZibDesign::reloadThemesFromDisk();
    ZibDesign::setActiveTheme ("zeta", nullptr);
    userFile().deleteFile();

    ZibDesign::reloadThemesFromDisk();
    // The reload changes just the id. The registry and the constants go on showing zeta, so code
    // that wants the colours to match the id has to activate it afterwards.
    EXPECT_EQ (ZibDesign::activeThemeId(), "natural");
    EXPECT_EQ (ThemeRegistry::instance().theme().id, "zeta"); // until the next activation
    EXPECT_EQ (hex (ZIBColors::COLOR_ACCENT), "FF0000FF");
}

TEST_F (ActiveThemeTest, ColoursAndNamesFallBack)
{
    EXPECT_EQ (hex (ZibDesign::colorsFor ("subway").accent), hex (kSubwayAccent));
    // Colours of an unknown id are those of natural, while its display name is the id itself, so
    // the two lookups fall back differently.
    EXPECT_EQ (hex (ZibDesign::colorsFor ("no_such_theme").accent), hex (kNaturalAccent));
    EXPECT_EQ (ZibDesign::themeDisplayName ("subway"), "Subway Map");
    EXPECT_EQ (ZibDesign::themeDisplayName ("no_such_theme"), "no_such_theme");
    // A retired id whose successor is not listed comes back as passed in.
    EXPECT_EQ (ZibDesign::themeDisplayName ("vintage_computer"), "vintage_computer");

    // A list without natural takes away the first fallback, which leaves the default record. It is
    // compared field by field, as an equal accent alone would not prove that.
    useBuiltIn ({ makeTheme ("juicy", "Juicy", kJuicyAccent) }, "juicy");
    const auto& fallback = ZibDesign::colorsFor ("no_such_theme");
    const auto defaults = ZibDesign::defaultThemeColors();
    for (const auto& field : ZibDesign::themeColorFields())
        EXPECT_EQ (hex (fallback.*(field.member)), hex (defaults.*(field.member))) << field.key;
}

TEST_F (ActiveThemeTest, PreferencesLoadTheThemeAndFontAndSaveOnlyWhenAsked)
{
    // The stored theme is a retired id. Loading resolves it to subway_map but does not write the
    // new id back, as the empty save list below shows.
    std::map<std::string, std::string> store { { "color_theme", "subway" }, { "app_font", "DejaVu Sans" } };
    std::vector<std::string> saves;
    // A key that is absent gives nullopt, which is distinct from a stored empty string. The map is
    // captured by reference, so replacing its content later changes what the next load sees.
    ZibDesign::setPersistence ({ [&store] (const std::string& key) -> std::optional<std::string> {
                                     if (auto found = store.find (key); found != store.end())
                                         return found->second;
                                     return std::nullopt;
                                 },
                                 [&saves] (const std::string& key, const std::string& value) {
                                     saves.push_back (key + "=" + value);
                                 } });

    ZibDesign::initFromPrefs (nullptr);
    EXPECT_EQ (ZibDesign::activeThemeId(), "subway_map");
    EXPECT_EQ (ZibDesign::appFont(), "DejaVu Sans");
    EXPECT_TRUE (saves.empty());

    // Empty stored values leave "natural" and the current font.
    store = { { "color_theme", "" }, { "app_font", "" } };
    // The two settings treat an empty value differently: the theme goes from subway_map back to
    // natural, while the font stays as it was.
    ZibDesign::initFromPrefs (nullptr);
    EXPECT_EQ (ZibDesign::activeThemeId(), "natural");
    EXPECT_EQ (ZibDesign::appFont(), "DejaVu Sans");

    // Setting the font saves it at once and updates the font constant, whereas the theme is saved
    // when saveActiveThemeToPrefs is called. Hence the order of the two saves.
    ZibDesign::setAppFont ("JetBrains Mono");
    EXPECT_EQ (ZIBColors::FONT_NAME_UI, "JetBrains Mono");
    ZibDesign::saveActiveThemeToPrefs();
    EXPECT_EQ (saves, (std::vector<std::string> { "app_font=JetBrains Mono", "color_theme=natural" }));

    // Empty callbacks are never called.
    ZibDesign::setPersistence ({});
    // An empty font name set directly is accepted, unlike an empty one from the preferences, which
    // is ignored.
    ZibDesign::setAppFont ("");
    ZibDesign::saveActiveThemeToPrefs();
    ZibDesign::initFromPrefs (nullptr);
    EXPECT_EQ (ZibDesign::appFont(), "");
    EXPECT_EQ (saves.size(), 2u);
}

TEST_F (ActiveThemeTest, ExportAddsOneThemeAndKeepsTheOthers)
{
    // A theme already in the user file, to show that an export merges into the file rather than
    // replacing it.
    writeUserThemes ({ makeTheme ("zeta", "Zeta", juce::Colour (0xff0000ff)) });
    ZibDesign::reloadThemesFromDisk();
    ZibDesign::setActiveTheme ("juicy", nullptr);
    // This edit exists in the registry alone, so finding the dark variant in the exported file
    // proves that the export read the registry and not the table.
    ThemeRegistry::instance().setAssignment ("accent.major", { 0, zib::ui::PaletteVariant::dark, 1.0f });

    const auto colours = ZibDesign::editableColors();
    ASSERT_TRUE (ZibDesign::exportThemeToJson ("juicy", colours));
    // The second export has to read the file again and keep what the first one added.
    ASSERT_TRUE (ZibDesign::exportThemeToJson ("brand_new", colours));

    const auto written = ZibThemeJson::loadFromFile (userFile());
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->version, 6);
    std::vector<std::string> ids;
    for (const auto& t : written->themes)
        ids.push_back (t.id);
    // Existing themes keep their places, and exported ones are appended in the order of the calls.
    EXPECT_EQ (ids, (std::vector<std::string> { "zeta", "juicy", "brand_new" }));

    // The active theme is exported as the registry holds it, with its list texts.
    const auto& juicy = written->definitions.at ("juicy");
    EXPECT_EQ (juicy.name, "Juicy");
    EXPECT_EQ (juicy.assignments.at ("accent.major").variant, zib::ui::PaletteVariant::dark);
    EXPECT_EQ (written->themes[1].description, "Juicy description");

    // An unknown id gets the default palette, every default assignment and its id as name.
    const auto& fresh = written->definitions.at ("brand_new");
    EXPECT_EQ (fresh.name, "brand_new");
    // The themes made by makeTheme carry a single assignment, so a full count shows that the
    // defaults were filled in for the new id.
    EXPECT_EQ (fresh.assignments.size(), static_cast<size_t> (zib::ui::kTokenCount));
    EXPECT_EQ (ZibDesign::themeDisplayName ("brand_new"), "brand_new"); // the list is not reloaded
}

TEST_F (ActiveThemeTest, ExportRefusesToReplaceAnUnreadableUserFile)
{
    // Text that breaks off inside the array, so parsing must fail. Treating that as a file without
    // themes would overwrite whatever the user still had in it.
    const std::string garbage = "{ \"themes\": [ this is not JSON";
    ASSERT_TRUE (userFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (userFile().replaceWithText (garbage));

    EXPECT_FALSE (ZibDesign::exportThemeToJson ("juicy", ZibDesign::colorsFor ("juicy")));
    // The refusal has to leave the content exactly as it was, not just report failure.
    EXPECT_EQ (userFile().loadFileAsString().toStdString(), garbage);

    // An empty file holds no themes to lose.
    ASSERT_TRUE (userFile().replaceWithText (""));
    EXPECT_TRUE (ZibDesign::exportThemeToJson ("juicy", ZibDesign::colorsFor ("juicy")));
    EXPECT_TRUE (ZibThemeJson::loadFromFile (userFile()).has_value());
}

// A failed write must come back as false. Creating a file beneath the path of themes.json turns
// that path into a folder, and as it is not empty it cannot simply be replaced by a file.
TEST_F (ActiveThemeTest, ExportFailsWhenTheFileCannotBeWritten)
{
    // A folder with content where the file should be.
    ASSERT_TRUE (userFile().getChildFile ("blocker").create().wasOk());
    EXPECT_FALSE (ZibDesign::exportThemeToJson ("juicy", ZibDesign::colorsFor ("juicy")));
}
} // namespace
