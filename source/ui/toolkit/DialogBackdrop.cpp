#include "ui/toolkit/DialogBackdrop.h"

#include <utility>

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
    if (! std::exchange (followsFocus_, true))
        juce::Desktop::getInstance().addFocusChangeListener (this);
    card_ = &card;
    if (card.isShowing())
        card.grabKeyboardFocus();
}

void DialogBackdrop::hide()
{
    if (std::exchange (followsFocus_, false))
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    card_ = nullptr;
    // Another window's dialog may have come in front of it since.
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
}

void DialogBackdrop::globalFocusChanged (juce::Component* focused)
{
    auto* card = card_.getComponent();
    if (card == nullptr || focused == nullptr || focused == this || isParentOf (focused) || ! isShowing())
        return;
    // Only in its own window, and only while no dialog in front of it holds that window.
    auto* window = getTopLevelComponent();
    if (focused->getTopLevelComponent() == window && isCurrentlyModal (false) && isFrontmostHolding (window))
        card->grabKeyboardFocus();
}

void DialogBackdrop::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the card go to the card; only those beside it count here.
    if (e.eventComponent == this && onClick)
        onClick();
}

bool DialogBackdrop::keyPressed (const juce::KeyPress& key)
{
    // Typed while the focus sat on a control held back (the window's focus
    // came back to it with the key): the card takes the focus, and the key.
    if (auto* card = card_.getComponent(); card != nullptr && card->isShowing() && ! card->hasKeyboardFocus (true))
    {
        card->grabKeyboardFocus();
        if (card->keyPressed (key))
            return true;
    }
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
