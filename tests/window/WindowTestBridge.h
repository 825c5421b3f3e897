#pragma once

// A host bridge for window tests: its own model and engine, an idle
// transport, and counters of what the window asked of it; and the audio block
// and undo settling that window tests run by hand.

#include "core/Model.h"
#include "dsp/TransportClock.h"
#include "dsp/engine/DrumEngine.h"
#include "plugin/DrumUiHost.h"
#include "window/UndoHistory.h"

#include <array>
#include <memory>
#include <vector>

namespace velka::test
{
class TestBridge final : public zib::velka::DrumUiHost
{
public:
    zib::velka::Model& model() override { return model_; }
    zib::velka::DrumEngine* engine() override { return engine_.get(); }
    zib::dsp::Transport& transport() override { return transport_; }
    bool ownsTransport() const override { return false; }

    int hostTick() const override { return 0; }
    double hostTickFrac() const override { return 0.0; }
    bool hostIsPlaying() const override { return false; }
    int stutterRate() const override { return -1; }
    double stutterSinceQ() const override { return -1.0; }
    int stutterHeardTick() const override { return -1; }

    void modelChanged() override { ++publications; }

    juce::String padSampleName (int pad) const override
    {
        return pad >= 0 && pad < 16 ? names_[static_cast<std::size_t> (pad)] : juce::String();
    }
    void setPadSampleName (int pad, const juce::String& reference) override
    {
        if (pad >= 0 && pad < 16)
            names_[static_cast<std::size_t> (pad)] = reference;
    }
    void triggerPadMidi (int, float) override {}
    int drainPadFlashes (PadFlashEvent*, int) override { return 0; }
    int drainRingFlashes (int*, int) override { return 0; }

    int publications = 0;

private:
    zib::velka::Model model_;
    std::unique_ptr<zib::velka::DrumEngine> engine_ = std::make_unique<zib::velka::DrumEngine>();
    zib::dsp::Transport transport_;
    std::array<juce::String, 16> names_;
};

// Polls an undo history past its settling polls, by hand (its timer
// stopped), so that the next change is recorded as one step.
inline void settleUndoByHand (zib::velka::UndoHistory& history)
{
    history.mouseButtonHeld = [] { return false; };
    history.stop();
    while (history.settlePollsLeft() > 0)
        history.poll();
}

// One block of the audio side, which alone empties the engine's command ring.
inline void runAudioBlock (zib::velka::DrumEngine& engine)
{
    std::vector<float> left (64), right (64);
    float* channels[] = { left.data(), right.data() };
    engine.process (channels, 2, 64);
}
} // namespace velka::test
