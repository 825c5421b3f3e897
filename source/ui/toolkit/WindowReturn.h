#pragma once

// Tells a component when the user comes back to its window: the keyboard
// focus enters the window from outside it (another application, another
// window of the process, a dialog of its own on the desktop, or nowhere).
// Views that show what is on disk look again then, instead of polling it.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class WindowReturn final : private juce::FocusChangeListener
{
public:
    // onReturn runs on every return while `component` is in a window.
    WindowReturn (juce::Component& component, std::function<void()> onReturn);
    ~WindowReturn() override;

    WindowReturn (const WindowReturn&) = delete;
    WindowReturn& operator= (const WindowReturn&) = delete;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& component_;
    std::function<void()> onReturn_;
    bool focusInside_ = false;
};
} // namespace zib::ui
