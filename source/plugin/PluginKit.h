#pragma once

// The instance's sound beyond the rhythm model while no window holds it: the
// pads' samples and Sampler settings, the ring assignments and pad switches,
// the delay's tempo sync, and the kit document the plug-in state carries.
// Kits are read and written with the window's own kit code, so the plug-in
// state and Save Project are one document. Message thread only.

#include "core/Model.h"
#include "dsp/engine/DrumEngine.h"
#include "window/KitDocument.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

namespace zib::velka
{
class PluginKit final : public KitActions
{
public:
    using PadNames = std::array<juce::String, kNumPads>;

    // packFolder: where relative sample references are written against and
    // resolved; padNames: the processor's pad references, kept in step.
    PluginKit (DrumEngine& engine, Model& model, PadNames& padNames, std::function<juce::File()> packFolder);

    // The kit object of what this holds now.
    juce::var build() const;
    // The pad record (its ring assignments the model's), for a snapshot of the state.
    KitBench bench() const;
    // Applies every part of a kit (samples, settings, mixer, buses, main
    // out), a sample longer than readNowFrames awaited (applyReading).
    KitLoadReport apply (const juce::var& kit, juce::int64 readNowFrames);
    // Runs a change of many pads on this kit's record, with this as its
    // actions; the ring assignments are the model's before and after.
    KitLoadReport applyWith (const std::function<KitLoadReport (KitBench& bench, KitActions& actions)>& change);
    // The same for a change whose pads take the wanted samples, each file
    // read once here: one up to readNowFrames long at once, a longer one
    // left for its pads to await (its file and settings at once), a file a
    // pad plays or awaits already taken from there.
    KitLoadReport applyReading (const std::vector<PadFile>& wanted, juce::int64 readNowFrames,
                                const std::function<KitLoadReport (KitBench& bench, KitActions& loads)>& change);
    // A sample the processor loaded itself (an older state's pad line): the
    // pad's Sampler settings follow the engine's, as a window adopts it.
    void adoptLoaded (int pad, const juce::File& file);
    // Empty pads take their record's settings, as a window's do, so a
    // document reads an empty pad back as it was written.
    void settleEmptyPads();
    // An open window's record of the pads and its delay tempo become this
    // kit's: what the window plays is what a restore or a save starts from.
    void adopt (const KitBench& bench, DelayTempo delay);
    // The ring assignments the kit set, into the model.
    void assignmentsToModel() const noexcept { bench_.assignments.writeTo (model_); }

    // KitActions
    juce::String sampleRef (const juce::File& file) const override;
    juce::File resolveSampleRef (const juce::String& reference) const override;
    // refusal (when given) hears why a file was not taken, as the window's loads say it.
    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override;
    bool loadWavIntoPad (int pad, const juce::File& file) { return loadWavIntoPad (pad, file, nullptr); }
    void awaitSound (int pad, const juce::File& file, int frames) override;
    bool landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) override;
    void clearPadSample (int pad) override;
    void padMuteSoloApplied (int pad, bool mute, bool solo) override;
    double tempo() const override { return model_.bpm; }
    DelayTempo delayTempo() const override { return delayTempo_; }
    void setDelayTempo (DelayTempo delay) override { delayTempo_ = delay; }

    // A sound decoded elsewhere (the start-up's worker) onto the pad, as
    // loadWavIntoPad puts one there; false, with the reason, when refused.
    bool installSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal);

    // Longest sample loaded, in seconds (0 before any).
    double longestSampleSeconds() const noexcept { return longestSeconds_; }
    // The pads awaiting a sound, bit p for pad p (PadSamples::awaitSound).
    std::uint32_t awaitedPads() const noexcept { return bench_.pads.awaitedPads(); }
    // The files they await that the instance brings in, each once, in pad
    // order: an open window fetches those its own changes left awaited.
    std::vector<juce::File> awaitedFiles() const;

private:
    // The longest sample grows with the sound a pad took.
    void soundTaken (int pad);

    DrumEngine& engine_;
    Model& model_;
    PadNames& padNames_;
    std::function<juce::File()> packFolder_;
    KitBench bench_;
    DelayTempo delayTempo_;
    double longestSeconds_ = 0.0;
};
} // namespace zib::velka
