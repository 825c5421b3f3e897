/*
 * Paints a small toggle button as a filled, outlined square with centred text. The role is fixed
 * at construction and only decides the fill colour while the chip is on; state and clicks are
 * those of juce::ToggleButton. The fill is settled first, because the text colour is derived from
 * it.
 */
#include "ui/toolkit/ToggleChip.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
constexpr float kInset = 0.75f;
constexpr float kRule = 1.5f;
constexpr float kFontHeight = 11.0f;
constexpr float kTextContrast = 4.5f;
} // namespace

ToggleChip::ToggleChip (const juce::String& buttonText, Role role) : juce::ToggleButton (buttonText), role_ (role)
{
    setClickingTogglesState (true);
}

void ToggleChip::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    static trace::Site site { "ToggleChip::paintButton" };
    trace::Scope scope { site };

    const bool on = getToggleState();
    auto fill = (isHighlighted || isDown) ? ZIBColors::COLOR_SURFACE_HIGHER : ZIBColors::COLOR_SURFACE;
    // The on colour replaces the hover and press colour, so a chip that is on looks the same under
    // the mouse.
    if (on)
        fill = role_ == Role::Solo ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_ACCENT_ALERT;
    // Dimming comes after the state colours, so it applies to whichever was picked, and before
    // readableOn, which must judge the fill really painted.
    if (! isEnabled())
        fill = controls::dimmedForDisabled (fill);

    const auto bounds = getLocalBounds().toFloat();
    // Each side gives up 0.75, so a chip 20 wide paints 18.5. Under 1.5 the size stays at 0 rather
    // than turning negative.
    const juce::Rectangle<float> chip (bounds.getX() + kInset, bounds.getY() + kInset,
                                       std::max (bounds.getWidth() - 2.0f * kInset, 0.0f),
                                       std::max (bounds.getHeight() - 2.0f * kInset, 0.0f));
    g.setColour (fill);
    g.fillRect (chip);
    g.setColour (on ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_BORDER);
    g.drawRect (chip, kRule);

    g.setColour (on ? controls::readableOn (fill, ZIBColors::COLOR_TEXT, kTextContrast) : ZIBColors::COLOR_TEXT);
    // The chip letters are drawn in the system sans-serif, not the interface font.
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), kFontHeight, juce::Font::bold));
    g.drawText (getButtonText(), chip, juce::Justification::centred, false);
}
} // namespace zib::ui
