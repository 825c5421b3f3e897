// The sample browser's model: folders, entries, search, favourites, the shown
// sound and the following of previews.

#include "ui/samples/SampleLibrary.h"

#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/Trace.h"


#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace
{
// The timer's rate gives the two tick limits below their length: 15 ticks at 30 Hz are half a
// second. Changing it stretches or shrinks both.
constexpr int kPreviewHz = 30;
constexpr int kStallTicksToStop = 3; // the fourth tick without progress ends the following
// Half a second without the audio thread taking the preview: no callback
// runs (an audio block is a few milliseconds, a tenth of a second at most).
constexpr int kUnheardTicksToStop = 15;
// In pixels from the row's left edge: a click at x 23 still hits the star, one at x 24 the rest of
// the row.
constexpr int kStarHitWidth = 23;
constexpr const char* kSampleExtensions = "wav;aif;aiff;flac;ogg;mp3";

bool isFolderInside (const juce::File& folder, const juce::File& root)
{
    // isAChildOf is false for the folder itself, so the root needs the equality test to count as
    // inside.
    return folder == root || folder.isAChildOf (root);
}

// Numbers inside names compare by value and case is ignored, so "Kick 2" comes before "Kick 10".
int naturalCompare (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false);
}

// Every sound file in the folder and below, links followed but each real
// folder visited once, so a link back up the tree cannot loop; the walk stops
// at the match and folder limits.
juce::Array<juce::File> walkForSounds (const juce::File& top)
{
    namespace fs = std::filesystem;
    juce::Array<juce::File> found;
    std::unordered_set<std::string> visited;
    // Used as a stack, so the walk goes deep into one branch before it takes the next.
    std::vector<fs::path> pending { fs::path (top.getFullPathName().toStdString()) };
    int folders = 0;
    while (! pending.empty() && found.size() < zib::ui::SampleLibrary::kMaxSearchMatches
           && folders < zib::ui::SampleLibrary::kMaxSearchFolders)
    {
        const auto folder = pending.back();
        pending.pop_back();
        std::error_code error;
        // The path with links resolved is the identity of a folder. One that cannot be resolved,
        // or was reached before by another path, is skipped and does not count towards the folder
        // limit.
        const auto real = fs::canonical (folder, error);
        if (error || ! visited.insert (real.string()).second)
            continue;
        ++folders;

        std::vector<fs::path> children;
        // The error code overloads keep an unreadable folder from throwing. An error ends this
        // loop, and the children read so far are still used.
        for (fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error), end;
             ! error && it != end; it.increment (error))
            children.push_back (it->path());
        std::sort (children.begin(), children.end()); // a stable order, whatever the disk gives
        // Pushed backwards so that the stack gives the folders back in order: with children A and
        // B, B is pushed first and A is walked first. Files are therefore found last name first,
        // which the sort in listFolder puts right.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
        {
            // Each child has its own error, so one that cannot be read is passed over and the rest
            // of the folder is still walked.
            std::error_code statError;
            const auto status = fs::status (*it, statError); // follows links
            if (statError)
                continue;
            if (fs::is_directory (status))
                pending.push_back (*it);
            else if (fs::is_regular_file (status))
            {
                const juce::File file (juce::String (it->string()));
                if (zib::ui::SampleLibrary::isSampleFile (file))
                {
                    found.add (file);
                    // This leaves the loop over the children; the same limit in the outer
                    // condition then ends the walk.
                    if (found.size() >= zib::ui::SampleLibrary::kMaxSearchMatches)
                        break;
                }
            }
        }
    }
    return found;
}
} // namespace

