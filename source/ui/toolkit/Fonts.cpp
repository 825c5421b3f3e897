/*
 * Makes the editor's fonts, and measures and draws text whose sharp and flat signs need another
 * font than its letters. Text without accidentals goes through the ordinary JUCE calls; other text
 * is laid out piece by piece, by one routine for both measuring and drawing, so that widths agree
 * with what is painted. Turning "#" and "b" into signs is a separate step that callers do first
 * with the format functions. Two tree walks at the end push a theme or font change into existing
 * controls.
 */
#include "ui/toolkit/Fonts.h"

#include "ui/theme/BundledFonts.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Trace.h"

namespace
{
constexpr float kAccidentalToggleHeight = 14.0f;
constexpr int kToggleTextPadding = 10;
constexpr float kFallbackLabelHeight = 12.0f;

bool isNoteLetterOrDigit (juce::juce_wchar c)
{
    // Any upper-case letter counts, not only the note names A to G.
    return juce::CharacterFunctions::isUpperCase (c) || (c >= '0' && c <= '9');
}

// Replaces "#" by the sharp sign and a note's "b" by the flat sign.
juce::String replaceAccidentals (const juce::String& text)
{
    // Every "#" is replaced, wherever it stands; only "b" depends on its neighbour.
    const auto sharped = text.replace ("#", musicalSharpGlyph());
    juce::String out;
    juce::juce_wchar previous = 0;
    bool first = true;
    for (auto p = sharped.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // The test looks at the character before it in the source: "Bb7b5" gets two flats, after B
        // and after 7, while the b in "Cab" stays because a lower-case letter precedes it.
        if (c == 'b' && ! first && isNoteLetterOrDigit (previous))
            out << musicalFlatGlyph();
        else
            out << juce::String::charToString (c);
        previous = c;
        first = false;
    }
    return out;
}

float boxWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Whitespace has to count here: the mixed layout advances by this width, and a space measuring
    // 0 would pull the words together.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// Appends the text to the arrangement from x onwards, on one baseline shared by both fonts. Only
// the real sign characters get the accidental font; a plain "#" or "b" is laid out as a letter.
void appendMixedAccidentalGlyphs (juce::GlyphArrangement& glyphs, const juce::String& text, float x, float baseline,
                                  const juce::Font& letterFont, const juce::Font& accidentalFont)
{
    const auto& flat = musicalFlatGlyph();
    const auto& sharp = musicalSharpGlyph();
    const int length = text.length();
    int index = 0;
    while (index < length)
    {
        juce::String piece;
        const juce::Font* font = &letterFont;
        const auto rest = text.substring (index);
        if (rest.startsWith (flat))
        {
            piece = flat;
            font = &accidentalFont;
        }
        else if (rest.startsWith (sharp))
        {
            piece = sharp;
            font = &accidentalFont;
        }
        else
        {
            piece = text.substring (index, index + 1);
        }

        // Each piece starts where the one before ended: if a C is 9 wide and starts at 0, the
        // sharp after it starts at 9. Letters go in singly, so the spacing is the sum of their
        // separate widths.
        glyphs.addLineOfText (*font, piece, x, baseline);
        x += boxWidth (*font, piece);
        index += piece.length();
    }
}

template <typename Visit>
void walkTree (juce::Component& component, Visit&& visit)
{
    // The visitor is passed down by reference, so one object serves the whole tree.
    for (int i = component.getNumChildComponents(); --i >= 0;)
        if (auto* child = component.getChildComponent (i))
            walkTree (*child, visit);
    visit (component);
}
} // namespace

juce::Font getDefaultFont (float height)
{
    return juce::Font (juce::String (ZIBColors::FONT_NAME_UI), height, juce::Font::plain);
}

juce::Font getDrawFont (float height) { return juce::Font (getMonoFontName(), height, juce::Font::plain); }

juce::String getMonoFontName() { return zib::ui::kMonoFamily; }

juce::Font letterFontForHeight (float height, bool bold)
{
    if (! bold)
        return getDefaultFont (height);
    // Bold text takes its family from the embedded letter font, not from FONT_NAME_UI, so changing
    // the interface font leaves bold text as it is.
    return juce::Font (zib::ui::kLetterFamily, "Bold", height);
}

// Musical signs come from the embedded letter font: no system font here has them.
juce::Font getMusicalSymbolFont (float height) { return juce::Font (zib::ui::kLetterFamily, height, juce::Font::plain); }

