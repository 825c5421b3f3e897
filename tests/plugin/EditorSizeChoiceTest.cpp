// The Standalone keeps only the editor sizes the user chose: opening on a
// screen too small for the remembered size shrinks the editor without
// forgetting that size; a size the user then gives the editor is kept, and
// so is a return to the opening size after it.

#include "plugin/DrumPluginEditor.h"
#include "plugin/EditorSizeMemory.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using zib::velka::DrumPluginEditor;
using zib::velka::EditorSizeMemory;
using zib::velka::ZibVelkaAudioProcessor;

// Past the editor's half-second wait before it writes a size.
constexpr int kSettleMs = 900;

std::unique_ptr<ZibVelkaAudioProcessor> standaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<ZibVelkaAudioProcessor> processor (dynamic_cast<ZibVelkaAudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // As the Standalone does once it has opened its device: no notice about one.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

TEST (EditorSizeChoice, AStartOnASmallerScreenKeepsTheRememberedSize)
{
    velka::test::lookAndFeel();
    const EditorSizeMemory memory;
    // Larger than the 1920 x 1080 test screen, in the design's aspect.
    const std::pair remembered { 2880, 1864 };
    ASSERT_TRUE (memory.save (remembered.first, remembered.second));

    auto processor = standaloneProcessor();
    {
        auto editor = std::make_unique<DrumPluginEditor> (*processor);
        ASSERT_LT (editor->getWidth(), remembered.first) << "the screen's room, not the remembered size";
        velka::test::pump (kSettleMs);
        EXPECT_EQ (memory.load(), remembered) << "a size the screen forced is no choice";
    }
    EXPECT_EQ (memory.load(), remembered) << "nor when the editor closes";

    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    const std::pair opening { editor->getWidth(), editor->getHeight() };
    editor->setSize (1200, 777);
    velka::test::pumpUntil ([&] { return memory.load() == std::pair { 1200, 777 }; });
    EXPECT_EQ (memory.load(), (std::pair { 1200, 777 })) << "the user's size is kept";

    editor->setSize (opening.first, opening.second);
    velka::test::pumpUntil ([&] { return memory.load() == opening; });
    EXPECT_EQ (memory.load(), opening) << "after a choice, the opening size is a choice too";

    editor.reset();
    processor->releaseResources();
    memory.file().deleteFile();
}
} // namespace
