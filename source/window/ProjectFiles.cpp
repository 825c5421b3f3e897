/*
 * Builds and reads back saved documents around the model's preset text. buildState and applyModel
 * agree on the key "model", and rhythmText supplies the same text to projects and rhythm files.
 */
#include "window/ProjectFiles.h"

#include "core/PresetDocument.h"

namespace zib::velka::project_files
{
juce::var buildState (const Model& model, const juce::var& kit)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("model", rhythmText (model));
    // A kit that is no object adds nothing; a kit key named "model" would replace the text set
    // above.
    if (auto* k = kit.getDynamicObject())
        for (const auto& p : k->getProperties())
            root->setProperty (p.name, p.value);
    return juce::var (root);
}

bool applyModel (Model& model, const juce::var& doc)
{
    const auto text = doc.getProperty ("model", juce::var());
    if (! text.isString())
        return false;
    return restorePresetText (model, text.toString().toStdString()).ok;
}

juce::String rhythmText (const Model& model)
{
    const auto text = savePresetText (model);
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

bool loadRhythmFile (Model& model, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;
    return loadPresetText (model, file.loadFileAsString().toStdString()).ok;
}
} // namespace zib::velka::project_files
