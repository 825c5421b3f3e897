#pragma once

// How a dialog window of its own stays with the window that raised it: the
// window manager is told it belongs to that window (on X, a transient-for
// hint on the window the manager manages), so it is kept in front of it,
// placed over it and given the focus like a dialog, whatever order the
// windows were mapped in. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zib::ui::window_stacking
{
// dialog must be on the desktop; owner is any component inside the raising
// window (an editor embedded in a host's window counts as that window).
// Nothing happens without an X display or when either has no window.
void keepInFrontOf (juce::Component& dialog, juce::Component& owner);
// Whether the window manager was told so (false without an X display).
bool isKeptInFrontOf (juce::Component& dialog, juce::Component& owner);
} // namespace zib::ui::window_stacking
