// The mute and solo chips: fill, outline and letter colours of every state on
// the test theme, the readable letter on a light fill, and click toggling.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ToggleChip.h"

#include <gtest/gtest.h>

namespace
{
namespace kit = velka::test;
using namespace ZIBColors;
using zib::ui::ToggleChip;

// One chip state with the colours it must show. The colours are held by value, so a row keeps what
// the theme colours were when the table was built.
struct Case
{
    const char* name;
    ToggleChip::Role role;
    bool on, enabled;
    juce::Button::ButtonState state;
    juce::Colour fill, outline;
};
} // namespace

TEST (ToggleChip, StatesOnTheTestTheme)
{
    // Has to come before the table, whose rows copy the theme colours as they stand at that
    // moment.
    kit::ScopedTestTheme theme;
    const auto alert = COLOR_ACCENT_ALERT;
    // The rows fix which part each property drives: "on" changes both the fill and the outline,
    // hover only the fill, and disabling cuts the fill's saturation to a fifth but leaves the
    // outline alone.
    const Case cases[] {
        { "mute_off", ToggleChip::Role::Mute, false, true, juce::Button::buttonNormal, COLOR_SURFACE, COLOR_BORDER },
        { "mute_off_hover", ToggleChip::Role::Mute, false, true, juce::Button::buttonOver, COLOR_SURFACE_HIGHER,
          COLOR_BORDER },
        { "mute_on", ToggleChip::Role::Mute, true, true, juce::Button::buttonNormal, alert, COLOR_TEXT },
        { "solo_on", ToggleChip::Role::Solo, true, true, juce::Button::buttonNormal, COLOR_ACCENT, COLOR_TEXT },
        { "mute_on_disabled", ToggleChip::Role::Mute, true, false, juce::Button::buttonNormal,
          alert.withMultipliedSaturation (0.2f), COLOR_TEXT },
        { "solo_off_disabled", ToggleChip::Role::Solo, false, false, juce::Button::buttonNormal,
          COLOR_SURFACE.withMultipliedSaturation (0.2f), COLOR_BORDER },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToggleChip chip (c.role == ToggleChip::Role::Mute ? "M" : "S", c.role);
        chip.setSize (22, 22);
        chip.setToggleState (c.on, juce::dontSendNotification);
        chip.setEnabled (c.enabled);
        // Forced after the enablement, since a change of that makes the button recompute its state
        // from the real mouse.
        chip.setState (c.state);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = kit::render (chip, scale);
            // (3, 3) lies inside the border but clear of the centred letter, so it shows plain
            // fill. The next point is on the left border, halfway down the 22-pixel chip.
            EXPECT_EQ (kit::pixelAt (image, { 3, 3 }, scale), c.fill);
            EXPECT_EQ (kit::pixelAt (image, { 1.2f, 11 }, scale), c.outline);
        }
        kit::renderToTestOutput (chip, juce::String ("ui/toggle_chip_") + c.name);
    }
}

TEST (ToggleChip, LetterStaysReadableOnALightFill)
{
    kit::ScopedTestTheme theme;
    // An accent as light as the text: the letter turns to the fill's contrast.
    const auto savedAccent = COLOR_ACCENT;
    // Painting takes place later, in render, so the chip sees this changed accent as its fill.
    COLOR_ACCENT = COLOR_TEXT;
    ToggleChip chip ("S", ToggleChip::Role::Solo);
    chip.setSize (22, 22);
    chip.setToggleState (true, juce::dontSendNotification);
    const auto image = kit::render (chip, 2.0f);
    const auto letter = COLOR_ACCENT.contrasting (0.95f);
    // Antialiasing blends most edge pixels of a small letter with the fill. It is therefore enough
    // that some pixels in the chip's inner area come within 8 of the expected colour.
    EXPECT_GT (kit::countPixels (image, letter, { 4, 4, 14, 14 }, 2.0f, 8), 0);
    kit::renderToTestOutput (chip, "ui/toggle_chip_solo_on_light_accent");
    // The accent is shared with the other tests and must be put back; the EXPECT above does not
    // leave the test early.
    COLOR_ACCENT = savedAccent;
}

TEST (ToggleChip, ClickToggles)
{
    ToggleChip chip ("M", ToggleChip::Role::Mute);
    chip.setSize (22, 22);
    EXPECT_EQ (chip.role(), ToggleChip::Role::Mute);
    int clicks = 0;
    chip.onClick = [&] { ++clicks; };
    chip.triggerClick(); // JUCE buttons read the real pointer; a click is triggered instead
    // The triggered click arrives as a message. Each one is pumped through before the state is
    // read, so the first check sees "on" and the second sees "off" again.
    kit::pump (20);
    EXPECT_TRUE (chip.getToggleState());
    chip.triggerClick();
    kit::pump (20);
    EXPECT_FALSE (chip.getToggleState());
    EXPECT_EQ (clicks, 2);
}
