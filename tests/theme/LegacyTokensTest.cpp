// The legacy colour model: hue ramps, series, the family table and the token
// rules with their override propagation, and the resolver's guards.

#include "ui/theme/LegacyTokens.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
using namespace zib::ui::legacy;

const juce::Colour kTransparentBlack { 0x00000000u };
const juce::Colour kOpaqueBlack { 0xff000000u };
const juce::Colour kMagenta { 0xffff00ffu };
// One step of an 8-bit channel. Brightness read back from a Colour has passed through whole byte
// values, so it can miss the computed figure by a fraction of this.
constexpr float kByte = 1.0f / 255.0f;

std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

LegacyThemeDefinition defaultTheme() { return {}; }

// The lists are compared index by index, so a token has to stand at the same position in both. The
// size check is an ASSERT because the loop indexes the catalogue with the range of the ids.
TEST (LegacyTokens, RuleTableFollowsTheCatalogue)
{
    const auto& ids = legacyTokenIds();
    const auto& catalogue = zib::ui::tokenCatalogue();
    ASSERT_EQ (ids.size(), catalogue.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], catalogue[i].id) << i;
    for (const auto& rule : tokenRules())
        EXPECT_NE (rule.derive, nullptr) << rule.id;
}

TEST (LegacyTokens, FamilyTable)
{
    // The order of these keys matters: position i has to be the index of the family, its ramp
    // number and the answer of familyIndex. Constants such as kDanger index theme.base, so a
    // family inserted in the middle would move the ones after it.
    const char* keys[] { "neutral", "accentMajor", "accentMinor", "accentWarm", "accentCool", "accentNeutral",
                         "success", "warning", "danger", "info", "hue1", "hue2", "hue3", "hue4", "hue5", "hue6" };
    const auto& families = paletteFamilies();
    for (int i = 0; i < kFamilyCount; ++i)
    {
        EXPECT_EQ (families[static_cast<std::size_t> (i)].id, keys[i]);
        EXPECT_EQ (families[static_cast<std::size_t> (i)].ramp, i);
        EXPECT_EQ (familyIndex (keys[i]), i);
    }
    EXPECT_EQ (families[kAccentNeutral].label, "Accent neutral");
    // Lookup is case-sensitive and answers -1 for an unknown key, so the result needs a check
    // before it is used as an index.
    EXPECT_EQ (familyIndex ("Neutral"), -1);
    EXPECT_EQ (familyIndex ("hue7"), -1);

    // Families whose seeds coincide grow identical ramps.
    const auto base = defaultBasePalette();
    for (int s = 0; s < kRampSteps; ++s)
        EXPECT_EQ (base[kAccentMinor].at (s), base[kInfo].at (s));
}

TEST (LegacyTokens, HueRampBrightnessAndSaturationCurve)
{
    // The figures fit 0.08 + 0.92 * (i / 11)^0.9. For step 6, (6 / 11)^0.9 is 0.5795, which gives
    // 0.6132. The exponent below 1 sets the dark steps a little further apart than the light ones.
    const float brightness[] { 0.08f, 0.1863003f, 0.2783633f, 0.3657219f, 0.4501591f, 0.5324884f,
                               0.6131759f, 0.6925234f, 0.7707413f, 0.8479849f, 0.9243731f, 1.0f };
    // These fit 0.92 - 0.6 * (i / 11)^1.6 and multiply the saturation of the seed, so the light
    // end is the palest.
    const float fade[] { 0.92f, 0.9070603f, 0.8807743f, 0.8449559f, 0.8010899f, 0.7500681f,
                         0.6925086f, 0.6288748f, 0.5595318f, 0.4847779f, 0.4048627f, 0.32f };
    const juce::Colour seed { 0xffe0a830u };
    const auto ramp = makeHueRamp (seed);
    for (int i = 0; i < kRampSteps; ++i)
    {
        const auto step = ramp.at (i);
        // Hue and saturation come from the seed, while its own brightness does not enter. The seed
        // here has saturation 176 / 224 = 0.786, so step 0 gets 0.786 * 0.92 = 0.723.
        const auto expected = juce::Colour::fromHSV (seed.getHue(), seed.getSaturation() * fade[i], brightness[i], 1.0f);
        EXPECT_EQ (hex (step), hex (expected)) << i;
        EXPECT_NEAR (step.getBrightness(), brightness[i], kByte) << i;
    }
}

