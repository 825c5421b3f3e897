/*
 * Builds the default palette slots, turns a token's slot, shade and alpha into a final colour, and
 * supplies the blending and luminance arithmetic. A slot starts as one base colour: makeSlot
 * derives its dark and light shades through mix, and resolveAssignment later picks one shade and
 * scales its alpha. lighten and darken rest on mix too, which blends alpha as well, so these
 * callers put the original opacity back.
 */
#include "ui/theme/Palette.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
// How far a slot's dark and light shades move from its base colour.
constexpr float kShadeAmount = 0.45f;

// WCAG 2.0 linearisation and luminance weights.
constexpr float kLinearThreshold = 0.03928f;
constexpr float kLinearSlope = 12.92f;
constexpr float kGammaOffset = 0.055f;
constexpr float kGammaScale = 1.055f;
constexpr float kGammaExponent = 2.4f;
constexpr float kRedWeight = 0.2126f;
constexpr float kGreenWeight = 0.7152f;
constexpr float kBlueWeight = 0.0722f;

const juce::Colour kTransparentBlack { 0x00000000 };
const juce::Colour kOpaqueBlack { 0xff000000 };
const juce::Colour kOpaqueWhite { 0xffffffff };

float clamp01 (float value) noexcept { return std::clamp (value, 0.0f, 1.0f); }

// Mixing towards an opaque colour raises the alpha of a translucent base, so both shades get the
// base's alpha back. For 0xff14141c the red channel 20 becomes about 11 in the dark shade (20 x
// 0.55) and about 126 in the light one (20 + 235 x 0.45).
PaletteSlot makeSlot (const char* name, juce::uint32 baseArgb)
{
    const juce::Colour base { baseArgb };
    return { name,
             mix (base, kOpaqueBlack, kShadeAmount).withAlpha (base.getAlpha()),
             base,
             mix (base, kOpaqueWhite, kShadeAmount).withAlpha (base.getAlpha()) };
}

float linearise (juce::uint8 channel) noexcept
{
    const float c = static_cast<float> (channel) / 255.0f;
    // Channel 10 is 0.0392 and still takes the straight segment, giving about 0.003; channel 11 is
    // 0.0431 and takes the power curve.
    return c <= kLinearThreshold ? c / kLinearSlope
                                 : std::pow ((c + kGammaOffset) / kGammaScale, kGammaExponent);
}
} // namespace

std::string_view paletteVariantName (PaletteVariant variant) noexcept
{
    switch (variant)
    {
        case PaletteVariant::dark: return "dark";
        case PaletteVariant::light: return "light";
        default: return "base";
    }
}

bool paletteVariantFromName (std::string_view name, PaletteVariant& out) noexcept
{
    // The length of "light" and the size of the buffer below, so the check must come before the
    // copy. A longer variant name would need a larger value here.
    constexpr std::size_t kLongestName = 5;
    if (name.size() > kLongestName)
        return false;

    char lowered[kLongestName] {};
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }
    // The view carries its length because a five-letter word leaves no room for a terminator. An
    // empty name matches nothing.
    const std::string_view word { lowered, name.size() };

    for (auto variant : { PaletteVariant::dark, PaletteVariant::base, PaletteVariant::light })
    {
        if (word == paletteVariantName (variant))
        {
            out = variant;
            return true;
        }
    }
    return false;
}

juce::Colour resolveAssignment (const ThemePalette& palette, const TokenAssignment& assignment) noexcept
{
    // Must precede the cast: slot -1 as std::size_t would index far outside the array.
    if (assignment.slot < 0 || assignment.slot >= kPaletteSlotCount)
        return kTransparentBlack;

    const auto& slot = palette[static_cast<std::size_t> (assignment.slot)];
    juce::Colour picked;
    switch (assignment.variant)
    {
        case PaletteVariant::dark: picked = slot.dark; break;
        case PaletteVariant::base: picked = slot.base; break;
        case PaletteVariant::light: picked = slot.light; break;
        default: return kTransparentBlack;
    }

    // A transparent shade keeps its channels, so an editor can still show them.
    if (picked.getAlpha() == 0)
        return picked;

    // The two alphas multiply, so a shade at 0.5 with an assignment of 0.5 resolves to 0.25. The
    // clamp keeps an assignment from making a shade more opaque than it is stored.
    return withAlpha (picked, picked.getFloatAlpha() * clamp01 (assignment.alpha));
}

juce::Colour withAlpha (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (clamp01 (alpha));
}

ThemePalette defaultThemePalette()
{
    // Position is the slot number, so "Ink" is slot 4; inserting or reordering entries would
    // recolour existing assignments.
    return { makeSlot ("Window", 0xff14141c),
             makeSlot ("Card", 0xff252536),
             makeSlot ("Elevated", 0xff37374f),
             makeSlot ("Border", 0xff4a4a5c),
             makeSlot ("Ink", 0xffe8e8f2),
             makeSlot ("Ink Dim", 0xff8a8a9a),
             makeSlot ("Accent Major", 0xffe0a830),
             makeSlot ("Accent Minor", 0xff3b92f0),
             makeSlot ("Accent Warm", 0xffe06030),
             makeSlot ("Accent Cool", 0xff10a5b4),
             makeSlot ("Success", 0xff0f9d58),
             makeSlot ("Warning", 0xffe0a020),
             makeSlot ("Danger", 0xffe04038),
             makeSlot ("Info", 0xff3b92f0),
             makeSlot ("Violet", 0xff7c4dff),
             makeSlot ("Magenta", 0xffe0409a) };
}

juce::Colour mix (juce::Colour a, juce::Colour b, float t) noexcept
{
    t = clamp01 (t);
    const auto lerp = [t] (float from, float to) { return from + (to - from) * t; };
    // The channels are not premultiplied, so opaque white mixed halfway with transparent black
    // gives a half-transparent mid grey.
    return juce::Colour::fromFloatRGBA (lerp (a.getFloatRed(), b.getFloatRed()),
                                        lerp (a.getFloatGreen(), b.getFloatGreen()),
                                        lerp (a.getFloatBlue(), b.getFloatBlue()),
                                        lerp (a.getFloatAlpha(), b.getFloatAlpha()));
}

juce::Colour lighten (juce::Colour colour, float amount) noexcept
{
    return mix (colour, kOpaqueWhite, amount).withAlpha (colour.getAlpha());
}

juce::Colour darken (juce::Colour colour, float amount) noexcept
{
    return mix (colour, kOpaqueBlack, amount).withAlpha (colour.getAlpha());
}

float relativeLuminance (juce::Colour colour) noexcept
{
    // The weights sum to 1, so white gives 1 and pure green 0.7152.
    return kRedWeight * linearise (colour.getRed())
         + kGreenWeight * linearise (colour.getGreen())
         + kBlueWeight * linearise (colour.getBlue());
}

juce::Colour contrastOn (juce::Colour background, juce::Colour first, juce::Colour second) noexcept
{
    return ZIBColors::contrastRatio (first, background) >= ZIBColors::contrastRatio (second, background) ? first
                                                                                                          : second;
}
} // namespace zib::ui
