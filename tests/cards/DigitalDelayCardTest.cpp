// The digital delay card: synced and free time, the echo train at a tempo,
// dragging the handle, input hits and the timer that stops 3.6 s after the
// last one (on the card's swappable clock), and its drawings at 1x and 2x.

#include "support/WidgetTestKit.h"
#include "ui/cards/DigitalDelayCard.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
namespace kit = velka::test;
using zib::ui::DigitalDelayCard;

// A card on a fake clock, with its change callbacks counted.
struct DelayFixture : ::testing::Test
{
    kit::ScopedTestTheme theme;
    DigitalDelayCard card;
    double nowMs = 100000.0;
    int changes = 0;

    DelayFixture()
    {
        card.setClock ([this] { return nowMs; });
        card.onChange = [this] { ++changes; };
    }

    std::string timeText() const { return card.time.valueText().toStdString(); }
};

TEST_F (DelayFixture, StartsSyncedOnADottedEighth)
{
    EXPECT_TRUE (card.sync.getToggleState());
    EXPECT_FALSE (card.sync.isVisible());
    EXPECT_EQ (timeText(), "1/8 D");
    EXPECT_DOUBLE_EQ (card.timeSeconds(), 0.375);
    EXPECT_EQ (card.getWidth(), 440);
    EXPECT_EQ (card.getHeight(), 332);
}

TEST_F (DelayFixture, SwitchesMoveToTheirOwnRowWhenTheHeaderIsFull)
{
    // At 440 px Ping Pong sits in the header, right-aligned.
    EXPECT_EQ (card.pingPong.getRight(), 440 - 14);
    EXPECT_EQ (card.pingPong.getY(), 14 + 3);
    const int wideGraphTop = card.plotArea().toNearestInt().getY();

    // At 300 px the title and the switch no longer fit: a row of their own.
    card.setSize (300, 332);
    EXPECT_EQ (card.pingPong.getRight(), 300 - 14);
    EXPECT_EQ (card.pingPong.getY(), 14 + 30 + 6);
    EXPECT_EQ (card.plotArea().toNearestInt().getY(), wideGraphTop + 30);
    kit::renderToTestOutput (card, "cards/digital_delay_narrow");
}

