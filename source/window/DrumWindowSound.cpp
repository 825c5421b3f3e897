// The window's pads and samples, library, mixer and effects: the widgets'
// callbacks and the operations they share with files, kits and undo.

#include "window/DrumWindow.h"

#include "core/MidiRouting.h"
#include "dsp/engine/DrumEngine.h"
#include "services/PackFolders.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ZibDesign.h"
#include "window/LibrarySounds.h"
#include "window/ProjectFiles.h"
#include "window/SampleReference.h"
#include "window/SavedFiles.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
bool validPad (int pad) noexcept { return pad >= 0 && pad < 16; }
} // namespace

void DrumWindow::wireSound()
{
    workspaceFolder = defaultPackDir();
    for (int r = 0; r < PadAssignments::kNumRings; ++r)
    {
        kitBench.assignments.onsets[static_cast<std::size_t> (r)] = model->rings[r].pads & 0xffffu;
        kitBench.assignments.rests[static_cast<std::size_t> (r)] = model->rings[r].padInverts & 0xffffu;
    }
    kitBench.assignments.centrePad = model->centre.pad;

    padGrid.onPadPressed = [this] (int pad) {
        if (kitBench.playOnSelect)
            hitPad (pad, 1.0f);
    };
    padGrid.onPadSelected = [this] (int pad) { choosePad (pad); };
    padGrid.onPadMuteChanged = [this] (int pad, bool muted) {
        if (engine != nullptr)
            engine->setPadMute (pad, muted);
        if (validPad (pad))
            padMuteSoloChanged (pad, muted, shownPadSolo[static_cast<std::size_t> (pad)]);
    };
    padGrid.onPadSoloChanged = [this] (int pad, bool soloed) {
        if (engine != nullptr)
            engine->setPadSolo (pad, soloed);
        if (validPad (pad))
            padMuteSoloChanged (pad, shownPadMute[static_cast<std::size_t> (pad)], soloed);
    };
    padGrid.onRingAssign = [this] (int pad, int ring, int state) {
        kitBench.assignments.assign (pad, ring, state, kitBench.multiSource, kitBench.multiInput);
        syncPadRingMasks();
    };
    padGrid.onSampleDropped = [this] (int pad, const juce::File& file) { loadSampleOntoPad (pad, file); };
    padGrid.onPadsSwapped = [this] (int from, int to) { swapPads (from, to); };

    padCard.onChange = [this] (const zib::ui::SamplePadCard::Pad& p) {
        if (engine == nullptr)
            return;
        const DrumUiHost::Action action (host); // every setting of the pad, at once
        auto& stored = kitBench.pads.settings[static_cast<std::size_t> (selectedPad)];
        const float oldLevel = stored.params.levelDb;
        stored = p;
        kitBench.pads.pushPadParams (*engine, selectedPad, p.params.levelDb != oldLevel);
        if (mixerShown)
            syncMixer();
    };
    showInLibraryButton.onClick = [this] {
        const auto& file = kitBench.pads.files[static_cast<std::size_t> (selectedPad)];
        if (! file.existsAsFile())
            return;
        library.selectFile (file);
        tabs.setSelectedIndex (libraryTab, juce::sendNotificationSync);
    };
    randomFillButton.onClick = [this] { randomFill(); };
    clearGridButton.onClick = [this] { clearGrid(); };
    multiSourceButton.onClick = [this] {
        kitBench.multiSource = multiSourceButton.getToggleState();
        styleToggleButton (multiSourceButton, kitBench.multiSource, ZIBColors::COLOR_ACCENT);
        host.stateEdited();
    };
    multiInputButton.onClick = [this] {
        kitBench.multiInput = multiInputButton.getToggleState();
        styleToggleButton (multiInputButton, kitBench.multiInput, ZIBColors::COLOR_ACCENT);
        host.stateEdited();
    };
    playOnSelectButton.onClick = [this] {
        kitBench.playOnSelect = playOnSelectButton.getToggleState();
        styleToggleButton (playOnSelectButton, kitBench.playOnSelect, ZIBColors::COLOR_ACCENT);
        host.stateEdited();
    };

    showPadLabels();
    padGrid.setSelectedPad (selectedPad);
    syncPadRingMasks();

    if (engine == nullptr)
        return;

    // Its pad loads are fetches of the sounds pads await (DocumentSounds).
    padLoads = std::make_unique<PadLoads>();
    fxWiring = std::make_unique<FxWiring> (*engine, FxWiring::Cards { padFxRack, masterFilterCard, multibandCard, saturationCard, outputCard },
                                           [this] { return selectedPad; }, &mixer);
    fxWiring->hookMasterFx();
    fxWiring->showFilter();
    fxWiring->showComp();
    fxWiring->hookFxRack();
    fxWiring->showFx (selectedPad);

    busWiring = std::make_unique<BusWiring> (*engine,
                                             BusWiring::Parts { auxAStrip, auxBStrip, delayTypeControl, digitalDelayCard,
                                                                analogDelayCard, reverbCard, mixer },
                                             [this] { return model->bpm; });
    busWiring->hook();

    mixerWiring = std::make_unique<MixerWiring> (*engine, mixer, kitBench.padSends, kitBench.padPans);
    mixerWiring->hook();
    mixerWiring->onVolumeApplied = [this] (int pad, float db) {
        kitBench.pads.settings[static_cast<std::size_t> (pad)].params.levelDb = db;
        if (pad == selectedPad)
            padCard.setPad (kitBench.pads.settings[static_cast<std::size_t> (pad)]);
    };
    mixerWiring->onFilterToggled = [this] (int) { fxWiring->showFx (selectedPad); };
    mixerWiring->onMuteApplied = [this] (int pad, bool muted) {
        padGrid.setPadMuted (pad, muted);
        if (validPad (pad))
            padMuteSoloChanged (pad, muted, shownPadSolo[static_cast<std::size_t> (pad)]);
    };
    mixerWiring->onSoloApplied = [this] (int pad, bool soloed) {
        padGrid.setPadSoloed (pad, soloed);
        if (validPad (pad))
            padMuteSoloChanged (pad, shownPadMute[static_cast<std::size_t> (pad)], soloed);
    };
    mixerWiring->onPanApplied = [this] (int) { host.stateEdited(); };

    libraryWiring = std::make_unique<LibraryWiring> (*engine, library, LibraryPrefs::defaultFile());
    library.setUnheardPreviewText (kNoAudioTitle);
    libraryWiring->hook ([this] (const juce::File& file) { loadSampleOntoPad (selectedPad, file); },
                         [this] { chooseLibraryFolder(); });
    libraryWiring->loadLibraryPrefs();
    libraryWiring->syncLibraryRoot (workspaceFolder);

    refreshInspector();
}

