// The window's keys on a real window, offered from a focused child as JUCE
// does: Cmd+Z undoes one step, Shift+Cmd+Z and Cmd+Y redo it, R rescans the
// pack, and keys typed into a text field stay with the field.

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// JUCE maps this to Command on macOS and to Ctrl on other platforms, so the same key presses work
// on both.
const auto cmd = juce::ModifierKeys::commandModifier;
const auto shift = juce::ModifierKeys::shiftModifier;

class WindowKeysOnWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        // Written before the window opens, so that the workspace starts with exactly one sound;
        // the rescan tests count from there.
        kick = files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f }, 4800);
        openWindow();
        settleUndo();
    }

    // Offered to the pad grid first, which leaves these keys to the window.
    juce::Component* press (const juce::KeyPress& key) { return velka::test::pressKey (window->padGrid, key); }

    juce::File kick;
};

// Builds three edits in a row (drop on pad 0, clear pad 0, drop on pad 1), then walks back and
// forth through the last two by key alone. The loaded state of the two pads tells each point in
// the history apart from its neighbours.
TEST_F (WindowKeysOnWindow, UndoAndRedoKeysStepOnce)
{
    velka::test::dropAndWait (*window, 0, kick);
    undo().poll();
    window->padGrid.onPadSelected (0);
    window->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_FALSE (engine().isPadLoaded (0));
    // No poll is made between the clear and this drop, yet they must be separate steps: the first
    // undo in the table empties pad 1 and leaves pad 0 cleared.
    velka::test::dropAndWait (*window, 1, kick);
    undo().poll();
    ASSERT_TRUE (engine().isPadLoaded (1));

    struct Step
    {
        const char* name;
        juce::KeyPress key;
        bool pad0Loaded, pad1Loaded;
    };
    // Key codes come in both cases on purpose. 'Z' with Cmd alone still undoes, so it is Shift,
    // not the letter's case, that turns undo into redo. The last row finds nothing to redo and
    // must leave the pads as they were.
    const Step steps[] = {
        { "Cmd+Z undoes the drop", juce::KeyPress ('z', cmd, 'z'), false, false },
        { "Cmd+Z undoes the clear", juce::KeyPress ('Z', cmd, 'z'), true, false },
        { "Shift+Cmd+Z redoes the clear", juce::KeyPress ('Z', cmd | shift, 'Z'), false, false },
        { "Cmd+Y redoes the drop", juce::KeyPress ('y', cmd, 'y'), false, true },
        { "Cmd+Y with nothing left", juce::KeyPress ('Y', cmd, 'y'), false, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Holds for the last row too: the window takes the key even when there is no step left.
        EXPECT_EQ (press (step.key), window.get()) << "the window takes the key";
        // Undoing a clear loads the sample again, so the load must finish, and an audio block must
        // run, before the engine is asked what it holds.
        velka::test::waitForPadLoads (*window);
        audioBlock();
        EXPECT_EQ (engine().isPadLoaded (0), step.pad0Loaded);
        EXPECT_EQ (engine().isPadLoaded (1), step.pad1Loaded);
    }
    EXPECT_FALSE (window->redoButton.isEnabled());
    EXPECT_TRUE (window->undoButton.isEnabled());
    velka::test::renderToTestOutput (*window, "window/window_keys_redone");
}

TEST_F (WindowKeysOnWindow, RRescansThePack)
{
    ASSERT_EQ (window->workspaceSounds.size(), 1);
    files::writeWav (pack.getChildFile ("Drums/snare.wav"), { -0.25f }, 2400);
    // Pad 1 is emptied first, so finding it loaded afterwards shows that the rescan filled it.
    window->padGrid.onPadSelected (1);
    window->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));

    EXPECT_EQ (press (juce::KeyPress ('r', cmd, 'r')), window.get()) << "R acts whatever modifiers are held";
    velka::test::waitForPadLoads (*window);
    EXPECT_EQ (window->workspaceSounds.size(), 2);
    EXPECT_TRUE (engine().isPadLoaded (0));
    EXPECT_TRUE (engine().isPadLoaded (1));
    EXPECT_TRUE (window->padGrid.padState (1).loaded);
    EXPECT_FALSE (window->padGrid.padState (1).label.isEmpty());
}

