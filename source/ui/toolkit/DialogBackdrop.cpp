#include "ui/toolkit/DialogBackdrop.h"

namespace zib::ui
{
DialogBackdrop::DialogBackdrop() { setVisible (false); }

DialogBackdrop::~DialogBackdrop() { hide(); }

void DialogBackdrop::showOver (juce::Component& card)
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    setVisible (true);
    toFront (false);
    if (! isCurrentlyModal())
        enterModalState (false);
    if (card.isShowing())
        card.grabKeyboardFocus();
}

void DialogBackdrop::hide()
{
    if (isCurrentlyModal())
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
} // namespace zib::ui
