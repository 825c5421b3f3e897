#pragma once

// The window's pad operations as the kit, project and undo code needs them,
// until the window's own pad handling takes their place: sample references
// relative to the workspace, decoding a file onto a pad (and naming it to the
// host), clearing a pad, and the pad record pushed into the engine.
// Message thread only.

#include "plugin/DrumUiHost.h"
#include "window/KitDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zib::velka
{
class WindowKitActions final : public KitActions
{
public:
    WindowKitActions (DrumUiHost& host, Model& model, DrumEngine& engine, KitBench& bench);

    juce::File workspace;
    std::function<void()> onApplied;

    juce::String sampleRef (const juce::File& file) const override;
    juce::File resolveSampleRef (const juce::String& reference) const override;
    bool loadWavIntoPad (int pad, const juce::File& file) override;
    void clearPadSample (int pad) override;
    int padFrameCount (int pad) const override;
    void pushPadParams (int pad) override;
    void padMuteSoloApplied (int pad, bool mute, bool solo) override;
    void applyFxPreset (const FxPreset& preset) override;
    double tempo() const override;
    void kitApplied() override;

private:
    DrumUiHost& host;
    Model& model;
    DrumEngine& engine;
    KitBench& bench;
    juce::AudioFormatManager formats;
};
} // namespace zib::velka
