/*
 * Runs kit changes against a private engine, so that their outcome can be stored before their
 * sounds are decoded. The constructor fills that engine from the state's record, the actions then
 * alter the engine and the state's pads, names and model, and finish() copies the engine's
 * settings back. Until finish() runs, the state's engine record still holds the old settings.
 */
#include "window/AwaitingKit.h"

namespace zib::velka
{
AwaitingKit::AwaitingKit (StateParts& state, const DrumEngine& playing, Sources sources)
    : state_ (state), sources_ (std::move (sources)), engine_ (std::make_unique<DrumEngine>())
{
    // The record is written straight into the copy: nothing plays it, so its
    // command queue need not hear the settings it starts from.
    auto& copy = *engine_;
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
    {
        copy.configs[pad] = state_.engine.pads[static_cast<std::size_t> (pad)];
        // The settings come from the record, but whether a pad holds a sound is read from the
        // playing engine.
        copy.loaded[pad] = playing.isPadLoaded (pad);
    }
    copy.effects = state_.engine.effects;
    copy.busReverb = state_.engine.busReverb;
    copy.busDelay = state_.engine.busDelay;
    for (int bus = 0; bus < DrumEngine::kNumSends; ++bus)
        copy.sendPreFader[bus] = state_.engine.sendPreFader[static_cast<std::size_t> (bus)];
}

AwaitingKit::~AwaitingKit() = default;

void AwaitingKit::finish()
{
    // The actions write pad names, mute and solo straight into the state, so they need no copying
    // here.
    state_.engine = EngineRecord::of (*engine_);
    state_.bench.assignments.writeTo (state_.model);
}

bool AwaitingKit::loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal)
{
    if (! PadSamples::validPad (pad) || ! file.existsAsFile())
    {
        if (refusal != nullptr)
            *refusal = "not found";
        return false;
    }
    // Without a framesOf function the length counts as unknown, which is passed on as 0.
    awaitSound (pad, file, sources_.framesOf ? sources_.framesOf (file) : 0);
    return true;
}

void AwaitingKit::awaitSound (int pad, const juce::File& file, int frames)
{
    if (! PadSamples::validPad (pad))
        return;
    state_.bench.pads.awaitSound (*engine_, pad, file, frames);
    // The copy's queue may be full (nothing empties it): the pad is empty all the same.
    engine_->loaded[pad] = false;
    // The name is set although the pad counts as empty, so the state still says which file the pad
    // awaits.
    state_.padNames[static_cast<std::size_t> (pad)] = sampleRef (file);
}

bool AwaitingKit::landSound (int, const juce::File&, PadSamples::PadSound, juce::String* refusal)
{
    if (refusal != nullptr)
        *refusal = "no sound lands on a copy";
    return false;
}

void AwaitingKit::clearPadSample (int pad)
{
    if (! PadSamples::validPad (pad))
        return;
    state_.bench.pads.clearPadSample (*engine_, pad);
    engine_->loaded[pad] = false;
    state_.padNames[static_cast<std::size_t> (pad)] = {};
}

void AwaitingKit::padMuteSoloApplied (int pad, bool mute, bool solo)
{
    if (! PadSamples::validPad (pad))
        return;
    state_.model.padMute[pad] = mute;
    state_.model.padSolo[pad] = solo;
}
} // namespace zib::velka
