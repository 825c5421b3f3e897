// The saturation card: its curve and harmonics as the controls set them, the
// heat, the input smoothing, and an animation timer that runs only while the
// card is on screen.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/CompSaturationCard.h"

#include <gtest/gtest.h>

#include "ui/theme/ZibDesign.h"

#include <cmath>
#include <numbers>
#include <vector>

using zib::ui::CompSaturationCard;

namespace
{
struct SaturationCardTest : ::testing::Test
{
    velka::test::ScopedTestTheme theme;
    CompSaturationCard card;
    int changes = 0;

    void SetUp() override { card.onChange = [this] { ++changes; }; }

    void set (int mode, double driveDb, double mixPercent)
    {
        card.modeControl.setSelectedIndex (mode, juce::dontSendNotification);
        card.drive.setValue (driveDb, juce::dontSendNotification);
        card.mix.setValue (mixPercent, juce::dontSendNotification);
    }

    // Holds the input long enough for the display to settle on it.
    void settleInput (float db)
    {
        card.setInputLevel (db);
        card.advance (2.0);
    }
};
} // namespace

TEST_F (SaturationCardTest, TransferFollowsTheControls)
{
    struct Case { const char* name; int mode; double drive, mix; float x, expected; };
    const Case cases[] = {
        { "console clean at 1", 0, 0.0, 100.0, 1.0f, 1.0f },
        { "console clean at 0.5", 0, 0.0, 100.0, 0.5f, float (std::tanh (0.5) / std::tanh (1.0)) },
        { "tube is asymmetric, +1", 2, 12.0, 100.0, 1.0f, 0.073f },
        { "tube is asymmetric, -1", 2, 12.0, 100.0, -1.0f, -0.676f },
        { "tube at rest", 2, 12.0, 100.0, 0.0f, 0.0f },
        { "tube half mix", 2, 12.0, 50.0, -1.0f, 0.5f * -1.0f + 0.5f * -0.676f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set (c.mode, c.drive, c.mix);
        EXPECT_NEAR (card.transfer (c.x), c.expected, 2e-3f);
    }
    EXPECT_EQ (card.mode(), 2);
    EXPECT_NEAR (card.driveGain(), std::pow (10.0f, 12.0f / 20.0f), 1e-5f);
    EXPECT_EQ (changes, 0); // filled without notification

    card.power.setToggleState (false, juce::dontSendNotification);
    for (float x : { -1.0f, -0.4f, 0.3f, 1.0f })
        EXPECT_FLOAT_EQ (card.transfer (x), x);
}

TEST_F (SaturationCardTest, HarmonicsAtFullInputPerMachine)
{
    settleInput (0.0f);
    set (0, 12.0, 100.0);
    auto levels = card.harmonics();
    EXPECT_FLOAT_EQ (levels[0], 0.0f);
    EXPECT_NEAR (levels[2], -11.3f, 0.2f);
    EXPECT_NEAR (levels[4], -18.9f, 0.2f);
    EXPECT_NEAR (levels[6], -25.8f, 0.2f);
    set (2, 12.0, 100.0);
    EXPECT_NEAR (card.harmonics()[1], -11.7f, 0.2f);
}

TEST_F (SaturationCardTest, HeatComesFromDriveAndInputAndIsZeroWhileOff)
{
    set (0, 18.0, 100.0);
    EXPECT_NEAR (card.heat(), 0.85f + 0.35f * 0.001f, 1e-4f); // input at its -60 dB start
    settleInput (0.0f);
    EXPECT_FLOAT_EQ (card.heat(), 1.0f);
    card.drive.setValue (9.0, juce::dontSendNotification);
    EXPECT_NEAR (card.heat(), 0.425f + 0.35f, 2e-3f);
    card.power.setToggleState (false, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.heat(), 0.0f);
}

TEST_F (SaturationCardTest, InputLevelIsSmoothedWithA40MillisecondConstant)
{
    card.setInputLevel (0.0f);
    card.advance (0.04);
    EXPECT_NEAR (card.displayedInputLevel(), -60.0f * std::exp (-1.0f), 1e-3f);
    card.setInputLevel (std::nanf ("")); // ignored
    card.advance (10.0);
    EXPECT_NEAR (card.displayedInputLevel(), 0.0f, 1e-3f);
    EXPECT_NEAR (card.animationSeconds(), 10.04, 1e-9);
}

TEST_F (SaturationCardTest, ScopeTakesTheLatestSamples)
{
    std::vector<float> tap (4096, 0.25f);
    card.setScope (tap.data(), int (tap.size()));
    EXPECT_EQ (card.scopePointCount(), 192);
    card.setScope (nullptr, 10);
    EXPECT_EQ (card.scopePointCount(), 0);
}

TEST_F (SaturationCardTest, UserEditsNotify)
{
    card.setSize (440, 420);
    card.drive.setValue (6.0, juce::sendNotificationSync);
    card.modeControl.setSelectedIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (card.mode(), 1);
}

TEST (SaturationCardTimer, RunsOnlyWhileTheCardIsShowing)
{
    juce::Component window;
    CompSaturationCard card;
    window.setSize (500, 500);
    window.addAndMakeVisible (card);
    EXPECT_FALSE (card.isTimerRunning()); // visible, but not on screen

    {
        velka::test::ScopedDesktopPeer peer (window);
        ASSERT_TRUE (card.isShowing());
        EXPECT_TRUE (card.isTimerRunning());
        // A loaded machine may deliver the first ticks late.
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return card.animationSeconds() > 0.0; }));

        window.setVisible (false); // the page is hidden; the card's own flag is unchanged
        EXPECT_FALSE (card.isTimerRunning());
        const double frozen = card.animationSeconds();
        velka::test::pump (50);
        EXPECT_EQ (card.animationSeconds(), frozen);
        window.setVisible (true);
        EXPECT_TRUE (card.isTimerRunning());

        card.setAnimated (false);
        EXPECT_FALSE (card.isTimerRunning());
        card.setAnimated (true);
        EXPECT_TRUE (card.isTimerRunning());
        card.setVisible (false);
        EXPECT_FALSE (card.isTimerRunning());
        card.setVisible (true);
    }
    EXPECT_FALSE (card.isTimerRunning()); // off the desktop again
}

