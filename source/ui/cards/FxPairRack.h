#pragma once

// A filter card and a distortion card side by side, the left one first in the
// chain. Dragging either card by its order handle swaps their order: the
// dragged card follows the mouse across, the other slides into the free slot
// once the dragged card's centre is nearer to it, and the new order is
// reported once, at the release. Message thread only; the slides run in the
// desktop's animator.

#include "ui/cards/DistortionCard.h"
#include "ui/cards/FilterCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class FxPairRack : public juce::Component
{
public:
    // Slots are this far apart; each slide takes this long.
    static constexpr int kSlotGap = 8;
    static constexpr int kSlideMs = 140;

    FxPairRack();
    ~FxPairRack() override;

    // At the end of a drag that changed the order; true: the filter comes first.
    std::function<void (bool)> onOrderChanged;
    // Whenever a card's bounds change, also on every step of a slide.
    std::function<void()> onLayoutChanged;

    FilterCard filterCard;
    DistortionCard distortionCard;

    // Never calls back.
    void setFilterFirst (bool filterFirst, bool animate);
    bool isFilterFirst() const noexcept { return filterFirst_; }
    // The card being dragged, null when no drag runs.
    const juce::Component* dragged() const noexcept { return dragged_; }

    void place (bool animate);
    // The left slot when the flags are equal, else the right one.
    juce::Rectangle<int> slotFor (bool isFilter, bool filterFirst) const noexcept;

    void dragStart (juce::Component& card, const juce::MouseEvent& e);
    void drag (const juce::MouseEvent& e);
    void dragEnd();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    juce::Rectangle<int> leftSlot() const noexcept;
    juce::Rectangle<int> rightSlot() const noexcept;
    juce::Rectangle<int> targetOf (const juce::Component& card) const noexcept;
    void moveTo (juce::Component& card, juce::Rectangle<int> target, bool animate);
    void renumber();

    bool filterFirst_ = false;
    bool filterFirstAtGrab_ = false;
    juce::Component* dragged_ = nullptr;
    juce::Point<int> grabOffset_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPairRack)
};
} // namespace zib::ui
