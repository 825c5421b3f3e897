#include "plugin/ZibVelkaAudioProcessor.h"

// The VST3 and Standalone wrappers create every instance through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zib::velka::ZibVelkaAudioProcessor();
}
