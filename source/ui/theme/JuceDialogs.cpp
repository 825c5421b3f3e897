#include "ui/theme/JuceDialogs.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/WindowStacking.h"
#include "ui/theme/ZibDesign.h"

#include <deque>
#include <utility>

namespace zib::ui::dialogs
{
namespace
{
// The first text field a user would type into: showing, enabled, editable.
juce::TextEditor* firstTextField (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || ! child->isEnabled())
            continue;
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            if (! field->isReadOnly() && field->getWantsKeyboardFocus())
                return field;
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            continue; // its text is a chooser, not a name to type
        if (auto* deeper = firstTextField (*child))
            return deeper;
    }
    return nullptr;
}

// Presses the dialog's button registered for this shortcut; true when it has
// one. Pressed on the key's press, never on its release: JUCE's shortcut
// handling clicks a button on the release only when the button saw its key
// go down, which a text field with the focus keeps from it (so Escape after
// typing did nothing) and DialogKeyGuard keeps from it in every other case.
bool pressShortcut (juce::Component& dialog, const juce::KeyPress& key)
{
    for (auto* child : dialog.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->isShowing() && button->isEnabled() && button->isRegisteredForShortcut (key))
        {
            button->triggerClick();
            return true;
        }
        if (pressShortcut (*child, key))
            return true;
    }
    return false;
}

// Gives a dialog the keyboard focus once its window has it: its first text
// field, else its first control. A dialog window of its own asks the window
// manager to activate it until it has the focus (it is mapped after the
// call that opens it), and is put back over the window that raised it if
// the window manager placed it elsewhere as it mapped it (at a corner of the
// screen, now and then); one inside a window waits for that window (an
// editor inside a host's window never takes the focus from the host).
// Ends when done, when the dialog goes, or after a while.
class DialogShowing final : private juce::Timer
{
public:
    static void start (juce::Component& dialog, juce::Component* over)
    {
        auto* showing = new DialogShowing (dialog, over);
        if (showing->attempt())
            delete showing;
        else
            showing->startTimer (kRetryMs);
    }

private:
    static constexpr int kRetryMs = 40;
    static constexpr int kTries = 75; // three seconds
    // When the window manager is asked for the focus: as the dialog shows
    // and, should that not do, once more a second later; no more, so a
    // dialog never keeps pulling the focus from a window the user went to.
    static constexpr int kSecondAsk = 25;
    // How long the placement is watched, and how far off counts as misplaced
    // (a frame's title bar is not).
    static constexpr int kPlacementTries = 20;
    static constexpr int kMisplacedBy = 48;

    DialogShowing (juce::Component& dialog, juce::Component* over) : dialog_ (&dialog), over_ (over) {}

    // True when nothing more is to be done.
    bool attempt()
    {
        auto* dialog = dialog_.getComponent();
        if (dialog == nullptr)
            return true;
        if (! dialog->isShowing() || dialog->getPeer() == nullptr)
            return false;
        keepOverOwner (*dialog);
        const bool placed = ! dialog->isOnDesktop() || over_ == nullptr || tries_ >= kPlacementTries;
        return takeFocus (*dialog) && placed;
    }

    void keepOverOwner (juce::Component& dialog)
    {
        auto* over = over_.getComponent();
        if (over == nullptr || ! dialog.isOnDesktop() || tries_ >= kPlacementTries)
            return;
        const auto centre = over->getScreenBounds().getCentre();
        if (dialog.getScreenBounds().getCentre().getDistanceFrom (centre) > kMisplacedBy)
            if (auto* window = dynamic_cast<juce::TopLevelWindow*> (&dialog))
                window->centreAroundComponent (over, window->getWidth(), window->getHeight());
    }

    bool takeFocus (juce::Component& dialog)
    {
        if (! dialog.getPeer()->isFocused())
        {
            if (dialog.isOnDesktop() && (asks_ == 0 || (asks_ == 1 && tries_ >= kSecondAsk)))
            {
                ++asks_;
                dialog.toFront (true);
            }
            return false;
        }
        if (auto* field = firstTextField (dialog))
        {
            if (! field->hasKeyboardFocus (false))
                field->grabKeyboardFocus();
            return field->hasKeyboardFocus (false);
        }
        if (! dialog.hasKeyboardFocus (true))
            dialog.grabKeyboardFocus();
        return dialog.hasKeyboardFocus (true);
    }

