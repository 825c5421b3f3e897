#pragma once

// JUCE's own dialogs (its file chooser, used when no desktop chooser is
// installed, and its alert windows) in the theme's colours and over the
// editor, not white on white or at a corner of the screen. A dialog takes
// the keyboard focus when it opens (its text field first), keeps every key
// it is given (Escape cancels) and stays in front of the window that raised
// it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zib::ui::dialogs
{
// The theme's colours for every colour id that JUCE's dialogs look up and
// the look-and-feel sets no colour for: title bars, the file list, the path
// and file-name boxes. Call before setting the look-and-feel's own colours.
void applyThemeScheme (juce::LookAndFeel_V4& lookAndFeel);

// A file chooser whose JUCE dialog opens inside `over` (its look-and-feel and
// scale), centred on it; over may be null (then JUCE places it).
std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::File& start,
                                                const juce::String& patterns, juce::Component* over);
// Launches a chooser made by makeChooser: its dialog is centred on `over`,
// its file-name box takes the focus with the name selected, and the keys it
// does not use stop at it instead of reaching the window's shortcuts.
void launch (juce::FileChooser& chooser, juce::Component* over, int flags,
             std::function<void (const juce::FileChooser&)> done);

// Alerts centred over `over` in its look-and-feel (null: JUCE's default place).
void showMessage (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title,
                  const juce::String& message);
void askOkCancel (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title,
                  const juce::String& message, const juce::String& okText, const juce::String& cancelText,
                  std::function<void (bool)> done);
// Shows a prepared alert window modally, centred over `over`; it deletes itself when closed.
void showModal (std::unique_ptr<juce::AlertWindow> window, juce::Component* over, std::function<void (int)> onResult);
// An alert with one "OK" button that Return and Escape press.
std::unique_ptr<juce::AlertWindow> makeMessage (juce::MessageBoxIconType icon, const juce::String& title,
                                                const juce::String& message);

// A notice the user did not ask for (shown at start-up): notices come one at
// a time, each once `over` is on the screen and no other dialog is up, as
// showModal shows them. One whose `over` has gone by its turn is dropped
// unseen. over may be null (the notice then waits only for its turn).
void showNotice (std::unique_ptr<juce::AlertWindow> window, juce::Component* over, std::function<void (int)> onResult);

// Gives a dialog window of its own (already on the desktop) to the window
// that holds `over`: centred on it, kept in front of it by the window
// manager, and, once the desktop has given it the focus, focused on its
// first text field (text selected) or else its first control. For dialogs
// made outside this file; the ones above do it themselves.
void present (juce::TopLevelWindow& dialog, juce::Component* over);

// Shows a pop-up menu. `chosen` hears the id of the item picked (never 0)
// only after the menu has gone and the window under it has been drawn
// again, so the menu never stays over a dialog that the choice opens.
void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, juce::Component& window,
               std::function<void (int itemId)> chosen);
} // namespace zib::ui::dialogs