juce::Font accidentalGlyphFontForHeight (float height)
{
    juce::GlyphArrangement letter;
    letter.addLineOfText (getDefaultFont (height), "H", 0.0f, 0.0f);
    juce::GlyphArrangement signs;
    signs.addLineOfText (getMusicalSymbolFont (height), musicalFlatGlyph() + musicalSharpGlyph(), 0.0f, 0.0f);

    const auto letterHeight = letter.getBoundingBox (0, -1, true).getHeight();
    const auto signHeight = signs.getBoundingBox (0, -1, true).getHeight();
    // The lower limit of 1 keeps the division defined should the signs measure no height.
    return getMusicalSymbolFont (height * letterHeight / juce::jmax (signHeight, 1.0f));
}

// The text is ignored: this is the font of the letters, and the signs get theirs from
// accidentalGlyphFontForHeight.
juce::Font fontForTextWithAccidentals (const juce::String&, float height, bool bold)
{
    return letterFontForHeight (height, bold);
}

// The string is built at the first call and lives until the program ends, so callers may keep the
// reference. The three getters below work the same way.
const juce::String& musicalFlatGlyph()
{
    static const auto glyph = juce::String::fromUTF8 (ZibAccidentalGlyphs::kFlatUtf8);
    return glyph;
}

const juce::String& musicalSharpGlyph()
{
    static const auto glyph = juce::String::fromUTF8 (ZibAccidentalGlyphs::kSharpUtf8);
    return glyph;
}

const juce::String& stepPrevGlyph()
{
    static const auto glyph = juce::String::charToString (static_cast<juce::juce_wchar> (0x25C0));
    return glyph;
}

const juce::String& stepNextGlyph()
{
    static const auto glyph = juce::String::charToString (static_cast<juce::juce_wchar> (0x25B6));
    return glyph;
}

bool textUsesMusicalAccidentals (const juce::String& text)
{
    // The rule for "b" below repeats the one in replaceAccidentals, and the two must stay in step.
    // It knows nothing of words: "About" counts as well, since its b follows an upper-case A.
    if (text.contains (musicalSharpGlyph()) || text.contains (musicalFlatGlyph()) || text.containsChar ('#'))
        return true;

    juce::juce_wchar previous = 0;
    bool first = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == 'b' && ! first && isNoteLetterOrDigit (previous))
            return true;
        previous = *p;
        first = false;
    }
    return false;
}

// Spaces go first, so "B b" becomes B with a flat; formatMusicalTextForDisplay leaves that b alone
// because a space precedes it.
juce::String formatNoteNameForDisplay (const juce::String& text) { return replaceAccidentals (text.removeCharacters (" ")); }

juce::String formatMusicalTextForDisplay (const juce::String& text) { return replaceAccidentals (text); }

juce::String musicalAccidentalToggleLabel() { return musicalFlatGlyph() + " / " + musicalSharpGlyph(); }

juce::GlyphArrangement mixedAccidentalGlyphs (const juce::String& text, float height, bool bold)
{
    const auto letterFont = letterFontForHeight (height, bold);
    juce::GlyphArrangement glyphs;
    appendMixedAccidentalGlyphs (glyphs, text, 0.0f, letterFont.getAscent(), letterFont, accidentalGlyphFontForHeight (height));
    return glyphs;
}

int mixedAccidentalTextWidth (const juce::String& text, float height, bool bold)
{
    // Uses the same test as drawTextWithMusicalAccidentals, so the width belongs to the layout
    // that will be painted. Rounding is to the nearest pixel and can go down: 40.4 gives 40.
    if (textUsesMusicalAccidentals (text))
        return juce::roundToInt (mixedAccidentalGlyphs (text, height, bold).getBoundingBox (0, -1, true).getWidth());
    return juce::roundToInt (boxWidth (letterFontForHeight (height, bold), text));
}

int musicalSymbolTextWidth (const juce::String& text, float height) { return mixedAccidentalTextWidth (text, height, false); }

int toggleButtonNaturalWidth (const juce::String& text, int extra, bool musical, float height)
{
    const int textWidth = musical ? mixedAccidentalTextWidth (text, height, false)
                                  : juce::roundToInt (getDefaultFont (height).getStringWidthFloat (text));
    // With extra 20 and a text 43 wide the result is 20 + 43 + 10 = 73.
    return extra + textWidth + kToggleTextPadding;
}

int accidentalToggleNaturalWidth (int extra)
{
    return extra + mixedAccidentalTextWidth (musicalAccidentalToggleLabel(), kAccidentalToggleHeight, false) + kToggleTextPadding;
}