TEST (LegacyTokens, GreyAndTransparentSeeds)
{
    struct Case { const char* what; juce::Colour seed; };
    // The limit itself counts as grey. Treated as a colour, the second seed would keep a
    // saturation of 0.08 * 0.92 = 0.074 at step 0 instead of none.
    const Case greys[] { { "grey", juce::Colour (0xff808080u) },
                         // saturation exactly 0.08: 0.92 x 250 = 230
                         { "saturation 0.08", juce::Colour (0xfffae6e6u) } };
    for (const auto& c : greys)
    {
        ASSERT_LE (c.seed.getSaturation(), 0.08f) << c.what;
        const auto ramp = makeHueRamp (c.seed);
        for (int i = 0; i < kRampSteps; ++i)
            EXPECT_EQ (ramp.at (i).getSaturation(), 0.0f) << c.what << " " << i;
        EXPECT_NEAR (ramp.at (0).getBrightness(), 0.08f, kByte) << c.what;
        EXPECT_EQ (ramp.at (11), juce::Colour (0xffffffffu)) << c.what;
    }

    // The steps are read directly because at() turns a transparent step into plain zero and would
    // hide colour channels left behind in the ramp.
    const auto clear = makeHueRamp (juce::Colour (0x00ff8000u));
    for (int i = 0; i < kRampSteps; ++i)
        EXPECT_EQ (clear.steps[static_cast<std::size_t> (i)].getARGB(), 0u);
}

TEST (LegacyTokens, HueRampFromAListPicksTheMostSaturatedVisibleColour)
{
    // The hidden green has full saturation and brightness, so it would win the first list if its
    // alpha were ignored. The dull one has saturation 0x20 / 0x80 = 0.25 and loses to the dark red
    // with 1.0.
    const juce::Colour dull { 0xff806060u }, vivid { 0xffff0000u }, vividDark { 0xff800000u }, hidden { 0x0000ff00u };
    EXPECT_EQ (makeHueRamp ({ dull, vividDark, hidden }).at (6), makeHueRamp (vividDark).at (6));
    // Equal saturation: the brighter one wins, in either order.
    EXPECT_EQ (makeHueRamp ({ vividDark, vivid }).at (11), makeHueRamp (vivid).at (11));
    EXPECT_EQ (makeHueRamp ({ vivid, vividDark }).at (11), makeHueRamp (vivid).at (11));
    // Only invisible colours: a transparent ramp.
    EXPECT_EQ (makeHueRamp ({ hidden }).at (5), kTransparentBlack);
    EXPECT_EQ (makeHueRamp (std::initializer_list<juce::Colour> {}).at (5), kTransparentBlack);
}

TEST (LegacyTokens, RampStepsClampAndTransparentStepsReadAsBlack)
{
    // Each step gets its own red value, at most 11 * 20 = 220, so the colour that comes back tells
    // which step a clamped index reached.
    ColourRamp ramp;
    for (int i = 0; i < kRampSteps; ++i)
        ramp.steps[static_cast<std::size_t> (i)] = juce::Colour (static_cast<juce::uint8> (i * 20), 0, 0);
    ramp.steps[3] = juce::Colour (0x00ff8000u);
    EXPECT_EQ (ramp.at (-3), ramp.steps[0]);
    EXPECT_EQ (ramp.at (40), ramp.steps[11]);
    EXPECT_EQ (ramp.at (3).getARGB(), 0u);
}

TEST (LegacyTokens, SeriesSpacing)
{
    const juce::Colour from { 0xff000000u }, to { 0xffffffffu };
    struct Case { int count; int filled; };
    // The count is held between 1 and 8, and entries past it stay transparent. A count of 3 puts
    // the colours at 0, 0.5 and 1, while 20 is treated as 8 and moves in sevenths. A single entry
    // has no spacing to divide by, hence its own branch below.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 3, 3 }, Case { 8, 8 }, Case { 20, 8 } })
    {
        const auto series = makeSeries (from, to, c.count);
        for (int i = 0; i < kSeriesLength; ++i)
        {
            const auto colour = series[static_cast<std::size_t> (i)];
            if (i >= c.filled)
                EXPECT_EQ (colour.getARGB(), 0u) << c.count << " " << i;
            else if (c.filled == 1)
                EXPECT_EQ (colour, from);
            else
                EXPECT_EQ (colour, zib::ui::mix (from, to, static_cast<float> (i) / static_cast<float> (c.filled - 1)))
                    << c.count << " " << i;
        }
    }
    // Halfway between 0 and 255 is 127.5, which rounds up to 128, or 0x80.
    EXPECT_EQ (makeSeries (from, to, 3)[1], juce::Colour (0xff808080u));
}

