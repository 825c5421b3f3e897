// The reverb card: its compact layout, the room text, edits in each view,
// the Room animation on the card's swappable clock, the analysis it computes
// at once or on its worker, and its views at 1x and 2x.

#include "support/WidgetTestKit.h"
#include "ui/cards/ReverbCard.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
namespace kit = velka::test;
using zib::ui::ReverbCard;
using View = ReverbCard::View;

struct ReverbFixture : ::testing::Test
{
    kit::ScopedTestTheme theme;
    ReverbCard card;
    double nowMs = 10000.0;
    int changes = 0;

    ReverbFixture()
    {
        card.setClock ([this] { return nowMs; });
        card.onChange = [this] { ++changes; };
    }
};

TEST_F (ReverbFixture, CompactBelowAnInnerWidthOf480)
{
    card.setSize (507, 336);
    EXPECT_TRUE (card.size.isMini());
    // Two rows of three, 42 px apart.
    EXPECT_EQ (card.size.getY(), card.decay.getY());
    EXPECT_EQ (card.damping.getY(), card.size.getY() + 42);
    EXPECT_EQ (card.damping.getX(), card.size.getX());
    EXPECT_EQ (card.size.getHeight(), 34);

    card.setSize (508, 336);
    EXPECT_FALSE (card.size.isMini());
    EXPECT_EQ (card.damping.getY(), card.size.getY()); // one row
    EXPECT_LT (card.size.getX(), card.decay.getX());
    EXPECT_LT (card.lowCut.getX(), card.mix.getX());
    EXPECT_FALSE (card.viewControl.isCollapsed());

    // A header too narrow for the three labels folds them into a drop-down
    // at its right end.
    card.setSize (300, 336);
    EXPECT_TRUE (card.viewControl.isCollapsed());
    EXPECT_EQ (card.viewControl.getRight(), 300 - 14);
    EXPECT_GE (card.viewControl.getX(), card.power.getRight());
}

TEST_F (ReverbFixture, HeaderMakesRoomForTheOrderHandle)
{
    EXPECT_EQ (card.power.getX(), 14 + 34 + 10);
    EXPECT_EQ (card.orderHandle.getBounds(), juce::Rectangle<int> (14, 18, 34, 22));
    card.orderHandle.setVisible (false); // the card lays itself out again
    EXPECT_EQ (card.power.getX(), 14);
    EXPECT_EQ (card.viewControl.getRight(), 820 - 14);
}

TEST_F (ReverbFixture, BloomLabelsThePreDelayFromFortyMilliseconds)
{
    card.setView (View::Bloom, juce::dontSendNotification);
    const auto plot = card.plotArea();
    const juce::Rectangle<float> label (plot.getX() + 2, plot.getY(), 90, 12);
    card.preDelay.setValue (39, juce::dontSendNotification);
    const int without = kit::countPixels (kit::render (card), ZIBColors::COLOR_TEXT_DIM, label, 1.0f, 2);
    card.preDelay.setValue (40, juce::dontSendNotification);
    const int with = kit::countPixels (kit::render (card), ZIBColors::COLOR_TEXT_DIM, label, 1.0f, 2);
    EXPECT_EQ (without, 0);
    EXPECT_GT (with, 5);
}

TEST_F (ReverbFixture, BloomCoversTheWholeDecayRange)
{
    using namespace ZIBColors;
    card.setView (View::Bloom, juce::dontSendNotification);
    card.preDelay.setValue (250, juce::dontSendNotification);
    const auto plot = card.plotArea();
    for (const double decay : { 11.0, 14.0, 17.0, 20.0 })
    {
        SCOPED_TRACE (decay);
        card.decay.setValue (decay, juce::dontSendNotification);
        // The handle's circle (14 px) lies wholly on the plot, outlined in the text colour.
        const auto handle = card.decayHandle();
        EXPECT_LE (handle.x + 7.0f, plot.getRight());
        const auto image = kit::render (card);
        EXPECT_GT (kit::countPixels (image, COLOR_TEXT, juce::Rectangle<float> (18, 18).withCentre (handle), 1.0f, 8), 20);
    }
    kit::renderToTestOutput (card, "cards/reverb_bloom_longest");

    // On the span of a 20-s decay a drag reaches any decay, up to the knob's end.
    kit::drag (card, card.decayHandle(), { card.xForSeconds (18.25f), plot.getCentreY() });
    EXPECT_NEAR (card.decay.value(), 18.0, 0.05);
    card.decay.setValue (20, juce::dontSendNotification);
    kit::drag (card, card.decayHandle(), { plot.getRight() + 40.0f, plot.getCentreY() });
    EXPECT_DOUBLE_EQ (card.decay.value(), 20.0);
}

