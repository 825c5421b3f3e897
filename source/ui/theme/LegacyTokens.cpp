/*
 * Turns a theme's base palette and its overrides into one colour per token id. Hue ramps are built
 * from seed colours, a rule table says how each id is derived from ramp steps or from other ids,
 * and Resolver evaluates those rules on demand by recursion. A rule that calls back into
 * Resolver::colour sees overrides, while one that reads a ramp through Resolver::family bypasses
 * them. Each Resolver keeps its own cache, stack of ids in progress and list of warnings, so
 * results and warnings are shared between lookups made through the same instance.
 */
#include "ui/theme/LegacyTokens.h"

#include "ui/theme/Palette.h"

#include <algorithm>
#include <cmath>

namespace zib::ui::legacy
{
namespace
{
// One canonical "no colour" value: ColourRamp::at returns it for a fully transparent step,
// whatever its red, green and blue were.
const juce::Colour kTransparentBlack { 0x00000000 };
const juce::Colour kOpaqueBlack { 0xff000000 };
// Returned, and cached, when a derivation loops or runs too deep; an id with no rule gives
// kOpaqueBlack instead.
const juce::Colour kOpaqueMagenta { 0xffff00ff };

// Ramp shape: brightness rises from kFloor to 1 and saturation fades from
// kSaturationTop to kSaturationTop - kSaturationFade along the twelve steps.
constexpr float kBrightnessFloor = 0.08f;
// Floor and span add up to 1, so the last step reaches full brightness without overshooting;
// change them together.
constexpr float kBrightnessSpan = 0.92f;
// An exponent below 1 lifts the middle steps a little: position 0.545 becomes about 0.58.
constexpr float kBrightnessCurve = 0.9f;
constexpr float kSaturationTop = 0.92f;
constexpr float kSaturationFade = 0.6f;
constexpr float kSaturationCurve = 1.6f;
constexpr float kGreySaturation = 0.08f; // at or below this a seed counts as grey
constexpr float kLastStep = static_cast<float> (kRampSteps - 1);

// Rule amounts.
constexpr float kSunkenDarken = 0.25f;
constexpr float kOverlayAlpha = 0.72f;
constexpr float kShadowAlpha = 0.55f;
// The three text amounts rise in order, so text.secondary, text.dim and text.disabled lie ever
// closer to surface.card. Keep that order when tuning them.
constexpr float kSecondaryMix = 0.32f;
constexpr float kDimMix = 0.55f;
constexpr float kDisabledMix = 0.76f;
constexpr float kHoverLighten = 0.14f;
constexpr float kPressedDarken = 0.2f;
constexpr float kSubtleAlpha = 0.22f;
constexpr float kDisabledControlMix = 0.55f;
constexpr float kThumbLighten = 0.08f;
constexpr float kGridMix = 0.55f;
constexpr float kCellIdleMix = 0.3f;
constexpr float kCellActiveLighten = 0.18f;
constexpr float kCellHoverMix = 0.3f;
constexpr int kAccentStep = 6;
// Steps count from 0. On a ramp from makeHueRamp, step 4 has a brightness of about 0.45 against
// about 0.61 at the accents' step 6, so status colours come out darker than accents.
constexpr int kStatusStep = 4;
constexpr int kLightest = kRampSteps - 1;

// Indexed by the Family value, as defaultBasePalette fills the palette in this order and
// Resolver::family reads it by that index. Reordering the enum without reordering these seeds
// would swap families' colours.
const std::array<juce::uint32, kFamilyCount> kDefaultSeeds {
    0xff4a4a5c, 0xffe0a830, 0xff3b92f0, 0xffe06030, 0xff10a5b4, 0xff8a8a9a, 0xff0f9d58, 0xffe0a020,
    0xffe04038, 0xff3b92f0, 0xff7c4dff, 0xffe0409a, 0xff8bc420, 0xff4a5ae0, 0xffe0355e, 0xffb08550
};

// Spaces the colours as makeSeries does for a count of kSeriesLength, but takes both ends through
// the resolver, so overriding either accent shifts the series. n runs from 0 to kSeriesLength - 1.
juce::Colour series (Resolver& r, int n)
{
    return mix (r.colour ("accent.major"), r.colour ("accent.minor"), static_cast<float> (n) / (kSeriesLength - 1));
}

#define ZIB_COPY_OF(source) [] (Resolver& r) { return r.colour (source); }

// Rules are found by id, so a rule may refer to one further down, and the order shows only in
// legacyTokenIds. Keep the array size equal to the number of entries: one too many fails to
// compile, but one too few leaves an empty rule at the end with nothing to derive. The longest
// chain here is three ids, such as textEditor.background, control.background, surface.elevated.
// Rules built on family ignore overrides of their neighbours: overriding surface.window leaves
// surface.sunken as it was.
const std::array<TokenRule, 112> kRules { {
    { "surface.window", [] (Resolver& r) { return r.family (kNeutral, 0); } },
    { "surface.card", [] (Resolver& r) { return r.family (kNeutral, 1); } },
    { "surface.elevated", [] (Resolver& r) { return r.family (kNeutral, 2); } },
    { "surface.sunken", [] (Resolver& r) { return darken (r.family (kNeutral, 0), kSunkenDarken); } },
    { "surface.overlay", [] (Resolver& r) { return withAlpha (r.family (kNeutral, 0), kOverlayAlpha); } },
    { "border.default", [] (Resolver& r) { return r.family (kNeutral, 4); } },
    { "border.strong", [] (Resolver& r) { return r.family (kNeutral, 6); } },
    { "divider", [] (Resolver& r) { return r.family (kNeutral, 3); } },
    { "shadow", [] (Resolver&) { return withAlpha (kOpaqueBlack, kShadowAlpha); } },
    { "text.primary", [] (Resolver& r) { return contrastOn (r.colour ("surface.card"), r.family (kNeutral, kLightest), r.family (kNeutral, 0)); } },
    { "text.secondary", [] (Resolver& r) { return mix (r.colour ("text.primary"), r.colour ("surface.card"), kSecondaryMix); } },
    { "text.dim", [] (Resolver& r) { return mix (r.colour ("text.primary"), r.colour ("surface.card"), kDimMix); } },
    { "text.disabled", [] (Resolver& r) { return mix (r.colour ("text.primary"), r.colour ("surface.card"), kDisabledMix); } },
    { "text.onAccent", [] (Resolver& r) { return contrastOn (r.colour ("accent.major"), r.family (kNeutral, kLightest), r.family (kNeutral, 0)); } },
    { "text.onActive", [] (Resolver& r) { return contrastOn (r.colour ("control.active"), r.family (kNeutral, kLightest), r.family (kNeutral, 0)); } },
    { "text.link", ZIB_COPY_OF ("accent.major") },
    { "accent.major", [] (Resolver& r) { return r.family (kAccentMajor, kAccentStep); } },
    { "accent.majorHover", [] (Resolver& r) { return lighten (r.colour ("accent.major"), kHoverLighten); } },
    { "accent.majorPressed", [] (Resolver& r) { return darken (r.colour ("accent.major"), kPressedDarken); } },
    { "accent.majorSubtle", [] (Resolver& r) { return withAlpha (r.colour ("accent.major"), kSubtleAlpha); } },
    { "accent.minor", [] (Resolver& r) { return r.family (kAccentMinor, kAccentStep); } },
    { "accent.minorHover", [] (Resolver& r) { return lighten (r.colour ("accent.minor"), kHoverLighten); } },
    { "accent.minorPressed", [] (Resolver& r) { return darken (r.colour ("accent.minor"), kPressedDarken); } },
    { "accent.minorSubtle", [] (Resolver& r) { return withAlpha (r.colour ("accent.minor"), kSubtleAlpha); } },
    { "accent.neutral", [] (Resolver& r) { return r.family (kAccentNeutral, kAccentStep); } },
    { "accent.neutralHover", [] (Resolver& r) { return lighten (r.colour ("accent.neutral"), kHoverLighten); } },
    { "accent.neutralPressed", [] (Resolver& r) { return darken (r.colour ("accent.neutral"), kPressedDarken); } },
    { "accent.neutralSubtle", [] (Resolver& r) { return withAlpha (r.colour ("accent.neutral"), kSubtleAlpha); } },
    { "control.background", ZIB_COPY_OF ("surface.elevated") },
    { "control.border", ZIB_COPY_OF ("border.default") },
    { "control.active", ZIB_COPY_OF ("accent.major") },
    { "control.disabled", [] (Resolver& r) { return mix (r.colour ("control.background"), r.colour ("surface.window"), kDisabledControlMix); } },
    { "control.focus", ZIB_COPY_OF ("accent.major") },
    { "slider.track", ZIB_COPY_OF ("surface.sunken") },
    { "slider.fill", ZIB_COPY_OF ("accent.major") },
    { "slider.thumb", [] (Resolver& r) { return lighten (r.colour ("accent.major"), kThumbLighten); } },
    { "knob.fill", ZIB_COPY_OF ("accent.major") },
    { "knob.arc", ZIB_COPY_OF ("accent.major") },
    { "toggle.on", ZIB_COPY_OF ("accent.major") },
    { "toggle.off", ZIB_COPY_OF ("surface.elevated") },
    { "combo.background", ZIB_COPY_OF ("control.background") },
    { "combo.backgroundActive", ZIB_COPY_OF ("control.active") },
    { "textEditor.background", ZIB_COPY_OF ("control.background") },
    { "textEditor.outline", ZIB_COPY_OF ("control.border") },
    { "textEditor.backgroundActive", ZIB_COPY_OF ("control.active") },
    { "scrollbar.thumb", [] (Resolver& r) { return r.family (kNeutral, 5); } },
    { "status.success", [] (Resolver& r) { return r.family (kSuccess, kStatusStep); } },
    { "status.warning", [] (Resolver& r) { return r.family (kWarning, kStatusStep); } },
    { "status.danger", [] (Resolver& r) { return r.family (kDanger, kStatusStep); } },
    { "status.info", [] (Resolver& r) { return r.family (kInfo, kStatusStep); } },
    { "graph.grid", [] (Resolver& r) { return mix (r.colour ("border.default"), r.colour ("surface.card"), kGridMix); } },
    { "graph.curve", ZIB_COPY_OF ("accent.major") },
    { "filter.curve", ZIB_COPY_OF ("accent.major") },
    { "distortion.curve", ZIB_COPY_OF ("accent.major") },
    { "reverb.curve", ZIB_COPY_OF ("accent.minor") },
    { "delay.curve", ZIB_COPY_OF ("accent.major") },
    { "analogDelay.curve", ZIB_COPY_OF ("status.danger") },
    { "chorus.curve", ZIB_COPY_OF ("accent.minor") },
    { "comp.low", ZIB_COPY_OF ("accent.minor") },
    { "comp.mid", ZIB_COPY_OF ("accent.major") },
    { "comp.high", ZIB_COPY_OF ("status.danger") },
    { "comp.mono", ZIB_COPY_OF ("accent.minor") },
    { "envelope.1", ZIB_COPY_OF ("accent.major") },
    { "envelope.2", ZIB_COPY_OF ("accent.minor") },
    { "envelope.3", ZIB_COPY_OF ("status.success") },
    { "envelope.4", ZIB_COPY_OF ("status.danger") },
    { "meter", ZIB_COPY_OF ("status.success") },
    { "playhead", ZIB_COPY_OF ("accent.major") },
    { "piano.white", [] (Resolver& r) { return r.family (kNeutral, 10); } },
    { "piano.black", [] (Resolver& r) { return r.family (kNeutral, 0); } },
    { "piano.highlight", ZIB_COPY_OF ("accent.major") },
    { "fretboard.wood", [] (Resolver& r) { return r.family (kAccentWarm, 1); } },
    { "fretboard.wire", [] (Resolver& r) { return r.family (kNeutral, 6); } },
    { "fretboard.string", [] (Resolver& r) { return r.family (kAccentWarm, 7); } },
    { "fretboard.marker", [] (Resolver& r) { return r.family (kNeutral, 5); } },
    { "fretboard.scaleDot", ZIB_COPY_OF ("status.info") },
    { "fretboard.scaleDotRoot", ZIB_COPY_OF ("status.info") },
    { "note.active", ZIB_COPY_OF ("accent.major") },
    { "chord.cell", ZIB_COPY_OF ("surface.card") },
    { "chord.cellActive", ZIB_COPY_OF ("accent.major") },
    { "harmony.tonic", ZIB_COPY_OF ("accent.minor") },
    { "harmony.predominant", ZIB_COPY_OF ("status.warning") },
    { "harmony.dominant", ZIB_COPY_OF ("status.danger") },
    { "harmony.outside", ZIB_COPY_OF ("accent.major") },
    { "harmony.mediant", ZIB_COPY_OF ("status.info") },
    { "harmony.smooth", ZIB_COPY_OF ("accent.minor") },
    { "cell.idle", [] (Resolver& r) { return mix (r.colour ("surface.card"), r.colour ("border.default"), kCellIdleMix); } },
    { "cell.beat", ZIB_COPY_OF ("accent.major") },
    { "cell.active", [] (Resolver& r) { return lighten (r.colour ("accent.major"), kCellActiveLighten); } },
    { "cell.hover", [] (Resolver& r) { return mix (r.colour ("surface.elevated"), r.colour ("accent.major"), kCellHoverMix); } },
    { "pad.idle", ZIB_COPY_OF ("surface.card") },
    { "pad.active", ZIB_COPY_OF ("accent.major") },
    { "pad.triggered", [] (Resolver& r) { return lighten (r.colour ("accent.major"), kCellActiveLighten); } },
    { "pad.muted", ZIB_COPY_OF ("status.danger") },
    { "pad.solo", ZIB_COPY_OF ("status.warning") },
    { "mixer.channel", ZIB_COPY_OF ("surface.card") },
    { "mixer.strip", ZIB_COPY_OF ("surface.elevated") },
    { "mixer.fader", ZIB_COPY_OF ("accent.major") },
    { "series.0", [] (Resolver& r) { return series (r, 0); } },
    { "series.1", [] (Resolver& r) { return series (r, 1); } },
    { "series.2", [] (Resolver& r) { return series (r, 2); } },
    { "series.3", [] (Resolver& r) { return series (r, 3); } },
    { "series.4", [] (Resolver& r) { return series (r, 4); } },
    { "series.5", [] (Resolver& r) { return series (r, 5); } },
    { "series.6", [] (Resolver& r) { return series (r, 6); } },
    { "series.7", [] (Resolver& r) { return series (r, 7); } },
    { "mod.env.1", ZIB_COPY_OF ("status.danger") },
    { "mod.env.2", ZIB_COPY_OF ("status.success") },
    { "mod.env.3", ZIB_COPY_OF ("status.warning") },
    { "mod.env.4", ZIB_COPY_OF ("status.info") },
    { "mod.lfo.1", [] (Resolver& r) { return series (r, 4); } },
    { "mod.lfo.2", [] (Resolver& r) { return series (r, 5); } },
} };

#undef ZIB_COPY_OF

// The first string is the key that familyIndex matches, and the last field is the palette index it
// returns. That index does not come from the position in this list.
const std::array<PaletteFamily, kFamilyCount> kFamilies { {
    { "neutral", "Neutral", kNeutral },
    { "accentMajor", "Accent major", kAccentMajor },
    { "accentMinor", "Accent minor", kAccentMinor },
    { "accentWarm", "Accent warm", kAccentWarm },
    { "accentCool", "Accent cool", kAccentCool },
    { "accentNeutral", "Accent neutral", kAccentNeutral },
    { "success", "Success", kSuccess },
    { "warning", "Warning", kWarning },
    { "danger", "Danger", kDanger },
    { "info", "Info", kInfo },
    { "hue1", "Hue 1", kHue1 },
    { "hue2", "Hue 2", kHue2 },
    { "hue3", "Hue 3", kHue3 },
    { "hue4", "Hue 4", kHue4 },
    { "hue5", "Hue 5", kHue5 },
    { "hue6", "Hue 6", kHue6 },
} };
} // namespace

// Out-of-range steps are clamped to the nearest end, so -1 reads step 0 and a step past the end
// reads the last one.
juce::Colour ColourRamp::at (int step) const noexcept
{
    const auto c = steps[static_cast<std::size_t> (std::clamp (step, 0, kRampSteps - 1))];
    return c.getAlpha() == 0 ? kTransparentBlack : c;
}

// Keeps the seed's hue, alpha and relative saturation but not its brightness: a dark and a light
// seed that differ in nothing else give the same ramp. A fully transparent seed gives an empty
// ramp.
ColourRamp makeHueRamp (juce::Colour seed) noexcept
{
    ColourRamp ramp;
    if (seed.getAlpha() == 0)
        return ramp; // all transparent black

    const float hue = seed.getHue();
    // Near-greys lose their tint, since the hue of an almost colourless seed means little. The
    // default neutral seed 0xff4a4a5c has a saturation of 18/92, about 0.2, and so keeps its blue
    // cast.
    const float saturation = seed.getSaturation() > kGreySaturation ? seed.getSaturation() : 0.0f;
    const float alpha = seed.getFloatAlpha();
    for (int i = 0; i < kRampSteps; ++i)
    {
        const float position = static_cast<float> (i) / kLastStep;
        // Step 0 gives 0.08 and the last step 1. Step 6 of 0 to 11 is at position 0.545, which
        // gives a brightness of about 0.61 and, below, a fade of about 0.69.
        const float brightness = kBrightnessFloor + kBrightnessSpan * std::pow (position, kBrightnessCurve);
        const float fade = kSaturationTop - kSaturationFade * std::pow (position, kSaturationCurve);
        // The fade scales the seed's own saturation, so a muted seed stays muted along the ramp
        // and a grey one stays grey.
        ramp.steps[static_cast<std::size_t> (i)] = juce::Colour::fromHSV (hue, saturation * fade, brightness, alpha);
    }
    return ramp;
}

// Picks the most saturated visible candidate as the seed, and the brighter one when saturations
// are equal; on a full tie the earlier one stays. With no visible candidate the seed remains
// transparent and the ramp is empty.
ColourRamp makeHueRamp (std::span<const juce::Colour> candidates) noexcept
{
    juce::Colour seed = kTransparentBlack;
    bool found = false;
    for (const auto& c : candidates)
    {
        if (c.getAlpha() == 0)
            continue;
        const bool moreSaturated = c.getSaturation() > seed.getSaturation();
        const bool equallyButBrighter = c.getSaturation() == seed.getSaturation() && c.getBrightness() > seed.getBrightness();
        // The found flag lets the first visible candidate in even if it is black, which is neither
        // more saturated nor brighter than the transparent starting seed.
        if (! found || moreSaturated || equallyButBrighter)
            seed = c;
        found = true;
    }
    return makeHueRamp (seed);
}

ColourRamp makeHueRamp (std::initializer_list<juce::Colour> candidates) noexcept
{
    return makeHueRamp (std::span<const juce::Colour> (candidates.begin(), candidates.size()));
}

// Spreads count colours evenly from one end to the other, both included: a count of 3 mixes at 0,
// 0.5 and 1. Slots past the count stay transparent black.
std::array<juce::Colour, kSeriesLength> makeSeries (juce::Colour from, juce::Colour to, int count) noexcept
{
    std::array<juce::Colour, kSeriesLength> result {};
    // Also covers zero and negative counts, and keeps the division by n - 1 below from dividing by
    // zero.
    if (count <= 1)
    {
        result[0] = from;
        return result;
    }
    // Clamped before the spacing is worked out, so an oversized count still ends on the second
    // colour in the last slot.
    const int n = std::min (count, kSeriesLength);
    for (int i = 0; i < n; ++i)
        result[static_cast<std::size_t> (i)] = mix (from, to, static_cast<float> (i) / static_cast<float> (n - 1));
    return result;
}

const std::array<PaletteFamily, kFamilyCount>& paletteFamilies() noexcept { return kFamilies; }

// Matches the key exactly, case included, and not the display name. Check for -1 before using the
// result as a palette index.
int familyIndex (std::string_view key) noexcept
{
    for (const auto& f : kFamilies)
        if (f.id == key)
            return f.ramp;
    return -1;
}

BasePalette defaultBasePalette()
{
    BasePalette palette;
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = makeHueRamp (juce::Colour (kDefaultSeeds[i]));
    return palette;
}

std::span<const TokenRule> tokenRules() noexcept { return kRules; }

// Built on the first call and kept for the life of the program, in table order. The views refer to
// the rules' own id text, so nothing is copied.
const std::vector<std::string_view>& legacyTokenIds()
{
    static const std::vector<std::string_view> ids = [] {
        std::vector<std::string_view> out;
        for (const auto& rule : kRules)
            out.push_back (rule.id);
        return out;
    }();
    return ids;
}

// Each call starts with an empty cache, and its warnings are lost with the local resolver. To
// resolve many ids or to read the warnings, keep one Resolver and call colour on it.
juce::Colour resolveLegacyToken (const LegacyThemeDefinition& theme, std::string_view id)
{
    Resolver resolver (theme);
    return resolver.colour (id);
}

Resolver::Resolver (const LegacyThemeDefinition& theme, std::span<const TokenRule> rules)
    : theme_ (theme), rules_ (rules)
{
}

// The step is clamped by ColourRamp::at, but the family is not checked, so it must be a valid
// palette index.
juce::Colour Resolver::family (Family f, int step) const noexcept
{
    return theme_.base[static_cast<std::size_t> (f)].at (step);
}

// Compares whole texts, so the same problem met through several tokens is listed once, while two
// different cycle paths are both kept.
void Resolver::warnOnce (std::string text)
{
    if (std::find (warnings_.begin(), warnings_.end(), text) == warnings_.end())
        warnings_.push_back (std::move (text));
}

// Tries the cache, then the theme's overrides, then the rules. A rule usually calls back in here
// for the ids it builds on, and stack_ holds the ids whose rules are still running.
juce::Colour Resolver::colour (std::string_view id)
{
    if (const auto cached = cache_.find (id); cached != cache_.end())
        return cached->second;

    // Checked before the rules, so an override works for an id that has no rule, and overriding
    // one member of a cycle breaks the cycle.
    if (const auto given = theme_.overrides.find (id); given != theme_.overrides.end())
    {
        cache_.emplace (std::string (id), given->second);
        return given->second;
    }

    const auto rule = std::find_if (rules_.begin(), rules_.end(), [id] (const TokenRule& s) { return s.id == id; });
    if (rule == rules_.end())
    {
        // Not cached, so a repeated lookup comes through here again; warnOnce keeps the list from
        // growing.
        warnOnce ("unknown token referenced: " + std::string (id));
        return kOpaqueBlack;
    }

    // An id already on the stack is being asked for by its own derivation. The text starts at its
    // first occurrence and leaves out the ids that merely led there: with x, a, b on the stack and
    // a asked for again, it reads "a -> b -> a".
    if (const auto first = std::find (stack_.begin(), stack_.end(), id); first != stack_.end())
    {
        std::string text = "token derivation cycle: ";
        for (auto it = first; it != stack_.end(); ++it)
            text += std::string (*it) + " -> ";
        text += std::string (id);
        warnOnce (std::move (text));
        cache_.emplace (std::string (id), kOpaqueMagenta);
        return kOpaqueMagenta;
    }

    // Bounds the recursion for long chains that do not repeat, as repeats were caught above.
    // Cached ids return earlier and add no depth, so a chain can pass if part of it was resolved
    // before.
    if (stack_.size() >= kMaxDepth)
    {
        warnOnce ("token derivation depth exceeded at: " + std::string (id));
        cache_.emplace (std::string (id), kOpaqueMagenta);
        return kOpaqueMagenta;
    }

    stack_.push_back (rule->id);
    // The rule may re-enter colour and grow both cache_ and stack_, so no iterator into either is
    // kept across this call. The push and pop must stay paired around it, or a later lookup of the
    // same id would be taken for a cycle.
    const auto result = rule->derive (*this);
    stack_.pop_back();
    cache_.emplace (std::string (rule->id), result); // the first value stored for an id stays
    return result;
}
} // namespace zib::ui::legacy
