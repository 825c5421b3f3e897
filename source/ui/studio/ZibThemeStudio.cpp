// The studio's structure: children, theme combo, token tree and its search,
// selection, the detail pane, the status line and the layout.

#include "ui/studio/ZibThemeStudio.h"

#include "ui/studio/ZibThemeStudioItems.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui::studio
{
juce::String toJuce (std::string_view text)
{
    // The length is passed because a string_view need not end in a zero.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// Raises the first letter and each letter after a space, and leaves the others as they are: "on
// active" becomes "On Active". Other separators, such as a dot or hyphen, do not start a word.
juce::String titleCase (const juce::String& text)
{
    juce::String result;
    bool wordStart = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        result << juce::String::charToString (wordStart ? juce::CharacterFunctions::toUpperCase (c) : c);
        wordStart = c == ' ';
    }
    return result;
}

juce::String variantTitle (PaletteVariant variant)
{
    const auto name = toJuce (paletteVariantName (variant));
    return name.substring (0, 1).toUpperCase() + name.substring (1);
}

// Only the text is lowered here, so the query must already be in lower case; rebuildTree sees to
// that once for the whole catalogue.
bool matchesQuery (const juce::String& text, const juce::String& query)
{
    return text.toLowerCase().contains (query);
}

// The array's order is the group numbering: 0 is Surface and 9 is Modulation. A new group needs
// its name at the matching place; a number outside the list falls back to "Tokens".
juce::String groupName (int group)
{
    static const char* const names[] = { "Surface", "Text",    "Accent",     "Control", "Status",
                                         "Data",    "Musical", "Instrument", "Series",  "Modulation" };
    if (group >= 0 && group < static_cast<int> (std::size (names)))
        return names[group];
    return "Tokens";
}

juce::Colour textOnActive() { return ThemeRegistry::instance().resolve ("text.onActive"); }

// Dim text is used only where its contrast with the given background reaches 4.5; on other
// backgrounds the full text colour takes its place. The answer depends on the current theme, so it
// has to be asked again when the theme changes.
juce::Colour dimTextOn (juce::Colour background)
{
    constexpr float kReadable = 4.5f;
    return ZIBColors::contrastRatio (ZIBColors::COLOR_TEXT_DIM, background) >= kReadable ? ZIBColors::COLOR_TEXT_DIM
                                                                                          : ZIBColors::COLOR_TEXT;
}
} // namespace zib::ui::studio

namespace zib::ui
{
using namespace studio;

namespace
{
// Alpha from here up counts as fully opaque, which leaves room for rounding when updateDetail
// decides whether to show the opacity knob.
constexpr float kOpaqueAlpha = 0.999f;
constexpr int kTopBarHeight = 28;
constexpr int kGap = 6;
constexpr int kPaneInset = 14;
constexpr int kMinEditButtonWidth = 72;

// Rounds instead of cutting off: 0.29 * 100 comes out just below 29 in binary and would otherwise
// read 28%.
juce::String percentText (double value) { return juce::String (juce::roundToInt (value * 100.0)) + "%"; }

// A label of the studio: plain text, no border.
void setUpLabel (juce::Label& label, const juce::Font& font, juce::Justification justification)
{
    label.setFont (font);
    label.setJustificationType (justification);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}

// Takes amount (never below 0) from the side of an area, at most what is left.
juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount) { return area.removeFromRight (std::max (0, amount)); }
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount) { return area.removeFromLeft (std::max (0, amount)); }
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount) { return area.removeFromTop (std::max (0, amount)); }
juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int amount) { return area.removeFromBottom (std::max (0, amount)); }
} // namespace

// `index` is a position in the token catalogue and must be in range. The id is copied so that
// syncTreeSelection can find the row again after a rebuild.
ZibThemeStudio::TokenItem::TokenItem (ZibThemeStudio& studio, int index) : studio_ (studio), index_ (index)
{
    const auto& row = ThemeRegistry::tokenInfo()[static_cast<size_t> (index)];
    tokenId_ = std::string (row.id);
    label_ = titleCase (toJuce (row.label));
}

// Only becoming selected is passed on. Losing the selection is ignored, so clearing the tree does
// not empty the detail pane.
void ZibThemeStudio::TokenItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        studio_.tokenSelected (index_);
}

void ZibThemeStudio::SlotItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        studio_.slotSelected (slot_);
}