void DrumWindow::padMuteSoloChanged (int pad, bool muted, bool soloed)
{
    const auto p = static_cast<std::size_t> (pad);
    shownPadMute[p] = muted;
    shownPadSolo[p] = soloed;
    model->padMute[pad] = muted;
    model->padSolo[pad] = soloed;
    host.modelChanged();
    // The open mixer shows what the engine plays, whichever control changed it.
    if (mixerShown)
        syncMixer();
}

juce::String DrumWindow::sampleRef (const juce::File& file) const
{
    // Relative names only where the processor also resolves them on restore.
    return SampleReference (workspaceFolder, defaultPackDir()).referenceFor (file);
}

juce::File DrumWindow::resolveSampleRef (const juce::String& reference) const
{
    // The workspace is walked only for a name that finds no file by its path
    // (an undo step's kit chooser resolves every cell of every listed kit).
    if (auto file = SampleReference (workspaceFolder, defaultPackDir()).resolve (reference); file != juce::File() || reference.isEmpty())
        return file;
    return SampleReference (workspaceFolder, defaultPackDir(), LibrarySounds::list (workspaceFolder)).resolve (reference);
}

void DrumWindow::makeEngineRoom()
{
    // Each load queues the sample and every pad setting; a document load
    // queues sixteen of them. Without audio blocks the ring only empties here.
    if (engine != nullptr && engine->needsRoomForPadLoads())
        host.applyEngineCommandsWithoutAudio();
}

bool DrumWindow::loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal)
{
    makeEngineRoom();
    if (engine == nullptr || ! kitBench.pads.loadWavIntoPad (*engine, pad, file, refusal))
        return false;
    showPadSample (pad, file);
    return true;
}

