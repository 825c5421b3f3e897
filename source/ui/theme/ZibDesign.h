#pragma once

// The process-wide design constants that every drawing part of the interface
// reads: the COLOR_ variables, the chord-cell border width, the interface font
// name and a few fixed tables. Each is one inline object for the whole process,
// initialised at static initialisation in the order below. The active-theme
// functions overwrite the colours marked "from <key>" (the legacy colour
// record's field) at every activation; "fixed" ones keep their defaults.
// Message thread only, no locks.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace ZIBColors
{
inline juce::Colour COLOR_SURFACE_DARKEST { 0xff0f0f16 }; // from shell.window
inline juce::Colour COLOR_SURFACE_CARD { 0xff191924 }; // from shell.card
inline juce::Colour COLOR_SURFACE_ELEVATED { 0xff252535 }; // from shell.elevated
inline juce::Colour COLOR_SURFACE_BORDER { 0xff3a3a4a }; // from shell.border
inline juce::Colour COLOR_TEXT_PRIMARY { 0xffe8e8f2 }; // from shell.text
inline juce::Colour COLOR_TEXT_DIM { 0xff8a8a9a }; // from shell.textDim
inline juce::Colour COLOR_ACCENT_PRIMARY { 0xffe0a830 }; // from shell.accent
inline juce::Colour COLOR_ACCENT_BASS { 0xff00e050 }; // from shell.accentBass
inline juce::Colour COLOR_ACCENT_SCALE { 0xff3b92f0 }; // from shell.accentScale
inline juce::Colour COLOR_ACCENT_ALERT { 0xffe04038 }; // from shell.accentAlert
inline juce::Colour COLOR_FRETBOARD_WOOD { 0xff171512 }; // from fretboard.background
inline juce::Colour COLOR_FRETBOARD_STRING { 0xffc8b880 }; // from fretboard.string
inline juce::Colour COLOR_FRETBOARD_FRET { 0xff4c4c5a }; // from fretboard.fret
inline juce::Colour COLOR_FRETBOARD_LABEL { 0xffe8e8f2 }; // from fretboard.label
inline juce::Colour COLOR_FRETBOARD_LABEL_DIM { 0xff8a8a9a }; // from fretboard.labelDim
inline juce::Colour COLOR_FRETBOARD_NUT { 0xffe8e8f2 }; // from fretboard.nut
inline juce::Colour COLOR_FRETBOARD_CHORD { 0xffea4335 }; // from fretboard.chord
inline juce::Colour COLOR_FRETBOARD_ROOT { 0xff0f9d58 }; // from fretboard.root
inline juce::Colour COLOR_PIANO_WHITE_KEY { 0xffece8e0 }; // from piano.whiteKey
inline juce::Colour COLOR_PIANO_BLACK_KEY { 0xff1c1c28 }; // from piano.blackKey
inline juce::Colour COLOR_PIANO_KEY_BORDER { 0xff000000 }; // from piano.gap
inline juce::Colour COLOR_PIANO_SEPARATOR { 0xff000000 }; // from piano.gap
inline juce::Colour COLOR_PIANO_HIGHLIGHT_CHORD { 0xffe0a830 }; // from piano.highlightChord
inline juce::Colour COLOR_PIANO_HIGHLIGHT_BASS { 0xff00e050 }; // from piano.highlightBass
inline juce::Colour COLOR_PIANO_HIGHLIGHT_SCALE { 0xff3b92f0 }; // from piano.highlightScale
inline juce::Colour COLOR_PIANO_SCALE_TONE { 0xff8cc8ff }; // from piano.scaleTone
inline juce::Colour COLOR_SCROLLBAR_BG { 0xff1e1e2a }; // from shell.scrollbarBg
inline juce::Colour COLOR_SCROLLBAR_HANDLE { 0xff4a4a5c }; // from shell.scrollbarHandle
inline juce::Colour COLOR_CONTROL_BORDER { 0xff3a3a4a }; // from shell.controlBorder
inline juce::Colour COLOR_CHECKBOX_FILL { 0xffe0a830 }; // from shell.checkboxFill
inline juce::Colour COLOR_CHECKBOX_MARK { 0xffffffff }; // from shell.checkboxMark
inline juce::Colour COLOR_SLIDER_TRACK { 0xff191924 }; // from shell.sliderTrack
inline juce::Colour COLOR_SLIDER_FILL { 0xffe0a830 }; // from shell.sliderFill
inline juce::Colour COLOR_SLIDER_THUMB { 0xffe0a830 }; // from shell.sliderThumb
inline juce::Colour COLOR_ROOT_DOT { 0xffe0a830 }; // fixed
inline juce::Colour COLOR_MUTED_DOT { 0xffe04038 }; // fixed
inline juce::Colour COLOR_OPEN_DOT { 0xff00e050 }; // fixed
inline juce::Colour COLOR_ACTIVE_SPEAKER { 0xff00e050 }; // from chordCell.playBar
inline juce::Colour COLOR_INACTIVE_SPEAKER { 0xff4a4a5c }; // fixed
inline juce::Colour COLOR_MIDI_SPEAKER { 0xffe0a830 }; // fixed
inline juce::Colour COLOR_BASS_NOTE { 0xff00e050 }; // fixed
inline juce::Colour COLOR_FRET_MARKER { 0xff5a5a6c }; // from fretboard.marker
inline juce::Colour COLOR_FRET_MARKER_DOUBLE { 0xff5a5a6c }; // from fretboard.markerDouble
inline juce::Colour COLOR_FRETBOARD_SCALE_TONE { 0xff3b92f0 }; // from fretboard.scaleTone
inline juce::Colour COLOR_CHORD_CELL_FILL { 0xff191924 }; // from chordCell.fill
inline juce::Colour COLOR_CHORD_CELL_OUTLINE { 0xff3a3a4a }; // from chordCell.outline
inline juce::Colour COLOR_CHORD_CELL_SELECTED { 0xffe0a830 }; // from chordCell.selected
inline juce::Colour COLOR_CHORD_CELL_PLAY_BAR { 0xff00e050 }; // from chordCell.playBar
inline juce::Colour COLOR_CHORD_CELL_KEYBIND_ACCENT { 0xffe0a830 }; // from chordCell.keybindAccent
inline juce::Colour COLOR_CHORD_DETAILS_HEADER_BG { 0xffffffff }; // from chordDetails.headerBackground
inline juce::Colour COLOR_ADSR_1 { 0xffe0a830 }; // from shell.adsr1Curve
inline juce::Colour COLOR_ADSR_2 { 0xff3b92f0 }; // from shell.adsr2Curve
inline juce::Colour COLOR_ADSR_3 { 0xff00e050 }; // from shell.adsr3Curve
inline juce::Colour COLOR_ADSR_4 { 0xffe04038 }; // from shell.adsr4Curve
inline juce::Colour COLOR_SELECTION_OVERLAY = COLOR_ACCENT_PRIMARY.withAlpha (0.25f); // from shell.accent with alpha 0.25
inline juce::Colour COLOR_HOVER_OVERLAY = COLOR_ACCENT_SCALE.withAlpha (0.15f); // from shell.accentScale with alpha 0.15
inline juce::Colour COLOR_WINDOW { 0xff0f0f16 }; // from shell.window
inline juce::Colour COLOR_BG_LIGHT { 0xff0f0f16 }; // fixed
inline juce::Colour COLOR_SURFACE { 0xff191924 }; // from shell.card
inline juce::Colour COLOR_SURFACE_HIGHER { 0xff252535 }; // from shell.elevated
inline juce::Colour COLOR_ACCENT { 0xffe0a830 }; // from shell.accent
inline juce::Colour COLOR_CONTROL_INACTIVE { 0xff191924 }; // from shell.controlInactive
inline juce::Colour COLOR_CONTROL_ACTIVE { 0xffe0a830 }; // from shell.controlActive
inline juce::Colour COLOR_FILTER_CURVE { 0xffe0a830 }; // from shell.filterCurve
inline juce::Colour COLOR_DISTORTION_CURVE { 0xffe0a830 }; // from shell.distortionCurve
inline juce::Colour COLOR_REVERB_CURVE { 0xff6a4fa3 }; // from shell.reverbCurve
inline juce::Colour COLOR_DELAY_CURVE { 0xff10a5b4 }; // from shell.delayCurve
inline juce::Colour COLOR_ANALOG_DELAY_CURVE { 0xffe06030 }; // from shell.analogDelayCurve
inline juce::Colour COLOR_CHORUS_CURVE { 0xff5560b8 }; // from shell.chorusCurve
inline juce::Colour COLOR_COMP_LOW { 0xffa2468a }; // from shell.compLow
inline juce::Colour COLOR_COMP_MID { 0xff10a5b4 }; // from shell.compMid
inline juce::Colour COLOR_COMP_HIGH { 0xffc8692b }; // from shell.compHigh
inline juce::Colour COLOR_COMP_MONO { 0xff5560b8 }; // from shell.compMono
inline juce::Colour COLOR_KNOB_TRACK { 0xff3a3a4a }; // from shell.knobTrack
inline juce::Colour COLOR_KNOB { 0xffe0a830 }; // from shell.knob
inline juce::Colour COLOR_ACCENT_ORANGE { 0xffe0a830 }; // from shell.accent
inline juce::Colour COLOR_ACCENT_GOLD { 0xffe0a830 }; // from shell.accent
inline juce::Colour COLOR_TEXT { 0xffe8e8f2 }; // from shell.text
inline juce::Colour COLOR_TEXT_DIMMER { 0xff8a8a9a }; // from shell.textDim
inline juce::Colour COLOR_BORDER { 0xff3a3a4a }; // from shell.border
inline juce::Colour COLOR_BORDER_DARK { 0xff3a3a4a }; // fixed
inline juce::Colour COLOR_SELECTION { 0xffe0a830 }; // from shell.accent
inline juce::Colour COLOR_CHORD_BG { 0xff191924 }; // from chordCell.fill
inline juce::Colour COLOR_CHORD_BORDER { 0xff3a3a4a }; // from chordCell.outline
inline juce::Colour COLOR_MUTED { 0xffe04038 }; // from fretboard.muted
inline juce::Colour COLOR_OPEN { 0xff00e050 }; // from fretboard.open
inline juce::Colour COLOR_ROOT_GOLD { 0xffe0a830 }; // from fretboard.chord
inline juce::Colour COLOR_ROOT_GREEN { 0xff00e050 }; // from fretboard.root
inline juce::Colour COLOR_STRING { 0xffc8b880 }; // from fretboard.string
inline juce::Colour COLOR_FRET { 0xff4c4c5a }; // from fretboard.fret
inline juce::Colour COLOR_DOT { 0xff4c4c5a }; // fixed
inline juce::Colour COLOR_KEY_BORDER { 0xff353544 }; // fixed
inline juce::Colour COLOR_BLACK_KEY { 0xff1c1c28 }; // from piano.blackKey
inline juce::Colour COLOR_WHITE_KEY { 0xffece8e0 }; // from piano.whiteKey
inline juce::Colour COLOR_SCALE_HIGHLIGHT { 0xff3b92f0 }; // from piano.scaleTone
inline juce::Colour COLOR_NUT_LINE { 0xff3a3a4a }; // fixed
inline juce::Colour COLOR_HOVER { 0xffe0a830 }; // fixed
inline juce::Colour COLOR_START_FRET { 0xff8a8a9a }; // fixed
inline juce::Colour COLOR_SUGG_BG { 0xff191924 }; // fixed

inline float COLOR_CHORD_CELL_BORDER_WIDTH = 1.0f; // from chordCell borderWidth

// Family name of the interface font; the default font reads it at every call.
inline std::string FONT_NAME_UI = "Lucida Grande";

// WCAG contrast ratio 1..21, symmetric in its arguments.
float contrastRatio (juce::Colour a, juce::Colour b) noexcept;

// The dark set the constants started from; nothing writes them.
namespace Dark
{
inline const juce::Colour BG_LIGHT { 0xff0f0f16 };
inline const juce::Colour ACCENT { 0xffe0a830 };
inline const juce::Colour ACCENT_GREEN { 0xff00e050 };
inline const juce::Colour ACCENT_ORANGE { 0xffe0a830 };
inline const juce::Colour TEXT { 0xffe8e8f2 };
inline const juce::Colour TEXT_DIM { 0xff8a8a9a };
inline const juce::Colour STRING { 0xffc8b880 };
inline const juce::Colour FRET { 0xff4c4c5a };
inline const juce::Colour DOT { 0xff4c4c5a };
inline const juce::Colour ROOT_DOT { 0xffe0a830 };
inline const juce::Colour MUTED { 0xffe04038 };
inline const juce::Colour OPEN { 0xff00e050 };
inline const juce::Colour CHORD_BG { 0xff191924 };
inline const juce::Colour CHORD_BORDER { 0xff3a3a4a };
inline const juce::Colour ACTIVE_SPEAKER { 0xff00e050 };
inline const juce::Colour INACTIVE_SPEAKER { 0xff4a4a5c };
inline const juce::Colour MIDI_SPEAKER { 0xffe0a830 };
inline const juce::Colour WINDOW { 0xff0f0f16 };
inline const juce::Colour SURFACE { 0xff191924 };
inline const juce::Colour SURFACE_HIGHER { 0xff252535 };
inline const juce::Colour BORDER { 0xff3a3a4a };
inline const juce::Colour SCROLLBAR_BG { 0xff1e1e2a };
inline const juce::Colour SCROLLBAR_HANDLE { 0xff4a4a5c };
} // namespace Dark
} // namespace ZIBColors

// Waveform names: display order, and internal (lower-case) name to display name.
inline juce::StringArray WAVE_DISPLAY_NAMES { "Triangle", "Sine", "Sawtooth", "Square" };
inline std::map<juce::String, juce::String> WAVE_INTERNAL_TO_DISPLAY {
    { "triangle", "Triangle" },
    { "sine", "Sine" },
    { "sawtooth", "Sawtooth" },
    { "square", "Square" },
};
