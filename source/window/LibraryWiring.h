#pragma once

// Connects the sample browser to the engine's preview player, to the pads and
// to "library.json": previews of at most 30 seconds (the channels averaged,
// backwards from the decoded end on request), the preview volume, the library
// root and the folder last opened. Message thread only; previews decode on
// the browser's worker.

#include "dsp/engine/DrumEngine.h"
#include "ui/samples/SampleLibrary.h"
#include "window/LibraryPrefs.h"

#include <functional>

namespace zib::velka
{
class LibraryWiring
{
public:
    static constexpr double kPreviewSeconds = 30.0;

    // prefsFile: where the preferences live (LibraryPrefs::defaultFile in the window).
    LibraryWiring (DrumEngine& engine, zib::ui::SampleLibrary& library, juce::File prefsFile);
    // Drops a preview still decoding: its result would come back to no one.
    ~LibraryWiring();

    // Sets the browser's callbacks. loadToPad gets "Load to Pad" files,
    // chooseFolder the browser's folder request.
    void hook (std::function<void (const juce::File&)> loadToPad, std::function<void()> chooseFolder);

    // Reads the file into the browser and the engine's preview volume.
    void loadLibraryPrefs();
    void saveLibraryPrefs();

    // The root in use: the chosen library folder when it exists, else the
    // workspace. Rebuilds the browser only when the root changes, and then
    // opens the remembered folder when it lies inside the root.
    void syncLibraryRoot (const juce::File& workspace);
    // A folder the user chose as library root.
    void setLibraryFolder (const juce::File& folder, const juce::File& workspace);

    // Stops any earlier preview and decodes this one on the browser's worker
    // (a newer preview supersedes it); play gets the result.
    void preview (const juce::File& file, bool fromEnd);
    // Plays a decoded preview. A file that did not decode plays nothing; the
    // browser ends its following at once and shows the file's name and why
    // (previewFailed). False then.
    bool play (const juce::File& file, zib::ui::sample_file::Decoded decoded);
    // What a preview plays: at most 30 seconds from the start, reversed from
    // the decoded end on request. Empty when the file does not decode.
    static std::vector<float> previewFrames (const juce::File& file, bool fromEnd, double& sampleRate);
    // previewFrames with the reader's reason when nothing is decoded; cut
    // short (and refused) when shouldStop turns true.
    static zib::ui::sample_file::Decoded decodePreview (const juce::File& file, bool fromEnd,
                                                        const std::function<bool()>& shouldStop = {});

    const juce::String& libraryFolder() const noexcept { return prefs_.folder; }
    const juce::String& libraryOpenFolder() const noexcept { return prefs_.openFolder; }
    const juce::File& prefsFile() const noexcept { return file_; }

private:
    DrumEngine& engine_;
    zib::ui::SampleLibrary& library_;
    juce::File file_;
    LibraryPrefs prefs_; // folder and open folder; the rest lives in the browser
};
} // namespace zib::velka
