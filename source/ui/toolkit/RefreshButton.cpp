/*
 * Draws a round arrow and turns it once per trigger. trigger starts the timer, each timerCallback
 * advances angle_ and asks for a repaint, and paint rotates the whole icon by that angle. Hovering
 * changes nothing but the colour.
 */
#include "ui/toolkit/RefreshButton.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Trace.h"

#include <cmath>

namespace zib::ui
{
namespace
{
constexpr float kMinDrawSize = 6.0f;
constexpr float kRadiusShare = 0.31f;
constexpr float kThicknessShare = 0.11f;
constexpr float kMinThickness = 2.0f;
constexpr float kArcStart = 0.9f;
constexpr float kArcEnd = 5.9331856f; // 2 pi less the 0.35 gap where the head sits
constexpr float kGapSin = 0.34289780f; // sin 0.35 in single precision
constexpr float kGapCos = 0.93937271f; // cos 0.35 in single precision
constexpr float kHeadHalfWidth = 1.7f;
constexpr float kHeadLength = 2.4f;
} // namespace

RefreshButton::RefreshButton()
{
    setInterceptsMouseClicks (true, false);
}

RefreshButton::~RefreshButton()
{
    stopTimer();
}

void RefreshButton::trigger()
{
    // A trigger during a spin starts the turn again from zero.
    angle_ = 0.0f;
    startTimerHz (kSpinHz);
    if (onClick)
        onClick();
}

void RefreshButton::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site { "RefreshButton::mouseDown" };
    trace::Scope scope { site };

    if (! e.mods.isLeftButtonDown())
        return;
    trigger();
}

void RefreshButton::mouseEnter (const juce::MouseEvent&) { setHover (true); }
void RefreshButton::mouseExit (const juce::MouseEvent&) { setHover (false); }

void RefreshButton::setHover (bool hover)
{
    if (hover_ == hover)
        return;
    hover_ = hover;
    repaint();
}

void RefreshButton::timerCallback()
{
    static trace::Site site { "RefreshButton::timerCallback" };
    trace::Scope scope { site };

    angle_ += kSpinStep;
    // After 30 ticks the angle is about 6.280, just under a full turn; tick 31 passes it.
    // Resetting to exactly 0 lets paint use the identity transform, and the repaint below then
    // shows the icon at rest.
    if (angle_ >= kFullTurn)
    {
        angle_ = 0.0f;
        stopTimer();
    }
    repaint();
}

void RefreshButton::paint (juce::Graphics& g)
{
    static trace::Site site { "RefreshButton::paint" };
    trace::Scope scope { site };

    // Leaves one pixel free on each side; a component narrower than that gives 0, not a negative
    // size.
    const auto w = static_cast<float> (std::max (getWidth() - 2, 0));
    const auto h = static_cast<float> (std::max (getHeight() - 2, 0));
    const auto s = std::min (w, h);
    if (s < kMinDrawSize)
        return;

    const auto cx = 1.0f + w / 2.0f;
    const auto cy = 1.0f + h / 2.0f;
    const auto r = kRadiusShare * s;
    // On a 20-pixel button s is 18, so the share gives 1.98 and the minimum of 2 applies.
    const auto t = std::max (kThicknessShare * s, kMinThickness);

    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, kArcStart, kArcEnd, true);

    // The arc's end, 0.35 radians before the top. From there, across points inwards to the centre
    // and along follows the clockwise tangent, so the head continues the stroke.
    const juce::Point<float> end (cx - r * kGapSin, cy - r * kGapCos);
    const juce::Point<float> across (kGapSin, kGapCos);
    const juce::Point<float> along (kGapCos, -kGapSin);
    const auto baseA = end + across * (kHeadHalfWidth * t);
    const auto baseB = end - across * (kHeadHalfWidth * t);
    const auto tip = end + along * (kHeadLength * t);
    juce::Path head;
    head.addTriangle (baseA, baseB, tip);

    const auto transform = angle_ == 0.0f ? juce::AffineTransform() : juce::AffineTransform::rotation (angle_, cx, cy);
    g.setColour (hover_ ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_TEXT);
    g.strokePath (arc, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), transform);
    g.fillPath (head, transform);
}
} // namespace zib::ui