namespace zib::ui
{
const juce::String SampleLibrary::kFavorites { "Favorites" };

bool SampleLibrary::isSampleFile (const juce::File& file)
{
    // The extension is matched without regard to case, so "Kick.WAV" is taken as well.
    return file.hasFileExtension (kSampleExtensions) && ! file.getFileName().startsWith ("._");
}

SampleLibrary::~SampleLibrary()
{
    // What could still call into this object goes first: the timer, then the list's use of it as a
    // model, then the worker, whose thread is joined while the other members still exist. Clearing
    // the master reference turns weak references null, so results still queued find no library.
    stopTimer();
    list_->setModel (nullptr);
    worker_.reset();
    masterReference.clear();
}

// --- Owner's operations --------------------------------------------------------

void SampleLibrary::setRootFolder (const juce::File& folder)
{
    // The folder is not checked here: if it is not a directory, listFolder leaves both lists
    // empty. Search text stays in force and is applied to the new root.
    root_ = folder;
    open_ = folder;
    favouritesView_ = false;
    searchCache_.clear();
    rescan();
}

void SampleLibrary::openFolder (const juce::File& folder)
{
    // The browser never leaves its root: a folder outside it, or one that no longer exists, is
    // ignored and the current listing stays.
    if (! folder.isDirectory() || ! root_.isDirectory() || ! isFolderInside (folder, root_))
        return;
    // Compared before open_ and the view change. Opening the folder already open lists it again
    // but does not call onFolderOpened.
    const bool changed = favouritesView_ || folder != open_;
    open_ = folder;
    favouritesView_ = false;
    clearSearchSilently();
    searchCache_.clear();
    rescan();
    // The argument may be an element of subFolders(), which the rescan has cleared, so open_ is
    // read from here on and not folder.
    if (changed && onFolderOpened)
        onFolderOpened (open_);
}

void SampleLibrary::selectFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    const auto parent = file.getParentDirectory();
    // A file outside the root leaves the open folder as it is; it can then be selected if the
    // current list holds it, as the favourites may.
    if (root_.isDirectory() && isFolderInside (parent, root_))
    {
        open_ = parent;
        favouritesView_ = false;
        clearSearchSilently();
        searchCache_.clear();
        rescan();
        if (onFolderOpened)
            onFolderOpened (open_);
    }
    // Needs the rescan above to have run, since the key is looked up among the entries now listed.
    keepSelection (file.getFullPathName());
}

void SampleLibrary::setFavorites (const juce::StringArray& keys)
{
    // onFavoritesChanged is not called, as the keys come from the owner. Outside the favourites
    // view the rows stay the same and just need their stars redrawn.
    favourites_ = keys;
    if (favouritesView_)
    {
        rescan();
        keepSelection (shownKey_);
    }
    list_->repaint();
}

void SampleLibrary::openFavorites()
{
    // open_ is left alone, so goUp can return to the folder that was open.
    favouritesView_ = true;
    clearSearchSilently();
    rescan();
}

bool SampleLibrary::canGoUp() const
{
    // From the favourites, up means back to the open folder, which works even when that folder is
    // the root.
    if (favouritesView_)
        return true;
    return root_.isDirectory() && open_ != root_ && open_.isAChildOf (root_);
}

void SampleLibrary::goUp()
{
    if (favouritesView_)
    {
        favouritesView_ = false;
        rescan();
        return;
    }
    if (! canGoUp())
        return;
    // Copied because openFolder overwrites open_. The folder just left is then looked up among its
    // siblings and scrolled into view; "Favorites" takes row 0, so sub-folder 4 is in row 5.
    const auto was = open_;
    openFolder (open_.getParentDirectory());
    const int index = subFolders_.indexOf (was);
    if (index >= 0)
        folderPane_->folderList().scrollToEnsureRowIsOnscreen (index + 1);
}

void SampleLibrary::setAutoPlay (bool on)
{
    autoPlay_->setToggleState (on, juce::dontSendNotification);
}

bool SampleLibrary::autoPlay() const
{
    return autoPlay_->getToggleState();
}

juce::Button& SampleLibrary::autoPlayToggle() noexcept
{
    return *autoPlay_;
}

juce::Button& SampleLibrary::loadButton() noexcept
{
    return *load_;
}

juce::Button& SampleLibrary::changeFolderButton() noexcept
{
    return *changeFolder_;
}

juce::ListBox& SampleLibrary::soundList() noexcept
{
    return *list_;
}

