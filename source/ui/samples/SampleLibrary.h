#pragma once

// The sample browser. So far only the drag card: the card that stands for a
// sound while it is dragged, which the pad grid also draws under the pointer
// while one of its pads is dragged onto another. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zib::ui
{
class SampleLibrary
{
public:
    // Draws the drag card within the bounds, tilted slightly about its centre:
    // a COLOR_BORDER shadow 4 px down and right, a COLOR_CONTROL_ACTIVE body
    // with a 2-px COLOR_BORDER outline, the peak columns (0..1, may be empty)
    // in a band at the bottom, and the name above them in the "text.onActive"
    // colour, bold, 10 to 13 px, up to three lines. The caller's graphics
    // state is left as it was.
    static void paintDragCard (juce::Graphics& g, const juce::String& name, const std::vector<float>& peaks,
                               juce::Rectangle<float> card);
};
} // namespace zib::ui
