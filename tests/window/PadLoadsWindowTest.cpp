// The user's pad loads (a drop, Load to Pad) decode off the message thread:
// the pad takes the file at once and awaits its sound while the window runs
// on, then holds it; the last load asked for a pad wins; anything else that
// replaces the pad drops the load (a swap moves it with its pad); closing the
// window mid-decode neither hangs nor lands the sound; a refused file is
// still named to the user and the pad keeps its sample; each load is one
// undo step.

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "DocumentTestKit.h"
#include "support/HostileSamples.h"
#include "support/JuceTestEnvironment.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
namespace files = zib::test::window;
using velka::test::dropAndWait;

// Long to decode (a hole in the file: quick to make), well inside the pad's limits.
constexpr juce::int64 kLongFrames = 24'000'000;
constexpr int kKickFrames = 4800;
constexpr int kSnareFrames = 2400;

class TickCounter : private juce::Timer
{
public:
    TickCounter() { startTimer (2); }
    ~TickCounter() override { stopTimer(); }
    int ticks = 0;

private:
    void timerCallback() override { ++ticks; }
};

class PadLoadsWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        kick = files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f }, kKickFrames);
        snare = files::writeWav (pack.getChildFile ("Drums/snare.wav"), { -0.25f }, kSnareFrames);
        drone = files::writeSparseWav (scratch.file ("Long/drone.wav"), kLongFrames, 48000);
        ASSERT_TRUE (drone.existsAsFile());
        openWindow();
        window->setSize (zib::velka::DrumWindow::kDesignWidth, zib::velka::DrumWindow::kDesignHeight);
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
        audioBlock();
        settleUndo();
    }

    const juce::File& fileOn (int pad) const { return window->kitBench.pads.files[static_cast<std::size_t> (pad)]; }
    std::string lastLabel() { return undo().history.undoStack.empty() ? std::string() : undo().history.undoStack.back().label; }

    juce::File kick, snare, drone;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (PadLoadsWindow, ALongFileDecodesWhileTheWindowRunsAndThenLands)
{
    dropAndWait (*window, 3, kick);
    TickCounter timer;

    window->padGrid.onSampleDropped (3, drone);
    // The drop returned before the sound was decoded: the pad takes the
    // drone at once and awaits its sound, silent; it and its card show it
    // loading (not the kick it leaves), and the window answers the user
    // meanwhile.
    EXPECT_TRUE (window->padLoadsPending());
    EXPECT_EQ (fileOn (3), drone);
    EXPECT_TRUE (window->kitBench.pads.awaits (3));
    EXPECT_FALSE (engine().isPadLoaded (3));
    EXPECT_EQ (window->padGrid.padState (3).label, zib::velka::DrumWindow::kLoadingLabel);
    EXPECT_EQ (window->padCard.sampleName(), zib::velka::DrumWindow::kLoadingLabel);
    EXPECT_EQ (window->padCard.inspector().wave(), nullptr);
    velka::test::renderToTestOutput (*window, "window/pad_load_decoding");
    window->padGrid.onPadSelected (5);
    EXPECT_EQ (window->padCard.padNumber(), 6);

    int ticksWhileDecoding = 0;
    ASSERT_TRUE (velka::test::pumpUntil ([&] {
        ticksWhileDecoding = timer.ticks;
        return ! window->padLoadsPending();
    }, velka::test::kPadLoadWatchdogMs));
    EXPECT_GT (ticksWhileDecoding, 0) << "the message loop ran while the file decoded";

    velka::test::expectPadHolds (engine(), 3, static_cast<int> (kLongFrames));
    EXPECT_EQ (fileOn (3), drone);
    EXPECT_EQ (window->selectedPad, 5) << "the landing took the selection from the pad the user chose since";
    EXPECT_EQ (window->padCard.padNumber(), 6);
    window->padGrid.onPadSelected (3);
    EXPECT_EQ (window->padCard.sampleName(), "drone");
    ASSERT_NE (window->kitBench.pads.waves[3], nullptr);
    EXPECT_EQ (window->kitBench.pads.waves[3]->numFrames(), static_cast<int> (kLongFrames));
    EXPECT_EQ (bridge.padSampleName (3), drone.getFullPathName());
    velka::test::renderToTestOutput (*window, "window/pad_load_landed");
}