ZibThemeStudio::ZibThemeStudio() : look_ (std::make_unique<StudioLook>())
{
    // These parts are made first because the set-up below reaches through their pointers.
    colourSwatch = std::make_unique<ColourSwatch>();
    paletteGrid = std::make_unique<PaletteSwatchGrid>();
    variantRow = std::make_unique<VariantRow>();
    colourSelector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showAlphaChannel
                                                                 | juce::ColourSelector::showSliders
                                                                 | juce::ColourSelector::showColourspace
                                                                 | juce::ColourSelector::editableColour,
                                                             4, 7);

    themeCombo.setTextWhenNothingSelected ("Working Copy");
    themeCombo.setWantsKeyboardFocus (false);

    setUpLabel (headerLabel, getDefaultFont (18.0f).boldened(), juce::Justification::centredLeft);
    searchBox.setSelectAllWhenFocused (true);
    searchBox.setFont (getDefaultFont (13.0f));
    searchBox.setIndents (8, 6);
    searchBox.setLookAndFeel (look_.get());

    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (true);
    tree.setIndentSize (16);
    tree.getViewport()->setScrollBarThickness (8);
    tree.setLookAndFeel (look_.get());

    setUpLabel (titleLabel, getDefaultFont (18.0f).boldened(), juce::Justification::centredLeft);
    setUpLabel (subtitleLabel, getDefaultFont (12.0f), juce::Justification::centredLeft);
    setUpLabel (badgeLabel, getDefaultFont (12.0f).boldened(), juce::Justification::centredRight);

    paletteGrid->setLookAndFeel (look_.get());
    // The grid and the variant row know nothing of the studio; they report picks through these
    // callbacks, which the studio owns along with them.
    paletteGrid->onPick = [this] (int slot, PaletteVariant variant) { swatchClicked (slot, variant); };
    variantRow->onChoose = [this] (PaletteVariant variant) { paletteVariantChosen (variant); };
    colourSelector->setLookAndFeel (look_.get());
    // The selector reports through a change listener rather than a callback, so the destructor has
    // to take the studio off again.
    colourSelector->addChangeListener (this);

    opacityKnob.setMini (true);
    opacityKnob.setRange (0.0, 1.0, 0.01, false);
    opacityKnob.setDefaultValue (1.0);
    opacityKnob.setFormatter (percentText);
    saveEditButton.setPrimary (true);
    setUpLabel (statusLabel, getDefaultFont (12.0f), juce::Justification::centredLeft);

    for (auto* child : std::initializer_list<juce::Component*> {
             &themeCombo, &newButton, &saveButton, &deleteButton, &restoreButton, &headerLabel, &undoButton,
             &redoButton, &exportButton, &searchBox, &tree, &titleLabel, &subtitleLabel, &badgeLabel,
             colourSwatch.get(), paletteGrid.get(), variantRow.get(), colourSelector.get(), &opacityKnob,
             &saveEditButton, &revertButton, &resetButton, &statusLabel })
        addAndMakeVisible (child);

    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    exportButton.onClick = [this] { showExportDialog(); };
    // The filter acts on the tree alone. The selection survives it, so a chosen token stays in the
    // detail pane even while its row is filtered out.
    searchBox.onTextChange = [this] {
        rebuildTree();
        updateDetail();
    };
    opacityKnob.onChange = [this] (double value) { setPendingOpacity (static_cast<float> (value)); };
    saveEditButton.onClick = [this] { savePendingEdit(); };
    revertButton.onClick = [this] { revertPendingEdit(); };
    resetButton.onClick = [this] { resetSelected(); };
    themeCombo.onChange = [this] { themeComboChanged(); };
    newButton.onClick = [this] { showNewThemeDialog(); };
    saveButton.onClick = [this] { showSaveDialog(); };
    deleteButton.onClick = [this] { showDeleteDialog(); };
    restoreButton.onClick = [this] { showRestoreMenu(); };

    // Remembers which theme is on show, so that refreshFromRegistry can tell a switch made
    // elsewhere. The calls below need this order: the combo may set currentThemeId_, which
    // updateThemeButtons reads, and updateDetail recolours the badge after applyStudioColours has
    // given it the plain colour.
    shownThemeId_ = ThemeRegistry::instance().theme().id;
    rebuildThemeCombo();
    applyStudioColours();
    rebuildTree();
    updateHeader();
    updateDetail();
    updateHistoryButtons();
    updateThemeButtons();
    refreshStatus();
}

ZibThemeStudio::~ZibThemeStudio()
{
    // A dialog still open goes first, while the studio and its look are whole.
    if (auto* dialog = openDialog_.getComponent())
        delete dialog;
    colourSelector->removeChangeListener (this);
    // JUCE components keep only a reference to their look, so each one given look_ must let go of
    // it before it is destroyed.
    colourSelector->setLookAndFeel (nullptr);
    searchBox.setLookAndFeel (nullptr);
    tree.setLookAndFeel (nullptr);
    paletteGrid->setLookAndFeel (nullptr);
    // The tree does not own its root item; rootItem_ does. Detaching it here keeps the tree from
    // holding a pointer to freed items.
    tree.setRootItem (nullptr);
}

