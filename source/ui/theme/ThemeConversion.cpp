/*
 * Turns the colours of older theme files into the palette-based theme definition and back into the
 * flat colour record. The readers lay the JSON over the default record and let finalizeThemeColors
 * derive what was left open; from such a record come hue ramps per family and overrides per token,
 * held in a LegacyThemeDefinition. convertLegacyToV6 then collects the colours that definition
 * resolves to, clusters them in Lab space, pads and sorts the clusters into palette slots, and
 * binds the tokens to slots. The order matters, because a token can only be bound once the palette
 * exists. Ties are broken by list order and nothing is random, so the same input gives the same
 * palette.
 */
#include "ui/theme/ThemeConversion.h"

#include "ui/theme/JsonReading.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ZibThemeJson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>

namespace ZibThemeJson
{
using ZibDesign::ThemeColors;
using zib::ui::legacy::BasePalette;
using zib::ui::legacy::LegacyThemeDefinition;

namespace
{
using TC = ThemeColors;

constexpr float kNeutralSaturation = 0.12f; // below this a colour counts as neutral
constexpr float kShadeStep = 0.3f;          // padding clusters and fallback shades
constexpr float kShadeGap = 0.08f;          // a member must be this much darker/lighter to be a shade
// The two quantiles pick a slot's dark and light shade from the cluster's members sorted by
// brightness; staying off the ends keeps a single outlier in a large cluster from becoming the
// shade.
constexpr float kDarkQuantile = 0.1f;
constexpr float kLightQuantile = 0.9f;
constexpr float kVariantLightness = 4.0f;   // L* distance that makes a token a dark or light shade
// In turns of the colour wheel, so 0.0001 is 0.036 degrees; hues closer than this are ordered by
// brightness instead.
constexpr float kSameHue = 0.0001f;
// Upper limit for the refinement in clusterColours, which normally stops earlier, when the medoids
// no longer move.
constexpr int kMaxPasses = 32;
// An override pulls a cluster's centre twice as hard as a token that merely resolves to a colour.
constexpr int kOverrideWeight = 2;
constexpr int kTokenWeight = 1;
// Counts distinct opaque colours, not overrides; from this many on, the overrides alone shape the
// palette.
constexpr std::size_t kEnoughOverrideColours = 8;
constexpr int kSeriesCount = 8;
constexpr int kSlots = zib::ui::kPaletteSlotCount;

// The saturation is relative to the brightest channel, so very dark colours pass as chromatic
// easily: 0xff0f0f16 has (22 - 15) / 22 = 0.32 and is not neutral.
bool isNeutral (juce::Colour c) noexcept { return c.getSaturation() < kNeutralSaturation; }

// Squared distance, without the root: enough for finding the nearest colour, and it makes far
// members weigh more in the cluster cost. Don't compare it with an L* threshold such as
// kVariantLightness.
float distance (const std::array<float, 3>& a, const std::array<float, 3>& b) noexcept
{
    const float dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return dl * dl + da * da + db * db;
}

using zib::ui::json::isObject;

// False for a var that holds no object. A key whose value is null still counts as there.
bool hasKey (const juce::var& object, const char* key)
{
    const auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty (juce::Identifier (key));
}

// Reads one key of a version-3 section: a present key marks its field as
// given even when its text is not a colour.
void readKey (const juce::var& section, const char* key, std::string_view field,
              juce::Colour& target, std::set<std::string>& present)
{
    if (! hasKey (section, key))
        return;
    // Marked before the text is looked at, so finalizeThemeColors leaves the field alone and
    // fillLegacyDefinitionFromV3 considers it for an override.
    present.insert (std::string (field));
    // The current value is its own fallback, so text of the wrong length leaves the default in
    // place.
    target = detail::readColour (section, key, target);
}

// One JSON key and the field it fills. Prefix, dot and key together must spell the field's name in
// legacyTokenMappings, because the set of given names is matched against that table.
struct SectionKey
{
    const char* key;
    juce::Colour TC::*member;
};

void readSection (const juce::var& section, const char* prefix, std::span<const SectionKey> keys,
                  ThemeColors& colours, std::set<std::string>& present)
{
    // The joined name is a temporary that lives until readKey returns; readKey copies it into the
    // set and must not keep the view.
    for (const auto& k : keys)
        readKey (section, k.key, std::string (prefix) + "." + k.key, colours.*(k.member), present);
}

const juce::Colour& field (const ThemeColors& c, juce::Colour TC::*member) { return c.*member; }

// Families that a colour record re-seeds, each grown from its anchor fields.
struct FamilyAnchors
{
    zib::ui::legacy::Family family;
    std::vector<juce::Colour TC::*> anchors;
};

// A family not listed here keeps its default ramp in basePaletteFromColors. One field may anchor
// several families: accentScale feeds kAccentMinor, kAccentCool and kInfo, so changing it moves
// all three.
const std::vector<FamilyAnchors>& familyAnchors()
{
    using namespace zib::ui::legacy;
    static const std::vector<FamilyAnchors> table {
        { kNeutral, { &TC::window, &TC::scrollbarBg, &TC::card, &TC::elevated, &TC::border, &TC::textDim, &TC::text } },
        { kAccentMajor, { &TC::accent, &TC::controlActive, &TC::knob, &TC::sliderFill, &TC::checkboxFill, &TC::filterCurve } },
        { kAccentMinor, { &TC::accentScale } },
        { kAccentWarm, { &TC::accentAlert } },
        { kAccentCool, { &TC::accentScale, &TC::pianoHighlightScale, &TC::fretboardScaleTone } },
        { kAccentNeutral, { &TC::textDim, &TC::scrollbarHandle, &TC::border } },
        { kSuccess, { &TC::accentBass, &TC::fretboardOpen, &TC::pianoHighlightBass } },
        { kWarning, { &TC::pianoScaleTone } },
        { kDanger, { &TC::accentAlert, &TC::pianoHighlightChord, &TC::fretboardChord, &TC::fretboardMuted } },
        { kInfo, { &TC::accentScale, &TC::pianoHighlightScale } },
    };
    return table;
}

std::string themePrefix (const std::string& id) { return "theme '" + id + "'"; }

// Numbers are turned into text as well, so an unquoted 112233 reads like the string "112233".
juce::String textOf (const juce::var& v) { return v.toString(); }

// Names a slot by the hue of its base colour. Red spans the wrap at 0 degrees and so needs two
// tests; the later tests rely on the earlier ones for their lower bound. Example: 0xffe0a830 has a
// hue of about 41 degrees and becomes "Orange".
std::string slotName (juce::Colour medoid)
{
    if (isNeutral (medoid))
        return "Neutral";
    const float degrees = medoid.getHue() * 360.0f;
    if (degrees < 15.0f || degrees >= 345.0f) return "Red";
    if (degrees < 45.0f) return "Orange";
    if (degrees < 70.0f) return "Yellow";
    if (degrees < 165.0f) return "Green";
    if (degrees < 200.0f) return "Teal";
    if (degrees < 260.0f) return "Blue";
    if (degrees < 300.0f) return "Violet";
    return "Magenta";
}

// Binds the legacy tokens to palette slots: the slot is the one whose base is nearest in Lab, and
// lightness alone then picks the shade. The slots' own dark and light colours are not compared, so
// the result approximates the token's colour. out.palette must be filled beforehand.
void assignTokens (const LegacyThemeDefinition& legacy, zib::ui::ThemeDefinition& out)
{
    std::array<std::array<float, 3>, kSlots> slotLab;
    for (std::size_t s = 0; s < slotLab.size(); ++s)
        slotLab[s] = detail::toLab (out.palette[s].base);

    zib::ui::legacy::Resolver resolver (legacy);
    for (const auto id : zib::ui::legacy::legacyTokenIds())
    {
        const auto colour = resolver.colour (id);
        // A fully transparent result gives no colour to match, so the token gets no assignment at
        // all.
        if (colour.getAlpha() == 0)
            continue;
        // Matching works on the opaque colour; the token's alpha travels separately in the
        // assignment, e.g. 0x80 as 128 / 255 = 0.502.
        const auto lab = detail::toLab (colour.withAlpha (static_cast<juce::uint8> (255)));
        int nearest = 0;
        float best = std::numeric_limits<float>::max();
        for (int s = 0; s < kSlots; ++s)
        {
            const float d = distance (lab, slotLab[static_cast<std::size_t> (s)]);
            // Strictly less, so of two equally near slots the lower index wins.
            if (d < best)
            {
                best = d;
                nearest = s;
            }
        }
        const float slotL = slotLab[static_cast<std::size_t> (nearest)][0];
        // With a slot at L* 50, a token at 55 takes the light shade, one at 45 the dark shade, and
        // one at 53 or exactly 54 stays on the base.
        auto variant = zib::ui::PaletteVariant::base;
        if (lab[0] > slotL + kVariantLightness)
            variant = zib::ui::PaletteVariant::light;
        else if (lab[0] < slotL - kVariantLightness)
            variant = zib::ui::PaletteVariant::dark;
        out.assignments[std::string (id)] = { nearest, variant, colour.getFloatAlpha() };
    }
}

} // namespace

namespace detail
{
// Links the record's 62 colour fields to tokens, in both directions. Several fields can share a
// token, and then row order decides: when overrides are recorded the first usable field keeps the
// token, so shell.border beats shell.knobTrack and chordCell.outline for border.default. On the
// way back all fields of a token receive its one colour. Reordering rows therefore changes
// converted themes.
const std::vector<LegacyTokenMapping>& legacyTokenMappings()
{
    static const std::vector<LegacyTokenMapping> table {
        { "shell.window", &TC::window, "surface.window" },
        { "shell.card", &TC::card, "surface.card" },
        { "shell.elevated", &TC::elevated, "surface.elevated" },
        { "shell.border", &TC::border, "border.default" },
        { "shell.text", &TC::text, "text.primary" },
        { "shell.textDim", &TC::textDim, "text.dim" },
        { "shell.accent", &TC::accent, "accent.major" },
        { "shell.accentBass", &TC::accentBass, "status.success" },
        { "shell.accentScale", &TC::accentScale, "status.info" },
        { "shell.accentAlert", &TC::accentAlert, "status.danger" },
        { "shell.scrollbarBg", &TC::scrollbarBg, "surface.sunken" },
        { "shell.scrollbarHandle", &TC::scrollbarHandle, "scrollbar.thumb" },
        { "shell.controlActive", &TC::controlActive, "control.active" },
        { "shell.controlInactive", &TC::controlInactive, "control.background" },
        { "shell.knobTrack", &TC::knobTrack, "border.default" },
        { "shell.knob", &TC::knob, "knob.arc" },
        { "shell.filterCurve", &TC::filterCurve, "filter.curve" },
        { "shell.distortionCurve", &TC::distortionCurve, "distortion.curve" },
        { "shell.reverbCurve", &TC::reverbCurve, "reverb.curve" },
        { "shell.delayCurve", &TC::delayCurve, "delay.curve" },
        { "shell.analogDelayCurve", &TC::analogDelayCurve, "analogDelay.curve" },
        { "shell.chorusCurve", &TC::chorusCurve, "chorus.curve" },
        { "shell.compLow", &TC::compLow, "comp.low" },
        { "shell.compMid", &TC::compMid, "comp.mid" },
        { "shell.compHigh", &TC::compHigh, "comp.high" },
        { "shell.compMono", &TC::compMono, "comp.mono" },
        { "shell.controlBorder", &TC::controlBorder, "control.border" },
        { "shell.checkboxFill", &TC::checkboxFill, "toggle.on" },
        { "shell.checkboxMark", &TC::checkboxMark, "text.onAccent" },
        { "shell.sliderTrack", &TC::sliderTrack, "slider.track" },
        { "shell.sliderFill", &TC::sliderFill, "slider.fill" },
        { "shell.sliderThumb", &TC::sliderThumb, "slider.thumb" },
        { "shell.adsr1Curve", &TC::adsr1Curve, "envelope.1" },
        { "shell.adsr2Curve", &TC::adsr2Curve, "envelope.2" },
        { "shell.adsr3Curve", &TC::adsr3Curve, "envelope.3" },
        { "shell.adsr4Curve", &TC::adsr4Curve, "envelope.4" },
        { "piano.gap", &TC::pianoGap, "piano.black" },
        { "piano.whiteKey", &TC::pianoWhiteKey, "piano.white" },
        { "piano.blackKey", &TC::pianoBlackKey, "piano.black" },
        { "piano.highlightChord", &TC::pianoHighlightChord, "piano.highlight" },
        { "piano.highlightBass", &TC::pianoHighlightBass, "status.success" },
        { "piano.highlightScale", &TC::pianoHighlightScale, "status.info" },
        { "piano.scaleTone", &TC::pianoScaleTone, "status.warning" },
        { "fretboard.background", &TC::fretboardBackground, "fretboard.wood" },
        { "fretboard.string", &TC::fretboardString, "fretboard.string" },
        { "fretboard.fret", &TC::fretboardFret, "fretboard.wire" },
        { "fretboard.label", &TC::fretboardLabel, "text.primary" },
        { "fretboard.labelDim", &TC::fretboardLabelDim, "text.dim" },
        { "fretboard.nut", &TC::fretboardNut, "border.strong" },
        { "fretboard.marker", &TC::fretboardMarker, "fretboard.marker" },
        { "fretboard.markerDouble", &TC::fretboardMarkerDouble, "fretboard.marker" },
        { "fretboard.chord", &TC::fretboardChord, "note.active" },
        { "fretboard.root", &TC::fretboardRoot, "status.success" },
        { "fretboard.muted", &TC::fretboardMuted, "status.danger" },
        { "fretboard.open", &TC::fretboardOpen, "status.success" },
        { "fretboard.scaleTone", &TC::fretboardScaleTone, "status.info" },
        { "chordCell.fill", &TC::chordCellFill, "chord.cell" },
        { "chordCell.outline", &TC::chordCellOutline, "border.default" },
        { "chordCell.selected", &TC::chordCellSelected, "chord.cellActive" },
        { "chordCell.playBar", &TC::chordCellPlayBar, "status.success" },
        { "chordCell.keybindAccent", &TC::chordCellKeybindAccent, "accent.major" },
        { "chordDetails.headerBackground", &TC::chordDetailsHeaderBackground, "surface.window" },
    };
    return table;
}

// What the mapping table cannot carry; the entries are texts for the warning in
// fillLegacyDefinitionFromV3, not keys for a lookup.
const std::vector<std::string>& unmappedLegacyFields()
{
    static const std::vector<std::string> fields { "chordCellBorderWidth (float, not a colour)" };
    return fields;
}

// Passed to finalizeThemeColors as the given keys when a record was filled from resolved tokens:
// every colour then counts as set, and one that happens to equal its default is not derived anew.
const std::set<std::string>& allLegacyFieldNames()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (const auto& row : legacyTokenMappings())
            out.insert (std::string (row.field));
        return out;
    }();
    return names;
}

