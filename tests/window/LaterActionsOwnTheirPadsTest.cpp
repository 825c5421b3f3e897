// A later action wins on its own pads only: a sound on its way to another pad
// still lands there; a change of many pads still loading lands on every pad
// the action left alone and leaves the action's pads as the action left them;
// pads awaiting the host's sounds show loading as the window's own loads do
// and take them where nothing claimed them; and undo keeps every step
// whatever drops a load.

#include "DecodeGate.h"
#include "DocumentTestKit.h"
#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "support/HostileSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace
{
using velka::test::DecodeGate;
using zib::velka::DrumWindow;
namespace files = zib::test::window;

constexpr int kPads = zib::velka::DrumEngine::kNumPads;
constexpr int kKickFrames = 4800;
constexpr int kSnareFrames = 2400;
constexpr int kHatFrames = 1200;
constexpr int kAwaySounds = 6;

class LaterActionsOwnTheirPads : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        kick = files::writeWav (pack.getChildFile ("Drums/a kick.wav"), { 0.5f }, kKickFrames);
        snare = files::writeWav (pack.getChildFile ("Drums/b snare.wav"), { -0.25f }, kSnareFrames);
        hat = files::writeWav (pack.getChildFile ("Drums/c hat.wav"), { 0.125f }, kHatFrames);
        // Sounds no pad plays: a pad that takes one waits for its decode.
        for (int i = 0; i < kAwaySounds; ++i)
            away.push_back (files::writeWav (scratch.file ("Away/away " + juce::String (i) + ".wav"), { 0.1f * static_cast<float> (i + 1) },
                                             awayFrames (i)));
        open();
    }

    void open()
    {
        openWindow();
        window->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
        window->library.setRootFolder (pack);
        audioBlock();
        settleUndo();
        ASSERT_EQ (fileOn (0), kick);
        ASSERT_EQ (fileOn (1), snare);
        ASSERT_EQ (fileOn (2), hat);
    }

    static int awayFrames (int i) { return 3000 + 300 * i; }
    const juce::File& fileOn (int pad) const { return window->kitBench.pads.files[static_cast<std::size_t> (pad)]; }
    juce::String label (int pad) const { return window->padGrid.padState (pad).label; }

    // A kit that gives these pads these sounds and names every other pad's
    // sample as it holds it now, so it leaves their samples alone; ring 0
    // fires pad ringPad, which shows whether the kit applied.
    juce::File kitGiving (const juce::String& name, const std::map<int, juce::File>& give, int ringPad = 9)
    {
        juce::Array<juce::var> cells;
        for (int pad = 0; pad < kPads; ++pad)
        {
            const auto it = give.find (pad);
            const auto file = it != give.end() ? it->second : fileOn (pad);
            auto* cell = new juce::DynamicObject();
            cell->setProperty ("file", file == juce::File() ? juce::String() : file.getFullPathName());
            cells.add (juce::var (cell));
        }
        auto* kit = new juce::DynamicObject();
        kit->setProperty ("pads", cells);
        kit->setProperty ("ringPadMasks", juce::Array<juce::var> { 1 << ringPad, 0, 0, 0 });
        const auto file = scratch.file ("Kits/" + name + ".zkit");
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (kit))));
        return file;
    }

    void loadKit (const juce::File& kit)
    {
        window->documents->kits.askKitLoad (kit);
        window->documents->kits.load ({ true, true });
    }

    // Everything decoding off the message thread waits at the gate from now on.
    void holdDecodes()
    {
        gate.reset();
        gate.close();
    }
    void waitUntilHeld() { ASSERT_TRUE (velka::test::pumpUntil ([this] { return gate.held() > 0; })) << "nothing decodes"; }
    void undoStep()
    {
        velka::test::undoAndWait (*window);
        audioBlock();
    }
    void letDecodesLand()
    {
        gate.open();
        velka::test::waitForPadLoads (*window);
        audioBlock();
    }

    juce::File kick, snare, hat;
    std::vector<juce::File> away;
    DecodeGate gate;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (LaterActionsOwnTheirPads, EachLoadLandsOnItsOwnPadsWhateverIsDoneToOthers)
{
    struct Later
    {
        const char* name;
        std::function<void()> run;
        std::function<void()> expect;
    };
    const Later laters[] = {
        { "pads 0 and 1 swapped", [this] { window->swapPads (0, 1); },
          [this] {
              EXPECT_EQ (fileOn (0), snare);
              EXPECT_EQ (fileOn (1), kick);
          } },
        { "pad 2 cleared", [this] { window->clearCell (2); }, [this] { EXPECT_EQ (fileOn (2), juce::File()); } },
        { "a sound dropped on pad 3", [this] { window->padGrid.onSampleDropped (3, away[2]); },
          [this] { EXPECT_EQ (fileOn (3), away[2]); } },
    };
    for (const bool kitLoading : { false, true })
    {
        for (const auto& later : laters)
        {
            SCOPED_TRACE (juce::String (kitLoading ? "a kit loading on pads 5 and 6, " : "a drop loading on pad 5, ") + later.name);
            velka::test::rescanAndWait (*window);
            audioBlock();
            holdDecodes();
            if (kitLoading)
                loadKit (kitGiving ("On Five And Six", { { 5, away[0] }, { 6, away[1] } }));
            else
                window->padGrid.onSampleDropped (5, away[0]);
            waitUntilHeld();

            later.run();
            EXPECT_TRUE (window->padLoadsPending()) << "the earlier load was dropped";
            EXPECT_EQ (label (5), DrumWindow::kLoadingLabel);
            if (kitLoading && &later == &laters[1])
                velka::test::renderToTestOutput (*window, "window/kit_loading_beside_cleared_pad");
            letDecodesLand();

            later.expect();
            EXPECT_EQ (fileOn (5), away[0]);
            velka::test::expectPadHolds (engine(), 5, awayFrames (0));
            EXPECT_EQ (label (5), "away 0");
            if (kitLoading)
            {
                EXPECT_EQ (fileOn (6), away[1]);
                EXPECT_EQ (window->kitBench.assignments.onsets[0], 1u << 9) << "the kit's rings";
            }
        }
    }
}

