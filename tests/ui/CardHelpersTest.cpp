// The card and sound-card helpers: the knob formatters' rounding edges, the
// even knob row, and the frame, title, tag, badge and value box drawn in the
// theme's colours (checked under the separated test theme).

#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/RingKnob.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
namespace kit = velka::test;
using namespace ZIBColors;

struct FormatCase
{
    double value;
    const char* expected;
};

TEST (SoundFormatters, HertzSwitchesUnitsAndDecimalsAtItsEdges)
{
    // The unit follows from the value before rounding, which is why 999.6 still reads in hertz.
    // Below 0.995 two decimals are kept; from there up to 1000 there are none. Kilohertz have one
    // decimal below 10000, so 9999 gives 10.0 kHz, and none from 10000 on.
    const FormatCase cases[] = {
        { 0.5, "0.50 Hz" },     { 0.994, "0.99 Hz" }, { 0.995, "1 Hz" },     { 440.0, "440 Hz" },
        { 999.6, "1000 Hz" }, // still below 1000, so rounded in hertz
        { 1000.0, "1.0 kHz" },  { 1550.0, "1.6 kHz" }, { 9999.0, "10.0 kHz" }, { 10000.0, "10 kHz" },
        { 12345.0, "12 kHz" },  { 20000.0, "20 kHz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (zib::ui::sound::fmtHz (c.value), c.expected);
    }
}

TEST (SoundFormatters, MillisecondsBecomeSecondsFromOneThousand)
{
    // Halves go to the even neighbour: 0.5 becomes 0, 1.5 becomes 2 and 999.5 becomes 1000. The
    // switch to seconds looks at the unrounded value, so 999.5 still reads 1000 ms while 1000.0
    // reads 1.00 s.
    const FormatCase cases[] = {
        { 0.0, "0 ms" }, { 0.5, "0 ms" }, { 1.5, "2 ms" }, { 999.4, "999 ms" }, { 999.5, "1000 ms" },
        { 1000.0, "1.00 s" }, { 2500.0, "2.50 s" }, { 12345.0, "12.35 s" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (zib::ui::sound::fmtMs (c.value), c.expected);
    }
}

TEST (SoundFormatters, PercentRoundsHalvesToEven)
{
    // The input is already in percent, not a fraction. 49.5 and 48.5 both lie on a half and go to
    // 50 and 48, the even neighbours; plain rounding up would give 49 for the second. Negative
    // values keep their sign.
    const FormatCase cases[] = {
        { 49.5, "50%" }, { 48.5, "48%" }, { 0.0, "0%" }, { 100.0, "100%" }, { 33.3, "33%" }, { -2.6, "-3%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (zib::ui::sound::fmtPercent (c.value), c.expected);
    }
}

// Stands in for RingKnob: what the layout reads.
class FakeKnob : public juce::Component
{
public:
    // A JUCE component starts out invisible, and the layout skips hidden knobs, so the fake is
    // made visible from the start.
    FakeKnob (int natural, bool mini) : natural_ (natural), mini_ (mini) { setVisible (true); }
    int naturalWidth() const { return natural_; }
    bool isMini() const { return mini_; }

private:
    int natural_;
    bool mini_;
};

TEST (LayoutKnobsEven, SpreadsVisibleKnobsOverEqualSlots)
{
    // The vectors run in parallel, with one entry per knob, and must have the same length.
    struct Case
    {
        const char* name;
        std::vector<int> natural;
        std::vector<bool> mini;
        std::vector<bool> visible;
        juce::Rectangle<int> area;
        std::vector<juce::Rectangle<int>> expected; // empty rectangle: bounds left alone
    };
    // The width is divided by the number of visible knobs. Each knob takes its natural width or
    // the slot's, whichever is smaller, centred in the slot, and a height of 92, or 34 for mini,
    // cut to the area. With one of three hidden, the slots are 150 wide and a 72 knob starts at 10
    // + (150 - 72) / 2 = 49. For a width of 100, integer division gives slots of 33 and leaves one
    // pixel over.
    const Case cases[] = {
        { "three in 300: slots of 100, a 72 knob 14 in",
          { 72, 72, 72 }, { false, false, false }, { true, true, true }, { 0, 0, 300, 120 },
          { { 14, 0, 72, 92 }, { 114, 0, 72, 92 }, { 214, 0, 72, 92 } } },
        { "one of three hidden: two slots of 150",
          { 72, 72, 72 }, { false, false, false }, { true, false, true }, { 10, 5, 300, 120 },
          { { 49, 5, 72, 92 }, {}, { 199, 5, 72, 92 } } },
        { "mini knobs are 34 high and keep a narrower natural width",
          { 60, 90 }, { true, true }, { true, true }, { 0, 0, 200, 50 },
          { { 20, 0, 60, 34 }, { 105, 0, 90, 34 } } },
        { "a cramped row: knobs shrink to the slot and the area's height",
          { 72, 72, 72 }, { false, false, false }, { true, true, true }, { 0, 0, 100, 40 },
          { { 0, 0, 33, 40 }, { 33, 0, 33, 40 }, { 66, 0, 33, 40 } } },
        { "an empty area gives empty knobs, never negative ones",
          { 72, 72 }, { false, true }, { true, true }, { 7, 3, 0, 0 },
          { { 7, 3, 0, 0 }, { 7, 3, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Owns the knobs, while the second vector holds the plain pointers the layout takes, in
        // the same order.
        std::vector<std::unique_ptr<FakeKnob>> owned;
        std::vector<FakeKnob*> knobs;
        // Bounds that no case expects as a result, so a hidden knob that was moved after all is
        // noticed.
        const juce::Rectangle<int> untouched (1, 2, 3, 4);
        for (std::size_t i = 0; i < c.natural.size(); ++i)
        {
            owned.push_back (std::make_unique<FakeKnob> (c.natural[i], c.mini[i]));
            owned.back()->setVisible (c.visible[i]);
            owned.back()->setBounds (untouched);
            knobs.push_back (owned.back().get());
        }
        zib::ui::sound::layoutKnobsEven (knobs, c.area);
        for (std::size_t i = 0; i < knobs.size(); ++i)
        {
            // An empty rectangle alone isn't enough to mean untouched: in the empty-area case the
            // knobs are visible and really must get { 7, 3, 0, 0 }. Only a hidden knob falls back
            // to its old bounds.
            const auto expected = c.expected[i].isEmpty() && c.visible[i] == false ? untouched : c.expected[i];
            EXPECT_EQ (knobs[i]->getBounds(), expected) << "knob " << i;
            EXPECT_GE (knobs[i]->getWidth(), 0);
        }
    }

    // With no knobs there is no count to divide the width by. The test passes if the call simply
    // returns.
    std::vector<FakeKnob*> none;
    zib::ui::sound::layoutKnobsEven (none, { 0, 0, 100, 100 }); // nothing to place, nothing happens
}

TEST (LayoutKnobsEven, PlacesRingKnobsByTheirOwnNaturalWidth)
{
    kit::lookAndFeel(); // the mini width measures text
    zib::ui::RingKnob cutoff ("Cutoff"), resonance ("Resonance"), drive ("Drive");
    std::vector<zib::ui::RingKnob*> knobs { &cutoff, &resonance, &drive };
    for (auto* k : knobs)
        k->setVisible (true);

    // The second slot covers 100 to 200, and a 72 wide knob starts 14 in, at 114, as with the
    // fakes above. The area's top of 10 carries over to the knob.
    zib::ui::sound::layoutKnobsEven (knobs, { 0, 10, 300, 120 });
    EXPECT_EQ (resonance.getBounds(), (juce::Rectangle<int> (114, 10, 72, 92)));

    for (auto* k : knobs)
        k->setMini (true);
    zib::ui::sound::layoutKnobsEven (knobs, { 0, 10, 300, 120 });
    // The mini width comes from the label, so it is asked for and not written as a number. The
    // limit of 100 is the slot width; for a width of 60 the knob would start at 100 + 20 = 120.
    const int w = std::min (resonance.naturalWidth(), 100);
    EXPECT_EQ (resonance.getBounds(), (juce::Rectangle<int> (100 + (100 - w) / 2, 10, w, 34)));
}

// Paints through a callback, so each test draws one helper.
class Canvas : public juce::Component
{
public:
    // May stay empty, in which case just the background is painted. Lambdas that capture test
    // locals by reference are called while the canvas is rendered, so those locals must still be
    // alive then.
    std::function<void (juce::Graphics&)> draw;
    void paint (juce::Graphics& g) override
    {
        // Fills everything first, so a pixel that still has COLOR_WINDOW was not touched by the
        // helper under test.
        g.fillAll (COLOR_WINDOW);
        if (draw)
            draw (g);
    }
};

class CardDrawing : public ::testing::Test
{
protected:
    // Members are constructed before this body runs, so the test theme is already in place when
    // the look and feel is requested.
    CardDrawing() { kit::lookAndFeel(); }

    // Declared before the canvas and therefore destroyed after it, so the theme lasts as long as
    // the component that paints with it. The pixel checks tell parts apart by colour and need its
    // separated colours; in the default design several constants are equal.
    kit::ScopedTestTheme theme;
    Canvas canvas;
};

TEST_F (CardDrawing, CardIsASurfaceWithAThreePixelBorderInside)
{
    // Leaves 10 pixels around the card, so paint outside its area would be seen.
    canvas.setBounds (0, 0, 120, 80);
    canvas.draw = [] (juce::Graphics& g) { zib::ui::card::drawCard (g, { 10.0f, 10.0f, 100.0f, 60.0f }); };
    // Sample points are in logical units at both scales. At 2 a physical pixel is half a unit,
    // which tests the edges more finely.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = kit::render (canvas, scale);
        EXPECT_EQ (kit::pixelAt (image, { 9.5f, 40.0f }, scale), COLOR_WINDOW);
        // The left border runs from 10 to 13; these two points lie just inside its ends, and the
        // points before and after them must already be window and surface.
        EXPECT_EQ (kit::pixelAt (image, { 10.2f, 40.0f }, scale), COLOR_BORDER);
        EXPECT_EQ (kit::pixelAt (image, { 12.8f, 40.0f }, scale), COLOR_BORDER);
        EXPECT_EQ (kit::pixelAt (image, { 13.2f, 40.0f }, scale), COLOR_SURFACE);
        EXPECT_EQ (kit::pixelAt (image, { 60.0f, 67.2f }, scale), COLOR_BORDER); // bottom edge, inside the area
        EXPECT_EQ (kit::pixelAt (image, { 60.0f, 70.2f }, scale), COLOR_WINDOW);
        // The border's bounds equal the whole area passed in, so the stroke lies inside it on all
        // four sides and isn't centred on the edge.
        EXPECT_EQ (kit::boundsOfColour (image, COLOR_BORDER, scale), (juce::Rectangle<float> (10.0f, 10.0f, 100.0f, 60.0f)));
    }
}

TEST_F (CardDrawing, TitleIsDrawnInFullPastItsAreaAndReportsItsWidth)
{
    const juce::String title ("A card title far wider than its area");
    canvas.setBounds (0, 0, 400, 40);
    float reported = 0.0f;
    // The width is stored while painting, so it is valid only after the render below.
    canvas.draw = [&] (juce::Graphics& g) { reported = zib::ui::card::drawTitle (g, title, { 10.0f, 5.0f, 40.0f, 30.0f }); };
    const auto image = kit::render (canvas);

    // Measures the same text on its own, in the bold 18 point font, as a check that doesn't use
    // the helper. The helper reports 2 more than this.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getDefaultFont (18.0f).boldened(), title, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (reported, glyphs.getBoundingBox (0, -1, true).getWidth() + 2.0f);
    // Five times the area's width of 40, which makes sure the title really is too long for it.
    EXPECT_GT (reported, 200.0f);

    const auto text = kit::boundsOfColour (image, COLOR_TEXT, 1.0f, 0);
    EXPECT_GE (text.getX(), 10.0f);
    EXPECT_GT (text.getRight(), 10.0f + 40.0f + 100.0f); // not clipped to the area
    // Callers place things after the title by the reported width, so the ink must not reach beyond
    // it; one pixel is allowed for the edge.
    EXPECT_LE (text.getRight(), 10.0f + reported + 1.0f);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT), 0);
}

TEST_F (CardDrawing, CaptionsAreUpperCaseDimAndMeasuredAsDrawn)
{
    // Equal widths show that the text is measured after the change to upper case, the same form in
    // which it is drawn.
    EXPECT_FLOAT_EQ (zib::ui::card::captionWidth ("cutoff"), zib::ui::card::captionWidth ("CUTOFF"));
    EXPECT_GT (zib::ui::card::captionWidth ("cutoff"), zib::ui::card::captionWidth ("cut") + 4.0f);

    canvas.setBounds (0, 0, 200, 40);
    canvas.draw = [] (juce::Graphics& g)
    {
        zib::ui::card::drawCaption (g, "cutoff", { 0.0f, 0.0f, 200.0f, 20.0f });
        zib::ui::sound::drawCaption (g, "resonance", { 0.0f, 20.0f, 200.0f, 20.0f });
    };
    const auto image = kit::render (canvas, 2.0f);
    // At scale 2 the 200 by 40 canvas is 400 by 80 pixels, so each half is 40 pixels high. The
    // results are back in logical units and count from the top of their own half.
    const auto top = kit::boundsOfColour (image.getClippedImage ({ 0, 0, 400, 40 }), COLOR_TEXT_DIM, 2.0f);
    const auto bottom = kit::boundsOfColour (image.getClippedImage ({ 0, 40, 400, 40 }), COLOR_TEXT_DIM, 2.0f);
    // An empty rectangle would satisfy the width check below without any text having been drawn.
    ASSERT_FALSE (top.isEmpty());
    ASSERT_FALSE (bottom.isEmpty());
    EXPECT_LE (top.getRight(), zib::ui::card::captionWidth ("cutoff") + 1.0f);
    // The sound caption sits on the bottom of its area, the card caption in the middle.
    EXPECT_GT (bottom.getBottom(), 17.0f);
    EXPECT_NEAR (top.getCentreY(), 10.0f, 2.5f);
}

TEST_F (CardDrawing, TitleTagIsABoxOnlyForText)
{
    EXPECT_EQ (zib::ui::sound::titleTagWidth (""), 0.0f);
    const float width = zib::ui::sound::titleTagWidth ("LP 24");
    EXPECT_GT (width, 14.0f);

    canvas.setBounds (0, 0, 120, 40);
    canvas.draw = [] (juce::Graphics& g) { zib::ui::sound::drawTitleTag (g, "", 10.0f, { 0.0f, 0.0f, 120.0f, 40.0f }); };
    // All 4800 pixels still have the background colour, so an empty tag draws neither a box nor an
    // outline.
    EXPECT_EQ (kit::countPixels (kit::render (canvas), COLOR_WINDOW), 120 * 40);

    canvas.draw = [] (juce::Graphics& g) { zib::ui::sound::drawTitleTag (g, "LP 24", 10.0f, { 0.0f, 0.0f, 120.0f, 40.0f }); };
    const auto image = kit::render (canvas);
    // Only whole pixels of the outline match exactly, so the right edge is
    // within a pixel of x + width.
    const auto box = kit::boundsOfColour (image, COLOR_TEXT_DIM);
    EXPECT_EQ (box.getX(), 10.0f);
    EXPECT_EQ (box.getY(), 11.0f); // centred: 20 - 9
    EXPECT_EQ (box.getHeight(), 18.0f);
    EXPECT_NEAR (box.getRight(), 10.0f + width, 1.0f);
    EXPECT_EQ (kit::pixelAt (image, { 10.5f, 20.0f }), COLOR_TEXT_DIM); // outline
    // Just inside the outline near the top left corner, away from the text, so this is the fill.
    EXPECT_EQ (kit::pixelAt (image, { 12.0f, 13.0f }), COLOR_SURFACE_HIGHER);
}

TEST_F (CardDrawing, BadgeAndValueBoxUseTheirFillsAndText)
{
    canvas.setBounds (0, 0, 160, 30);
    canvas.draw = [] (juce::Graphics& g)
    {
        // The three shapes stand side by side without overlapping, so the counts below can be
        // limited to one of them by its rectangle.
        zib::ui::sound::drawOrderBadge (g, { 0.0f, 0.0f, 30.0f, 30.0f }, 2);
        zib::ui::sound::drawValueBox (g, "1.2 kHz", { 40.0f, 0.0f, 60.0f, 30.0f }, false);
        zib::ui::sound::drawValueBox (g, "50%", { 100.0f, 0.0f, 60.0f, 30.0f }, true);
    };
    const auto image = kit::render (canvas);
    EXPECT_EQ (kit::pixelAt (image, { 2.0f, 2.0f }), COLOR_TEXT);
    // Smoothed glyph edges are blends and don't match the colour exactly, so the check asks for a
    // few full pixels and not for an exact number.
    EXPECT_GT (kit::countPixels (image, COLOR_SURFACE, { 0.0f, 0.0f, 30.0f, 30.0f }, 1.0f), 5); // the number
    EXPECT_EQ (kit::pixelAt (image, { 40.5f, 15.0f }), COLOR_BORDER);
    EXPECT_EQ (kit::pixelAt (image, { 43.0f, 3.0f }), COLOR_SURFACE);
    // The same spot inside the second box as the point tested in the first; the flag swaps the
    // surface fill for the accent colour, while the text colour stays the same in both.
    EXPECT_EQ (kit::pixelAt (image, { 103.0f, 3.0f }), COLOR_ACCENT);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, { 40.0f, 0.0f, 60.0f, 30.0f }, 1.0f), 5);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, { 100.0f, 0.0f, 60.0f, 30.0f }, 1.0f), 5);
}

