#include "plugin/ZibVelkaAudioProcessor.h"

namespace zib::velka
{
ZibVelkaAudioProcessor::ZibVelkaAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void ZibVelkaAudioProcessor::prepareToPlay (double, int) {}

void ZibVelkaAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    audio.clear();
}
} // namespace zib::velka
