// The window's key table: the first matching row decides, only Y and Z look
// at modifiers, Space and Escape pass to the host, Delete stays with the
// sample library while it has the focus, and held stutter digits press once
// and release once.

#include "window/WindowKeys.h"

#include <gtest/gtest.h>

#include <vector>

using zib::velka::KeyAction;
using zib::velka::KeyCommand;
using zib::velka::StutterKeys;

namespace
{
// Each row feeds one key press to the lookup with the two facts about the window it depends on,
// and compares action, slot and whether the key counts as handled.
TEST (WindowKeys, KeyTable)
{
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool stutterShown;
        bool focusInLibrary;
        // Rows without a digit leave the slot at its default, and the slot is compared for them
        // too, so such commands must not set one.
        KeyCommand expected;
    };
    // Command shift Z also holds command, so redo has to be matched ahead of undo. Letters come in
    // both cases because the key code may be either. A digit gives the slot one below it: 8 plays
    // pad 7, and 4 presses stutter slot 3 while that tab is shown. The digits 9 and 0 lie outside
    // the eight slots and fall through.
    const Case cases[] = {
        { "]", juce::KeyPress (']'), false, false, { KeyAction::themeNext } },
        { "] with modifiers", juce::KeyPress (']', cmd | shift, ']'), false, false, { KeyAction::themeNext } },
        { "[", juce::KeyPress ('['), false, false, { KeyAction::themePrevious } },
        { "cmd Y", juce::KeyPress ('Y', cmd, 'y'), false, false, { KeyAction::redo } },
        { "cmd y lower case", juce::KeyPress ('y', cmd, 'y'), false, false, { KeyAction::redo } },
        { "cmd shift Z", juce::KeyPress ('Z', cmd | shift, 'Z'), false, false, { KeyAction::redo } },
        { "cmd Z", juce::KeyPress ('Z', cmd, 'z'), false, false, { KeyAction::undo } },
        { "cmd z lower case", juce::KeyPress ('z', cmd, 'z'), false, false, { KeyAction::undo } },
        { "Z without command", juce::KeyPress ('Z', {}, 'z'), false, false, {} },
        { "Y without command", juce::KeyPress ('Y', shift, 'Y'), false, false, {} },
        { "Space passes to the host", juce::KeyPress (juce::KeyPress::spaceKey), false, false, {} },
        { "Escape passes to the host", juce::KeyPress (juce::KeyPress::escapeKey), true, false, {} },
        { "Delete", juce::KeyPress (juce::KeyPress::deleteKey), false, false, { KeyAction::clearSelectedPad } },
        { "Backspace", juce::KeyPress (juce::KeyPress::backspaceKey), false, false, { KeyAction::clearSelectedPad } },
        { "Backspace in the library", juce::KeyPress (juce::KeyPress::backspaceKey), false, true, {} },
        { "Delete in the library", juce::KeyPress (juce::KeyPress::deleteKey), false, true, {} },
        { "R", juce::KeyPress ('R', {}, 'r'), false, false, { KeyAction::rescan } },
        { "r with command", juce::KeyPress ('r', cmd, 'r'), false, false, { KeyAction::rescan } },
        { "1 plays pad 0", juce::KeyPress ('1'), false, false, { KeyAction::hitPad, 0 } },
        { "8 plays pad 7", juce::KeyPress ('8', alt, '8'), false, false, { KeyAction::hitPad, 7 } },
        { "4 on the Stutter tab", juce::KeyPress ('4'), true, false, { KeyAction::stutterPress, 3 } },
        { "9 does nothing", juce::KeyPress ('9'), false, false, {} },
        { "0 does nothing", juce::KeyPress ('0'), true, false, {} },
        { "other letter", juce::KeyPress ('Q', {}, 'q'), false, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = zib::velka::keyCommand (c.key, c.stutterShown, c.focusInLibrary);
        // Compared as integers so that a failure prints readable numbers for the enum class.
        EXPECT_EQ (static_cast<int> (got.action), static_cast<int> (c.expected.action));
        EXPECT_EQ (got.slot, c.expected.slot);
        // An unhandled key is one the window leaves to others, so this must be false exactly when
        // there is no action.
        EXPECT_EQ (got.handled(), c.expected.action != KeyAction::none);
    }
}

// Slots 3 and 5 are held together, and slot 3 alone is let go, to show that each slot is tracked
// by itself.
TEST (WindowKeys, HeldStutterDigitPressesOnceAndReleasesOnce)
{
    StutterKeys keys;
    EXPECT_TRUE (keys.press (3));
    EXPECT_FALSE (keys.press (3)) << "key repeat presses nothing";
    EXPECT_TRUE (keys.press (5));

    // Stands for the keyboard, indexed by slot; the entries set here match the two presses above.
    // The lambda below reads it by reference, so a later change is seen at the next call.
    bool down[8] { false, false, false, true, false, true, false, false };
    std::vector<int> released;
    const auto isDown = [&] (int k) { return down[k]; };
    const auto release = [&] (int k) { released.push_back (k); };

    EXPECT_EQ (keys.releaseUp (isDown, release), 0) << "both keys still down";
    down[3] = false;
    // The result is the number of slots released by this call: slot 3 is up and slot 5 is still
    // down.
    EXPECT_EQ (keys.releaseUp (isDown, release), 1);
    EXPECT_EQ (released, std::vector<int> { 3 });
    // The key still reads as up here, so only the cleared held state keeps the release from being
    // sent again.
    EXPECT_EQ (keys.releaseUp (isDown, release), 0) << "a released slot is released once";
    EXPECT_TRUE (keys.held (5));
    EXPECT_FALSE (keys.held (3));
    EXPECT_TRUE (keys.press (3)) << "pressed again after its release";
}

// Slots run from 0 to 7, so -1 and 8 are the first values beyond either end. They must be refused
// before they are used as an index.
TEST (WindowKeys, OutOfRangeSlotsAreIgnored)
{
    StutterKeys keys;
    EXPECT_FALSE (keys.press (-1));
    EXPECT_FALSE (keys.press (8));
    EXPECT_FALSE (keys.held (8));
}
} // namespace
