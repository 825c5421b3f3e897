// Editing the working copy (the registry's active definition): live previews
// of a token's slot, variant and opacity or of a palette colour, committing
// a preview as one undo step, reverting it, and whole-definition undo/redo.

#include "ui/studio/ZibThemeStudio.h"

#include "ui/studio/ZibThemeStudioItems.h"
#include "ui/theme/ActiveTheme.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
// Applies to the undo and redo stacks separately; both are filled through pushCapped.
constexpr size_t kHistoryDepth = 64;
// Slot -1 means no pending assignment. setPendingSwatch refuses negative slots, so a pick cannot
// be mistaken for it.
constexpr TokenAssignment kNoAssignment { -1, PaletteVariant::base, 1.0f };

// The push comes first and the trim after it: with 64 snapshots held, the new one makes 65 and the
// oldest, at the front, is dropped.
void pushCapped (std::vector<ThemeDefinition>& stack, const ThemeDefinition& definition)
{
    stack.push_back (definition);
    if (stack.size() > kHistoryDepth)
        stack.erase (stack.begin());
}
} // namespace

void ZibThemeStudio::themeChanged()
{
    // The design colours follow the registry first, so the studio's own
    // colours (the selected tree row among them) show the live theme.
    ZibDesign::applyActiveTheme (nullptr);
    // Recorded on every change the studio makes, so a later refresh can tell a theme switched from
    // outside from the studio's own edits.
    shownThemeId_ = ThemeRegistry::instance().theme().id;
    applyStudioColours();
    if (onThemeChanged)
        onThemeChanged();
}

// Every preview step keeps the definition from before the first one, so a
// whole knob drag or several picks become one undo step.
void ZibThemeStudio::startPreview()
{
    // Later steps must keep the first base; taking it again would store an already previewed
    // theme, and Revert could no longer reach the original.
    if (pendingEdit_)
        return;
    previewBase_ = ThemeRegistry::instance().theme();
    // Starts from the token's present assignment, so a step that changes one part keeps the
    // others: a token at slot 3, dark, 0.5 given opacity 0.8 becomes slot 3, dark, 0.8.
    pendingAssignment_ = ThemeRegistry::instance().assignmentFor (selectedTokenId_);
    pendingEdit_ = true;
}

// Returns false, with no preview started, when no token is selected or the slot is out of range.
// The opacity already pending is kept.
bool ZibThemeStudio::setPendingSwatch (int slot, PaletteVariant variant)
{
    if (selectedTokenId_.empty() || slot < 0 || slot >= kPaletteSlotCount)
        return false;

    startPreview();
    pendingAssignment_.slot = slot;
    pendingAssignment_.variant = variant;
    ThemeRegistry::instance().setAssignment (selectedTokenId_, pendingAssignment_);

    setStatus ("Preview: " + studio::toJuce (selectedTokenId_) + " -> slot " + juce::String (slot));
    updateDetail();
    updateHistoryButtons();
    tree.repaint();
    themeChanged();
    return true;
}

void ZibThemeStudio::setPendingOpacity (float opacity)
{
    if (selectedTokenId_.empty())
        return;

    startPreview();
    // Out-of-range input is pulled to the nearest end, so 1.3 is stored as 1.0.
    pendingAssignment_.alpha = std::clamp (opacity, 0.0f, 1.0f);
    ThemeRegistry::instance().setAssignment (selectedTokenId_, pendingAssignment_);

    setStatus ("Preview opacity: " + studio::toJuce (selectedTokenId_));
    updateDetail();
    updateHistoryButtons();
    tree.repaint();
    themeChanged();
}

// The reset is itself a preview: it needs savePendingEdit to become an undo step, and Revert takes
// it back.
void ZibThemeStudio::resetSelected()
{
    if (selectedTokenId_.empty())
        return;

    // startPreview is not needed here, since the whole pending assignment is replaced just below.
    // If a preview is already running, its base stays.
    if (! pendingEdit_)
    {
        previewBase_ = ThemeRegistry::instance().theme();
        pendingEdit_ = true;
    }
    pendingAssignment_ = defaultAssignment (selectedTokenId_);
    ThemeRegistry::instance().setAssignment (selectedTokenId_, pendingAssignment_);

    setStatus ("Preview reset: " + studio::toJuce (selectedTokenId_));
    updateDetail();
    updateHistoryButtons();
    tree.repaint();
    themeChanged();
}

void ZibThemeStudio::setPendingSwatchColour (juce::Colour colour)
{
    if (selectedSlot_ < 0 || selectedSlot_ >= kPaletteSlotCount)
        return;

    auto& registry = ThemeRegistry::instance();
    if (! pendingEdit_)
    {
        previewBase_ = registry.theme();
        pendingEdit_ = true;
    }
    pendingSwatchColour_ = colour;

    // Works on a copy of the palette: one shade of one slot changes, then the whole palette is
    // handed back, so the other shades keep their values.
    auto palette = registry.palette();
    auto& slot = palette[static_cast<size_t> (selectedSlot_)];
    switch (selectedVariant_)
    {
        case PaletteVariant::dark: slot.dark = colour; break;
        case PaletteVariant::light: slot.light = colour; break;
        case PaletteVariant::base:
        default: slot.base = colour; break;
    }
    registry.setPalette (palette);

    setStatus ("Preview palette slot " + juce::String (selectedSlot_) + " "
               + studio::toJuce (paletteVariantName (selectedVariant_)));
    updateDetail();
    updateHistoryButtons();
    tree.repaint();
    themeChanged();
}

