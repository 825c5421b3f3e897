#pragma once

// The sample browser of the Library tab: a folder tree under one root, walked
// folder by folder, searched by name, with a list of favourite sounds, a
// detail view of the selected sound, previews and drags onto pads. It plays
// nothing itself: previews, loads and preference changes leave through the
// std::function members the window sets. Message thread only, except
// decodeMono, which any thread may call; previews, the selected sound's
// detail view and row thumbnails are decoded on one worker thread (in that
// order) and handed back by asynchronous calls, so a slow file never holds
// the window up.

#include "ui/samples/SampleFile.h"
#include "ui/samples/SampleWave.h"
#include "ui/toolkit/WindowReturn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zib::ui
{
class RuledButton;

class SampleLibrary : public juce::Component,
                      public juce::ListBoxModel,
                      private juce::Timer
{
public:
    static const juce::String kFavorites; // "Favorites"

    // Walks and decodes stay within these, whatever the disk holds.
    static constexpr int kMaxSearchMatches = 50000;
    static constexpr int kMaxSearchFolders = 10000;
    static constexpr juce::int64 kMaxDecodeFrames = juce::int64 (1) << 24; // 64 MB of mono floats
    static constexpr int kThumbPeaks = 120;
    static constexpr double kThumbSeconds = 60.0;
    static constexpr double kDetailSeconds = 30.0;

    struct Entry
    {
        juce::File file;
        juce::String displayName;
        juce::String folderText;
        juce::String key;
    };

    struct Thumb
    {
        std::vector<float> peaks; // kThumbPeaks values 0..1, empty when decoding failed
        double seconds = 0.0;     // length of the decoded part, at most kThumbSeconds
    };

    SampleLibrary();
    ~SampleLibrary() override;

    // --- Owner's operations -------------------------------------------------
    void setRootFolder (const juce::File& folder);
    // Lists what the disk holds now (the open folder's sounds and folders,
    // the favourites, or a search walked afresh) and shows it when it
    // changed, the shown sound kept. The library does this itself whenever
    // it is shown and whenever the user comes back to its window.
    void refresh();
    const juce::File& rootFolder() const noexcept { return root_; }
    void openFolder (const juce::File& folder);
    void selectFile (const juce::File& file);
    void setFavorites (const juce::StringArray& keys);
    juce::StringArray favorites() const { return favourites_; }
    void setAutoPlay (bool on);
    bool autoPlay() const;
    juce::Button& autoPlayToggle() noexcept;
    void setPreviewVolumeDb (float dB);
    float previewVolumeDb() const noexcept { return previewDb_; }
    void setSelectedPadNumber (int pad);
    // The words shown in the waveform box when a preview ends unheard (see
    // previewHeard): the window's words for having no audio device.
    void setUnheardPreviewText (const juce::String& text) { unheardText_ = text; }
    // The owner could not start the preview it was just asked for (from
    // onPreview or onPreviewFromEnd): the following ends at once, the play
    // button goes back to "Play" and the waveform box shows why.
    void previewFailed (const juce::String& why);
    // The owner's decode of the preview it was just asked for: decode runs on
    // the worker, before any detail or thumbnail, and ready gets its result on
    // the message thread. A newer request, the preview's end or the library's
    // end stops the decode and drops its result. While it runs the preview is
    // followed as waiting: no stall or silence ends it, no position is drawn.
    using PreviewDecode = std::function<sample_file::Decoded (const std::function<bool()>& shouldStop)>;
    using PreviewReady = std::function<void (sample_file::Decoded)>;
    void decodePreview (PreviewDecode decode, PreviewReady ready);
    // Ends the preview, playing or still decoding, as the Stop button does.
    void stopPreview();
    // From decodePreview until its result is handed to ready or dropped.
    bool isPreviewDecoding() const noexcept { return previewReady_ != nullptr; }
    void setDragCardSize (int px);
    int dragCardSize() const noexcept { return dragCardSize_; }

    // --- What the views and the window read ---------------------------------
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    const juce::Array<juce::File>& subFolders() const noexcept { return subFolders_; }
    const juce::File& openFolderPath() const noexcept { return open_; }
    bool isFavoritesView() const noexcept { return favouritesView_; }
    const juce::String& shownKey() const noexcept { return shownKey_; }
    // True from a selection until its sound has been decoded (or refused).
    bool isDecodingShown() const noexcept { return shownPending_; }
    // The detail header's line about the shown sound: its folder, then its
    // rate, channels and whole length once decoded; empty without one.
    juce::String shownInfo() const;
    const juce::String& previewKey() const noexcept { return previewKey_; }
    bool canGoUp() const;
    void goUp();
    void openFavorites();
    juce::String lengthText (const juce::String& key) const;
    const Thumb* thumbFor (const juce::String& key) const;
    // The preview position to draw, 0..1, mirrored while playing from the
    // end; negative when nothing plays.
    float displayedPosition() const;
    // What the waveform box says in place of a preview that could not play,
    // or of the shown sound when it was refused; empty otherwise.
    const juce::String& previewNotice() const noexcept { return notice_; }
    // The waveform box's words for a sound that was refused, and why.
    static juce::String notLoadedNotice (const juce::File& file, const juce::String& reason);

    // Reads at most maxSeconds of the file from its start into one channel
    // (the channels averaged), through ui/samples/SampleFile.h. False when
    // the file is refused; never more than kMaxDecodeFrames frames.
    static bool decodeMono (const juce::File& file, std::vector<float>& frames, double& sampleRate,
                            double maxSeconds);
    // What decodeMono asks of the sample file reader.
    static sample_file::Request decodeRequest (double maxSeconds);
    // The 120 peaks and the length of a thumbnail, from decoded frames.
    static Thumb makeThumb (const std::vector<float>& frames, double sampleRate);
    // "" for 0 or less, "250 ms" below a second, "1.50 s" from a second up.
    static juce::String formatLength (double seconds);
    // The detail header's whole length: from a minute up in minutes and
    // seconds ("10:00.0"), below as formatLength. A sound longer than a pad
    // holds shows why a pad refuses it instead.
    static juce::String formatWholeLength (double seconds);

    // The volume bar's mapping between dB (-60..+6) and track position 0..1.
    static float volumeToPosition (float dB);
    static float positionToVolume (float position);

    // An audio file the library lists and the pads take; "._" resource forks are not.
    static bool isSampleFile (const juce::File& file);

    static void paintDragCard (juce::Graphics& g, const juce::String& name, const std::vector<float>& peaks,
                               juce::Rectangle<float> card);
    static juce::ScaledImage dragImage (const juce::String& name, const std::vector<float>& peaks, int cardSize,
                                        float scale);

    // --- Callbacks ----------------------------------------------------------
    std::function<float()> progressSource;
    // Whether the latest preview has reached the audio output. One that has
    // not after a moment (no audio callback runs) does not play: it is
    // stopped and the box says so. Unset: every preview counts as heard.
    std::function<bool()> previewHeard;
    std::function<void (const juce::File&)> onPreview;
    std::function<void (const juce::File&)> onPreviewFromEnd;
    std::function<void()> onStopPreview;
    std::function<void (float)> onPreviewVolume;
    std::function<void (const juce::File&)> onLoadToPad;
    std::function<void()> onChooseFolder;
    std::function<void (const juce::File&)> onFolderOpened;
    std::function<void (const juce::StringArray&)> onFavoritesChanged;

    // --- Component ----------------------------------------------------------
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void visibilityChanged() override;

    // --- ListBoxModel (the sound list) --------------------------------------
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // --- Children, reachable for the window's wiring and for tests -----------
    class FolderPane;
    class SoundList;
    class PlayButton;
    class VolumeBar;
    class ThumbWorker;

    FolderPane& folderPane() noexcept { return *folderPane_; }
    juce::TextEditor& searchField() noexcept { return search_; }
    juce::ListBox& soundList() noexcept;
    PlayButton& playButton() noexcept { return *playButton_; }
    VolumeBar& volumeBar() noexcept { return *volumeBar_; }
    juce::Button& loadButton() noexcept;
    juce::Button& changeFolderButton() noexcept;
    juce::Rectangle<int> waveformBox() const noexcept { return waveBox_; }
    juce::Rectangle<int> detailColumn() const noexcept { return detailColumn_; }
    juce::Rectangle<int> soundColumn() const noexcept { return soundColumn_; }
    juce::Rectangle<int> folderColumn() const noexcept { return folderColumn_; }

    // Column layout of one sound row w px wide (thumbnail slot empty when
    // there is no room for it).
    struct RowLayout
    {
        juce::Rectangle<int> star, name, thumb, length;
    };
    static RowLayout rowLayout (int width, int height);

private:
    friend class FolderPane;
    friend class SoundList;
    friend class ThumbWorker;

    // A rebuild: listFolder, then showListing.
    void rescan();
    // The entries and sub-folders of what is open, from the disk.
    void listFolder();
    // The views follow the entries, the selection kept by the shown key.
    void showListing();
    Entry entryFor (const juce::File& file) const;
    void keepSelection (const juce::String& key);
    void showEntry (int row, bool withPreview);
    void preview (const Entry& entry, bool fromEnd);
    void previewSelected (bool fromEnd);
    void stopPreviewFollowing();
    void endUnheardPreview();
    void toggleFavourite (int row);
    void requestThumb (const Entry& entry);
    void thumbReady (const juce::String& key, Thumb thumb);
    void previewDecoded (int generation, sample_file::Decoded decoded);
    void dropPreviewDecode();
    struct Detail
    {
        std::shared_ptr<const SampleWave> wave; // null when the file was refused
        double sampleRate = 0.0;
        int channels = 0;
        double seconds = 0.0;
        juce::String tooLong; // why a pad refuses the sound for its length; empty when it fits
        juce::String refusal; // why there is no wave; empty when there is one
    };
    void detailReady (const juce::String& key, Detail detail);
    void searchChanged();
    void clearSearchSilently();
    void styleSearch();
    void repaintRowsWithKey (const juce::String& key);
    int rowForKey (const juce::String& key) const;
    void timerCallback() override;

    juce::File root_;
    juce::File open_;
    bool favouritesView_ = false;
    std::vector<Entry> entries_;
    juce::Array<juce::File> subFolders_;
    juce::Array<juce::File> searchCache_;
    juce::String searchText_;
    juce::StringArray favourites_;
    std::map<juce::String, Thumb> thumbs_;
    std::set<juce::String> requested_;

    juce::String shownKey_;
    std::shared_ptr<const SampleWave> shownWave_;
    double shownSeconds_ = 0.0;
    juce::String shownTooLong_;
    double shownRate_ = 0.0;
    int shownChannels_ = 0;
    bool shownPending_ = false;

    juce::String previewKey_;
    PreviewReady previewReady_; // set while the owner's preview decodes
    bool previewFromEnd_ = false;
    bool clickFlag_ = false;
    bool programmaticSelection_ = false;
    int stallTicks_ = 0;
    int unheardTicks_ = 0;
    juce::String unheardText_;
    juce::String notice_;
    juce::String lastPreviewKey_;
    float previewDb_ = -6.0f;
    int selectedPad_ = 1;
    int dragCardSize_ = 86;

    juce::Rectangle<int> folderColumn_, soundColumn_, detailColumn_, header_, waveBox_, speakerBox_;

    std::unique_ptr<FolderPane> folderPane_;
    juce::TextEditor search_;
    std::unique_ptr<RuledButton> autoPlay_;
    std::unique_ptr<RuledButton> changeFolder_;
    std::unique_ptr<SoundList> list_;
    std::unique_ptr<PlayButton> playButton_;
    std::unique_ptr<VolumeBar> volumeBar_;
    std::unique_ptr<RuledButton> load_;
    std::unique_ptr<ThumbWorker> worker_;
    // Back in the window while the library shows: listed again.
    WindowReturn windowReturn_ { *this, [this] {
                                    if (isShowing())
                                        refresh();
                                } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleLibrary)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLibrary)
};