void ZibThemeStudio::setStatus (const juce::String& text)
{
    // The message is kept apart from the label's text, so refreshStatus can add the warning count
    // anew each time without piling it up.
    statusText_ = text;
    refreshStatus();
}

// The ids are compared before showRegistryTheme, which overwrites shownThemeId_. When the id is
// unchanged, currentThemeId_ and dirty_ are kept, so work on the same theme still counts as
// unsaved.
void ZibThemeStudio::refreshFromRegistry()
{
    // Switched from outside: what the studio had is no longer in the
    // registry, so there is nothing of it to save; the theme box adopts the
    // new theme.
    if (ThemeRegistry::instance().theme().id != shownThemeId_)
    {
        currentThemeId_.clear();
        dirty_ = false;
    }
    showRegistryTheme();
}

// Brings the whole studio in line with the registry's current theme and drops an edit not yet
// saved. It leaves currentThemeId_ and dirty_ alone, except that the combo may adopt the active
// theme, so a caller that wants them changed does it beforehand.
void ZibThemeStudio::showRegistryTheme()
{
    shownThemeId_ = ThemeRegistry::instance().theme().id;
    pendingEdit_ = false;
    // Slot -1 stands for no slot; the value is not read again until an edit fills it.
    pendingAssignment_ = { -1, PaletteVariant::base, 1.0f };
    // A token no longer in the catalogue cannot be shown, so the selection is emptied and
    // updateDetail falls back to the palette view.
    if (! selectedTokenId_.empty() && tokenIndex (selectedTokenId_) < 0)
        selectedTokenId_.clear();

    rebuildThemeCombo();
    applyStudioColours();
    rebuildTree();
    updateHeader();
    updateDetail();
    updateHistoryButtons();
    updateThemeButtons();
    refreshStatus();
}

// ---------------------------------------------------------------------------
// Theme combo

void ZibThemeStudio::rebuildThemeCombo()
{
    const auto& activeId = ThemeRegistry::instance().theme().id;
    // Adopts the active theme only when nothing is current and nothing is unsaved. With unsaved
    // changes the box stays on "Working Copy", since what is on show is then not what the library
    // holds.
    if (currentThemeId_.empty() && ! dirty_ && library_.contains (activeId))
        currentThemeId_ = activeId;

    themeCombo.clear (juce::dontSendNotification);
    const auto& entries = library_.entries();
    int selectedId = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto text = toJuce (entry.name.empty() ? entry.id : entry.name);
        if (entry.userDefined)
            text << " (User)";
        // JUCE keeps item id 0 for "nothing selected", so ids start at 1: entry 0 gets 1. Items
        // follow the library's order, which themeComboChanged relies on when it uses the item
        // index to look up the entry.
        const int itemId = static_cast<int> (i) + 1;
        themeCombo.addItem (text, itemId);
        if (entry.id == currentThemeId_ && selectedId == 0)
            selectedId = itemId;
    }
    themeCombo.setTextWhenNothingSelected ("Working Copy");
    // With no match selectedId is 0, which deselects and lets the "Working Copy" text show. No
    // notification is sent, or filling the box would look like the user choosing a theme.
    themeCombo.setSelectedId (selectedId, juce::dontSendNotification);
}

void ZibThemeStudio::themeComboChanged()
{
    const int index = themeCombo.getSelectedItemIndex();
    const auto& entries = library_.entries();
    // No item, or one past the library's present list: the box is rebuilt to show the real state
    // and nothing is switched.
    if (index < 0 || index >= static_cast<int> (entries.size()))
    {
        rebuildThemeCombo();
        return;
    }

    // A copy, not a reference: the lambda below may run much later, when the library's entries may
    // have changed.
    const auto id = entries[static_cast<size_t> (index)].id;
    if (id == currentThemeId_)
        return;

    if (dirty_)
    {
        // The answer can come after the studio has been closed; the safe pointer is then null and
        // the choice is dropped.
        juce::Component::SafePointer<ZibThemeStudio> safe (this);
        confirmDiscardChanges ([safe, id] {
            if (auto* studio = safe.getComponent())
                studio->selectTheme (id);
        });
        return;
    }
    selectTheme (id);
}

// ---------------------------------------------------------------------------
// Tree and selection