void drawTextWithMusicalAccidentals (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification justification, float height, bool bold, juce::Colour colour)
{
    if (text.isEmpty())
        return;

    const auto letterFont = letterFontForHeight (height, bold);
    if (! textUsesMusicalAccidentals (text))
    {
        g.setColour (colour);
        g.setFont (letterFont);
        g.drawText (text, area, justification, false);
        return;
    }

    // A first layout at the origin serves only to measure. Subtracting the box's own offset below
    // makes its top-left corner, not the text origin, land on the area's corner.
    const auto box = mixedAccidentalGlyphs (text, height, bold).getBoundingBox (0, -1, true);
    auto x = static_cast<float> (area.getX()) - box.getX();
    auto y = static_cast<float> (area.getY()) - box.getY();
    const auto spareWidth = static_cast<float> (area.getWidth()) - box.getWidth();
    const auto spareHeight = static_cast<float> (area.getHeight()) - box.getHeight();

    // For an area at x = 10, 100 wide, and a box 40 wide, the spare width is 60 and centred text
    // starts at 10 + 30 = 40. Text wider than the area makes the spare width negative and
    // overhangs both sides equally. Without a matching flag the text stays left, and likewise at
    // the top.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += spareWidth / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x += spareWidth;

    if (justification.testFlags (juce::Justification::verticallyCentred))
        y += spareHeight / 2.0f;
    else if (justification.testFlags (juce::Justification::bottom))
        y += spareHeight;

    juce::GlyphArrangement glyphs;
    // The baseline is one letter ascent below y, as in mixedAccidentalGlyphs; any other offset
    // would no longer fit the measured box.
    appendMixedAccidentalGlyphs (glyphs, text, x, y + letterFont.getAscent(), letterFont, accidentalGlyphFontForHeight (height));
    g.setColour (colour);
    glyphs.draw (g);
}

void setLabelFontForAccidentalText (juce::Label& label, const juce::String&, float height, bool bold)
{
    // This label paints with its own height and bold fields, so setFont alone would not change
    // what it draws.
    if (auto* accidental = dynamic_cast<AccidentalTextLabel*> (&label))
    {
        accidental->setTypography (height, bold);
        return;
    }
    label.setFont (letterFontForHeight (height, bold));
}

void refreshThemedControls (juce::Component& root)
{
    // At most one branch applies to a component, the first type that matches; the look-and-feel
    // call and the repaint after them run for all.
    walkTree (root, [] (juce::Component& c)
    {
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        {
            combo->colourChanged();
            combo->resized();
        }
        else if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        {
            slider->colourChanged();
        }
        else if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (&c))
        {
            // Each tab holds its own background colour, so it has to be set again from the current
            // theme.
            for (int i = 0; i < tabs->getNumTabs(); ++i)
                tabs->setTabBackgroundColour (i, ZIBColors::COLOR_WINDOW);
        }
        else if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            // Without a colour of its own a component falls back to its parents or the
            // look-and-feel. This also drops colours an owner set on purpose under these ids, here
            // and in the two button branches, so the owner must set them again after the walk.
            for (auto id : { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId })
                label->removeColour (id);
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        {
            for (auto id : { juce::ToggleButton::textColourId, juce::ToggleButton::tickColourId, juce::ToggleButton::tickDisabledColourId })
                toggle->removeColour (id);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::TextButton::textColourOffId,
                             juce::TextButton::textColourOnId })
                button->removeColour (id);
        }
        c.lookAndFeelChanged();
        c.repaint();
    });
}

void refreshFonts (juce::Component& root)
{
    walkTree (root, [] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            // Only the height is carried over; family and style come from getDefaultFont, so a
            // bold stock label turns plain. A height of 1 or less is replaced by 12.
            const auto height = label->getFont().getHeight();
            label->setFont (getDefaultFont (height <= 1.0f ? kFallbackLabelHeight : height));
        }
        c.lookAndFeelChanged();
        c.repaint();
    });
}

AccidentalTextLabel::AccidentalTextLabel() : juce::Label ({}, {})
{
    // The fields already hold their defaults when the constructor body runs, so a new label starts
    // at 12 px, not bold.
    setFont (letterFontForHeight (typographyHeight_, typographyBold_));
}

void AccidentalTextLabel::setTypography (float height, bool bold)
{
    typographyHeight_ = height;
    typographyBold_ = bold;
    // paint reads the two fields, not this font; setting it keeps what the base label reports and
    // uses itself in step with them.
    setFont (letterFontForHeight (height, bold));
    repaint();
}

void AccidentalTextLabel::paint (juce::Graphics& g)
{
    static zib::ui::trace::Site site { "AccidentalTextLabel::paint" };
    zib::ui::trace::Scope scope { site };

    // The base class's paint isn't called, so the label's border size has no effect and the text
    // is placed within the full bounds.
    drawTextWithMusicalAccidentals (g, getText(), getLocalBounds(), getJustificationType(), typographyHeight_, typographyBold_,
                                    findColour (juce::Label::textColourId));
}
