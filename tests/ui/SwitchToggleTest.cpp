// The switch: its track placement, its natural width with and without a
// label and key hint, the key-hint box, and that clicking toggles it.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/SwitchToggle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zib::ui::SwitchToggle;

// Lays the text out on one line and measures the box around the whole run: -1 takes the glyphs to
// the end, and true counts whitespace too. The expected widths below come from this measurement,
// so they follow whichever font the test machine supplies.
float boundsWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

TEST (SwitchToggleLayout, TrackIsCentredAtTheLeftEdge)
{
    SwitchToggle toggle ("Sync");
    toggle.setSize (120, 20);
    EXPECT_EQ (toggle.trackBounds(), (juce::Rectangle<float> (0, 0, 34, 20)));
    // The spare height is split evenly above and below the 20-pixel track: (30 - 20) / 2 gives y =
    // 5.
    toggle.setSize (120, 30);
    EXPECT_EQ (toggle.trackBounds(), (juce::Rectangle<float> (0, 5, 34, 20)));
}

TEST (SwitchToggleLayout, NaturalWidthAddsLabelAndHint)
{
    const auto labelFont = getDefaultFont (14.0f).boldened();
    const auto hintFont = getDefaultFont (10.0f);
    struct Case
    {
        const char* text;
        const char* hint;
        // Width before rounding; the check below rounds it up and adds 2 pixels.
        float expected;
    };
    // Only the parts that are present add width: a label brings its measured width plus 8, a hint
    // its box plus 6. For the hint "K" the box is held at its 16-pixel minimum, so the sum is 34 +
    // 16 + 6 = 56 and the natural width 58.
    const Case cases[] {
        { "", "", 34.0f },
        { "Sync", "", 34.0f + boundsWidth (labelFont, "Sync") + 8.0f },
        { "", "K", 34.0f + std::max (boundsWidth (hintFont, "K") + 8.0f, 16.0f) + 6.0f },
        { "Freeze", "Shift+F", 34.0f + boundsWidth (labelFont, "Freeze") + 8.0f
                                   + std::max (boundsWidth (hintFont, "Shift+F") + 8.0f, 16.0f) + 6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " / " + c.hint);
        SwitchToggle toggle (c.text);
        toggle.setKeyHint (c.hint);
        EXPECT_EQ (toggle.naturalWidth(), static_cast<int> (std::ceil (c.expected)) + 2);
    }
}

TEST (SwitchToggleLayout, KeyHintBoxIsAtLeastSixteenWide)
{
    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    // The empty hint has to come first: the alpha scan below needs an untouched image, and the
    // later calls draw into the same one.
    EXPECT_EQ (zib::ui::controls::drawKeyHint (g, { 0, 0, 40, 30 }, "", juce::Colours::white), 0.0f);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "an empty hint draws nothing";

    EXPECT_EQ (zib::ui::controls::drawKeyHint (g, { 0, 0, 40, 30 }, "K", juce::Colours::white), 16.0f);
    const auto wide = zib::ui::controls::drawKeyHint (g, { 0, 0, 40, 30 }, "Space", juce::Colours::white);
    // Past the minimum, the box is the text width plus 8 pixels in total. The tolerance only
    // absorbs float rounding.
    EXPECT_NEAR (wide, boundsWidth (getDefaultFont (10.0f), "Space") + 8.0f, 1e-4);
}

TEST (SwitchToggleBehaviour, ClickingTogglesAndReportsThroughTheButton)
{
    SwitchToggle toggle ("Sync");
    int clicks = 0;
    toggle.onClick = [&] { ++clicks; };
    // triggerClick posts a message instead of clicking at once, so the toggle state and the count
    // are valid only after the pump.
    toggle.triggerClick();
    zib::test::pumpMessages (20);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);
    toggle.setKeyHint ("S");
    toggle.setToggleState (false, juce::dontSendNotification);
    // Setting the state from code without notification must not look like a user's click, so the
    // count stays at 1.
    EXPECT_EQ (clicks, 1);
}

namespace
{
namespace kit = velka::test;

// The thumb keeps its colour while it reads on the fill (contrast 3), else it
// takes the fill's better contrasting colour.
juce::Colour readableThumb (juce::Colour fill, juce::Colour thumb)
{
    if (ZIBColors::contrastRatio (thumb, fill) >= 3.0f)
        return thumb;
    const auto strong = fill.contrasting (0.95f);
    const auto weak = fill.contrasting (0.05f);
    // Compares the two candidates by measured contrast instead of assuming that the stronger shift
    // reads better. On a tie the strong one wins.
    return ZIBColors::contrastRatio (weak, fill) > ZIBColors::contrastRatio (strong, fill) ? weak : strong;
}

struct SwitchLook
{
    // Labels a failure and also ends the name of the rendered image, so each row needs its own.
    const char* name;
    bool on, enabled;
    juce::Button::ButtonState state;
};

// Track from (1, 6) to (33, 24) in a 30-pixel switch; the thumb covers x 5..15
// when off and 19..29 when on, y 10..20.
constexpr float kOffThumb = 10.0f;
// Sample points lie at the thumb's centres: (19 + 29) / 2 = 24 here and (5 + 15) / 2 = 10 for off,
// well away from the antialiased rim.
constexpr float kOnThumb = 24.0f;
constexpr float kMiddle = 15.0f;
} // namespace

