#pragma once

// The host bridge of the plug-in editor: DrumUiHost on top of the processor
// that owns the editor, plus an idle transport of its own (the host drives
// the plug-in's clock). Holds no other state. Message thread only; the host
// position and stutter values are atomics the audio thread writes.

#include "dsp/TransportClock.h"
#include "host/DrumUiHost.h"

namespace zib::velka
{
class ZibVelkaAudioProcessor;

class PluginDrumHost final : public DrumUiHost
{
public:
    // Most events one drain call hands out; the rest wait for the next call.
    static constexpr int kMaxDrain = 64;

    explicit PluginDrumHost (ZibVelkaAudioProcessor& processor);

    Model& model() override;
    DrumEngine* engine() override;
    // Idle, but carries the host's tempo (as a host source) while the host
    // reports one, so what reads the tempo from the transport follows it.
    zib::dsp::Transport& transport() override;
    bool ownsTransport() const override { return false; }

    int hostTick() const override;
    double hostTickFrac() const override;
    bool hostIsPlaying() const override;
    int stutterRate() const override;
    double stutterSinceQ() const override;
    int stutterHeardTick() const override;

    void modelChanged() override;
    void stateEdited() override;
    void beginAction() override;
    void endAction() override;
    void beginNotAnEdit() override;
    void endNotAnEdit() override;
    std::uint32_t padsLoading() const override;
    std::uint64_t modelEditsElsewhere() const override;

    juce::String padSampleName (int pad) const override;
    void setPadSampleName (int pad, const juce::String& reference) override;
    void triggerPadMidi (int pad, float velocity) override;

    bool applyEngineCommandsWithoutAudio() override;
    juce::var heldDocument() override;

    int drainPadFlashes (PadFlashEvent* out, int capacity) override;
    int drainRingFlashes (int* cells, int capacity) override;

private:
    ZibVelkaAudioProcessor& processor_;
    zib::dsp::Transport transport_;
};
} // namespace zib::velka
