/*
 * Connects text keys to the colours of a ThemeColors record and completes records that were only
 * partly filled. Two tables of member pointers do the mapping: themeColorFields serves lookup by
 * key, and kSlotRows feeds the labelled, grouped list of allColorSlots, with different keys for
 * some of the same fields. finalizeThemeColors compares a record with a default-constructed one
 * and derives the untouched fields from the shell colours, writing into the caller's record. Its
 * rules run in sequence, and some read what an earlier rule has just written, so their order
 * matters. Both tables are built once and shared by all callers.
 */
#include "ui/theme/ThemeColors.h"

namespace ZibDesign
{
namespace
{
// Above this brightness of "shell.window" a record counts as a light theme.
constexpr float kLightWindowBrightness = 0.52f;
// How much brighter than the border the frets of a dark theme are.
constexpr float kDarkFretBrighten = 0.15f;

const juce::Colour kWhite { 0xffffffff };
const juce::Colour kBlack { 0xff000000 };
const juce::Colour kLightLabelDim { 0xff606060 };
// On a dark theme the "white" keys are dark as well; they stay brighter than the black-key colour
// below, so the two kinds can still be told apart.
const juce::Colour kDarkWhiteKey { 0xff22242a };
const juce::Colour kDarkBlackKey { 0xff060608 };

// The member pointer names a field of the type, not a colour in one record, so a single constant
// row works for whichever record is passed in later. Some keys differ from those in
// themeColorFields: the knob is "controls.knob" here and "shell.knob" there. checkboxFill has no
// row, so it is reachable by key but not through a slot.
struct SlotRow
{
    const char* key;
    const char* label;
    const char* group;
    juce::Colour ThemeColors::*member;
};

// The editable slots in slot-number order.
constexpr SlotRow kSlotRows[] {
    { "shell.window", "Window background", "App", &ThemeColors::window },
    { "shell.card", "Card / surface", "App", &ThemeColors::card },
    { "shell.elevated", "Elevated surface", "App", &ThemeColors::elevated },
    { "shell.border", "Border", "App", &ThemeColors::border },
    { "shell.text", "Text", "App", &ThemeColors::text },
    { "shell.textDim", "Dim text", "App", &ThemeColors::textDim },
    { "shell.accent", "Accent", "App", &ThemeColors::accent },
    { "shell.accentBass", "Accent bass / open", "App", &ThemeColors::accentBass },
    { "shell.accentScale", "Accent scale", "App", &ThemeColors::accentScale },
    { "shell.accentAlert", "Accent alert / muted", "App", &ThemeColors::accentAlert },
    { "shell.scrollbarBg", "Scrollbar track", "App", &ThemeColors::scrollbarBg },
    { "shell.scrollbarHandle", "Scrollbar thumb", "App", &ThemeColors::scrollbarHandle },
    { "controls.backgroundActive", "Active background (on/checked/focused)", "Controls", &ThemeColors::controlActive },
    { "controls.backgroundInactive", "Inactive background (idle)", "Controls", &ThemeColors::controlInactive },
    { "controls.knobTrack", "Knob track", "Controls", &ThemeColors::knobTrack },
    { "controls.knob", "Knob fill + thumb", "Controls", &ThemeColors::knob },
    { "piano.gap", "Gap / separator", "Piano", &ThemeColors::pianoGap },
    { "piano.whiteKey", "White key", "Piano", &ThemeColors::pianoWhiteKey },
    { "piano.blackKey", "Black key", "Piano", &ThemeColors::pianoBlackKey },
    { "piano.highlightChord", "Chord highlight", "Piano", &ThemeColors::pianoHighlightChord },
    { "piano.highlightBass", "Bass highlight", "Piano", &ThemeColors::pianoHighlightBass },
    { "piano.highlightScale", "Scale highlight", "Piano", &ThemeColors::pianoHighlightScale },
    { "piano.scaleTone", "Scale tone underlay", "Piano", &ThemeColors::pianoScaleTone },
    { "fretboard.background", "Neck background", "Fretboard", &ThemeColors::fretboardBackground },
    { "fretboard.string", "Strings", "Fretboard", &ThemeColors::fretboardString },
    { "fretboard.fret", "Frets", "Fretboard", &ThemeColors::fretboardFret },
    { "fretboard.label", "Labels", "Fretboard", &ThemeColors::fretboardLabel },
    { "fretboard.labelDim", "Dim labels", "Fretboard", &ThemeColors::fretboardLabelDim },
    { "fretboard.nut", "Nut", "Fretboard", &ThemeColors::fretboardNut },
    { "fretboard.marker", "Position markers (single)", "Fretboard", &ThemeColors::fretboardMarker },
    { "fretboard.markerDouble", "Position markers (double)", "Fretboard", &ThemeColors::fretboardMarkerDouble },
    { "fretboard.chord", "Chord dots", "Fretboard", &ThemeColors::fretboardChord },
    { "fretboard.root", "Root dots", "Fretboard", &ThemeColors::fretboardRoot },
    { "fretboard.muted", "Muted strings", "Fretboard", &ThemeColors::fretboardMuted },
    { "fretboard.open", "Open strings", "Fretboard", &ThemeColors::fretboardOpen },
    { "fretboard.scaleTone", "Scale dots", "Fretboard", &ThemeColors::fretboardScaleTone },
    { "chordCell.fill", "Cell fill", "ChordCell", &ThemeColors::chordCellFill },
    { "chordCell.outline", "Cell outline", "ChordCell", &ThemeColors::chordCellOutline },
    { "chordCell.selected", "Selected outline", "ChordCell", &ThemeColors::chordCellSelected },
    { "chordCell.playBar", "Play bar", "ChordCell", &ThemeColors::chordCellPlayBar },
    { "chordCell.keybindAccent", "Keybind accent", "ChordCell", &ThemeColors::chordCellKeybindAccent },
    { "chordDetails.headerBackground", "Header background", "ChordDetails", &ThemeColors::chordDetailsHeaderBackground },
    { "controls.border", "Control border", "Controls", &ThemeColors::controlBorder },
    { "controls.checkboxMark", "Checkbox mark", "Controls", &ThemeColors::checkboxMark },
    { "controls.sliderTrack", "Slider track", "Controls", &ThemeColors::sliderTrack },
    { "controls.sliderFill", "Slider fill", "Controls", &ThemeColors::sliderFill },
    { "controls.sliderThumb", "Slider thumb", "Controls", &ThemeColors::sliderThumb },
    { "modulation.adsr1", "ADSR 1", "Modulation", &ThemeColors::adsr1Curve },
    { "modulation.adsr2", "ADSR 2", "Modulation", &ThemeColors::adsr2Curve },
    { "modulation.adsr3", "ADSR 3", "Modulation", &ThemeColors::adsr3Curve },
    { "modulation.adsr4", "ADSR 4", "Modulation", &ThemeColors::adsr4Curve },
    { "modulation.filterCurve", "Filter curve", "Modulation", &ThemeColors::filterCurve },
    { "modulation.distortionCurve", "Distortion curve", "Modulation", &ThemeColors::distortionCurve },
    { "modulation.reverbCurve", "Reverb curve", "Modulation", &ThemeColors::reverbCurve },
    { "modulation.delayCurve", "Delay curve", "Modulation", &ThemeColors::delayCurve },
    { "modulation.analogDelayCurve", "Analog delay curve", "Modulation", &ThemeColors::analogDelayCurve },
    { "modulation.chorusCurve", "Chorus curve", "Modulation", &ThemeColors::chorusCurve },
    { "modulation.compLow", "Comp low band", "Modulation", &ThemeColors::compLow },
    { "modulation.compMid", "Comp mid band", "Modulation", &ThemeColors::compMid },
    { "modulation.compHigh", "Comp high band", "Modulation", &ThemeColors::compHigh },
    { "modulation.compMono", "Comp bass mono", "Modulation", &ThemeColors::compMono },
};
} // namespace

// The keys here are the ones findColorField accepts and the ones finalizeThemeColors expects in
// givenKeys. A new field needs a row here to be found by key, and separately a row in kSlotRows to
// be editable, a value in naturalThemeColors and, if it should follow another colour, a rule in
// finalizeThemeColors.
const std::array<ThemeColorField, kThemeColorFieldCount>& themeColorFields()
{
    // More rows than kThemeColorFieldCount fail to compile, but fewer do not: the remaining
    // entries would be initialised from empty braces. Change the count and the rows together.
    static constexpr std::array<ThemeColorField, kThemeColorFieldCount> fields { {
        { "shell.window", &ThemeColors::window },
        { "shell.card", &ThemeColors::card },
        { "shell.elevated", &ThemeColors::elevated },
        { "shell.border", &ThemeColors::border },
        { "shell.text", &ThemeColors::text },
        { "shell.textDim", &ThemeColors::textDim },
        { "shell.accent", &ThemeColors::accent },
        { "shell.accentBass", &ThemeColors::accentBass },
        { "shell.accentScale", &ThemeColors::accentScale },
        { "shell.accentAlert", &ThemeColors::accentAlert },
        { "shell.scrollbarBg", &ThemeColors::scrollbarBg },
        { "shell.scrollbarHandle", &ThemeColors::scrollbarHandle },
        { "shell.controlActive", &ThemeColors::controlActive },
        { "shell.controlInactive", &ThemeColors::controlInactive },
        { "shell.knobTrack", &ThemeColors::knobTrack },
        { "shell.knob", &ThemeColors::knob },
        { "shell.filterCurve", &ThemeColors::filterCurve },
        { "shell.distortionCurve", &ThemeColors::distortionCurve },
        { "shell.reverbCurve", &ThemeColors::reverbCurve },
        { "shell.delayCurve", &ThemeColors::delayCurve },
        { "shell.analogDelayCurve", &ThemeColors::analogDelayCurve },
        { "shell.chorusCurve", &ThemeColors::chorusCurve },
        { "shell.compLow", &ThemeColors::compLow },
        { "shell.compMid", &ThemeColors::compMid },
        { "shell.compHigh", &ThemeColors::compHigh },
        { "shell.compMono", &ThemeColors::compMono },
        { "shell.controlBorder", &ThemeColors::controlBorder },
        { "shell.checkboxFill", &ThemeColors::checkboxFill },
        { "shell.checkboxMark", &ThemeColors::checkboxMark },
        { "shell.sliderTrack", &ThemeColors::sliderTrack },
        { "shell.sliderFill", &ThemeColors::sliderFill },
        { "shell.sliderThumb", &ThemeColors::sliderThumb },
        { "piano.gap", &ThemeColors::pianoGap },
        { "piano.whiteKey", &ThemeColors::pianoWhiteKey },
        { "piano.blackKey", &ThemeColors::pianoBlackKey },
        { "piano.highlightChord", &ThemeColors::pianoHighlightChord },
        { "piano.highlightBass", &ThemeColors::pianoHighlightBass },
        { "piano.highlightScale", &ThemeColors::pianoHighlightScale },
        { "piano.scaleTone", &ThemeColors::pianoScaleTone },
        { "fretboard.background", &ThemeColors::fretboardBackground },
        { "fretboard.string", &ThemeColors::fretboardString },
        { "fretboard.fret", &ThemeColors::fretboardFret },
        { "fretboard.label", &ThemeColors::fretboardLabel },
        { "fretboard.labelDim", &ThemeColors::fretboardLabelDim },
        { "fretboard.nut", &ThemeColors::fretboardNut },
        { "fretboard.marker", &ThemeColors::fretboardMarker },
        { "fretboard.markerDouble", &ThemeColors::fretboardMarkerDouble },
        { "fretboard.chord", &ThemeColors::fretboardChord },
        { "fretboard.root", &ThemeColors::fretboardRoot },
        { "fretboard.muted", &ThemeColors::fretboardMuted },
        { "fretboard.open", &ThemeColors::fretboardOpen },
        { "fretboard.scaleTone", &ThemeColors::fretboardScaleTone },
        { "chordCell.fill", &ThemeColors::chordCellFill },
        { "chordCell.outline", &ThemeColors::chordCellOutline },
        { "chordCell.selected", &ThemeColors::chordCellSelected },
        { "chordCell.playBar", &ThemeColors::chordCellPlayBar },
        { "chordCell.keybindAccent", &ThemeColors::chordCellKeybindAccent },
        { "chordDetails.headerBackground", &ThemeColors::chordDetailsHeaderBackground },
        { "shell.adsr1Curve", &ThemeColors::adsr1Curve },
        { "shell.adsr2Curve", &ThemeColors::adsr2Curve },
        { "shell.adsr3Curve", &ThemeColors::adsr3Curve },
        { "shell.adsr4Curve", &ThemeColors::adsr4Curve },
    } };
    return fields;
}

// Scans the table from the start and compares keys exactly, including case. "piano.gap" gives the
// address of colours.pianoGap, while "controls.knob" gives null because that spelling belongs to
// the slot list. The pointer leads into the caller's record, so writing through it changes that
// record, and it is valid no longer than the record itself.
juce::Colour* findColorField (ThemeColors& colours, std::string_view key) noexcept
{
    for (const auto& field : themeColorFields())
        if (field.key == key)
            return &(colours.*field.member);
    return nullptr;
}

const juce::Colour* findColorField (const ThemeColors& colours, std::string_view key) noexcept
{
    // The cast selects the mutable overload; without it this function would call itself without
    // end. The search writes nothing, so this is well defined even for a record declared const,
    // and the return type makes the result const again.
    return findColorField (const_cast<ThemeColors&> (colours), key);
}

ThemeColors defaultThemeColors()
{
    // These are the same values finalizeThemeColors compares against, so in an unmodified record
    // every field that has a rule there counts as open when no keys are given.
    return {};
}

// A complete light preset: it sets each field listed in themeColorFields, so nothing is left to
// derivation. A field added to ThemeColors without a line here would keep its default value.
// Passing the result to finalizeThemeColors could change only fields whose colour happens to equal
// the default.
ThemeColors naturalThemeColors()
{
    ThemeColors c;
    c.window = juce::Colour { 0xffe1ded4 };
    c.card = juce::Colour { 0xffe5e3da };
    c.elevated = juce::Colour { 0xffe8decd };
    c.border = juce::Colour { 0xff000000 };
    c.text = juce::Colour { 0xff000000 };
    c.textDim = juce::Colour { 0xff34506c };
    // The accent value is repeated as a literal in the knob, slider, chord highlight and several
    // curve fields below. Changing it here does not carry over to them; each copy has to be edited
    // too.
    c.accent = juce::Colour { 0xff10a5b4 };
    c.accentBass = juce::Colour { 0xff6ca863 };
    c.accentScale = juce::Colour { 0xff3d7cbf };
    c.accentAlert = juce::Colour { 0xfff45c4b };
    c.scrollbarBg = juce::Colour { 0xffe5e3da };
    c.scrollbarHandle = juce::Colour { 0xff456a90 };
    // The same yellow is used for checkboxFill and sliderTrack further down, so active controls,
    // ticked boxes and slider tracks match.
    c.controlActive = juce::Colour { 0xfffdc91f };
    c.controlInactive = juce::Colour { 0xffffffff };
    c.knobTrack = juce::Colour { 0xff000000 };
    c.knob = juce::Colour { 0xff10a5b4 };
    c.filterCurve = juce::Colour { 0xff10a5b4 };
    c.distortionCurve = juce::Colour { 0xff10a5b4 };
    c.reverbCurve = juce::Colour { 0xff6a4fa3 };
    c.delayCurve = juce::Colour { 0xff10a5b4 };
    c.analogDelayCurve = juce::Colour { 0xfff45c4b };
    c.chorusCurve = juce::Colour { 0xff666eb1 };
    c.compLow = juce::Colour { 0xffa2468a };
    c.compMid = juce::Colour { 0xff10a5b4 };
    c.compHigh = juce::Colour { 0xffc8692b };
    c.compMono = juce::Colour { 0xff5560b8 };
    c.controlBorder = juce::Colour { 0xff000000 };
    c.checkboxFill = juce::Colour { 0xfffdc91f };
    c.checkboxMark = juce::Colour { 0xff000000 };
    c.sliderTrack = juce::Colour { 0xfffdc91f };
    c.sliderFill = juce::Colour { 0xff10a5b4 };
    c.sliderThumb = juce::Colour { 0xff10a5b4 };
    c.pianoGap = juce::Colour { 0xff000000 };
    c.pianoWhiteKey = juce::Colour { 0xffffffff };
    c.pianoBlackKey = juce::Colour { 0xff000000 };
    c.pianoHighlightChord = juce::Colour { 0xff10a5b4 };
    c.pianoHighlightBass = juce::Colour { 0xff6ca863 };
    c.pianoHighlightScale = juce::Colour { 0xff3d7cbf };
    // Chosen by hand: the rule in finalizeThemeColors would have used accentAlert. The fretboard
    // scale dots repeat this value, which keeps piano and fretboard in step as the derived themes
    // do.
    c.pianoScaleTone = juce::Colour { 0xffffe55f };
    c.fretboardBackground = juce::Colour { 0xffe1ded4 };
    c.fretboardString = juce::Colour { 0xff000000 };
    c.fretboardFret = juce::Colour { 0xff456a90 };
    c.fretboardLabel = juce::Colour { 0xff000000 };
    c.fretboardLabelDim = juce::Colour { 0xff34506c };
    c.fretboardNut = juce::Colour { 0xff000000 };
    c.fretboardMarker = juce::Colour { 0xff456a90 };
    c.fretboardMarkerDouble = juce::Colour { 0xff456a90 };
    c.fretboardChord = juce::Colour { 0xff10a5b4 };
    c.fretboardRoot = juce::Colour { 0xff6ca863 };
    c.fretboardMuted = juce::Colour { 0xfff45c4b };
    c.fretboardOpen = juce::Colour { 0xff6ca863 };
    c.fretboardScaleTone = juce::Colour { 0xffffe55f };
    c.chordCellFill = juce::Colour { 0xffffffff };
    c.chordCellOutline = juce::Colour { 0xff000000 };
    c.chordCellSelected = juce::Colour { 0xff10a5b4 };
    c.chordCellPlayBar = juce::Colour { 0xff6ca863 };
    c.chordCellKeybindAccent = juce::Colour { 0xff10a5b4 };
    c.chordDetailsHeaderBackground = juce::Colour { 0xffe1ded4 };
    // The assignment differs from the derived one: here curve 1 has the accentBass colour and
    // curve 2 the accent, whereas finalizeThemeColors gives curve 1 the accent and curve 3
    // accentBass.
    c.adsr1Curve = juce::Colour { 0xff6ca863 };
    c.adsr2Curve = juce::Colour { 0xff10a5b4 };
    c.adsr3Curve = juce::Colour { 0xff3d7cbf };
    c.adsr4Curve = juce::Colour { 0xff34506c };
    return c;
}

void finalizeThemeColors (ThemeColors& colours)
{
    // With no given keys, a field that was deliberately set to its default colour cannot be told
    // from an untouched one and is derived like the rest. Use the other overload when the source's
    // keys are known.
    finalizeThemeColors (colours, {});
}

// givenKeys holds keys as spelled in themeColorFields; a key in the slot-list spelling, such as
// "controls.knob", protects nothing. Derived colours are ordinary values afterwards: if accent
// changes later and this runs again, a field that the first run moved off its default stays as it
// was.
void finalizeThemeColors (ThemeColors& c, const std::set<std::string>& givenKeys)
{
    const ThemeColors d;
    // Brightness is the strongest channel, not perceived lightness. Window 0xffe1ded4 gives
    // 225/255, about 0.88, and counts as light; 0xff14141c gives 28/255, about 0.11, and counts as
    // dark. No rule below writes window, so the decision holds for the whole run.
    const bool light = c.window.getBrightness() > kLightWindowBrightness;

    // A field is open when its source did not give it and it still holds the default.
    const auto isOpen = [&] (juce::Colour ThemeColors::*member, const char* key) {
        // Both tests are needed. The key protects a colour that the source gave but that equals
        // the default; the comparison protects a colour that was changed without its key being
        // listed.
        return givenKeys.count (key) == 0 && c.*member == d.*member;
    };
    // Sources are read when their rule runs, so a field filled earlier passes
    // its new value on.
    const auto fill = [&] (juce::Colour ThemeColors::*member, const char* key, juce::Colour value) {
        if (isOpen (member, key))
            c.*member = value;
    };
    // Both arguments are evaluated on each call, and the theme's lightness alone decides which one
    // is used.
    const auto pick = [light] (juce::Colour dark, juce::Colour lightValue) { return light ? lightValue : dark; };

    // On a light theme the fretboard uses fixed white, black and grey instead of the shell
    // colours. These rules read card, text, textDim and border, which no rule fills, so their
    // order among themselves is free. That freedom ends where a rule reads a derived field:
    // controlActive, sliderTrack, fretboardMarkerDouble and fretboardScaleTone must each stay
    // below their source.
    fill (&ThemeColors::fretboardBackground, "fretboard.background", pick (c.card, kWhite));
    fill (&ThemeColors::fretboardLabel, "fretboard.label", pick (c.text, kBlack));
    fill (&ThemeColors::fretboardLabelDim, "fretboard.labelDim", pick (c.textDim, kLightLabelDim));
    fill (&ThemeColors::fretboardNut, "fretboard.nut", pick (c.border, kBlack));
    fill (&ThemeColors::fretboardString, "fretboard.string", pick (c.text, kBlack));
    // brighter moves each channel towards 255: with 0.15, a border channel of 74 becomes about 97.
    // Dark frets therefore stand out from the nut, which takes the border colour unchanged.
    fill (&ThemeColors::fretboardFret, "fretboard.fret", pick (c.border.brighter (kDarkFretBrighten), kBlack));

    // The two keys are a pair: both change or neither.
    if (isOpen (&ThemeColors::pianoWhiteKey, "piano.whiteKey") && isOpen (&ThemeColors::pianoBlackKey, "piano.blackKey"))
    {
        // If the source gives just "piano.whiteKey", the black key keeps the value it already has,
        // so a custom white key is not paired with a derived black one. No shell colour is
        // involved; the pair depends on light or dark alone.
        c.pianoWhiteKey = pick (kDarkWhiteKey, kWhite);
        c.pianoBlackKey = pick (kDarkBlackKey, kBlack);
    }

    // The fretboard's chord and root dots take the same accent and accentBass further down, so
    // piano and fretboard agree unless one of them was set separately.
    fill (&ThemeColors::pianoHighlightChord, "piano.highlightChord", c.accent);
    fill (&ThemeColors::pianoHighlightBass, "piano.highlightBass", c.accentBass);
    fill (&ThemeColors::pianoHighlightScale, "piano.highlightScale", c.accentScale);
    // Has to run before the fretboardScaleTone rule, which copies this field.
    fill (&ThemeColors::pianoScaleTone, "piano.scaleTone", c.accentAlert);
    fill (&ThemeColors::scrollbarBg, "shell.scrollbarBg", c.elevated);
    fill (&ThemeColors::scrollbarHandle, "shell.scrollbarHandle", c.border);
    fill (&ThemeColors::controlBorder, "shell.controlBorder", c.border);
    // Has to run before controlActive two rules below. With neither field given, accent flows
    // through both; if the source gives a yellow checkboxFill, an open controlActive becomes
    // yellow too instead of taking accent.
    fill (&ThemeColors::checkboxFill, "shell.checkboxFill", c.accent);
    fill (&ThemeColors::controlInactive, "shell.controlInactive", pick (c.card, kWhite));
    fill (&ThemeColors::controlActive, "shell.controlActive", c.checkboxFill);
    // Among the effect curves, just filter and distortion are derived. Reverb, delay, analog
    // delay, chorus and the four comp colours have no rule, nor do checkboxMark and pianoGap, so
    // they keep whatever the record holds.
    fill (&ThemeColors::filterCurve, "shell.filterCurve", c.accent);
    fill (&ThemeColors::distortionCurve, "shell.distortionCurve", c.accent);
    fill (&ThemeColors::knobTrack, "shell.knobTrack", c.border);
    fill (&ThemeColors::knob, "shell.knob", c.accent);
    fill (&ThemeColors::chordCellFill, "chordCell.fill", c.card);
    fill (&ThemeColors::chordCellOutline, "chordCell.outline", c.border);
    fill (&ThemeColors::chordCellSelected, "chordCell.selected", c.accent);
    fill (&ThemeColors::chordCellPlayBar, "chordCell.playBar", c.accentBass);
    // Reads the cell fill after its own rule has run, so an open slider track follows card, or a
    // custom cell colour if one was given. Placed above that rule, it would copy the default cell
    // fill instead.
    fill (&ThemeColors::sliderTrack, "shell.sliderTrack", c.chordCellFill);
    fill (&ThemeColors::sliderFill, "shell.sliderFill", c.accent);
    fill (&ThemeColors::sliderThumb, "shell.sliderThumb", c.accent);
    fill (&ThemeColors::chordDetailsHeaderBackground, "chordDetails.headerBackground", c.window);
    fill (&ThemeColors::fretboardChord, "fretboard.chord", c.accent);
    fill (&ThemeColors::fretboardRoot, "fretboard.root", c.accentBass);
    fill (&ThemeColors::fretboardMuted, "fretboard.muted", c.accentAlert);
    fill (&ThemeColors::fretboardOpen, "fretboard.open", c.accentBass);
    fill (&ThemeColors::fretboardMarker, "fretboard.marker", c.textDim);
    // The double markers follow the single ones: a given "fretboard.marker" colours both, and with
    // neither given both take textDim.
    fill (&ThemeColors::fretboardMarkerDouble, "fretboard.markerDouble", c.fretboardMarker);
    // Follows the piano's scale tone, not accentAlert directly, so a custom "piano.scaleTone"
    // shows on the fretboard as well.
    fill (&ThemeColors::fretboardScaleTone, "fretboard.scaleTone", c.pianoScaleTone);
    fill (&ThemeColors::chordCellKeybindAccent, "chordCell.keybindAccent", c.accent);
    // The four curves take the four accent colours, one each, so they are as distinct as the
    // accents themselves.
    fill (&ThemeColors::adsr1Curve, "shell.adsr1Curve", c.accent);
    fill (&ThemeColors::adsr2Curve, "shell.adsr2Curve", c.accentScale);
    fill (&ThemeColors::adsr3Curve, "shell.adsr3Curve", c.accentBass);
    fill (&ThemeColors::adsr4Curve, "shell.adsr4Curve", c.accentAlert);
}

// The list is built on the first call; initialisation of a function-local static is thread-safe,
// and the returned reference stays valid for later callers. An entry's index is its slot number,
// taken from the row order of kSlotRows, so a row inserted in the middle renumbers all slots after
// it.
const std::vector<ThemeColorSlot>& allColorSlots()
{
    static const std::vector<ThemeColorSlot> slots = [] {
        std::vector<ThemeColorSlot> built;
        for (const auto& row : kSlotRows)
        {
            // Copied out so that the accessors hold the member pointer by value; they outlive this
            // loop iteration.
            const auto member = row.member;
            // Both accessors use the same member pointer, so reading and writing cannot refer to
            // different fields. They return references into the record passed in: assigning
            // through slot 0's first accessor changes that record's window colour directly.
            // Derived fields do not follow such an edit until finalizeThemeColors runs, and then
            // only if they are still open.
            built.push_back ({ row.key,
                               row.label,
                               row.group,
                               [member] (ThemeColors& colours) -> juce::Colour& { return colours.*member; },
                               [member] (const ThemeColors& colours) -> const juce::Colour& { return colours.*member; } });
        }
        return built;
    }();
    return slots;
}
} // namespace ZibDesign
