/*
 * Pins down the sixteen-slot palette and the colour arithmetic beneath it. Each slot holds a base
 * colour with a dark and a light shade mixed from it, and resolving an assignment picks slot and
 * shade and then scales the alpha. The mixing, alpha and contrast functions are also tested on
 * their own, with results worked out to the byte. Bad input such as a slot or variant out of range
 * is expected to give a defined result.
 */
#include "ui/theme/Palette.h"

#include <gtest/gtest.h>

#include <string>

using namespace zib::ui;

namespace
{
juce::Colour argb (juce::uint32 value) { return juce::Colour { value }; }

// Alpha is included, since several functions here differ just in how they treat it.
std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

const juce::Colour kBlack = argb (0xff000000);
const juce::Colour kWhite = argb (0xffffffff);
const juce::Colour kTransparentBlack = argb (0x00000000);

// Slot 0 is replaced while the others keep their defaults, so a test can also read a known colour
// from another slot.
ThemePalette paletteWithSlot0 (juce::Colour dark, juce::Colour base, juce::Colour light)
{
    auto palette = defaultThemePalette();
    palette[0] = { "Test", dark, base, light };
    return palette;
}
} // namespace

TEST (PaletteVariantNames, NameEveryValueAndFallBackToBase)
{
    struct Case
    {
        int value;
        std::string_view name;
    };
    // The values go in as integers so that 7 and -1, which name no variant, can be tried as well.
    for (const auto& c : { Case { 0, "dark" }, Case { 1, "base" }, Case { 2, "light" }, Case { 7, "base" }, Case { -1, "base" } })
        EXPECT_EQ (paletteVariantName (static_cast<PaletteVariant> (c.value)), c.name) << c.value;
}

TEST (PaletteVariantNames, ParseOnlyTheThreeWordsInAnyLetterCase)
{
    struct Case
    {
        std::string_view text;
        bool accepted;
        PaletteVariant expected;
    };
    // The whole text has to match: surrounding spaces, prefixes and longer words are refused. The
    // expected value of a refused row is not used.
    const Case cases[] {
        { "dark", true, PaletteVariant::dark },   { "BASE", true, PaletteVariant::base },
        { "LiGhT", true, PaletteVariant::light }, { "Dark", true, PaletteVariant::dark },
        { "", false, {} },                        { "darker", false, {} },
        { " dark", false, {} },                   { "dark ", false, {} },
        { "bas", false, {} },                     { "medium", false, {} },
        { "lightest-shade", false, {} },
    };
    for (const auto& c : cases)
    {
        // Sentinel out of range, so "left untouched" is visible.
        auto out = static_cast<PaletteVariant> (42);
        EXPECT_EQ (paletteVariantFromName (c.text, out), c.accepted) << "'" << c.text << "'";
        EXPECT_EQ (out, c.accepted ? c.expected : static_cast<PaletteVariant> (42)) << "'" << c.text << "'";
    }
}

TEST (DefaultPalette, HoldsTheSixteenNamedBaseColours)
{
    struct Case
    {
        const char* name;
        juce::uint32 base;
    };
    // The row number is the slot number, so the order counts as much as the colours. Token
    // assignments refer to slots by index, and swapping two rows would recolour whatever points at
    // them.
    const Case expected[kPaletteSlotCount] {
        { "Window", 0xff14141c },       { "Card", 0xff252536 },         { "Elevated", 0xff37374f },
        { "Border", 0xff4a4a5c },       { "Ink", 0xffe8e8f2 },          { "Ink Dim", 0xff8a8a9a },
        { "Accent Major", 0xffe0a830 }, { "Accent Minor", 0xff3b92f0 }, { "Accent Warm", 0xffe06030 },
        { "Accent Cool", 0xff10a5b4 },  { "Success", 0xff0f9d58 },      { "Warning", 0xffe0a020 },
        { "Danger", 0xffe04038 },       { "Info", 0xff3b92f0 },         { "Violet", 0xff7c4dff },
        { "Magenta", 0xffe0409a },
    };
    const auto palette = defaultThemePalette();
    for (int i = 0; i < kPaletteSlotCount; ++i)
    {
        const auto& slot = palette[static_cast<std::size_t> (i)];
        EXPECT_EQ (slot.name, expected[i].name) << i;
        EXPECT_EQ (hex (slot.base), hex (argb (expected[i].base))) << slot.name;
        EXPECT_EQ (slot.dark.getAlpha(), 255) << slot.name;
        EXPECT_EQ (slot.light.getAlpha(), 255) << slot.name;
        // Shades move 45 % towards black and white.
        EXPECT_EQ (slot.dark, mix (slot.base, kBlack, 0.45f)) << slot.name;
        EXPECT_EQ (slot.light, mix (slot.base, kWhite, 0.45f)) << slot.name;
    }
}

TEST (DefaultPalette, ShadesMatchWorkedValues)
{
    const auto palette = defaultThemePalette();
    EXPECT_EQ (hex (palette[6].dark), "FF7B5C1A");  // Accent Major
    EXPECT_EQ (hex (palette[6].light), "FFEECF8D");
    EXPECT_EQ (hex (palette[0].dark), "FF0B0B0F");  // Window
}

