#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zib::velka
{
// The instrument the host drives. For now a shell with the plug-in's identity
// and buses: it renders silence and passes incoming MIDI through.
class ZibVelkaAudioProcessor : public juce::AudioProcessor
{
public:
    ZibVelkaAudioProcessor();
    ~ZibVelkaAudioProcessor() override = default;

    const juce::String getName() const override { return "ZIB Velka"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZibVelkaAudioProcessor)
};
} // namespace zib::velka
