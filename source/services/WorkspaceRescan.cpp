#include "services/WorkspaceRescan.h"

#include "ui/samples/SampleFile.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace zib::velka
{
const std::array<const char*, WorkspaceRescan::kPadCount>& WorkspaceRescan::defaultKitOrder()
{
    static const std::array<const char*, kPadCount> kDefaultKit {
        "808 Kick",     "Trap Snare",       "Trap Clap",     "HiHat Tight 1",    "HiHat Real Open 1", "Snare Dirty Stick",
        "Bit Snare",    "Floor Tom",        "High Tom",      "Dirty Kick",       "Glass Wood Block",  "Tambourine Close",
        "HiHat Clean 1", "Warm Cowbell",    "Brushes",       "Hard Flam"
    };
    return kDefaultKit;
}

bool WorkspaceRescan::isWorkspaceSound (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".wav") && ! file.getFileName().startsWith ("._");
}

juce::Array<juce::File> WorkspaceRescan::listSounds (const juce::File& workspace)
{
    juce::Array<juce::File> sounds;
    if (! workspace.isDirectory())
        return sounds;

    // The user chose this folder, so links in it are followed; a downloaded
    // pack never brings links along (its installer refuses them). Each real
    // folder is walked once, known by its device and inode, so no spelling of
    // a link back up the tree can loop or list a sound twice.
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<juce::File> toWalk { workspace };
    while (! toWalk.empty())
    {
        const auto folder = toWalk.back();
        toWalk.pop_back();
        struct stat info {};
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode)
            || ! walked.insert ({ info.st_dev, info.st_ino }).second)
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::yes))
        {
            const auto& file = entry.getFile();
            if (entry.isDirectory())
                toWalk.push_back (file);
            else if (isWorkspaceSound (file) && zib::ui::sample_file::isRegularFile (file))
                sounds.add (file);
        }
    }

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