// Reads six or eight hex digits, with or without a leading '#'. A missing key, a null or a text of
// another length returns the fallback. The digits themselves are left to colourFromHex, whose
// result then replaces the fallback, which is why later steps still test for zero alpha.
juce::Colour readColour (const juce::var& object, const char* key, juce::Colour fallback)
{
    if (! isObject (object))
        return fallback;
    const auto value = object.getProperty (juce::Identifier (key), juce::var());
    // JSON null arrives as a void var, so it is treated like a missing key here, although hasKey
    // reports it as present.
    if (value.isVoid() || value.isUndefined())
        return fallback;
    auto text = textOf (value).trim();
    if (text.startsWithChar ('#'))
        text = text.substring (1);
    if (text.length() != 6 && text.length() != 8)
        return fallback;
    return colourFromHex (text.toStdString());
}

// Reads the shell section, including three colours that have an older name. The split into tables
// before and after these does not affect the result, as no two rows write the same field.
void readShell (const juce::var& section, ThemeColors& colours, std::set<std::string>& present)
{
    static const SectionKey before[] {
        { "window", &TC::window }, { "card", &TC::card }, { "elevated", &TC::elevated },
        { "border", &TC::border }, { "text", &TC::text }, { "textDim", &TC::textDim },
        { "accent", &TC::accent },
    };
    // Fields renamed since older files; both names mark the field, the new one wins.
    struct Renamed
    {
        const char* key;
        const char* olderKey;
        juce::Colour TC::*member;
    };
    static const Renamed renamed[] {
        { "accentBass", "accentGreen", &TC::accentBass },
        { "accentScale", "accentBlue", &TC::accentScale },
        { "accentAlert", "accentRed", &TC::accentAlert },
    };
    static const SectionKey after[] {
        { "scrollbarBg", &TC::scrollbarBg }, { "scrollbarHandle", &TC::scrollbarHandle },
        { "controlActive", &TC::controlActive }, { "controlInactive", &TC::controlInactive },
        { "knobTrack", &TC::knobTrack }, { "knob", &TC::knob }, { "filterCurve", &TC::filterCurve },
        { "distortionCurve", &TC::distortionCurve }, { "reverbCurve", &TC::reverbCurve },
        { "delayCurve", &TC::delayCurve }, { "analogDelayCurve", &TC::analogDelayCurve },
        { "chorusCurve", &TC::chorusCurve }, { "compLow", &TC::compLow }, { "compMid", &TC::compMid },
        { "compHigh", &TC::compHigh }, { "compMono", &TC::compMono },
        { "controlBorder", &TC::controlBorder }, { "checkboxFill", &TC::checkboxFill },
        { "checkboxMark", &TC::checkboxMark }, { "sliderTrack", &TC::sliderTrack },
        { "sliderFill", &TC::sliderFill }, { "sliderThumb", &TC::sliderThumb },
        { "adsr1Curve", &TC::adsr1Curve }, { "adsr2Curve", &TC::adsr2Curve },
        { "adsr3Curve", &TC::adsr3Curve }, { "adsr4Curve", &TC::adsr4Curve },
    };

    readSection (section, "shell", before, colours, present);
    for (const auto& r : renamed)
    {
        if (! hasKey (section, r.key) && ! hasKey (section, r.olderKey))
            continue;
        // Recorded under the new name even if only the older key is there, since the mapping table
        // knows just the new one.
        present.insert (std::string ("shell.") + r.key);
        auto& target = colours.*(r.member);
        // The older key is read first and its result serves as the fallback for the new key. With
        // accentGreen "#00ff00" and accentBass "oops", the second read fails on the length and the
        // green stays.
        target = readColour (section, r.olderKey, target);
        target = readColour (section, r.key, target);
    }
    readSection (section, "shell", after, colours, present);
}