bool DrumWindow::installPadSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)
{
    makeEngineRoom();
    if (engine == nullptr || ! kitBench.pads.install (*engine, pad, file, std::move (sound), refusal))
        return false;
    showPadSample (pad, file);
    return true;
}

void DrumWindow::awaitPadSound (int pad, const juce::File& file, int frames)
{
    if (engine == nullptr || ! validPad (pad))
        return;
    // A user's offer for the pad is the caller's to drop, as for a clear.
    makeEngineRoom();
    kitBench.pads.awaitSound (*engine, pad, file, frames);
    showPadSample (pad, file);
    padGrid.setPadLoaded (pad, false);
}

bool DrumWindow::landPadSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)
{
    makeEngineRoom();
    if (engine == nullptr || ! kitBench.pads.land (*engine, pad, file, std::move (sound), refusal))
        return false;
    padGrid.setPadLoaded (pad, true);
    return true;
}

void DrumWindow::showPadSample (int pad, const juce::File& file)
{
    padGrid.setPadLoaded (pad, true);
    padGrid.setPadLabel (pad, file.getFileNameWithoutExtension());
    loadingShown[static_cast<std::size_t> (pad)] = false;
    host.setPadSampleName (pad, sampleRef (file));
}

void DrumWindow::clearPadSample (int pad)
{
    // A user's offer for the pad is the caller's to drop: a change of many
    // pads clears pads too, and an offer made after it lands after it.
    if (engine == nullptr || ! validPad (pad))
        return;
    makeEngineRoom();
    kitBench.pads.clearPadSample (*engine, pad);
    padGrid.setPadLoaded (pad, false);
    padGrid.setPadLabel (pad, {});
    loadingShown[static_cast<std::size_t> (pad)] = false;
    host.setPadSampleName (pad, {});
}

void DrumWindow::followAwaitedSounds()
{
    if (documentSounds != nullptr)
        documentSounds->follow();
}

int DrumWindow::soundsLoading() const noexcept
{
    // Each file the window fetches once, however many pads await it; a pad
    // awaiting the host's sound is one sound.
    int count = documentSounds != nullptr ? documentSounds->soundsDecoding() : 0;
    for (int pad = 0; pad < 16; ++pad)
        count += kitBench.pads.awaits (pad) && ! kitBench.pads.fetchedByWindow[static_cast<std::size_t> (pad)] ? 1 : 0;
    return count;
}

std::uint32_t DrumWindow::padsShowingLoading() const { return kitBench.pads.awaitedPads(); }

void DrumWindow::showLoading()
{
    const auto showingLoading = padsShowingLoading();
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto p = static_cast<std::size_t> (pad);
        const bool loading = (showingLoading & padBit (pad)) != 0;
        if (loading == loadingShown[p])
            continue;
        // A pad whose sound landed shows that sound's name already; one whose
        // load was refused or dropped gets back the label it had.
        if (loading)
        {
            labelsBeforeLoading[p] = padGrid.padState (pad).label;
            padGrid.setPadLabel (pad, kLoadingLabel);
        }
        else
        {
            padGrid.setPadLabel (pad, labelsBeforeLoading[p]);
        }
        loadingShown[p] = loading;
    }
    if (((showingLoading & padBit (selectedPad)) != 0) != samplerShowsLoading)
        refreshInspector();
}

void DrumWindow::hitPad (int pad, float velocity)
{
    if (engine == nullptr || ! validPad (pad))
        return;
    engine->triggerPad (pad, velocity, 0.0);
    host.triggerPadMidi (pad, velocity);
    padGrid.flashPad (pad);
}

void DrumWindow::choosePad (int pad)
{
    if (! validPad (pad))
        return;
    selectedPad = pad;
    padGrid.setSelectedPad (pad);
    refreshInspector();
    ++padChoices;
}

