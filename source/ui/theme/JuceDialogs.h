#pragma once

// JUCE's own dialogs (its file chooser, used when no desktop chooser is
// installed, and its alert windows) in the theme's colours and over the
// editor, not white on white or at a corner of the screen. A dialog takes
// the keyboard focus when it opens (its text field first), keeps every key
// it is given (Escape cancels) and stays in front of the window that raised
// it. Every dialog here is modal to the window it is shown over only
// (WindowModal), never to the other instances' windows. Message thread only.

#include "ui/theme/WindowModal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace zib::ui::dialogs
{
// An alert window that holds back the window it is shown over only.
using Alert = WindowModalDialog<juce::AlertWindow>;

// A file chooser: the desktop's own when one is installed, else JUCE's
// dialog box on this file's modality (its own overwrite and new-folder
// questions included). What it proposes can be written: a start folder
// that is not there (a workspace that has gone) is where it starts, and a
// save makes the chosen file's folder when it is missing (the Music folder
// a new account lacks). Deleting it closes its dialog without an answer; so
// does deleting the component it is shown over.
class FileDialog final
{
public:
    FileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns, juce::Component* over);
    ~FileDialog();

    FileDialog (const FileDialog&) = delete;
    FileDialog& operator= (const FileDialog&) = delete;

    // What was chosen once the dialog has closed: nothing when cancelled.
    juce::File getResult() const { return results_.isEmpty() ? juce::File() : results_.getFirst(); }
    const juce::Array<juce::File>& getResults() const noexcept { return results_; }

    // The dialog box while it is open (null for the desktop's chooser).
    juce::FileChooserDialogBox* dialogBox() const noexcept;

private:
    friend void launch (FileDialog&, juce::Component*, int, std::function<void (const FileDialog&)>);
    struct Open;

    void open (int flags, std::function<void (const FileDialog&)> done);
    void finish (std::uint64_t launch, int result, const std::function<void (const FileDialog&)>& done);
    void close();

    juce::String title_;
    juce::File start_;
    juce::String patterns_;
    juce::Component::SafePointer<juce::Component> over_;
    bool hadOver_ = false;
    std::unique_ptr<juce::FileChooser> native_;
    std::unique_ptr<Open> open_;
    juce::Array<juce::File> results_;
    std::uint64_t launches_ = 0;
    bool saving_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool> (true);
};

// The theme's colours for every colour id that JUCE's dialogs look up and
// the look-and-feel sets no colour for: title bars, the file list, the path
// and file-name boxes. Call before setting the look-and-feel's own colours.
void applyThemeScheme (juce::LookAndFeel_V4& lookAndFeel);

// A file chooser whose dialog opens inside `over` (its look-and-feel and
// scale), centred on it; over may be null (then JUCE places it).
std::unique_ptr<FileDialog> makeChooser (const juce::String& title, const juce::File& start,
                                                const juce::String& patterns, juce::Component* over);
// Launches a chooser made by makeChooser: its dialog is centred on `over`,
// its file-name box takes the focus with the name selected, and the keys it
// does not use stop at it instead of reaching the window's shortcuts.
// `done` is not called when `over` has gone by the time the dialog closes.
void launch (FileDialog& chooser, juce::Component* over, int flags, std::function<void (const FileDialog&)> done);

// Alerts centred over `over` (null: JUCE's default place). Their answer is
// dropped when `over` has gone before they close (they close with it).
void showMessage (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title,
                  const juce::String& message);
void askOkCancel (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title,
                  const juce::String& message, const juce::String& okText, const juce::String& cancelText,
                  std::function<void (bool)> done);
// Shows a prepared alert window modally, centred over `over`; it deletes itself when closed.
void showModal (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult);
// An alert with no buttons yet, for a caller to fill.
std::unique_ptr<Alert> makeAlert (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                  juce::Component* associated = nullptr);
// An alert with one "OK" button that Return and Escape press.
std::unique_ptr<Alert> makeMessage (juce::MessageBoxIconType icon, const juce::String& title,
                                                const juce::String& message);

// A notice the user did not ask for (shown at start-up): notices come one at
// a time, each once `over` is on the screen and no other dialog is up, as
// showModal shows them (one at a time per window: a notice of one window
// never waits for another's). One whose `over` has gone by its turn is
// dropped unseen. over may be null (the notice then waits for every dialog).
void showNotice (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult);
// A notice that replaces rather than follows: it takes the place of the
// notice posted with the same key over the same `over` (a non-empty key;
// notices posted without one are never replaced). One still waiting gives
// up its place in the queue to it; one on the screen closes, unanswered
// (its onResult is never called), and this one shows in its place at once.
// So a stream of them (reports of a host's restores) leaves one notice, the
// latest, never a queue of them to click through.
void showNotice (std::unique_ptr<Alert> window, juce::Component* over, std::function<void (int)> onResult,
                 const juce::String& replacing);
// The notices posted and not shown yet (for every window).
int noticesWaiting();

// Gives a dialog window of its own (already on the desktop) to the window
// that holds `over`: centred on it, kept in front of it by the window
// manager, and, once the desktop has given it the focus, focused on its
// first text field (text selected) or else its first control. A WindowModal
// dialog becomes modal to that window only. For dialogs made outside this
// file; the ones above do it themselves.
void present (juce::TopLevelWindow& dialog, juce::Component* over);

// After a theme switch, once the switching window's look-and-feel holds the
// new colours: JUCE's default look-and-feel takes them too, and every dialog
// that is up (alerts, choosers, the layers behind cards; windows of their
// own, which the switching window's tree does not reach) takes them, text
// already in its fields included.
void restyleOpenDialogs();

// Shows a pop-up menu. `chosen` hears the id of the item picked (never 0)
// only after the menu has gone and the window under it has been drawn
// again, so the menu never stays over a dialog that the choice opens.
void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, juce::Component& window,
               std::function<void (int itemId)> chosen);
} // namespace zib::ui::dialogs