void readPiano (const juce::var& section, ThemeColors& colours, std::set<std::string>& present)
{
    static const SectionKey keys[] {
        { "gap", &TC::pianoGap }, { "whiteKey", &TC::pianoWhiteKey }, { "blackKey", &TC::pianoBlackKey },
        { "highlightChord", &TC::pianoHighlightChord }, { "highlightBass", &TC::pianoHighlightBass },
        { "highlightScale", &TC::pianoHighlightScale }, { "scaleTone", &TC::pianoScaleTone },
    };
    readSection (section, "piano", keys, colours, present);
}

void readFretboard (const juce::var& section, ThemeColors& colours, std::set<std::string>& present)
{
    static const SectionKey keys[] {
        { "background", &TC::fretboardBackground }, { "string", &TC::fretboardString },
        { "fret", &TC::fretboardFret }, { "label", &TC::fretboardLabel },
        { "labelDim", &TC::fretboardLabelDim }, { "nut", &TC::fretboardNut },
        { "marker", &TC::fretboardMarker }, { "markerDouble", &TC::fretboardMarkerDouble },
        { "chord", &TC::fretboardChord }, { "root", &TC::fretboardRoot }, { "muted", &TC::fretboardMuted },
        { "open", &TC::fretboardOpen }, { "scaleTone", &TC::fretboardScaleTone },
    };
    readSection (section, "fretboard", keys, colours, present);
}

