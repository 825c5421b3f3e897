// The embedded fonts found by family name, the interface font that falls back
// to them, and text with musical sharp and flat signs.

#include "ui/toolkit/Fonts.h"
#include "ui/theme/BundledFonts.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Fonts resolve through the live look-and-feel; the embedded faces must be in.
class FontsTest : public ::testing::Test
{
protected:
    // Runs before each test body. The embedded faces are registered again each time, which is
    // harmless because a repeated registration keeps the first faces (see
    // RegisteringTwiceKeepsTheFirstFaces).
    void SetUp() override
    {
        zib::ui::loadBundledFonts (zib::ui::embeddedFontAssets());
        lookAndFeel = std::make_unique<ZibLookAndFeel>();
    }

    // Puts back the process-wide interface font name that some tests overwrite. Without this, a
    // later test in the same process would start with "JetBrains Mono", and the "Lucida Grande"
    // precondition in MissingInterfaceFontDrawsWithTheLetterFont would fail.
    void TearDown() override
    {
        lookAndFeel.reset();
        ZIBColors::FONT_NAME_UI = savedFontName;
    }

    // GoogleTest builds a new fixture for each test, so this initialiser reads the name before the
    // test body can change it.
    std::string savedFontName = ZIBColors::FONT_NAME_UI;
    // Left empty until SetUp, so that the look-and-feel is built after the faces are registered
    // and not together with the fixture.
    std::unique_ptr<ZibLookAndFeel> lookAndFeel;
};

// The box of the pixels that differ from the background colour.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background)
{
    // The edges start inside out, so the first differing pixel sets all four. In a 200 by 60 image
    // they start at left 200, right -1, top 60, bottom -1; a pixel at (30, 20) makes them 30, 30,
    // 20, 20.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // No pixel differed, so the edges are still inside out and the width below would come out as
    // -1 - 200 + 1 = -200. Callers get an empty rectangle to test with isEmpty().
    if (right < 0)
        return {};
    // Both edges are pixels that hold ink, hence the + 1: ink in columns 30 to 39 is 10 wide.
    return { left, top, right - left + 1, bottom - top + 1 };
}

// Draws white on black at height 20, not bold, and measures what was painted. The image should
// stay larger than the area passed in: only then does ink that spills over the area's edge show up
// in the result instead of being cut off by the image.
juce::Rectangle<int> drawnInk (const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    juce::Image image (juce::Image::RGB, 200, 60, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    drawTextWithMusicalAccidentals (g, text, area, justification, 20.0f, false, juce::Colours::white);
    return inkBounds (image, juce::Colours::black);
}
} // namespace