void ZibThemeStudio::rebuildTree()
{
    // While this is set, tokenSelected and slotSelected return at once, so selection changes
    // caused by the rebuild are not taken for clicks that would drop a pending edit.
    rebuildingTree_ = true;
    // The tree lets go of the old root before rootItem_ is replaced, as that frees the old items.
    // The two lists hold bare pointers to the same items and are emptied for the same reason.
    tree.setRootItem (nullptr);
    slotItems_.clear();
    tokenItems_.clear();
    rootItem_ = std::make_unique<GroupItem> (juce::String());

    auto* colours = new GroupItem ("Theme Colors");
    rootItem_->addSubItem (colours);
    colours->setOpen (true);
    // The palette slots are listed whatever the search says. They are added in slot order, so a
    // slot's number is its index in slotItems_, which syncTreeSelection depends on.
    for (int slot = 0; slot < kPaletteSlotCount; ++slot)
    {
        auto* item = new SlotItem (*this, slot);
        // addSubItem takes ownership, so the item lives as long as its parent; slotItems_ only
        // points to it.
        colours->addSubItem (item);
        slotItems_.push_back (item);
    }

    // Trimmed and lowered once, as matchesQuery expects. An empty query keeps every token;
    // otherwise the id or the label must contain it.
    const auto query = searchBox.getText().trim().toLowerCase();
    const auto& catalogue = ThemeRegistry::tokenInfo();
    std::vector<std::pair<int, GroupItem*>> groups;
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& row = catalogue[i];
        if (query.isNotEmpty() && ! matchesQuery (toJuce (row.id), query) && ! matchesQuery (toJuce (row.label), query))
            continue;

        // Groups are made when their first matching token turns up, so a search leaves no empty
        // headings and the order is that of the catalogue. The key is the number, not the name:
        // two unknown groups, say 10 and 11, get a "Tokens" heading each.
        auto found = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.first == row.group; });
        GroupItem* group = nullptr;
        if (found == groups.end())
        {
            group = new GroupItem (groupName (row.group));
            rootItem_->addSubItem (group);
            group->setOpen (true);
            groups.emplace_back (row.group, group);
        }
        else
        {
            group = found->second;
        }

        auto* item = new TokenItem (*this, static_cast<int> (i));
        group->addSubItem (item);
        tokenItems_.push_back (item);
    }

    // Attached once the items are in place, and before the selection is restored, since selecting
    // acts through the tree that an item belongs to.
    tree.setRootItem (rootItem_.get());
    tree.setRootItemVisible (false);
    syncTreeSelection();
    rebuildingTree_ = false;
}

void ZibThemeStudio::syncTreeSelection()
{
    // Marks the row that matches the studio's own selection, which is the one that counts. If a
    // search hides that row, the tree shows nothing selected but selectedTokenId_ stays, so the
    // row is marked again when the search lets it back.
    juce::TreeViewItem* target = nullptr;
    if (selectionKind_ == SelectionKind::Slot && selectedSlot_ >= 0 && selectedSlot_ < static_cast<int> (slotItems_.size()))
    {
        target = slotItems_[static_cast<size_t> (selectedSlot_)];
    }
    else if (! selectedTokenId_.empty())
    {
        for (auto* item : tokenItems_)
            if (item->tokenId() == selectedTokenId_)
            {
                target = item;
                break;
            }
    }

    if (target != nullptr)
        target->setSelected (true, true, juce::dontSendNotification);
    else
        tree.clearSelectedItems();
}

void ZibThemeStudio::tokenSelected (int catalogueIndex)
{
    const auto& catalogue = ThemeRegistry::tokenInfo();
    // The index comes from a tree item and is checked against the catalogue before use.
    if (rebuildingTree_ || catalogueIndex < 0 || catalogueIndex >= static_cast<int> (catalogue.size()))
        return;

    const std::string id (catalogue[static_cast<size_t> (catalogueIndex)].id);
    // Choosing the same token again changes nothing, so an edit in progress on it is kept.
    if (id == selectedTokenId_ && selectionKind_ == SelectionKind::Token)
        return;

    // Runs while the selection fields still name the old item, since the pending edit belongs to
    // that one. Only then do they change.
    revertPendingInternal (true);
    selectedTokenId_ = id;
    selectedSlot_ = -1;
    selectionKind_ = SelectionKind::Token;
    updateDetail();
}

void ZibThemeStudio::slotSelected (int slot)
{
    if (slot < 0 || slot >= kPaletteSlotCount || rebuildingTree_)
        return;
    if (selectionKind_ == SelectionKind::Slot && selectedSlot_ == slot)
        return;

    revertPendingInternal (true);
    selectedSlot_ = slot;
    // A slot and a token are never selected together: each of the two handlers empties the other's
    // field, and selectionKind_ says which one is valid.
    selectedTokenId_.clear();
    selectionKind_ = SelectionKind::Slot;
    updateDetail();
}

// ---------------------------------------------------------------------------
// Detail pane, header, buttons and status