void readChordCell (const juce::var& section, ThemeColors& colours, std::set<std::string>& present)
{
    static const SectionKey keys[] {
        { "fill", &TC::chordCellFill }, { "outline", &TC::chordCellOutline },
        { "selected", &TC::chordCellSelected }, { "playBar", &TC::chordCellPlayBar },
        { "keybindAccent", &TC::chordCellKeybindAccent },
    };
    readSection (section, "chordCell", keys, colours, present);
    // The width is no colour, so it is not entered in the set of given keys.
    const auto width = section.getProperty ("borderWidth", juce::var());
    // Only real numbers are taken; a string such as "2" leaves the default of 1.
    if (width.isInt() || width.isInt64() || width.isDouble())
        colours.chordCellBorderWidth = static_cast<float> (static_cast<double> (width));
}

// Builds a full record from a theme with shell, piano, fretboard, chordCell and chordDetails
// sections. Absent sections, or ones that are no objects, leave their fields at the defaults, from
// where finalizeThemeColors may derive them. The optional present set receives the keys found in
// the file, not the fields that were derived, so a caller can tell the two apart.
ThemeColors fromV3Theme (const juce::var& theme, std::set<std::string>* present)
{
    ThemeColors colours = ZibDesign::defaultThemeColors();
    std::set<std::string> given;
    if (const auto shell = theme["shell"]; isObject (shell))
        readShell (shell, colours, given);
    if (const auto piano = theme["piano"]; isObject (piano))
        readPiano (piano, colours, given);
    if (const auto fretboard = theme["fretboard"]; isObject (fretboard))
        readFretboard (fretboard, colours, given);
    if (const auto chordCell = theme["chordCell"]; isObject (chordCell))
        readChordCell (chordCell, colours, given);
    if (const auto details = theme["chordDetails"]; isObject (details) && hasKey (details, "headerBackground"))
    {
        given.insert ("chordDetails.headerBackground");
        colours.chordDetailsHeaderBackground = readColour (details, "headerBackground", colours.chordDetailsHeaderBackground);
    }
    // Has to run after all sections are read, because a derived colour may depend on a field from
    // another section, and before the set is moved out below.
    ZibDesign::finalizeThemeColors (colours, given);
    if (present != nullptr)
        *present = std::move (given);
    return colours;
}

// Reads the version 2 layout, whose colours sit under other key names. No set of given keys is
// kept, so finalizeThemeColors can recognise an open field only by its still having the default
// value.
ThemeColors fromV2Theme (const juce::var& theme)
{
    ThemeColors c = ZibDesign::defaultThemeColors();
    if (const auto colors = theme["colors"]; isObject (colors))
    {
        static const SectionKey keys[] {
            { "surfaceDarkest", &TC::window }, { "surfaceCard", &TC::card },
            { "surfaceElevated", &TC::elevated }, { "surfaceBorder", &TC::border },
            { "textPrimary", &TC::text }, { "textDim", &TC::textDim }, { "accentAmber", &TC::accent },
            { "accentGreen", &TC::accentBass }, { "accentBlue", &TC::accentScale },
            { "accentRed", &TC::accentAlert },
        };
        for (const auto& k : keys)
            c.*(k.member) = readColour (colors, k.key, c.*(k.member));
    }
    if (const auto piano = theme["piano"]; isObject (piano))
    {
        c.pianoGap = readColour (piano, "gap", c.pianoGap);
        c.pianoWhiteKey = readColour (piano, "naturalKey", c.pianoWhiteKey);
        // naturalKey comes first; whiteKey is looked at only while the field still holds the
        // default white. With naturalKey "eeeeee" a whiteKey entry is ignored.
        if (c.pianoWhiteKey == ZibDesign::defaultThemeColors().pianoWhiteKey)
            c.pianoWhiteKey = readColour (piano, "whiteKey", c.pianoWhiteKey);
        c.pianoBlackKey = readColour (piano, "blackKey", c.pianoBlackKey);
        c.pianoHighlightChord = readColour (piano, "highlightChord", c.pianoHighlightChord);
        c.pianoHighlightBass = readColour (piano, "highlightBass", c.pianoHighlightBass);
        c.pianoHighlightScale = readColour (piano, "highlightScale", c.pianoHighlightScale);
        c.pianoScaleTone = readColour (piano, "scaleTone", c.pianoScaleTone);
    }
    if (const auto fretboard = theme["fretboard"]; isObject (fretboard))
    {
        c.fretboardBackground = readColour (fretboard, "wood", c.fretboardBackground);
        c.fretboardString = readColour (fretboard, "string", c.fretboardString);
        c.fretboardFret = readColour (fretboard, "fret", c.fretboardFret);
    }
    // Nothing above reads these fields from the file, so they follow the general colours. This
    // must come after the colors section is read, or they would copy defaults, and before
    // finalizeThemeColors, so that it sees them filled.
    c.fretboardRoot = c.fretboardOpen = c.chordCellPlayBar = c.accentBass;
    c.fretboardMuted = c.accentAlert;
    c.chordCellFill = c.card;
    c.chordCellOutline = c.border;
    c.chordCellSelected = c.fretboardChord = c.accent;
    c.fretboardMarker = c.textDim;
    ZibDesign::finalizeThemeColors (c);
    return c;
}

