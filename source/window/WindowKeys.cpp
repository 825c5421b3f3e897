/*
 * Turns a key press into a command without carrying it out, decides whether the focus stays put
 * after a mouse press, and remembers which digit keys hold a slot. StutterKeys::press marks a slot
 * and releaseUp clears it once its key is up, so a hold lasts until releaseUp is called.
 */
#include "window/WindowKeys.h"

namespace zib::velka
{
KeyCommand keyCommand (const juce::KeyPress& key, bool stutterShown, bool focusInLibrary)
{
    const int code = key.getKeyCode();
    const auto text = key.getTextCharacter();
    // Key code or typed character may match, so a bracket typed with a modifier is still found by
    // its character.
    const auto is = [&] (juce::juce_wchar c) { return code == static_cast<int> (c) || text == c; };
    const auto letter = [&] (char upper) {
        return juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (code)) == upper
            || juce::CharacterFunctions::toUpperCase (text) == upper;
    };
    const auto mods = key.getModifiers();

    if (is (']'))
        return { KeyAction::themeNext };
    if (is ('['))
        return { KeyAction::themePrevious };
    if (mods.isCommandDown() && letter ('Y'))
        return { KeyAction::redo };
    if (mods.isCommandDown() && letter ('Z'))
        return { mods.isShiftDown() ? KeyAction::redo : KeyAction::undo };
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::escapeKey)
        return {};
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return focusInLibrary ? KeyCommand {} : KeyCommand { KeyAction::clearSelectedPad };
    if (letter ('R'))
        return { KeyAction::rescan };
    // Slots count from 0: '1' gives slot 0 and '8' slot 7, as a stutter slot or a pad.
    for (int k = 0; k < StutterKeys::kSlots; ++k)
        if (is (static_cast<juce::juce_wchar> ('1' + k)))
            return { stutterShown ? KeyAction::stutterPress : KeyAction::hitPad, k };
    return {};
}

bool keysStayAfterPress (const juce::Component& window, const juce::Component* focused, const juce::Component& pressed)
{
    // Without a focused component this is false, which also keeps the next line from dereferencing
    // null.
    const bool inWindow = focused == &window || window.isParentOf (focused);
    return inWindow && (focused == &pressed || focused->isParentOf (&pressed));
}

bool StutterKeys::press (int slot) noexcept
{
    if (slot < 0 || slot >= kSlots || held_[static_cast<size_t> (slot)])
        return false;
    held_[static_cast<size_t> (slot)] = true;
    return true;
}

bool StutterKeys::held (int slot) const noexcept
{
    return slot >= 0 && slot < kSlots && held_[static_cast<size_t> (slot)];
}

int StutterKeys::releaseUp (const std::function<bool (int)>& isDown, const std::function<void (int)>& release)
{
    int released = 0;
    for (int k = 0; k < kSlots; ++k)
    {
        auto& flag = held_[static_cast<size_t> (k)];
        if (! flag || (isDown && isDown (k)))
            continue;
        // Cleared before the callback runs, so held() already answers false inside release. An
        // empty isDown lets go of all held slots.
        flag = false;
        ++released;
        if (release)
            release (k);
    }
    return released;
}

bool StutterKeys::digitDown (int slot)
{
    return juce::KeyPress::isKeyCurrentlyDown ('1' + slot);
}
} // namespace zib::velka
