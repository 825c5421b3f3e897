// The window's pads and samples, library, mixer and effects: the widgets'
// callbacks and the operations they share with files, kits and undo.

#include "window/DrumWindow.h"

#include "dsp/engine/DrumEngine.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "ui/theme/ZibDesign.h"
#include "window/LibrarySounds.h"
#include "window/SampleReference.h"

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
        padAssignments.onsets[static_cast<std::size_t> (r)] = model->rings[r].pads & 0xffffu;
        padAssignments.rests[static_cast<std::size_t> (r)] = model->rings[r].padInverts & 0xffffu;
    }
    padAssignments.centrePad = model->centre.pad;

    padGrid.onPadPressed = [this] (int pad) {
        if (playOnSelect)
            hitPad (pad, 1.0f);
    };
    padGrid.onPadSelected = [this] (int pad) {
        if (! validPad (pad))
            return;
        selectedPad = pad;
        padGrid.setSelectedPad (pad);
        refreshInspector();
    };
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
        padAssignments.assign (pad, ring, state, multiSource, multiInput);
        syncPadRingMasks();
    };
    padGrid.onSampleDropped = [this] (int pad, const juce::File& file) { loadSampleOntoPad (pad, file); };

    padCard.onChange = [this] (const zib::ui::SamplePadCard::Pad& p) {
        if (engine == nullptr)
            return;
        auto& stored = pads.settings[static_cast<std::size_t> (selectedPad)];
        const float oldLevel = stored.params.levelDb;
        stored = p;
        pads.pushPadParams (*engine, selectedPad, p.params.levelDb != oldLevel);
        if (mixerShown)
            syncMixer();
    };
    showInLibraryButton.onClick = [this] {
        const auto& file = pads.files[static_cast<std::size_t> (selectedPad)];
        if (! file.existsAsFile())
            return;
        library.selectFile (file);
        tabs.setSelectedIndex (libraryTab, juce::sendNotificationSync);
    };
    randomFillButton.onClick = [this] { randomFill(); };
    clearGridButton.onClick = [this] { clearGrid(); };
    multiSourceButton.onClick = [this] {
        multiSource = multiSourceButton.getToggleState();
        styleToggleButton (multiSourceButton, multiSource, ZIBColors::COLOR_ACCENT);
    };
    multiInputButton.onClick = [this] {
        multiInput = multiInputButton.getToggleState();
        styleToggleButton (multiInputButton, multiInput, ZIBColors::COLOR_ACCENT);
    };
    playOnSelectButton.onClick = [this] {
        playOnSelect = playOnSelectButton.getToggleState();
        styleToggleButton (playOnSelectButton, playOnSelect, ZIBColors::COLOR_ACCENT);
    };

    // Pad labels are the samples' names: empty until a pad holds one.
    for (int pad = 0; pad < 16; ++pad)
        padGrid.setPadLabel (pad, pads.files[static_cast<std::size_t> (pad)].getFileNameWithoutExtension());
    padGrid.setSelectedPad (selectedPad);
    syncPadRingMasks();

    if (engine == nullptr)
        return;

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

    mixerWiring = std::make_unique<MixerWiring> (*engine, mixer, padSends, padPans);
    mixerWiring->hook();
    mixerWiring->onVolumeApplied = [this] (int pad, float db) {
        pads.settings[static_cast<std::size_t> (pad)].params.levelDb = db;
        if (pad == selectedPad)
            padCard.setPad (pads.settings[static_cast<std::size_t> (pad)]);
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

    libraryWiring = std::make_unique<LibraryWiring> (*engine, library, LibraryPrefs::defaultFile());
    libraryWiring->hook ([this] (const juce::File& file) { loadSampleOntoPad (selectedPad, file); }, {});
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
}

juce::String DrumWindow::sampleRef (const juce::File& file) const
{
    // Relative names only where the processor also resolves them on restore.
    return SampleReference (workspaceFolder, defaultPackDir()).referenceFor (file);
}