// Grows one ramp per listed family from the record's anchor colours, starting from the default
// palette. Derived fields count as much as given ones here, so pass a finalized record.
BasePalette basePaletteFromColors (const ThemeColors& colours)
{
    BasePalette base = zib::ui::legacy::defaultBasePalette();
    for (const auto& row : familyAnchors())
    {
        std::vector<juce::Colour> anchors;
        for (const auto member : row.anchors)
            anchors.push_back (field (colours, member));
        // The family enum doubles as the index into the palette.
        base[static_cast<std::size_t> (row.family)] = zib::ui::legacy::makeHueRamp (anchors);
    }
    return base;
}

// Splits a version 3 record into ramps, which use all anchor fields, and overrides, which take
// only fields the file itself named. Derived colours thus shape the ramps without pinning tokens.
// The id must be set beforehand, because the warnings quote it.
void fillLegacyDefinitionFromV3 (const ThemeColors& colours, const std::set<std::string>& present,
                                 LegacyThemeDefinition& legacy)
{
    legacy.base = basePaletteFromColors (colours);
    for (const auto& row : legacyTokenMappings())
    {
        if (present.count (std::string (row.field)) == 0)
            continue;
        // Zero alpha is taken as "no valid colour", so a field written as fully transparent also
        // ends in a warning instead of an override. The token then stays free for a later field
        // that shares it.
        const auto colour = field (colours, row.member);
        if (colour.getAlpha() > 0)
            legacy.overrides.emplace (std::string (row.token), colour); // the first given field keeps the token
        else
            legacy.warnings.push_back (themePrefix (legacy.id) + ": field '" + std::string (row.field)
                                       + "' is not a valid colour; no override recorded");
    }
    // Added on every call, whether or not the file sets a border width.
    std::string unmapped;
    for (const auto& f : unmappedLegacyFields())
        unmapped += (unmapped.empty() ? "" : ", ") + f;
    legacy.warnings.push_back (themePrefix (legacy.id) + ": no canonical token for " + unmapped + "; left at defaults");
}

// Replaces one family's ramp by the array from the file. With at least one usable entry the whole
// ramp is rewritten and gaps are filled from the given neighbours; with none, or with a value that
// is no array, the ramp already in base stays. Problems become warnings, and reading goes on.
void applyBaseFamily (BasePalette& base, const zib::ui::legacy::PaletteFamily& family, const juce::var& value,
                      const std::string& themeId, std::vector<std::string>& warnings)
{
    const auto warn = [&] (const std::string& message) {
        warnings.push_back (themePrefix (themeId) + " base." + std::string (family.id) + ": " + message);
    };
    const auto* array = value.getArray();
    if (array == nullptr)
    {
        warn ("value is not an array; keeping the derived ramp");
        return;
    }
    // The warning texts spell out 12, so they have to change together with kRampSteps.
    if (array->size() > zib::ui::legacy::kRampSteps)
        warn ("more than 12 entries; using the first 12");

    // Given entries are kept apart from the ramp, so that interpolation below starts from the
    // file's colours only and never from an old or just filled step.
    std::array<std::optional<juce::Colour>, zib::ui::legacy::kRampSteps> given;
    int count = 0;
    const int n = std::min (array->size(), zib::ui::legacy::kRampSteps);
    for (int i = 0; i < n; ++i)
    {
        const auto colour = colourFromHex (textOf (array->getReference (i)).toStdString());
        if (colour.getAlpha() == 0)
        {
            warn ("entry " + std::to_string (i) + " is not a colour; interpolating over it");
            continue;
        }
        given[static_cast<std::size_t> (i)] = colour;
        ++count;
    }
    // Returning here also guarantees the fill loop that at least one entry exists.
    if (count == 0)
    {
        warn ("no usable entries; keeping the derived ramp");
        return;
    }
    if (count < zib::ui::legacy::kRampSteps)
        warn ("partial ramp (" + std::to_string (count) + "/12 entries); gaps interpolated");

    auto& ramp = base[static_cast<std::size_t> (family.ramp)];
    for (int i = 0; i < zib::ui::legacy::kRampSteps; ++i)
    {
        if (given[static_cast<std::size_t> (i)])
        {
            ramp.steps[static_cast<std::size_t> (i)] = *given[static_cast<std::size_t> (i)];
            continue;
        }
        // Looks outwards for the nearest given entry on both sides. With entries 2 and 6 given,
        // step 3 is a mix at (3 - 2) / (6 - 2) = 0.25 between them, steps 0 and 1 copy entry 2,
        // and the steps after 6 copy entry 6.
        int below = i - 1, above = i + 1;
        while (below >= 0 && ! given[static_cast<std::size_t> (below)])
            --below;
        while (above < zib::ui::legacy::kRampSteps && ! given[static_cast<std::size_t> (above)])
            ++above;
        // At least one of the two holds because count is above zero; without that the last branch
        // would dereference an empty optional.
        const bool hasBelow = below >= 0, hasAbove = above < zib::ui::legacy::kRampSteps;
        juce::Colour filled;
        if (hasBelow && hasAbove)
            filled = zib::ui::mix (*given[static_cast<std::size_t> (below)], *given[static_cast<std::size_t> (above)],
                                   static_cast<float> (i - below) / static_cast<float> (above - below));
        else
            filled = hasBelow ? *given[static_cast<std::size_t> (below)] : *given[static_cast<std::size_t> (above)];
        ramp.steps[static_cast<std::size_t> (i)] = filled;
    }
}

