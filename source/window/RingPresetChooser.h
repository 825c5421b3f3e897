#pragma once

// The header's ring-preset chooser: five built-ins, then the workspace's
// ".zrings" files; previous and next step through it, Save writes the rings
// as a preset file and Load reads any. The window owns the chooser and hears
// every change of the model through onModelChanged (resynchronise, publish,
// status). Message thread only.

#include "window/RingPresetFile.h"
#include "window/SavedFiles.h"

namespace zib::velka
{
class RingPresetChooser
{
public:
    RingPresetChooser (juce::ComboBox& chooser, Model& model);

    std::function<void()> onModelChanged;
    // After a save: the status line.
    std::function<void()> onSaved;

    // The built-ins and the folder's preset files; selects the model's name.
    void refresh (const juce::File& workspace);
    // The folder's preset files listed again (files added or removed
    // meanwhile); when they changed, the chooser is filled again and keeps
    // showing the item it showed. Nothing is notified.
    void relist (const juce::File& workspace);
    void sync();
    // After the model's rings were put back (undo, redo): selects, without
    // notification, the item whose preset gives exactly those rings: the
    // one shown when it still does, else the first built-in or file that
    // does; sync() when none does.
    void showRestored();
    // The chooser's change (a user choice or previous/next).
    void chooserChanged();
    void step (int delta);

    void save (FileDialogs& dialogs, const juce::File& workspace);
    void load (FileDialogs& dialogs, const juce::File& workspace);
    // A parsed file; anything that is no object is ignored.
    void applyFile (const juce::File& file);

    const juce::Array<juce::File>& presetFiles() const noexcept { return files; }

private:
    juce::ComboBox& chooser;
    Model& model;
    juce::Array<juce::File> files;
    juce::File folder;
};
} // namespace zib::velka