TEST_F (SaturationCardTest, RendersEveryMachine)
{
    using namespace ZIBColors;
    namespace kit = velka::test;
    // 440 x 420: inner (24, 64, 392, 228); curve box side 148.96 at x 267.04,
    // machine area (24, 64, 231, 194). 440 x 260: inner height 68, the
    // compact view: box side 68 at x 348, machine area (24, 64, 314, 68).
    const juce::Rectangle<float> tallBox (267.04f, 64.0f, 148.96f, 148.96f), tallMachine (24.0f, 64.0f, 231.0f, 194.0f);
    const juce::Rectangle<float> compactMachine (24.0f, 64.0f, 314.0f, 68.0f);
    const auto differing = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> area) {
        int n = 0;
        const auto r = area.getSmallestIntegerContainer();
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;
        return n;
    };

    std::vector<float> tap (1024);
    for (size_t i = 0; i < tap.size(); ++i)
        tap[i] = 0.8f * float (std::sin (2.0 * std::numbers::pi * 3.0 * double (i) / 1024.0));
    card.setScope (tap.data(), int (tap.size()));
    const char* names[] = { "console", "tape", "tube" };
    std::vector<juce::Image> tall, compact;
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (names[mode]);
        set (mode, 12.0, 100.0);
        card.setSize (440, 420);
        settleInput (-6.0f);
        tall.push_back (kit::render (card));
        // Hot: the operating point sits on the curve at the input's level in
        // the heat colour; the fundamental's bar is in the text colour.
        const float level = std::pow (10.0f, card.displayedInputLevel() / 20.0f);
        const juce::Point<float> point (tallBox.getCentreX() + 0.48f * tallBox.getWidth() * level,
                                        tallBox.getCentreY() - 0.48f * tallBox.getWidth() * card.transfer (level));
        EXPECT_TRUE (kit::sameColour (kit::pixelAt (tall.back(), point), COLOR_COMP_HIGH, 2));
        EXPECT_GT (kit::countPixels (tall.back(), COLOR_BORDER, tallBox.reduced (4.0f), 1.0f, 2), 10); // its outline
        EXPECT_EQ (kit::pixelAt (tall.back(), { 279.0f, 285.0f }), COLOR_TEXT);
        kit::renderToTestOutput (card, juce::String ("cards/comp_saturation_") + names[mode]);

        card.setSize (440, 260); // a graph of 68 px inner height: the compact view
        compact.push_back (kit::render (card));
        // The scope's output trace runs across the machine area in the heat colour.
        EXPECT_GT (kit::countPixels (compact.back(), COLOR_COMP_HIGH, compactMachine, 1.0f, 2), 20);
        kit::renderToTestOutput (card, juce::String ("cards/comp_saturation_compact_") + names[mode]);
    }
    // Each mode draws its own machine, in both views.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
        {
            EXPECT_GT (differing (tall[(size_t) a], tall[(size_t) b], tallMachine), 2000) << names[a] << " ~ " << names[b];
            EXPECT_GT (differing (compact[(size_t) a], compact[(size_t) b], compactMachine), 500) << names[a] << " ~ " << names[b];
        }

    // Cold: no operating point (nothing outlined inside the curve box).
    card.setSize (440, 420);
    set (2, 0.0, 100.0);
    settleInput (-60.0f); // cold: no glow, six electrons, no operating point
    EXPECT_EQ (kit::countPixels (kit::render (card), COLOR_BORDER, tallBox.reduced (4.0f), 1.0f, 2), 0);
    kit::renderToTestOutput (card, "cards/comp_saturation_tube_cold");

    // Off: the curve is the straight diagonal through the box's centre.
    card.power.setToggleState (false, juce::dontSendNotification);
    const auto off = kit::render (card);
    const auto centre = tallBox.getCentre();
    const float half = 0.48f * tallBox.getWidth() * 0.5f;
    for (const auto& onDiagonal : { centre.translated (half, -half), centre.translated (-half, half) })
        EXPECT_GT (kit::countPixels (off, COLOR_TEXT, juce::Rectangle<float> (4, 4).withCentre (onDiagonal), 1.0f, 8), 0);
    EXPECT_EQ (kit::countPixels (off, COLOR_BORDER, tallBox.reduced (4.0f), 1.0f, 2), 0);
    kit::renderToTestOutput (card, "cards/comp_saturation_off");
}

