/*
 * Text, drawing and scope helpers for cards, plus a watcher that reports when a component may have
 * started or stopped showing. The drawing helpers keep no state and work from the bounds or
 * position they are given. paintHeader() fills the whole card, so it has to run before anything
 * else is drawn there.
 */
#include "ui/cards/CompHelpers.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace zib::ui::comp
{
namespace
{
constexpr double kMinusInfinityDb = -99.0;
constexpr double kSignDeadZone = 0.05;
constexpr float kBadgePadX = 14.0f;
constexpr float kBadgePadY = 10.0f;
} // namespace

juce::String fmtDb (double value, int decimals, bool plusSign)
{
    if (value <= kMinusInfinityDb)
        return "-inf";
    juce::String sign;
    if (value < -kSignDeadZone)
        sign = "-";
    else if (plusSign && value > kSignDeadZone)
        sign = "+";
    // JUCE's constructor writes all digits for 0 decimals, so whole numbers
    // are rounded here.
    const auto magnitude = decimals > 0 ? juce::String (std::abs (value), decimals)
                                        : juce::String (juce::roundToInt (std::abs (value)));
    return sign + magnitude + " dB";
}

void paintHeader (juce::Graphics& g, juce::Rectangle<int> bounds, int order, const juce::String& title, bool shiftTitle)
{
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (bounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (bounds, 3);

    constexpr int inset = 14, badge = 22, titleGap = 10, switchRoom = 44;
    const int x0 = bounds.getX() + inset, y0 = bounds.getY() + inset;
    const int w = std::max (bounds.getWidth() - 2 * inset, 0);
    const int hh = std::min (std::max (bounds.getHeight() - 2 * inset, 0), 30);
    // The badge keeps its full size in a narrower card and is centred on the room there is, so it
    // overhangs evenly.
    sound::drawOrderBadge (g,
                           juce::Rectangle<int> (x0 + (std::min (w, badge) - badge) / 2, y0 + (hh - badge) / 2, badge, badge).toFloat(),
                           order);

    const int b = std::min (w, badge);
    const int gap = std::min (w - b, titleGap);
    int left = x0 + b + gap;
    // Leaves room for a switch between badge and title: the title starts 46 from the card's left
    // edge, or 90 when shifted.
    if (shiftTitle)
        left += std::min (w - b - gap, switchRoom);
    const auto font = getDefaultFont (18.0f).boldened();
    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (font);
    g.drawText (title, juce::Rectangle<float> (float (left), float (y0), font.getStringWidthFloat (title) + 2.0f, float (hh)),
                juce::Justification::centredLeft, false);
}

// The size follows the text: at font size 12 a text 30 wide gives a badge of 44 x 22. The returned
// rectangle lets the caller place something beside it.
juce::Rectangle<float> drawBadge (juce::Graphics& g, const juce::String& text, float x, float y, juce::Colour fill,
                                  juce::Colour textColour, float fontSize)
{
    const auto font = getDefaultFont (fontSize).boldened();
    const float textWidth = font.getStringWidthFloat (text);
    const juce::Rectangle<float> badge (x, y, textWidth + kBadgePadX, fontSize + kBadgePadY);
    g.setColour (fill);
    g.fillRect (badge);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (badge, 2.0f);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, badge, juce::Justification::centred, false);
    return badge;
}

// Picks evenly spaced samples from the newest part of the buffer, at most kScopeWindow of them,
// without averaging. With fewer samples than points, some are repeated to fill the array. For null
// or empty input it returns 0 and leaves points untouched.
int decimateScope (const float* samples, int count, ScopePoints& points)
{
    if (samples == nullptr || count <= 0)
        return 0;
    const int m = std::min (count, kScopeWindow);
    const int first = count - m;
    for (int i = 0; i < kScopePoints; ++i)
        points[size_t (i)] = samples[first + std::min ((i * m) / kScopePoints, m - 1)];
    return kScopePoints;
}

ShowingWatcher::ShowingWatcher (juce::Component& watched, std::function<void()> onShowingChanged)
    : juce::ComponentMovementWatcher (&watched), onChanged (std::move (onShowingChanged))
{
}

// Joining or leaving a window can change whether the component shows without any change to its
// visible flag. The callback gets no state, so it has to ask the component itself.
void ShowingWatcher::componentPeerChanged()
{
    if (onChanged)
        onChanged();
}

void ShowingWatcher::componentVisibilityChanged()
{
    if (onChanged)
        onChanged();
}
} // namespace zib::ui::comp
