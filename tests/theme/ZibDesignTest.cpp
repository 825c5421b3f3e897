/*
 * Pins the design constants to literal values, so that a change to a default colour, font name or
 * waveform name has to be made here as well. Colours are compared as text through one helper,
 * which lets a failure show both values in the notation of the tables. The first test walks a
 * table of the theme-level constants, and the second covers the separate Dark set and the two
 * waveform tables, which must agree with each other.
 */
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Passing true keeps the alpha, so the result is eight upper-case digits in the order alpha, red,
// green, blue. An opaque colour therefore starts with FF, and the expected strings must be upper
// case too.
std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }
} // namespace

// Values before the first theme activation; ctest runs each test in its own
// process, so nothing has written the constants yet.
TEST (DesignConstants, StartWithTheirDesignValues)
{
    struct Case
    {
        const char* name;
        // A reference, so the check reads the constant itself and not a copy made for the table.
        const juce::Colour& colour;
        const char* expected;
    };
    using namespace ZIBColors;
    // The two overlays show why alpha is compared as well: 40E0A830 has the same red, green and
    // blue as COLOR_SELECTION but an alpha of 0x40, 64 of 255, and 263B92F0 is COLOR_ACCENT_SCALE
    // at 0x26, 38 of 255.
    const Case cases[] {
        // The colours that widgets and windows read while painting.
        { "COLOR_WINDOW", COLOR_WINDOW, "FF0F0F16" },
        { "COLOR_SURFACE", COLOR_SURFACE, "FF191924" },
        { "COLOR_SURFACE_HIGHER", COLOR_SURFACE_HIGHER, "FF252535" },
        { "COLOR_BORDER", COLOR_BORDER, "FF3A3A4A" },
        { "COLOR_TEXT", COLOR_TEXT, "FFE8E8F2" },
        { "COLOR_TEXT_DIM", COLOR_TEXT_DIM, "FF8A8A9A" },
        { "COLOR_ACCENT", COLOR_ACCENT, "FFE0A830" },
        { "COLOR_ACCENT_ALERT", COLOR_ACCENT_ALERT, "FFE04038" },
        { "COLOR_ACCENT_SCALE", COLOR_ACCENT_SCALE, "FF3B92F0" },
        { "COLOR_ACCENT_BASS", COLOR_ACCENT_BASS, "FF00E050" },
        { "COLOR_SELECTION", COLOR_SELECTION, "FFE0A830" },
        { "COLOR_CONTROL_ACTIVE", COLOR_CONTROL_ACTIVE, "FFE0A830" },
        { "COLOR_CONTROL_INACTIVE", COLOR_CONTROL_INACTIVE, "FF191924" },
        { "COLOR_CONTROL_BORDER", COLOR_CONTROL_BORDER, "FF3A3A4A" },
        { "COLOR_CHORD_BG", COLOR_CHORD_BG, "FF191924" },
        { "COLOR_CHORD_BORDER", COLOR_CHORD_BORDER, "FF3A3A4A" },
        { "COLOR_CHECKBOX_MARK", COLOR_CHECKBOX_MARK, "FFFFFFFF" },
        { "COLOR_SLIDER_TRACK", COLOR_SLIDER_TRACK, "FF191924" },
        { "COLOR_SLIDER_FILL", COLOR_SLIDER_FILL, "FFE0A830" },
        { "COLOR_SLIDER_THUMB", COLOR_SLIDER_THUMB, "FFE0A830" },
        { "COLOR_KNOB", COLOR_KNOB, "FFE0A830" },
        { "COLOR_KNOB_TRACK", COLOR_KNOB_TRACK, "FF3A3A4A" },
        { "COLOR_SCROLLBAR_BG", COLOR_SCROLLBAR_BG, "FF1E1E2A" },
        { "COLOR_SCROLLBAR_HANDLE", COLOR_SCROLLBAR_HANDLE, "FF4A4A5C" },
        { "COLOR_FILTER_CURVE", COLOR_FILTER_CURVE, "FFE0A830" },
        { "COLOR_DISTORTION_CURVE", COLOR_DISTORTION_CURVE, "FFE0A830" },
        { "COLOR_DELAY_CURVE", COLOR_DELAY_CURVE, "FF10A5B4" },
        { "COLOR_ANALOG_DELAY_CURVE", COLOR_ANALOG_DELAY_CURVE, "FFE06030" },
        { "COLOR_REVERB_CURVE", COLOR_REVERB_CURVE, "FF6A4FA3" },
        { "COLOR_CHORUS_CURVE", COLOR_CHORUS_CURVE, "FF5560B8" },
        { "COLOR_COMP_LOW", COLOR_COMP_LOW, "FFA2468A" },
        { "COLOR_COMP_MID", COLOR_COMP_MID, "FF10A5B4" },
        { "COLOR_COMP_HIGH", COLOR_COMP_HIGH, "FFC8692B" },
        { "COLOR_COMP_MONO", COLOR_COMP_MONO, "FF5560B8" },
        // Computed at start-up from their sources.
        { "COLOR_SELECTION_OVERLAY", COLOR_SELECTION_OVERLAY, "40E0A830" },
        { "COLOR_HOVER_OVERLAY", COLOR_HOVER_OVERLAY, "263B92F0" },
        // A few that no theme writes.
        { "COLOR_BG_LIGHT", COLOR_BG_LIGHT, "FF0F0F16" },
        { "COLOR_KEY_BORDER", COLOR_KEY_BORDER, "FF353544" },
        { "COLOR_SUGG_BG", COLOR_SUGG_BG, "FF191924" },
        { "COLOR_FRETBOARD_WOOD", COLOR_FRETBOARD_WOOD, "FF171512" },
        { "COLOR_PIANO_SCALE_TONE", COLOR_PIANO_SCALE_TONE, "FF8CC8FF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hex (c.colour), c.expected) << c.name;

    EXPECT_EQ (FONT_NAME_UI, "Lucida Grande");
    EXPECT_FLOAT_EQ (COLOR_CHORD_CELL_BORDER_WIDTH, 1.0f);
}

TEST (DesignConstants, DarkSetAndWaveformTables)
{
    EXPECT_EQ (hex (ZIBColors::Dark::BG_LIGHT), "FF0F0F16");
    EXPECT_EQ (hex (ZIBColors::Dark::STRING), "FFC8B880");
    EXPECT_EQ (hex (ZIBColors::Dark::INACTIVE_SPEAKER), "FF4A4A5C");
    EXPECT_EQ (hex (ZIBColors::Dark::SCROLLBAR_HANDLE), "FF4A4A5C");

    // StringArray equality depends on order and case, so reordering the display names fails here
    // even if the set stays the same.
    EXPECT_EQ (WAVE_DISPLAY_NAMES, juce::StringArray ({ "Triangle", "Sine", "Sawtooth", "Square" }));
    // With exactly four entries, and four different lower-case keys found below, the map can't
    // hold a key that has no display name. The lookup uses at(), which throws on a missing key
    // instead of inserting one.
    ASSERT_EQ (WAVE_INTERNAL_TO_DISPLAY.size(), 4u);
    for (const auto& name : WAVE_DISPLAY_NAMES)
        EXPECT_EQ (WAVE_INTERNAL_TO_DISPLAY.at (name.toLowerCase()), name);
}