void SampleLibrary::setPreviewVolumeDb (float dB)
{
    // The finite test comes first because clamp cannot repair a NaN. So +12 becomes +6, and NaN or
    // infinity becomes the default of -6.
    previewDb_ = std::isfinite (dB) ? std::clamp (dB, -60.0f, 6.0f) : -6.0f;
    volumeBar_->setValue (previewDb_);
}

void SampleLibrary::setSelectedPadNumber (int pad)
{
    selectedPad_ = std::max (pad, 1);
    load_->setButtonText ("Load to Pad " + juce::String (selectedPad_));
    // The label may change width, as from pad 9 to pad 10, so the layout runs again, but not
    // before the button has been given a size.
    if (load_->getWidth() > 0)
        resized();
}

void SampleLibrary::setDragCardSize (int px)
{
    dragCardSize_ = std::clamp (px, 24, 240);
}

// --- Rebuild -----------------------------------------------------------------

void SampleLibrary::rescan()
{
    static trace::Site site { "SampleLibrary::rescan" };
    trace::Scope scope { site };
    listFolder();
    showListing();
}

void SampleLibrary::refresh()
{
    static trace::Site site { "SampleLibrary::refresh" };
    trace::Scope scope { site };
    const auto keysOf = [] (const std::vector<Entry>& entries)
    {
        juce::StringArray keys;
        for (const auto& entry : entries)
            keys.add (entry.key);
        return keys;
    };
    // Taken before listFolder, which empties both lists and moves open_ back to the root when the
    // open folder has gone.
    const auto keysBefore = keysOf (entries_);
    const auto foldersBefore = subFolders_;
    const auto openBefore = open_;
    searchCache_.clear(); // a search walks the disk again
    listFolder();
    // Nothing moves under the user's eyes when the disk holds what was listed.
    if (keysOf (entries_) != keysBefore || subFolders_ != foldersBefore || open_ != openBefore)
        showListing();
}

void SampleLibrary::visibilityChanged()
{
    if (isVisible())
        refresh();
}

