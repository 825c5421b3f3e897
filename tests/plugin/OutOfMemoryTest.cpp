// Memory running out on a host's call or an edit never ends the process the
// host runs in: the call returns, the instance keeps working, and what it
// saves is a state it really has. A restore that fails part way leaves the
// state it got to, never the text it was given as if it had run.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace
{
using namespace zib::test;
using zib::velka::Model;

class OutOfMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZIB_REQUIRE_REALTIME_GUARD();
        pack.add ("kick.wav", 4000);
        pack.add ("snare.wav", 3000);
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
    }

    std::string save() { return savedStateOf (*processor); }
    void restore (const std::string& text) { restoreInto (*processor, text); }

    // A state of this instance's own with another rhythm, levels and pads.
    std::string otherState()
    {
        auto document = documentOf (save());
        document.getDynamicObject()->removeProperty ("hostValues");
        Model model = modelOf (document);
        model.rings[1].k = 2;
        model.rings[2].rotate = 3;
        model.swing = 0.6;
        setModel (document, model);
        auto* pads = document.getProperty ("pads", {}).getArray();
        for (int pad = 0; pad < pads->size(); ++pad)
            pads->getReference (pad).getDynamicObject()->setProperty ("gain", 0.1 + 0.05 * pad);
        pads->getReference (0).getDynamicObject()->setProperty ("file", "snare.wav");
        pads->getReference (1).getDynamicObject()->setProperty ("file", "kick.wav");
        return textOfDocument (document);
    }

    // What a save holds is what the instance has: the model the message
    // side plays and the engine's pad levels.
    void expectSavesWhatItHas (const std::string& saved)
    {
        const auto document = documentOf (saved);
        ASSERT_TRUE (document.isObject()) << "not a whole document";
        EXPECT_EQ (presetTextOf (saved), zib::velka::savePresetText (processor->model()));
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            EXPECT_NEAR (static_cast<double> (document.getProperty ("pads", {})[pad].getProperty ("gain", {})),
                         processor->engine()->padConfig (pad).gain, 1e-6)
                << "pad " << pad + 1;
    }

    PackFolder pack;
    PreparedProcessor processor;
};

// Every allocation of a restore in turn runs out, once alone and once with
// every later one: the call returns, and the next save holds what the
// instance has then. Afterwards the same restore runs whole.
TEST_F (OutOfMemory, ARestoreThatRunsOutPartWayLeavesAStateTheInstanceHas)
{
    const auto before = save();
    const auto other = otherState();
    std::size_t allocations = 0;
    {
        RealtimeScope counting;
        restore (other);
        allocations = counting.counts().allocations;
    }
    ASSERT_GT (allocations, 100u);
    restore (before);

    // About sixty points spread over the whole restore.
    const std::size_t step = std::max<std::size_t> (1, allocations / 60);
    int failedPartWay = 0;
    for (std::size_t nth = 1; nth <= allocations; nth += step)
        for (const bool everyLater : { false, true })
        {
            SCOPED_TRACE ("allocation " + std::to_string (nth) + (everyLater ? " and every later one" : " alone"));
            bool fired = false;
            {
                const FailAllocation shortOfMemory (nth, everyLater);
                restore (other);
                fired = shortOfMemory.fired();
            }
            const auto saved = save();
            if (fired && saved != other)
                ++failedPartWay;
            expectSavesWhatItHas (saved);
            restore (before);
        }
    EXPECT_GT (failedPartWay, 0) << "no restore was cut short";

    restore (other);
    expectSavesWhatItHas (save());
    EXPECT_EQ (presetTextOf (save()), presetTextOf (other));
}

// An edit's snapshot that runs out of memory (inside the engine's queue,
// which may not throw) leaves the edit standing; the save catches up. The
// host saves from a thread of its own, which takes no snapshot: the one owed
// is the processor's drain timer's to take, on the message thread.
TEST_F (OutOfMemory, AnEditWhoseSnapshotRunsOutKeepsTheInstanceWorking)
{
    const auto gainSavedOnAHostThread = [this] {
        std::string saved;
        std::thread ([&] { saved = save(); }).join();
        return static_cast<double> (documentOf (saved).getProperty ("pads", {})[2].getProperty ("gain", {}));
    };
    const double before = gainSavedOnAHostThread();
    ASSERT_GT (std::abs (before - 0.3), 1e-3);
    {
        const FailAllocationsAbove shortOfMemory (64);
        processor->engine()->setPadGain (2, 0.3f);
        processor->notifyModelChanged(); // the window's frame
        processor->takeSnapshot();
    }
    EXPECT_NEAR (gainSavedOnAHostThread(), before, 1e-6) << "no snapshot was owed";
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return std::abs (gainSavedOnAHostThread() - 0.3) < 1e-6; }))
        << "the snapshot owed was never taken: " << gainSavedOnAHostThread();

    processor->engine()->setPadGain (2, 0.4f);
    EXPECT_NEAR (gainSavedOnAHostThread(), 0.4, 1e-6);
    expectSavesWhatItHas (save());
}

// A save that runs out of memory gives the host no state, and returns.
TEST_F (OutOfMemory, ASaveThatRunsOutReturnsNothing)
{
    juce::MemoryBlock block;
    {
        const FailAllocation shortOfMemory (3, true);
        processor->getStateInformation (block);
    }
    EXPECT_EQ (block.getSize(), 0u);
    expectSavesWhatItHas (save());
}
} // namespace