// Reads versions 4 and 5 in layers: ramps derived from version 3 style sections, or from the
// defaults where there are none, then the file's own ramps, then its overrides. At the end the
// families the file does not name are grown again from the resolved tokens. The id in legacy must
// be set beforehand for the warnings.
void readV45Theme (const juce::var& theme, int version, LegacyThemeDefinition& legacy)
{
    using zib::ui::legacy::kFamilyCount;
    constexpr int kReportsFamilies = 5; // version 5 reports missing and unknown families

    // The given keys are not asked for, since these sections only feed the ramps here and create
    // no overrides.
    legacy.base = basePaletteFromColors (fromV3Theme (theme, nullptr));
    std::array<bool, kFamilyCount> familyGiven {};
    const auto prefix = themePrefix (legacy.id);

    const auto base = theme["base"];
    if (isObject (base))
    {
        for (const auto& family : zib::ui::legacy::paletteFamilies())
        {
            // The id is a string view and need not end in a null, so its length is passed along.
            const auto value = base.getProperty (juce::Identifier (juce::String (family.id.data(), family.id.size())), juce::var());
            if (value.isVoid() || value.isUndefined())
            {
                if (version == kReportsFamilies)
                    legacy.warnings.push_back (prefix + " base." + std::string (family.id) + ": family missing; derived ramp used");
                continue;
            }
            applyBaseFamily (legacy.base, family, value, legacy.id, legacy.warnings);
            // The key's presence is what counts. If applyBaseFamily rejected the value, the family
            // keeps the ramp derived at the start and is not grown again below.
            familyGiven[static_cast<std::size_t> (family.ramp)] = true;
        }
        // Walks the file's own keys, to find names that the loop over the known families cannot
        // see.
        if (version == kReportsFamilies)
            for (const auto& member : base.getDynamicObject()->getProperties())
                if (zib::ui::legacy::familyIndex (member.name.toString().toStdString()) < 0)
                    legacy.warnings.push_back (prefix + " base." + member.name.toString().toStdString() + ": unknown family ignored");
    }
    else if (hasKey (theme, "base"))
    {
        // No family is marked as given in this case, so all of them are grown again at the end.
        legacy.warnings.push_back (prefix + ": base is not an object; derived ramps used");
    }

    const auto overrides = theme["overrides"];
    if (isObject (overrides))
    {
        for (const auto& member : overrides.getDynamicObject()->getProperties())
        {
            // A token the registry does not know is reported and dropped, so it never reaches
            // legacy.overrides.
            const auto key = member.name.toString().toStdString();
            if (! zib::ui::ThemeRegistry::isKnownToken (key))
            {
                legacy.warnings.push_back (prefix + ": unknown override token '" + key + "' skipped");
                continue;
            }
            const auto colour = colourFromHex (textOf (member.value).toStdString());
            if (colour.getAlpha() == 0)
            {
                legacy.warnings.push_back (prefix + ": override '" + key + "' is not a valid colour; skipped");
                continue;
            }
            legacy.overrides[key] = colour;
        }
    }
    else if (hasKey (theme, "overrides"))
    {
        legacy.warnings.push_back (prefix + ": overrides is not an object; ignored");
    }

    // Families the file leaves out follow the overrides.
    ThemeColors resolved;
    // Writes all 62 colours, so nothing of the default record remains. Example: an override for
    // status.danger lands in accentAlert and fretboardMuted and through them re-seeds kAccentWarm
    // and kDanger, unless the file gives those ramps.
    for (const auto& row : legacyTokenMappings())
        resolved.*(row.member) = zib::ui::legacy::resolveLegacyToken (legacy, row.token);
    ZibDesign::finalizeThemeColors (resolved, allLegacyFieldNames());
    // Computed completely before any ramp is replaced, so the order of the families has no
    // influence on the result.
    const auto rederived = basePaletteFromColors (resolved);
    for (std::size_t f = 0; f < familyGiven.size(); ++f)
        if (! familyGiven[f])
            legacy.base[f] = rederived[f];
}

// Converts sRGB to CIE L*a*b* for the D65 white point, so that distances follow perceived
// differences better than RGB does. Alpha is ignored. White comes out at L* 100 and black at 0.
std::array<float, 3> toLab (juce::Colour colour) noexcept
{
    const auto linear = [] (juce::uint8 channel) {
        const float c = static_cast<float> (channel) / 255.0f;
        // Undoes the sRGB transfer curve; the matrix below is only valid for linear light.
        return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };
    const float r = linear (colour.getRed()), g = linear (colour.getGreen()), b = linear (colour.getBlue());
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    // The straight piece near zero replaces the cube root where it would be too steep. For black f
    // is 16 / 116, and 116 * f - 16 gives exactly the L* of 0.
    const auto f = [] (float t) { return t > 0.008856f ? std::cbrt (t) : 7.787f * t + 16.0f / 116.0f; };
    return { 116.0f * f (y) - 16.0f, 500.0f * (f (x) - f (y)), 200.0f * (f (y) - f (z)) };
}

// Lists the distinct colours of a theme with their weights, overrides first. The list order
// matters, as clusterColours settles ties in favour of earlier entries.
std::vector<WeightedColour> gatherWeightedColours (const LegacyThemeDefinition& legacy)
{
    std::vector<WeightedColour> list;
    const auto add = [&list] (juce::Colour c, int weight) {
        // Alpha is dropped so that one colour used at several opacities is a single entry; two
        // overrides with it add up to a weight of 4.
        const auto opaque = c.withAlpha (static_cast<juce::uint8> (255));
        for (auto& entry : list)
            if (entry.colour == opaque)
            {
                entry.weight += weight;
                return;
            }
        list.push_back ({ opaque, weight });
    };

    for (const auto& [id, colour] : legacy.overrides) // ascending byte order of the ids
        if (colour.getAlpha() > 0)
            add (colour, kOverrideWeight);
    // Nine overrides that share three colours do not suffice; the tokens are then added as well.
    if (list.size() >= kEnoughOverrideColours)
        return list;

    // The resolver sees the overrides too, so a token that resolves to an override's colour raises
    // that entry's weight by one.
    zib::ui::legacy::Resolver resolver (legacy);
    for (const auto id : zib::ui::legacy::legacyTokenIds())
        if (const auto colour = resolver.colour (id); colour.getAlpha() > 0)
            add (colour, kTokenWeight);
    return list;
}

