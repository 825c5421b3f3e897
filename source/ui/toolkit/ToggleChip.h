#pragma once

// The small square "M" and "S" chip of the ring card, the compressor bands
// and the window. Clicking toggles it; when on it fills in the alert colour
// (Mute) or the accent (Solo). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zib::ui
{
class ToggleChip : public juce::ToggleButton
{
public:
    enum class Role
    {
        Mute = 0,
        Solo = 1
    };

    ToggleChip (const juce::String& text, Role role);

    Role role() const noexcept { return role_; }

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    const Role role_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleChip)
};
} // namespace zib::ui
