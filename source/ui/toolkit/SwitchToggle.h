#pragma once

// The on/off switch of the sound cards, the ring card and the window: a
// 34 x 20 track with a square thumb that jumps between its ends, a bold label
// and an optional keyboard-shortcut hint in a small box. Clicking toggles it;
// its owner reads getToggleState and hears clicks through onClick.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zib::ui
{
class SwitchToggle : public juce::ToggleButton
{
public:
    explicit SwitchToggle (const juce::String& text);

    void setKeyHint (const juce::String& hint);
    const juce::String& keyHint() const noexcept { return keyHint_; }

    // The switch track, vertically centred at the left edge.
    juce::Rectangle<float> trackBounds() const;
    // Track, label and hint side by side; the cards lay switches out with it.
    int naturalWidth() const;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    juce::String keyHint_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchToggle)
};

namespace controls
{
// A key hint in a 15-pixel box at the area's left edge, vertically centred;
// returns the box width (0 for an empty hint, which draws nothing).
float drawKeyHint (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& hint, juce::Colour colour);
// The width drawKeyHint gives a non-empty hint: at least 16.
float keyHintWidth (const juce::String& hint);
} // namespace controls
} // namespace zib::ui
