// A host saves on its own thread, in a tight loop, while the open window
// loads kits of sixteen pads, fills the pads at random and undoes: each
// save holds the pads as they were before one of those actions or after it,
// never some of each. The processor and its editor are built in this
// process; a watchdog ends a hang.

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
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;

constexpr int kPads = zib::velka::kNumPads;
constexpr int kLoadCeilingMs = 60000; // against a hang; loads take milliseconds

// A kit naming `prefix`00.wav .. `prefix`15.wav on the pads, each at its level.
juce::String kitNaming (const juce::String& prefix, double gain)
{
    juce::Array<juce::var> cells;
    for (int pad = 0; pad < kPads; ++pad)
    {
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("file", prefix + juce::String (pad).paddedLeft ('0', 2) + ".wav");
        cell->setProperty ("gain", gain);
        cells.add (juce::var (cell));
    }
    auto* kit = new juce::DynamicObject();
    kit->setProperty ("pads", cells);
    return juce::JSON::toString (juce::var (kit));
}

// What a save says of the pads: each one's sample and level.
std::string padsOf (const std::string& saved)
{
    const auto pads = documentOf (saved).getProperty ("pads", {});
    const auto* cells = pads.getArray();
    if (cells == nullptr || cells->size() != kPads)
        return "<no pads>";
    std::string out;
    for (const auto& cell : *cells)
        out += cell.getProperty ("file", {}).toString().toStdString() + "@"
               + juce::String (static_cast<double> (cell.getProperty ("gain", {})), 4).toStdString() + " ";
    return out;
}

class ActionSaves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        for (int pad = 0; pad < kPads; ++pad)
            for (const char* prefix : { "a", "b" })
                pack.add (juce::String (prefix) + juce::String (pad).paddedLeft ('0', 2) + ".wav", 2000 + 100 * pad);
        ASSERT_TRUE (pack.folder().getChildFile ("A.zkit").replaceWithText (kitNaming ("a", 0.25)));
        ASSERT_TRUE (pack.folder().getChildFile ("B.zkit").replaceWithText (kitNaming ("b", 0.5)));
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
        pumpMessages (100);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    zib::velka::DrumWindow& window() { return editor->window(); }

    std::string save() { return savedStateOf (*processor); }

    // Runs an action of the window's and waits until it has landed; the
    // pads it left are one of the states a save may hold.
    void act (const std::function<void()>& action)
    {
        action();
        ASSERT_TRUE (pumpUntil ([this] { return ! window().padLoadsPending(); }, kLoadCeilingMs));
        window().documents->undo.poll();
        const std::lock_guard<std::mutex> hold (statesLock);
        states.insert (padsOf (save()));
    }

    void loadKit (const char* name)
    {
        act ([this, name] {
            window().documents->kits.askKitLoad (pack.folder().getChildFile (name));
            window().documents->kits.backdrop()->card.onLoad ({ true, true });
        });
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
    std::mutex statesLock;
    std::set<std::string> states; // every state an action left
};

TEST_F (ActionSaves, ASaveDuringAKitLoadRandomFillOrUndoHoldsTheStateBeforeOrAfterIt)
{
    velka::test::Watchdog watchdog ("saves racing window actions", std::chrono::minutes (4), 2LL << 30);
    act ([] {});
    loadKit ("A.zkit");
    window().library.setRootFolder (pack.folder());

    std::atomic<bool> stop { false };
    std::vector<std::string> saves;
    std::thread hostThread ([&] {
        while (! stop.load())
            saves.push_back (padsOf (save()));
    });

    for (int round = 0; round < 6; ++round)
    {
        loadKit ("B.zkit");
        loadKit ("A.zkit");
        act ([this] { window().randomFill(); });
        act ([this] { window().undoButton.onClick(); });
        act ([this] { window().undoButton.onClick(); });
    }
    stop.store (true);
    hostThread.join();

    int mixed = 0;
    for (const auto& saved : saves)
        if (states.count (saved) == 0 && ++mixed <= 3)
            ADD_FAILURE() << "a save held pads no action left: " << saved;
    EXPECT_EQ (mixed, 0) << "of " << saves.size() << " saves";
    EXPECT_GT (saves.size(), 100u);
    EXPECT_GE (states.size(), 3u);
}
} // namespace
