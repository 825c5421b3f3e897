#pragma once

// A copy of the instance's state that changes still loading are run on, each
// sound they load awaited on its pad rather than decoded: the state they go
// to once their sounds land, which a save made meanwhile holds. The changes
// run through the same kit and document steps as when they apply; nothing
// plays this copy, nothing is decoded, and the window is not touched.
// Message thread (it reads the window's sample references).

#include "window/KitDocument.h"
#include "window/StateParts.h"

#include <functional>
#include <memory>

namespace zib::velka
{
class AwaitingKit final : public KitActions
{
public:
    struct Sources
    {
        std::function<juce::String (const juce::File&)> sampleRef;
        std::function<juce::File (const juce::String&)> resolveSampleRef;
        // A sound's length where it is known already (a pad plays it, or it
        // came in), else 0: the region then is the whole sound once it lands.
        std::function<int (const juce::File&)> framesOf;
    };

    // state: the parts the changes run on, as the window plays them now;
    // playing: the engine they were read from (which pads hold a sound).
    AwaitingKit (StateParts& state, const DrumEngine& playing, Sources sources);
    ~AwaitingKit() override;

    Model& model() noexcept { return state_.model; }
    KitBench& bench() noexcept { return state_.bench; }
    // The engine's settings as the changes leave them; it holds no sound.
    DrumEngine& engine() noexcept { return *engine_; }

    // The changes have run: the engine's record and the ring assignments
    // (the model's, as the window keeps them) are the state's.
    void finish();

    juce::String sampleRef (const juce::File& file) const override { return sources_.sampleRef (file); }
    juce::File resolveSampleRef (const juce::String& reference) const override { return sources_.resolveSampleRef (reference); }
    // The pad awaits the file; false (the pad as it was) for a file that is
    // not there, as a load would refuse it.
    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override;
    void awaitSound (int pad, const juce::File& file, int frames) override;
    bool landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) override;
    void clearPadSample (int pad) override;
    void padMuteSoloApplied (int pad, bool mute, bool solo) override;
    double tempo() const override { return state_.model.bpm; }
    DelayTempo delayTempo() const override { return state_.delay; }
    void setDelayTempo (DelayTempo delay) override { state_.delay = delay; }

private:
    StateParts& state_;
    Sources sources_;
    std::unique_ptr<DrumEngine> engine_;
};
} // namespace zib::velka
