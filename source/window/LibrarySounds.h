#pragma once

// The sounds of the library folder for "Random Fill", and the order in which
// a fill hands them to the pads. Message thread only.

#include <juce_core/juce_core.h>

#include <array>

namespace zib::velka
{
struct LibrarySounds
{
    static constexpr int kMaxSounds = 50000;
    static constexpr int kNumPads = 16;

    // Sample files under root, recursively and in walk order, hidden files
    // skipped; empty when root is no folder. Stops at limit files.
    static juce::Array<juce::File> list (const juce::File& root, int limit = kMaxSounds);

    // Shuffles the sounds (for k = n down to 2 exchange k - 1 with a random
    // index below k) and gives pad i the sound i mod n. Empty pads for no sounds.
    static std::array<juce::File, kNumPads> fillOrder (juce::Array<juce::File> sounds, juce::Random& random);
};
} // namespace zib::velka
