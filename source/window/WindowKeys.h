#pragma once

// What the window does with a key. The host owns the transport, so Space and
// Escape pass through; digits play pads, or hold stutter slots while the
// Stutter tab shows. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zib::velka
{
enum class KeyAction
{
    none,          // not handled: left to the host or the focused child
    themeNext,
    themePrevious,
    redo,
    undo,
    clearSelectedPad,
    rescan,
    stutterPress, // slot in KeyCommand::slot
    hitPad        // pad in KeyCommand::slot, velocity 1
};

struct KeyCommand
{
    KeyAction action = KeyAction::none;
    int slot = -1;
    bool handled() const noexcept { return action != KeyAction::none; }
    bool operator== (const KeyCommand&) const = default;
};

// The first matching row of the window's key table.
KeyCommand keyCommand (const juce::KeyPress& key, bool stutterShown, bool focusInLibrary);

// Whether the keys stay where they are after a press on a control of the
// window, the pressed control having taken the focus if it wanted it: with
// that control or one holding it (a text field, a knob, the sound list).
// Otherwise they go to the window, also off a text field pressed before: a
// pad, a tab or a card's background takes no keys of its own.
bool keysStayAfterPress (const juce::Component& window, const juce::Component* focused, const juce::Component& pressed);

// The digit keys 1..8 held on the Stutter tab: a repeat presses nothing, a
// release lets the slot go once.
class StutterKeys
{
public:
    static constexpr int kSlots = 8;

    // True when the slot was not held yet (press it now).
    bool press (int slot) noexcept;
    bool held (int slot) const noexcept;
    // Releases every held slot whose key isDown reports up, in order 1..8;
    // returns how many it released.
    int releaseUp (const std::function<bool (int slot)>& isDown, const std::function<void (int slot)>& release);

    // Whether the digit key of slot is down now.
    static bool digitDown (int slot);

private:
    std::array<bool, kSlots> held_ {};
};
} // namespace zib::velka