TEST (ResolveAssignment, PicksSlotShadeAndScalesAlpha)
{
    const auto halfBase = argb (0x80102030);
    const auto palette = paletteWithSlot0 (argb (0xff010203), halfBase, argb (0x00a0b0c0));

    struct Case
    {
        const char* what;
        TokenAssignment assignment;
        juce::uint32 expected;
    };
    // The alpha of the assignment is held to 0..1 and multiplies that of the shade: 0x80 times 0.5
    // is 0x40, and 255 times 0.22 is 56.1, or 0x38. A zero alpha keeps the colour channels,
    // whereas a slot or variant out of range gives zero in all four.
    const Case cases[] {
        { "dark shade", { 0, PaletteVariant::dark, 1.0f }, 0xff010203 },
        { "alpha above 1 clamps to 1", { 0, PaletteVariant::dark, 1.7f }, 0xff010203 },
        { "negative alpha keeps the channels", { 0, PaletteVariant::dark, -0.2f }, 0x00010203 },
        { "half of half alpha", { 0, PaletteVariant::base, 0.5f }, 0x40102030 },
        { "transparent shade returned as is", { 0, PaletteVariant::light, 0.8f }, 0x00a0b0c0 },
        { "slot -1", { -1, PaletteVariant::base, 1.0f }, 0x00000000 },
        { "slot 16", { 16, PaletteVariant::light, 0.5f }, 0x00000000 },
        { "variant out of range", { 0, static_cast<PaletteVariant> (3), 1.0f }, 0x00000000 },
        { "other slot", { 6, PaletteVariant::base, 0.22f }, 0x38e0a830 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hex (resolveAssignment (palette, c.assignment)), hex (argb (c.expected))) << c.what;
}

TEST (ColourArithmetic, MixClampsTAndInterpolatesAllChannels)
{
    const auto a = argb (0x00204060);
    const auto b = argb (0xffa0c0e0);
    EXPECT_EQ (mix (a, b, 2.0f), b);
    EXPECT_EQ (mix (a, b, -1.0f), a);
    EXPECT_EQ (mix (a, b, 0.0f), a);
    // Colour channels are not weighted by alpha: red lands halfway between 0x20 and 0xa0 although
    // the first colour is fully transparent.
    EXPECT_EQ (hex (mix (a, b, 0.5f)), "806080A0"); // alpha 127.5 rounds up to 128
}

TEST (ColourArithmetic, LightenAndDarkenKeepOpacity)
{
    // A plain mix with opaque white would raise this alpha from 128 to 192, so lighten and darken
    // have to carry the original over. Red goes from 128 to 191.5, rounded to C0, when lightened
    // by half.
    const auto half = argb (0x80804020);
    EXPECT_EQ (lighten (half, 0.5f).getAlpha(), 0x80);
    EXPECT_EQ (darken (half, 0.5f).getAlpha(), 0x80);
    EXPECT_EQ (hex (lighten (half, 0.5f)), "80C0A090");
    EXPECT_EQ (hex (darken (half, 0.5f)), "80402010");
    EXPECT_EQ (hex (lighten (half, 1.0f)), "80FFFFFF");
    EXPECT_EQ (hex (darken (half, 0.0f)), hex (half));
}

TEST (ColourArithmetic, WithAlphaClamps)
{
    // The alpha is replaced, not multiplied as in resolveAssignment, so a transparent colour can
    // become opaque. 0.25 * 255 = 63.75 rounds to 0x40.
    EXPECT_EQ (hex (withAlpha (argb (0xff112233), 0.25f)), "40112233");
    EXPECT_EQ (hex (withAlpha (argb (0x00112233), 3.0f)), "FF112233");
    EXPECT_EQ (hex (withAlpha (argb (0xff112233), -1.0f)), "00112233");
}

TEST (Contrast, LuminanceAndRatioFollowWcag)
{
    EXPECT_FLOAT_EQ (relativeLuminance (kBlack), 0.0f);
    EXPECT_NEAR (relativeLuminance (kWhite), 1.0f, 1e-6f);
    EXPECT_NEAR (relativeLuminance (argb (0xff808080)), 0.2158605f, 1e-6f);
    // Alpha does not count.
    EXPECT_FLOAT_EQ (relativeLuminance (argb (0x10808080)), relativeLuminance (argb (0xff808080)));
    // Below the linear threshold the channel is divided by 12.92.
    EXPECT_NEAR (relativeLuminance (argb (0xff0a0000)), 0.2126f * (10.0f / 255.0f) / 12.92f, 1e-7f);

    // The ratio is (1 + 0.05) / (0 + 0.05) = 21, the largest possible. Equal colours give 1, the
    // smallest.
    EXPECT_NEAR (ZIBColors::contrastRatio (kBlack, kWhite), 21.0f, 1e-4f);
    EXPECT_FLOAT_EQ (ZIBColors::contrastRatio (kWhite, kBlack), ZIBColors::contrastRatio (kBlack, kWhite));
    const auto accent = argb (0xffe0a830);
    EXPECT_FLOAT_EQ (ZIBColors::contrastRatio (accent, accent), 1.0f);
    EXPECT_FLOAT_EQ (ZIBColors::contrastRatio (accent, kBlack), ZIBColors::contrastRatio (kBlack, accent));
}

TEST (Contrast, ContrastOnPicksTheMoreReadableAndFirstOnTies)
{
    const auto dark = argb (0xff14141c);
    const auto light = argb (0xffe8e8f2);
    EXPECT_EQ (contrastOn (dark, kBlack, light), light);
    // The light candidate equals the background, which is a ratio of 1, so black wins.
    EXPECT_EQ (contrastOn (light, kBlack, light), kBlack);
    // Same luminance, different alpha: a tie goes to the first.
    const auto first = argb (0xff808080);
    const auto second = argb (0x40808080);
    // Luminance ignores alpha, so both candidates score the same and their alpha tells which one
    // came back. Swapping them shows that the order decides.
    EXPECT_EQ (contrastOn (kWhite, first, second), first);
    EXPECT_EQ (contrastOn (kWhite, second, first), second);
}