void SampleLibrary::listFolder()
{
    entries_.clear();
    subFolders_.clear();

    if (root_.isDirectory())
    {
        // The open folder may have been deleted or moved since the last listing; the root then
        // takes its place without a call to onFolderOpened.
        if (! open_.isDirectory() || ! isFolderInside (open_, root_))
            open_ = root_;

        for (const auto& child : open_.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
            if (! child.getFileName().startsWith ("."))
                subFolders_.add (child);
        std::sort (subFolders_.begin(), subFolders_.end(), [] (const juce::File& a, const juce::File& b)
                   { return naturalCompare (a.getFileName(), b.getFileName()) < 0; });

        if (favouritesView_)
        {
            // juce::File expects an absolute path, so that is tested first. A key that fails
            // either test stays in favourites_ and is listed again once its file is back.
            for (const auto& key : favourites_)
                if (juce::File::isAbsolutePath (key) && sample_file::isRegularFile (juce::File (key)))
                    entries_.push_back (entryFor (juce::File (key)));
        }
        else if (searchText_.isNotEmpty())
        {
            // Further typing filters the files already found; the disk is walked when the cache is
            // empty.
            if (searchCache_.isEmpty())
                searchCache_ = walkForSounds (open_);
            // Case and extension play no part: "kick" finds "Kick 01.wav", while "wav" does not
            // find it.
            const auto needle = searchText_.toLowerCase();
            for (const auto& file : searchCache_)
                if (file.getFileNameWithoutExtension().toLowerCase().contains (needle))
                    entries_.push_back (entryFor (file));
        }
        else
        {
            // The next search walks the disk again, so it finds what this
            // list shows, files added since the last search among them.
            searchCache_.clear();
            for (const auto& file : open_.findChildFiles (juce::File::findFiles, false))
                if (zib::ui::SampleLibrary::isSampleFile (file) && sample_file::isRegularFile (file))
                    entries_.push_back (entryFor (file));
        }

        std::sort (entries_.begin(), entries_.end(), [] (const Entry& a, const Entry& b)
                   { return naturalCompare (a.displayName, b.displayName) < 0; });
    }
}

void SampleLibrary::showListing()
{
    worker_->clear();
    requested_.clear();
    // The list must learn its new row count before keepSelection selects a row, or a row beyond
    // the old count would be refused.
    list_->updateContent();
    keepSelection (shownKey_);
    folderPane_->refresh();
    repaint();
}

SampleLibrary::Entry SampleLibrary::entryFor (const juce::File& file) const
{
    Entry entry;
    entry.file = file;
    entry.key = file.getFullPathName();
    entry.displayName = file.getFileNameWithoutExtension();

    // The folder shown beside a name is as short as it can be. With root /S and /S/Drums open, a
    // file in /S/Drums has none, one in /S/Drums/Kicks shows "Kicks", and a favourite in /S/Bass
    // shows "Bass". For a file directly in the root, or outside it, the folder's own name is used.
    const auto parent = file.getParentDirectory();
    if (parent == open_)
        entry.folderText = {};
    else if (root_.isDirectory() && parent.isAChildOf (root_))
    {
        const bool underOpen = isFolderInside (open_, root_) && parent.isAChildOf (open_);
        entry.folderText = parent.getRelativePathFrom (underOpen ? open_ : root_).replaceCharacter ('\\', '/');
    }
    else
        entry.folderText = parent.getFileName();
    return entry;
}

int SampleLibrary::rowForKey (const juce::String& key) const
{
    // Counts down from the last row to 0 and does nothing for an empty list. With a key listed
    // twice, the lower row on screen wins.
    for (int i = static_cast<int> (entries_.size()); --i >= 0;)
        if (entries_[static_cast<std::size_t> (i)].key == key)
            return i;
    return -1;
}

void SampleLibrary::keepSelection (const juce::String& key)
{
    const auto select = [this] (int row)
    {
        // selectRow calls selectedRowsChanged before it returns; the flag keeps that call from
        // starting a preview the user did not ask for.
        programmaticSelection_ = true;
        list_->selectRow (row, false, true);
        programmaticSelection_ = false;
        list_->scrollToEnsureRowIsOnscreen (row);
        // The list reports nothing when this row was already selected, though it may now hold
        // another sound, so the entry is shown here in any case.
        showEntry (row, false);
        list_->repaint();
    };

    // Looked up before anything is shown, because key is often shownKey_ itself, which showEntry
    // overwrites.
    const int row = entries_.empty() ? -1 : rowForKey (key);
    if (row >= 0)
        select (row);
    else if (entries_.empty() || searchText_.isNotEmpty())
        list_->deselectAllRows();
    else
        select (0);
}

void SampleLibrary::clearSearchSilently()
{
    // The change is not announced, because the callers rescan themselves once their own state is
    // set.
    if (search_.getText().isNotEmpty())
        search_.setText ({}, juce::dontSendNotification);
    searchText_ = {};
}

void SampleLibrary::searchChanged()
{
    // Trimmed, so a search of nothing but spaces counts as none and lists the open folder.
    searchText_ = search_.getText().trim();
    rescan();
    keepSelection (shownKey_);
}

// --- Shown sound and previews ----------------------------------------------------

void SampleLibrary::showEntry (int row, bool withPreview)
{
    static trace::Site site { "SampleLibrary::showEntry" };
    trace::Scope scope { site };

    if (row < 0 || row >= static_cast<int> (entries_.size()))
        return;
    // A copy, because a preview started below calls the owner, who may rebuild entries_ before
    // this method is done.
    const auto entry = entries_[static_cast<std::size_t> (row)];
    // Besides a new sound, this lets in the shown one when it has no wave and no decode is
    // pending, so a refused file is tried again.
    if (entry.key != shownKey_ || (shownWave_ == nullptr && ! shownPending_))
    {
        if (entry.key != shownKey_)
            notice_.clear();
        shownKey_ = entry.key;
        shownWave_.reset();
        shownSeconds_ = 0.0;
        shownTooLong_ = {};
        shownRate_ = 0.0;
        shownChannels_ = 0;
        // Decoded off the message thread; detailReady shows it.
        shownPending_ = true;
        worker_->askDetail (entry.file, entry.key);
    }
    if (withPreview)
        preview (entry, false);
    repaint (detailColumn_);
}

void SampleLibrary::preview (const Entry& entry, bool fromEnd)
{
    previewKey_ = entry.key;
    stallTicks_ = 0;
    unheardTicks_ = 0;
    notice_.clear();
    // Without a callback for playing from the end the preview runs forwards through onPreview, and
    // the flag stays false so that the position is not mirrored.
    previewFromEnd_ = fromEnd && onPreviewFromEnd;
    // Following starts first: the owner may end it at once (previewFailed).
    playButton_->setPlaying (true);
    startTimerHz (kPreviewHz);
    if (previewFromEnd_)
        onPreviewFromEnd (entry.file);
    else if (onPreview)
        onPreview (entry.file);
}

void SampleLibrary::previewFailed (const juce::String& why)
{
    // Must come before stopPreviewFollowing, which empties previewKey_; the row would otherwise
    // keep its playing look.
    repaintRowsWithKey (previewKey_);
    stopPreviewFollowing();
    notice_ = why;
    repaint (detailColumn_);
}

void SampleLibrary::previewSelected (bool fromEnd)
{
    // The sound is found by key, since rows move with each listing. One that is shown but not
    // listed is not played.
    const int row = rowForKey (shownKey_);
    if (row < 0 || shownKey_.isEmpty())
        return;
    showEntry (row, false);
    preview (entries_[static_cast<std::size_t> (row)], fromEnd);
    repaint (detailColumn_);
}

void SampleLibrary::stopPreview()
{
    if (onStopPreview)
        onStopPreview();
    stopPreviewFollowing();
    repaint();
}

void SampleLibrary::stopPreviewFollowing()
{
    // This ends the library's side only; callers that need the owner to stop the sound call
    // onStopPreview first.
    dropPreviewDecode();
    previewKey_ = {};
    stallTicks_ = 0;
    playButton_->setPlaying (false);
    stopTimer();
}

float SampleLibrary::displayedPosition() const
{
    if (! progressSource || isPreviewDecoding())
        return -1.0f;
    const float p = progressSource();
    // Written as a negation so that NaN counts as no position too.
    if (! (p >= 0.0f))
        return -1.0f;
    const float clamped = std::min (p, 1.0f);
    // Playing from the end, a progress of 0.25 is drawn at 0.75, so the marker runs from right to
    // left.
    return previewFromEnd_ ? 1.0f - clamped : clamped;
}

void SampleLibrary::endUnheardPreview()
{
    // Nothing plays: it must not look as if it did, nor start late when audio comes.
    if (onStopPreview)
        onStopPreview();
    repaintRowsWithKey (previewKey_);
    stopPreviewFollowing();
    notice_ = unheardText_;
    repaint (detailColumn_);
}

void SampleLibrary::timerCallback()
{
    if (previewKey_.isEmpty())
    {
        stopTimer();
        return;
    }
    // Returns before both counters, so a long decode cannot use up the ticks allowed for silence
    // or a stall.
    if (isPreviewDecoding())
        return; // nothing has been given to the engine yet
    if (previewHeard && ! previewHeard())
    {
        if (++unheardTicks_ >= kUnheardTicksToStop)
        {
            endUnheardPreview();
            return;
        }
    }
    else
        unheardTicks_ = 0;
    if (displayedPosition() < 0.0f)
    {
        // The count goes 1, 2, 3 on the first ticks without a position, which gives playback time
        // to begin. A tick with a position sets it back to 0, so the ticks must follow one
        // another.
        if (stallTicks_ >= kStallTicksToStop)
        {
            repaintRowsWithKey (previewKey_);
            stopPreviewFollowing();
            repaint (waveBox_);
            return;
        }
        ++stallTicks_;
    }
    else
        stallTicks_ = 0;

    repaint (waveBox_);
    repaintRowsWithKey (previewKey_);
    // When the preview has moved to another sound, the row of the one before is redrawn once, on
    // the first tick that gets here.
    if (lastPreviewKey_ != previewKey_)
        repaintRowsWithKey (lastPreviewKey_);
    lastPreviewKey_ = previewKey_;
}

void SampleLibrary::repaintRowsWithKey (const juce::String& key)
{
    if (key.isEmpty())
        return;
    // Does not stop at the first match, as the favourites may hold the same key twice.
    for (int i = 0; i < static_cast<int> (entries_.size()); ++i)
        if (entries_[static_cast<std::size_t> (i)].key == key)
            list_->repaintRow (i);
}

void SampleLibrary::toggleFavourite (int row)
{
    if (row < 0 || row >= static_cast<int> (entries_.size()))
        return;
    const auto key = entries_[static_cast<std::size_t> (row)].key;
    if (favourites_.contains (key))
        favourites_.removeString (key);
    else
        favourites_.add (key);
    if (onFavoritesChanged)
        onFavoritesChanged (favourites_);
    // In the favourites view the row itself has to go, so the list is rebuilt; elsewhere a new
    // star is enough.
    if (favouritesView_ && searchText_.isEmpty())
    {
        rescan();
        keepSelection (shownKey_);
    }
    else
        list_->repaintRow (row);
}

// --- List model ----------------------------------------------------------------

int SampleLibrary::getNumRows()
{
    return static_cast<int> (entries_.size());
}

void SampleLibrary::selectedRowsChanged (int lastRowSelected)
{
    if (lastRowSelected < 0 || lastRowSelected >= static_cast<int> (entries_.size()))
        return;
    // On a mouse click the list reports the selection first and the click second. The flag tells
    // listBoxItemClicked that this click was dealt with here, so a new sound is not previewed
    // twice. For the sound already shown it is cleared, and the click plays that sound again.
    clickFlag_ = true;
    if (entries_[static_cast<std::size_t> (lastRowSelected)].key != shownKey_)
        showEntry (lastRowSelected, autoPlay() && ! programmaticSelection_);
    else
        clickFlag_ = false;
}

void SampleLibrary::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (event.x <= kStarHitWidth)
        toggleFavourite (row);
    else if (! clickFlag_ && autoPlay())
        showEntry (row, true);
    clickFlag_ = false;
}

