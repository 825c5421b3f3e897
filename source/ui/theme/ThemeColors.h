#pragma once

// The legacy colour record of one theme: the form in which theme files before
// version 6 give their colours and in which the design constants are fed. A
// default-constructed record holds the built-in defaults; finalizeThemeColors
// fills the colours a source left open from related ones. Message thread.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ZibDesign
{
// 62 colours and one number, in file-format order. The comment on each field
// is its key ("section.member"), the name that files and key sets use.
struct ThemeColors
{
    juce::Colour window { 0xff0f0f16 };              // shell.window
    juce::Colour card { 0xff191924 };                // shell.card
    juce::Colour elevated { 0xff252535 };            // shell.elevated
    juce::Colour border { 0xff3a3a4a };              // shell.border
    juce::Colour text { 0xffe8e8f2 };                // shell.text
    juce::Colour textDim { 0xff8a8a9a };             // shell.textDim
    juce::Colour accent { 0xffe0a830 };              // shell.accent
    juce::Colour accentBass { 0xff00e050 };          // shell.accentBass
    juce::Colour accentScale { 0xff3b92f0 };         // shell.accentScale
    juce::Colour accentAlert { 0xffe04038 };         // shell.accentAlert
    juce::Colour scrollbarBg { 0xff1e1e2a };         // shell.scrollbarBg
    juce::Colour scrollbarHandle { 0xff4a4a5c };     // shell.scrollbarHandle
    juce::Colour controlActive { 0xffe0a830 };       // shell.controlActive
    juce::Colour controlInactive { 0xff191924 };     // shell.controlInactive
    juce::Colour knobTrack { 0xff3a3a4a };           // shell.knobTrack
    juce::Colour knob { 0xffe0a830 };                // shell.knob
    juce::Colour filterCurve { 0xffe0a830 };         // shell.filterCurve
    juce::Colour distortionCurve { 0xffe0a830 };     // shell.distortionCurve
    juce::Colour reverbCurve { 0xff6a4fa3 };         // shell.reverbCurve
    juce::Colour delayCurve { 0xff10a5b4 };          // shell.delayCurve
    juce::Colour analogDelayCurve { 0xffe06030 };    // shell.analogDelayCurve
    juce::Colour chorusCurve { 0xff5560b8 };         // shell.chorusCurve
    juce::Colour compLow { 0xffa2468a };             // shell.compLow
    juce::Colour compMid { 0xff10a5b4 };             // shell.compMid
    juce::Colour compHigh { 0xffc8692b };            // shell.compHigh
    juce::Colour compMono { 0xff5560b8 };            // shell.compMono
    juce::Colour controlBorder { 0xff3a3a4a };       // shell.controlBorder
    juce::Colour checkboxFill { 0xffe0a830 };        // shell.checkboxFill
    juce::Colour checkboxMark { 0xffffffff };        // shell.checkboxMark
    juce::Colour sliderTrack { 0xff191924 };         // shell.sliderTrack
    juce::Colour sliderFill { 0xffe0a830 };          // shell.sliderFill
    juce::Colour sliderThumb { 0xffe0a830 };         // shell.sliderThumb
    juce::Colour pianoGap { 0xff000000 };            // piano.gap
    juce::Colour pianoWhiteKey { 0xffffffff };       // piano.whiteKey
    juce::Colour pianoBlackKey { 0xff000000 };       // piano.blackKey
    juce::Colour pianoHighlightChord { 0xffea4335 }; // piano.highlightChord
    juce::Colour pianoHighlightBass { 0xff0f9d58 };  // piano.highlightBass
    juce::Colour pianoHighlightScale { 0xff4285f4 }; // piano.highlightScale
    juce::Colour pianoScaleTone { 0xfffbbc05 };      // piano.scaleTone
    juce::Colour fretboardBackground { 0xffffffff }; // fretboard.background
    juce::Colour fretboardString { 0xff000000 };     // fretboard.string
    juce::Colour fretboardFret { 0xff000000 };       // fretboard.fret
    juce::Colour fretboardLabel { 0xff000000 };      // fretboard.label
    juce::Colour fretboardLabelDim { 0xff606060 };   // fretboard.labelDim
    juce::Colour fretboardNut { 0xff000000 };        // fretboard.nut
    juce::Colour fretboardMarker { 0xff787878 };     // fretboard.marker
    juce::Colour fretboardMarkerDouble { 0xff787878 }; // fretboard.markerDouble
    juce::Colour fretboardChord { 0xffea4335 };      // fretboard.chord
    juce::Colour fretboardRoot { 0xff0f9d58 };       // fretboard.root
    juce::Colour fretboardMuted { 0xffe04038 };      // fretboard.muted
    juce::Colour fretboardOpen { 0xff0f9d58 };       // fretboard.open
    juce::Colour fretboardScaleTone { 0xff3b92f0 };  // fretboard.scaleTone
    juce::Colour chordCellFill { 0xffffffff };       // chordCell.fill
    juce::Colour chordCellOutline { 0xff000000 };    // chordCell.outline
    juce::Colour chordCellSelected { 0xffea4335 };   // chordCell.selected
    juce::Colour chordCellPlayBar { 0xff0f9d58 };    // chordCell.playBar
    float chordCellBorderWidth = 1.0f;               // "borderWidth" of chordCell; not a colour
    juce::Colour chordCellKeybindAccent { 0xffe0a830 };        // chordCell.keybindAccent
    juce::Colour chordDetailsHeaderBackground { 0xffffffff }; // chordDetails.headerBackground
    juce::Colour adsr1Curve { 0xffe0a830 };          // shell.adsr1Curve
    juce::Colour adsr2Curve { 0xff3b92f0 };          // shell.adsr2Curve
    juce::Colour adsr3Curve { 0xff00e050 };          // shell.adsr3Curve
    juce::Colour adsr4Curve { 0xffe04038 };          // shell.adsr4Curve
};

inline constexpr int kThemeColorFieldCount = 62;

// A colour field of the record by its key, e.g. {"shell.window", &ThemeColors::window}.
struct ThemeColorField
{
    std::string_view key;
    juce::Colour ThemeColors::*member;
};

// The 62 colour fields in record order (the border width is not among them).
const std::array<ThemeColorField, kThemeColorFieldCount>& themeColorFields();

// The field with this key, or null for a key that names no colour field.
juce::Colour* findColorField (ThemeColors& colours, std::string_view key) noexcept;
const juce::Colour* findColorField (const ThemeColors& colours, std::string_view key) noexcept;

// One entry of the theme list.
struct ThemeInfo
{
    std::string id;
    std::string name;
    std::string description;
    std::string inspiration;
};

// One editable colour: slot key, display label, group label and accessors to
// the one field of the record it addresses.
struct ThemeColorSlot
{
    const char* key = nullptr;
    const char* label = nullptr;
    const char* group = nullptr;
    std::function<juce::Colour&(ThemeColors&)> colour;
    std::function<const juce::Colour&(const ThemeColors&)> colourOf;
};

ThemeColors defaultThemeColors();
ThemeColors naturalThemeColors();

// Fills every derivable field that the source left open: a field changes only
// when its key is not in givenKeys and it still equals the default.
void finalizeThemeColors (ThemeColors& colours);
void finalizeThemeColors (ThemeColors& colours, const std::set<std::string>& givenKeys);

// The 61 editable slots in slot order, built on first call (thread-safe).
const std::vector<ThemeColorSlot>& allColorSlots();
} // namespace ZibDesign
