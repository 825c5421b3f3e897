// Changes of many pads over long takes the pads hold already (a kit of the
// same takes in another order, Random Fill, Undo and Redo between them) cost
// the message thread what they cost over short hits: each pad shares the
// sound another pad plays, nothing is copied or summarised again. The work is
// measured as the bytes the message thread allocates during each step, taken
// over hits and over takes of some seconds; with a copy per take a step
// allocates a take's size. How long each step held the message thread is
// recorded for the reader (test properties), never judged here.

#include "DocumentTestKit.h"
#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "support/HostileSamples.h"
#include "support/RealtimeGuard.h"
#include "window/ProjectFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

constexpr int kPads = zib::velka::DrumEngine::kNumPads;
constexpr int kTakes = 4;
constexpr double kTakeRate = 192000.0;
constexpr int kHitFrames = 4800;
constexpr int kTakeFrames = 20 * 192000; // twenty seconds at 192 kHz
constexpr unsigned long long kTakeBytes = kTakeFrames * sizeof (float);

// What a step cost the message thread.
struct StepCost
{
    unsigned long long allocated = 0;
    std::size_t largest = 0;
    double ms = 0.0;
};

class HeldLongTakes : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        ZIB_REQUIRE_REALTIME_GUARD();
        ASSERT_TRUE (pack.createDirectory().wasOk());
        ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Start Kick.wav")));
    }

    // Opens a window over takes of the given length in a folder of their
    // own, kit A (the takes on pads 0..3) landed: the pads hold them.
    void openOverTakes (const juce::String& folderName, int frames)
    {
        window.reset();
        takesFolder = scratch.file (folderName);
        takes.clear();
        for (int i = 0; i < kTakes; ++i)
            takes.push_back (files::writeWav (takesFolder.getChildFile ("Take " + juce::String (i + 1) + ".wav"),
                                              { 0.125f * static_cast<float> (i + 1) }, frames, kTakeRate));
        kitA = writeKit ("Kit A.zkit", { 0, 1, 2, 3 });
        kitB = writeKit ("Kit B.zkit", { 3, 2, 1, 0 });

        openWindow();
        window->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
        window->library.setRootFolder (takesFolder);
        audioBlock();
        settleUndo();

        window->documents->kits.askKitLoad (kitA);
        window->documents->kits.load ({ true, true });
        velka::test::waitForPadLoads (*window);
        audioBlock();
        undo().poll();
        held.clear();
        for (int pad = 0; pad < kTakes; ++pad)
        {
            ASSERT_EQ (fileOn (pad), takes[static_cast<std::size_t> (pad)]);
            ASSERT_EQ (engine().sampleFrames (pad), frames);
            held[fileOn (pad).getFullPathName().toStdString()] = engine().sampleData (pad);
        }
    }

    juce::File writeKit (const juce::String& name, const std::array<int, kTakes>& order)
    {
        juce::StringArray names;
        for (int take : order)
            names.add (takes[static_cast<std::size_t> (take)].getFullPathName());
        const auto file = takesFolder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (zib::test::window::padsNaming (names)));
        return file;
    }

    // Runs the step and everything it posted, with the message thread's
    // allocations watched. A step over sounds the pads hold decodes
    // nothing: it has applied when it returns.
    StepCost measure (const std::function<void()>& step)
    {
        StepCost cost;
        {
            const zib::test::HeapWatch heap;
            const auto start = std::chrono::steady_clock::now();
            step();
            cost.ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            EXPECT_FALSE (window->padLoadsPending()) << "the step waited for a decode";
            EXPECT_TRUE (velka::test::pumpPosted());
            cost.allocated = heap.allocatedBytes();
            cost.largest = heap.largestBytes();
        }
        audioBlock();
        undo().poll();
        return cost;
    }

    const juce::File& fileOn (int pad) const { return window->kitBench.pads.files[static_cast<std::size_t> (pad)]; }

    // Pads 0..3 hold the takes in this order and the others nothing, in the
    // window, the engine and what a save holds; each take is the buffer it
    // was decoded into, shared.
    void expectKit (const std::array<int, kTakes>& order)
    {
        std::array<juce::File, kPads> expected;
        for (int pad = 0; pad < kTakes; ++pad)
            expected[static_cast<std::size_t> (pad)] = takes[static_cast<std::size_t> (order[static_cast<std::size_t> (pad)])];
        expectPads (expected);
    }

    void expectPads (const std::array<juce::File, kPads>& expected)
    {
        const auto saved = window->documents->buildState().getProperty ("pads", {});
        for (int pad = 0; pad < kPads; ++pad)
        {
            SCOPED_TRACE ("pad " + std::to_string (pad));
            const auto& file = expected[static_cast<std::size_t> (pad)];
            EXPECT_EQ (fileOn (pad), file);
            EXPECT_EQ (saved[pad].getProperty ("file", {}).toString(), window->sampleRef (file)) << "the save holds another sample";
            if (file == juce::File())
            {
                EXPECT_FALSE (engine().isPadLoaded (pad));
                continue;
            }
            EXPECT_TRUE (engine().isPadLoaded (pad));
            EXPECT_EQ (engine().sampleData (pad), held[file.getFullPathName().toStdString()]) << "not the held take's frames";
            EXPECT_EQ (window->padGrid.padState (pad).label, file.getFileNameWithoutExtension());
        }
    }

    std::array<juce::File, kPads> padFiles() const
    {
        std::array<juce::File, kPads> out;
        for (int pad = 0; pad < kPads; ++pad)
            out[static_cast<std::size_t> (pad)] = fileOn (pad);
        return out;
    }

    void expectStacks (std::size_t undoSteps, std::size_t redoSteps, const std::string& lastLabel)
    {
        EXPECT_EQ (undo().history.undoStack.size(), undoSteps);
        EXPECT_EQ (undo().history.redoStack.size(), redoSteps);
        if (! undo().history.undoStack.empty())
        {
            EXPECT_EQ (undo().history.undoStack.back().label, lastLabel);
        }
        EXPECT_EQ (window->undoButton.isEnabled(), undoSteps > 0);
        EXPECT_EQ (window->redoButton.isEnabled(), redoSteps > 0);
    }

    // Every step, with the pads, saves and stacks it leaves; each step's cost by name.
    std::map<std::string, StepCost> runSteps (const juce::String& pictures)
    {
        std::map<std::string, StepCost> costs;
        const auto picture = [&] (const char* name) {
            if (pictures.isNotEmpty())
                velka::test::renderToTestOutput (*window, "window/" + pictures + "_" + name);
        };
        const auto base = undo().history.undoStack.size(); // kit A is the last of them

        window->documents->kits.askKitLoad (kitB);
        costs["kit"] = measure ([&] { window->documents->kits.load ({ true, true }); });
        expectKit ({ 3, 2, 1, 0 });
        expectStacks (base + 1, 0, "");
        picture ("kit_b");

        costs["random_fill"] = measure ([&] { window->randomFill(); });
        const auto filled = padFiles();
        for (int pad = 0; pad < kPads; ++pad)
            EXPECT_TRUE (std::find (takes.begin(), takes.end(), filled[static_cast<std::size_t> (pad)]) != takes.end()) << pad;
        expectPads (filled);
        expectStacks (base + 2, 0, "Random Fill");
        picture ("random_fill");

        costs["undo"] = measure ([&] { window->undoButton.onClick(); });
        expectKit ({ 3, 2, 1, 0 });
        expectStacks (base + 1, 1, "");

        costs["undo_again"] = measure ([&] { window->undoButton.onClick(); });
        expectKit ({ 0, 1, 2, 3 });
        expectStacks (base, 2, "");
        picture ("undone_to_kit_a");

        costs["redo"] = measure ([&] { window->redoButton.onClick(); });
        expectKit ({ 3, 2, 1, 0 });
        expectStacks (base + 1, 1, "");

        costs["redo_again"] = measure ([&] { window->redoButton.onClick(); });
        expectPads (filled);
        expectStacks (base + 2, 0, "Random Fill");
        picture ("redone_random_fill");
        return costs;
    }

    juce::File takesFolder, kitA, kitB;
    std::vector<juce::File> takes;
    std::map<std::string, const float*> held; // each take's frames as kit A decoded them
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (HeldLongTakes, StepsBetweenHeldTakesCostWhatTheyCostOverHits)
{
    openOverTakes ("Hits", kHitFrames);
    const auto overHits = runSteps ({});
    openOverTakes ("Takes", kTakeFrames);
    const auto overTakes = runSteps ("held_takes");

    ASSERT_EQ (overHits.size(), overTakes.size());
    double longestMs = 0.0;
    for (const auto& [step, takesCost] : overTakes)
    {
        SCOPED_TRACE (step);
        const auto& hitsCost = overHits.at (step);
        // Allocation sizes are the same for hits and takes but for what
        // grows with a sound: a copy of one take is far past this margin.
        EXPECT_LE (takesCost.allocated, hitsCost.allocated + kTakeBytes / 4)
            << "over takes the step allocated " << takesCost.allocated << " bytes, over hits " << hitsCost.allocated;
        EXPECT_LT (takesCost.largest, kTakeBytes / 4) << "an allocation the size of a take";
        RecordProperty (step + "_ms_over_takes", std::to_string (takesCost.ms));
        RecordProperty (step + "_ms_over_hits", std::to_string (hitsCost.ms));
        RecordProperty (step + "_bytes_over_takes", std::to_string (takesCost.allocated));
        RecordProperty (step + "_bytes_over_hits", std::to_string (hitsCost.allocated));
        longestMs = std::max (longestMs, takesCost.ms);
    }
    RecordProperty ("longest_stall_ms_over_takes", std::to_string (longestMs));
}

