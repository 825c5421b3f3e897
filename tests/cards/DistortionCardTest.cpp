// The distortion card: its style map, the dry and wet waves it renders with
// its own distortion (and only when their settings change), the level shown
// with and without Auto Level, and its two layouts.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "support/ZonePasses.h"
#include "ui/cards/DistortionCard.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using zib::dsp::DistortionStyle;
using zib::ui::DistortionCard;
namespace trace = zib::ui::trace;

namespace
{
// Exercises the distortion card through its public controls and reads back the waves, range and
// bounds it derives from them. Each test gets a fresh fixture whose counter rises with every
// change callback, so a silent set (dontSendNotification) can be told apart from a user's click or
// key press. Most states are also written out as pictures. The pass-count test relies on tracing,
// which is state outside the fixture, so it has to be switched on, reset and switched off in that
// order.
struct DistortionCardTest : ::testing::Test
{
    DistortionCardTest()
    {
        card.onChange = [this] { ++changes; };
    }

    // The largest distance from zero on either side, so a wave from -0.8 to 0.5 gives 0.8. An
    // empty wave gives 0.
    static float peakOf (const std::vector<float>& wave)
    {
        float peak = 0.0f;
        for (const auto v : wave)
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    // Goes through a real click, so the change callback runs and the counter rises. The click
    // toggles, so Auto Level must be on beforehand. A failed ASSERT here leaves only this helper,
    // not the test that called it.
    void autoLevelOff()
    {
        velka::test::click (card, card.autoLevel.getBounds().toFloat().getCentre());
        ASSERT_FALSE (card.autoLevel.getToggleState());
    }

    // Declared before the card because members are built in order and destroyed in reverse: the
    // theme is in place before the card is constructed and outlives it.
    velka::test::ScopedTestTheme theme;
    DistortionCard card;
    int changes = 0;

    // Every state a test builds is rendered at 1x and 2x.
    void snap (const juce::String& name) { velka::test::renderToTestOutput (card, "cards/distortion_card_" + name); }
};

using velka::test::passesOf;
} // namespace

TEST_F (DistortionCardTest, StyleMap)
{
    struct Case
    {
        int position;
        DistortionStyle style;
        const char* png;
    };
    const Case cases[] = { { 0, DistortionStyle::Overdrive, "overdrive" },
                           { 1, DistortionStyle::HardClip, "hard_clip" },
                           { 2, DistortionStyle::SoftClip, "soft_clip" },
                           { 3, DistortionStyle::Foldback, "foldback" },
                           { 4, DistortionStyle::BitCrusher, "bitcrusher" } };
    // Read before the loop sets anything, so this checks the default style.
    EXPECT_EQ (card.style(), DistortionStyle::Overdrive);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.png);
        card.setStyle (c.style, juce::dontSendNotification);
        EXPECT_EQ (card.styleControl.selectedIndex(), c.position);
        EXPECT_EQ (card.style(), c.style);
        card.drive.setValue (3.5, juce::dontSendNotification);
        velka::test::renderToTestOutput (card, juce::String ("cards/distortion_card_") + c.png);
    }
    // Soft Clip is neither the default nor the style the loop ended on, so a fallback to the first
    // style or a jump to the last would show. The value 5 is one past the last position and must
    // leave the style alone.
    card.setStyle (DistortionStyle::SoftClip, juce::dontSendNotification);
    card.setStyle (static_cast<DistortionStyle> (5), juce::dontSendNotification);
    EXPECT_EQ (card.style(), DistortionStyle::SoftClip);
    EXPECT_EQ (changes, 0);

    // A key press counts as the user's edit: it moves from position 2 to 3 and notifies once,
    // while the silent sets above left the counter at 0.
    velka::test::pressKey (card.styleControl, juce::KeyPress::rightKey);
    EXPECT_EQ (card.style(), DistortionStyle::Foldback);
    EXPECT_EQ (changes, 1);
}

