/*
 * Draws a grip of dots and an order number, and passes mouse presses, drags and releases on to
 * callbacks. It moves nothing itself: whoever sets the callbacks performs the drag, while the
 * handle keeps the hover and press flags and the number it paints.
 */
#include "ui/cards/OrderHandle.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Trace.h"

namespace zib::ui
{
namespace
{
constexpr float kBadgeWidth = 22.0f;
constexpr float kDotSize = 2.5f;
} // namespace

OrderHandle::OrderHandle()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus (false);
}

OrderHandle::~OrderHandle() = default;

void OrderHandle::setOrder (int number)
{
    if (number == order_)
        return;
    order_ = number;
    repaint();
}

void OrderHandle::mouseEnter (const juce::MouseEvent&)
{
    hovered_ = true;
    repaint();
}

void OrderHandle::mouseExit (const juce::MouseEvent&)
{
    hovered_ = false;
    repaint();
}

void OrderHandle::mouseDown (const juce::MouseEvent& e)
{
    // Set before the callback runs, just as the release clears it before its own, so a callback
    // finds the flag up to date.
    pressed_ = true;
    repaint();
    if (onMouseDown)
        onMouseDown (e);
}

void OrderHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (onMouseDrag)
        onMouseDrag (e);
}

void OrderHandle::mouseUp (const juce::MouseEvent& e)
{
    pressed_ = false;
    repaint();
    if (onMouseUp)
        onMouseUp (e);
}

void OrderHandle::visibilityChanged()
{
    // The owning card lays itself out around the handle, shown or hidden.
    if (auto* parent = getParentComponent())
    {
        // Showing or hiding a child leaves the parent's bounds alone, so JUCE would not call this
        // by itself. A parent whose resized() toggles this handle's visibility would re-enter
        // itself here.
        parent->resized();
        parent->repaint();
    }
}

void OrderHandle::paint (juce::Graphics& g)
{
    static trace::Site site ("OrderHandle::paint");
    trace::Scope scope (site);

    const auto b = getLocalBounds().toFloat();
    const bool lit = isHighlighted();

    g.setColour (lit ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
    const auto cy = b.getY() + b.getHeight() / 2.0f;
    // The values are dot centres: two columns 4.5 px apart and three rows 5 px apart around the
    // middle height.
    for (const auto x : { b.getX() + 1.0f, b.getX() + 5.5f })
        for (const auto dy : { -5.0f, 0.0f, 5.0f })
            g.fillEllipse (juce::Rectangle<float> (kDotSize, kDotSize).withCentre ({ x, cy + dy }));

    const juce::Rectangle<float> badge { b.getRight() - kBadgeWidth, b.getY(), kBadgeWidth, b.getHeight() };
    sound::drawOrderBadge (g, badge, order_);
    if (lit)
    {
        g.setColour (ZIBColors::COLOR_ACCENT);
        g.drawRect (badge.expanded (2.0f), 2.0f);
    }
}
} // namespace zib::ui
