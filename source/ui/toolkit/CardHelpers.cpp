/*
 * Paints the frames, titles, captions, tags, badges and value boxes of panels and sound cards, and
 * turns knob values into text. Every function works from its arguments and the theme alone. The
 * drawing functions set colour and font on the graphics context and don't restore them, so a
 * caller sets its own again afterwards. Width functions and drawing functions build the same fonts
 * through the helpers at the top, so a font changed there moves measurement and painting together.
 * Both caption functions end in one helper and differ only in justification.
 */
#include "ui/toolkit/CardHelpers.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"

#include <cmath>

namespace
{
constexpr float kCardOutline = 3.0f;
constexpr float kBoxOutline = 1.5f;
constexpr float kCaptionKerning = 0.08f;
constexpr float kTitleTagHeight = 18.0f;
constexpr float kTitleTagPadding = 14.0f;

// The width of the text's glyph bounds, what the titles and tags measure by
// (JUCE 7 has no GlyphArrangement::getStringBounds).
float boundsWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Start 0 with count -1 takes in the whole line, and true counts whitespace, so a trailing
    // space widens the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Font captionFont() { return getDefaultFont (11.0f).withExtraKerningFactor (kCaptionKerning); }
juce::Font titleFont() { return getDefaultFont (18.0f).boldened(); }
juce::Font tagFont() { return getDefaultFont (11.0f).boldened(); }
juce::Font boxFont() { return getDefaultFont (12.0f).boldened(); }

void drawCaptionText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification)
{
    g.setFont (captionFont());
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.drawText (text.toUpperCase(), area, justification, false);
}
} // namespace

namespace zib::ui::card
{
void drawCard (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (area);
    // The outline's shape spans the whole card and is cut against the clip
    // line by line: left out when a repaint lies inside it (a pixel spare).
    if (area.reduced (kCardOutline + 1.0f).contains (g.getClipBounds().toFloat()))
        return;
    // Reached only when the clip comes near the frame. For a card of 100 x 60 at the origin the
    // inner region is 4..96 by 4..56: a repaint of 20 x 20 at (10, 10) has already returned with
    // just the fill.
    g.setColour (ZIBColors::COLOR_BORDER);
    drawOutline (g, area, kCardOutline);
}

float drawTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    const auto font = titleFont();
    // An empty title therefore gives 2, not 0.
    const float width = boundsWidth (font, text) + 2.0f;
    g.setFont (font);
    g.setColour (ZIBColors::COLOR_TEXT);
    // The area's width plays no part: a title measuring 120 in an area 80 wide gets a box of 122.
    g.drawText (text, juce::Rectangle<float> (area.getX(), area.getY(), std::max (width, 0.0f), area.getHeight()),
                juce::Justification::centredLeft, false);
    return width;
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    drawCaptionText (g, text, area, juce::Justification::centredLeft);
}

// Measures the upper-cased text because drawCaptionText draws it so; the two must change together.
// An empty text gives 4.
float captionWidth (const juce::String& text) { return boundsWidth (captionFont(), text.toUpperCase()) + 4.0f; }

void drawDetail (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification)
{
    g.setFont (getDrawFont (11.0f));
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.drawText (text, area, justification, false);
}
} // namespace zib::ui::card

namespace zib::ui::sound
{
juce::String fmtHz (double hz)
{
    // The range is chosen before rounding, so values just under a limit keep the smaller form:
    // 9960 reads "10.0 kHz" and 999.6 reads "1000 Hz". The 0.995 limit keeps the two-decimal form
    // from reaching "1.00 Hz": 0.994 gives "0.99 Hz", 0.996 gives "1 Hz".
    if (hz >= 10000.0)
        return juce::String (juce::roundToInt (hz / 1000.0)) + " kHz";
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";
    if (hz < 0.995)
        return juce::String (hz, 2) + " Hz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String fmtMs (double ms)
{
    // Compared unrounded too: 999.7 gives "1000 ms", while 1000 gives "1.00 s".
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 2) + " s";
    return juce::String (juce::roundToInt (ms)) + " ms";
}

juce::String fmtPercent (double value) { return juce::String (juce::roundToInt (value)) + "%"; }

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    drawCaptionText (g, text, area, juce::Justification::bottomLeft);
}

float titleTagWidth (const juce::String& text)
{
    // The padding is the total for both sides, 7 px each with centred text. An empty text gets
    // none, which matches drawTitleTag drawing nothing.
    return text.isEmpty() ? 0.0f : boundsWidth (tagFont(), text) + kTitleTagPadding;
}

void drawTitleTag (juce::Graphics& g, const juce::String& text, float x, juce::Rectangle<float> area)
{
    if (text.isEmpty())
        return;
    // Only the area's vertical extent is used. With y = 10 and height 30 the top is 10 + 15 - 9 =
    // 16, so the tag spans 16..34; in an area lower than 18 px it sticks out equally above and
    // below.
    const juce::Rectangle<float> box (x, area.getY() + area.getHeight() / 2.0f - kTitleTagHeight / 2.0f,
                                      titleTagWidth (text), kTitleTagHeight);
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (box);
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.drawRect (box, kBoxOutline);
    g.setFont (tagFont());
    g.drawText (text, box, juce::Justification::centred, false);
}

void drawOrderBadge (juce::Graphics& g, juce::Rectangle<float> area, int number)
{
    g.setColour (ZIBColors::COLOR_TEXT);
    g.fillRect (area);
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.setFont (boxFont());
    g.drawText (juce::String (number), area, juce::Justification::centred, false);
}

void drawValueBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, bool highlighted)
{
    // Only the fill depends on the highlight. The text keeps COLOR_TEXT in both states, so a theme
    // needs that colour to read on both fills.
    g.setColour (highlighted ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_SURFACE);
    g.fillRect (area);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (area, kBoxOutline);
    g.setFont (boxFont());
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawText (text, area, juce::Justification::centred, false);
}
} // namespace zib::ui::sound
