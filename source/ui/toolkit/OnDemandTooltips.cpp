#include "ui/toolkit/OnDemandTooltips.h"

namespace zib::ui
{
OnDemandTooltips::OnDemandTooltips (juce::Component& parent, int delayMs, int restMs)
    : parent_ (parent), delayMs_ (delayMs), restMs_ (restMs)
{
    parent_.addMouseListener (this, true);
}

OnDemandTooltips::~OnDemandTooltips()
{
    stopTimer();
    parent_.removeMouseListener (this);
    window_.reset();
}

void OnDemandTooltips::pointerMoved()
{
    if (window_ == nullptr)
        window_ = std::make_unique<juce::TooltipWindow> (&parent_, delayMs_);
    startTimer (restMs_);
}

void OnDemandTooltips::timerCallback()
{
    // A tip on show stays until the tooltip window itself hides it, and one
    // the pointer rests on may still be on its way (a busy message thread).
    if (window_ != nullptr && (window_->isVisible() || pointerRestsOnATip()))
        return;
    stopTimer();
    window_.reset();
}

bool OnDemandTooltips::pointerRestsOnATip() const
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return under != nullptr && (under == &parent_ || parent_.isParentOf (under)) && window_->getTipFor (*under).isNotEmpty();
}
} // namespace zib::ui
