#pragma once

// The layer behind a card that asks something over a window (the export
// options, the kit-load choice): it covers its parent and, while shown, is
// the window's modal dialog, so no click or key reaches the window behind
// it. The card has the keyboard focus while it shows, however it was opened:
// should the focus land on a control it holds back (the window's own focus
// coming back from the pop-up menu that opened the card puts it on the
// control that had it), the card takes it back, with the key typed there. A
// press beside the card calls onClick; Escape, when the card leaves it, does
// the same; every other key the card leaves ends here. The owner paints it
// and places the card. Message thread only.
//
// It is modal to its own window only (WindowModal): the windows of the other
// instances of the plug-in keep their clicks and keys.

#include "ui/theme/WindowModal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class DialogBackdrop : public juce::Component, public WindowModal, private juce::FocusChangeListener
{
public:
    DialogBackdrop();
    ~DialogBackdrop() override;

    // A press on the backdrop itself (not on the card), or Escape.
    std::function<void()> onClick;

    // Covers the parent, comes to the front, becomes modal and gives the
    // keyboard focus to the card.
    void showOver (juce::Component& card);
    void hide();

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component::SafePointer<juce::Component> card_;
    bool followsFocus_ = false;
};
} // namespace zib::ui
