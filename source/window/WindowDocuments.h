#pragma once

// Everything the main window does with its documents, in one member: the
// project document (model plus kit) that saves, loads and undo snapshots
// share, project, rhythm and kit files through the dialogs, the kit chooser
// with its card, the ring-preset chooser and the undo history. The window
// hands in its state and its resynchronisation hooks; dialogs can be swapped
// for tests. Message thread only.

#include "core/Model.h"
#include "window/DocumentSounds.h"
#include "window/KitDocument.h"
#include "window/KitPresets.h"
#include "window/RingPresetChooser.h"
#include "window/SavedFiles.h"
#include "window/UndoHistory.h"

#include <memory>

namespace zib::velka
{
// What applying a document takes of the state: its model (a project's, an
// undo step's) and the kit's chosen parts.
struct DocumentSteps
{
    bool model = true;
    KitParts parts;
};
inline constexpr DocumentSteps kProjectSteps {};

class WindowDocuments
{
public:
    struct Hooks
    {
        std::function<juce::File()> workspace;
        // Controls follow the model, pads and mixer (benches, mixer, inspector, status).
        std::function<void()> syncAll;
        // Publishes the message-side model.
        std::function<void()> modelChanged;
        // The status line after a save.
        std::function<void()> updateStatus;
        // After a restore: the cards that show the engine's effects.
        std::function<void()> effectsRestored;
    };

    struct Controls
    {
        juce::Component& window;
        juce::ComboBox& kitChooser;
        juce::ComboBox& ringChooser;
        juce::Component& undoButton;
        juce::Component& redoButton;
    };

    WindowDocuments (Model& model, DrumEngine& engine, KitBench& bench, KitActions& actions, Controls controls, Hooks hooks);
    ~WindowDocuments();

    void setDialogs (std::unique_ptr<FileDialogs> dialogs);
    FileDialogs& dialogs() noexcept { return *dialogs_; }
    // Where documents find the samples at hand and have the others fetched
    // (the window decodes them off the message thread, its pads awaiting
    // them). Without one a document's actions load the samples themselves.
    void setSounds (DocumentSounds* sounds) noexcept { sounds_ = sounds; }
    // Starts a change of the pads through the sounds (or applies it at once).
    void change (DocumentSounds::Change change);

    // ---- the project document ----
    juce::var buildState() const;
    juce::var buildKitState() const;
    // Model (when "model" is a string), every kit part with levels, resync,
    // at once, pads whose samples are not at hand awaiting them; then
    // finished. Pads that did not take their samples are listed to the
    // user. One step of undo.
    void applyState (const juce::var& doc, std::function<void (bool applied)> finished = {});
    // The kit's chosen parts, the same way.
    void applyKitState (const juce::var& kit, KitParts parts);
    // The apply steps themselves, at once, with actions whose samples are in
    // (or on their way), and the window's controls following.
    KitLoadReport applyWith (const juce::var& doc, DocumentSteps steps, KitActions& actions);
    // The same steps on any state (the window's, or a copy of it).
    static KitLoadReport applyDocument (const juce::var& doc, DocumentSteps steps, Model& model, KitBench& bench, DrumEngine& engine,
                                        KitActions& actions);
    // The samples a document's pads would take now.
    std::vector<PadFile> samplesToLoad (const juce::var& doc) const;
    // The pads whose sample a document replaces: those it gives another
    // sample than they hold or await.
    std::uint32_t padsReplacedBy (const juce::var& doc) const;
    // A change that applies the document's steps through apply, the pads
    // whose samples it replaces named.
    DocumentSounds::Change documentChange (const juce::var& doc, DocumentSteps steps,
                                           std::function<void (const juce::var& doc, DocumentSteps steps, KitActions& actions)> apply);
    // Tells the user of pads that did not take their samples (nothing for an empty report).
    void reportMissing (const KitLoadReport& report);
    // A kit the engine already plays (the host's state): the bench and the
    // controls take it in, nothing is sent to the engine.
    void adoptKitState (const juce::var& kit);
    std::string snapshotText() const;

    // ---- header buttons ----
    void saveProject();
    void loadProject();
    void saveRhythm();
    void loadRhythm();
    void saveKit();
    void loadKit();

    // The workspace was (re)scanned: refill both choosers.
    void workspaceScanned();
    // The user came back to the window: both choosers list the workspace's
    // files as they are now, each keeping what it shows.
    void relistWorkspace();

    KitPresets kits;
    RingPresetChooser rings;
    UndoHistory undo;

private:
    // Whether every pad holds the sample the kit's cell names (none for an empty cell).
    bool padsHold (const juce::var& kit) const;

    Model& model;
    DrumEngine& engine;
    KitBench& bench;
    KitActions& actions;
    Controls controls;
    Hooks hooks;
    std::unique_ptr<FileDialogs> dialogs_;
    DocumentSounds* sounds_ = nullptr;
};
} // namespace zib::velka