// Groups the colours by k-medoids in Lab, with as many clusters as there are palette slots or, if
// fewer, colours. The centre of a cluster is one of the input colours and not an average, so the
// palette's bases are colours the theme really uses. Expects distinct colours, as
// gatherWeightedColours delivers them.
std::vector<ColourCluster> clusterColours (const std::vector<WeightedColour>& colours)
{
    const std::size_t n = colours.size();
    if (n == 0)
        return {};
    std::vector<std::array<float, 3>> lab (n);
    for (std::size_t i = 0; i < n; ++i)
        lab[i] = toLab (colours[i].colour);
    const std::size_t k = std::min<std::size_t> (n, kSlots);

    std::vector<std::size_t> medoids;
    // A fixed first seed instead of a random one keeps the result repeatable.
    std::size_t darkest = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (lab[i][0] < lab[darkest][0])
            darkest = i;
    medoids.push_back (darkest);

    // Returns a position in medoids, not in colours. It captures the list by reference and so
    // follows both the seeding and the later moves.
    const auto nearestMedoid = [&] (std::size_t i) {
        std::size_t best = 0;
        for (std::size_t m = 1; m < medoids.size(); ++m)
            if (distance (lab[i], lab[medoids[m]]) < distance (lab[i], lab[medoids[best]]))
                best = m;
        return best;
    };

    // Further seeds are the colours farthest from the seeds so far, which gives rare but distinct
    // accents a cluster of their own.
    while (medoids.size() < k)
    {
        std::size_t farthest = 0;
        // Below any possible distance, so the first colour is accepted even if all distances are
        // zero.
        float farthestDistance = -1.0f;
        for (std::size_t i = 0; i < n; ++i)
        {
            const float d = distance (lab[i], lab[medoids[nearestMedoid (i)]]);
            if (d > farthestDistance)
            {
                farthestDistance = d;
                farthest = i;
            }
        }
        medoids.push_back (farthest);
    }

    std::vector<std::vector<std::size_t>> members;
    for (int pass = 0; pass < kMaxPasses; ++pass)
    {
        // All groups are rebuilt in each pass, since a moved medoid can attract colours from any
        // other cluster.
        members.assign (medoids.size(), {});
        for (std::size_t i = 0; i < n; ++i)
            members[nearestMedoid (i)].push_back (i);

        bool changed = false;
        for (std::size_t m = 0; m < medoids.size(); ++m)
        {
            // A cluster without members keeps its medoid, so the number of clusters does not
            // shrink.
            if (members[m].empty())
                continue;
            std::size_t best = medoids[m];
            float bestCost = std::numeric_limits<float>::max();
            for (const auto candidate : members[m]) // members are in list order, so ties keep the earliest
            {
                // The cost of a candidate is the weighted sum of squared distances to its group.
                // For two colours A with weight 4 and B with weight 1 at squared distance 100, A
                // costs 100 * 1 and B costs 100 * 4, so A becomes the medoid.
                float cost = 0.0f;
                for (const auto other : members[m])
                    cost += distance (lab[candidate], lab[other]) * static_cast<float> (colours[other].weight);
                if (cost < bestCost)
                {
                    bestCost = cost;
                    best = candidate;
                }
            }
            changed = changed || best != medoids[m];
            medoids[m] = best;
        }
        // With no move in this pass the groups match the medoids they are output with. At least
        // two passes run.
        if (pass > 0 && ! changed)
            break;
    }

    std::vector<ColourCluster> clusters;
    for (std::size_t m = 0; m < medoids.size(); ++m)
    {
        ColourCluster cluster { colours[medoids[m]].colour, {} };
        for (const auto i : members[m])
            cluster.members.push_back (colours[i].colour);
        clusters.push_back (std::move (cluster));
    }
    return clusters;
}

// Brings the list up to one cluster per palette slot and puts it into slot order. Without any
// cluster the default palette's bases serve as the source.
std::vector<ColourCluster> completeClusters (std::vector<ColourCluster> clusters)
{
    if (clusters.empty())
    {
        for (const auto& slot : zib::ui::defaultThemePalette())
            clusters.push_back ({ slot.base, {} });
    }
    // Fixed before padding, so that shades are made from the original clusters only and not from
    // other shades.
    const std::size_t n = clusters.size();
    for (std::size_t j = n; j < static_cast<std::size_t> (kSlots); ++j)
    {
        // q counts the rounds through the originals: odd rounds lighten, even ones darken. With n
        // = 3, j = 4 gives q = 1 and a lighter copy of cluster 1, and j = 7 gives q = 2 and a
        // darker one. The step is the same in every round, so from the third round on the shades
        // repeat.
        const std::size_t q = j / n;
        const auto source = clusters[j - q * n].colour;
        clusters.push_back ({ q % 2 == 1 ? zib::ui::lighten (source, kShadeStep) : zib::ui::darken (source, kShadeStep), {} });
    }

    // Stable, so that clusters comparing equal keep their order on every platform.
    std::stable_sort (clusters.begin(), clusters.end(), [] (const ColourCluster& a, const ColourCluster& b) {
        // Neutrals come first, from dark to light, then the chromatic colours by hue and, within
        // one hue, by brightness. assignSeriesTokens relies on this order when it spreads the
        // series over the hues.
        const bool neutralA = isNeutral (a.colour), neutralB = isNeutral (b.colour);
        if (neutralA != neutralB)
            return neutralA;
        if (! neutralA && std::abs (a.colour.getHue() - b.colour.getHue()) > kSameHue)
            return a.colour.getHue() < b.colour.getHue();
        return a.colour.getBrightness() < b.colour.getBrightness();
    });
    return clusters;
}

