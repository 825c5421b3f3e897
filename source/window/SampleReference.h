#pragma once

// How projects, kits and the plug-in state name a pad's sample. A file inside
// the workspace is named by its path relative to the workspace (forward
// slashes) - but only while the workspace is the folder the processor resolves
// relative names against when it restores a host session; otherwise a relative
// name would come back as a missing sample, so the full path is written.
// Message thread only.

#include <juce_core/juce_core.h>

namespace zib::velka
{
class SampleReference
{
public:
    // workspace: the folder relative names are written against and read back
    // from in the window. restoreFolder: the folder the processor resolves
    // relative names against without a window. sounds: the workspace's sample
    // files in walk order, searched by file name for names that do not resolve.
    SampleReference (juce::File workspace, juce::File restoreFolder, juce::Array<juce::File> sounds = {});

    juce::String referenceFor (const juce::File& file) const;
    juce::File resolve (const juce::String& reference) const;

    const juce::File& workspace() const noexcept { return workspace_; }

private:
    juce::File workspace_;
    juce::File restoreFolder_;
    juce::Array<juce::File> sounds_;
};
} // namespace zib::velka
