// Each window action that queues many engine commands reaches the host as
// one action, so that a save made meanwhile holds the state from before it
// or after it: a kit or project applied, an undo or redo step, Random Fill,
// a pad swap, Clear Pad and Clear Grid, a rescan with its default kit, a
// sample the user dropped, a Sampler edit; and so does each sound landing
// on the pads awaiting it afterwards. No engine command of theirs arrives
// outside an action.

#include "DocumentTestKit.h"
#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "window/ProjectFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using zib::test::window::padsNaming;
using zib::velka::DrumWindow;
namespace files = zib::test::window;

class WindowHostActions : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        kick = files::writeWav (pack.getChildFile ("Kick.wav"), { 0.5f }, 4800);
        snare = files::writeWav (pack.getChildFile ("Snare.wav"), { -0.25f }, 2400);
        hat = files::writeWav (scratch.file ("Elsewhere/Hat.wav"), { 0.125f }, 1200);
        ASSERT_TRUE (pack.getChildFile ("Roduvod Ozuvur.zkit").replaceWithText (padsNaming ({ "Snare.wav", "Kick.wav" })));
        ASSERT_TRUE (pack.getChildFile ("Other.zkit").replaceWithText (padsNaming ({ hat.getFullPathName(), "", "Kick.wav" })));
        ASSERT_TRUE (pack.getChildFile ("Song.zdrums").replaceWithText (padsNaming ({ "Kick.wav", hat.getFullPathName() })));
        openWindow();
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
        audioBlock();
        settleUndo();
    }

    juce::File kick, snare, hat;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (WindowHostActions, EveryActionOfManyCommandsIsOneHostAction)
{
    struct Case
    {
        const char* name;
        std::function<void (DrumWindow&)> run;
    };
    const Case cases[] = {
        { "a kit through its card",
          [] (DrumWindow& w) {
              w.documents->kits.askKitLoad (w.workspaceFolder.getChildFile ("Other.zkit"));
              w.documents->kits.backdrop()->card.onLoad ({ true, true });
          } },
        { "undo",
          [this] (DrumWindow& w) {
              undo().poll();
              w.undoButton.onClick();
          } },
        { "redo", [] (DrumWindow& w) { w.redoButton.onClick(); } },
        { "a project",
          [this] (DrumWindow& w) {
              dialogs->openAnswer = w.workspaceFolder.getChildFile ("Song.zdrums");
              w.documents->loadProject();
          } },
        { "Random Fill",
          [] (DrumWindow& w) {
              w.library.setRootFolder (w.workspaceFolder);
              w.randomFill();
          } },
        { "a pad swap", [] (DrumWindow& w) { w.padGrid.onPadsSwapped (0, 3); } },
        { "Clear Pad", [] (DrumWindow& w) { w.clearCell (3); } },
        { "a dropped sample landing", [this] (DrumWindow& w) { w.padGrid.onSampleDropped (7, hat); } },
        { "a Sampler edit",
          [] (DrumWindow& w) {
              auto pad = w.kitBench.pads.settings[static_cast<std::size_t> (w.selectedPad)];
              pad.params.playType = 1;
              pad.semitones = 5;
              w.padCard.onChange (pad);
          } },
        { "Clear Grid", [] (DrumWindow& w) { w.clearGrid(); } },
        { "a rescan with its default kit", [] (DrumWindow& w) { w.rescanPack(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        audioBlock();
        bridge.resetActionCounts();
        c.run (*window);
        EXPECT_EQ (bridge.actions, 1) << "the action itself";
        velka::test::waitForPadLoads (*window);
        EXPECT_EQ (bridge.actionDepth, 0) << "every action it began ended";
        EXPECT_GT (bridge.commandsInActions, 0);
        EXPECT_EQ (bridge.commandsOutsideActions, 0);
    }
    // The last: the default kit on the rescan's pads.
    EXPECT_EQ (bridge.padSampleName (0), "Snare.wav");
    EXPECT_EQ (bridge.padSampleName (1), "Kick.wav");
}

TEST_F (WindowHostActions, ASoundNoPadAwaitsAnyMoreLandsNothing)
{
    // A kit whose sound decodes, then a rescan (every pad, its sounds
    // playing already) before it is in: two actions, and the kit's sound,
    // which no pad awaits any more, never lands.
    window->documents->kits.askKitLoad (pack.getChildFile ("Other.zkit"));
    bridge.resetActionCounts();
    window->documents->kits.load ({ true, true });
    ASSERT_TRUE (window->padLoadsPending());
    window->rescanPack();
    EXPECT_FALSE (window->padLoadsPending()) << "its decode stopped at once";
    velka::test::waitForPadLoads (*window);
    velka::test::pump (100);
    EXPECT_EQ (bridge.actions, 2) << "the kit's and the rescan's";
    EXPECT_EQ (bridge.commandsOutsideActions, 0);
    EXPECT_NE (window->kitBench.pads.files[0], hat);
}
} // namespace
