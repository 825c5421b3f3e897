#include "ui/toolkit/RuledButton.h"

#include "ui/theme/Palette.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr float kFontHeight = 13.0f;
constexpr float kRule = 2.0f;
constexpr float kPressedDarker = 0.2f;
constexpr float kPressedWash = 0.16f;
constexpr float kHoverWash = 0.08f;
constexpr int kTextInset = 4;
constexpr int kNaturalPadding = 28;

// A disabled label stands out from its face at most this power of an
// enabled label's contrast (half as much, on the eye's logarithmic scale).
constexpr float kDisabledStandOut = 0.5f;
constexpr float kFadeStep = 0.1f;

juce::Font buttonFont() { return getDefaultFont (kFontHeight).boldened(); }

// A disabled button's label: the theme's dim text, faded towards the
// disabled face while it stands out more than that. Where a theme's dim text
// is nearly as strong as its text (Natural), a disabled button would
// otherwise read as enabled.
juce::Colour disabledText()
{
    using namespace ZIBColors;
    const auto face = COLOR_CHORD_BG;
    const float most = std::pow (contrastRatio (COLOR_TEXT, COLOR_CONTROL_INACTIVE), kDisabledStandOut);
    auto colour = COLOR_TEXT_DIM;
    for (float t = 1.0f - kFadeStep; contrastRatio (colour, face) > most && t > 0.0f; t -= kFadeStep)
        colour = mix (face, COLOR_TEXT_DIM, t);
    return colour;
}

bool drawsActive (const juce::Button& button)
{
    const auto* ruled = dynamic_cast<const RuledButton*> (&button);
    return (ruled != nullptr && ruled->isPrimary()) || button.getToggleState();
}
} // namespace

RuledButton::RuledButton (const juce::String& buttonText) : juce::TextButton (buttonText), look_ (std::make_unique<Look>())
{
    setLookAndFeel (look_.get());
    setWantsKeyboardFocus (false);
}

RuledButton::~RuledButton()
{
    setLookAndFeel (nullptr);
}

void RuledButton::setPrimary (bool primary)
{
    if (primary_ == primary)
        return;
    primary_ = primary;
    repaint();
}

int RuledButton::naturalWidth() const
{
    return static_cast<int> (std::ceil (controls::textWidth (buttonFont(), getButtonText()))) + kNaturalPadding;
}

void RuledButton::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool isHighlighted, bool isDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();
    const bool active = enabled && drawsActive (button);

    auto fill = ZIBColors::COLOR_CONTROL_INACTIVE;
    if (! enabled)
        fill = ZIBColors::COLOR_CHORD_BG;
    else if (active)
        fill = ZIBColors::COLOR_CONTROL_ACTIVE;
    else if (isDown)
        fill = ZIBColors::COLOR_CONTROL_ACTIVE.darker (kPressedDarker);
    else if (isHighlighted)
        fill = ZIBColors::COLOR_SURFACE_HIGHER;
    g.setColour (fill);
    g.fillRect (bounds);

    // An active face cannot lighten on hover, so a wash shows it instead.
    if (active && (isHighlighted || isDown))
    {
        g.setColour (ZIBColors::COLOR_TEXT.withAlpha (isDown ? kPressedWash : kHoverWash));
        g.fillRect (bounds);
    }

    auto rule = ZIBColors::COLOR_CONTROL_BORDER;
    if (! enabled)
        rule = ZIBColors::COLOR_CHORD_BORDER;
    else if (button.hasKeyboardFocus (false))
        rule = ZIBColors::COLOR_ACCENT;
    g.setColour (rule);
    g.drawRect (bounds, kRule);
}

void RuledButton::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = ZIBColors::COLOR_TEXT;
    if (! button.isEnabled())
        colour = disabledText();
    else if (drawsActive (button))
        colour = ThemeRegistry::instance().resolve ("text.onActive");
    g.setColour (colour);
    g.setFont (buttonFont());
    const auto bounds = button.getLocalBounds();
    const juce::Rectangle<int> area (kTextInset, 0, std::max (bounds.getWidth() - 2 * kTextInset, 0),
                                     std::max (bounds.getHeight(), 0));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}
} // namespace zib::ui
