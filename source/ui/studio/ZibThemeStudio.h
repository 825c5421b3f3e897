#pragma once

// The theme studio: edits the process-wide active theme in the ThemeRegistry
// (its sixteen palette slots and the assignment of each of the 112 tokens).
// Every edit goes straight into the registry as a live preview, so the whole
// editor recolours while the user works; Save turns a preview into one undo
// step (whole-definition snapshots, 64 deep), Revert puts it back. Themes are
// switched, created, saved, deleted, restored and exported through the theme
// library; outcomes go to the status line, never to an error dialog.
//
// The main window creates one studio, shows it in its own window, sets
// onThemeChanged (called after every change the studio makes to the
// registry) and calls refreshFromRegistry whenever it changed the active
// theme itself. Dialogs, the restore menu and the export chooser are
// asynchronous. Message thread only.

#include "ui/theme/JuceDialogs.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeLibrary.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/SelectBox.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zib::ui
{
class ZibThemeStudio : public juce::Component, public juce::ChangeListener
{
public:
    enum class SelectionKind
    {
        None, // the palette overview
        Token,
        Slot
    };

    // The studio's flat, ruled look for its search box, tree, palette grid,
    // colour selector and dialogs: square corners, 2-pixel outlines.
    class StudioLook : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                            int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
        int getDefaultScrollbarWidth() override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                                   bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                           juce::TextLayout&) override;
        int getAlertWindowButtonHeight() override;
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;
        void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour background,
                                       bool isOpen, bool mouseOver) override;
        int getTreeViewIndentSize (juce::TreeView&) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    // One colour over a checkerboard; draws nothing while fully transparent.
    class ColourSwatch : public juce::Component
    {
    public:
        void setSwatchColour (juce::Colour colour);
        juce::Colour swatchColour() const noexcept { return colour_; }
        void paint (juce::Graphics&) override;

    private:
        juce::Colour colour_ {};
    };

    // The sixteen slots as rows of dark, base and light cells in a vertical
    // scroller; a click reports (slot, variant).
    class PaletteSwatchGrid : public juce::Component
    {
    public:
        static constexpr int kRowHeight = 28;
        static constexpr int kCellHeight = 20;
        static constexpr int kCellGap = 8;
        static constexpr int kMinWidth = 140;

        // Column sizes for a grid width, shared by painting and clicks.
        struct Geometry
        {
            int label = 0;
            int cell = 0;
            juce::Rectangle<int> cellBounds (int row, int variant) const;
        };
        static Geometry geometryFor (int width) noexcept;

        class Grid : public juce::Component
        {
        public:
            std::function<void (int, PaletteVariant)> onPick;

            ThemePalette palette {};
            int markedSlot = -1;
            PaletteVariant markedVariant = PaletteVariant::base;
            bool marking = false;
            juce::Colour markedColour {};

            void paint (juce::Graphics&) override;
            void mouseDown (const juce::MouseEvent&) override;
        };

        PaletteSwatchGrid();
        ~PaletteSwatchGrid() override;

        std::function<void (int slot, PaletteVariant variant)> onPick;

        Grid& grid() noexcept { return grid_; }
        juce::Viewport& viewport() noexcept { return viewport_; }
        void resized() override;

    private:
        juce::Viewport viewport_;
        Grid grid_;
    };

    // The selected slot's three shades side by side; a click chooses one.
    class VariantRow : public juce::Component
    {
    public:
        std::function<void (PaletteVariant)> onChoose;

        PaletteSlot slot {};
        PaletteVariant chosen = PaletteVariant::base;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
    };

    ZibThemeStudio();
    ~ZibThemeStudio() override;

    // After every change the studio makes to the registry's theme.
    std::function<void()> onThemeChanged;

    // The active theme was replaced from outside (or the studio is shown
    // again): forget a preview (without putting anything back) and show the
    // registry's theme again. A theme other than the one the studio last
    // showed (the window switched themes) becomes the theme being edited,
    // with no changes of its own: the theme box, Save, Overwrite and New
    // name it.
    void refreshFromRegistry();

    // -- Selection -----------------------------------------------------------
    void tokenSelected (int catalogueIndex);
    void slotSelected (int slot);

    // -- Editing (live previews, commit, undo) --------------------------------
    void swatchClicked (int slot, PaletteVariant variant);
    void paletteVariantChosen (PaletteVariant variant);
    bool setPendingSwatch (int slot, PaletteVariant variant);
    void setPendingOpacity (float opacity);
    void resetSelected();
    void setPendingSwatchColour (juce::Colour colour);
    void revertPendingEdit();
    bool savePendingEdit();
    bool undo();
    bool redo();

    // -- Theme library ----------------------------------------------------------
    bool selectTheme (const std::string& id);
    bool createTheme (const std::string& sourceId, const std::string& newId, const std::string& newName);
    bool saveCurrent (bool overwrite, std::string& error);
    bool deleteTheme (const std::string& id, std::string& error);
    bool restoreLibrary (bool original, std::string& error);
    bool renameAndSaveNew (const juce::String& name, const std::string& id);

    void showNewThemeDialog();
    void showSaveDialog();
    void showSaveAsNewDialog (std::function<void (bool)> done);
    void showDeleteDialog();
    void confirmDiscardChanges (std::function<void()> then);
    void confirmRestore (bool original);
    void showRestoreMenu();
    void showExportDialog();

    // The restore menu as showRestoreMenu offers it, and what a chosen item
    // does (0 = dismissed).
    juce::PopupMenu restoreMenu() const;
    void restoreMenuItemChosen (int itemId);
    // What the export chooser does when it closes: an empty file is a cancel.
    // A name that does not end in ".json" is written with it added, after
    // asking when that names a file that exists.
    void exportChosen (const juce::File& file);
    // The file a chosen name exports to.
    static juce::File exportTarget (const juce::File& chosen);

    // The id the library would give a new theme of this name.
    static std::string uniqueThemeId (const ThemeLibrary& library, const juce::String& name);

    // The transparency checkerboard behind the swatches.
    static void drawChecker (juce::Graphics& g, juce::Rectangle<float> area);

    // -- State, read-only --------------------------------------------------------
    SelectionKind selectionKind() const noexcept { return selectionKind_; }
    const std::string& selectedTokenId() const noexcept { return selectedTokenId_; }
    int selectedSlot() const noexcept { return selectedSlot_; }
    PaletteVariant selectedVariant() const noexcept { return selectedVariant_; }
    const std::string& currentThemeId() const noexcept { return currentThemeId_; }
    bool isDirty() const noexcept { return dirty_; }
    bool isPreviewing() const noexcept { return pendingEdit_; }
    const TokenAssignment& pendingAssignment() const noexcept { return pendingAssignment_; }
    const std::vector<ThemeDefinition>& undoSnapshots() const noexcept { return undoStack_; }
    const std::vector<ThemeDefinition>& redoSnapshots() const noexcept { return redoStack_; }
    const juce::String& statusText() const noexcept { return statusText_; }
    juce::AlertWindow* openDialog() const noexcept { return openDialog_.getComponent(); }
    dialogs::FileDialog* exportChooser() const noexcept { return exportChooser_.get(); }
    ThemeLibrary& library() noexcept { return library_; }
    StudioLook& studioLook() noexcept { return *look_; }
    bool isWideLayout() const noexcept { return wideLayout_; }
    juce::Rectangle<int> treePane() const noexcept { return treePane_; }
    juce::Rectangle<int> detailPane() const noexcept { return detailPane_; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    class GroupItem;
    class SlotItem;
    class TokenItem;

    // Declared first so it outlives every child that borrows it.
    std::unique_ptr<StudioLook> look_;

public:
    // Children, in construction order. Public so the window's tests and the
    // studio's own can drive them as a user would.
    SelectBox themeCombo;
    RuledButton newButton { "New" };
    RuledButton saveButton { "Save" };
    RuledButton deleteButton { "Delete" };
    RuledButton restoreButton { "Restore" };
    juce::Label headerLabel;
    RuledButton undoButton { "Undo" };
    RuledButton redoButton { "Redo" };
    RuledButton exportButton { "Export" };
    juce::TextEditor searchBox;
    juce::TreeView tree;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Label badgeLabel;
    std::unique_ptr<ColourSwatch> colourSwatch;
    std::unique_ptr<PaletteSwatchGrid> paletteGrid;
    std::unique_ptr<VariantRow> variantRow;
    std::unique_ptr<juce::ColourSelector> colourSelector;
    RingKnob opacityKnob { "Opacity" };
    RuledButton saveEditButton { "Save" };
    RuledButton revertButton { "Revert" };
    RuledButton resetButton { "Reset" };
    juce::Label statusLabel;

private:
    // Structure (ZibThemeStudio.cpp)
    // Shows the registry's theme as the working copy, keeping which library
    // theme it belongs to and whether it has changes.
    void showRegistryTheme();
    void rebuildThemeCombo();
    void themeComboChanged();
    void rebuildTree();
    void syncTreeSelection();
    void updateDetail();
    void updateHeader();
    void updateHistoryButtons();
    void updateThemeButtons();
    void refreshStatus();
    void applyStudioColours();
    // True when a colour of the studio's look changed.
    bool applyLookColours();
    void layoutDetail (juce::Rectangle<int> area);
    void setStatus (const juce::String& text);

    // Editing (ZibThemeStudioEditing.cpp)
    void startPreview();
    void revertPendingInternal (bool notify);
    void dropPendingSilently();
    void pushUndoSnapshotOf (const ThemeDefinition& definition);
    void afterHistoryStep (const juce::String& status);
    void themeChanged();

    // Library (ZibThemeStudioLibrary.cpp)
    juce::String libraryThemeName (const std::string& id) const;
    const ThemeEntry* entryFor (const std::string& id) const;
    juce::AlertWindow* makeDialog (const juce::String& title);
    void openModal (juce::AlertWindow& dialog, std::function<void (int, juce::AlertWindow*)> onClose);
    void writeExport (const juce::File& target);
    static void markPrimary (juce::AlertWindow& dialog);

    ThemeLibrary library_;

    SelectionKind selectionKind_ = SelectionKind::None;
    std::string selectedTokenId_;
    int selectedSlot_ = -1;
    PaletteVariant selectedVariant_ = PaletteVariant::base;
    std::string currentThemeId_;
    bool dirty_ = false;
    // The id of the registry's theme when the studio last showed or changed it.
    std::string shownThemeId_;

    bool pendingEdit_ = false;
    TokenAssignment pendingAssignment_ { -1, PaletteVariant::base, 1.0f };
    juce::Colour pendingSwatchColour_ {};
    ThemeDefinition previewBase_;

    std::vector<ThemeDefinition> undoStack_;
    std::vector<ThemeDefinition> redoStack_;
    juce::String statusText_;

    std::unique_ptr<GroupItem> rootItem_;
    std::vector<SlotItem*> slotItems_;
    std::vector<TokenItem*> tokenItems_;
    bool rebuildingTree_ = false;

    juce::Component::SafePointer<juce::AlertWindow> openDialog_;
    std::unique_ptr<dialogs::FileDialog> exportChooser_;

    juce::Rectangle<int> treePane_;
    juce::Rectangle<int> detailPane_;
    int separatorY_ = 0;
    bool wideLayout_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZibThemeStudio)
};
} // namespace zib::ui
