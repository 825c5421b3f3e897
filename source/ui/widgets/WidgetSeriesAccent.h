#pragma once

// The colour of ring i (0 to 3) or of the centre voice (4): the theme token
// "series.<i>" with i clamped to 0..4, read at every call so a theme change
// shows at the next paint. Message thread.

#include <juce_graphics/juce_graphics.h>

struct WidgetSeriesAccent
{
    static juce::Colour ringAccent (int i);

    // A ring colour as an inaudible (muted or out-soloed) ring shows it: a grey
    // halfway between the colour's perceived brightness and the window's, alpha
    // kept. Taking the saturation out alone keeps the HSB brightness, which
    // turns a bright accent white on a dark theme instead of dimming it.
    static juce::Colour inaudible (juce::Colour ringColour);
};

namespace zib::ui
{
// The better of the text colour and the fill's two contrasting colours for
// text or a mark drawn on that fill, by WCAG contrast ratio.
juce::Colour readableOn (juce::Colour fill, juce::Colour normal, float threshold);
} // namespace zib::ui