TEST_F (WindowKeysOnWindow, OneUndoBringsBackWhatARescanByKeyReloaded)
{
    // The tom holds negative samples and the kick positive ones, so the sign of a single sample
    // later tells which of the two the engine has.
    const auto tom = files::writeWav (pack.getChildFile ("Drums/tom.wav"), { -0.5f }, 3600);
    velka::test::dropAndWait (*window, 0, tom);
    audioBlock();
    undo().poll();
    ASSERT_EQ (window->kitBench.pads.files[0], tom);
    // Counted after the poll has recorded the drop, so that any growth from here on comes from the
    // rescan.
    const auto steps = undo().history.undoStack.size();

    EXPECT_EQ (press (juce::KeyPress ('R', {}, 'r')), window.get());
    velka::test::waitForPadLoads (*window);
    audioBlock();
    ASSERT_EQ (window->kitBench.pads.files[0], kick) << "the rescan loads the workspace's first sound";
    ASSERT_EQ (window->kitBench.pads.files[1], tom);
    // The test has not polled since the key press. The rescan changed two pads, pad 0 to the kick
    // and pad 1 to the tom, and both must sit in this one new step.
    ASSERT_EQ (undo().history.undoStack.size(), steps + 1) << "recorded as it landed, not at the next poll";
    EXPECT_EQ (undo().history.undoStack.back().label, "Rescan");

    EXPECT_EQ (press (juce::KeyPress ('z', cmd, 'z')), window.get());
    velka::test::waitForPadLoads (*window);
    audioBlock();
    EXPECT_EQ (undo().history.undoStack.size(), steps) << "the reload was one step";
    EXPECT_EQ (window->kitBench.pads.files[0], tom);
    EXPECT_EQ (bridge.padSampleName (0), "Drums/tom.wav");
    EXPECT_EQ (window->padGrid.padState (0).label, "tom");
    ASSERT_TRUE (engine().isPadLoaded (0));
    // Checks the audio itself, since the file record and the label could be restored while the
    // engine still played the kick.
    EXPECT_NEAR (engine().sampleData (0)[10], -0.5f, 1e-4f) << "the engine plays the tom again";
    EXPECT_EQ (window->kitBench.pads.files[1], juce::File()) << "pad 2 was empty before the reload";
}

TEST_F (WindowKeysOnWindow, KeysTypedIntoATextFieldStayThere)
{
    auto& search = window->library.searchField();
    // A bait for the r key: a rescan would find this file and raise the count from 1 to 2.
    files::writeWav (pack.getChildFile ("Drums/snare.wav"), { -0.25f }, 2400);
    // Gives the window a step to undo, so a Cmd+Z that slipped past the field would empty pad 1.
    velka::test::dropAndWait (*window, 1, kick);
    undo().poll();

    EXPECT_EQ (velka::test::pressKey (search, juce::KeyPress ('r', {}, 'r')), &search);
    EXPECT_EQ (window->workspaceSounds.size(), 1) << "typing r does not rescan";
    EXPECT_EQ (velka::test::pressKey (search, juce::KeyPress ('z', cmd, 'z')), &search);
    EXPECT_TRUE (engine().isPadLoaded (1)) << "Cmd+Z in the field is the field's own undo";
    // Types a character, so that the Backspace that follows has text to delete.
    EXPECT_EQ (velka::test::pressKey (search, juce::KeyPress ('4', {}, '4')), &search);
    EXPECT_EQ (velka::test::pressKey (search, juce::KeyPress (juce::KeyPress::backspaceKey)), &search);
    // Reads the selection at this moment, because that is the pad a stray Backspace would have
    // cleared.
    EXPECT_TRUE (engine().isPadLoaded (window->selectedPad)) << "Backspace edits the field, not the pad";
}
} // namespace
