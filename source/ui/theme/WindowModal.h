#pragma once

// Modal to one window, not to the process. JUCE keeps one modal stack for
// the whole process, which every instance of the plug-in a host loads from
// one library shares: a dialog left to JUCE blocks the windows of every
// instance and takes the keys typed in them. A WindowModal dialog holds back
// the window it belongs to only; any other window is held back only by a
// dialog of its own (the frontmost one that holds it). JUCE asks the
// frontmost modal component of the process about every click and key, and
// hands it the keys typed in any window held back, so each dialog answers
// for the others and passes such keys on to the dialog that holds the window
// they were typed in. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace zib::ui
{
class WindowModal : private juce::ComponentListener, private juce::KeyListener
{
public:
    // The dialog is the component this is a base of (or a part of); it is
    // modal to every window until belongTo names its window.
    explicit WindowModal (juce::Component& dialog);
    ~WindowModal() override;

    WindowModal (const WindowModal&) = delete;
    WindowModal& operator= (const WindowModal&) = delete;

    // The dialog holds back the window that holds `owner` (and its own
    // window), and closes (leaves the modal state) when `owner` is deleted;
    // from then on it holds back nothing. Null: every window, as JUCE does.
    void belongTo (juce::Component* owner);
    // For a dialog that JUCE deletes as it closes (entered with
    // deleteWhenDismissed): it is deleted with its owner at once, not left
    // for the message loop, which may not run again (the last instance gone).
    void deleteWithOwner() noexcept { deleteWithOwner_ = true; }

    // The answer to canModalEventBeSentToComponent: false for a target in a
    // window this dialog holds back, or held back by another dialog of its own.
    bool letsThrough (const juce::Component* target) const;

    // The answer to inputAttemptWhenModal (a click on a window held back):
    // the dialog that holds the window under the pointer comes to the front
    // and beeps, not every dialog of the process. False when it is JUCE's
    // own (or none): then JUCE's way.
    bool answerInputAttempt() const;

    // Whether this modal component holds back `window` (a top-level component).
    static bool holdsBack (const juce::Component& modal, const juce::Component* window);
    // Whether this dialog is the frontmost one that holds back `window`.
    bool isFrontmostHolding (const juce::Component* window) const { return frontmostHolding (window) == &dialog_; }

    // For a key JUCE gave `dialog` itself: when the focus is in a window
    // that another dialog holds back and this one does not (another
    // instance's), that dialog is given the key, as JUCE would give it when
    // alone, and true is returned. Dialogs call this before acting on a key;
    // a WindowModal dialog's own key listener does, unless one added later
    // (a key guard, which JUCE asks first) takes the key.
    static bool passOnKeyTypedElsewhere (const juce::Component& dialog, const juce::KeyPress& key);
    // The listener that acts on this dialog's keys before its keyPressed
    // (its key guard), which a key passed on from another dialog goes to first.
    void setKeyGuard (juce::KeyListener* guard) noexcept { keyGuard_ = guard; }

private:
    // The frontmost modal component that holds back `window`, other than `except`.
    static juce::Component* frontmostHolding (const juce::Component* window, const juce::Component* except = nullptr);

    void componentBeingDeleted (juce::Component& owner) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    juce::Component& dialog_;
    juce::Component::SafePointer<juce::Component> owner_;
    bool belongs_ = false;
    bool deleteWithOwner_ = false;
    juce::KeyListener* keyGuard_ = nullptr;
};

// A dialog class made modal to its own window: WindowModalDialog<juce::AlertWindow>.
template <class Dialog>
class WindowModalDialog : public Dialog, public WindowModal
{
public:
    template <class... Args>
    explicit WindowModalDialog (Args&&... args)
        : Dialog (std::forward<Args> (args)...), WindowModal (static_cast<juce::Component&> (*this))
    {
    }

    bool canModalEventBeSentToComponent (const juce::Component* target) override { return letsThrough (target); }

    void inputAttemptWhenModal() override
    {
        if (! answerInputAttempt())
            Dialog::inputAttemptWhenModal();
    }
};
} // namespace zib::ui