TEST_F (PadLoadsWindow, TheLastLoadAskedForAPadWins)
{
    struct Case
    {
        const char* name;
        juce::File first, second;
        int secondFrames;
        bool firstResultWaits; // the first decode finishes before the second is asked for
    };
    const Case cases[] = {
        { "a short sound over a long one decoding", drone, snare, kSnareFrames, false },
        { "a long sound over a short one", kick, drone, static_cast<int> (kLongFrames), false },
        { "a short sound over one whose result is on its way", kick, snare, kSnareFrames, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window->clearCell (2);
        window->padGrid.onSampleDropped (2, c.first);
        if (c.firstResultWaits)
            std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the message loop stands still
        window->padGrid.onSampleDropped (2, c.second);
        velka::test::waitForPadLoads (*window);
        velka::test::pump (50);

        EXPECT_EQ (fileOn (2), c.second);
        velka::test::expectPadHolds (engine(), 2, c.secondFrames);
        audioBlock();
    }

    // Loads onto different pads all land.
    window->padGrid.onSampleDropped (6, kick);
    window->padGrid.onSampleDropped (7, snare);
    velka::test::waitForPadLoads (*window);
    velka::test::expectPadHolds (engine(), 6, kKickFrames);
    velka::test::expectPadHolds (engine(), 7, kSnareFrames);
}

TEST_F (PadLoadsWindow, WhatElseReplacesThePadDropsTheLoadStillDecoding)
{
    struct Case
    {
        const char* name;
        std::function<void (zib::velka::DrumWindow&)> replace;
        juce::File expected; // what pad 3 holds afterwards
        int movedTo = -1;    // the pad the drone goes on to, with the pad it was dropped on
    };
    const Case cases[] = {
        { "the pad cleared", [] (zib::velka::DrumWindow& w) { w.clearCell (3); }, {} },
        { "pads swapped", [] (zib::velka::DrumWindow& w) { w.swapPads (3, 4); }, snare, 4 },
        { "undo, which takes the load back", [] (zib::velka::DrumWindow& w) { w.undoButton.onClick(); }, kick },
        { "the host's sample", [this] (zib::velka::DrumWindow&) { bridge.setPadSampleName (3, "Drums/snare.wav"); window->tick(); }, snare },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window->clearCell (3);
        dropAndWait (*window, 4, snare);
        dropAndWait (*window, 5, snare);
        dropAndWait (*window, 3, kick);

        window->padGrid.onSampleDropped (3, drone);
        ASSERT_TRUE (window->padLoadsPending());
        c.replace (*window);
        if (c.movedTo < 0)
        {
            EXPECT_FALSE (window->padLoadsPending()) << "the load was dropped at once";
            velka::test::pump (300);
        }
        else
        {
            EXPECT_TRUE (window->padLoadsPending()) << "the load goes on for the pad it moved to";
            velka::test::waitForPadLoads (*window);
            EXPECT_EQ (fileOn (c.movedTo), drone);
            velka::test::expectPadHolds (engine(), c.movedTo, static_cast<int> (kLongFrames));
        }

        EXPECT_EQ (fileOn (3), c.expected);
        EXPECT_NE (engine().sampleFrames (3), static_cast<int> (kLongFrames));
        audioBlock();
    }
}

TEST_F (PadLoadsWindow, ClosingTheWindowMidDecodeNeitherHangsNorApplies)
{
    dropAndWait (*window, 3, kick);
    window->padGrid.onSampleDropped (3, drone);
    window->padGrid.onSampleDropped (4, drone);
    ASSERT_TRUE (window->padLoadsPending());
    {
        velka::test::Watchdog watchdog ("closing the window mid-decode", std::chrono::seconds (10), 1024LL * 1024 * 1024);
        window.reset();
    }
    velka::test::pump (300); // a result posted before the close finds no window
    // The pads took the drone when it was dropped; its sound, which the
    // instance brings in once the window is gone, never came from the window.
    for (int pad : { 3, 4 })
    {
        EXPECT_FALSE (engine().isPadLoaded (pad)) << pad;
        EXPECT_EQ (bridge.padSampleName (pad), drone.getFullPathName()) << pad;
    }
}

TEST_F (PadLoadsWindow, ARefusedFileIsNamedAndThePadKeepsItsSample)
{
    dropAndWait (*window, 3, kick);
    const auto notSound = scratch.file ("Elsewhere/Notes.wav");
    ASSERT_TRUE (notSound.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (notSound.replaceWithText ("These are not drums.\n"));
    dialogs->refusedSamples.clear();

    dropAndWait (*window, 3, notSound);
    ASSERT_EQ (dialogs->refusedSamples.size(), 1u);
    EXPECT_EQ (dialogs->refusedSamples.front().file, notSound);
    EXPECT_EQ (dialogs->refusedSamples.front().padNumber, 4);
    EXPECT_EQ (dialogs->refusedSamples.front().reason, "not a sound file");
    EXPECT_EQ (fileOn (3), kick);
    velka::test::expectPadHolds (engine(), 3, kKickFrames);
    EXPECT_EQ (window->selectedPad, 3) << "the pad that kept its sample is selected as before";

    // Load to Pad says the same.
    window->padGrid.onPadSelected (3);
    velka::test::loadToPadAndWait (*window, notSound);
    EXPECT_EQ (dialogs->refusedSamples.size(), 2u);
    EXPECT_EQ (fileOn (3), kick);
}

TEST_F (PadLoadsWindow, EachLoadIsOneUndoStepFromTheMomentItIsMade)
{
    dropAndWait (*window, 3, kick);
    const auto before = undo().history.undoStack.size();

    window->padGrid.onSampleDropped (3, snare);
    EXPECT_EQ (undo().history.undoStack.size(), before + 1) << "the load is no step while it loads";
    EXPECT_EQ (lastLabel(), "Load Sample");
    EXPECT_TRUE (window->undoButton.isEnabled());
    velka::test::waitForPadLoads (*window);
    undo().poll();
    EXPECT_EQ (undo().history.undoStack.size(), before + 1) << "the landing was a step of its own";
    EXPECT_EQ (fileOn (3), snare);

    audioBlock();
    velka::test::undoAndWait (*window);
    EXPECT_EQ (fileOn (3), kick);
    velka::test::expectPadHolds (engine(), 3, kKickFrames);
    EXPECT_FLOAT_EQ (engine().sampleData (3)[10], 0.5f);
    velka::test::renderToTestOutput (*window, "window/pad_load_undone");
}
} // namespace
