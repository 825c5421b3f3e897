#include "services/WorkspaceRescan.h"

#include "services/SamplePack.h"

#include <algorithm>
#include <sys/stat.h>

namespace zib::velka
{
namespace
{
bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

const std::array<const char*, WorkspaceRescan::kPadCount>& WorkspaceRescan::defaultKitOrder()
{
    static const std::array<const char*, kPadCount> kDefaultKit {
        "808 Kick",     "Trap Snare",       "Trap Clap",     "HiHat Tight 1",    "HiHat Real Open 1", "Snare Dirty Stick",
        "Bit Snare",    "Floor Tom",        "High Tom",      "Dirty Kick",       "Glass Wood Block",  "Tambourine Close",
        "HiHat Clean 1", "Warm Cowbell",    "Brushes",       "Hard Flam"
    };
    return kDefaultKit;
}

juce::Array<juce::File> WorkspaceRescan::listSounds (const juce::File& workspace)
{
    juce::Array<juce::File> sounds;
    if (! workspace.isDirectory())
        return sounds;

    // Links are not followed: a pack must not pull in files from elsewhere.
    for (const auto& entry : juce::RangedDirectoryIterator (workspace, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        if (isPackSound (entry.getFile()) && ! isLink (entry.getFile()))
            sounds.add (entry.getFile());

    // Plain character order of the names; equal names in different folders
    // by path, so the order never depends on the walk.
    std::sort (sounds.begin(), sounds.end(), [] (const juce::File& a, const juce::File& b) {
        const auto byName = a.getFileName().compare (b.getFileName());
        return byName != 0 ? byName < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
    applyKitOrder (sounds, workspace);
    return sounds;
}

void WorkspaceRescan::applyKitOrder (juce::Array<juce::File>& sounds, const juce::File& workspace)
{
    int next = 0;
    for (const auto* name : defaultKitOrder())
    {
        for (int i = next; i < sounds.size(); ++i)
        {
            const auto& file = sounds.getReference (i);
            if (file.getParentDirectory() == workspace && file.getFileNameWithoutExtension() == name)
            {
                sounds.move (i, next++);
                break;
            }
        }
    }
    if (next > 0)
        return;

    for (int i = 0; i < sounds.size(); ++i)
    {
        if (sounds.getReference (i).getFileNameWithoutExtension().toLowerCase().contains ("kick"))
        {
            sounds.move (i, 0);
            return;
        }
    }
}

std::array<juce::File, WorkspaceRescan::kPadCount> WorkspaceRescan::padFiles (const juce::Array<juce::File>& sounds)
{
    std::array<juce::File, kPadCount> pads;
    for (int pad = 0; pad < kPadCount && pad < sounds.size(); ++pad)
        pads[static_cast<size_t> (pad)] = sounds.getReference (pad);
    return pads;
}

int WorkspaceRescan::defaultKitIndex (const juce::Array<juce::File>& kitFiles)
{
    for (int i = 0; i < kitFiles.size(); ++i)
        if (kitFiles.getReference (i).getFileNameWithoutExtension() == kDefaultKitName)
            return i;
    return -1;
}
} // namespace zib::velka
