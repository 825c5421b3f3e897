#pragma once

// Where the drum packs are looked for: the folder VELKA_PACK_DIR names
// (relative to the working directory) and the default folders under the
// user's Music folder. Any thread; reads the environment and the disk.

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace zib::velka
{
// The folder VELKA_PACK_DIR names, or nothing when it is unset or empty.
std::optional<juce::File> packFolderFromEnvironment();

// Music/ZIB/Mossbank 1, Music/ZIB/ZIB Sample Pack 1, Music/ZIB Drum Packs.
std::array<juce::File, 3> defaultPackFolders();

// The drum pack folder the window offers as its first workspace: the value of
// VELKA_PACK_DIR when set (existing or not), else the first existing default
// folder, else the first default.
juce::File defaultPackDir();
} // namespace zib::velka
