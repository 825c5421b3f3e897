#pragma once

// The look of the pad mixer's knobs and buttons. Each control carries its
// role in the component property zibMixerRole ("volume", "pan", "sendA",
// "sendB", "cutoff", "filter", "mute", "solo"); the role picks its colour,
// read from the theme at every paint. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class MixerControlsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~MixerControlsLookAndFeel() override = default;

    // The component property that holds a control's role.
    static const juce::Identifier& roleProperty();
    static juce::Colour knobColour (const juce::String& role);
    static juce::Colour buttonOnColour (const juce::String& role);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