TEST_F (ReverbFixture, BloomPreDelayLabelStaysClearOfTheEnvelope)
{
    card.setView (View::Bloom, juce::dontSendNotification);
    card.preDelay.setValue (60, juce::dontSendNotification);
    const auto plot = card.plotArea();
    const auto text = juce::String ("Pre ") + card.preDelay.valueText();
    const juce::Rectangle<float> label (plot.getX() + 2, plot.getY(), zib::ui::controls::textWidth (getDefaultFont (10.0f), text), 12);
    const auto image = kit::render (card);
    // The label is there, and the envelope's outline (text colour) does not run through it.
    EXPECT_GT (kit::countPixels (image, ZIBColors::COLOR_TEXT_DIM, label, 1.0f, 2), 5);
    EXPECT_EQ (kit::countPixels (image, ZIBColors::COLOR_TEXT, label, 1.0f, 24), 0);
    // The outline itself is drawn just right of the label.
    EXPECT_GT (kit::countPixels (image, ZIBColors::COLOR_TEXT, label.withX (label.getRight() + 4).withWidth (40), 1.0f, 24), 0);
}

TEST_F (ReverbFixture, RoomTextRoundsItsWholeMetres)
{
    struct Case
    {
        double size;
        const char* text;
    };
    // 37 %: 8.55 x 5.7 m, which JUCE's String (double, 0) would print unrounded.
    const Case cases[] = { { 60, "12 x 8 x 4.5 m" }, { 100, "18 x 12 x 5.5 m" }, { 0, "3 x 2 x 2.2 m" }, { 37, "9 x 6 x 3.8 m" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        card.size.setValue (c.size, juce::dontSendNotification);
        EXPECT_EQ (card.roomText(), c.text);
    }
}

TEST_F (ReverbFixture, DecayTextAndGraphSpan)
{
    EXPECT_EQ (card.decay.valueText(), "2.5 s");
    EXPECT_FLOAT_EQ (card.graphSeconds(), 3.145f);
    card.decay.setValue (12.4, juce::dontSendNotification);
    EXPECT_EQ (card.decay.valueText(), "12 s");
    card.decay.setValue (20, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.graphSeconds(), 25.02f); // 1.25 x 20 s + 20 ms
    card.decay.setValue (0.3, juce::dontSendNotification);
    card.preDelay.setValue (0, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.graphSeconds(), 1.5f);
    EXPECT_EQ (changes, 0);
}

TEST_F (ReverbFixture, DraggingInEachView)
{
    const auto plot = card.plotArea();
    const auto middle = plot.getCentre();

    // Waterfall: the decay doubles per 150 px to the right, relative to the press.
    kit::drag (card, middle, middle.translated (150, 0));
    EXPECT_NEAR (card.decay.value(), 5.0, 1e-9);
    card.decay.setValue (2.5, juce::dontSendNotification);
    kit::drag (card, middle, middle.translated (-300, 0));
    EXPECT_NEAR (card.decay.value(), 0.625, 1e-9);
    kit::drag (card, middle, middle.translated (-1000, 0));
    EXPECT_DOUBLE_EQ (card.decay.value(), 0.3);
    EXPECT_GT (changes, 0);

    // Bloom: the handle follows the pointer on the span frozen at the press.
    card.setView (View::Bloom, juce::dontSendNotification);
    card.decay.setValue (2.5, juce::dontSendNotification);
    const float x = card.xForSeconds (1.02f);
    kit::drag (card, middle, { x, middle.y });
    EXPECT_NEAR (card.decay.value(), 1.0, 1e-4);

    // Room: the margins are Size 0 and 100.
    card.setView (View::Room, juce::dontSendNotification);
    kit::click (card, { plot.getX(), middle.y });
    EXPECT_DOUBLE_EQ (card.size.value(), 0.0);
    kit::click (card, { plot.getRight(), middle.y });
    EXPECT_DOUBLE_EQ (card.size.value(), 100.0);
}

TEST_F (ReverbFixture, ANarrowPlotMapsNoPointerToNaN)
{
    card.setSize (40, 336); // a plot 12 px wide: no axis
    for (auto view : { View::Bloom, View::Room })
    {
        card.setView (view, juce::dontSendNotification);
        kit::drag (card, { 20, 100 }, { 30, 110 });
        EXPECT_DOUBLE_EQ (card.decay.value(), 2.5);
        EXPECT_DOUBLE_EQ (card.size.value(), 60.0);
    }
}

TEST_F (ReverbFixture, ViewsAndTheirCallbacks)
{
    card.viewControl.setSelectedIndex (-1, juce::dontSendNotification);
    EXPECT_EQ (card.view(), View::Waterfall);
    card.setView (View::Room, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1); // the owner re-reads unchanged settings
    card.power.triggerClick();
    kit::pump (10);
    EXPECT_FALSE (card.power.getToggleState());
    EXPECT_EQ (changes, 2);
}

TEST_F (ReverbFixture, RoomAnimatesOnlyWhileShownAndCyclesWithTheDecay)
{
    card.setView (View::Room, juce::dontSendNotification);
    EXPECT_FALSE (card.isTimerRunning()); // not showing

    kit::ScopedDesktopPeer peer (card);
    card.setView (View::Room, juce::dontSendNotification);
    EXPECT_TRUE (card.isTimerRunning());

    struct Case
    {
        double decay, cycle;
    };
    for (const auto& c : { Case { 1.0, 2.2 }, Case { 4.0, 4.8 }, Case { 10.0, 6.0 } })
    {
        SCOPED_TRACE (c.decay);
        card.decay.setValue (c.decay, juce::dontSendNotification);
        card.setView (View::Room, juce::dontSendNotification); // restarts the clock
        double expected = card.roomPhaseSeconds();
        for (int tick = 0; tick < 200; ++tick)
        {
            nowMs += 50.0;
            card.timerCallback();
            expected = std::fmod (expected + 0.05, c.cycle);
            ASSERT_NEAR (card.roomPhaseSeconds(), expected, 1e-9);
        }
    }
    // Waves start after the pre-delay (0.16 s at 20 ms); half a second into a
    // cycle the first rings spread from the source.
    const auto tickUntil = [&] (double low, double high) {
        for (int tick = 0; tick < 400 && (card.roomPhaseSeconds() < low || card.roomPhaseSeconds() > high); ++tick)
        {
            nowMs += 20.0;
            card.timerCallback();
        }
    };
    const auto wavePixels = [&] {
        return kit::countPixels (kit::render (card), ZIBColors::COLOR_REVERB_CURVE, card.plotArea(), 1.0f, 60);
    };
    tickUntil (0.0, 0.1);
    const int still = wavePixels();
    tickUntil (0.45, 0.55);
    EXPECT_GT (wavePixels(), still + 50);
    kit::renderToTestOutput (card, "cards/reverb_room_waves");

    // A long stall advances the waves by at most 0.1 s.
    const double before = card.roomPhaseSeconds();
    nowMs += 5000.0;
    card.timerCallback();
    EXPECT_NEAR (std::fmod (card.roomPhaseSeconds() - before + 6.0, 6.0), 0.1, 1e-9);

    card.setView (View::Bloom, juce::sendNotificationSync);
    EXPECT_FALSE (card.isTimerRunning());
    card.setView (View::Room, juce::dontSendNotification);
    card.setVisible (false);
    EXPECT_FALSE (card.isTimerRunning());
}

TEST_F (ReverbFixture, AHiddenCardComputesOnlyWhenAsked)
{
    EXPECT_FALSE (card.analysisReady());
    kit::render (card); // not showing: the first paint computes at once
    EXPECT_TRUE (card.analysisReady());
    EXPECT_TRUE (card.analysisFresh());
    EXPECT_FLOAT_EQ (card.analysedSpan(), 3.145f);

    card.decay.setValue (6.0, juce::sendNotificationSync);
    EXPECT_FALSE (card.analysisFresh());
    // The tail is read from a fresh analysis, computed on the spot.
    const float early = card.tailDb (0.2f);
    const float late = card.tailDb (7.0f);
    EXPECT_TRUE (card.analysisFresh());
    EXPECT_FLOAT_EQ (card.analysedSpan(), 7.52f);
    EXPECT_GT (early, late);
    EXPECT_EQ ((int) card.waterfall().size(), ReverbCard::waterfallSlices());
    EXPECT_NEAR (ReverbCard::waterfallSliceSeconds (23), 20.0f, 1e-4f);
}

TEST_F (ReverbFixture, AShowingCardAnalysesOnItsWorker)
{
    kit::ScopedDesktopPeer peer (card);
    kit::render (card); // the first analysis is computed at once
    ASSERT_TRUE (card.analysisFresh());

    card.size.setValue (30, juce::sendNotificationSync);
    kit::render (card);
    EXPECT_TRUE (card.analysisPending());
    EXPECT_FALSE (card.analysisFresh());
    kit::render (card); // the same request is not queued twice
    EXPECT_TRUE (card.analysisPending());

    // An edit while the job runs: that result is applied, the cache stays
    // stale and a later paint asks for the latest settings.
    card.size.setValue (31, juce::sendNotificationSync);
    bool fresh = false;
    for (int round = 0; round < 20 && ! fresh; ++round)
    {
        kit::render (card);
        fresh = kit::pumpUntil ([&] { return card.analysisFresh(); }, 2000);
    }
    EXPECT_TRUE (fresh);
    EXPECT_FALSE (card.analysisPending());
}

TEST (ReverbCardLifetime, DestroyedMidAnalysisWaitsAndDropsTheResult)
{
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        auto card = std::make_unique<ReverbCard>();
        {
            kit::ScopedDesktopPeer peer (*card);
            kit::render (*card);
            card->decay.setValue (20.0, juce::sendNotificationSync);
            card->preDelay.setValue (250.0, juce::sendNotificationSync);
            kit::render (*card); // hands a 20-s render to the worker
            ASSERT_TRUE (card->analysisPending());
            juce::Thread::sleep (round * 4);
        }
        card.reset();    // joins the worker mid-computation
        kit::pump (100); // a posted result finds no card
    }
}