void DrumWindow::loadSampleOntoPad (int pad, const juce::File& file)
{
    if (engine == nullptr || documentSounds == nullptr || ! validPad (pad) || ! DrumPadWidget::isSampleFile (file))
        return;
    // The pad the user loads onto is theirs at once, as a load that takes no
    // time would leave it; its sound is played when it is on the pad.
    if (library.isPreviewDecoding())
        library.stopPreview();
    engine->stopPreview();
    choosePad (pad);
    if (mixerShown)
        syncMixer();
    // One step: the pad takes the file now and awaits its sound, decoded
    // off the message thread (unless a pad plays it already); the newest
    // offer for a pad wins, and a refused one leaves the pad as it was.
    DocumentSounds::Change offer;
    offer.pads = padBit (pad);
    offer.wanted = [pad, file] { return std::vector<PadFile> { { pad, file, {} } }; };
    offer.apply = [pad, file] (KitActions& loads) {
        if (juce::String why; ! loads.loadWavIntoPad (pad, file, &why))
            jassertfalse; // a sound at hand or on its way: never refused here
    };
    offer.refusedPadsKeep = true;
    offer.offered = file;
    offer.selection = padChoices;
    {
        const UndoHistory::Operation step (undoHistory(), "Load Sample");
        documentSounds->start (std::move (offer));
    }
    showLoading();
    updateStatus();
    // A sound a pad plays already is there at once.
    if (! kitBench.pads.awaits (pad))
    {
        const DrumUiHost::Action played (host);
        padOfferArrived (pad, false);
    }
}

void DrumWindow::settleLoading()
{
    if (engine == nullptr)
        return;
    // Every pad still awaiting a sound the window fetched awaits the one the
    // instance brings in; a sound offered that is then refused empties its pad.
    if (documentSounds != nullptr)
        documentSounds->stop();
    showLoading();
}

void DrumWindow::refreshInspector()
{
    if (engine == nullptr)
        return;
    const int a = selectedPad;
    const auto p = static_cast<std::size_t> (a);
    kitBench.pads.settings[p].params.levelDb = PadSamples::levelDbForGain (engine->padConfig (a).gain);
    padCard.setPadNumber (a + 1);
    padCard.setPadNote (midi_routing::noteOf (*model, a));
    // A pad whose sound is on its way shows that, never the sound it left:
    // its file and settings are already those it goes to.
    const bool loading = (padsShowingLoading() & padBit (a)) != 0;
    samplerShowsLoading = loading;
    const auto wave = loading ? nullptr : kitBench.pads.waves[p];
    padCard.setSampleName (loading ? juce::String (kLoadingLabel)
                           : kitBench.pads.files[p] == juce::File() ? juce::String()
                                                                    : kitBench.pads.files[p].getFileNameWithoutExtension());
    padCard.setWave (wave);
    padCard.setSlice ({ 0, wave != nullptr ? wave->numFrames() : 0 });
    padCard.setPad (kitBench.pads.settings[p]);
    library.setSelectedPadNumber (a + 1);
    showInLibraryButton.setEnabled (kitBench.pads.files[p].existsAsFile());
    if (fxWiring != nullptr)
        fxWiring->showFx (a);
    for (int i = 0; i < 16; ++i)
    {
        padGrid.setPadLoaded (i, engine->isPadLoaded (i));
        padGrid.setPadMuted (i, engine->padConfig (i).mute);
        padGrid.setPadSoloed (i, engine->padConfig (i).solo);
    }
}

void DrumWindow::syncMixer()
{
    if (mixerWiring != nullptr)
        mixerWiring->syncFromEngine();
}

void DrumWindow::syncPadRingMasks()
{
    for (int pad = 0; pad < 16; ++pad)
        padGrid.setPadRings (pad, kitBench.assignments.onsetRingsOf (pad), kitBench.assignments.restRingsOf (pad));
    kitBench.assignments.writeTo (*model);
    host.modelChanged();
}

UndoHistory* DrumWindow::undoHistory() noexcept { return documents != nullptr ? &documents->undo : nullptr; }

