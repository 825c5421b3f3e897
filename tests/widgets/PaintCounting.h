#pragma once

// A widget that counts its paints and remembers the area they covered, for
// tests that check what a setter repaints. Put it on the desktop
// (velka::test::ScopedDesktopPeer), call settle() to let the window's first
// paints pass, then change something and look at paints and clip.

#include "support/WidgetTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velka::test
{
template <typename Widget>
struct PaintCounting : Widget
{
    using Widget::Widget;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        clip = clip.isEmpty() ? g.getClipBounds() : clip.getUnion (g.getClipBounds());
        Widget::paint (g);
    }

    void resetCount()
    {
        paints = 0;
        clip = {};
    }

    // Pumps until a whole quiet period passes without a paint (the window's
    // exposes arrive over a few messages), then clears the count.
    bool settle (int quietMilliseconds = 80, int attempts = 30)
    {
        for (int i = 0; i < attempts; ++i)
        {
            resetCount();
            pump (quietMilliseconds);
            if (paints == 0)
                return true;
        }
        return false;
    }

    int paints = 0;
    juce::Rectangle<int> clip;
};
} // namespace velka::test