void ZibThemeStudio::updateDetail()
{
    // Fills the pane for one of three cases: a token, a palette slot, or nothing valid, which
    // shows the whole palette. Each case sets the visibility of the grid, variant row, selector
    // and knob, as the one before may have left them otherwise.
    const auto& registry = ThemeRegistry::instance();
    const auto& palette = registry.palette();

    if (selectionKind_ == SelectionKind::Token && tokenIndex (selectedTokenId_) >= 0)
    {
        const auto& row = ThemeRegistry::tokenInfo()[static_cast<size_t> (tokenIndex (selectedTokenId_))];
        // A pending edit is shown in place of the registry's assignment, so the pane previews what
        // saving would store.
        const auto shown = pendingEdit_ ? pendingAssignment_ : registry.assignmentFor (selectedTokenId_);
        const bool custom = registry.hasCustomAssignment (selectedTokenId_);
        // The clamp keeps the lookup of the slot's name inside the palette even when an assignment
        // carries slot -1. The grid below gets the unclamped number.
        const auto slot = std::clamp<int> (shown.slot, 0, kPaletteSlotCount - 1);
        const auto colour = resolveAssignment (palette, shown);

        titleLabel.setText (titleCase (toJuce (row.label)), juce::dontSendNotification);
        subtitleLabel.setText (toJuce (row.id) + " / " + groupName (row.group) + " / "
                                   + toJuce (palette[static_cast<size_t> (slot)].name) + " " + variantTitle (shown.variant),
                               juce::dontSendNotification);
        // A pending edit outranks the registry's state, so a customised token being edited reads
        // "Unsaved", not "Custom".
        badgeLabel.setText (pendingEdit_ ? "Unsaved" : (custom ? "Custom" : "Default"), juce::dontSendNotification);
        badgeLabel.setColour (juce::Label::textColourId,
                              (pendingEdit_ || custom) ? ZIBColors::COLOR_TEXT : dimTextOn (ZIBColors::COLOR_SURFACE));
        colourSwatch->setSwatchColour (colour);

        auto& grid = paletteGrid->grid();
        grid.palette = palette;
        grid.markedSlot = shown.slot;
        grid.markedVariant = shown.variant;
        grid.marking = true;
        grid.markedColour = colour;
        grid.repaint();
        paletteGrid->setVisible (true);
        variantRow->setVisible (false);
        colourSelector->setVisible (false);

        const auto defaultAlpha = defaultAssignment (selectedTokenId_).alpha;
        // Shown if either the default or the current alpha is below opaque. A token with default
        // 0.6 raised to 1.0 keeps its knob, as the lower value is 0.6; one with both at 1.0 has
        // none.
        opacityKnob.setVisible (std::min (defaultAlpha, shown.alpha) < kOpaqueAlpha);
        // Set without a notification, or showing a value would call setPendingOpacity and start an
        // edit.
        opacityKnob.setValue (shown.alpha, juce::dontSendNotification);

        saveEditButton.setEnabled (pendingEdit_);
        revertButton.setEnabled (pendingEdit_);
        // A token can be reset when the registry holds a custom assignment for it, or when only
        // the pending edit differs.
        resetButton.setEnabled (custom || pendingEdit_);
    }
    else if (selectionKind_ == SelectionKind::Slot && selectedSlot_ < kPaletteSlotCount)
    {
        PaletteSlot slot;
        juce::Colour colour;
        if (selectedSlot_ >= 0)
        {
            slot = palette[static_cast<size_t> (selectedSlot_)];
            // The slot's colour is taken at full alpha, since transparency belongs to a token's
            // assignment and not to the palette.
            colour = pendingEdit_ ? pendingSwatchColour_ : resolveAssignment (palette, { selectedSlot_, selectedVariant_, 1.0f });
        }

        titleLabel.setText (toJuce (slot.name), juce::dontSendNotification);
        subtitleLabel.setText ("Palette Slot " + juce::String (selectedSlot_ + 1) + " / " + variantTitle (selectedVariant_),
                               juce::dontSendNotification);
        badgeLabel.setText (pendingEdit_ ? "Unsaved" : "", juce::dontSendNotification);
        badgeLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT);
        colourSwatch->setSwatchColour (colour);

        variantRow->slot = slot;
        variantRow->chosen = selectedVariant_;
        variantRow->repaint();
        variantRow->setVisible (true);
        // The studio listens to this selector, so the colour is set silently; otherwise selecting
        // a slot would be taken for an edit of it.
        colourSelector->setCurrentColour (colour, juce::dontSendNotification);
        colourSelector->setVisible (true);
        paletteGrid->setVisible (false);
        opacityKnob.setVisible (false);

        saveEditButton.setEnabled (pendingEdit_);
        revertButton.setEnabled (pendingEdit_);
        resetButton.setEnabled (false);
    }
    else
    {
        titleLabel.setText ("Palette", juce::dontSendNotification);
        subtitleLabel.setText (juce::String (kPaletteSlotCount) + " Slots / Dark, Base, Light", juce::dontSendNotification);
        badgeLabel.setText ({}, juce::dontSendNotification);
        colourSwatch->setSwatchColour (juce::Colours::transparentBlack);

        auto& grid = paletteGrid->grid();
        grid.palette = palette;
        grid.markedSlot = -1;
        grid.markedVariant = PaletteVariant::base;
        grid.marking = false;
        grid.repaint();
        paletteGrid->setVisible (true);
        variantRow->setVisible (false);
        colourSelector->setVisible (false);
        opacityKnob.setVisible (false);

        saveEditButton.setEnabled (false);
        revertButton.setEnabled (false);
        resetButton.setEnabled (false);
    }

    // The layout depends on the kind of selection and on whether the knob is visible, both settled
    // above, so the bounds are worked out again last.
    resized();
}

