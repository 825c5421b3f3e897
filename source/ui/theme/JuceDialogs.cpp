#include "ui/theme/JuceDialogs.h"

#include "ui/theme/ThemeColourTarget.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/WindowStacking.h"
#include "ui/theme/ZibDesign.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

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

// Text keeps the colour it was typed or set in: give every field's text its
// field's colour as it is now.
void recolourText (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            field->applyColourToAllText (field->findColour (juce::TextEditor::textColourId), false);
        recolourText (*child);
    }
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
        : target_ (pendingInSameWindow (focusedBefore) ? pending_.getComponent() : focusedBefore)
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
    // done, when the target goes, when another dialog holds its window, or after a while.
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
            if (target == nullptr || target->isCurrentlyBlockedByAnotherModalComponent() || ! target->isShowing()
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

    // A focus still to be given back in the same window (another instance's is its own).
    static bool pendingInSameWindow (juce::Component* focusedBefore)
    {
        return pending_ != nullptr
               && (focusedBefore == nullptr || pending_->getTopLevelComponent() == focusedBefore->getTopLevelComponent());
    }

    juce::Component::SafePointer<juce::Component> target_;
    bool gone_ = false;
    static inline juce::Component::SafePointer<juce::Component> pending_;
};

// Every key that reaches a dialog ends there: a key one of its buttons is
// registered for presses that button, Escape cancels (also from a text
// field, which would otherwise keep it: the field a label opens for editing,
// such as a chooser's folder-path box, included), typing goes into its text
// field even before the desktop has given the dialog the focus (the first
// key replaces the proposed text), and any other key is dropped instead of
// reaching the window's shortcuts. Lives as long as the dialog.
class DialogKeyGuard final : public juce::KeyListener, private juce::ComponentListener, private juce::Label::Listener
{
public:
    static void attach (juce::Component& dialog, juce::Component* focusedBefore) { new DialogKeyGuard (dialog, focusedBefore); }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* dialog = dialog_.getComponent();
        if (dialog == nullptr)
            return false;
        if (origin == dialog && WindowModal::passOnKeyTypedElsewhere (*dialog, key))
            return true;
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
        // Deleted with the dialog only, after its WindowModal part: never left dangling there.
        if (auto* modal = dynamic_cast<WindowModal*> (&dialog))
            modal->setKeyGuard (this);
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
        for (auto& label : labels_)
            if (auto* l = label.getComponent())
                l->removeListener (this);
    }

    void addToFields (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                listenTo (*field);
            // A label makes its text field when editing starts (a click into
            // the chooser's path box): that one is listened to as it opens.
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                label->addListener (this);
                labels_.emplace_back (label);
            }
            addToFields (*child);
        }
    }

    void listenTo (juce::TextEditor& field)
    {
        field.addKeyListener (this);
        fields_.emplace_back (&field);
    }

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& field) override { listenTo (field); }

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
    std::vector<juce::Component::SafePointer<juce::Label>> labels_;
    bool typedInto_ = false;
};

// The dialog keeps the keys it is given, takes the focus and stays over
// `over`; when it goes, the focus goes back to focusedBefore.
void takeKeys (juce::Component& dialog, juce::Component* over, juce::Component* focusedBefore)
{
    DialogKeyGuard::attach (dialog, focusedBefore);
    DialogShowing::start (dialog, over);
}

// Start-up notices, one at a time per window: the next of a window is shown
// when the window is on the screen and no dialog holds it (a notice with no
// window waits for every dialog). A notice posted with a key takes the place
// of the one with that key over the same window: the one still waiting, or
// the one on the screen, which closes unanswered so the newer one shows
// there at once. Deleted when JUCE shuts down.
class NoticeQueue final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static NoticeQueue& instance()
    {
        if (instance_ == nullptr)
            instance_ = new NoticeQueue();
        return *instance_;
    }

    static int waiting() { return instance_ != nullptr ? static_cast<int> (instance_->notices_.size()) : 0; }

    void post (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult, const juce::String& key)
    {
        Notice notice { std::move (window), over, over != nullptr, std::move (onResult), key };
        if (key.isEmpty() || ! (replaceWaiting (notice) || replaceShown (notice)))
            notices_.push_back (std::move (notice));
        showNext();
    }

