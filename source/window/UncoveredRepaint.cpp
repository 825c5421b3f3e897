/*
 * Compares the visible desktop windows with those of the last call and repaints what a vanished,
 * moved or resized one had covered.
 */
#include "window/UncoveredRepaint.h"

#include <algorithm>

namespace zib::velka
{
void UncoveredRepaint::check()
{
    auto* top = window_.getTopLevelComponent();
    auto* ownPeer = window_.getPeer();
    if (top == nullptr || ownPeer == nullptr)
    {
        // With no peer nothing can be repainted, and bounds kept from before would be stale once
        // there is one again.
        shown_.clear();
        return;
    }

    now_.clear();
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer != ownPeer && peer->getComponent().isVisible())
            now_.push_back ({ peer, peer->getComponent().getScreenBounds() });

    if (now_ == shown_)
        return;
    const auto screenArea = top->getScreenBounds();
    for (const auto& before : shown_)
    {
        if (std::find (now_.begin(), now_.end(), before) != now_.end())
            continue; // still there, where it was
        if (const auto uncovered = before.bounds.getIntersection (screenArea); ! uncovered.isEmpty())
            top->repaint (top->getLocalArea (nullptr, uncovered));
    }
    // Swapping keeps both vectors' storage for the next tick.
    std::swap (shown_, now_);
}
} // namespace zib::velka
