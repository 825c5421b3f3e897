#pragma once

// Keeps the rest of a double click off the page that its first click
// opened. A click that switches pages (the Sampler page's "Show in Library")
// may leave the pointer over a control of the new page ("Random Fill"
// stands in the same place): the second click of the double click, or any
// further click of the same series, ends on this layer instead. It covers
// the window and takes only those presses; every other press, and every
// move, goes through to what lies under it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zib::velka
{
class PageClickGuard : public juce::Component
{
public:
    PageClickGuard();

    // The page shown has changed. When a press came just before (its click
    // may have done it), presses at its place within the double-click time
    // are taken here.
    void pageSwitched();

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool guards (juce::Point<float> screenPoint) const;

    juce::Point<float> pressAt_;      // on the screen
    juce::Time lastPress_;
    bool armed_ = false;
};
} // namespace zib::velka
