#pragma once

// The editor's fonts and the drawing of text with musical sharp and flat
// signs. getDefaultFont is the interface text font (ZIBColors::FONT_NAME_UI,
// read at every call), getDrawFont the monospaced font of numbers and values.
// The musical signs come from the embedded "DejaVu Sans", which has them.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZibAccidentalGlyphs
{
inline constexpr const char* kFlatUtf8 = "\xe2\x99\xad";  // U+266D
inline constexpr const char* kSharpUtf8 = "\xe2\x99\xaf"; // U+266F
} // namespace ZibAccidentalGlyphs

// Fonts; made afresh at every call.
juce::Font getDefaultFont (float height);
juce::Font getDrawFont (float height);
juce::String getMonoFontName();
juce::Font letterFontForHeight (float height, bool bold);
juce::Font getMusicalSymbolFont (float height);
// The musical symbol font scaled so that its signs match the letters' height.
juce::Font accidentalGlyphFontForHeight (float height);
juce::Font fontForTextWithAccidentals (const juce::String& text, float height, bool bold);

const juce::String& musicalFlatGlyph();
const juce::String& musicalSharpGlyph();
const juce::String& stepPrevGlyph();
const juce::String& stepNextGlyph();

// True for a musical sign, a "#", or a "b" after the first character that
// follows an upper-case letter or a digit.
bool textUsesMusicalAccidentals (const juce::String& text);
// "#" and the "b" of a note ("Bb", "7b") become musical signs; the note-name
// form first drops every space.
juce::String formatNoteNameForDisplay (const juce::String& text);
juce::String formatMusicalTextForDisplay (const juce::String& text);
juce::String musicalAccidentalToggleLabel();

// The text laid out from x = 0 on the letter font's ascent, the musical signs
// in the accidental font and everything else in the letter font.
juce::GlyphArrangement mixedAccidentalGlyphs (const juce::String& text, float height, bool bold);
int mixedAccidentalTextWidth (const juce::String& text, float height, bool bold);
int musicalSymbolTextWidth (const juce::String& text, float height);
int toggleButtonNaturalWidth (const juce::String& text, int extra, bool musical, float height);
int accidentalToggleNaturalWidth (int extra);

void drawTextWithMusicalAccidentals (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification justification, float height, bool bold, juce::Colour colour);
void setLabelFontForAccidentalText (juce::Label& label, const juce::String& text, float height, bool bold);

// Walk a component tree (children before parent, last child first) after a
// theme or font change so stock controls pick up the new look.
void refreshThemedControls (juce::Component& root);
void refreshFonts (juce::Component& root);

// A label that draws its text with musical signs, without background or outline.
class AccidentalTextLabel : public juce::Label
{
public:
    AccidentalTextLabel();

    void setTypography (float height, bool bold);
    float typographyHeight() const noexcept { return typographyHeight_; }
    bool typographyBold() const noexcept { return typographyBold_; }

    void paint (juce::Graphics& g) override;

private:
    float typographyHeight_ = 12.0f;
    bool typographyBold_ = false;
};