TEST_F (FontsTest, EmbeddedFamiliesResolveByNameAndMeasure)
{
    for (const char* family : { "JetBrains Mono", "DejaVu Sans" })
        for (const bool bold : { false, true })
        {
            const juce::Font font (family, 14.0f, bold ? juce::Font::bold : juce::Font::plain);
            auto face = font.getTypefacePtr();
            ASSERT_NE (face, nullptr) << family;
            // A family that is not found still yields a usable face, so a non-null pointer proves
            // little; the face's own name shows that no substitute was taken.
            EXPECT_EQ (face->getName(), juce::String (family)) << family << " bold " << bold;
            EXPECT_GT (font.getStringWidthFloat ("Velka 120"), 0.0f) << family << " bold " << bold;
        }

    EXPECT_EQ (getDrawFont (12.0f).getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (getMonoFontName(), "JetBrains Mono");
    // Monospaced: every character as wide as every other.
    EXPECT_FLOAT_EQ (getDrawFont (12.0f).getStringWidthFloat ("iiii"), getDrawFont (12.0f).getStringWidthFloat ("WWWW"));
}

TEST_F (FontsTest, MissingInterfaceFontDrawsWithTheLetterFont)
{
    // The rest of the test depends on the default name being one that has no embedded face, so it
    // stops here if the default changes.
    ASSERT_EQ (ZIBColors::FONT_NAME_UI, "Lucida Grande");
    const auto font = getDefaultFont (14.0f);
    EXPECT_EQ (font.getTypefaceName(), "Lucida Grande"); // the name stays what the user chose
    EXPECT_GT (font.getStringWidthFloat ("Pads"), 0.0f);
    // The font keeps the requested name while the face behind it is the fallback, which is why the
    // name and the face are checked separately.
    EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Sans");

    // A changed interface font takes effect at the next call.
    ZIBColors::FONT_NAME_UI = "JetBrains Mono";
    EXPECT_EQ (getDefaultFont (14.0f).getTypefacePtr()->getName(), "JetBrains Mono");
}

TEST_F (FontsTest, MusicalSignsHaveOutlines)
{
    for (const auto& sign : { musicalFlatGlyph(), musicalSharpGlyph() })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (getMusicalSymbolFont (24.0f), sign, 0.0f, 24.0f);
        // One glyph for the one character. The outline checks below then tell a drawn sign from a
        // blank glyph, which would also count as one.
        ASSERT_EQ (glyphs.getNumGlyphs(), 1);
        juce::Path outline;
        glyphs.createPath (outline);
        EXPECT_FALSE (outline.isEmpty());
        EXPECT_GT (outline.getBounds().getHeight(), 5.0f);
    }
    // Pins the code points, since other tests build their expected texts from these same functions
    // and would not notice a wrong character.
    EXPECT_EQ (musicalFlatGlyph(), juce::String::charToString (0x266D));
    EXPECT_EQ (musicalSharpGlyph(), juce::String::charToString (0x266F));
    EXPECT_EQ (stepPrevGlyph(), juce::String::charToString (0x25C0));
    EXPECT_EQ (stepNextGlyph(), juce::String::charToString (0x25B6));
}