    void timerCallback() override
    {
        ++tries_;
        if (attempt() || tries_ >= kTries)
        {
            stopTimer();
            delete this;
        }
    }

    juce::Component::SafePointer<juce::Component> dialog_;
    juce::Component::SafePointer<juce::Component> over_;
    int tries_ = 0;
    int asks_ = 0;
};

// A key that writes into a text field: a character or a deletion, with no
// command modifier.
bool typesText (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    return key.getTextCharacter() >= ' ' || key.isKeyCode (juce::KeyPress::backspaceKey)
           || key.isKeyCode (juce::KeyPress::deleteKey);
}

// Gives the keyboard focus back, once a dialog has gone, to the control that
// had it when the dialog opened. JUCE hands a closing dialog's focus to its
// parent, which may pass it on to its first control that takes keys (a
// knob that Up then turns), and a window that gets the desktop's focus back
// from a dialog of its own forgets which control had it. A dialog that opens
// while another is closing (an alert after a chooser) gives the focus back
// to the first one's control.
class FocusReturn final
{
public:
    explicit FocusReturn (juce::Component* focusedBefore)
        : target_ (pending_ != nullptr ? pending_.getComponent() : focusedBefore)
    {
    }

    // The dialog has gone (hidden or deleted): the focus goes back once the
    // closing is done, and no other dialog has taken the keys meanwhile.
    void dialogGone()
    {
        if (std::exchange (gone_, true) || target_ == nullptr)
            return;
        pending_ = target_.getComponent();
        GiveBack::start (*target_);
    }

private:
    // Waits for the target's window to have the desktop's focus (a dialog
    // of its own gives it back a moment after it closes), then focuses the
    // target, unless the user focused something else meanwhile. Ends when
    // done, when the target goes, when another dialog is up, or after a while.
    class GiveBack final : private juce::Timer
    {
    public:
        static void start (juce::Component& target)
        {
            auto* giveBack = new GiveBack (target);
            giveBack->startTimer (kRetryMs);
        }

    private:
        static constexpr int kRetryMs = 40;
        static constexpr int kTries = 50; // two seconds

        explicit GiveBack (juce::Component& target) : target_ (&target) {}

        // True when nothing more is to be done.
        bool attempt()
        {
            pending_ = nullptr;
            auto* target = target_.getComponent();
            if (target == nullptr || juce::Component::getCurrentlyModalComponent() != nullptr || ! target->isShowing()
                || ! target->isEnabled() || ! target->getWantsKeyboardFocus())
                return true;
            auto* peer = target->getPeer();
            if (peer == nullptr || ! peer->isFocused())
                return false;
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            // Right after the close, whatever JUCE picked; later only where
            // no control has the focus (the user may have chosen one).
            if (tries_ == 0 || focused == nullptr || focused == &peer->getComponent())
                target->grabKeyboardFocus();
            return true;
        }

        void timerCallback() override
        {
            if (attempt() || ++tries_ >= kTries)
            {
                stopTimer();
                delete this;
            }
        }

        juce::Component::SafePointer<juce::Component> target_;
        int tries_ = 0;
    };

    juce::Component::SafePointer<juce::Component> target_;
    bool gone_ = false;
    static inline juce::Component::SafePointer<juce::Component> pending_;
};

// Every key that reaches a dialog ends there: a key one of its buttons is
// registered for presses that button, Escape cancels (also from a text
// field, which would otherwise keep it), typing goes into its text field
// even before the desktop has given the dialog the focus (the first key
// replaces the proposed text), and any other key is dropped instead of
// reaching the window's shortcuts. Lives as long as the dialog.
class DialogKeyGuard final : public juce::KeyListener, private juce::ComponentListener
{
public:
    static void attach (juce::Component& dialog, juce::Component* focusedBefore) { new DialogKeyGuard (dialog, focusedBefore); }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* dialog = dialog_.getComponent();
        if (dialog == nullptr)
            return false;
        const bool escape = key.isKeyCode (juce::KeyPress::escapeKey);
        if (origin != dialog && ! escape)
            return false; // a text field keeps what it types
        if (pressShortcut (*dialog, key))
            return true;
        if (escape)
        {
            dialog->exitModalState (0);
            return true;
        }
        if (auto* field = firstTextField (*dialog); field != nullptr && ! field->hasKeyboardFocus (true) && typesText (key))
            typeInto (*field, key);
        return true;
    }

    // A key going down stops at the dialog, so no button registered for it
    // clicks again when it is released (keyPressed has pressed it); a key
    // going up passes on, for the window that tracks held keys.
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override
    {
        return isKeyDown && origin != nullptr && origin == dialog_.getComponent();
    }