TEST_F (DistortionCardTest, NoDriveOrNoMixLeavesTheWaveDry)
{
    struct Case
    {
        const char* name;
        double drive, mix;
    };
    // Each setting must be enough alone: no drive at full mix, then drive 3 with no mix.
    const Case cases[] = { { "drive 0", 0.0, 100.0 }, { "mix 0", 3.0, 0.0 } };
    for (const auto style : { DistortionStyle::Overdrive, DistortionStyle::Foldback, DistortionStyle::BitCrusher })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            card.setStyle (style, juce::dontSendNotification);
            card.drive.setValue (c.drive, juce::dontSendNotification);
            card.mix.setValue (c.mix, juce::dontSendNotification);
            const auto dry = card.dryWave();
            const auto& wet = card.wetWave();
            // The sizes are asserted first because the loop below indexes both waves with the dry
            // wave's length.
            ASSERT_EQ (dry.size(), static_cast<size_t> (DistortionCard::kWaveSamples));
            ASSERT_EQ (wet.size(), dry.size());
            for (size_t i = 0; i < dry.size(); ++i)
                ASSERT_FLOAT_EQ (wet[i], dry[i]) << i;
            EXPECT_NEAR (peakOf (dry), 0.8f, 1e-3f);
            snap (juce::String ("dry_style_") + juce::String (static_cast<int> (style)) + (c.mix == 0.0 ? "_mix0" : "_drive0"));
        }
}

TEST_F (DistortionCardTest, LevelScalesThePlotOnlyWithoutAutoLevel)
{
    card.setStyle (DistortionStyle::SoftClip, juce::dontSendNotification);
    EXPECT_NEAR (card.level.getAlpha(), 0.45f, 0.005f); // stored in 8 bits
    // Plain auto takes a copy, so later comparisons are with the wave as it was now, whatever the
    // card renders afterwards.
    const auto unity = card.wetWave();
    card.level.setValue (25.0, juce::dontSendNotification);
    EXPECT_EQ (card.wetWave(), unity); // Auto Level draws at unity
    EXPECT_NEAR (peakOf (card.dryWave()), 0.8f, 1e-3f);
    snap ("auto_level_level25");

    autoLevelOff();
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (card.level.getAlpha(), 1.0f);
    // Without Auto Level the plot scales by level / 50 up to 50: 0.8 * 25 / 50 = 0.4. At 75 the
    // peak stays 0.8 rather than growing to 1.2.
    EXPECT_NEAR (peakOf (card.dryWave()), 0.4f, 1e-3f);
    velka::test::renderToTestOutput (card, "cards/distortion_card_level25");

    card.level.setValue (50.0, juce::dontSendNotification);
    const auto atHalf = card.wetWave();
    EXPECT_NEAR (peakOf (card.dryWave()), 0.8f, 1e-3f);
    EXPECT_EQ (atHalf, unity);
    snap ("level50");
    // Beyond 50 the distortion holds unity gain.
    card.level.setValue (75.0, juce::dontSendNotification);
    EXPECT_EQ (card.wetWave(), atHalf);
    EXPECT_NEAR (peakOf (card.dryWave()), 0.8f, 1e-3f);
    snap ("level75");
}

TEST_F (DistortionCardTest, RangeLeavesHeadroomOverTheWetPeak)
{
    for (const auto style : { DistortionStyle::HardClip, DistortionStyle::Overdrive, DistortionStyle::Foldback })
        for (const double drive : { 0.0, 1.0, 5.0 })
        {
            card.setStyle (style, juce::dontSendNotification);
            card.drive.setValue (drive, juce::dontSendNotification);
            const auto peak = peakOf (card.wetWave());
            // The range is 8 % above the wet peak but at least 1.15. A peak of 0.8 would give only
            // 0.864, so the floor holds; the headroom takes over above a peak of about 1.065.
            EXPECT_FLOAT_EQ (card.graphRange(), std::max (peak * 1.08f, 1.15f));
            snap ("range_style_" + juce::String (static_cast<int> (style)) + "_drive_" + juce::String (juce::roundToInt (drive)));
        }
}