TEST (SwitchTogglePixels, OnAndOffOnTheTestTheme)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    const SwitchLook looks[] {
        { "off", false, true, juce::Button::buttonNormal },
        { "on", true, true, juce::Button::buttonNormal },
        { "off_hover", false, true, juce::Button::buttonOver },
        { "off_disabled", false, false, juce::Button::buttonNormal },
        { "on_disabled", true, false, juce::Button::buttonNormal },
    };
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        SwitchToggle toggle ("Sync");
        toggle.setKeyHint ("K");
        // The width is read after the hint is set, because the hint adds to it. The height must
        // stay 30 for the sample coordinates above to hold.
        toggle.setSize (toggle.naturalWidth(), 30);
        toggle.setToggleState (look.on, juce::dontSendNotification);
        toggle.setEnabled (look.enabled);
        // The state is forced last: a JUCE button works its state out again from the real mouse
        // when its enablement changes, which would undo a hover set earlier.
        toggle.setState (look.state);

        // Only the disabled "on" look has its alpha lowered here, to 0.35, which sends it to the
        // translucent branch below.
        const auto fill = ! look.enabled ? (look.on ? COLOR_CONTROL_ACTIVE.withAlpha (0.35f) : COLOR_CHORD_BG)
                                         : (look.on ? COLOR_CONTROL_ACTIVE : COLOR_CONTROL_INACTIVE);
        const auto thumb = readableThumb (fill, look.enabled ? COLOR_CHECKBOX_MARK : COLOR_CHORD_BORDER);
        auto outline = look.enabled ? COLOR_CONTROL_BORDER : COLOR_CHORD_BORDER;
        // Hover recolours the outline only if the active colour stands out from the fill by at
        // least 2; otherwise the normal outline stays.
        if (look.state == juce::Button::buttonOver && contrastRatio (COLOR_CONTROL_ACTIVE, fill) >= 2.0f)
            outline = COLOR_CONTROL_ACTIVE;

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = kit::render (toggle, scale);
            const auto thumbAt = juce::Point<float> (look.on ? kOnThumb : kOffThumb, kMiddle);
            // The place where the thumb would sit in the opposite state must show bare fill, which
            // proves that the thumb moved and was not drawn twice.
            const auto emptyAt = juce::Point<float> (look.on ? kOffThumb : kOnThumb, kMiddle);
            if (fill.isOpaque())
            {
                EXPECT_EQ (kit::pixelAt (image, thumbAt, scale), thumb);
                EXPECT_EQ (kit::pixelAt (image, emptyAt, scale), fill);
            }
            else // drawn over nothing: the translucent fill as it is
            {
                // ARGB images store premultiplied colour, so a translucent pixel can come back
                // slightly rounded; hence the tolerance of 2 instead of equality.
                EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, emptyAt, scale), fill, 2));
            }
            // x = 1.5 is the middle of the first column inside the track's left edge at 1, as y =
            // 6.5 below is for the first row under its top edge at 6.
            EXPECT_EQ (kit::pixelAt (image, { 1.5f, kMiddle }, scale), outline);
            EXPECT_EQ (kit::pixelAt (image, { 17, 6.5f }, scale), outline);
            EXPECT_EQ (kit::pixelAt (image, { 0.5f, kMiddle }, scale).getAlpha(), 0); // the track starts at x = 1
        }
        kit::renderToTestOutput (toggle, juce::String ("ui/switch_toggle_") + look.name);
    }
}

TEST (SwitchTogglePixels, ThumbTurnsWhenItMatchesTheActiveFill)
{
    using namespace ZIBColors;
    kit::ScopedTestTheme theme;
    const auto savedMark = COLOR_CHECKBOX_MARK;
    // A colour has a contrast of 1 against itself, far below the 3 a thumb needs, so the switch is
    // forced to pick another one.
    COLOR_CHECKBOX_MARK = COLOR_CONTROL_ACTIVE;
    SwitchToggle toggle ("");
    toggle.setSize (toggle.naturalWidth(), 30);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto thumb = kit::sampleAt (toggle, { kOnThumb, kMiddle }, 2.0f);
    EXPECT_NE (thumb, COLOR_CONTROL_ACTIVE);
    EXPECT_GE (contrastRatio (thumb, COLOR_CONTROL_ACTIVE), 3.0f);
    kit::renderToTestOutput (toggle, "ui/switch_toggle_on_thumb_contrast");
    // The mark colour is shared by the whole test program. The checks above are EXPECTs, which
    // carry on after a failure, so this restore is still reached.
    COLOR_CHECKBOX_MARK = savedMark;
}
