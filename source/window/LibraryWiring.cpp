/*
 * Connects the sample library with the engine that plays previews and with the preferences file.
 * hook installs the callbacks, loadLibraryPrefs fills the library from the file, and
 * syncLibraryRoot picks its root folder. From then on the library holds the live favourites,
 * automatic preview and volume, while prefs_ supplies the two folders; each save joins both. A
 * preview runs from preview through the library's decodePreview to play, which starts the engine
 * or reports the refusal.
 */
#include "window/LibraryWiring.h"

#include <algorithm>

namespace zib::velka
{
LibraryWiring::LibraryWiring (DrumEngine& engine, zib::ui::SampleLibrary& library, juce::File prefsFile)
    : engine_ (engine), library_ (library), file_ (std::move (prefsFile))
{
}

LibraryWiring::~LibraryWiring()
{
    // preview hands the library a completion callback that captures this, so a decode still under
    // way must not finish into a destroyed object.
    if (library_.isPreviewDecoding())
        library_.previewFailed ({});
}

void LibraryWiring::hook (std::function<void (const juce::File&)> loadToPad, std::function<void()> chooseFolder)
{
    library_.progressSource = [this] { return engine_.previewProgress(); };
    library_.previewHeard = [this] { return ! engine_.previewWaitingForAudio(); };
    library_.onPreview = [this] (const juce::File& file) { preview (file, false); };
    library_.onPreviewFromEnd = [this] (const juce::File& file) { preview (file, true); };
    library_.onStopPreview = [this] { engine_.stopPreview(); };
    // The save reads the volume back from the library, not from db, so the library must hold the
    // new volume before it calls this.
    library_.onPreviewVolume = [this] (float db) {
        engine_.setPreviewVolume (LibraryPrefs::previewGain (db));
        saveLibraryPrefs();
    };
    library_.onLoadToPad = std::move (loadToPad);
    library_.onChooseFolder = std::move (chooseFolder);
    library_.onFolderOpened = [this] (const juce::File& folder) {
        prefs_.openFolder = folder.getFullPathName();
        saveLibraryPrefs();
    };
    library_.onFavoritesChanged = [this] (const juce::StringArray&) { saveLibraryPrefs(); };
}

void LibraryWiring::loadLibraryPrefs()
{
    prefs_.load (file_);
    library_.setFavorites (prefs_.favorites);
    library_.setAutoPlay (prefs_.autoPlay);
    library_.setPreviewVolumeDb (prefs_.volumeDb);
    engine_.setPreviewVolume (LibraryPrefs::previewGain (library_.previewVolumeDb()));

    // One extra step after the toggle's own handling.
    auto& toggle = library_.autoPlayToggle();
    // The capture moves the old handler out before the new one is assigned in its place. Each call
    // of this method wraps the handler once more, so a second call would make every click save
    // twice.
    toggle.onClick = [this, own = std::move (toggle.onClick)] {
        if (own)
            own();
        saveLibraryPrefs();
    };
}

void LibraryWiring::saveLibraryPrefs()
{
    auto current = prefs_;
    current.favorites = library_.favorites();
    current.autoPlay = library_.autoPlay();
    current.volumeDb = library_.previewVolumeDb();
    current.save (file_); // a failed write keeps the earlier file
}

void LibraryWiring::syncLibraryRoot (const juce::File& workspace)
{
    // A chosen folder that is missing, say on an unplugged drive, falls back to the workspace;
    // prefs_.folder keeps the choice, so a later call can return to it.
    const juce::File chosen (prefs_.folder.isNotEmpty() ? juce::File (prefs_.folder) : juce::File());
    const auto root = chosen.isDirectory() ? chosen : workspace;
    if (root == library_.rootFolder())
        return;
    library_.setRootFolder (root);
    if (prefs_.openFolder.isNotEmpty())
    {
        const juce::File open (prefs_.openFolder);
        // The remembered folder may lie outside the new root, and is then left unopened.
        if (open.isDirectory() && open.isAChildOf (root))
            library_.openFolder (open);
    }
}

void LibraryWiring::setLibraryFolder (const juce::File& folder, const juce::File& workspace)
{
    // Set before the sync, which reads it from prefs_.
    prefs_.folder = folder.getFullPathName();
    syncLibraryRoot (workspace);
    saveLibraryPrefs();
}

zib::ui::sample_file::Decoded LibraryWiring::decodePreview (const juce::File& file, bool fromEnd,
                                                           const std::function<bool()>& shouldStop)
{
    auto request = zib::ui::SampleLibrary::decodeRequest (kPreviewSeconds);
    request.shouldStop = shouldStop;
    auto decoded = zib::ui::sample_file::decode (file, request);
    // A file that decodes to nothing is turned into a refusal, so callers have a single failure
    // case to handle.
    if (decoded.ok() && decoded.samples.empty())
        decoded.refusal = "no sound in the file";
    if (! decoded.ok())
        decoded.samples.clear();
    else if (fromEnd)
        std::reverse (decoded.samples.begin(), decoded.samples.end());
    return decoded;
}

std::vector<float> LibraryWiring::previewFrames (const juce::File& file, bool fromEnd, double& sampleRate)
{
    auto decoded = decodePreview (file, fromEnd);
    // On a refusal sampleRate stays as the caller set it and the returned frames are empty.
    if (decoded.ok())
        sampleRate = decoded.sampleRate;
    return std::move (decoded.samples);
}

void LibraryWiring::preview (const juce::File& file, bool fromEnd)
{
    // The earlier sound ends now, not when this one is ready.
    engine_.stopPreview();
    // The decoding lambda holds only copies and calls a static function, so it touches no member
    // of this object; only the completion uses this.
    library_.decodePreview ([file, fromEnd] (const std::function<bool()>& shouldStop)
                            { return decodePreview (file, fromEnd, shouldStop); },
                            [this, file] (zib::ui::sample_file::Decoded decoded) { play (file, std::move (decoded)); });
}

bool LibraryWiring::play (const juce::File& file, zib::ui::sample_file::Decoded decoded)
{
    if (! decoded.ok())
    {
        // Nothing may play on, or be followed, under the refused file's row.
        engine_.stopPreview();
        library_.previewFailed (zib::ui::SampleLibrary::notLoadedNotice (file, decoded.refusal));
        return false;
    }
    engine_.playPreview (std::move (decoded.samples), static_cast<float> (decoded.sampleRate));
    return true;
}
} // namespace zib::velka
