#pragma once

// JUCE's own dialogs (its file chooser, used when no desktop chooser is
// installed, and its alert windows) in the theme's colours and over the
// editor, not white on white or at a corner of the screen. Message thread only.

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
// Launches a chooser made by makeChooser and centres its dialog on `over`.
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
} // namespace zib::ui::dialogs
