#pragma once

// A private folder for one test, removed with everything in it.
//
// Test processes run in parallel, so the name carries a fresh UUID: a "next
// free name" (File::getNonexistentChildFile) can be picked by two processes
// at once, and the first to finish would delete the other's files.

#include <juce_core/juce_core.h>

namespace zib::test
{
class ScratchFolder
{
public:
    // parent defaults to the temporary folder.
    explicit ScratchFolder (const juce::String& prefix = "velka-test", const juce::File& parent = {})
        : folder_ ((parent == juce::File() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : parent)
                       .getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        folder_.createDirectory();
    }
    ~ScratchFolder() { folder_.deleteRecursively (false); }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    const juce::File& folder() const noexcept { return folder_; }
    juce::File file (const juce::String& relative) const { return folder_.getChildFile (relative); }

private:
    juce::File folder_;
};
} // namespace zib::test