// Turns clusters into slots, position by position: the medoid becomes the base, and the shades
// come from the members where these differ enough. Expects the output of completeClusters; with a
// shorter list the remaining slots would stay as constructed.
zib::ui::ThemePalette paletteFromClusters (const std::vector<ColourCluster>& sixteen)
{
    zib::ui::ThemePalette palette;
    std::map<std::string, int> nameUses;
    for (std::size_t i = 0; i < palette.size() && i < sixteen.size(); ++i)
    {
        const auto& cluster = sixteen[i];
        // Padding clusters have no members and stand for themselves, so the list below is never
        // empty and x never negative.
        auto members = cluster.members.empty() ? std::vector<juce::Colour> { cluster.colour } : cluster.members;
        std::stable_sort (members.begin(), members.end(),
                          [] (juce::Colour a, juce::Colour b) { return a.getBrightness() < b.getBrightness(); });
        // Highest index, as a float for the quantiles. Adding 0.5 before truncating rounds to the
        // nearest member: 11 members give x = 10 and the indices 1 and 9, while 3 members give 0
        // and 2.
        const float x = static_cast<float> (members.size() - 1);
        const auto darkCandidate = members[static_cast<std::size_t> (std::min (kDarkQuantile * x + 0.5f, x))];
        const auto lightCandidate = members[static_cast<std::size_t> (std::min (kLightQuantile * x + 0.5f, x))];
        const float brightness = cluster.colour.getBrightness();

        auto& slot = palette[i];
        slot.base = cluster.colour;
        // A member serves as a shade only at a brightness gap of 0.08 or more. For a base at 0.50,
        // a dark candidate at 0.45 is too close and a darkened base is used, while one at 0.40 is
        // taken as it is. A cluster with a single member gets both shades computed.
        slot.dark = darkCandidate.getBrightness() > brightness - kShadeGap ? zib::ui::darken (cluster.colour, kShadeStep) : darkCandidate;
        slot.light = lightCandidate.getBrightness() < brightness + kShadeGap ? zib::ui::lighten (cluster.colour, kShadeStep) : lightCandidate;

        const auto name = slotName (cluster.colour);
        // A new map entry starts at zero, so the first use counts as 1 and gets the bare name;
        // later ones become "Blue 2", "Blue 3" and so on, which keeps slot names distinct.
        const int use = ++nameUses[name];
        slot.name = use == 1 ? name : name + " " + std::to_string (use);
    }
    return palette;
}
// Chooses the slots for the eight series tokens, preferring chromatic ones spread evenly over the
// hue-sorted palette. Needs the finished palette.
void assignSeriesTokens (zib::ui::ThemeDefinition& out)
{
    std::vector<int> chromatic;
    for (int s = 0; s < kSlots; ++s)
        if (! isNeutral (out.palette[static_cast<std::size_t> (s)].base))
            chromatic.push_back (s);
    const int c = static_cast<int> (chromatic.size());
    // With 12 chromatic slots the integer division i * 12 / 8 picks positions 0, 1, 3, 4, 6, 7, 9
    // and 10. The fallback uses slots 0, 2 and so on up to 14, so the palette must have at least
    // 15 slots.
    for (int i = 0; i < kSeriesCount; ++i)
    {
        // Too few chromatic slots to tell eight series apart: spread over the palette.
        const int slot = c < kSeriesCount ? 2 * i : chromatic[static_cast<std::size_t> (i * c / kSeriesCount)];
        // Plain assignment, so it replaces an entry of the same name if assignTokens has made one.
        out.assignments["series." + std::to_string (i)] = { slot, zib::ui::PaletteVariant::base, 1.0f };
    }
}
} // namespace detail

// Runs the whole conversion: weighted colours, clusters, padded and sorted clusters, palette, then
// the assignments. The overrides are not carried over as such; they survive as palette colours and
// slot assignments, hence possibly as a near shade. The warnings collected while reading are
// passed on.
zib::ui::ThemeDefinition convertLegacyToV6 (const LegacyThemeDefinition& legacy)
{
    zib::ui::ThemeDefinition out;
    out.id = legacy.id;
    out.name = legacy.name;
    out.palette = detail::paletteFromClusters (
        detail::completeClusters (detail::clusterColours (detail::gatherWeightedColours (legacy))));
    // Before assignSeriesTokens, whose choice for the series tokens is meant to stand.
    assignTokens (legacy, out);
    detail::assignSeriesTokens (out);
    out.warnings.insert (out.warnings.end(), legacy.warnings.begin(), legacy.warnings.end());
    return out;
}

// The way back, for code that still works with the flat record. Fields that share a token come out
// equal, so a record sent through definitionFromLegacyColors and back need not be the same. The
// border width has no token and stays at its default.
ThemeColors legacyColorsFromDefinition (const zib::ui::ThemeDefinition& definition)
{
    ThemeColors colours;
    for (const auto& row : detail::legacyTokenMappings())
        colours.*(row.member) = zib::ui::resolveToken (definition, row.token);
    ZibDesign::finalizeThemeColors (colours, detail::allLegacyFieldNames());
    return colours;
}

// Wraps a flat record as a legacy definition and converts it. All visible colours become
// overrides, so with eight or more distinct ones the palette is built from them alone.
zib::ui::ThemeDefinition definitionFromLegacyColors (const std::string& id, const std::string& name,
                                                     const ThemeColors& colours)
{
    LegacyThemeDefinition legacy;
    legacy.id = id;
    legacy.name = name;
    legacy.base = detail::basePaletteFromColors (colours);
    // emplace keeps the first field for a shared token: if border and knobTrack differ,
    // border.default takes border's colour and knobTrack's is dropped. Transparent fields are
    // passed over without a warning.
    for (const auto& row : detail::legacyTokenMappings())
        if (const auto colour = colours.*(row.member); colour.getAlpha() > 0)
            legacy.overrides.emplace (std::string (row.token), colour);
    auto definition = convertLegacyToV6 (legacy);
    definition.id = id;
    definition.name = name;
    return definition;
}
} // namespace ZibThemeJson