TEST_F (CardDrawing, SampleCardRendersForReview)
{
    canvas.setBounds (0, 0, 320, 150);
    canvas.draw = [] (juce::Graphics& g)
    {
        using namespace zib::ui;
        card::drawCard (g, { 8.0f, 8.0f, 304.0f, 134.0f });
        // The returned width places the tag: it starts 6 after the title, at 20 + w + 6, so it
        // moves along if the title changes.
        const float w = card::drawTitle (g, "Filter", { 20.0f, 16.0f, 200.0f, 28.0f });
        sound::drawTitleTag (g, "LP 24", 20.0f + w + 6.0f, { 20.0f, 16.0f, 200.0f, 28.0f });
        sound::drawOrderBadge (g, { 272.0f, 20.0f, 22.0f, 22.0f }, 1);
        card::drawCaption (g, "cutoff", { 20.0f, 50.0f, 120.0f, 16.0f });
        sound::drawValueBox (g, sound::fmtHz (1234.0), { 20.0f, 70.0f, 80.0f, 24.0f }, false);
        // Draws 50%, the half going to the even neighbour. The other formatted values read 1.2 kHz
        // and 2.50 s, so all three formatters appear on the card.
        sound::drawValueBox (g, sound::fmtPercent (49.5), { 110.0f, 70.0f, 80.0f, 24.0f }, true);
        sound::drawCaption (g, "resonance", { 20.0f, 96.0f, 120.0f, 20.0f });
        card::drawDetail (g, sound::fmtMs (2500.0), { 20.0f, 118.0f, 280.0f, 16.0f }, juce::Justification::centredRight);
    };
    const auto file = kit::renderToTestOutput (canvas, "ui/card_helpers");
    // Checks just that the image file was written; its pixels aren't compared with anything, so a
    // changed look doesn't fail here.
    EXPECT_TRUE (file.existsAsFile());
}
} // namespace
