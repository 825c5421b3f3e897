/*
 * Draws rotary knobs and flat push buttons, choosing colours by a role string stored as a property
 * on the component itself. A drawing method reads that role from the component it is given and
 * passes it to one of two colour functions, so no colour is kept here between paints. For a knob,
 * the slider's proportional position becomes one angle that the value arc and the pointer share.
 */
#include "ui/widgets/MixerControlsLookAndFeel.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"
#include "ui/widgets/WidgetSeriesAccent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kReadableText = 4.5f;
constexpr float kTrackInner = 0.74f;     // inner circle of the track over the outer one
constexpr float kMinArc = 0.01f;         // radians below which no value arc is drawn
constexpr float kDisabledSaturation = 0.2f;

// A component without the property yields an empty string, which matches no role and so takes the
// fallback colours below.
juce::String roleOf (const juce::Component& c)
{
    return c.getProperties()[MixerControlsLookAndFeel::roleProperty()].toString();
}
} // namespace

const juce::Identifier& MixerControlsLookAndFeel::roleProperty()
{
    // Built on the first call and shared by the code that writes the property and the code that
    // reads it.
    static const juce::Identifier id ("zibMixerRole");
    return id;
}

juce::Colour MixerControlsLookAndFeel::knobColour (const juce::String& role)
{
    const auto& registry = zib::ui::ThemeRegistry::instance();
    if (role == "volume") return registry.resolve ("series.0");
    if (role == "pan") return registry.resolve ("series.1");
    if (role == "sendA") return registry.resolve ("series.2");
    if (role == "sendB") return registry.resolve ("series.3");
    if (role == "cutoff") return registry.resolve ("series.4");
    return ZIBColors::COLOR_ACCENT;
}

juce::Colour MixerControlsLookAndFeel::buttonOnColour (const juce::String& role)
{
    if (role == "mute") return ZIBColors::COLOR_ACCENT_ALERT;
    if (role == "solo") return ZIBColors::COLOR_CONTROL_ACTIVE;
    // "filter" has no test of its own and gets its colour from this fallback, as does an unknown
    // role.
    return ZIBColors::COLOR_FILTER_CURVE;
}

void MixerControlsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool highlighted, bool down)
{
    static zib::ui::trace::Site site { "MixerWidget::drawButton" };
    zib::ui::trace::Scope scope { site };

    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();
    // The on state is tested first, so hovering or pressing changes the fill of a button only
    // while it is off.
    if (on)
        g.setColour (buttonOnColour (roleOf (button)));
    else
        g.setColour (highlighted || down ? ZIBColors::COLOR_SURFACE_HIGHER : ZIBColors::COLOR_CONTROL_INACTIVE);
    g.fillRect (bounds);
    g.setColour (on ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_CONTROL_BORDER);
    g.drawRect (bounds, 1.5f);
}

void MixerControlsLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    static zib::ui::trace::Site site { "MixerWidget::drawButtonText" };
    zib::ui::trace::Scope scope { site };

    auto colour = ZIBColors::COLOR_TEXT;
    if (button.getToggleState())
        colour = zib::ui::readableOn (buttonOnColour (roleOf (button)), colour, kReadableText);
    g.setColour (colour);
    g.setFont (getDefaultFont (11.0f).boldened());
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void MixerControlsLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                                 float startAngle, float endAngle, juce::Slider& slider)
{
    static zib::ui::trace::Site site { "MixerWidget::drawKnob" };
    zib::ui::trace::Scope scope { site };

    const float d = (float) std::min (width, height);
    // An empty area would give zero-sized shapes, so nothing is drawn.
    if (d <= 0.0f)
        return;
    const juce::Point<float> centre (x + width / 2.0f, y + height / 2.0f);
    const auto square = juce::Rectangle<float> (d, d).withCentre (centre);
    const auto role = roleOf (slider);

    juce::Path track;
    track.addPieSegment (square, startAngle, endAngle, kTrackInner);
    g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (0.2f));
    g.fillPath (track);

    const float valueAngle = startAngle + position * (endAngle - startAngle);
    // Pan fills outward from the middle of the travel: at position 0.5 the value angle equals the
    // origin and no arc appears.
    const float origin = role == "pan" ? (startAngle + endAngle) / 2.0f : startAngle;
    if (std::abs (valueAngle - origin) > kMinArc)
    {
        auto colour = knobColour (role);
        if (! slider.isEnabled())
            colour = colour.withSaturation (colour.getSaturation() * kDisabledSaturation);
        juce::Path arc;
        // A pan left of centre has its value angle below the origin, so the two are sorted to keep
        // the segment running from low to high.
        arc.addPieSegment (square, std::min (origin, valueAngle), std::max (origin, valueAngle), kTrackInner);
        g.setColour (colour);
        g.fillPath (arc);
    }

    const float r = d / 4.0f;
    // Thickness of the ring around radius r. With d = 40, r is 10 and k is 1.8, so the discs below
    // are 21.8 and 18.2 wide and leave a 1.8 px ring.
    const float k = std::max (0.045f * d, 1.5f);
    const auto pointer = slider.hasKeyboardFocus (false) ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_TEXT;
    g.setColour (pointer);
    g.fillEllipse (juce::Rectangle<float> (2.0f * r + k, 2.0f * r + k).withCentre (centre));
    g.setColour (ZIBColors::COLOR_SURFACE);
    // On a knob under 3 px, 2r - k drops below zero, hence the clamp.
    g.fillEllipse (juce::Rectangle<float> (std::max (2.0f * r - k, 0.0f), std::max (2.0f * r - k, 0.0f)).withCentre (centre));

    // Angle 0 points up and grows clockwise.
    const auto along = [&] (float distance)
    {
        return juce::Point<float> (centre.x + distance * std::sin (valueAngle), centre.y - distance * std::cos (valueAngle));
    };
    g.setColour (pointer);
    g.drawLine (juce::Line<float> (along (0.35f * r), along (0.95f * r)), std::max (0.055f * d, 2.0f));
}
