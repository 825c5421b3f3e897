/*
 * Measures text and picks colours by contrast ratio for the toolkit's controls, without any state.
 * Both contrast rules accept a ratio equal to the threshold, and both end in a fallback that is
 * returned even when it misses the threshold, so a caller can't take the result as proof of
 * contrast.
 */
#include "ui/toolkit/ControlHelpers.h"

#include "ui/theme/ZibDesign.h"

namespace zib::ui::controls
{
namespace
{
constexpr float kContrastingStrong = 0.95f;
constexpr float kContrastingWeak = 0.05f;
constexpr float kDisabledSaturation = 0.2f;
constexpr int kFillSteps = 10;
} // namespace

float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Colour readableOn (juce::Colour fill, juce::Colour normal, float threshold)
{
    if (ZIBColors::contrastRatio (normal, fill) >= threshold)
        return normal;
    const auto strong = fill.contrasting (kContrastingStrong);
    const auto weak = fill.contrasting (kContrastingWeak);
    return ZIBColors::contrastRatio (weak, fill) > ZIBColors::contrastRatio (strong, fill) ? weak : strong;
}

juce::Colour fillReadableUnder (juce::Colour wanted, juce::Colour plain, juce::Colour text, float threshold)
{
    for (int step = 0; step < kFillSteps; ++step)
    {
        // Step 0 is the wanted fill itself, step 5 an even mix and step 9 nine tenths plain. The
        // first match wins, which keeps as much of the wanted colour as the tenths allow.
        const auto fill = wanted.interpolatedWith (plain, static_cast<float> (step) / static_cast<float> (kFillSteps));
        if (ZIBColors::contrastRatio (text, fill) >= threshold)
            return fill;
    }
    return plain;
}

juce::Colour dimmedForDisabled (juce::Colour colour)
{
    return colour.withMultipliedSaturation (kDisabledSaturation);
}

bool isPopupClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}
} // namespace zib::ui::controls