private:
    DialogKeyGuard (juce::Component& dialog, juce::Component* focusedBefore)
        : dialog_ (&dialog), focusReturn_ (focusedBefore != &dialog && ! dialog.isParentOf (focusedBefore) ? focusedBefore : nullptr)
    {
        dialog.addKeyListener (this);
        dialog.addComponentListener (this);
        addToFields (dialog);
    }

    ~DialogKeyGuard() override
    {
        if (auto* dialog = dialog_.getComponent())
        {
            dialog->removeKeyListener (this);
            dialog->removeComponentListener (this);
        }
        for (auto& field : fields_)
            if (auto* f = field.getComponent())
                f->removeKeyListener (this);
    }

    void addToFields (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            {
                field->addKeyListener (this);
                fields_.emplace_back (field);
            }
            addToFields (*child);
        }
    }

    void typeInto (juce::TextEditor& field, const juce::KeyPress& key)
    {
        if (! typedInto_)
        {
            // What was proposed goes with the first key, and the focus that
            // comes later keeps what has been typed.
            field.selectAll();
            field.setSelectAllWhenFocused (false);
            typedInto_ = true;
        }
        field.keyPressed (key);
        field.grabKeyboardFocus();
    }

    void componentVisibilityChanged (juce::Component& dialog) override
    {
        if (! dialog.isVisible())
            focusReturn_.dialogGone();
    }

    void componentBeingDeleted (juce::Component&) override
    {
        focusReturn_.dialogGone();
        delete this;
    }

    juce::Component::SafePointer<juce::Component> dialog_;
    FocusReturn focusReturn_;
    std::vector<juce::Component::SafePointer<juce::Component>> fields_;
    bool typedInto_ = false;
};

// The dialog keeps the keys it is given, takes the focus and stays over
// `over`; when it goes, the focus goes back to focusedBefore.
void takeKeys (juce::Component& dialog, juce::Component* over, juce::Component* focusedBefore)
{
    DialogKeyGuard::attach (dialog, focusedBefore);
    DialogShowing::start (dialog, over);
}

// Start-up notices, one at a time: the next is shown when its owner is on
// the screen and no dialog is up. Deleted when JUCE shuts down.
class NoticeQueue final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static NoticeQueue& instance()
    {
        if (instance_ == nullptr)
            instance_ = new NoticeQueue();
        return *instance_;
    }

    void post (std::unique_ptr<juce::AlertWindow> window, juce::Component* over, std::function<void (int)> onResult)
    {
        notices_.push_back ({ std::move (window), over, over != nullptr, std::move (onResult) });
        showNext();
    }

private:
    static constexpr int kWaitMs = 100;

    struct Notice
    {
        std::unique_ptr<juce::AlertWindow> window;
        juce::Component::SafePointer<juce::Component> over;
        bool hadOwner = false;
        std::function<void (int)> onResult;
    };

    ~NoticeQueue() override
    {
        stopTimer();
        instance_ = nullptr;
    }

    void showNext()
    {
        while (! notices_.empty())
        {
            auto& next = notices_.front();
            if (next.hadOwner && next.over == nullptr)
            {
                notices_.pop_front(); // its window has gone: nobody to tell
                continue;
            }
            if (juce::Component::getCurrentlyModalComponent() != nullptr
                || (next.over != nullptr && ! next.over->isShowing()))
            {
                startTimer (kWaitMs);
                return;
            }
            auto notice = std::move (next);
            notices_.pop_front();
            showModal (std::move (notice.window), notice.over.getComponent(), std::move (notice.onResult));
        }
        stopTimer();
    }

    void timerCallback() override { showNext(); }

    std::deque<Notice> notices_;
    static inline NoticeQueue* instance_ = nullptr;
};
} // namespace