void SampleLibrary::listBoxItemDoubleClicked (int row, const juce::MouseEvent& event)
{
    // Two quick clicks on the star toggle it twice and must not load the sound as well.
    if (row >= 0 && row < static_cast<int> (entries_.size()) && event.x > kStarHitWidth && onLoadToPad)
        onLoadToPad (entries_[static_cast<std::size_t> (row)].file);
}

void SampleLibrary::returnKeyPressed (int lastRowSelected)
{
    if (lastRowSelected >= 0 && lastRowSelected < static_cast<int> (entries_.size()) && onLoadToPad)
        onLoadToPad (entries_[static_cast<std::size_t> (lastRowSelected)].file);
}

juce::var SampleLibrary::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    for (int i = 0; i < rows.size(); ++i)
    {
        const int row = rows[i];
        // The first valid row stands for the whole selection. The empty value returned below means
        // that no drag starts.
        if (row >= 0 && row < static_cast<int> (entries_.size()))
            return "zib-sample:" + entries_[static_cast<std::size_t> (row)].file.getFullPathName();
    }
    return {};
}

// --- Keys ----------------------------------------------------------------------

bool SampleLibrary::keyPressed (const juce::KeyPress& key)
{
    // While the search field has the focus, arrows and backspace belong to its text.
    const bool searchFocused = search_.hasKeyboardFocus (true);
    if ((key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::leftKey)) && ! searchFocused)
    {
        // Right plays the shown sound from its start, left from its end. The key counts as used
        // even when nothing can be played.
        previewSelected (key.isKeyCode (juce::KeyPress::leftKey));
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::backspaceKey) && ! searchFocused && canGoUp())
    {
        goUp();
        return true;
    }
    return false;
}
} // namespace zib::ui
