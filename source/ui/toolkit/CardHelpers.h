#pragma once

// One visual language for the editor's panels and sound cards, as free
// functions without state. zib::ui::card draws the frame, title and captions
// of the panels the window paints itself; zib::ui::sound holds what the sound
// cards share: the knob-value formatters, the card caption, the even knob row,
// the title tag, the order badge and the value box. Colours are the theme's
// ZIBColors read at every call, fonts those of Fonts.h. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace zib::ui::card
{
// Fills the area with COLOR_SURFACE and outlines it inside, 3 px COLOR_BORDER.
void drawCard (juce::Graphics& g, juce::Rectangle<float> area);

// The title in the bold 18-px interface font, COLOR_TEXT, centred-left from
// the area's left edge, never clipped or shortened. Returns the text's width
// + 2, so the caller can place something right after the title (also when
// the title is wider than the area).
float drawTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

// The text upper-cased in the 11-px interface font with extra kerning 0.08,
// COLOR_TEXT_DIM, centred-left in the area, never shortened.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);
// The width drawCaption needs for the text, + 4.
float captionWidth (const juce::String& text);

// The text in the 11-px monospaced font, COLOR_TEXT_DIM, never shortened.
void drawDetail (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification);
} // namespace zib::ui::card

namespace zib::ui::sound
{
// The value formatters the sound cards hand to their knobs.
// fmtHz: "0.50 Hz" below 0.995, "440 Hz" below 1000, "1.5 kHz" below 10000,
// "12 kHz" from there. fmtMs: "999 ms" below 1000, "2.50 s" from there.
// fmtPercent: the value (already in percent) rounded, "50%". Whole numbers
// round half to even (juce::roundToInt).
juce::String fmtHz (double hz);
juce::String fmtMs (double ms);
juce::String fmtPercent (double value);

// The caption style of card::drawCaption, aligned bottom-left in the area.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

// Knob row heights: a knob shows its ring and two texts in 92 px, 34 in the
// mini layout.
inline constexpr int kKnobHeight = 92;
inline constexpr int kMiniKnobHeight = 34;

// Spreads the visible knobs of the list, in order, over equal slots of the
// area (slot = width / visible count): each is min(naturalWidth, slot) wide,
// centred in its slot, top-aligned, min(92 or 34 when mini, area height)
// high. Hidden knobs keep their bounds and take no slot.
// Works for any component with isVisible(), naturalWidth() and isMini()
// (zib::ui::RingKnob).
template <typename Knob>
void layoutKnobsEven (const std::vector<Knob*>& knobs, juce::Rectangle<int> area)
{
    std::vector<Knob*> shown;
    for (auto* knob : knobs)
        if (knob != nullptr && knob->isVisible())
            shown.push_back (knob);
    if (shown.empty())
        return;

    const int slot = area.getWidth() / static_cast<int> (shown.size());
    int x = area.getX();
    for (auto* knob : shown)
    {
        const int w = std::min (knob->naturalWidth(), slot);
        const int h = std::min (knob->isMini() ? kMiniKnobHeight : kKnobHeight, area.getHeight());
        knob->setBounds (x + (slot - w) / 2, area.getY(), w, h);
        x += slot;
    }
}

// The width of a title tag for the text: 0 for an empty text, else the
// text's width in the bold 11-px interface font + 14.
float titleTagWidth (const juce::String& text);
// A tag box 18 px high at x, vertically centred in the area: COLOR_SURFACE_HIGHER
// with a 1.5-px COLOR_TEXT_DIM outline inside and the text centred in bold
// 11 px COLOR_TEXT_DIM. Nothing for an empty text.
void drawTitleTag (juce::Graphics& g, const juce::String& text, float x, juce::Rectangle<float> area);

// The card's colours inverted: the area filled COLOR_TEXT, the number centred
// in bold 12 px COLOR_SURFACE.
void drawOrderBadge (juce::Graphics& g, juce::Rectangle<float> area, int number);

// COLOR_ACCENT when highlighted, else COLOR_SURFACE, a 1.5-px COLOR_BORDER
// outline inside, and the text centred in bold 12 px COLOR_TEXT.
void drawValueBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, bool highlighted);
} // namespace zib::ui::sound