void ZibThemeStudio::updateHeader()
{
    const auto& theme = ThemeRegistry::instance().theme();
    headerLabel.setText (toJuce (theme.name.empty() ? theme.id : theme.name), juce::dontSendNotification);
}

void ZibThemeStudio::updateHistoryButtons()
{
    // An unsaved edit counts as something to undo, so the button is live even when the stack is
    // empty.
    undoButton.setEnabled (! undoStack_.empty() || pendingEdit_);
    redoButton.setEnabled (! redoStack_.empty());
}

void ZibThemeStudio::updateThemeButtons()
{
    if (currentThemeId_.empty())
    {
        deleteButton.setButtonText ("Delete");
        deleteButton.setEnabled (false);
        return;
    }
    const auto* entry = entryFor (currentThemeId_);
    // A built-in theme offers "Reset" in place of "Delete". Either way the button is live only
    // when the library holds a user-defined theme under this id.
    deleteButton.setButtonText (entry != nullptr && entry->builtIn ? "Reset" : "Delete");
    deleteButton.setEnabled (library_.isUserDefined (currentThemeId_));
}

void ZibThemeStudio::refreshStatus()
{
    // Works on a copy, so statusText_ keeps the bare message. "Saved" with two warnings reads
    // "Saved - warnings: 2"; two warnings alone read "warnings: 2"; with neither it reads "Ready".
    auto text = statusText_;
    const auto warnings = ThemeRegistry::instance().theme().warnings.size();
    if (warnings > 0)
    {
        if (text.isNotEmpty())
            text << " - ";
        text << "warnings: " << static_cast<int> (warnings);
    }
    statusLabel.setText (text.isEmpty() ? juce::String ("Ready") : text, juce::dontSendNotification);
}

void ZibThemeStudio::applyStudioColours()
{
    using namespace ZIBColors;
    tree.setColour (juce::TreeView::backgroundColourId, COLOR_SURFACE);
    tree.setColour (juce::TreeView::oddItemsColourId, COLOR_SURFACE);
    tree.setColour (juce::TreeView::evenItemsColourId, COLOR_SURFACE);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, COLOR_CONTROL_ACTIVE);
    tree.setColour (juce::TreeView::linesColourId, juce::Colours::transparentBlack);

    searchBox.setColour (juce::TextEditor::backgroundColourId, COLOR_SURFACE_HIGHER);
    searchBox.setColour (juce::TextEditor::textColourId, COLOR_TEXT);
    searchBox.setColour (juce::TextEditor::highlightColourId, COLOR_CONTROL_ACTIVE.withAlpha (0.5f));
    searchBox.setColour (juce::CaretComponent::caretColourId, COLOR_TEXT);
    searchBox.setTextToShowWhenEmpty ("Search", COLOR_TEXT_DIM);
    // Text already typed keeps the colour it was typed in; recolour it too.
    searchBox.applyColourToAllText (COLOR_TEXT, true);

    colourSelector->setColour (juce::ColourSelector::backgroundColourId, COLOR_SURFACE);
    colourSelector->setColour (juce::ColourSelector::labelTextColourId, COLOR_TEXT);
    // The selector's value fields take their colours when they are made.
    if (applyLookColours())
        colourSelector->sendLookAndFeelChange();

    headerLabel.setColour (juce::Label::textColourId, COLOR_TEXT);
    titleLabel.setColour (juce::Label::textColourId, COLOR_TEXT);
    subtitleLabel.setColour (juce::Label::textColourId, dimTextOn (COLOR_SURFACE));
    // Only a starting colour: updateDetail picks the badge's colour by its state, so it has to run
    // after this.
    badgeLabel.setColour (juce::Label::textColourId, dimTextOn (COLOR_SURFACE));
    statusLabel.setColour (juce::Label::textColourId, dimTextOn (COLOR_WINDOW));
    repaint();
}