void ZibThemeStudio::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Successive colour changes from the selector join the same preview and are saved as one step.
    if (source == colourSelector.get())
        setPendingSwatchColour (colourSelector->getCurrentColour());
}

void ZibThemeStudio::swatchClicked (int slot, PaletteVariant variant)
{
    if (selectionKind_ != SelectionKind::None)
    {
        setPendingSwatch (slot, variant);
        return;
    }
    if (slot < 0 || slot >= kPaletteSlotCount)
        return;

    // In the overview a click selects the slot; it does not edit.
    revertPendingInternal (true);
    selectedSlot_ = slot;
    selectedVariant_ = variant;
    selectedTokenId_.clear();
    selectionKind_ = SelectionKind::Slot;
    updateDetail();
    syncTreeSelection();
}

// A pending colour belongs to the shade chosen before, so it is reverted before selectedVariant_
// moves on.
void ZibThemeStudio::paletteVariantChosen (PaletteVariant variant)
{
    if (selectionKind_ != SelectionKind::Slot)
        return;
    revertPendingInternal (true);
    selectedVariant_ = variant;
    updateDetail();
}

void ZibThemeStudio::revertPendingInternal (bool notify)
{
    if (! pendingEdit_)
        return;

    // Puts back the whole definition, which undoes token and palette previews alike.
    ThemeRegistry::instance().setTheme (previewBase_);
    pendingEdit_ = false;
    pendingAssignment_ = kNoAssignment;

    if (! notify)
        return;
    setStatus ("Reverted preview");
    applyStudioColours();
    updateDetail();
    tree.repaint();
    updateHistoryButtons();
    themeChanged();
}

// The registry still gets its old theme back; only the status, the redrawing and onThemeChanged
// are left out.
void ZibThemeStudio::dropPendingSilently() { revertPendingInternal (false); }

void ZibThemeStudio::revertPendingEdit()
{
    if (pendingEdit_)
        revertPendingInternal (true);
}

// The registry already holds the edited theme, so saving only files the base as an undo step and
// marks the theme as changed. Nothing is written to the library here.
bool ZibThemeStudio::savePendingEdit()
{
    if (! pendingEdit_)
        return false;
    if (selectionKind_ == SelectionKind::Slot && selectedSlot_ < 0)
        return false;
    if (selectionKind_ == SelectionKind::Token && selectedTokenId_.empty())
        return false;

    pushUndoSnapshotOf (previewBase_);
    pendingAssignment_ = kNoAssignment;
    dirty_ = true;
    pendingEdit_ = false;

    setStatus (selectionKind_ == SelectionKind::Slot ? "Saved palette slot " + juce::String (selectedSlot_)
                                                     : "Saved assignment: " + studio::toJuce (selectedTokenId_));
    updateDetail();
    updateHistoryButtons();
    tree.repaint();
    themeChanged();
    return true;
}

void ZibThemeStudio::pushUndoSnapshotOf (const ThemeDefinition& definition)
{
    pushCapped (undoStack_, definition);
    // A new edit starts a new branch; the old redo snapshots were taken without it and would wipe
    // it out.
    redoStack_.clear();
    updateHistoryButtons();
}

void ZibThemeStudio::afterHistoryStep (const juce::String& status)
{
    // A step back counts as a change too, even when it lands on the definition the editing began
    // with.
    dirty_ = true;
    setStatus (status);
    applyStudioColours();
    updateHeader();
    updateDetail();
    updateHistoryButtons();
    tree.repaint();
    themeChanged();
}

bool ZibThemeStudio::undo()
{
    if (pendingEdit_)
    {
        // Undo with a preview pending takes back only the preview.
        revertPendingInternal (true);
        return true;
    }
    if (undoStack_.empty())
        return false;

    auto& registry = ThemeRegistry::instance();
    // The live theme must be stored before setTheme replaces it. After one edit from A to B, undo
    // moves B to the redo stack and restores A; redo does the reverse.
    pushCapped (redoStack_, registry.theme());
    const auto snapshot = std::move (undoStack_.back());
    undoStack_.pop_back();
    registry.setTheme (snapshot);
    afterHistoryStep ("Undo");
    return true;
}

bool ZibThemeStudio::redo()
{
    // A preview is dropped even if there is nothing to redo; the result is then still false.
    revertPendingInternal (true);
    if (redoStack_.empty())
        return false;

    auto& registry = ThemeRegistry::instance();
    // Uses pushCapped directly, because pushUndoSnapshotOf would clear the redo stack that is
    // about to be read.
    pushCapped (undoStack_, registry.theme());
    const auto snapshot = std::move (redoStack_.back());
    redoStack_.pop_back();
    registry.setTheme (snapshot);
    afterHistoryStep ("Redo");
    return true;
}
} // namespace zib::ui