TEST (MusicalText, WhichTextsUseAccidentals)
{
    struct Case
    {
        const char* text;
        bool uses;
    };
    // In these cases "#" counts even alone, while "b" counts after a capital note letter or a
    // digit ("Ab", "7b") and not at the start ("b5") or after a small letter ("ab", "Sub").
    const Case cases[] = {
        { "F#", true }, { "Ab", true }, { "ab", false }, { "Sub", false }, { "b5", false }, { "7b", true },
        { "C", false }, { "", false }, { "#", true }, { "Bbb", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textUsesMusicalAccidentals (juce::String::fromUTF8 (c.text)), c.uses) << c.text;

    // A real sign counts whatever stands before it: "x" followed by a plain "b" would be like
    // "Sub", but "x" with the flat sign is musical.
    EXPECT_TRUE (textUsesMusicalAccidentals ("x" + musicalFlatGlyph()));
    EXPECT_TRUE (textUsesMusicalAccidentals (musicalSharpGlyph()));
}

TEST (MusicalText, FormattingTurnsNotesIntoSigns)
{
    const auto flat = musicalFlatGlyph();
    const auto sharp = musicalSharpGlyph();
    struct Case
    {
        juce::String text, noteName, musical;
    };
    // The note name form closes up spaces before it looks for accidentals, the musical form keeps
    // them. So "A b" becomes A with a flat in the first, but stays as it is in the second, where
    // the "b" follows a space. "Sub bass" loses its space although it holds no sign. In "Bbb" just
    // the first "b" turns into a sign, as the second follows neither a note letter nor a digit.
    const Case cases[] = {
        { "Bb", "B" + flat, "B" + flat },
        { "F #", "F" + sharp, "F " + sharp },
        { "C # m", "C" + sharp + "m", "C " + sharp + " m" },
        { "Sub bass", "Subbass", "Sub bass" },
        { "b5", "b5", "b5" },
        { "7b9", "7" + flat + "9", "7" + flat + "9" },
        { "A b", "A" + flat, "A b" },
        { "Bbb", "B" + flat + "b", "B" + flat + "b" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (formatNoteNameForDisplay (c.text), c.noteName) << c.text;
        EXPECT_EQ (formatMusicalTextForDisplay (c.text), c.musical) << c.text;
    }
    EXPECT_EQ (musicalAccidentalToggleLabel(), flat + " / " + sharp);
}

TEST_F (FontsTest, MixedLayoutPutsOnlyTheSignsInTheSymbolFont)
{
    const auto text = "B" + musicalFlatGlyph() + "m";
    auto glyphs = mixedAccidentalGlyphs (text, 14.0f, false);
    ASSERT_EQ (glyphs.getNumGlyphs(), 3);
    EXPECT_EQ (glyphs.getGlyph (1).getCharacter(), static_cast<juce::juce_wchar> (0x266D));
    // Left to right without overlap, starting at 0 on the letter font's baseline.
    EXPECT_FLOAT_EQ (glyphs.getGlyph (0).getLeft(), 0.0f);
    // The baseline comes from the letter font's ascent even though the symbol font takes part, so
    // a text does not shift up or down when it gains a sign.
    EXPECT_FLOAT_EQ (glyphs.getGlyph (0).getBaselineY(), letterFontForHeight (14.0f, false).getAscent());
    EXPECT_LT (glyphs.getGlyph (0).getLeft(), glyphs.getGlyph (1).getLeft());
    EXPECT_LT (glyphs.getGlyph (1).getLeft(), glyphs.getGlyph (2).getLeft());

    // "#" stays an ordinary character of the letter font.
    auto sharpText = mixedAccidentalGlyphs ("C#", 14.0f, false);
    ASSERT_EQ (sharpText.getNumGlyphs(), 2);
    EXPECT_EQ (sharpText.getGlyph (1).getCharacter(), static_cast<juce::juce_wchar> ('#'));
}

TEST_F (FontsTest, WidthsOfPlainAndMusicalText)
{
    for (const bool bold : { false, true })
    {
        const auto plain = letterFontForHeight (14.0f, bold).getStringWidthFloat ("Kick 1");
        // Text without signs must measure as the letter font alone does, rounded to whole pixels,
        // in both weights.
        EXPECT_EQ (mixedAccidentalTextWidth ("Kick 1", 14.0f, bold), juce::roundToInt (plain)) << bold;
    }
    const auto musical = "F" + musicalSharpGlyph();
    EXPECT_GT (mixedAccidentalTextWidth (musical, 14.0f, false), mixedAccidentalTextWidth ("F", 14.0f, false));
    EXPECT_EQ (musicalSymbolTextWidth (musical, 14.0f), mixedAccidentalTextWidth (musical, 14.0f, false));
    // The natural width is the room given for the box, the text and 10 more pixels: with 20 for
    // the box, a text 30 wide gives 60. The flag picks how the text is measured: true uses the
    // mixed layout, false the default interface font, as the next check shows.
    EXPECT_EQ (toggleButtonNaturalWidth (musical, 20, true, 14.0f), 20 + mixedAccidentalTextWidth (musical, 14.0f, false) + 10);
    EXPECT_EQ (toggleButtonNaturalWidth ("Kick", 20, false, 14.0f),
               20 + juce::roundToInt (getDefaultFont (14.0f).getStringWidthFloat ("Kick")) + 10);
    EXPECT_EQ (accidentalToggleNaturalWidth (5), 5 + mixedAccidentalTextWidth (musicalAccidentalToggleLabel(), 14.0f, false) + 10);
}

TEST_F (FontsTest, DrawnMusicalTextFollowsTheJustification)
{
    // Spans x 20 to 180 and y 10 to 50 in drawnInk's 200 by 60 image, which leaves a margin on all
    // four sides where misplaced ink would be seen.
    const juce::Rectangle<int> area (20, 10, 160, 40);
    const auto text = "Ab" + musicalSharpGlyph();
    const auto width = mixedAccidentalTextWidth (text, 20.0f, false);

    const auto right = drawnInk (text, area, juce::Justification::centredRight);
    ASSERT_FALSE (right.isEmpty());
    EXPECT_LE (right.getRight(), area.getRight());
    EXPECT_GE (right.getRight(), area.getRight() - 4); // the last sign's side bearing

    const auto left = drawnInk (text, area, juce::Justification::centredLeft);
    EXPECT_GE (left.getX(), area.getX());
    EXPECT_LE (left.getX(), area.getX() + 3);

    const auto centred = drawnInk (text, area, juce::Justification::centred);
    EXPECT_NEAR (centred.getCentreX(), area.getCentreX(), 3);
    // Going from left to right justified moves the same text by the free space: in an area 160
    // wide, a text of width 40 moves by 120. The side bearing is in both positions and cancels
    // out; one pixel is left for rounding.
    EXPECT_NEAR (right.getX() - left.getX(), area.getWidth() - width, 1);

    // An empty text leaves the image untouched, which inkBounds reports as an empty rectangle.
    EXPECT_TRUE (drawnInk ({}, area, juce::Justification::centred).isEmpty());
    EXPECT_FALSE (drawnInk ("Kick", area, juce::Justification::centred).isEmpty());
}

TEST_F (FontsTest, AccidentalLabelDrawsSignsInItsTextColour)
{
    AccidentalTextLabel label;
    EXPECT_FLOAT_EQ (label.typographyHeight(), 12.0f);
    EXPECT_FALSE (label.typographyBold());
    // Sets the label's own typography, used to draw the signs, as well as the font of the
    // juce::Label beneath it; the checks below cover both so that the two cannot drift apart.
    setLabelFontForAccidentalText (label, "ignored", 18.0f, true);
    EXPECT_FLOAT_EQ (label.typographyHeight(), 18.0f);
    EXPECT_TRUE (label.typographyBold());
    EXPECT_TRUE (label.getFont().isBold());

    label.setText (formatNoteNameForDisplay ("Eb"), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.setBounds (0, 0, 80, 30);
    const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    bool sawRed = false;
    // Stops at the first pixel that is clearly red. The limits let slightly blended pixels through
    // but reject white and grey, whose green is as high as their red.
    for (int y = 0; y < image.getHeight() && ! sawRed; ++y)
        for (int x = 0; x < image.getWidth() && ! sawRed; ++x)
            sawRed = image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 50;
    EXPECT_TRUE (sawRed);

    // The same helper also accepts an ordinary label, which has no typography of its own and just
    // gets the font.
    juce::Label plain;
    setLabelFontForAccidentalText (plain, "x", 16.0f, false);
    EXPECT_FLOAT_EQ (plain.getFont().getHeight(), 16.0f);
}

TEST_F (FontsTest, RegisteringTwiceKeepsTheFirstFaces)
{
    const auto before = zib::ui::keptTypefaceFor ("DejaVu Sans", false);
    ASSERT_NE (before, nullptr);
    zib::ui::loadBundledFonts (zib::ui::embeddedFontAssets());
    zib::ui::loadBundledFonts();
    // Compares the face itself and not its name: a second registration that replaced the face with
    // an equal one would fail here.
    EXPECT_EQ (zib::ui::keptTypefaceFor ("DejaVu Sans", false), before);
    // A family that was not registered gives null, not a substitute; the fallback to another face
    // happens elsewhere, when a font is resolved.
    EXPECT_EQ (zib::ui::keptTypefaceFor ("Lucida Grande", false), nullptr);

    // Bold faces are their own registrations.
    const auto bold = zib::ui::keptTypefaceFor ("DejaVu Sans", true);
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (bold, before);
    EXPECT_EQ (bold->getStyle(), "Bold");
}

TEST (AssetPaths, ShippedAssetsAreEmbeddedSoNoPathResolves)
{
    // The fonts ship inside the binary and no icon ships at all: beside the
    // built program nothing is found on disk.
    EXPECT_EQ (zib::ui::iconPath(), juce::String());
    EXPECT_EQ (zib::ui::fontPath(), juce::String());
    EXPECT_EQ (zib::ui::fontPathFallback(), juce::String());
    // An unknown file gives an empty string and not the path where it would have been.
    EXPECT_EQ (zib::ui::resolveAssetPath ("fonts", "NoSuchFont.ttf"), juce::String());
}

TEST (AssetPaths, AFileBesideTheProgramResolvesAssetsFolderFirst)
{
    // A folder of its own beside the test program, so nothing else sees it.
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // The random part keeps runs that share the folder, or leftovers of an earlier one, from
    // meeting.
    const auto folder = "velka-asset-test-" + juce::String::toHexString (juce::Random().nextInt64());
    const auto inAssets = exeFolder.getChildFile ("assets").getChildFile (folder).getChildFile ("face.ttf");
    const auto plain = exeFolder.getChildFile (folder).getChildFile ("face.ttf");
    // The order matters: the plain file is created first and must resolve while it is alone. Once
    // the one under "assets" exists too, it must win, which also shows that the earlier answer is
    // not remembered.
    ASSERT_TRUE (plain.create().wasOk());
    EXPECT_EQ (zib::ui::resolveAssetPath (folder, "face.ttf"), plain.getFullPathName());
    ASSERT_TRUE (inAssets.create().wasOk());
    EXPECT_EQ (zib::ui::resolveAssetPath (folder, "face.ttf"), inAssets.getFullPathName());
    EXPECT_EQ (zib::ui::resolveAssetPath (folder, "other.ttf"), juce::String());

    plain.getParentDirectory().deleteRecursively();
    inAssets.getParentDirectory().deleteRecursively();
    // The "assets" folder may have been there before the test with other contents, so it is
    // removed just when nothing is left in it.
    if (exeFolder.getChildFile ("assets").getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        exeFolder.getChildFile ("assets").deleteFile();
}

TEST_F (FontsTest, RefreshingATreeDropsOwnColoursAndRenewsLabelFonts)
{
    juce::Component root;
    juce::Label label ({}, "Tempo");
    juce::Label tiny ({}, "x");
    juce::TextButton button ("Go");
    juce::ToggleButton toggle ("Sync");
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    // The list's type is spelled out because the pointers are of different classes and a bare
    // braced list would have no common type to deduce.
    for (auto* c : std::initializer_list<juce::Component*> { &label, &tiny, &button, &toggle, &tabs })
        root.addAndMakeVisible (c);

    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::red);
    tabs.addTab ("One", juce::Colours::red, nullptr, false);
    label.setFont (juce::Font ("DejaVu Sans", 17.0f, juce::Font::plain));
    tiny.setFont (juce::Font ("DejaVu Sans", 1.0f, juce::Font::plain));

    refreshThemedControls (root);
    // A colour that is no longer specified on the control is looked up in the look-and-feel again,
    // so it follows the theme.
    EXPECT_FALSE (label.isColourSpecified (juce::Label::textColourId));
    EXPECT_FALSE (label.isColourSpecified (juce::Label::outlineColourId));
    EXPECT_FALSE (button.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_FALSE (button.isColourSpecified (juce::TextButton::textColourOnId));
    EXPECT_FALSE (toggle.isColourSpecified (juce::ToggleButton::tickColourId));
    // A tab stores its background colour itself and has no unset state, so the refresh must write
    // the theme's window colour into it.
    EXPECT_EQ (tabs.getTabBackgroundColour (0), ZIBColors::COLOR_WINDOW);

    ZIBColors::FONT_NAME_UI = "JetBrains Mono";
    refreshFonts (root);
    EXPECT_EQ (label.getFont().getTypefaceName(), "JetBrains Mono");
    // The refresh changes the family but keeps a usable height: 17 stays 17, while the other
    // label's height of 1 is replaced by 12.
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (tiny.getFont().getHeight(), 12.0f);
}
