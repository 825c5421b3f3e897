#include "plugin/ZibVelkaAudioProcessor.h"
#include "ui/theme/ThemeStartup.h"

// The VST3 and Standalone wrappers create every instance through this. The
// theme start-up runs for every instance: the theme list is rebuilt each time,
// the fonts are registered once per process.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    zib::velka::installVelkaThemeSeams();
    return new zib::velka::ZibVelkaAudioProcessor();
}
