#pragma once

// What the kit, project and undo code needs of the main window, answered by
// the window's own pad operations: the same sample references, the same
// loading and clearing of pads (grid labels, Sampler card and host names
// follow), mute and solo shown as the pad grid shows them. Message thread only.

#include "window/KitDocument.h"

namespace zib::velka
{
class DrumWindow;

class WindowKitActions final : public KitActions
{
public:
    // The window must have an engine and a model; it outlives this.
    explicit WindowKitActions (DrumWindow& window);

    juce::String sampleRef (const juce::File& file) const override;
    juce::File resolveSampleRef (const juce::String& reference) const override;
    // Decodes on the calling thread: the window's own changes bring their
    // sounds in first (DocumentSounds) and never reach this.
    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override;
    void awaitSound (int pad, const juce::File& file, int frames) override;
    bool landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) override;
    void clearPadSample (int pad) override;
    void padMuteSoloApplied (int pad, bool mute, bool solo) override;
    double tempo() const override;
    DelayTempo delayTempo() const override;
    void setDelayTempo (DelayTempo delay) override;
    void mixerApplied() override;

private:
    DrumWindow& window;
};
} // namespace zib::velka
