#include "ui/cards/CompHelpers.h"

#include "ui/theme/ZibDesign.h"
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
