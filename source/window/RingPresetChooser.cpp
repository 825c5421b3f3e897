/*
 * Keeps a combo box of ring presets and a model in step. Files are matched to chooser ids by
 * position, so the file list and the box's items are replaced together. A pick arrives at
 * chooserChanged(), which changes the model and then calls onModelChanged; relist(), sync() and
 * showRestored() move only the selection, without notification. The model and the box are held by
 * reference and must outlive this object.
 */
#include "window/RingPresetChooser.h"

namespace zib::velka
{
RingPresetChooser::RingPresetChooser (juce::ComboBox& c, Model& m) : chooser (c), model (m)
{
    // The file list is still empty here, so only the built-ins appear until a folder is listed.
    ring_presets::fillChooser (chooser, files, model);
}

void RingPresetChooser::refresh (const juce::File& workspace)
{
    folder = workspace;
    files = saved_files::listDocuments (workspace, ring_presets::kExtension);
    ring_presets::fillChooser (chooser, files, model);
}

void RingPresetChooser::relist (const juce::File& workspace)
{
    folder = workspace;
    auto listed = saved_files::listDocuments (folder, ring_presets::kExtension);
    if (listed == files)
        return;
    // Both values must be read before the list is moved and the box refilled. For a built-in the
    // index is negative, and juce::Array then gives an empty File, which matches no listed file. A
    // file shown with id 8 (index 2) moves to id 9 when one new file sorts ahead of it.
    const int shownId = chooser.getSelectedId();
    const auto shownFile = files[shownId - ring_presets::kFirstFileId];
    files = std::move (listed);
    ring_presets::fillChooser (chooser, files, model);
    if (shownId >= 1 && shownId <= ring_presets::kBuiltInCount)
        chooser.setSelectedId (shownId, juce::dontSendNotification);
    else if (files.contains (shownFile))
        chooser.setSelectedId (ring_presets::kFirstFileId + files.indexOf (shownFile), juce::dontSendNotification);
}

void RingPresetChooser::sync()
{
    chooser.setSelectedId (ring_presets::syncedId (model), juce::dontSendNotification);
}

void RingPresetChooser::showRestored()
{
    const auto target = saved_files::jsonLine (ring_presets::buildState (model));
    // Tries a preset on a copy of the model and compares JSON text, so the name and the anchor
    // must match as well as the rings.
    const auto gives = [this, &target] (int id) {
        Model applied = model;
        const int file = id - ring_presets::kFirstFileId;
        if (id >= 1 && id <= ring_presets::kBuiltInCount)
            ring_presets::applyBuiltIn (applied, id - 1);
        else if (file >= 0 && file < files.size())
        {
            // A file that does not parse leaves the copy equal to the model; without this exit it
            // would pass as a match.
            if (! ring_presets::applyState (applied, saved_files::parseSavedJson (files[file])))
                return false;
        }
        else
            return false;
        return saved_files::jsonLine (ring_presets::buildState (applied)) == target;
    };

    if (gives (chooser.getSelectedId()))
        return;
    for (int id = 1; id < ring_presets::kFirstFileId + files.size(); ++id)
        if (gives (id))
        {
            chooser.setSelectedId (id, juce::dontSendNotification);
            return;
        }
    sync();
}

void RingPresetChooser::chooserChanged()
{
    const int id = chooser.getSelectedId();
    if (id >= 1 && id <= ring_presets::kBuiltInCount)
    {
        ring_presets::applyBuiltIn (model, id - 1);
        if (onModelChanged)
            onModelChanged();
        return;
    }
    // Id 7 gives file index 1; id 0 (nothing selected) gives -6 and changes nothing.
    const int index = id - ring_presets::kFirstFileId;
    if (index >= 0 && index < files.size())
        applyFile (files[index]);
}

void RingPresetChooser::step (int delta)
{
    // Moves only the selection; the synchronous notification lets the box's listeners react before
    // this returns.
    const int index = saved_files::stepIndex (chooser.getNumItems(), chooser.getSelectedItemIndex(), delta);
    if (index >= 0)
        chooser.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void RingPresetChooser::applyFile (const juce::File& file)
{
    // The chooser keeps showing what it shows: a file's name is no built-in.
    if (ring_presets::applyState (model, saved_files::parseSavedJson (file)) && onModelChanged)
        onModelChanged();
}

void RingPresetChooser::save (FileDialogs& dialogs, const juce::File& workspace)
{
    // The text is built when the file is written, not when the dialog opens, so it holds the model
    // as it is then.
    saved_files::saveDocument (dialogs, "Save rings preset", ring_presets::kExtension, workspace,
                               [this] { return saved_files::jsonLine (ring_presets::buildState (model)); },
                               [this, workspace] (const juce::File&, bool)
                               {
                                   refresh (workspace);
                                   if (onSaved)
                                       onSaved();
                               });
}

void RingPresetChooser::load (FileDialogs& dialogs, const juce::File& workspace)
{
    dialogs.chooseOpenFile ("Load rings preset", workspace, "*." + juce::String (ring_presets::kExtension),
                            [this] (juce::File file)
                            {
                                if (file != juce::File())
                                    applyFile (file);
                            });
}
} // namespace zib::velka
