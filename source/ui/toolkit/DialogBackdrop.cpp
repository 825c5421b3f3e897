#include "ui/toolkit/DialogBackdrop.h"

namespace zib::ui
{
DialogBackdrop::DialogBackdrop() : WindowModal (static_cast<juce::Component&> (*this))
{
    setVisible (false);
    belongTo (this);
}

DialogBackdrop::~DialogBackdrop() { hide(); }

void DialogBackdrop::showOver (juce::Component& card)
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    setVisible (true);
    toFront (false);
    if (! isCurrentlyModal (false))
        enterModalState (false);
    if (card.isShowing())
        card.grabKeyboardFocus();
}

void DialogBackdrop::hide()
{
    // Another window's dialog may have come in front of it since.
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
}

void DialogBackdrop::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the card go to the card; only those beside it count here.
    if (e.eventComponent == this && onClick)
        onClick();
}

bool DialogBackdrop::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && onClick)
        onClick();
    return true;
}

bool DialogBackdrop::canModalEventBeSentToComponent (const juce::Component* target)
{
    return letsThrough (target);
}

void DialogBackdrop::inputAttemptWhenModal()
{
    if (! answerInputAttempt())
        juce::Component::inputAttemptWhenModal();
}
} // namespace zib::ui
