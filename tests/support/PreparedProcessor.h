#pragma once

// The processor built in this process the way a host builds it (through the
// plug-in's factory), given a play head, prepared at a rate and block size,
// and released before it is deleted.

#include "plugin/ZibVelkaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace zib::test
{
struct ReleaseAndDelete
{
    void operator() (zib::velka::ZibVelkaAudioProcessor* processor) const
    {
        processor->releaseResources();
        delete processor;
    }
};

using PreparedProcessor = std::unique_ptr<zib::velka::ZibVelkaAudioProcessor, ReleaseAndDelete>;

// Null when the factory makes something else. The play head (may be null)
// must outlive the processor.
inline PreparedProcessor preparedProcessor (juce::AudioPlayHead* playHead, double rate, int block)
{
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    auto* processor = dynamic_cast<zib::velka::ZibVelkaAudioProcessor*> (made.get());
    if (processor == nullptr)
        return nullptr;
    made.release();
    PreparedProcessor prepared (processor);
    prepared->setPlayHead (playHead);
    prepared->setRateAndBufferSizeDetails (rate, block);
    prepared->prepareToPlay (rate, block);
    return prepared;
}

// A play head that reports what the test set.
class SetPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};
} // namespace zib::test
