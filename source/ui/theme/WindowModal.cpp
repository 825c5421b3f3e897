#include "ui/theme/WindowModal.h"

namespace zib::ui
{
WindowModal::WindowModal (juce::Component& dialog) : dialog_ (dialog) { dialog_.addKeyListener (this); }

WindowModal::~WindowModal()
{
    dialog_.removeKeyListener (this);
    if (auto* owner = owner_.getComponent())
        owner->removeComponentListener (this);
}

void WindowModal::belongTo (juce::Component* owner)
{
    if (auto* previous = owner_.getComponent())
        previous->removeComponentListener (this);
    owner_ = owner;
    belongs_ = owner != nullptr;
    if (owner != nullptr && owner != &dialog_)
        owner->addComponentListener (this);
}

void WindowModal::componentBeingDeleted (juce::Component& owner)
{
    owner.removeComponentListener (this);
    // Its window has gone (an editor closed with the dialog open): the
    // dialog goes too, and holds back nothing meanwhile.
    if (deleteWithOwner_)
    {
        delete &dialog_; // JUCE's modal state lets go of a deleted component
        return;
    }
    if (dialog_.isCurrentlyModal (false))
        dialog_.exitModalState (0);
}

bool WindowModal::holdsBack (const juce::Component& modal, const juce::Component* window)
{
    auto* windowModal = dynamic_cast<const WindowModal*> (&modal);
    if (windowModal == nullptr || ! windowModal->belongs_)
        return true; // one of JUCE's own, or one with no window: modal to every window
    auto* owner = windowModal->owner_.getComponent();
    if (owner == nullptr)
        return false;
    return window == owner->getTopLevelComponent() || window == modal.getTopLevelComponent();
}

bool WindowModal::answerInputAttempt() const
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (under == nullptr || ! belongs_)
        return false;
    auto* modal = frontmostHolding (under->getTopLevelComponent());
    if (modal == nullptr || dynamic_cast<const WindowModal*> (modal) == nullptr)
        return false;
    modal->toFront (! modal->hasKeyboardFocus (true));
    modal->getLookAndFeel().playAlertSound();
    return true;
}

bool WindowModal::letsThrough (const juce::Component* target) const
{
    if (target == nullptr)
        return false;
    if (&dialog_ == target || dialog_.isParentOf (target))
        return true;
    auto* window = target->getTopLevelComponent();
    if (holdsBack (dialog_, window))
        return false;
    // Another window: the frontmost other dialog that holds it answers.
    if (auto* modal = frontmostHolding (window, &dialog_))
        return modal == target || modal->isParentOf (target) || modal->canModalEventBeSentToComponent (target);
    return true;
}

bool WindowModal::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    return origin == &dialog_ && passOnKeyTypedElsewhere (dialog_, key);
}

bool WindowModal::passOnKeyTypedElsewhere (const juce::Component& dialog, const juce::KeyPress& key)
{
    // JUCE starts a key from the focused component; one held back goes to
    // the process's frontmost dialog whichever window it is in.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &dialog || dialog.isParentOf (focused))
        return false;
    auto* window = focused->getTopLevelComponent();
    if (holdsBack (dialog, window))
        return false;
    auto* holder = frontmostHolding (window, &dialog);
    if (holder == nullptr)
        return false;
    // As JUCE hands a key to a held-back window's dialog: its guard, then it and its parents.
    const juce::WeakReference<juce::Component> alive (holder);
    if (auto* modal = dynamic_cast<WindowModal*> (holder); modal != nullptr && modal->keyGuard_ != nullptr)
        if (modal->keyGuard_->keyPressed (key, holder) || alive == nullptr)
            return true;
    for (auto* target = holder; target != nullptr; target = target->getParentComponent())
    {
        const juce::WeakReference<juce::Component> targetAlive (target);
        if (target->keyPressed (key) || targetAlive == nullptr)
            return true;
    }
    return true; // the window is held back: its keys end at its dialog
}

juce::Component* WindowModal::frontmostHolding (const juce::Component* window, const juce::Component* except)
{
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal != nullptr && modal != except && holdsBack (*modal, window))
            return modal;
    return nullptr;
}
} // namespace zib::ui
