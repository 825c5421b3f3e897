#pragma once

// The kit chooser's side of the window: the workspace's kit files in chooser
// order, the kit last loaded from the list, and asking before a load through
// the kit-load card over a dimming backdrop. The window owns the chooser and
// applies the kit; this class keeps the list, the card and the order of
// steps. The listed kits' contents are read when listed and kept, so an undo
// step naming the kit the pads hold reads no file. Message thread only.

#include "ui/toolkit/DialogBackdrop.h"
#include "window/KitFileCache.h"
#include "window/KitLoadCard.h"
#include "window/SavedFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::velka
{
// The layer behind the card: covers its parent, dims it, holds the card in
// its middle and, while shown, keeps every click and key from the window.
class KitLoadBackdrop : public zib::ui::DialogBackdrop
{
public:
    KitLoadBackdrop();

    zib::ui::KitLoadCard card;

    void paint (juce::Graphics& g) override;
    void resized() override;
};

class KitPresets
{
public:
    // chooser: the window's kit chooser; window: the parent of the backdrop.
    KitPresets (juce::ComboBox& chooser, juce::Component& window);
    ~KitPresets();

    // The parsed kit object and the card's options; the window applies it
    // (cells always, mixer and rhythm as chosen, never the master effects).
    std::function<void (const juce::var& kit, const zib::ui::KitLoadCard::Options&)> applyKit;
    // How a listed kit file is read and parsed for showKitHeld (tests count
    // the reads through it).
    KitFileCache::Reader readKit = saved_files::parseSavedJson;

    // Lists the folder's kits (not its sub-folders), fills the chooser, selects
    // nothing and forgets the current kit; nothing is notified. Reads the
    // kits not read before or changed on disk since.
    void refresh (const juce::File& workspace);
    // Lists the folder's kits again (files added or removed meanwhile) and,
    // when the list changed, fills the chooser keeping the current kit and
    // the kit shown; nothing is notified. Reads kits as refresh does.
    void relist (const juce::File& workspace);
    // The chooser's change: asks about the selected kit file.
    void chooserChanged();
    // The previous (-1) and next (+1) buttons: select with notification.
    void step (int delta);

    // A kit of the list applied without the card (the workspace's default
    // kit): it becomes the current kit, shown without notification.
    void showApplied (int index);
    // The pads went back or forth to another state (an undo or redo step):
    // the chooser names the current kit while holds says the pads hold its
    // samples, else the first listed kit they hold, else none. Nothing is notified.
    // Asks holds about the kits as last read: a stat of each listed file, and
    // a read only of one changed on disk since.
    void showKitHeld (const std::function<bool (const juce::var& kit)>& holds);

    void askKitLoad (const juce::File& file);
    void cancel();
    void load (const zib::ui::KitLoadCard::Options& options);

    const juce::Array<juce::File>& kitFiles() const noexcept { return files; }
    int currentKitId() const noexcept { return currentId; }
    const juce::File& pendingKitFile() const noexcept { return pending; }
    // Made on the first ask and kept; null before.
    KitLoadBackdrop* backdrop() const noexcept { return overlay.get(); }

private:
    // The chooser's items, one per kit file; nothing selected.
    void fillChooser();

    juce::ComboBox& chooser;
    juce::Component& window;
    juce::Array<juce::File> files;
    KitFileCache kitCache { [this] (const juce::File& file) { return readKit (file); } };
    int currentId = 0;
    juce::File pending;
    std::unique_ptr<KitLoadBackdrop> overlay;
};
} // namespace zib::velka