// A window opening on an instance whose pads hold long takes (the processor
// decoded them, with their waves) shows them without summarising them again,
// and its start-up rescan of the same takes shares them.
TEST_F (HeldLongTakes, AWindowOpeningOnHeldTakesSummarisesNothingAgain)
{
    const auto openOver = [this] (int frames) -> StepCost {
        window.reset();
        for (int pad = 0; pad < kPads; ++pad)
            engine().clearPad (pad);
        audioBlock();
        // The workspace holds the takes alone, as the processor loaded them.
        EXPECT_TRUE (pack.deleteRecursively());
        EXPECT_TRUE (pack.createDirectory().wasOk());
        zib::velka::PadSamples processorPads;
        std::map<std::string, std::shared_ptr<const zib::ui::SampleWave>> waves;
        for (int pad = 0; pad < kTakes; ++pad)
        {
            const auto file = files::writeWav (pack.getChildFile ("Take " + juce::String (pad + 1) + ".wav"),
                                               { 0.125f * static_cast<float> (pad + 1) }, frames, kTakeRate);
            EXPECT_TRUE (processorPads.loadWavIntoPad (engine(), pad, file));
            bridge.setPadSampleName (pad, file.getFileName());
            waves[file.getFullPathName().toStdString()] = processorPads.waves[static_cast<std::size_t> (pad)];
        }
        audioBlock();
        StepCost cost;
        {
            const zib::test::HeapWatch heap;
            const auto start = std::chrono::steady_clock::now();
            openWindow();
            cost.ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            cost.allocated = heap.allocatedBytes();
            cost.largest = heap.largestBytes();
        }
        for (int pad = 0; pad < kTakes; ++pad)
        {
            SCOPED_TRACE ("pad " + std::to_string (pad));
            const auto it = waves.find (fileOn (pad).getFullPathName().toStdString());
            if (it == waves.end())
            {
                ADD_FAILURE() << "not a take: " << fileOn (pad).getFullPathName();
                continue;
            }
            EXPECT_EQ (window->kitBench.pads.waves[static_cast<std::size_t> (pad)], it->second) << "not the processor's wave";
            EXPECT_EQ (engine().sampleFrames (pad), frames);
        }
        return cost;
    };
    const auto overHits = openOver (kHitFrames);
    const auto overTakes = openOver (kTakeFrames);
    EXPECT_LE (overTakes.allocated, overHits.allocated + kTakeBytes / 4)
        << "over takes the window allocated " << overTakes.allocated << " bytes, over hits " << overHits.allocated;
    EXPECT_LT (overTakes.largest, kTakeBytes / 4);
    RecordProperty ("open_ms_over_takes", std::to_string (overTakes.ms));
    RecordProperty ("open_ms_over_hits", std::to_string (overHits.ms));
    window->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
    velka::test::renderToTestOutput (*window, "window/held_takes_window_opened");
}
} // namespace
