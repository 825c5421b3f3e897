// The host hears "the project changed" (the state a save writes) from every
// user edit in the window, once until it saves again, and from nothing else:
// restores, the window opening and closing, the start-up, saves and
// playback tell it nothing. Counted on the processor's own listener: JUCE's
// VST3 wrapper turns exactly these calls into IComponentHandler2::setDirty.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;

struct ToldCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++told;
    }
    int told = 0;
};

TEST (HostToldOfEdits, SmokeARingEditTellsAndOpeningDoesNot)
{
    velka::test::lookAndFeel();
    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    pack.add ("00 kick.wav", 4000);
    auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ToldCounter counter;
    processor->addListener (&counter);
    auto editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
    editor->setVisible (true);
    pumpMessages (600);
    EXPECT_EQ (counter.told, 0) << "opening the window";
    auto& w = editor->window();
    w.centreRateStepper.step (1, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return counter.told == 1; }));
    pumpMessages (300);
    EXPECT_EQ (counter.told, 1);
    editor.reset();
    pumpMessages (300);
    EXPECT_EQ (counter.told, 1) << "closing the window";
    processor->removeListener (&counter);
}
} // namespace
