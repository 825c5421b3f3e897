// The four pad operations of the window as undo steps: each polls first, then
// records one labelled step (none when nothing changed), and undo through the
// window's button brings the pads back. A swap moves samples and ring masks.

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// Checks pad operations by comparing the undo stack's size and top label with the engine's pads.
// SetUp() writes two sounds into the pack before the window opens, because the start-up fills the
// pads from it, then runs an audio block and settles the history. Where a test counts steps after
// drops, it polls first so that the drops are already recorded and only the operation can add to
// the count.
class WindowPadUndoTest : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        kick = files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f }, 4800);
        snare = files::writeWav (pack.getChildFile ("Drums/snare.wav"), { -0.25f }, 2400);
        openWindow();
        audioBlock();
        settleUndo();
    }

    // Gives an empty string when no step is recorded, since back() needs at least one.
    std::string lastLabel() { return undo().history.undoStack.empty() ? std::string() : undo().history.undoStack.back().label; }

    juce::File kick, snare;
};

TEST_F (WindowPadUndoTest, SwapMovesSamplesAndMasksAndUndoesAsOneStep)
{
    velka::test::dropAndWait (*window, 2, kick);
    velka::test::dropAndWait (*window, 5, snare);
    window->padGrid.onRingAssign (2, 0, 1); // ring 0 fires pad 2 on its onsets
    undo().poll();
    // Taken after the poll, so the two drops and the ring dot are already recorded and the swap
    // alone must add exactly one step.
    const auto before = undo().history.undoStack.size();

    window->padGrid.onPadsSwapped (2, 5);

    // Both pads must hold data before the sampleData() reads below. Each file is one constant
    // value, 0.5 or -0.25, so a single frame tells which sound a pad holds.
    ASSERT_TRUE (engine().isPadLoaded (5));
    ASSERT_TRUE (engine().isPadLoaded (2));
    EXPECT_FLOAT_EQ (engine().sampleData (5)[10], 0.5f) << "the kick moved to pad 5";
    EXPECT_NEAR (engine().sampleData (2)[10], -0.25f, 1e-4f);
    // Each pad is one bit in the low 16 bits: pad 2's bit (4) must become pad 5's (32). The mask
    // leaves higher bits out of the comparison.
    EXPECT_EQ (bridge.model().rings[0].pads & 0xffffu, 1u << 5) << "the ring mask moved with the pad";
    EXPECT_EQ (window->kitBench.assignments.onsetRingsOf (5), 1);
    EXPECT_EQ (window->kitBench.pads.files[5], kick);
    EXPECT_EQ (bridge.padSampleName (5), "Drums/kick.wav");
    EXPECT_EQ (window->selectedPad, 5);
    EXPECT_EQ (undo().history.undoStack.size(), before + 1);
    EXPECT_EQ (lastLabel(), "Swap Pads");
    EXPECT_TRUE (window->undoButton.isEnabled());
    velka::test::renderToTestOutput (*window, "window/window_pads_swapped");

    window->undoButton.onClick();
    EXPECT_FLOAT_EQ (engine().sampleData (2)[10], 0.5f) << "undo brings the kick back to pad 2";
    EXPECT_EQ (bridge.model().rings[0].pads & 0xffffu, 1u << 2);
}

