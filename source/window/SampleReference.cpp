/*
 * Turns a sample file into the text stored for it and back. Relative names are tried in the
 * workspace first, then matched by bare file name against the known sounds.
 */
#include "window/SampleReference.h"

namespace zib::velka
{
SampleReference::SampleReference (juce::File workspace, juce::File restoreFolder, juce::Array<juce::File> sounds)
    : workspace_ (std::move (workspace)), restoreFolder_ (std::move (restoreFolder)), sounds_ (std::move (sounds))
{
}

juce::String SampleReference::referenceFor (const juce::File& file) const
{
    if (file == juce::File())
        return {};
    const bool relativeRestores = workspace_.isDirectory() && workspace_ == restoreFolder_;
    if (relativeRestores && file.isAChildOf (workspace_))
        return file.getRelativePathFrom (workspace_).replaceCharacter ('\\', '/');
    return file.getFullPathName();
}

juce::File SampleReference::resolve (const juce::String& reference) const
{
    if (reference.isEmpty())
        return {};
    // Returned whether or not the file exists; the search by name below serves relative references
    // only.
    if (juce::File::isAbsolutePath (reference))
        return juce::File (reference);

    if (workspace_.isDirectory())
    {
        const auto child = workspace_.getChildFile (reference);
        if (child.existsAsFile())
            return child;
    }

    // "drums/kick.wav" is looked up as "kick.wav", case-sensitively; the first match in list order
    // wins.
    const auto name = reference.fromLastOccurrenceOf ("/", false, false);
    for (const auto& sound : sounds_)
        if (sound.getFileName() == name)
            return sound;
    return {};
}
} // namespace zib::velka