TEST_F (DelayFixture, SwitchingBetweenSyncedAndFreeTime)
{
    struct Case
    {
        const char* name;
        double bpm;
        bool startFree;
        double startValue; // a division while synced, ms while free
        double lastFreeMs; // set by a free edit before switching, 0 for none
        const char* expected;
    };
    const Case cases[] = {
        { "1/8 D at 120 becomes 375 ms", 120, false, 4, 0, "375 ms" },
        { "375 ms at 120 becomes 1/8 D", 120, true, 375, 0, "1/8 D" },
        { "375 ms at 100 picks the triplet quarter", 100, true, 375, 0, "1/4 T" },
        { "1.2 s synced comes back as 1200 ms", 100, false, 7, 375, "1.20 s" },
        { "0.45 s synced returns to the last 375 ms", 100, false, 4, 375, "375 ms" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DigitalDelayCard fresh;
        fresh.setTempo (c.bpm);
        if (c.startFree)
            fresh.setSync (false, juce::dontSendNotification);
        if (c.lastFreeMs > 0)
        {
            fresh.setSync (false, juce::dontSendNotification);
            fresh.time.setValue (c.lastFreeMs, juce::sendNotificationSync); // a user edit records it
            fresh.setSync (true, juce::dontSendNotification);
        }
        fresh.time.setValue (c.startValue, juce::dontSendNotification);
        fresh.setSync (! fresh.sync.getToggleState(), juce::dontSendNotification);
        EXPECT_EQ (fresh.time.valueText().toStdString(), c.expected);
    }
}

TEST_F (DelayFixture, ModeSwitchNotifiesOnlyWhenAsked)
{
    card.setSync (false, juce::dontSendNotification);
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (card.sync.getToggleState());
    EXPECT_DOUBLE_EQ (card.time.value(), 375.0);

    // A context click on the Time knob is how the user switches.
    kit::rightClick (card, card.time.getBounds().getCentre().toFloat());
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (card.sync.getToggleState());
    EXPECT_EQ (timeText(), "1/8 D");
}

TEST_F (DelayFixture, TempoIsClampedAndNeverNotifies)
{
    card.time.setValue (5, juce::dontSendNotification); // "1/4"
    card.setTempo (10);
    EXPECT_DOUBLE_EQ (card.timeSeconds(), 3.0); // at 20 BPM
    card.setTempo (1000);
    EXPECT_DOUBLE_EQ (card.timeSeconds(), 0.15); // at 400 BPM
    EXPECT_EQ (changes, 0);
}

TEST_F (DelayFixture, EchoTrainFollowsTempoAndFeedback)
{
    card.pingPong.setToggleState (false, juce::dontSendNotification);
    const auto train = card.echoes();
    ASSERT_EQ (train.size(), 7u);
    EXPECT_FLOAT_EQ (train.back().time, 7 * 0.375f);
    EXPECT_FLOAT_EQ (train.back().gain, 0.015625f);

    card.feedback.setValue (0, juce::dontSendNotification);
    EXPECT_EQ (card.echoes().size(), 1u);

    card.time.setValue (7, juce::dontSendNotification); // "1/2" at 30 BPM: 4 s
    card.setTempo (30);
    EXPECT_TRUE (card.echoes().empty());
}

TEST_F (DelayFixture, DraggingTheHandleSetsTimeAndFeedback)
{
    card.setSync (false, juce::dontSendNotification);
    card.pingPong.setToggleState (false, juce::dontSendNotification);
    const auto plot = card.plotArea();
    ASSERT_GT (plot.getWidth(), 0.0f);

    // The left edge is 20 ms, the right edge the 1.5-s limit (not 3 s).
    kit::drag (card, plot.getCentre(), { plot.getX(), plot.getBottom() });
    EXPECT_DOUBLE_EQ (card.time.value(), 20.0);
    EXPECT_DOUBLE_EQ (card.feedback.value(), 0.0);
    kit::drag (card, plot.getCentre(), { plot.getRight(), plot.getY() });
    EXPECT_DOUBLE_EQ (card.time.value(), 1500.0);
    EXPECT_DOUBLE_EQ (card.feedback.value(), 95.0);
    EXPECT_GT (changes, 0);

    // Synced, a drag picks the division nearest in seconds.
    card.setSync (true, juce::dontSendNotification);
    kit::click (card, { plot.getX() + plot.getWidth() * 0.29f / 3.0f, plot.getCentreY() });
    EXPECT_EQ (timeText(), "1/8");

    // The handle sits where the values put it; with ping-pong its range halves.
    card.feedback.setValue (95, juce::dontSendNotification);
    EXPECT_NEAR (card.timeHandle().y, plot.getY() + 4 + 0.08f * (plot.getHeight() - 4), 0.01f);
    card.pingPong.setToggleState (true, juce::dontSendNotification);
    const float lane = plot.getHeight() / 2;
    EXPECT_NEAR (card.timeHandle().y, plot.getY() + lane - 0.92f * (lane - 4), 0.01f);
}

TEST_F (DelayFixture, ACrampedPlotMapsNoPointerToNaN)
{
    // A graph 32 px wide has a plot without width: the time stays.
    card.setSize (60, 332);
    kit::drag (card, { 20, 100 }, { 40, 120 });
    EXPECT_EQ (timeText(), "1/8 D");
    EXPECT_TRUE (std::isfinite (card.feedback.value()));

    // A graph 20 px high has lanes without height: the feedback stays.
    card.feedback.setValue (50, juce::dontSendNotification);
    card.setSize (440, 88);
    kit::drag (card, { 100, 60 }, { 200, 70 });
    EXPECT_DOUBLE_EQ (card.feedback.value(), 50.0);
    EXPECT_TRUE (std::isfinite (card.time.value()));
}

TEST_F (DelayFixture, HitsGlowAlongTheEchoesAndTheTimerStopsAfterThreeAndAHalfSeconds)
{
    // A card that does not show keeps its timer off.
    card.noteHit (1.0f);
    EXPECT_FALSE (card.isTimerRunning());
    nowMs += 5000.0; // that hit is forgotten by the next one

    kit::ScopedDesktopPeer peer (card);
    card.noteHit (0.8f);
    EXPECT_TRUE (card.isTimerRunning());
    EXPECT_NEAR (card.echoGlow (0), 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ (card.echoGlow (1), 0.0f); // the first echo comes 0.375 s later

    nowMs += 375.0;
    EXPECT_NEAR (card.echoGlow (1), 0.8f, 1e-6f);
    EXPECT_NEAR (card.echoGlow (0), 0.8f * std::exp (-0.375 / 0.14), 1e-6f);
    EXPECT_FLOAT_EQ (card.echoGlow (40), 0.0f); // no such echo

    nowMs += 3200.0; // 3.575 s after the hit
    card.timerCallback();
    EXPECT_TRUE (card.isTimerRunning());
    nowMs += 50.0; // 3.625 s
    card.timerCallback();
    EXPECT_FALSE (card.isTimerRunning());

    card.noteHit (1.0f);
    EXPECT_TRUE (card.isTimerRunning());
    card.setVisible (false);
    EXPECT_FALSE (card.isTimerRunning());
}

TEST_F (DelayFixture, HitsAreClampedAndOnlyTheNewest32Kept)
{
    card.noteHit (1.5f);
    EXPECT_FLOAT_EQ (card.echoGlow (0), 1.0f);
    card.noteHit (std::nanf (""));
    EXPECT_FLOAT_EQ (card.echoGlow (0), 1.0f);

    // The loud first hit glows until a 33rd hit pushes it out.
    for (int i = 0; i < 30; ++i)
        card.noteHit (0.25f);
    EXPECT_FLOAT_EQ (card.echoGlow (0), 1.0f); // 32 hits, the first still kept
    card.noteHit (0.25f);
    EXPECT_FLOAT_EQ (card.echoGlow (0), 0.25f);
}

TEST_F (DelayFixture, DrawsEveryState)
{
    const auto curve = ZIBColors::COLOR_DELAY_CURVE;
    const auto plot = card.plotArea();

    // Default: synced, ping-pong, two lanes of bars.
    kit::renderToTestOutput (card, "cards/digital_delay_default");

    card.pingPong.setToggleState (false, juce::dontSendNotification);
    card.setSync (false, juce::dontSendNotification);
    card.tone.setValue (16000, juce::dontSendNotification);
    card.mix.setValue (100, juce::dontSendNotification);
    auto image = kit::render (card);
    // Full tone and mix: the first bar is the plain curve colour.
    const auto first = card.echoes().front();
    const float barX = plot.getX() + first.time * plot.getWidth() / 3.0f;
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { barX, plot.getBottom() - 6 }), curve, 2));
    kit::renderToTestOutput (card, "cards/digital_delay_free_one_lane");

    kit::ScopedDesktopPeer peer (card);
    card.noteHit (1.0f);
    nowMs += 375.0; // the first echo glows in full
    image = kit::render (card);
    EXPECT_GT (kit::countPixels (image, ZIBColors::COLOR_CONTROL_ACTIVE, plot.expanded (8), 1.0f, 40), 0);
    kit::renderToTestOutput (card, "cards/digital_delay_hit_glow");

    card.power.setToggleState (false, juce::dontSendNotification);
    card.setBusTag ("AUX A");
    kit::renderToTestOutput (card, "cards/digital_delay_off_tagged");

    card.orderHandle.setVisible (false);
    card.setSize (300, 120); // a graph too small for the echoes
    kit::renderToTestOutput (card, "cards/digital_delay_cramped");
}
} // namespace