// Returns whether a colour really changed, so the caller rebuilds the selector's fields only then
// and not on each refresh.
bool ZibThemeStudio::applyLookColours()
{
    using namespace ZIBColors;
    // JUCE's own parts that the studio's look draws (the colour selector's
    // sliders and value fields, text being edited) in the theme, not in
    // JUCE's dark default scheme.
    const auto highlight = COLOR_CONTROL_ACTIVE.withAlpha (0.5f);
    const std::pair<int, juce::Colour> colours[] = {
        { juce::Slider::backgroundColourId, COLOR_CONTROL_INACTIVE },
        { juce::Slider::trackColourId, COLOR_CONTROL_ACTIVE },
        { juce::Slider::thumbColourId, COLOR_ACCENT },
        { juce::Slider::textBoxTextColourId, COLOR_TEXT },
        { juce::Slider::textBoxBackgroundColourId, COLOR_SURFACE_HIGHER },
        { juce::Slider::textBoxHighlightColourId, highlight },
        { juce::Slider::textBoxOutlineColourId, COLOR_BORDER },
        { juce::Label::textColourId, COLOR_TEXT },
        { juce::Label::textWhenEditingColourId, COLOR_TEXT },
        { juce::TextEditor::textColourId, COLOR_TEXT },
        { juce::TextEditor::backgroundColourId, COLOR_SURFACE_HIGHER },
        { juce::TextEditor::highlightColourId, highlight },
        { juce::TextEditor::highlightedTextColourId, COLOR_TEXT },
        { juce::CaretComponent::caretColourId, COLOR_TEXT },
        // The dialogs' title, message and field labels.
        { juce::AlertWindow::textColourId, COLOR_TEXT },
    };
    bool changed = false;
    // Whether a colour is set is asked first, because findColour expects an id the look already
    // knows.
    for (const auto& [id, colour] : colours)
        if (! look_->isColourSpecified (id) || look_->findColour (id) != colour)
        {
            look_->setColour (id, colour);
            changed = true;
        }
    return changed;
}

void ZibThemeStudio::lookAndFeelChanged()
{
    static trace::Site site { "ZibThemeStudio::lookAndFeelChanged" };
    trace::Scope scope { site };
    // This order matters: the colours are put back to their plain state first, then updateDetail
    // restores those that depend on the selection, such as the badge's.
    applyStudioColours();
    updateDetail();
    repaint();
}

// ---------------------------------------------------------------------------
// Layout

void ZibThemeStudio::resized()
{
    static trace::Site site { "ZibThemeStudio::resized" };
    trace::Scope scope { site };

    auto area = getLocalBounds();
    // From a width of 700 the panes stand side by side; below that they are stacked.
    wideLayout_ = getWidth() > 699;

    auto top = takeTop (area, std::min (area.getHeight(), kTopBarHeight));
    // Strips are cut from the bar one after another, so the order sets the places and who goes
    // short. The right-hand group is served first; when the bar is narrow, the buttons after the
    // theme box shrink, down to nothing.
    exportButton.setBounds (takeRight (top, exportButton.naturalWidth()));
    takeRight (top, kGap);
    redoButton.setBounds (takeRight (top, redoButton.naturalWidth()));
    takeRight (top, kGap);
    undoButton.setBounds (takeRight (top, undoButton.naturalWidth()));
    takeRight (top, kGap + 12);
    const int remaining = top.getWidth();
    // The two rules meet without a jump: at 360 a third is 120, the fixed width used below that.
    // From 720 up the box stays at 240.
    themeCombo.setBounds (takeLeft (top, remaining < 360 ? 120 : std::min (remaining / 3, 240)));
    for (auto* button : { &newButton, &saveButton, &deleteButton, &restoreButton })
    {
        takeLeft (top, kGap);
        button->setBounds (takeLeft (top, button->naturalWidth()));
    }

    takeTop (area, 10);
    statusLabel.setBounds (takeBottom (area, 16));
    takeBottom (area, 10);

    if (wideLayout_)
    {
        treePane_ = takeLeft (area, getWidth() < 667 ? 280 : std::min (getWidth() * 42 / 100, 440));
        takeLeft (area, 12);
        detailPane_ = area;
    }
    else
    {
        // The detail pane takes five eighths of the height, from 260 to 460: a height of 416 gives
        // 260, 600 gives 375 and 736 or more gives 460. The tree gets what is left above it.
        detailPane_ = takeBottom (area, area.getHeight() < 416 ? 260 : std::min (area.getHeight() * 5 / 8, 460));
        takeBottom (area, 10);
        treePane_ = area;
    }

    auto treeArea = treePane_.reduced (kPaneInset);
    headerLabel.setBounds (takeTop (treeArea, 30));
    takeTop (treeArea, 10);
    searchBox.setBounds (takeTop (treeArea, 28));
    takeTop (treeArea, 10);
    tree.setBounds (treeArea);

    layoutDetail (detailPane_.reduced (kPaneInset));
    repaint();
}

