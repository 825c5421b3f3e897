#pragma once

// Palettes and the colour arithmetic the whole theme system shares: sixteen
// named slots with dark, base and light shades, the resolution of a token's
// assignment to a colour, mixing, and WCAG luminance and contrast.
// Everything here is a pure function of its arguments, safe on any thread.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zib::ui
{
// A slot's shade. Stored values outside 0..2 can arrive from files; they
// name "base" and resolve to transparent black.
enum class PaletteVariant : int
{
    dark = 0,
    base = 1,
    light = 2
};

inline constexpr int kPaletteSlotCount = 16;

// One named palette colour with its three shades.
struct PaletteSlot
{
    std::string name;
    juce::Colour dark;
    juce::Colour base;
    juce::Colour light;
};

// Index 0..15 is the slot number that assignments refer to.
using ThemePalette = std::array<PaletteSlot, kPaletteSlotCount>;

// How a token takes its colour. slot -1 means "no assignment"; alpha is kept
// as given and clamped to 0..1 only when resolved.
struct TokenAssignment
{
    std::int32_t slot = -1;
    PaletteVariant variant = PaletteVariant::base;
    float alpha = 1.0f;

    // Exact comparison (alpha too), as "differs from the default" needs.
    friend bool operator== (const TokenAssignment&, const TokenAssignment&) = default;
};

// "dark", "base" or "light"; any other value reads "base".
std::string_view paletteVariantName (PaletteVariant variant) noexcept;

// Case-insensitive match of exactly "dark", "base" or "light"; out is left
// untouched when nothing matches.
bool paletteVariantFromName (std::string_view name, PaletteVariant& out) noexcept;

// The colour of an assignment over a palette; a slot outside 0..15 or a bad
// variant gives transparent black.
juce::Colour resolveAssignment (const ThemePalette& palette, const TokenAssignment& assignment) noexcept;

// The colour with its alpha replaced by alpha clamped to 0..1.
juce::Colour withAlpha (juce::Colour colour, float alpha) noexcept;

// A fresh copy of the palette that stands behind every theme.
ThemePalette defaultThemePalette();

// Linear interpolation of all four channels from a (t = 0) to b (t = 1), t clamped.
juce::Colour mix (juce::Colour a, juce::Colour b, float t) noexcept;

// Moves towards opaque white or black by amount; the opacity is kept.
juce::Colour lighten (juce::Colour colour, float amount) noexcept;
juce::Colour darken (juce::Colour colour, float amount) noexcept;

// WCAG 2.0 relative luminance, 0 (black) to 1 (white); alpha ignored.
float relativeLuminance (juce::Colour colour) noexcept;

// Whichever of first and second contrasts more with background; ties go to first.
juce::Colour contrastOn (juce::Colour background, juce::Colour first, juce::Colour second) noexcept;
} // namespace zib::ui

namespace ZIBColors
{
// WCAG contrast ratio 1..21, symmetric in its arguments; it belongs to the
// design constants (ZibDesign.h) and is declared here for colour code.
float contrastRatio (juce::Colour a, juce::Colour b) noexcept;
} // namespace ZIBColors