TEST_F (ReverbFixture, DrawsEveryView)
{
    using namespace ZIBColors;
    kit::renderToTestOutput (card, "cards/reverb_waterfall");

    card.setView (View::Bloom, juce::dontSendNotification);
    card.preDelay.setValue (60, juce::dontSendNotification);
    auto image = kit::render (card);
    // The decay handle's circle is outlined in the text colour.
    const auto handle = card.decayHandle();
    EXPECT_GT (kit::countPixels (image, COLOR_TEXT, juce::Rectangle<float> (18, 18).withCentre (handle), 1.0f, 8), 0);
    kit::renderToTestOutput (card, "cards/reverb_bloom");

    card.decay.setValue (20, juce::dontSendNotification); // the handle near the right edge
    card.setModulationTag ("LFO");
    kit::renderToTestOutput (card, "cards/reverb_bloom_long_tagged");

    card.setView (View::Room, juce::dontSendNotification);
    card.decay.setValue (2.5, juce::dontSendNotification);
    image = kit::render (card);
    EXPECT_GT (kit::countPixels (image, COLOR_REVERB_CURVE, card.plotArea(), 1.0f, 4), 0); // the source
    kit::renderToTestOutput (card, "cards/reverb_room");

    card.power.setToggleState (false, juce::dontSendNotification);
    card.setBusTag ("AUX B");
    image = kit::render (card);
    EXPECT_EQ (kit::countPixels (image, COLOR_REVERB_CURVE, card.plotArea(), 1.0f, 0), 0); // all dimmed
    kit::renderToTestOutput (card, "cards/reverb_room_off_tagged");

    card.power.setToggleState (true, juce::dontSendNotification);
    card.setView (View::Waterfall, juce::dontSendNotification);
    card.orderHandle.setVisible (false);
    card.setSize (507, 300);
    kit::renderToTestOutput (card, "cards/reverb_compact");

    card.setSize (507, 100); // a plot under 40 px: background and border only
    kit::renderToTestOutput (card, "cards/reverb_cramped");
}
} // namespace