TEST (LegacyTokens, DefaultThemeResolvesFromItsRamps)
{
    const auto theme = defaultTheme();
    // The accent is step 6 of the ramp, not the seed: the seed has brightness 224 / 255 = 0.878,
    // the step about 0.613.
    const auto accent = makeHueRamp (juce::Colour (0xffe0a830u)).at (6);
    EXPECT_EQ (resolveLegacyToken (theme, "accent.major"), accent);
    for (const char* copy : { "text.link", "playhead", "cell.beat", "series.0", "control.active" })
        EXPECT_EQ (resolveLegacyToken (theme, copy), accent) << copy;
    // The series runs from accent.major at entry 0 to accent.minor at entry 7, and the modulation
    // colours below are copies of entries in between.
    EXPECT_EQ (resolveLegacyToken (theme, "series.7"), resolveLegacyToken (theme, "accent.minor"));
    EXPECT_EQ (resolveLegacyToken (theme, "mod.lfo.1"), resolveLegacyToken (theme, "series.4"));
    EXPECT_EQ (resolveLegacyToken (theme, "mod.lfo.2"), resolveLegacyToken (theme, "series.5"));
    EXPECT_EQ (resolveLegacyToken (theme, "surface.window"), theme.base[kNeutral].at (0));
    EXPECT_EQ (resolveLegacyToken (theme, "status.danger"), theme.base[kDanger].at (4));
    // Dark canvas: the lightest neutral is the readable text colour.
    EXPECT_EQ (resolveLegacyToken (theme, "text.primary"), theme.base[kNeutral].at (11));
    // The last argument counts from the first colour, so the result stays 68 % lightest neutral.
    EXPECT_EQ (resolveLegacyToken (theme, "text.secondary"),
               zib::ui::mix (theme.base[kNeutral].at (11), theme.base[kNeutral].at (1), 0.32f));
}

TEST (LegacyTokens, OverridesReachTheTokensDerivedFromThem)
{
    const auto plain = defaultTheme();
    const juce::Colour blue { 0xff2040f0u };
    struct Case
    {
        const char* overridden;
        std::vector<std::string_view> changed;
        std::vector<std::string_view> kept; // empty: every token not in changed
    };
    // In the first row series.3 changes because it blends both accents, while series.7 is the
    // accent.minor end and stays. The second row shows that an override does not travel back:
    // accent.major keeps its value although text.link is copied from it.
    const Case cases[] {
        { "accent.major",
          { "accent.major", "text.link", "slider.thumb", "cell.active", "series.3", "playhead" },
          { "accent.minor", "series.7", "surface.card", "status.info" } },
        { "text.link", { "text.link" }, {} },
    };
    for (const auto& c : cases)
    {
        auto theme = defaultTheme();
        theme.overrides[c.overridden] = blue;
        // A copy, because an empty list is filled here with the ids that the case does not name as
        // changed.
        auto kept = c.kept;
        if (kept.empty())
            for (const auto id : legacyTokenIds())
                if (std::find (c.changed.begin(), c.changed.end(), id) == c.changed.end())
                    kept.push_back (id);
        for (const auto id : c.changed)
            EXPECT_NE (resolveLegacyToken (theme, id), resolveLegacyToken (plain, id)) << c.overridden << " -> " << id;
        for (const auto id : kept)
            EXPECT_EQ (resolveLegacyToken (theme, id), resolveLegacyToken (plain, id)) << c.overridden << " -> " << id;
    }
}

TEST (LegacyTokens, ShadowAndOverlayOverATransparentPalette)
{
    LegacyThemeDefinition clear;
    for (auto& ramp : clear.base)
        ramp = makeHueRamp (juce::Colour (0x00000000u));
    // The shadow comes out the same for a clear and a default palette, so it does not depend on
    // the ramps.
    EXPECT_EQ (resolveLegacyToken (clear, "shadow"), zib::ui::withAlpha (kOpaqueBlack, 0.55f));
    EXPECT_EQ (resolveLegacyToken (defaultTheme(), "shadow"), zib::ui::withAlpha (kOpaqueBlack, 0.55f));
    for (const char* direct : { "surface.window", "border.default", "accent.major", "status.success", "piano.white" })
        EXPECT_EQ (resolveLegacyToken (clear, direct).getARGB(), 0u) << direct;
    EXPECT_EQ (resolveLegacyToken (clear, "surface.overlay"), zib::ui::withAlpha (kOpaqueBlack, 0.72f));
}

