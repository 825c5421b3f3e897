// Hosts save and restore from their own threads while the editor opens and
// closes on the message thread. Every save is a whole document, and it is
// the state restored last; after the last restore the instance saves and
// the window shows that state. The processor and its editor are built in
// this process; a watchdog ends a hang.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/Watchdog.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::Model;

class StateThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.add ("kick.wav", 12000);
        pack.add ("snare.wav", 9000);
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    std::string save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return textOf (block);
    }

    void restore (const std::string& text) { processor->setStateInformation (text.data(), static_cast<int> (text.size())); }

    // The fresh instance's state with its rhythm, stutter and a mixer value changed.
    std::string changedState (int variant)
    {
        auto document = documentOf (save());
        document.getDynamicObject()->removeProperty ("hostValues");
        Model model = doublesModel();
        model.rings[1].k = 2 + variant;
        model.rings[2].rotate = variant;
        model.stutter.gate = 0.5f + 0.1f * static_cast<float> (variant);
        model.stutterAuto.on = variant % 2 == 1;
        const auto preset = zib::velka::savePresetText (model);
        document.getDynamicObject()->setProperty ("model", juce::String::fromUTF8 (preset.data(), static_cast<int> (preset.size())));
        document.getProperty ("pans", {}).getArray()->set (2, 0.1 * variant);
        return textOfDocument (document);
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
};

TEST_F (StateThreads, SavesAndRestoresFromAHostThreadWhileTheEditorOpensAndCloses)
{
    constexpr int kVariants = 3;
    std::vector<std::string> states;
    for (int v = 0; v < kVariants; ++v)
        states.push_back (changedState (v));
    std::vector<std::string> presets;
    for (const auto& s : states)
        presets.push_back (presetTextOf (s));

    velka::test::Watchdog watchdog ("state hand-over between threads", std::chrono::minutes (3), 2LL << 30);
    std::atomic<bool> stop { false }, ended { false };
    std::atomic<int> lastRestored { -1 };
    std::atomic<int> rounds { 0 };
    std::vector<std::string> faults; // written by the host thread only, read after it ended

    std::thread hostThread ([&] {
        for (int round = 0; ! stop.load(); ++round)
        {
            const int v = round % kVariants;
            restore (states[static_cast<std::size_t> (v)]);
            lastRestored.store (v);
            const auto saved = save();
            const auto document = documentOf (saved);
            if (! document.isObject() || ! document.getProperty ("model", {}).isString() || document.getProperty ("pads", {}).getArray() == nullptr)
                faults.push_back ("round " + std::to_string (round) + ": not a whole document");
            else if (presetTextOf (saved) != presets[static_cast<std::size_t> (v)])
                faults.push_back ("round " + std::to_string (round) + ": saved another rhythm than the one restored");
            rounds.fetch_add (1);
        }
        ended.store (true);
    });

    for (int cycle = 0; cycle < 25; ++cycle)
    {
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
        pumpMessages (40);
        editor.reset();
        pumpMessages (10);
    }
    // And once more with the window ticking while the host thread goes on.
    editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
    editor->setVisible (true);
    pumpMessages (300);
    stop.store (true);
    // The host thread may be waiting for the message thread to build a save.
    while (! ended.load())
        pumpMessages (10);
    hostThread.join();

    for (const auto& fault : faults)
        ADD_FAILURE() << fault;
    EXPECT_GT (rounds.load(), 10);

    // The last restore is the state, in the save and on the screen.
    pumpMessages (300);
    const auto last = static_cast<std::size_t> (lastRestored.load());
    EXPECT_EQ (presetTextOf (save()), presets[last]);
    const Model lastModel = [&] {
        Model m;
        zib::velka::loadPresetText (m, presets[last]);
        return m;
    }();
    EXPECT_EQ (editor->window().ringsCard.hitsControl (1).value(), lastModel.rings[1].k);
    velka::test::renderToTestOutput (*editor, "plugin/editor_after_threaded_state_calls");
}
} // namespace