private:
    static constexpr int kWaitMs = 100;

    struct Notice
    {
        std::unique_ptr<Alert> window;
        juce::Component::SafePointer<juce::Component> over;
        bool hadOwner = false;
        std::function<void (int)> onResult;
        juce::String key;
    };

    // A keyed notice on the screen, until it closes.
    struct Shown
    {
        juce::Component::SafePointer<juce::Component> window;
        juce::Component* over = nullptr; // compared only, never followed
        juce::String key;
        std::shared_ptr<bool> replaced;
    };

    ~NoticeQueue() override
    {
        stopTimer();
        instance_ = nullptr;
    }

    bool replaceWaiting (Notice& notice)
    {
        for (auto& waiting : notices_)
            if (waiting.key == notice.key && waiting.over.getComponent() == notice.over.getComponent()
                && ! (waiting.hadOwner && waiting.over == nullptr))
            {
                waiting = std::move (notice); // in its place in the queue
                return true;
            }
        return false;
    }

    bool replaceShown (Notice& notice)
    {
        std::erase_if (shown_, [] (const Shown& s) { return s.window == nullptr; });
        for (auto& shown : shown_)
            if (shown.key == notice.key && shown.over == notice.over.getComponent())
            {
                // Off the screen now, its answer no longer awaited; JUCE
                // deletes it. The newer one comes first, where it stood.
                *shown.replaced = true;
                shown.window->setVisible (false);
                shown.window->exitModalState (0);
                shown.window = nullptr;
                notices_.push_front (std::move (notice));
                return true;
            }
        return false;
    }

    static bool canShow (const Notice& notice)
    {
        if (notice.over == nullptr)
            return juce::Component::getCurrentlyModalComponent() == nullptr;
        return notice.over->isShowing() && ! notice.over->isCurrentlyBlockedByAnotherModalComponent();
    }

    void show (Notice notice)
    {
        auto* over = notice.over.getComponent();
        if (notice.key.isEmpty())
        {
            showModal (std::move (notice.window), over, std::move (notice.onResult));
            return;
        }
        auto replaced = std::make_shared<bool> (false);
        shown_.push_back ({ notice.window.get(), over, notice.key, replaced });
        showModal (std::move (notice.window), over, [replaced, onResult = std::move (notice.onResult)] (int result) {
            if (! *replaced && onResult)
                onResult (result);
        });
    }

    void showNext()
    {
        std::vector<juce::Component*> waiting; // windows with an earlier notice still waiting
        for (auto it = notices_.begin(); it != notices_.end();)
        {
            if (it->hadOwner && it->over == nullptr)
            {
                it = notices_.erase (it); // its window has gone: nobody to tell
                continue;
            }
            auto* over = it->over.getComponent();
            const bool earlierWaits = over == nullptr ? ! waiting.empty()
                                                      : std::find (waiting.begin(), waiting.end(), over) != waiting.end()
                                                            || std::find (waiting.begin(), waiting.end(), nullptr) != waiting.end();
            if (earlierWaits || ! canShow (*it))
            {
                waiting.push_back (over);
                ++it;
                continue;
            }
            auto notice = std::move (*it);
            it = notices_.erase (it);
            show (std::move (notice));
        }
        if (notices_.empty())
            stopTimer();
        else
            startTimer (kWaitMs);
    }

    void timerCallback() override { showNext(); }

    std::deque<Notice> notices_;
    std::vector<Shown> shown_;
    static inline NoticeQueue* instance_ = nullptr;
};

// The chooser's dialog box: JUCE's own, on the window's modality. JUCE's box
// asks its overwrite and new-folder questions in alerts modal to every
// window, so its OK and New Folder buttons ask through this file's alerts.
class ChooserBox final : public WindowModalDialog<juce::FileChooserDialogBox>
{
public:
    ChooserBox (const juce::String& title, juce::FileBrowserComponent& browser, bool warnAboutOverwrite, juce::Component* over)
        : WindowModalDialog (title, juce::String(), browser, false, browser.findColour (juce::AlertWindow::backgroundColourId), over),
          browser_ (browser),
          warnAboutOverwrite_ (warnAboutOverwrite)
    {
        belongTo (over);
        // JUCE's content holds the browser, then OK, Cancel and New Folder.
        auto* shown = getContentComponent();
        jassert (shown != nullptr && shown->getNumChildComponents() == 4);
        if (auto* ok = dynamic_cast<juce::Button*> (shown->getChildComponent (1)))
            ok->onClick = [this] { okPressed(); };
        if (auto* newFolder = dynamic_cast<juce::Button*> (shown->getChildComponent (3)))
            newFolder->onClick = [this] { askNewFolder(); };
    }