void applyThemeScheme (juce::LookAndFeel_V4& lookAndFeel)
{
    using namespace ZIBColors;
    // The chooser's title is drawn on the alert background, its boxes on the control fill.
    lookAndFeel.setColour (juce::FileChooserDialogBox::titleTextColourId, COLOR_TEXT);
    lookAndFeel.setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, COLOR_CONTROL_INACTIVE);
    lookAndFeel.setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, COLOR_TEXT);
    lookAndFeel.setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, COLOR_TEXT);
    lookAndFeel.setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, COLOR_CONTROL_INACTIVE);
    lookAndFeel.setColour (juce::FileBrowserComponent::filenameBoxTextColourId, COLOR_TEXT);
}

std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::File& start,
                                                const juce::String& patterns, juce::Component* over)
{
    return std::make_unique<juce::FileChooser> (title, start, patterns, true, false, over);
}

void launch (juce::FileChooser& chooser, juce::Component* over, int flags, std::function<void (const juce::FileChooser&)> done)
{
    auto* focusedBefore = juce::Component::getCurrentlyFocusedComponent(); // the dialog takes it as it opens
    chooser.launchAsync (flags, std::move (done));
    if (over == nullptr)
        return;
    // JUCE centres its dialog on the active top-level window, which may be
    // the host's: bring it onto the component it belongs to.
    for (auto* child : over->getChildren())
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child); box != nullptr && box->isCurrentlyModal())
        {
            box->setCentrePosition (over->getLocalBounds().getCentre());
            takeKeys (*box, over, focusedBefore);
        }
}

void present (juce::TopLevelWindow& dialog, juce::Component* over)
{
    if (over != nullptr)
    {
        dialog.centreAroundComponent (over, dialog.getWidth(), dialog.getHeight());
        window_stacking::keepInFrontOf (dialog, *over);
    }
    takeKeys (dialog, over, juce::Component::getCurrentlyFocusedComponent());
}

std::unique_ptr<juce::AlertWindow> makeMessage (juce::MessageBoxIconType icon, const juce::String& title,
                                                const juce::String& message)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, icon);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void showMessage (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    auto& lookAndFeel = over != nullptr ? over->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow (title, message, "OK", {}, {}, icon, 1, over));
    showModal (std::move (window), over, {});
}

void askOkCancel (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                  const juce::String& okText, const juce::String& cancelText, std::function<void (bool)> done)
{
    auto& lookAndFeel = over != nullptr ? over->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> window (
        lookAndFeel.createAlertWindow (title, message, okText, cancelText, {}, icon, 2, over));
    showModal (std::move (window), over, [done = std::move (done)] (int result) {
        if (done)
            done (result != 0);
    });
}

void showModal (std::unique_ptr<juce::AlertWindow> window, juce::Component* over, std::function<void (int)> onResult)
{
    auto* shown = window.release();
    present (*shown, over);
    shown->enterModalState (true, juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result) {
                                if (onResult)
                                    onResult (result);
                            }),
                            true);
}

void showNotice (std::unique_ptr<juce::AlertWindow> window, juce::Component* over, std::function<void (int)> onResult)
{
    NoticeQueue::instance().post (std::move (window), over, std::move (onResult));
}

void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, juce::Component& window,
               std::function<void (int)> chosen)
{
    juce::Component::SafePointer<juce::Component> safe (&window);
    menu.showMenuAsync (options, [safe, chosen = std::move (chosen)] (int itemId) {
        if (itemId == 0 || safe == nullptr || ! chosen)
            return;
        // The menu is hidden by now: draw the window under it before the
        // choice puts a dialog over it, or the menu stays drawn there.
        safe->repaint();
        if (auto* peer = safe->getPeer())
            peer->performAnyPendingRepaintsNow();
        juce::MessageManager::callAsync ([safe, chosen, itemId] {
            if (safe != nullptr)
                chosen (itemId);
        });
    });
}
} // namespace zib::ui::dialogs
