/*
 * Paints a two-position switch with a label and a boxed key hint, and measures the width they
 * need. The toggle state and the clicks come from juce::ToggleButton; this code adds only the hint
 * text. naturalWidth and paintButton add up the same pieces separately, so a change to a gap or
 * font in one must be matched in the other. The key hint functions in controls are free functions,
 * with keyHintWidth as the one source of the box width for both measuring and drawing.
 */
#include "ui/toolkit/SwitchToggle.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr float kTrackWidth = 34.0f;
constexpr float kTrackHeight = 20.0f;
constexpr float kTrackInset = 1.0f;
constexpr float kRule = 2.0f;
constexpr float kThumb = 10.0f;
// Thumb positions are measured from the component's left edge. The drawn track runs from 1 to 33,
// so off covers 5 to 15 and on covers 19 to 29, each 4 from its end of the track.
constexpr float kThumbOff = 5.0f;
constexpr float kThumbOn = 19.0f;
constexpr float kThumbTop = 4.0f;
constexpr float kTextX = 42.0f;
constexpr float kTextGap = 8.0f;
constexpr float kHintGap = 4.0f;
constexpr float kHintSpacing = 6.0f;
constexpr float kHintArea = 40.0f;
constexpr float kFontHeight = 14.0f;
constexpr float kHintFontHeight = 10.0f;
constexpr float kHintPadding = 8.0f;
constexpr float kHintMinWidth = 16.0f;
constexpr float kHintHeight = 15.0f;
constexpr float kHintRule = 1.5f;
constexpr float kDisabledOnAlpha = 0.35f;
constexpr float kThumbContrast = 3.0f;
constexpr float kFocusContrast = 2.0f;

juce::Font labelFont() { return getDefaultFont (kFontHeight).boldened(); }
} // namespace

SwitchToggle::SwitchToggle (const juce::String& buttonText) : juce::ToggleButton (buttonText) {}

void SwitchToggle::setKeyHint (const juce::String& hint)
{
    if (keyHint_ == hint)
        return;
    // Only a repaint follows. naturalWidth depends on the hint, so an owner that sized the switch
    // with it has to lay out again.
    keyHint_ = hint;
    repaint();
}

juce::Rectangle<float> SwitchToggle::trackBounds() const
{
    // This is the full 34 by 20 box; paintButton draws the track one unit inside it. A component
    // 30 high gives a top of 5.
    return { 0.0f, (static_cast<float> (getHeight()) - kTrackHeight) / 2.0f, kTrackWidth, kTrackHeight };
}

int SwitchToggle::naturalWidth() const
{
    auto width = kTrackWidth;
    if (getButtonText().isNotEmpty())
        width += controls::textWidth (labelFont(), getButtonText()) + kTextGap;
    if (keyHint_.isNotEmpty())
        width += controls::keyHintWidth (keyHint_) + kHintSpacing;
    // The 2 matches the spare width paintButton gives the label. With a label 50 wide and a hint
    // box of 16 the sum is 34 + 58 + 22 = 114, returned as 116, while the painted hint box ends at
    // 42 + 52 + 4 + 16 = 114.
    return static_cast<int> (std::ceil (width)) + 2;
}

void SwitchToggle::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    static trace::Site site { "SwitchToggle::paintButton" };
    trace::Scope scope { site };

    const bool enabled = isEnabled();
    const bool on = getToggleState();
    const auto top = (static_cast<float> (getHeight()) - kTrackHeight) / 2.0f + kTrackInset;

    juce::Colour fill, thumb, outline;
    if (enabled)
    {
        fill = on ? ZIBColors::COLOR_CONTROL_ACTIVE : ZIBColors::COLOR_CONTROL_INACTIVE;
        thumb = ZIBColors::COLOR_CHECKBOX_MARK;
        outline = ZIBColors::COLOR_CONTROL_BORDER;
        // Hover and focus show as an outline in the active colour, but only where it stands out
        // from the fill. When the switch is on, the fill is that same colour and the outline would
        // vanish into it, so the border colour stays.
        if ((isHighlighted || hasKeyboardFocus (false))
            && ZIBColors::contrastRatio (ZIBColors::COLOR_CONTROL_ACTIVE, fill) >= kFocusContrast)
            outline = ZIBColors::COLOR_CONTROL_ACTIVE;
    }
    else
    {
        fill = on ? ZIBColors::COLOR_CONTROL_ACTIVE.withAlpha (kDisabledOnAlpha) : ZIBColors::COLOR_CHORD_BG;
        outline = ZIBColors::COLOR_CHORD_BORDER;
        thumb = ZIBColors::COLOR_CHORD_BORDER;
    }
    // Has to follow both branches, since it adjusts the thumb against the fill finally chosen.
    thumb = controls::readableOn (fill, thumb, kThumbContrast);

    const juce::Rectangle<float> track (kTrackInset, top, kTrackWidth - 2.0f * kTrackInset, kTrackHeight - 2.0f * kTrackInset);
    g.setColour (fill);
    g.fillRect (track);
    g.setColour (outline);
    g.drawRect (track, kRule);
    g.setColour (thumb);
    g.fillRect (on ? kThumbOn : kThumbOff, top + kThumbTop, kThumb, kThumb);

    auto hintX = kTextX;
    const auto label = getButtonText();
    if (label.isNotEmpty())
    {
        const auto font = labelFont();
        // The text is drawn without an ellipsis, so two units are added to the measured width as
        // slack for its last letter.
        const auto width = controls::textWidth (font, label) + 2.0f;
        g.setColour (enabled ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
        g.setFont (font);
        g.drawText (label, juce::Rectangle<float> (kTextX, 0.0f, width, static_cast<float> (getHeight())),
                    juce::Justification::centredLeft, false);
        hintX = kTextX + width + kHintGap;
    }
    // Called even without a hint, since an empty one draws nothing. Only the area's left edge and
    // vertical centre matter to it; a long hint can run past kHintArea.
    controls::drawKeyHint (g, { hintX, 0.0f, kHintArea, static_cast<float> (getHeight()) }, keyHint_,
                           ZIBColors::COLOR_TEXT_DIM);
}

namespace controls
{
float keyHintWidth (const juce::String& hint)
{
    // Text 6 wide needs 14 with padding and is raised to 16, so a single letter still gets a box
    // slightly wider than it is high; text 20 wide gives 28.
    return std::max (textWidth (getDefaultFont (kHintFontHeight), hint) + kHintPadding, kHintMinWidth);
}

float drawKeyHint (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& hint, juce::Colour colour)
{
    if (hint.isEmpty())
        return 0.0f;
    const auto width = keyHintWidth (hint);
    const juce::Rectangle<float> box (area.getX(), area.getY() + area.getHeight() / 2.0f - kHintHeight / 2.0f, width,
                                      kHintHeight);
    g.setColour (colour);
    g.drawRect (box, kHintRule);
    g.setFont (getDefaultFont (kHintFontHeight));
    g.drawText (hint, box, juce::Justification::centred, false);
    return width;
}
} // namespace controls
} // namespace zib::ui
