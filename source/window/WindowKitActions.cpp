/*
 * Answers the kit code's requests by passing them to the window that owns the pads, model and
 * mixer. It keeps no state beyond the reference to that window, so each answer is the window's
 * current one. Only the delay's sync and division are read and written here directly, through the
 * bus wiring, which may be absent.
 */
#include "window/WindowKitActions.h"

#include "window/DrumWindow.h"

namespace zib::velka
{
WindowKitActions::WindowKitActions (DrumWindow& w) : window (w)
{
    // Checked in debug builds only; tempo() later dereferences the model without a test.
    jassert (window.engine != nullptr && window.model != nullptr);
}

juce::String WindowKitActions::sampleRef (const juce::File& file) const { return window.sampleRef (file); }

juce::File WindowKitActions::resolveSampleRef (const juce::String& reference) const { return window.resolveSampleRef (reference); }

bool WindowKitActions::loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal)
{
    return window.loadWavIntoPad (pad, file, refusal);
}

void WindowKitActions::awaitSound (int pad, const juce::File& file, int frames) { window.awaitPadSound (pad, file, frames); }

bool WindowKitActions::landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)
{
    return window.landPadSound (pad, file, std::move (sound), refusal);
}

void WindowKitActions::clearPadSample (int pad) { window.clearPadSample (pad); }

void WindowKitActions::padMuteSoloApplied (int pad, bool mute, bool solo)
{
    // Once per pad of a document: without audio blocks the next pad's settings need room.
    window.makeEngineRoom();
    window.padMuteSoloChanged (pad, mute, solo);
}

double WindowKitActions::tempo() const { return window.model->bpm; }

// Without bus wiring the caller gets a default DelayTempo.
DelayTempo WindowKitActions::delayTempo() const
{
    const auto* bus = window.busWiring.get();
    return bus != nullptr ? DelayTempo { bus->delaySync, bus->delayDivision } : DelayTempo {};
}

void WindowKitActions::setDelayTempo (DelayTempo delay)
{
    // Without bus wiring the setting is dropped silently.
    if (auto* bus = window.busWiring.get())
    {
        bus->delaySync = delay.sync;
        bus->delayDivision = delay.division;
    }
}

void WindowKitActions::mixerApplied() { window.mixerDocumentApplied(); }
} // namespace zib::velka
