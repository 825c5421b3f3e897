#pragma once

// What the three compressor cards (multiband, saturation, output) share: the
// card header, the value badge, the decibel formatter, the scope decimation
// and a watcher that tells a card when it starts or stops showing.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zib::ui::comp
{
// Decibels with a sign: "-inf" at -99 or below, a sign only beyond +-0.05.
juce::String fmtDb (double value, int decimals, bool plusSign);

// Card frame, order badge and title; with shiftTitle the title moves past the
// card's on/off switch.
void paintHeader (juce::Graphics& g, juce::Rectangle<int> bounds, int order, const juce::String& title, bool shiftTitle);

// A filled, outlined badge with centred bold text; returns its rectangle.
juce::Rectangle<float> drawBadge (juce::Graphics& g, const juce::String& text, float x, float y, juce::Colour fill,
                                  juce::Colour textColour, float fontSize);

inline constexpr int kScopePoints = 192;
inline constexpr int kScopeWindow = 1024;
using ScopePoints = std::array<float, kScopePoints>;

// The last min(count, 1024) samples decimated to 192 points. Returns the
// number of points now valid: 192, or 0 for no samples (points untouched).
int decimateScope (const float* samples, int count, ScopePoints& points);

// Calls onShowingChanged whenever the watched component or one of its parents
// is shown, hidden, or moved to another window, so a card's animation timer
// can run exactly while the card is on screen.
class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    ShowingWatcher (juce::Component& watched, std::function<void()> onShowingChanged);

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

    std::function<void()> onChanged;
};
} // namespace zib::ui::comp