TEST (LegacyTokens, UnknownIdsResolveToBlackWithOneWarning)
{
    // Ids are matched with their letter case, and an unknown one gives opaque black rather than a
    // transparent colour.
    const auto theme = defaultTheme();
    EXPECT_EQ (resolveLegacyToken (theme, "surface.nowhere"), kOpaqueBlack);
    EXPECT_EQ (resolveLegacyToken (theme, "Surface.Window"), kOpaqueBlack);

    // Warnings collect in the resolver, so the repeated lookup has to go through the same object
    // to show that it is reported once.
    Resolver resolver (theme);
    resolver.colour ("nope");
    resolver.colour ("nope");
    ASSERT_EQ (resolver.warnings().size(), 1u);
    EXPECT_EQ (resolver.warnings()[0], "unknown token referenced: nope");
    resolver.colour ("accent.major");
    EXPECT_EQ (resolver.warnings().size(), 1u); // the built-in rules never warn
}

// A rule table with a cycle, and one nested deeper than the resolver allows.
const TokenRule kCycle[] {
    { "a", [] (Resolver& r) { return r.colour ("b"); } },
    { "b", [] (Resolver& r) { return r.colour ("c"); } },
    { "c", [] (Resolver& r) { return r.colour ("b"); } },
};

// Six links more than the 64 nested lookups that the resolver follows.
constexpr std::size_t kChainLength = 70;

// Built once and returned by reference, so the names last as long as the rules and links that
// refer to them.
const std::array<std::string, kChainLength>& chainNames()
{
    static const auto names = [] {
        std::array<std::string, kChainLength> out;
        for (std::size_t i = 0; i < kChainLength; ++i)
            out[i] = "t" + std::to_string (i);
        return out;
    }();
    return names;
}

// The index is a template argument, so each link is a function of its own with the plain signature
// a rule expects. The last one ends the chain with white instead of reading past the names.
template <std::size_t I>
juce::Colour chainLink (Resolver& r)
{
    if constexpr (I + 1 < kChainLength)
        return r.colour (chainNames()[I + 1]);
    else
        return juce::Colour (0xffffffffu);
}

template <std::size_t... I>
std::array<TokenRule, kChainLength> makeChain (std::index_sequence<I...>)
{
    return { { TokenRule { chainNames()[I], &chainLink<I> }... } };
}

TEST (LegacyTokens, CyclesAndRunawayDepthResolveToMagenta)
{
    const auto theme = defaultTheme();
    // The lookup enters at a, but a is not part of the loop. The trace therefore starts at b, the
    // first token met twice, and a just passes on the magenta it receives.
    Resolver cyclic (theme, kCycle);
    EXPECT_EQ (cyclic.colour ("a"), kMagenta);
    ASSERT_EQ (cyclic.warnings().size(), 1u);
    EXPECT_EQ (cyclic.warnings()[0], "token derivation cycle: b -> c -> b");

    // An override breaks the cycle.
    auto overridden = defaultTheme();
    // An override is taken before the rule of its token runs, so c no longer asks for b and the
    // value passes up through b to a.
    overridden.overrides["c"] = juce::Colour (0xff123456u);
    Resolver broken (overridden, kCycle);
    EXPECT_EQ (broken.colour ("a"), juce::Colour (0xff123456u));
    EXPECT_TRUE (broken.warnings().empty());

    static const auto chain = makeChain (std::make_index_sequence<kChainLength> {});
    // Tokens t0 to t63 fill the 64 levels and t64 is refused. Its magenta travels back up
    // unchanged, with one warning for the whole chain.
    Resolver deep (theme, chain);
    EXPECT_EQ (deep.colour ("t0"), kMagenta);
    ASSERT_EQ (deep.warnings().size(), 1u);
    EXPECT_EQ (deep.warnings()[0], "token derivation depth exceeded at: t64");
    // Starting further down the chain stays within the limit.
    Resolver shallow (theme, chain);
    // From t10 to t69 there are 60 nested lookups, so the white at the end is reached.
    EXPECT_EQ (shallow.colour ("t10"), juce::Colour (0xffffffffu));
    EXPECT_TRUE (shallow.warnings().empty());
}
} // namespace
