#pragma once

// The sample library's preferences in "library.json": the chosen library
// folder, the favourites in the order they were added, automatic preview, the
// folder last opened and the preview volume. Readers never reject a file: a
// missing key keeps its default, an out-of-range volume is limited.
// Message thread only.

#include <juce_core/juce_core.h>

namespace zib::velka
{
struct LibraryPrefs
{
    static constexpr float kMinVolumeDb = -60.0f;
    static constexpr float kMaxVolumeDb = 6.0f;
    static constexpr float kDefaultVolumeDb = -6.0f;

    juce::String folder;     // full path, empty for none
    juce::StringArray favorites;
    bool autoPlay = true;
    float volumeDb = kDefaultVolumeDb;
    juce::String openFolder; // full path, empty for none

    // ZIB/Velka/library.json under the user's application data folder.
    static juce::File defaultFile();

    // Reads the file into this record. A file that holds no object empties
    // folder and favourites, turns automatic preview on and sets -6 dB; the
    // open folder changes only for an absolute path in the file.
    void load (const juce::File& file);
    void read (const juce::var& json);
    // Creates the folder when missing; false when the file could not be written
    // (the earlier file stays).
    bool save (const juce::File& file) const;
    juce::String toJson() const;

    // Preview player gain: 0 at -60 dB and below (or for a value that is no
    // number), else the linear gain of the limited volume.
    static float previewGain (float db) noexcept;
    static float limitVolume (double db) noexcept;
};
} // namespace zib::velka