TEST_F (SaturationCardTest, FundamentalBarFillsItsSlotAtZeroDecibels)
{
    // 440 x 420: graph (14, 54, 412, 248); inner (24, 64, 392, 228); curve
    // box side 0.38 * 392 at x 267; bars below it up to y 292, 69 px tall.
    card.setSize (440, 420);
    set (0, 12.0, 100.0);
    settleInput (0.0f);
    EXPECT_EQ (velka::test::sampleAt (card, { 279.0f, 262.0f }), ZIBColors::COLOR_TEXT);
    EXPECT_EQ (velka::test::sampleAt (card, { 279.0f, 292.0f - 69.0f + 4.0f }), ZIBColors::COLOR_TEXT);
}

TEST_F (SaturationCardTest, TapeHeadWarmsFromAMutedTintToThePureColour)
{
    // 440 x 420, tall view: machine area (24, 64, 231, 194); reel size 46.2;
    // tape at y 198.4; the 32 x 18 head at (123.5, 204.4).
    card.setSize (440, 420);
    const juce::Point<float> head (131.0f, 211.0f);
    set (1, 18.0, 100.0);
    card.power.setToggleState (false, juce::dontSendNotification); // heat 0
    EXPECT_TRUE (velka::test::sameColour (velka::test::sampleAt (card, head),
                                          ZIBColors::COLOR_COMP_HIGH.interpolatedWith (ZIBColors::COLOR_SURFACE, 0.6f), 1));
    card.power.setToggleState (true, juce::dontSendNotification);
    settleInput (0.0f);
    ASSERT_FLOAT_EQ (card.heat(), 1.0f);
    EXPECT_EQ (velka::test::sampleAt (card, head), ZIBColors::COLOR_COMP_HIGH);
}

TEST_F (SaturationCardTest, EverySizeLaysOutWithoutNegativeSizesAndPaints)
{
    // Across the frame-only, compact and tall views, and machines so small
    // that a tape roller sits inside its reel's pack.
    settleInput (-3.0f);
    for (int mode = 0; mode < 3; ++mode)
        for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (120, 90), juce::Point<int> (230, 236),
                                 juce::Point<int> (230, 330), juce::Point<int> (440, 292), juce::Point<int> (1200, 900) })
        {
            SCOPED_TRACE (juce::String (mode) + " at " + size.toString());
            set (mode, 18.0, 100.0);
            card.setSize (size.x, size.y);
            for (auto* child : card.getChildren())
            {
                EXPECT_GE (child->getWidth(), 0);
                EXPECT_GE (child->getHeight(), 0);
            }
            const auto image = velka::test::render (card);
            EXPECT_EQ (image.getWidth(), std::max (size.x, 1));
        }
    card.setSize (230, 330);
    set (1, 18.0, 100.0);
    velka::test::renderToTestOutput (card, "cards/comp_saturation_small_tape");
}
