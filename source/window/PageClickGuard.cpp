#include "window/PageClickGuard.h"

namespace zib::velka
{
namespace
{
// How far a press may land from the last one and still count as the same
// series of clicks (JUCE counts a double click within this for a mouse).
constexpr float kSamePlace = 8.0f;
} // namespace

PageClickGuard::PageClickGuard()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
}

void PageClickGuard::pageSwitched()
{
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto pressed = mouse.getLastMouseDownTime();
    const auto sinceMs = (juce::Time::getCurrentTime() - pressed).inMilliseconds();
    armed_ = mouse.isDragging() || (sinceMs >= 0 && sinceMs < juce::MouseEvent::getDoubleClickTimeout());
    if (! armed_)
        return;
    pressAt_ = mouse.getLastMouseDownPosition();
    lastPress_ = pressed;
    toFront (false);
}

bool PageClickGuard::guards (juce::Point<float> screenPoint) const
{
    if (! armed_)
        return false;
    const auto sinceMs = (juce::Time::getCurrentTime() - lastPress_).inMilliseconds();
    return sinceMs >= 0 && sinceMs < juce::MouseEvent::getDoubleClickTimeout()
           && screenPoint.getDistanceFrom (pressAt_) < kSamePlace;
}

bool PageClickGuard::hitTest (int x, int y)
{
    return guards (localPointToGlobal (juce::Point<int> (x, y)).toFloat());
}

void PageClickGuard::mouseDown (const juce::MouseEvent& e)
{
    // One more click of the series: the next may follow it as closely.
    lastPress_ = e.eventTime;
}
} // namespace zib::velka