// The navigation column: "Up", the breadcrumb of the open folder and the
// folder list ("Favorites" first, then the sub-folders).
class SampleLibrary::FolderPane : public juce::Component, public juce::ListBoxModel
{
public:
    explicit FolderPane (SampleLibrary& owner);
    ~FolderPane() override;

    void refresh();
    // Rebuilds the crumbs for the current folder, view and width.
    void layoutCrumbs();
    const juce::StringArray& crumbTexts() const noexcept { return crumbTexts_; }
    const juce::Array<juce::File>& crumbFolders() const noexcept { return crumbFolders_; }
    const std::vector<juce::Rectangle<float>>& crumbRects() const noexcept { return crumbRects_; }
    juce::Button& upButton() noexcept;
    juce::ListBox& folderList() noexcept { return list_; }

    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void returnKeyPressed (int lastRowSelected) override;

private:
    void openRowLater (int row);
    void openRow (int row);

    SampleLibrary& owner_;
    std::unique_ptr<RuledButton> up_;
    juce::ListBox list_;
    juce::Rectangle<int> crumbArea_;
    juce::StringArray crumbTexts_;
    juce::Array<juce::File> crumbFolders_;
    std::vector<juce::Rectangle<float>> crumbRects_;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FolderPane)
};

class SampleLibrary::SoundList : public juce::ListBox
{
public:
    explicit SoundList (SampleLibrary& owner);
    // Backspace goes up a folder (the browser's key), not to the list.
    bool keyPressed (const juce::KeyPress& key) override;
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

private:
    SampleLibrary& owner_;
};

