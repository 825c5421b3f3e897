#pragma once

// Layout steps shared by the sound cards: slices that never exceed what is
// left (so nothing gets a negative size when cramped), and the header's
// order handle and power switch.

#include "ui/cards/OrderHandle.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace zib::ui::card_layout
{
inline juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int n)
{
    return area.removeFromLeft (std::min (area.getWidth(), std::max (n, 0)));
}

inline juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int n)
{
    return area.removeFromTop (std::min (area.getHeight(), std::max (n, 0)));
}

inline juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int n)
{
    return area.removeFromBottom (std::min (area.getHeight(), std::max (n, 0)));
}

constexpr int kHandleStrip = 34;
constexpr int kHandleHeight = 22;
constexpr int kSwitchHeight = 24;

// Places the order handle (when shown) and the power switch from the left of
// the header, centred in their strips, and takes their room from it.
inline void placeHeaderSwitches (juce::Rectangle<int>& header, OrderHandle& orderHandle, SwitchToggle& power, int gap)
{
    const int y = header.getY();
    const int hH = header.getHeight();
    if (orderHandle.isVisible())
    {
        const auto strip = takeLeft (header, kHandleStrip);
        orderHandle.setBounds (strip.getX() + (strip.getWidth() - kHandleStrip) / 2, y + (hH - kHandleHeight) / 2,
                               kHandleStrip, kHandleHeight);
        takeLeft (header, gap);
    }
    const auto powerStrip = takeLeft (header, kHandleStrip);
    power.setBounds (powerStrip.getX() + (powerStrip.getWidth() - kHandleStrip) / 2, y + (hH - kSwitchHeight) / 2,
                     kHandleStrip, kSwitchHeight);
}
} // namespace zib::ui::card_layout
