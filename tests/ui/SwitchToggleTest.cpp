// The switch: its track placement, its natural width with and without a
// label and key hint, the key-hint box, and that clicking toggles it.

#include "support/JuceTestEnvironment.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/SwitchToggle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zib::ui::SwitchToggle;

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
        float expected;
    };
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
    EXPECT_EQ (zib::ui::controls::drawKeyHint (g, { 0, 0, 40, 30 }, "", juce::Colours::white), 0.0f);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "an empty hint draws nothing";

    EXPECT_EQ (zib::ui::controls::drawKeyHint (g, { 0, 0, 40, 30 }, "K", juce::Colours::white), 16.0f);
    const auto wide = zib::ui::controls::drawKeyHint (g, { 0, 0, 40, 30 }, "Space", juce::Colours::white);
    EXPECT_NEAR (wide, boundsWidth (getDefaultFont (10.0f), "Space") + 8.0f, 1e-4);
}

TEST (SwitchToggleBehaviour, ClickingTogglesAndReportsThroughTheButton)
{
    SwitchToggle toggle ("Sync");
    int clicks = 0;
    toggle.onClick = [&] { ++clicks; };
    toggle.triggerClick();
    zib::test::pumpMessages (20);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);
    toggle.setKeyHint ("S");
    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (clicks, 1);
}
