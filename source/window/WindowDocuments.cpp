/*
 * Moves projects, kits and rhythms between their documents and the live model, bench and engine. A
 * project or kit to apply becomes a DocumentSounds::Change, built by documentChange and run by
 * change: through sounds_ when there is one, else on the spot. Loading a project, applying a kit
 * and stepping through undo all take that path and meet in applyWith, which applies the document
 * and then syncs the window. The constructor ties the choosers and the undo history to these
 * methods with callbacks that capture this, so the object must outlive them and stay at its
 * address.
 */
#include "window/WindowDocuments.h"

#include "window/ProjectFiles.h"

#include <algorithm>

namespace zib::velka
{
WindowDocuments::WindowDocuments (Model& m, DrumEngine& e, KitBench& b, KitActions& a, Controls c, Hooks h)
    : kits (c.kitChooser, c.window),
      rings (c.ringChooser, m),
      model (m),
      engine (e),
      bench (b),
      actions (a),
      controls (c),
      hooks (std::move (h)),
      dialogs_ (std::make_unique<NativeFileDialogs> (&controls.window))
{
    // A kit from the chooser brings mixer and rhythm parts only as the card's options say, and
    // leaves the main output alone in every case.
    kits.applyKit = [this] (const juce::var& kit, const zib::ui::KitLoadCard::Options& o)
    { applyKitState (kit, { .mixer = o.replaceMixer, .rhythm = o.ringAssignments, .mainOut = false }); };
    controls.kitChooser.onChange = [this] { kits.chooserChanged(); };
    controls.ringChooser.onChange = [this] { rings.chooserChanged(); };
    rings.onModelChanged = [this]
    {
        if (hooks.syncAll)
            hooks.syncAll();
        if (hooks.modelChanged)
            hooks.modelChanged();
    };
    rings.onSaved = [this]
    {
        if (hooks.updateStatus)
            hooks.updateStatus();
    };

    undo.snapshotText = [this] { return snapshotText(); };
    undo.applySnapshot = [this] (const juce::var& doc)
    {
        auto step = documentChange (doc, kProjectSteps, [this] (const juce::var& state, DocumentSteps steps, KitActions& loads)
        {
            // A step that brings other rings back names them in the chooser;
            // one that leaves the rings alone leaves a preset file shown there.
            const auto ringsBefore = saved_files::jsonLine (ring_presets::buildState (model));
            const auto report = applyWith (state, steps, loads);
            if (saved_files::jsonLine (ring_presets::buildState (model)) != ringsBefore)
                rings.showRestored();
            // The kit chooser names a kit only while the pads hold it.
            kits.showKitHeld ([this] (const juce::var& kit) { return padsHold (kit); });
            if (hooks.modelChanged)
                hooks.modelChanged();
            if (hooks.effectsRestored)
                hooks.effectsRestored();
            reportMissing (report);
        });
        // A step replaces what the user still loads for its pads: each is
        // the state as the step left it, unless the step names the very
        // sound on its way there.
        if (sounds_ != nullptr)
            step.pads |= sounds_->offeredPads();
        change (std::move (step));
    };
    undo.onButtonsChanged = [this] { undo.styleButtons (controls.undoButton, controls.redoButton); };
}

WindowDocuments::~WindowDocuments()
{
    // The poll's hooks capture this and read the model and the bench, so the timer stops before
    // the members go.
    undo.stop();
}

void WindowDocuments::setDialogs (std::unique_ptr<FileDialogs> d)
{
    // Null keeps the dialogs in place, so the methods below can use dialogs_ without a test.
    if (d != nullptr)
        dialogs_ = std::move (d);
}

juce::var WindowDocuments::buildKitState() const { return kit_document::build (bench, engine, actions); }

juce::var WindowDocuments::buildState() const { return project_files::buildState (model, buildKitState()); }

// The same text that saveProject writes, so a change counts as an undo step just when it would
// alter the saved project.
std::string WindowDocuments::snapshotText() const { return saved_files::jsonLine (buildState()).toStdString(); }

void WindowDocuments::reportMissing (const KitLoadReport& report)
{
    if (report.isEmpty())
        return;
    // Inside a change of the pads, its report waits for the sounds it loads.
    if (sounds_ != nullptr && sounds_->collect (report))
        return;
    dialogs_->showLoadReport (report);
}

// Runs a change either way. With sounds_ the change is handed over and its callbacks are left to
// it; without, apply runs at once with the window's own actions, and finished is told true before
// this returns.
void WindowDocuments::change (DocumentSounds::Change c)
{
    if (sounds_ != nullptr)
    {
        sounds_->start (std::move (c));
        return;
    }
    if (c.apply)
        c.apply (actions);
    if (c.finished)
        c.finished (true);
}

std::uint32_t WindowDocuments::padsReplacedBy (const juce::var& doc) const
{
    return kit_document::padsReplaced (doc, bench, engine, actions);
}

// Packs a document into a change. The pads are worked out now, against the bench as it stands,
// while wanted and apply are calls for later; they hold doc by value because the caller's
// reference may be gone by then.
DocumentSounds::Change WindowDocuments::documentChange (const juce::var& doc, DocumentSteps steps,
                                                       std::function<void (const juce::var&, DocumentSteps, KitActions&)> apply)
{
    DocumentSounds::Change c;
    c.pads = padsReplacedBy (doc);
    c.wanted = [this, doc] { return samplesToLoad (doc); };
    // The loads come from whoever runs the change, not from the member actions, so sounds_ can
    // pass in a KitActions of its own.
    c.apply = [doc, steps, apply = std::move (apply)] (KitActions& loads) { apply (doc, steps, loads); };
    return c;
}

// Works on its arguments alone, which hide the members of the same names. The model is touched
// only when steps.model is set, so a kit leaves it to kit_document::apply and its parts. A
// document that is not an object changes nothing and gives an empty report.
KitLoadReport WindowDocuments::applyDocument (const juce::var& doc, DocumentSteps steps, Model& model, KitBench& bench, DrumEngine& engine,
                                              KitActions& actions)
{
    if (! saved_files::isObject (doc))
        return {};
    if (steps.model)
        project_files::applyModel (model, doc);
    return kit_document::apply (doc, steps.parts, bench, engine, actions);
}

std::vector<PadFile> WindowDocuments::samplesToLoad (const juce::var& doc) const
{
    return kit_document::samplesToLoad (doc, bench, engine, actions);
}

KitLoadReport WindowDocuments::applyWith (const juce::var& doc, DocumentSteps steps, KitActions& loads)
{
    // Tested here as well as in applyDocument, so that a document which changes nothing does not
    // sync the window either.
    if (! saved_files::isObject (doc))
        return {};
    const auto report = applyDocument (doc, steps, model, bench, engine, loads);
    if (hooks.syncAll)
        hooks.syncAll();
    return report;
}

void WindowDocuments::applyKitState (const juce::var& kit, KitParts parts)
{
    // Opened before the change and closed when this method returns: pending edits are recorded
    // first, and the kit is one step with an empty label, even if sounds_ is still loading its
    // files.
    const UndoHistory::Operation step (&undo, {});
    change (documentChange (kit, { .model = false, .parts = parts }, [this] (const juce::var& applied, DocumentSteps steps, KitActions& loads) {
        reportMissing (applyWith (applied, steps, loads));
    }));
}

// Compares resolved files, not the reference texts. A pad with an empty reference matches only a
// pad without a file, so a kit that leaves pad 2 empty is not held while pad 2 has a sound. Pads
// beyond the kit's list are not looked at, and a kit without a pads array is never held.
bool WindowDocuments::padsHold (const juce::var& kit) const
{
    const auto* cells = kit.getProperty ("pads", {}).getArray();
    if (cells == nullptr)
        return false;
    for (int pad = 0; pad < std::min (cells->size(), KitBench::kPads); ++pad)
    {
        const auto reference = cells->getReference (pad).getProperty ("file", {}).toString();
        const auto file = reference.isEmpty() ? juce::File() : actions.resolveSampleRef (reference);
        if (file != bench.pads.files[static_cast<std::size_t> (pad)])
            return false;
    }
    return true;
}

// Unlike applyKitState this builds no change, opens no undo operation and shows no report; it only
// passes the kit to adopt and syncs the window.
void WindowDocuments::adoptKitState (const juce::var& kit)
{
    kit_document::adopt (kit, bench, engine, actions);
    if (hooks.syncAll)
        hooks.syncAll();
}

void WindowDocuments::applyState (const juce::var& doc, std::function<void (bool)> finished)
{
    // Refused before an operation is opened, so a bad document leaves no trace in the history; the
    // caller still hears of it through finished.
    if (! saved_files::isObject (doc))
    {
        if (finished)
            finished (false);
        return;
    }
    auto load = documentChange (doc, kProjectSteps, [this] (const juce::var& applied, DocumentSteps steps, KitActions& loads) {
        reportMissing (applyWith (applied, steps, loads));
    });
    // Set before the change is handed over. Without sounds_, finished runs while the operation
    // below is still open, so what it alters joins the same step.
    load.finished = std::move (finished);
    const UndoHistory::Operation step (&undo, {});
    change (std::move (load));
}

void WindowDocuments::saveProject()
{
    // The state is built when saveDocument asks for the text. hooks.workspace is called without a
    // test here and below, so unlike the other hooks it must be set.
    saved_files::saveDocument (*dialogs_, "Save project", project_files::kProjectExtension, hooks.workspace(),
                               [this] { return saved_files::jsonLine (buildState()); },
                               [this] (const juce::File&, bool)
                               {
                                   if (hooks.updateStatus)
                                       hooks.updateStatus();
                               });
}

void WindowDocuments::loadProject()
{
    dialogs_->chooseOpenFile ("Load project", hooks.workspace(), "*." + juce::String (project_files::kProjectExtension),
                              [this] (juce::File file)
                              {
                                  // An empty file means nothing was chosen. A file that does not
                                  // parse to an object is turned away in applyState.
                                  if (file != juce::File())
                                      applyState (saved_files::parseSavedJson (file));
                              });
}

void WindowDocuments::saveRhythm()
{
    saved_files::saveDocument (*dialogs_, "Save rhythm", project_files::kRhythmExtension, hooks.workspace(),
                               [this] { return project_files::rhythmText (model); },
                               [this] (const juce::File&, bool)
                               {
                                   if (hooks.updateStatus)
                                       hooks.updateStatus();
                               });
}

void WindowDocuments::loadRhythm()
{
    dialogs_->chooseOpenFile ("Load rhythm", hooks.workspace(), "*." + juce::String (project_files::kRhythmExtension),
                              [this] (juce::File file)
                              {
                                  if (file == juce::File())
                                      return;
                                  // Written straight into the model with no operation around it,
                                  // so the undo poll finds the new rhythm and records it as a step
                                  // without a label.
                                  project_files::loadRhythmFile (model, file);
                                  if (hooks.syncAll)
                                      hooks.syncAll();
                              });
}

void WindowDocuments::saveKit()
{
    saved_files::saveDocument (*dialogs_, "Save kit", kKitExtension, hooks.workspace(),
                               [this] { return saved_files::jsonLine (buildKitState()); },
                               [this] (const juce::File& file, bool written)
                               {
                                   // Comes first because indexOf below looks the saved file up in
                                   // the chooser's list.
                                   kits.refresh (hooks.workspace());
                                   // The pads are that kit now: the chooser names it when it lists it.
                                   if (written)
                                       kits.showApplied (kits.kitFiles().indexOf (file));
                                   if (hooks.updateStatus)
                                       hooks.updateStatus();
                               });
}

void WindowDocuments::loadKit()
{
    dialogs_->chooseOpenFile ("Load kit", hooks.workspace(), "*." + juce::String (kKitExtension),
                              [this] (juce::File file)
                              {
                                  // Nothing is applied here: the kit reaches the pads through the
                                  // applyKit callback set in the constructor, with the options of
                                  // the load card.
                                  if (file != juce::File())
                                      kits.askKitLoad (file);
                              });
}

void WindowDocuments::relistWorkspace()
{
    kits.relist (hooks.workspace());
    rings.relist (hooks.workspace());
}

// Both choosers read the same folder, so they are brought up to date together.
void WindowDocuments::workspaceScanned()
{
    kits.refresh (hooks.workspace());
    rings.refresh (hooks.workspace());
}
} // namespace zib::velka