    // The box keeps the background and the title it was made with.
    void lookAndFeelChanged() override
    {
        WindowModalDialog::lookAndFeelChanged();
        setBackgroundColour (getLookAndFeel().findColour (juce::AlertWindow::backgroundColourId));
        if (auto* shown = getContentComponent())
            shown->resized(); // it lays its title out in the colours of the moment
    }

private:
    void okPressed()
    {
        const auto file = browser_.getSelectedFile (0);
        if (! warnAboutOverwrite_ || ! browser_.isSaveMode() || ! file.exists())
        {
            exitModalState (1);
            return;
        }
        juce::Component::SafePointer<ChooserBox> safe (this);
        askOkCancel (this, juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
                     TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName()) + "\n\n"
                         + TRANS ("Are you sure you want to overwrite it?"),
                     TRANS ("Overwrite"), TRANS ("Cancel"), [safe] (bool overwrite) {
                         if (overwrite && safe != nullptr)
                             safe->exitModalState (1);
                     });
    }

    void askNewFolder()
    {
        if (! browser_.getRoot().isDirectory())
            return;
        auto alert = makeAlert (TRANS ("New Folder"), TRANS ("Please enter the name for the folder"),
                                juce::MessageBoxIconType::NoIcon, this);
        alert->addTextEditor (kFolderName, {}, {}, false);
        alert->addButton (TRANS ("Create Folder"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
        juce::Component::SafePointer<ChooserBox> safe (this);
        juce::Component::SafePointer<juce::AlertWindow> asked (alert.get());
        showModal (std::move (alert), this, [safe, asked] (int result) {
            if (result != 0 && safe != nullptr && asked != nullptr)
                safe->createFolder (asked->getTextEditorContents (kFolderName));
        });
    }

    void createFolder (const juce::String& typed)
    {
        const auto name = juce::File::createLegalFileName (typed);
        if (name.isEmpty())
            return;
        if (! browser_.getRoot().getChildFile (name).createDirectory())
            showMessage (this, juce::MessageBoxIconType::WarningIcon, TRANS ("New Folder"), TRANS ("Couldn't create the folder!"));
        browser_.refresh();
    }

    static constexpr const char* kFolderName = "Folder Name";
    juce::FileBrowserComponent& browser_;
    const bool warnAboutOverwrite_;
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

// The dialog box of an open FileDialog with what it shows.
struct FileDialog::Open
{
    Open (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags, juce::Component* over)
        : filter ((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
                  (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
          browser (flags, start, &filter, nullptr),
          box (title, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0, over)
    {
        // JUCE takes a start that is not there for a file whose name it
        // proposes in the parent folder. A folder proposed that is not there
        // yet (a workspace that has gone) is where the chooser starts, with
        // no name proposed; a save makes it.
        if (! start.exists() && ! filter.isFileSuitable (start))
        {
            browser.setRoot (start);
            browser.setFileName ({});
        }
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    ChooserBox box;
};

FileDialog::FileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns, juce::Component* over)
    : title_ (title),
      start_ (start),
      patterns_ (patterns.containsNonWhitespaceChars() ? patterns : juce::String ("*")),
      over_ (over),
      hadOver_ (over != nullptr)
{
}

FileDialog::~FileDialog()
{
    *alive_ = false;
    close();
}

juce::FileChooserDialogBox* FileDialog::dialogBox() const noexcept { return open_ != nullptr ? &open_->box : nullptr; }

void FileDialog::close()
{
    if (open_ != nullptr && open_->box.isCurrentlyModal (false))
        open_->box.exitModalState (0); // its answer is no longer awaited
    open_.reset();
    native_.reset();
}

void FileDialog::open (int flags, std::function<void (const FileDialog&)> done)
{
    close();
    results_.clear();
    saving_ = (flags & juce::FileBrowserComponent::saveMode) != 0;
    const auto launch = ++launches_;
    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        // The desktop's chooser runs in a process of its own, outside JUCE's modal state.
        native_ = std::make_unique<juce::FileChooser> (title_, start_, patterns_, true, false, over_.getComponent());
        native_->launchAsync (flags, [this, launch, done = std::move (done)] (const juce::FileChooser& chooser) {
            results_ = chooser.getResults();
            finish (launch, 1, done);
        });
        return;
    }
    open_ = std::make_unique<Open> (title_, start_, patterns_, flags, over_.getComponent());
    open_->box.centreWithDefaultSize (nullptr);
    std::weak_ptr<bool> alive (alive_);
    open_->box.enterModalState (true, juce::ModalCallbackFunction::create ([this, alive, launch, done = std::move (done)] (int result) {
                                    if (! alive.expired() && *alive.lock())
                                        finish (launch, result, done);
                                }),
                                false);
}

void FileDialog::finish (std::uint64_t launch, int result, const std::function<void (const FileDialog&)>& done)
{
    if (launch != launches_)
        return; // a dialog closed by a newer one
    if (open_ != nullptr && result != 0)
        for (int i = 0; i < open_->browser.getNumSelectedFiles(); ++i)
            results_.add (open_->browser.getSelectedFile (i));
    open_.reset();
    // The place proposed may not exist yet (a new account has no Music or
    // Documents folder): the folder a file is to be saved in is made, so the
    // save that follows can write there.
    if (saving_)
        for (const auto& file : results_)
            if (! file.getParentDirectory().isDirectory())
                file.getParentDirectory().createDirectory();
    // Its window has gone (an editor closed with the dialog open): nobody to answer.
    if ((hadOver_ && over_ == nullptr) || ! done)
        return;
    auto answer = done; // done may delete this dialog, and with it the function
    answer (*this);
}

std::unique_ptr<FileDialog> makeChooser (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                         juce::Component* over)
{
    return std::make_unique<FileDialog> (title, start, patterns, over);
}

void launch (FileDialog& chooser, juce::Component* over, int flags, std::function<void (const FileDialog&)> done)
{
    auto* focusedBefore = juce::Component::getCurrentlyFocusedComponent(); // the dialog takes it as it opens
    chooser.open (flags, std::move (done));
    auto* box = chooser.dialogBox();
    if (over == nullptr || box == nullptr)
        return;
    // JUCE centres its dialog on the active top-level window, which may be
    // the host's: bring it onto the component it belongs to.
    if (box->getParentComponent() == over)
        box->setCentrePosition (over->getLocalBounds().getCentre());
    takeKeys (*box, over, focusedBefore);
}

void present (juce::TopLevelWindow& dialog, juce::Component* over)
{
    if (auto* modality = dynamic_cast<WindowModal*> (&dialog))
        modality->belongTo (over);
    if (over != nullptr)
    {
        dialog.centreAroundComponent (over, dialog.getWidth(), dialog.getHeight());
        window_stacking::keepInFrontOf (dialog, *over);
    }
    takeKeys (dialog, over, juce::Component::getCurrentlyFocusedComponent());
}

std::unique_ptr<Alert> makeAlert (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                  juce::Component* associated)
{
    return std::make_unique<Alert> (title, message, icon, associated);
}

std::unique_ptr<Alert> makeMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    auto window = makeAlert (title, message, icon);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void showMessage (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    auto window = makeAlert (title, message, icon, over);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    showModal (std::move (window), over, {});
}

void askOkCancel (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                  const juce::String& okText, const juce::String& cancelText, std::function<void (bool)> done)
{
    // The buttons and keys of JUCE's own OK/Cancel box: Return and the first
    // letter press OK, Escape and its first letter Cancel.
    auto window = makeAlert (title, message, icon, over);
    const juce::KeyPress okLetter ((int) juce::CharacterFunctions::toLowerCase (okText[0]), 0, 0);
    juce::KeyPress cancelLetter ((int) juce::CharacterFunctions::toLowerCase (cancelText[0]), 0, 0);
    if (cancelLetter == okLetter)
        cancelLetter = juce::KeyPress();
    window->addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey), okLetter);
    window->addButton (cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey), cancelLetter);
    showModal (std::move (window), over, [done = std::move (done)] (int result) {
        if (done)
            done (result != 0);
    });
}

void showModal (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult)
{
    auto* shown = window.release();
    shown->deleteWithOwner();
    present (*shown, over);
    juce::Component::SafePointer<juce::Component> owner (over);
    auto answer = [owner, hadOwner = over != nullptr, onResult = std::move (onResult)] (int result) {
        // Closed with its window: nobody to answer.
        if (onResult && ! (hadOwner && owner == nullptr))
            onResult (result);
    };
    shown->enterModalState (true, juce::ModalCallbackFunction::create (std::move (answer)), true);
}

void showNotice (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult)
{
    NoticeQueue::instance().post (std::move (window), over, std::move (onResult), {});
}

void showNotice (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult,
                 const juce::String& replacing)
{
    NoticeQueue::instance().post (std::move (window), over, std::move (onResult), replacing);
}

int noticesWaiting() { return NoticeQueue::waiting(); }

void restyleOpenDialogs()
{
    // Alerts with no look-and-feel of their own draw with JUCE's default
    // one, which need not be the switching window's (another instance's).
    if (auto* defaultLook = dynamic_cast<ZibDesign::ThemeColourTarget*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        defaultLook->applyThemeColours();
    auto& modal = *juce::ModalComponentManager::getInstance();
    std::vector<juce::Component::SafePointer<juce::Component>> open;
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        open.emplace_back (modal.getModalComponent (i));
    for (auto& dialog : open)
        if (auto* shown = dialog.getComponent())
        {
            shown->sendLookAndFeelChange();
            recolourText (*shown);
            shown->repaint();
        }
}

void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, juce::Component& window,
               std::function<void (int)> chosen)
{
    juce::Component::SafePointer<juce::Component> safe (&window);
    // The menu takes the keys as a dialog does: they go back where they
    // were when it closes, also through a dialog its choice opens.
    auto focusReturn = std::make_shared<FocusReturn> (juce::Component::getCurrentlyFocusedComponent());
    menu.showMenuAsync (options, [safe, focusReturn, chosen = std::move (chosen)] (int itemId) {
        focusReturn->dialogGone();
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
