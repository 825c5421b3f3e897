/*
 * Lays two cards out in slots of equal width and lets the user swap them by dragging one by its
 * handle. The flag filterFirst_ holds the order; the badge numbers and the target slots both
 * derive from it, so a change of it is followed by renumber() and place(). A drag runs through
 * dragStart, drag and dragEnd. Meanwhile dragged_ exempts its card from place(), since the mouse
 * sets that position, and the order at the grab is kept for comparison at the release.
 */
#include "ui/cards/FxPairRack.h"

#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cstdlib>

namespace zib::ui
{
FxPairRack::FxPairRack()
{
    addAndMakeVisible (filterCard);
    addAndMakeVisible (distortionCard);

    for (juce::Component* card : { static_cast<juce::Component*> (&filterCard), static_cast<juce::Component*> (&distortionCard) })
    {
        // The loop sees plain components, so the handle has to be fetched from the concrete card.
        auto& handle = card == &filterCard ? filterCard.orderHandle : distortionCard.orderHandle;
        handle.onMouseDown = [this, card] (const juce::MouseEvent& e) { dragStart (*card, e); };
        handle.onMouseDrag = [this] (const juce::MouseEvent& e) { drag (e); };
        handle.onMouseUp = [this] (const juce::MouseEvent&) { dragEnd(); };
    }
    renumber();
    place (false);
}

FxPairRack::~FxPairRack()
{
    // The animator belongs to the desktop, not to the rack, so running slides are stopped here.
    // Passing false leaves the cards where they are; a jump to the end would call
    // childBoundsChanged from the destructor.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (&filterCard, false);
    animator.cancelAnimation (&distortionCard, false);
}

void FxPairRack::setFilterFirst (bool filterFirst, bool animate)
{
    filterFirst_ = filterFirst;
    renumber();
    place (animate);
}

void FxPairRack::renumber()
{
    filterCard.setOrder (filterFirst_ ? 1 : 2);
    distortionCard.setOrder (filterFirst_ ? 2 : 1);
}

juce::Rectangle<int> FxPairRack::leftSlot() const noexcept
{
    const auto b = getLocalBounds();
    // Rounds down, so an odd pixel widens the gap: a width of 409 gives two slots of 200 with 9
    // between them. A rack narrower than the gap gets slots of width 0, not negative ones.
    const int half = std::max ((b.getWidth() - kSlotGap) / 2, 0);
    return { b.getX(), b.getY(), std::min (b.getWidth(), half), b.getHeight() };
}

juce::Rectangle<int> FxPairRack::rightSlot() const noexcept
{
    const auto b = getLocalBounds();
    const int half = std::max ((b.getWidth() - kSlotGap) / 2, 0);
    const int r = std::min (b.getWidth() - leftSlot().getWidth(), half);
    return { b.getX() + b.getWidth() - r, b.getY(), r, b.getHeight() };
}

juce::Rectangle<int> FxPairRack::slotFor (bool isFilter, bool filterFirst) const noexcept
{
    return isFilter == filterFirst ? leftSlot() : rightSlot();
}

juce::Rectangle<int> FxPairRack::targetOf (const juce::Component& card) const noexcept
{
    return slotFor (&card == &filterCard, filterFirst_);
}

void FxPairRack::moveTo (juce::Component& card, juce::Rectangle<int> target, bool animate)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (animate && isShowing())
    {
        // Starts at full speed and comes to rest in the slot.
        animator.animateComponent (&card, target, 1.0f, kSlideMs, false, 1.0, 0.0);
        return;
    }
    // A slide still running would pull the card away from the bounds set next.
    animator.cancelAnimation (&card, false);
    card.setBounds (target);
}

void FxPairRack::place (bool animate)
{
    for (juce::Component* card : { static_cast<juce::Component*> (&filterCard), static_cast<juce::Component*> (&distortionCard) })
        if (card != dragged_)
            moveTo (*card, targetOf (*card), animate);
}

void FxPairRack::dragStart (juce::Component& card, const juce::MouseEvent& e)
{
    dragged_ = &card;
    filterFirstAtGrab_ = filterFirst_;
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&card, false);
    // Taken relative to the card, not to the handle that got the event, so drag() can subtract it
    // from a mouse position in rack coordinates.
    grabOffset_ = e.getEventRelativeTo (&card).getPosition();
    card.toFront (false);
}

void FxPairRack::drag (const juce::MouseEvent& e)
{
    if (dragged_ == nullptr)
        return;
    auto& card = *dragged_;
    const int mouseX = e.getEventRelativeTo (this).getPosition().x;
    const int x = std::clamp (mouseX - grabOffset_.x, 0, std::max (getWidth() - card.getWidth(), 0));
    card.setTopLeftPosition (x, card.getY());

    const auto left = leftSlot();
    const auto right = rightSlot();
    // In a rack 408 wide the slot centres are 100 and 308. A card 200 wide at x = 104 has its
    // centre at 204, a tie; at x = 105 it is nearer to the right slot.
    const int centre = x + card.getWidth() / 2;
    const int leftCentre = left.getX() + left.getWidth() / 2;
    const int rightCentre = right.getX() + right.getWidth() / 2;
    // A tie counts as the left slot.
    const bool nearLeft = std::abs (centre - leftCentre) <= std::abs (centre - rightCentre);
    const bool filterFirst = &card == &filterCard ? nearLeft : ! nearLeft;
    if (filterFirst == filterFirst_)
        return;
    filterFirst_ = filterFirst;
    renumber();
    place (true);
}

void FxPairRack::dragEnd()
{
    if (dragged_ == nullptr)
        return;
    auto& card = *dragged_;
    // Cleared before the callbacks below, so that dragged() reads null in them and a place() they
    // cause includes this card.
    dragged_ = nullptr;
    moveTo (card, targetOf (card), true);
    // However often the cards swapped during the drag, only a changed order counts.
    if (filterFirst_ != filterFirstAtGrab_ && onOrderChanged)
        onOrderChanged (filterFirst_);
}

void FxPairRack::paint (juce::Graphics&)
{
    static trace::Site site ("FxPairRack::paint");
    trace::Scope scope (site);
}

void FxPairRack::resized()
{
    static trace::Site site ("FxPairRack::resized");
    trace::Scope scope (site);
    place (false);
}

void FxPairRack::childBoundsChanged (juce::Component* child)
{
    if ((child == &filterCard || child == &distortionCard) && onLayoutChanged)
        onLayoutChanged();
}
} // namespace zib::ui
