#pragma once

// What a rescan of the workspace (the drum pack folder) decides, without the
// window: which sound files it holds, in the order they go onto the pads (the
// pack's default kit first), and which kit file is the pack's default kit.
// Plain functions of the file system; message thread in practice.

#include <juce_core/juce_core.h>

#include <array>

namespace zib::velka
{
class WorkspaceRescan
{
public:
    static constexpr int kPadCount = 16;

    // The pad order of the pack's default kit, by sound name.
    static const std::array<const char*, kPadCount>& defaultKitOrder();
    // The kit file a rescan applies, by name without extension.
    static constexpr const char* kDefaultKitName = "Roduvod Ozuvur";

    // A WAV file (extension in any letter case) that is not a "._" file.
    static bool isWorkspaceSound (const juce::File& file);

    // Every WAV file below the workspace (no "._" files; regular files only,
    // never a FIFO or a device, which a load would block on), links followed
    // without walking a cycle twice, sorted by file name in plain character order, then with
    // the default kit's sounds that lie directly in the workspace moved to the
    // front in kit order; when none of them is there, the first sound whose
    // name holds "kick" goes first. Empty when the folder does not exist.
    static juce::Array<juce::File> listSounds (const juce::File& workspace);

    // The order rule alone, on a list already sorted by file name.
    static void applyKitOrder (juce::Array<juce::File>& sounds, const juce::File& workspace);

    // One file per pad: the first sixteen sounds, then empty files.
    static std::array<juce::File, kPadCount> padFiles (const juce::Array<juce::File>& sounds);

    // Index of the first kit file named like the default kit, -1 when none.
    static int defaultKitIndex (const juce::Array<juce::File>& kitFiles);
};
} // namespace zib::velka