juce::File DrumWindow::resolveSampleRef (const juce::String& reference) const
{
    return SampleReference (workspaceFolder, defaultPackDir(), LibrarySounds::list (workspaceFolder)).resolve (reference);
}

bool DrumWindow::loadWavIntoPad (int pad, const juce::File& file)
{
    if (engine == nullptr || ! pads.loadWavIntoPad (*engine, pad, file))
        return false;
    padGrid.setPadLoaded (pad, true);
    padGrid.setPadLabel (pad, file.getFileNameWithoutExtension());
    host.setPadSampleName (pad, sampleRef (file));
    return true;
}

void DrumWindow::clearPadSample (int pad)
{
    if (engine == nullptr || ! validPad (pad))
        return;
    pads.clearPadSample (*engine, pad);
    padGrid.setPadLoaded (pad, false);
    padGrid.setPadLabel (pad, {});
    host.setPadSampleName (pad, {});
}

void DrumWindow::hitPad (int pad, float velocity)
{
    if (engine == nullptr || ! validPad (pad))
        return;
    engine->triggerPad (pad, velocity, 0.0);
    host.triggerPadMidi (pad, velocity);
    padGrid.flashPad (pad);
}

void DrumWindow::loadSampleOntoPad (int pad, const juce::File& file)
{
    if (engine == nullptr || ! validPad (pad) || ! DrumPadWidget::isSampleFile (file))
        return;
    loadWavIntoPad (pad, file);
    if (! engine->isPadLoaded (pad))
        return;
    engine->stopPreview();
    selectedPad = pad;
    padGrid.setSelectedPad (pad);
    refreshInspector();
    if (mixerShown)
        syncMixer();
    hitPad (pad, 1.0f);
}

void DrumWindow::refreshInspector()
{
    if (engine == nullptr)
        return;
    const int a = selectedPad;
    const auto p = static_cast<std::size_t> (a);
    pads.settings[p].params.levelDb = PadSamples::levelDbForGain (engine->padConfig (a).gain);
    padCard.setPadNumber (a + 1);
    padCard.setPadNote (std::clamp (a + model->padBaseNote, 0, 127));
    padCard.setSampleName (pads.files[p] == juce::File() ? juce::String() : pads.files[p].getFileNameWithoutExtension());
    padCard.setWave (pads.waves[p]);
    padCard.setSlice ({ 0, pads.waves[p] != nullptr ? pads.waves[p]->numFrames() : 0 });
    padCard.setPad (pads.settings[p]);
    library.setSelectedPadNumber (a + 1);
    showInLibraryButton.setEnabled (pads.files[p].existsAsFile());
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
        padGrid.setPadRings (pad, padAssignments.onsetRingsOf (pad), padAssignments.restRingsOf (pad));
    for (int r = 0; r < PadAssignments::kNumRings; ++r)
    {
        model->rings[r].pads = padAssignments.onsets[static_cast<std::size_t> (r)];
        model->rings[r].padInverts = padAssignments.rests[static_cast<std::size_t> (r)];
    }
    model->centre.pad = padAssignments.centrePad;
    host.modelChanged();
}

void DrumWindow::randomFill()
{
    const auto sounds = LibrarySounds::list (library.rootFolder());
    if (sounds.isEmpty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Random Fill",
                                                "No sounds were found in the library folder.");
        return;
    }
    const auto order = LibrarySounds::fillOrder (sounds, juce::Random::getSystemRandom());
    for (int pad = 0; pad < 16; ++pad)
        loadWavIntoPad (pad, order[static_cast<std::size_t> (pad)]);
    syncMixer();
    refreshInspector();
}

void DrumWindow::clearGrid()
{
    for (int pad = 0; pad < 16; ++pad)
        clearPadSample (pad);
    syncMixer();
    refreshInspector();
}

void DrumWindow::clearCell (int pad)
{
    if (! validPad (pad) || pads.files[static_cast<std::size_t> (pad)] == juce::File())
        return;
    clearPadSample (pad);
    syncMixer();
    refreshInspector();
}
} // namespace zib::velka