void DrumWindow::randomFill()
{
    const auto sounds = LibrarySounds::list (library.rootFolder());
    if (sounds.isEmpty())
    {
        zib::ui::dialogs::showMessage (this, juce::MessageBoxIconType::InfoIcon, "Random Fill",
                                       "No sounds were found in the library folder.");
        return;
    }
    if (documents == nullptr)
        return;
    const auto order = LibrarySounds::fillOrder (sounds, juce::Random::getSystemRandom());
    DocumentSounds::Change fill;
    fill.pads = kAllPads;
    fill.refusedPadsKeep = true;
    fill.wanted = [order] {
        std::vector<PadFile> wanted;
        for (int pad = 0; pad < 16; ++pad)
            wanted.push_back ({ pad, order[static_cast<std::size_t> (pad)], {} });
        return wanted;
    };
    fill.apply = [this, order] (KitActions& loads) {
        KitLoadReport report;
        report.refusedPads = KitLoadReport::RefusedPads::kept;
        for (int pad = 0; pad < 16; ++pad)
        {
            const auto& file = order[static_cast<std::size_t> (pad)];
            juce::String refusal;
            if (! loads.loadWavIntoPad (pad, file, &refusal))
                report.unloadedSamples.add (pad, sampleRef (file), refusal);
        }
        syncMixer();
        refreshInspector();
        updateStatus();
        documents->reportMissing (report);
    };
    const UndoHistory::Operation step (undoHistory(), "Random Fill");
    documents->change (std::move (fill));
}

void DrumWindow::clearGrid()
{
    // One step, from before anything changes to what the grid goes to.
    const UndoHistory::Operation step (undoHistory(), "Clear Grid");
    {
        const DrumUiHost::Action action (host);
        for (int pad = 0; pad < 16; ++pad)
            clearPadSample (pad);
        syncMixer();
        refreshInspector();
        updateStatus();
    }
    // Nothing the pads awaited is wanted any more.
    followAwaitedSounds();
    showLoading();
    updateStatus();
}

void DrumWindow::clearCell (int pad)
{
    if (! validPad (pad))
        return;
    const auto p = static_cast<std::size_t> (pad);
    // A pad awaiting a sound is cleared of it too.
    if (kitBench.pads.files[p] == juce::File() && ! kitBench.pads.awaits (pad))
        return;
    const UndoHistory::Operation step (undoHistory(), "Clear Pad");
    {
        const DrumUiHost::Action action (host);
        clearPadSample (pad);
        syncMixer();
        refreshInspector();
        updateStatus();
    }
    // What the pad awaited is no longer wanted there.
    followAwaitedSounds();
    showLoading();
    updateStatus();
}

bool DrumWindow::padsAlike (const juce::var& doc, int a, int b) const
{
    // Everything the swap moves, each pad's share of the document; the
    // region of a pad without a sound is none (a sound put there resets it).
    const auto share = [&doc] (int pad) {
        const auto* cells = doc.getProperty ("pads", {}).getArray();
        if (cells == nullptr || pad >= cells->size())
            return juce::String();
        auto cell = cells->getReference (pad).clone();
        if (auto* object = cell.getDynamicObject(); object != nullptr && cell.getProperty ("file", {}).toString().isEmpty())
        {
            object->removeProperty ("start");
            object->removeProperty ("end");
        }
        juce::String text = juce::JSON::toString (cell, true);
        for (const auto* key : { "sends", "pans" })
            text << " " << juce::JSON::toString (doc.getProperty (key, {})[pad], true);
        for (const auto* key : { "ringPadMasks", "ringPadInverts" })
            if (const auto* masks = doc.getProperty (key, {}).getArray())
                for (const auto& mask : *masks)
                    text << " " << ((static_cast<int> (mask) >> pad) & 1);
        text << " " << (static_cast<int> (doc.getProperty ("centrePad", 0)) == pad + 1 ? 1 : 0);
        return text;
    };
    return share (a) == share (b);
}

void DrumWindow::swapPads (int a, int b)
{
    if (! validPad (a) || ! validPad (b) || a == b || documents == nullptr)
        return;

    // Everything a pad carries moves through the project document (a pad
    // awaiting its sound takes the file to the other pad, which awaits it
    // there); the samples come from the pads that play them, and the
    // controls resync.
    auto doc = documents->buildState();
    if (padsAlike (doc, a, b))
        return;
    swapPadsInDocument (doc, a, b);
    auto swap = documents->documentChange (doc, kProjectSteps, [this, b] (const juce::var& swapped, DocumentSteps steps, KitActions& loads) {
        KitLoadReport report;
        {
            const UndoHistory::ScopedRestoring restoring (documents->undo);
            report = documents->applyWith (swapped, steps, loads);
        }
        host.modelChanged();
        choosePad (b);
        documents->reportMissing (report);
    });
    swap.pads = padBit (a) | padBit (b);
    std::array<int, PadSamples::kNumPads> from {};
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        from[static_cast<std::size_t> (pad)] = pad == a ? b : pad == b ? a : pad;
    swap.movedFrom = from;
    const UndoHistory::Operation step (undoHistory(), "Swap Pads");
    documents->change (std::move (swap));
    showLoading();
    updateStatus();
}