// The Waterfall and Bloom plots are kept as an image between paints: every
// later change shows exactly as on a card drawn for the first time, even one
// made without notification.
TEST_F (ReverbFixture, APlotKeptBetweenPaintsFollowsEveryChange)
{
    const auto edits = std::vector<std::function<void (ReverbCard&)>> {
        [] (ReverbCard& c) { c.decay.setValue (7.0, juce::dontSendNotification); },
        [] (ReverbCard& c) { c.preDelay.setValue (80.0, juce::dontSendNotification); },
        [] (ReverbCard& c) { c.size.setValue (20.0, juce::dontSendNotification); },
        [] (ReverbCard& c) { c.power.setToggleState (false, juce::dontSendNotification); },
        [] (ReverbCard& c) { c.setSize (700, 300); },
    };
    for (const auto view : { View::Waterfall, View::Bloom })
    {
        SCOPED_TRACE ((int) view);
        ReverbCard shown;
        shown.setView (view, juce::dontSendNotification);
        auto last = kit::render (shown, 2.0f);
        for (std::size_t done = 1; done <= edits.size(); ++done)
        {
            SCOPED_TRACE (done);
            edits[done - 1] (shown);
            const auto now = kit::render (shown, 2.0f);
            ReverbCard fresh;
            fresh.setView (view, juce::dontSendNotification);
            for (std::size_t e = 0; e < done; ++e)
                edits[e] (fresh);
            EXPECT_GT (kit::differingPixels (now, last), 0);
            EXPECT_EQ (kit::differingPixels (now, kit::render (fresh, 2.0f)), 0);
            last = now;
        }
    }
}
