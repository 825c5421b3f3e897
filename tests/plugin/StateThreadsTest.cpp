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
#include <cmath>
#include <condition_variable>
#include <mutex>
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

    // The editor open and its window ticking.
    zib::velka::DrumWindow& openEditor()
    {
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
        pumpMessages (200);
        return editor->window();
    }

    // A host setting a parameter, as its controls do: the value in the
    // parameter's own range.
    void setHostValue (const char* id, float plain)
    {
        auto* p = processor->parameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float hostPlain (const char* id)
    {
        auto* p = processor->parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // A save asked from a host's thread while this (the message) thread
    // waits for it and turns no message meanwhile.
    std::string saveFromAHostThreadWhileBlocked()
    {
        velka::test::Watchdog watchdog ("a save with the message thread blocked", std::chrono::seconds (30), 1LL << 30);
        std::string saved;
        std::thread host ([&] { saved = save(); });
        host.join();
        return saved;
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
};

// The user's edits in the window and the host's automation are all in a
// save a host asks for from its own thread while the message thread is
// busy, however long: a save neither waits for the message thread nor
// falls back to an older state.
TEST_F (StateThreads, ASaveFromAHostThreadHoldsEveryEditWhileTheMessageThreadIsBusy)
{
    auto& window = openEditor();
    const int hits = window.ringsCard.hitsControl (2).value();

    // The user steps Ring 3's hits up, turns pad 4 down to -9 dB and pans it.
    window.ringsCard.hitsControl (2).step (1, juce::sendNotificationSync);
    window.mixer.onVolumeChange (3, -9.0f);
    window.mixer.onPanChange (3, 0.4f);
    // The host automates the centre's gate on its audio thread.
    std::thread ([this] { setHostValue ("cGate", 33.0f); }).join();

    const auto document = documentOf (saveFromAHostThreadWhileBlocked());
    ASSERT_TRUE (document.isObject());
    Model saved;
    ASSERT_TRUE (zib::velka::loadPresetText (saved, presetTextOf (textOfDocument (document))).ok);
    EXPECT_EQ (saved.rings[2].k, hits + 1) << "the window's rhythm edit";
    EXPECT_NEAR (static_cast<double> (document.getProperty ("pads", {})[3].getProperty ("gain", {})), std::pow (10.0, -9.0 / 20.0), 1e-6)
        << "the window's mixer edit";
    EXPECT_NEAR (static_cast<double> (document.getProperty ("pans", {})[3]), 0.4, 1e-6) << "the window's pan";
    EXPECT_EQ (saved.centre.gate, 33) << "the host's automation, not yet taken in by the message thread";
    EXPECT_NEAR (static_cast<double> (document.getProperty ("hostValues", {}).getProperty ("cGate", {})), 33.0, 1e-6);
}

// A host parameter set on the message thread while a host's thread holds
// the state for a restore, in either order: once the restore has run, the
// parameter and the model hold the same value, the one set last.
TEST_F (StateThreads, AParameterSetWhileARestoreHoldsTheStateEndsAsTheModelPlaysIt)
{
    openEditor();
    Model restored = doublesModel();
    restored.centre.gate = 21;
    auto document = documentOf (save());
    document.getDynamicObject()->removeProperty ("hostValues");
    setModel (document, restored);
    const auto state = textOfDocument (document);
    constexpr float kHostGate = 77.0f;

    struct Case
    {
        const char* what;
        bool hostFirst;
        float expected;
    };
    const Case cases[] = {
        { "the host's value queued, then the restore", true, 21.0f },
        { "the restore, then the host's value queued while the state is held", false, kHostGate },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setHostValue ("cGate", 50.0f);
        pumpMessages (100);

        // The host's thread holds the state (its state call) while this
        // thread's parameter change arrives, which then waits in the queue.
        std::mutex step;
        std::condition_variable turn;
        int stage = 0;
        std::thread hostThread ([&] {
            if (! c.hostFirst)
                restore (state);
            const juce::ScopedLock held (processor->stateLock());
            {
                std::unique_lock<std::mutex> lock (step);
                stage = 1;
                turn.notify_all();
                turn.wait (lock, [&] { return stage == 2; });
            }
            if (c.hostFirst)
                restore (state);
        });
        {
            std::unique_lock<std::mutex> lock (step);
            turn.wait (lock, [&] { return stage == 1; });
        }
        setHostValue ("cGate", kHostGate);
        {
            const std::lock_guard<std::mutex> lock (step);
            stage = 2;
        }
        turn.notify_all();
        hostThread.join();
        pumpMessages (300);

        EXPECT_NEAR (hostPlain ("cGate"), c.expected, 1e-4) << "the host's parameter";
        EXPECT_EQ (processor->model().centre.gate, static_cast<int> (c.expected)) << "the model";
        Model saved;
        ASSERT_TRUE (zib::velka::loadPresetText (saved, presetTextOf (save())).ok);
        EXPECT_EQ (saved.centre.gate, static_cast<int> (c.expected)) << "the save";
    }
}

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