void ZibThemeStudio::layoutDetail (juce::Rectangle<int> area)
{
    // Must match the slot case in updateDetail, which shows and hides the same parts that are
    // placed here.
    const bool slotMode = selectionKind_ == SelectionKind::Slot && selectedSlot_ < kPaletteSlotCount;

    const int areaHeight = area.getHeight();
    auto header = takeTop (area, std::min (areaHeight, 48));
    const int headerBottom = header.getBottom();
    colourSwatch->setBounds (takeRight (header, std::min (header.getWidth(), 64)));
    takeRight (header, 12);
    // The header's 48 units split into 30 for title and badge and 18 for the subtitle, which keeps
    // the full width beside the swatch.
    auto topRow = header.withHeight (std::min (areaHeight, 30));
    badgeLabel.setBounds (takeRight (topRow, std::min (header.getWidth() / 3, 110)));
    titleLabel.setBounds (topRow);
    subtitleLabel.setBounds (header.getX(), header.getY() + 30, header.getWidth(), std::max (0, header.getHeight() - 30));

    separatorY_ = headerBottom + 10;

    // 10 units above the separator, 1 for the line itself and 10 below: with the header ending at
    // 100, the line is at 110 and the content starts at 121.
    takeTop (area, 21);
    // The buttons are cut from the bottom before the content is laid out, so a low pane shrinks
    // the content first.
    auto buttons = takeBottom (area, std::min (area.getHeight(), 28));
    saveEditButton.setBounds (takeRight (buttons, std::max (saveEditButton.naturalWidth(), kMinEditButtonWidth)));
    takeRight (buttons, kGap);
    revertButton.setBounds (takeRight (buttons, std::max (revertButton.naturalWidth(), kMinEditButtonWidth)));
    if (slotMode)
        resetButton.setBounds ({});
    else
        resetButton.setBounds (takeLeft (buttons, std::max (resetButton.naturalWidth(), kMinEditButtonWidth)));

    auto content = area;
    takeBottom (content, 10);

    if (slotMode)
    {
        opacityKnob.setBounds ({});
        paletteGrid->setBounds ({});
        // A fifth of the height, held between 48 and 72: 240 gives 48 and 360 or more gives 72.
        // The selector fills the rest.
        variantRow->setBounds (takeTop (content, content.getHeight() < 240 ? 48 : std::min (content.getHeight() / 5, 72)));
        takeTop (content, 10);
        colourSelector->setBounds (content);
    }
    else
    {
        variantRow->setBounds ({});
        colourSelector->setBounds ({});
        // isVisible tells the knob's own flag, not whether it is on screen, so this is right even
        // before the studio is shown. updateDetail must have set the flag first.
        if (opacityKnob.isVisible())
        {
            auto knob = takeBottom (content, std::min (content.getHeight(), 34));
            opacityKnob.setBounds (knob.withWidth (std::min (knob.getWidth(), opacityKnob.naturalWidth())));
            takeBottom (content, 10);
        }
        else
        {
            opacityKnob.setBounds ({});
        }
        // Under 90 units of height the grid is given no bounds at all rather than being squeezed.
        if (paletteGrid->isVisible() && content.getHeight() >= 90)
            paletteGrid->setBounds (content);
        else
            paletteGrid->setBounds ({});
    }
    repaint();
}

void ZibThemeStudio::paint (juce::Graphics& g)
{
    static trace::Site site { "ZibThemeStudio::paint" };
    trace::Scope scope { site };

    // Draws the rectangles that resized() recorded, so the frames and the children inside them
    // agree. Panes without an area are skipped.
    for (const auto& pane : { treePane_, detailPane_ })
    {
        if (pane.getWidth() <= 0 || pane.getHeight() <= 0)
            continue;
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.fillRect (pane);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (pane, 3);
    }

    if (separatorY_ > 0)
    {
        g.setColour (ZIBColors::COLOR_BORDER.withAlpha (0.25f));
        // The 14 and 28 match kPaneInset on one and on both sides, so the line is as wide as the
        // pane's content: 412 in a pane of 440.
        g.fillRect (detailPane_.getX() + 14, separatorY_, std::max (0, detailPane_.getWidth() - 28), 1);
    }
}
} // namespace zib::ui
