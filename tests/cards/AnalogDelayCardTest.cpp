// The analog delay card: the repeat levels and cached echo waves it draws,
// its input wave, the timer that runs only while something moves (on the
// card's swappable clock), and its drawings at 1x and 2x.

#include "support/WidgetTestKit.h"
#include "ui/cards/AnalogDelayCard.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace kit = velka::test;
using zib::ui::AnalogDelayCard;

struct AnalogFixture : ::testing::Test
{
    kit::ScopedTestTheme theme;
    AnalogDelayCard card;
    double nowMs = 50000.0;
    int changes = 0;

    AnalogFixture()
    {
        card.setClock ([this] { return nowMs; });
        card.onChange = [this] { ++changes; };
    }
};

TEST_F (AnalogFixture, RepeatLevelTable)
{
    struct Case
    {
        const char* name;
        double feedback;
        bool freeze;
        std::vector<float> levels; // empty: only the count is checked
        size_t count;
    };
    const Case cases[] = {
        { "feedback 0: only the dry signal", 0, false, { 1.0f }, 1 },
        { "feedback 60", 60, false, { 1.0f, 0.520f, 0.299f, 0.177f, 0.106f, 0.063f }, 6 },
        { "feedback 110 settles instead of dying", 110, false, {}, 14 },
        { "freeze ignores the feedback", 0, true, {}, 14 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        card.feedback.setValue (c.feedback, juce::dontSendNotification);
        card.freeze.setToggleState (c.freeze, juce::dontSendNotification);
        const auto levels = card.repeatLevels();
        ASSERT_EQ (levels.size(), c.count);
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_NEAR (levels[i], c.levels[i], 0.0015f) << i;
        EXPECT_EQ (card.repeatWaves().size(), c.count);
    }
    card.feedback.setValue (110, juce::dontSendNotification);
    card.freeze.setToggleState (false, juce::dontSendNotification);
    EXPECT_NEAR (card.repeatLevels().back(), 0.45f, 0.01f);
    EXPECT_EQ (changes, 0);
}

TEST_F (AnalogFixture, EchoWavesAreRebuiltOnlyWhenTheirInputsChange)
{
    const auto first = card.repeatWaves();
    ASSERT_EQ (first.size(), 6u);
    // Time, wobble and mix only move or tint the cached waves.
    card.time.setValue (900, juce::dontSendNotification);
    card.wobble.setValue (80, juce::dontSendNotification);
    card.mix.setValue (10, juce::dontSendNotification);
    EXPECT_EQ (card.repeatWaves(), first);
    // More warmth smooths the echoes further; the dry wave stays.
    card.warmth.setValue (100, juce::dontSendNotification);
    const auto warmer = card.repeatWaves();
    EXPECT_EQ (warmer[0], first[0]);
    EXPECT_NE (warmer[1], first[1]);

    // A usable buffer replaces the drawn input; silence does not.
    std::vector<float> ramp (100);
    for (int i = 0; i < 100; ++i)
        ramp[(size_t) i] = 0.5f * std::sin (0.2f * (float) i);
    card.setInputWave (ramp.data(), 100);
    const auto fromRamp = card.repeatWaves();
    EXPECT_NE (fromRamp[0], first[0]);
    const std::vector<float> silence (16, 0.0f);
    card.setInputWave (silence.data(), 16);
    EXPECT_EQ (card.repeatWaves()[0], fromRamp[0]);
}

TEST_F (AnalogFixture, RepeatColoursRunAlongTheRamp)
{
    using namespace ZIBColors;
    EXPECT_EQ (card.repeatColour (0, 6), COLOR_CONTROL_ACTIVE);
    card.warmth.setValue (100, juce::dontSendNotification);
    EXPECT_EQ (card.repeatColour (5, 6), COLOR_CHORUS_CURVE); // the last echo at full warmth
    card.warmth.setValue (0, juce::dontSendNotification);
    // h = 0.55 * 5 = 2.75: three quarters from the curve toward its blend with the reverb colour.
    const auto expected = COLOR_ANALOG_DELAY_CURVE.interpolatedWith (
        COLOR_ANALOG_DELAY_CURVE.interpolatedWith (COLOR_REVERB_CURVE, 0.5f), 0.75f);
    EXPECT_TRUE (kit::sameColour (card.repeatColour (5, 6), expected, 1));
}

TEST_F (AnalogFixture, TimerRunsOnlyWhileSomethingMoves)
{
    card.noteHit (1.0f);
    EXPECT_FALSE (card.isTimerRunning()); // not showing

    kit::ScopedDesktopPeer peer (card);
    EXPECT_TRUE (card.isTimerRunning()); // wobble 35 %, animated

    // Wobble 0 and only an old hit: nothing moves.
    nowMs += 60000.0;
    card.wobble.setValue (0, juce::sendNotificationSync);
    EXPECT_FALSE (card.isTimerRunning());
    EXPECT_EQ (changes, 1);

    // A hit keeps it running for thirteen delay times and a second.
    card.time.setValue (200, juce::dontSendNotification);
    card.noteHit (0.7f);
    EXPECT_TRUE (card.isTimerRunning());
    nowMs += 3550.0;
    card.timerCallback();
    EXPECT_TRUE (card.isTimerRunning());
    nowMs += 100.0; // 3.65 s > 13 * 0.2 + 1
    card.timerCallback();
    EXPECT_FALSE (card.isTimerRunning());

    // Raising the wobble starts it again; without animation it stops.
    card.wobble.setValue (20, juce::sendNotificationSync);
    EXPECT_TRUE (card.isTimerRunning());
    card.setAnimated (false);
    EXPECT_FALSE (card.isTimerRunning());
    card.setAnimated (true);
    EXPECT_TRUE (card.isTimerRunning());

    card.setVisible (false);
    EXPECT_FALSE (card.isTimerRunning());
}

TEST_F (AnalogFixture, DrawsEveryState)
{
    using namespace ZIBColors;
    kit::renderToTestOutput (card, "cards/analog_delay_default");

    // The dry wave in front is stroked in the text colour.
    auto image = kit::render (card);
    const juce::Rectangle<float> graph (16.0f, 56.0f, 408.0f, 156.0f);
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, graph, 1.0f, 8), 20);

    card.freeze.setToggleState (true, juce::dontSendNotification);
    image = kit::render (card);
    // The freeze badge: a COLOR_DELAY_CURVE square at the top right of the graph.
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { 400.0f, 68.0f }), COLOR_DELAY_CURVE));
    kit::renderToTestOutput (card, "cards/analog_delay_freeze");

    card.freeze.setToggleState (false, juce::dontSendNotification);
    card.feedback.setValue (110, juce::dontSendNotification);
    card.warmth.setValue (100, juce::dontSendNotification);
    image = kit::render (card);
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { 14.0f + 12.0f, 54.0f + 12.0f }), COLOR_ANALOG_DELAY_CURVE));
    kit::renderToTestOutput (card, "cards/analog_delay_feedback_110");

    card.power.setToggleState (false, juce::dontSendNotification);
    card.setBusTag ("AUX A");
    kit::renderToTestOutput (card, "cards/analog_delay_off_tagged");

    card.orderHandle.setVisible (false);
    card.setSize (300, 150); // a graph of 40 px: drawn
    kit::renderToTestOutput (card, "cards/analog_delay_small");
    card.setSize (100, 150); // narrower than 80 px: only background and border
    image = kit::render (card);
    EXPECT_EQ (kit::countPixels (image, COLOR_ANALOG_DELAY_CURVE, { 14.0f, 54.0f, 72.0f, 40.0f }, 1.0f, 40), 0);
    kit::renderToTestOutput (card, "cards/analog_delay_cramped");
}
} // namespace