class SampleLibrary::PlayButton : public juce::Button
{
public:
    PlayButton();
    void setPlaying (bool playing);
    bool isPlaying() const noexcept { return playing_; }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool playing_ = false;
};

class SampleLibrary::VolumeBar : public juce::Component
{
public:
    VolumeBar();

    std::function<void (float)> onChange;

    float value() const noexcept { return dB_; }
    void setValue (float dB); // no callback
    // The x of a value on the track, in the bar's coordinates.
    float xForValue (float dB) const;
    static juce::String valueText (float dB);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::Rectangle<float> track() const;
    void setFromX (float x);
    void change (float dB);

    float dB_ = -6.0f;
};

// Decodes thumbnails newest-first on one low-priority thread; results go back
// to the browser by asynchronous calls that check it still exists. Stopping
// asks the thread to exit and waits for it: a decode is cut short between
// chunks, so the thread is always joined, never killed.
class SampleLibrary::ThumbWorker : private juce::Thread
{
public:
    explicit ThumbWorker (SampleLibrary& owner);
    ~ThumbWorker() override;

    void ask (const juce::File& file, const juce::String& key);
    // The selected sound's detail, before any thumbnail; a newer request
    // replaces one waiting and stops one being decoded.
    void askDetail (const juce::File& file, const juce::String& key);
    void clear();
    int pendingJobs() const;
    // A preview's decode, before anything else. A newer request, or
    // cancelPreview, replaces one waiting and stops one being decoded.
    void askPreview (PreviewDecode decode);
    void cancelPreview();
    bool isLatestPreview (int generation) const noexcept
    {
        return previewGeneration_.load (std::memory_order_acquire) == generation;
    }

    // The decoder, cut short when shouldStop turns true.
    static bool decode (const juce::File& file, std::vector<float>& frames, double& rate, double maxSeconds,
                        const std::function<bool()>& shouldStop);

private:
    struct Job
    {
        juce::File file;
        juce::String key;
    };

    void run() override;
    void decodeThumb (const Job& job);
    void decodeDetail (const Job& job, int generation);
    void decodePreview (const PreviewDecode& decode, int generation);
    void wake();

    juce::WeakReference<SampleLibrary> owner_;
    juce::CriticalSection lock_;
    std::deque<Job> jobs_;
    std::optional<Job> detail_;
    // Bumped by every askDetail: a decode of an older selection stops.
    std::atomic<int> detailGeneration_ { 0 };
    PreviewDecode preview_; // waiting; empty when none
    // Bumped by every askPreview and cancelPreview: an older decode stops.
    std::atomic<int> previewGeneration_ { 0 };
};
} // namespace zib::ui
