#pragma once

// What a rescan of the workspace puts on the pads, as a value: the first
// sixteen sounds in pad order and the workspace's default kit. The window's
// rescan and a new instance's start-up put the same on the pads.
// Message thread (it reads the file system and applies through the window's
// or the processor's kit actions).

#include "window/KitDocument.h"
#include "window/KitLoadReport.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zib::velka
{
struct WorkspacePads
{
    static constexpr int kPads = KitBench::kPads;

    std::array<juce::File, kPads> files; // an empty file: the pad is emptied
    juce::var kit;                       // the default kit; void when none reads as a kit
    int kitIndex = -1;                   // its place in the workspace's kit list, -1 when there is none

    // From the workspace's sounds (in pad order) and its kit list.
    static WorkspacePads of (const juce::Array<juce::File>& sounds, const juce::Array<juce::File>& kitFiles);
    // Lists both itself.
    static WorkspacePads of (const juce::File& workspace);

    // Every pad's sample as the pads end up with it (the kit's cell where the
    // kit has one), each resolved to an existing file; pads left empty are not listed.
    std::vector<PadFile> wanted (const KitActions& actions) const;

    // The pads' files and the kit's cells, rhythm and mixer.
    KitLoadReport apply (KitBench& bench, DrumEngine& engine, KitActions& loads) const;
};
} // namespace zib::velka