void DrumWindow::showPadLabels()
{
    // Pad labels are the samples' names: empty while a pad holds none.
    for (int pad = 0; pad < 16; ++pad)
        padGrid.setPadLabel (pad, kitBench.pads.files[static_cast<std::size_t> (pad)].getFileNameWithoutExtension());
    loadingShown.fill (false);
}

void DrumWindow::syncPadControls()
{
    styleToggleButton (multiSourceButton, kitBench.multiSource, ZIBColors::COLOR_ACCENT);
    styleToggleButton (multiInputButton, kitBench.multiInput, ZIBColors::COLOR_ACCENT);
    styleToggleButton (playOnSelectButton, kitBench.playOnSelect, ZIBColors::COLOR_ACCENT);
    showPadLabels();
    for (int pad = 0; pad < 16; ++pad)
        padGrid.setPadLoaded (pad, kitBench.pads.files[static_cast<std::size_t> (pad)] != juce::File());
    showLoading(); // pads whose offers land after this still say so
    syncPadRingMasks(); // the bench's assignments into the dots and the model
    syncAllBenches();
    if (fxWiring != nullptr)
    {
        fxWiring->showFilter();
        fxWiring->showComp();
    }
    syncMixer();
    refreshInspector();
}

void DrumWindow::mixerDocumentApplied()
{
    if (busWiring == nullptr)
        return;
    busWiring->syncBusReverbUi();
    busWiring->syncBusDelayUi();
    busWiring->syncSendTapUi();
}

void DrumWindow::syncMixerLights()
{
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto& state = padGrid.padState (pad);
        mixer.setChannelLight (pad, state.flash, state.flashColour);
    }
}

void DrumWindow::feedCompCards()
{
    if (engine == nullptr || ! mainOutShown)
        return;
    const auto* comp = engine->bank.compressor();
    if (comp == nullptr)
        return;

    const auto readings = comp->readings();
    for (int band = 0; band < 3; ++band)
        multibandCard.setGainReduction (band, readings.bandGainReductionDb[band]);
    const int taken = comp->copySpectrumTap (spectrumBuffer.data(), static_cast<int> (spectrumBuffer.size()));
    multibandCard.setSpectrumFromSamples (spectrumBuffer.data(), taken, comp->sampleRate());
    saturationCard.setInputLevel (readings.saturationInputPeakDb);
    outputCard.setLevels (readings.inputLevelDb, readings.outputLevelDb, readings.outputPeakDb);
    saturationCard.setScope (spectrumBuffer.data(), taken);
    const int scoped = comp->copyStereoTap (scopeLeft.data(), scopeRight.data(), static_cast<int> (scopeLeft.size()));
    outputCard.setScope (scopeLeft.data(), scoped);
}
void DrumWindow::chooseLibraryFolder()
{
    const auto root = library.rootFolder();
    libraryChooser = zib::ui::dialogs::makeChooser ("Choose the sample library folder",
                                                    root.isDirectory() ? root : workspaceFolder, "*", this);
    juce::Component::SafePointer<DrumWindow> safe (this);
    zib::ui::dialogs::launch (*libraryChooser, this, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                 [safe] (const zib::ui::dialogs::FileDialog& chooser) {
                                     if (safe != nullptr)
                                         safe->libraryFolderChosen (chooser.getResult());
                                 });
}

void DrumWindow::libraryFolderChosen (const juce::File& folder)
{
    if (libraryWiring == nullptr || folder == juce::File() || ! folder.isDirectory())
        return;
    libraryWiring->setLibraryFolder (folder, workspaceFolder);
}
} // namespace zib::velka