TEST_F (WindowPadUndoTest, OperationsThatChangeNothingRecordNoStep)
{
    velka::test::dropAndWait (*window, 2, kick);
    undo().poll();
    const auto before = undo().history.undoStack.size();

    struct Case
    {
        const char* name;
        std::function<void (DrumWindow&)> run;
    };
    // Pads run from 0 to 15, so 16 is the first index past the grid and -1 the last one before it.
    // Pad 7 is empty because the start-up had only two sounds to place.
    const Case cases[] = {
        { "swap with itself", [] (DrumWindow& w) { w.swapPads (2, 2); } },
        { "swap outside the grid", [] (DrumWindow& w) { w.swapPads (2, 16); } },
        { "swap from a negative pad", [] (DrumWindow& w) { w.swapPads (-1, 2); } },
        { "clear an empty pad", [] (DrumWindow& w) { w.clearCell (7); } },
        { "clear outside the grid", [] (DrumWindow& w) { w.clearCell (16); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.run (*window);
        EXPECT_EQ (undo().history.undoStack.size(), before);
        // Pad 2 takes part in all three swaps, so losing its kick to a bad index would show here.
        EXPECT_TRUE (engine().isPadLoaded (2));
    }
}

TEST_F (WindowPadUndoTest, ClearPadAndClearGridAreLabelledSteps)
{
    velka::test::dropAndWait (*window, 2, kick);
    velka::test::dropAndWait (*window, 3, snare);

    // The test does not poll after the drops. clearCell() has to do that before it records, or the
    // drops would be folded into the Clear Pad step.
    window->clearCell (2);
    EXPECT_FALSE (engine().isPadLoaded (2));
    EXPECT_EQ (lastLabel(), "Clear Pad");
    EXPECT_GE (undo().history.undoStack.size(), 2u) << "the drops before it were polled into their own step";

    velka::test::dropAndWait (*window, 4, kick);
    // The drop just before left pad 4 selected, and the key acts on the selection.
    window->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_FALSE (engine().isPadLoaded (4)) << "Delete clears the selected pad";
    EXPECT_EQ (lastLabel(), "Clear Pad");

    window->clearGridButton.onClick();
    EXPECT_FALSE (engine().isPadLoaded (3));
    EXPECT_EQ (lastLabel(), "Clear Grid");
    velka::test::renderToTestOutput (*window, "window/window_grid_cleared");

    velka::test::undoAndWait (*window);
    EXPECT_TRUE (engine().isPadLoaded (3)) << "undoing Clear Grid brings the snare back";
    // Pad 2 was emptied by an earlier step, so a single undo must not refill it.
    EXPECT_FALSE (engine().isPadLoaded (2));
    EXPECT_TRUE (window->redoButton.isEnabled());
}

TEST_F (WindowPadUndoTest, RandomFillLoadsEveryPadAsOneStep)
{
    // With the kick and the snare this makes five sounds for 16 pads, so a full grid needs some
    // sounds more than once.
    for (int i = 0; i < 3; ++i)
        files::writeWav (pack.getChildFile ("More/tom" + juce::String (i) + ".wav"), { 0.125f * static_cast<float> (i + 1) }, 480);
    // The tom files were written after the window opened, so the library is pointed at the pack
    // again before the fill.
    window->libraryWiring->syncLibraryRoot (pack);
    const auto before = undo().history.undoStack.size();
    // The start-up filled the pads from the pack: the kick and the snare.
    std::array<bool, 16> loadedBefore {};
    for (int pad = 0; pad < 16; ++pad)
        loadedBefore[static_cast<size_t> (pad)] = engine().isPadLoaded (pad);
    ASSERT_TRUE (loadedBefore[0] && loadedBefore[1] && ! loadedBefore[2]);

    window->randomFillButton.onClick();
    // Loads may still be running when onClick() returns, so the engine is asked only after they
    // finish.
    velka::test::waitForPadLoads (*window);
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_TRUE (engine().isPadLoaded (pad)) << pad;
    EXPECT_EQ (undo().history.undoStack.size(), before + 1);
    EXPECT_EQ (lastLabel(), "Random Fill");
    velka::test::renderToTestOutput (*window, "window/window_random_fill");

    // The audio side empties the engine's command queue. Running a block here makes room after 16
    // loads before the undo adds more.
    audioBlock();
    velka::test::undoAndWait (*window);
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ (engine().isPadLoaded (pad), loadedBefore[static_cast<size_t> (pad)]) << pad;
}
} // namespace

namespace
{
// The undo poll slows down while nothing changes; the user's input anywhere
// in the window, as the display delivers it, brings it back to full rate.
TEST_F (WindowPadUndoTest, InputInTheWindowWakesAQuietUndoPoll)
{
    // A component has a peer only while it is on the desktop, and the wheel event below is sent
    // through that peer.
    velka::test::ScopedDesktopPeer onScreen (*window);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    undo().reset();
    // After a reset the history first settles and then has to see kQuietAfterPolls polls without a
    // change, hence the sum.
    for (int i = 0; i < zib::velka::UndoHistory::kSettlePolls + zib::velka::UndoHistory::kQuietAfterPolls; ++i)
        undo().poll();
    ASSERT_EQ (undo().pollIntervalMs(), zib::velka::UndoHistory::kQuietPollMs);

    // A wheel turn over the window's status line (a label: nothing changes).
    const auto at = window->getLocalPoint (&window->workspacePathLabel, window->workspacePathLabel.getLocalBounds().getCentre()).toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), wheel);
    EXPECT_EQ (undo().pollIntervalMs(), zib::velka::UndoHistory::kPollMs);
    // Waking the poll must not count as an edit, so there is still nothing to undo.
    EXPECT_FALSE (undo().canUndo());
}
} // namespace
