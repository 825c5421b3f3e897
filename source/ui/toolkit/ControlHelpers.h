#pragma once

// Small helpers shared by the toolkit's controls: the width of a text's bounds
// in a font (what natural widths are measured with), the readable-mark rule for
// text and glyphs drawn on a coloured fill and its counterpart for a fill under
// text, the dimmed colour of a disabled control and the popup-menu click test.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zib::ui::controls
{
// Width of the text's bounding box in the font, whitespace included.
float textWidth (const juce::Font& font, const juce::String& text);

// The normal colour while its contrast ratio against the fill reaches the
// threshold; else whichever of the fill's contrasting colours (amounts 0.95 and
// 0.05) contrasts more, the 0.95 one on a tie.
juce::Colour readableOn (juce::Colour fill, juce::Colour normal, float threshold);

// The fill a control wants (a focused field's active fill), moved towards
// its plain fill just far enough that text of the given colour on it reaches
// the threshold; the plain fill when no step between them does.
juce::Colour fillReadableUnder (juce::Colour wanted, juce::Colour plain, juce::Colour text, float threshold);

// The dimmed form of a colour on a disabled control: saturation times 0.2.
juce::Colour dimmedForDisabled (juce::Colour colour);

// A right-button click, or any click with Control (Cmd) held. JUCE's own
// isPopupMenu counts Control only on macOS.
bool isPopupClick (const juce::ModifierKeys& mods) noexcept;
} // namespace zib::ui::controls