TEST_F (DistortionCardTest, RendersOncePerSettingsChangeNotPerPaint)
{
    card.setBounds (0, 0, 400, 326);
    trace::setEnabled (true);
    // Clears the counts after the resize, so the numbers below come only from the paints that
    // follow.
    trace::reset();
    for (int i = 0; i < 4; ++i)
        velka::test::render (card);
    // The first of the four paints renders the waves and the other three reuse them.
    EXPECT_EQ (passesOf ("DistortionCard::render"), 1u);
    EXPECT_EQ (passesOf ("DistortionCard::paint"), 4u);

    // Power only recolours; drive re-renders once.
    card.power.setToggleState (false, juce::dontSendNotification);
    velka::test::render (card);
    EXPECT_EQ (passesOf ("DistortionCard::render"), 1u);
    // Two paints follow this one change, yet the total goes only from 1 to 2.
    card.drive.setValue (4.0, juce::dontSendNotification);
    velka::test::render (card);
    velka::test::render (card);
    EXPECT_EQ (passesOf ("DistortionCard::render"), 2u);
    // With Auto Level on the level is not a setting of the plot.
    card.level.setValue (10.0, juce::dontSendNotification);
    velka::test::render (card);
    EXPECT_EQ (passesOf ("DistortionCard::render"), 2u);
    // Tracing is not owned by the fixture, so the test turns it off itself. The checks above are
    // EXPECTs, which do not end the test, so a failed count still reaches this line.
    trace::setEnabled (false);
    velka::test::renderToTestOutput (card, "cards/distortion_card_power_off");
}

TEST_F (DistortionCardTest, TallAndCompactLayouts)
{
    EXPECT_EQ (card.getWidth(), 400);
    EXPECT_EQ (card.getHeight(), 326);
    // A 14 px margin on each side leaves 400 - 28 = 372. At the bottom the style control ends at
    // 282 + 30 = 312, again 14 px above the edge, and the caption ends at 282, where the control
    // begins.
    EXPECT_EQ (card.graphBounds(), (juce::Rectangle<int> { 14, 54, 372, 94 }));
    EXPECT_EQ (card.styleControl.getBounds(), (juce::Rectangle<int> { 14, 282, 372, 30 }));
    EXPECT_EQ (card.captionBounds(), (juce::Rectangle<int> { 14, 264, 372, 18 }));
    EXPECT_EQ (card.drive.getY(), 169);
    velka::test::renderToTestOutput (card, "cards/distortion_card_default");

    card.setSize (400, 250);
    EXPECT_FALSE (card.captionBounds().isEmpty()); // Auto Level shown: still tall
    snap ("250_auto_level");
    card.autoLevel.setVisible (false);
    // The card is already 400 x 250, and JUCE does not call resized() for unchanged bounds. The
    // detour over 251 makes sure the layout runs again with Auto Level hidden.
    card.setSize (400, 251);
    card.setSize (400, 250);
    EXPECT_TRUE (card.captionBounds().isEmpty());
    // The compact layout moves the style control into the header, with its right edge at 400 - 14
    // = 386.
    EXPECT_EQ (card.styleControl.getBounds(), (juce::Rectangle<int> { 386 - 150, 14, 150, 30 }));
    EXPECT_EQ (card.graphBounds(), (juce::Rectangle<int> { 14, 54, 372, 80 }));
    velka::test::renderToTestOutput (card, "cards/distortion_card_compact");

    card.setSize (400, 95); // a graph under 30 px: background and border only
    EXPECT_LT (card.graphBounds().getHeight(), 30);
    const auto image = velka::test::render (card);
    EXPECT_EQ (velka::test::countPixels (image, ZIBColors::COLOR_DISTORTION_CURVE, card.graphBounds().toFloat(), 1.0f, 40), 0);
    velka::test::renderToTestOutput (card, "cards/distortion_card_tiny_graph");

    // Still at 95 px high, the lowest height used here, where the fixed rows leave the controls
    // the least room.
    for (auto* child : card.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}
