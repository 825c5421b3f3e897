#pragma once

// The main window's keyboard focus order: Tab and Shift-Tab move between its
// controls as JUCE's order does, but nothing hands the focus to a control
// by default. JUCE gives it to the first control of a section when a click
// lands on something that takes no keys (a button, a card's background) and
// when a dialog that had it closes: the Swing knob, which Up and Down then
// turn. Inside a dialog or card that is up, its first control still gets the
// focus. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zib::velka
{
class WindowFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
};
} // namespace zib::velka
