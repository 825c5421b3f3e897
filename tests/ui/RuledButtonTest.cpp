// The ruled button: its 2-pixel rule and face in every state (plain, hover,
// pressed, primary with its washes, toggled, disabled), checked on pixels of
// the test theme, and its natural width.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/RuledButton.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace kit = velka::test;
using namespace ZIBColors;
using zib::ui::RuledButton;

// The colours one state of the button is checked for. A transparent text leaves the label's exact
// colour open: expectLook then only asks for pixels that differ from the face.
struct Look
{
    juce::Colour face, rule, text;
};

class RuledButtonTest : public ::testing::Test
{
protected:
    // The sample points in expectLook are written for this size: { 118.5, 30.5 } lies 1.5 from the
    // right and bottom edges, so inside the rule.
    RuledButtonTest() { button.setSize (120, 32); }

    // Reads the rule on the left edge, the face just inside it, and whether
    // the text colour shows in the middle.
    void expectLook (const Look& expected, const juce::String& snapshot)
    {
        // Both scales use the same points in component units, so a rule that is two units wide at
        // 1x has to be four pixels wide at 2x.
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            const auto image = kit::render (button, scale);
            EXPECT_EQ (kit::pixelAt (image, { 0.5f, 16 }, scale), expected.rule);
            // Rule at 0.5 and 1.5 but face at 2.5 fixes the rule's width at exactly two units; a
            // thinner or thicker one fails one of these checks.
            EXPECT_EQ (kit::pixelAt (image, { 1.5f, 16 }, scale), expected.rule);
            EXPECT_EQ (kit::pixelAt (image, { 60, 1.5f }, scale), expected.rule);
            EXPECT_EQ (kit::pixelAt (image, { 2.5f, 16 }, scale), expected.face);
            EXPECT_EQ (kit::pixelAt (image, { 118.5f, 30.5f }, scale), expected.rule);
            if (! expected.text.isTransparent())
            {
                EXPECT_GT (kit::countPixels (image, expected.text, { 10, 4, 100, 24 }, scale), 0);
            }
            else
            {
                // The checked area in image pixels: 2400 at 1x and 9600 at 2x. What is left after
                // taking away the face's pixels must be the label.
                const auto area = static_cast<int> (100 * 24 * scale * scale);
                EXPECT_GT (area - kit::countPixels (image, expected.face, { 10, 4, 100, 24 }, scale), 0) << "a label";
            }
        }
        kit::renderToTestOutput (button, "ui/ruled_button_" + snapshot);
    }

    // Declared before the button, so the test theme is in place when the button is built and
    // outlives it.
    kit::ScopedTestTheme theme;
    RuledButton button { "Load Kit" };
};
} // namespace

TEST_F (RuledButtonTest, PlainFaces)
{
    expectLook ({ COLOR_CONTROL_INACTIVE, COLOR_CONTROL_BORDER, COLOR_TEXT }, "plain");
    // The state is set directly and stays set, so the plain look has to be checked before this
    // line.
    button.setState (juce::Button::buttonOver);
    expectLook ({ COLOR_SURFACE_HIGHER, COLOR_CONTROL_BORDER, COLOR_TEXT }, "hover");
    button.setState (juce::Button::buttonDown);
    expectLook ({ COLOR_CONTROL_ACTIVE.darker (0.2f), COLOR_CONTROL_BORDER, COLOR_TEXT }, "pressed");
}

TEST_F (RuledButtonTest, PrimaryFacesWashUnderThePointer)
{
    button.setPrimary (true);
    const auto onActive = kit::token ("text.onActive");
    expectLook ({ COLOR_CONTROL_ACTIVE, COLOR_CONTROL_BORDER, onActive }, "primary");
    button.setState (juce::Button::buttonOver);
    // Hover lays 8% of the text colour over the active face and pressing 16%, while the label
    // keeps its colour in both.
    expectLook ({ COLOR_CONTROL_ACTIVE.overlaidWith (COLOR_TEXT.withAlpha (0.08f)), COLOR_CONTROL_BORDER, onActive },
                "primary_hover");
    button.setState (juce::Button::buttonDown);
    expectLook ({ COLOR_CONTROL_ACTIVE.overlaidWith (COLOR_TEXT.withAlpha (0.16f)), COLOR_CONTROL_BORDER, onActive },
                "primary_pressed");
}

TEST_F (RuledButtonTest, ToggledOnDrawsLikePrimary)
{
    button.setClickingTogglesState (true);
    button.triggerClick(); // JUCE buttons read the real pointer; a click is triggered instead
    kit::pump (20);
    ASSERT_TRUE (button.getToggleState());
    // Set back to normal so that the active face can only come from the toggle, not from a pressed
    // or hovered state.
    button.setState (juce::Button::buttonNormal);
    expectLook ({ COLOR_CONTROL_ACTIVE, COLOR_CONTROL_BORDER, kit::token ("text.onActive") }, "toggled");
}

TEST_F (RuledButtonTest, DisabledIgnoresPrimary)
{
    button.setPrimary (true);
    button.setEnabled (false);
    // The label's colour depends on the theme (RuledButtonDisabledTest); here only that it is no primary's.
    expectLook ({ COLOR_CHORD_BG, COLOR_CHORD_BORDER, {} }, "disabled_primary");
    const auto image = kit::render (button);
    EXPECT_EQ (kit::countPixels (image, kit::token ("text.onActive"), { 10, 4, 100, 24 }, 1.0f), 0);
}

TEST_F (RuledButtonTest, ClicksReportAndNoFocusIsTaken)
{
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.triggerClick();
    // triggerClick only posts a message, so onClick has not run until the message loop has been
    // pumped.
    kit::pump (20);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (button.getWantsKeyboardFocus());
}

TEST (RuledButtonWidth, TextWidthPlusTwentyEight)
{
    kit::lookAndFeel();
    RuledButton button ("Export Loop");
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getDefaultFont (13.0f).boldened(), "Export Loop", 0.0f, 0.0f);
    // The text width is rounded up before the padding is added: a label 70.3 wide would give 71 +
    // 28 = 99.
    EXPECT_EQ (button.naturalWidth(), static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth())) + 28);
}