TEST_F (LaterActionsOwnTheirPads, AKitStillLoadingLandsOnEveryPadButTheOneClearedSwappedOrDroppedOn)
{
    struct Case
    {
        const char* name;
        std::function<void()> run;
        int padLoading;  // the pad that now awaits a sound of its own, -1 none
        std::function<void()> expect;
        const char* picture;
    };
    constexpr float kKitGain = 0.5011872f; // -6 dB, the kit's cell
    juce::File on3BeforeTheSwap;
    const Case cases[] = {
        { "pad 1 cleared", [this] { window->clearCell (1); }, -1,
          [this] {
              EXPECT_EQ (fileOn (1), juce::File());
              EXPECT_FALSE (engine().isPadLoaded (1));
              EXPECT_FLOAT_EQ (engine().padConfig (1).gain, kKitGain) << "the cleared pad keeps the kit's settings";
          },
          "window/kit_loading_pad_cleared" },
        { "pads 1 and 3 swapped",
          [this, &on3BeforeTheSwap] {
              on3BeforeTheSwap = fileOn (3);
              window->swapPads (1, 3);
          },
          3,
          [this, &on3BeforeTheSwap] {
              // The sound on its way to pad 1 goes with it to pad 3, and
              // pad 1 takes what pad 3 held.
              EXPECT_EQ (fileOn (1).getFileName(), on3BeforeTheSwap.getFileName());
              EXPECT_EQ (engine().isPadLoaded (1), on3BeforeTheSwap != juce::File());
              EXPECT_EQ (fileOn (3).getFileName(), away[1].getFileName());
              velka::test::expectPadHolds (engine(), 3, awayFrames (1));
              EXPECT_FLOAT_EQ (engine().padConfig (3).gain, kKitGain) << "the swapped pad carries the kit's settings";
          },
          "window/kit_loading_pads_swapped" },
        { "a sound dropped on pad 1", [this] { window->padGrid.onSampleDropped (1, away[2]); }, 1,
          [this] {
              EXPECT_EQ (fileOn (1), away[2]);
              velka::test::expectPadHolds (engine(), 1, awayFrames (2));
          },
          "window/kit_loading_pad_dropped_on" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velka::test::rescanAndWait (*window);
        engine().setPadGain (1, 0.25f); // the kit gives it -6 dB
        audioBlock();
        holdDecodes();
        // Pads 0 and 2 share a sound; pad 1's is its alone.
        loadKit (kitGiving ("Three Pads", { { 0, away[0] }, { 1, away[1] }, { 2, away[0] } }));
        waitUntilHeld();
        EXPECT_EQ (label (1), DrumWindow::kLoadingLabel);
        EXPECT_EQ (window->kitBench.assignments.onsets[0], 1u << 9) << "the rest of the kit applied at once";

        c.run();
        EXPECT_EQ (label (0), DrumWindow::kLoadingLabel);
        EXPECT_EQ (label (2), DrumWindow::kLoadingLabel);
        for (int pad : { 1, 3 })
            EXPECT_EQ (label (pad) == DrumWindow::kLoadingLabel, pad == c.padLoading) << "pad " << pad << " shows its own load only";
        EXPECT_EQ (window->workspacePathLabel.getText(), c.padLoading >= 0 ? "Loading 2 sounds..." : "Loading 1 sound...");
        velka::test::renderToTestOutput (*window, c.picture);
        letDecodesLand();

        EXPECT_EQ (fileOn (0), away[0]);
        EXPECT_EQ (fileOn (2), away[0]);
        velka::test::expectPadHolds (engine(), 2, awayFrames (0));
        EXPECT_EQ (window->kitBench.assignments.onsets[0], 1u << 9);
        c.expect();
        EXPECT_EQ (gate.decodedNames().contains (away[1].getFileName()), c.padLoading == 3)
            << "pad 1's sound is decoded only where a pad still takes it";
    }
}

TEST_F (LaterActionsOwnTheirPads, ClearGridOverAKitStillLoadingKeepsEveryPadClearedAndAppliesTheRest)
{
    holdDecodes();
    loadKit (kitGiving ("Two Pads", { { 0, away[0] }, { 4, away[1] } }, 11));
    waitUntilHeld();
    window->clearGrid();
    velka::test::renderToTestOutput (*window, "window/kit_loading_grid_cleared");
    letDecodesLand();
    for (int pad = 0; pad < kPads; ++pad)
        EXPECT_EQ (fileOn (pad), juce::File()) << pad;
    EXPECT_EQ (window->kitBench.assignments.onsets[0], 1u << 11) << "the kit's rings";
    EXPECT_FALSE (gate.decodedNames().contains (away[1].getFileName()));
}

// A drop is a step from the moment it is made: an undo right after it takes
// it back (its load stops, the pad shows what it showed), and the step
// before it stays; an undo of an edit made after it brings the pad to the
// drop's sound still, loading it again.
TEST_F (LaterActionsOwnTheirPads, AnUndoTakesBackADropStillLoadingOrKeepsItForTheEditAfter)
{
    const auto padShown = [this] (int pad) { return std::pair { label (pad), fileOn (pad) }; };
    for (const bool editAfterTheDrop : { false, true })
    {
        SCOPED_TRACE (editAfterTheDrop ? "a ring edit after the drop, undone" : "the drop undone");
        velka::test::rescanAndWait (*window);
        audioBlock();
        undo().reset();
        settleUndo();
        const auto before = padShown (5);
        window->padGrid.onRingAssign (1, 0, 1);
        undo().poll();
        ASSERT_TRUE (undo().canUndo());

        holdDecodes();
        window->padGrid.onSampleDropped (5, away[0]);
        waitUntilHeld();
        EXPECT_EQ (undo().history.undoStack.back().label, "Load Sample") << "the drop is a step at once";
        if (editAfterTheDrop)
        {
            window->padGrid.onRingAssign (2, 0, 1);
            undo().poll();
            ASSERT_EQ (undo().history.undoStack.size(), 3u);
        }
        window->undoButton.onClick();
        EXPECT_TRUE (window->redoButton.isEnabled());
        if (! editAfterTheDrop)
        {
            EXPECT_FALSE (window->padLoadsPending()) << "the drop still loads";
            EXPECT_EQ (padShown (5), before);
            EXPECT_EQ (window->kitBench.assignments.onsetRingsOf (1), 1) << "the step before the drop was undone too";
            velka::test::renderToTestOutput (*window, "window/undo_of_a_drop_loading");
        }
        else
        {
            EXPECT_EQ (label (5), DrumWindow::kLoadingLabel);
            velka::test::renderToTestOutput (*window, "window/undo_beside_drop_loading");
        }
        letDecodesLand();
        EXPECT_EQ (window->kitBench.assignments.onsetRingsOf (2), 0) << "the ring edit after the drop stayed";
        if (editAfterTheDrop)
        {
            EXPECT_EQ (fileOn (5), away[0]);
            velka::test::expectPadHolds (engine(), 5, awayFrames (0));
            EXPECT_EQ (undo().history.undoStack.back().label, "Load Sample");
        }
        else
        {
            EXPECT_EQ (padShown (5), before) << "the drop landed after its undo";
            window->undoButton.onClick();
            EXPECT_EQ (window->kitBench.assignments.onsetRingsOf (1), 0) << "the ring edit before the drop";
            EXPECT_FALSE (window->undoButton.isEnabled());
        }
    }
}

// Kit A then kit B on pads 0 and 1, each a step; undoing B decodes A's sounds
// again. That undo is a step at once: what happens while it loads starts
// from where it goes, and every step stays in place.
TEST_F (LaterActionsOwnTheirPads, UndoKeepsEveryStepWhateverDropsItsLoad)
{
    const auto expectPads = [this] (const juce::File& on0, const juce::File& on1, const juce::File& on2) {
        EXPECT_EQ (fileOn (0).getFileName(), on0.getFileName());
        EXPECT_EQ (fileOn (1).getFileName(), on1.getFileName());
        EXPECT_EQ (fileOn (2).getFileName(), on2.getFileName());
    };
    struct Case
    {
        const char* name;
        // Runs while the undo from B to A waits for its sounds.
        std::function<void()> meanwhile;
        // After everything landed: the undos that follow, and what each shows.
        std::function<void()> walk;
        const char* picture; // while the undo loads
    };
    const Case cases[] = {
        { "Random Fill drops the undo",
          [this] {
              window->randomFill();
              EXPECT_FALSE (window->redoButton.isEnabled()) << "the undone step is still there to redo";
          },
          [&] {
              // Its step starts where the undo went.
              EXPECT_EQ (undo().history.undoStack.back().label, "Random Fill");
              undoStep();
              expectPads (away[0], away[1], hat);
              undoStep();
              expectPads (kick, snare, hat);
          },
          "window/undo_dropped_by_random_fill" },
        { "a redo while the undo loads",
          [this] {
              EXPECT_TRUE (window->redoButton.isEnabled());
              window->redoButton.onClick();
          },
          [&] {
              expectPads (away[2], away[3], hat);
              EXPECT_FALSE (window->redoButton.isEnabled());
              undoStep();
              expectPads (away[0], away[1], hat);
              undoStep();
              expectPads (kick, snare, hat);
          },
          "window/redo_while_undo_loads" },
        { "Clear Pad on a pad of the undo, which lands",
          [this] { window->clearCell (0); },
          [&] {
              expectPads ({}, away[1], hat);
              EXPECT_EQ (undo().history.undoStack.back().label, "Clear Pad");
              EXPECT_FALSE (window->redoButton.isEnabled());
              undoStep();
              expectPads (away[0], away[1], hat);
              undoStep();
              expectPads (kick, snare, hat);
          },
          "window/undo_loading_pad_cleared" },
        { "Clear Pad on another pad, then a kit that drops the undo",
          [this] {
              window->clearCell (2);
              loadKit (kitGiving ("C", { { 0, away[4] } }));
          },
          [&] {
              // The kit names pad 1's sound as the pad showed it then: the undo's.
              expectPads (away[4], away[1], {});
              undoStep();
              expectPads (away[0], away[1], {});
              EXPECT_EQ (undo().history.undoStack.back().label, "Clear Pad") << "the step of the clear is below";
              undoStep();
              expectPads (away[0], away[1], hat);
              undoStep();
              expectPads (kick, snare, hat);
          },
          "window/undo_dropped_by_kit" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The start again, and the base of undo.
        velka::test::rescanAndWait (*window);
        audioBlock();
        undo().reset();
        settleUndo();
        loadKit (kitGiving ("A", { { 0, away[0] }, { 1, away[1] } }));
        velka::test::waitForPadLoads (*window);
        undo().poll();
        loadKit (kitGiving ("B", { { 0, away[2] }, { 1, away[3] } }));
        velka::test::waitForPadLoads (*window);
        undo().poll();
        audioBlock();

        holdDecodes();
        window->undoButton.onClick();
        waitUntilHeld();
        c.meanwhile();
        velka::test::renderToTestOutput (*window, c.picture);
        letDecodesLand();
        undo().poll();
        c.walk();
        EXPECT_FALSE (window->undoButton.isEnabled()) << "steps beyond the start";
    }
}

// Pads awaiting sounds the host brings show loading, counted with the
// window's own; a clear ends a pad's wait; a sound lands on the pads still
// awaiting it, and waits while an offer of the user's claims such a pad:
// the offer wins when it lands, and a refused one gives the pad back.
TEST_F (LaterActionsOwnTheirPads, AwaitedSoundsShowLoadingAndLandWhereStillAwaited)
{
    const auto soundOf = [] (const juce::File& file) {
        return zib::velka::PadLoads::Sound { file, zib::velka::PadSamples::decodeForPad (file) };
    };
    const auto framesOn = [this] (int pad) {
        audioBlock();
        return window->engine->sampleFrames (pad);
    };
    velka::test::rescanAndWait (*window);
    holdDecodes();
    window->padGrid.onSampleDropped (9, away[1]);
    waitUntilHeld();
    window->awaitPadSound (7, away[2], 0);
    window->awaitPadSound (1, away[3], 0);
    window->tick();
    EXPECT_EQ (label (7), DrumWindow::kLoadingLabel);
    EXPECT_EQ (label (1), DrumWindow::kLoadingLabel);
    EXPECT_EQ (label (9), DrumWindow::kLoadingLabel);
    EXPECT_EQ (window->workspacePathLabel.getText(), "Loading 3 sounds...");
    EXPECT_EQ (fileOn (1), away[3]) << "the pad holds its file while its sound is on its way";
    velka::test::renderToTestOutput (*window, "window/host_loading_pads");

    window->clearCell (7);
    window->tick();
    EXPECT_EQ (label (7), "");
    EXPECT_EQ (label (1), DrumWindow::kLoadingLabel);
    EXPECT_EQ (window->workspacePathLabel.getText(), "Loading 2 sounds...");

    std::vector<zib::velka::PadLoads::Sound> sounds;
    sounds.push_back (soundOf (away[2]));
    sounds.push_back (soundOf (away[3]));
    window->landAwaitedSounds (std::move (sounds));
    EXPECT_EQ (framesOn (7), 0) << "a cleared pad awaits nothing";
    EXPECT_EQ (framesOn (1), awayFrames (3));
    letDecodesLand();
    window->tick();
    EXPECT_EQ (label (1), "away 3");
    EXPECT_EQ (label (9), "away 1");
    EXPECT_FALSE (window->workspacePathLabel.getText().startsWith ("Loading"));
    EXPECT_FALSE (window->documents->undo.canUndo() && window->documents->undo.history.undoStack.back().label.empty())
        << "a landing is no step";
    velka::test::renderToTestOutput (*window, "window/host_loads_landed");

    struct Case
    {
        const char* name;
        juce::File offered;
        int padEndsWith; // frames
    };
    const auto refused = scratch.file ("Away/refused.wav");
    ASSERT_TRUE (refused.replaceWithText ("not a sound"));
    for (const auto& c : { Case { "the offer lands", away[4], awayFrames (4) }, Case { "the offer is refused", refused, awayFrames (5) } })
    {
        SCOPED_TRACE (c.name);
        holdDecodes();
        window->awaitPadSound (4, away[5], 0);
        window->padGrid.onSampleDropped (4, c.offered);
        waitUntilHeld();
        std::vector<zib::velka::PadLoads::Sound> late;
        late.push_back (soundOf (away[5]));
        window->landAwaitedSounds (std::move (late));
        EXPECT_EQ (framesOn (4), 0) << "nothing lands on a pad an offer claims";
        letDecodesLand();
        window->tick();
        EXPECT_EQ (framesOn (4), c.padEndsWith);
    }
}
} // namespace
