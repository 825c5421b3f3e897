#pragma once

// Repaints what a window of the desktop uncovers over the main window when
// it closes, hides or moves (a dialog, an alert, a menu, a notice). The
// desktop asks for that repaint itself (an expose event), but JUCE reads the
// display's events only when its connection brings new data: an event that
// came in with the reply to an earlier request (closing a window waits for
// one) stays queued, and the closed dialog's picture stays on the screen
// until the pointer moves. check() runs on every tick of the window and
// costs a walk over the process's few desktop windows. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zib::velka
{
class UncoveredRepaint
{
public:
    explicit UncoveredRepaint (juce::Component& window) : window_ (window) {}

    // Repaints, in the window's top-level component, the part of it that a
    // window shown at the last check covered and has left since.
    void check();

private:
    struct Shown
    {
        const juce::ComponentPeer* peer = nullptr;
        juce::Rectangle<int> bounds; // on the screen
        bool operator== (const Shown&) const = default;
    };

    juce::Component& window_;
    std::vector<Shown> shown_, now_;
};
} // namespace zib::velka
