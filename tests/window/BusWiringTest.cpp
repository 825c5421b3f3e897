// The effect buses: the delay type selector, tempo-synced divisions, the
// reverb card, the send taps, and shown values that never travel back.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "window/BusWiring.h"

#include <gtest/gtest.h>

using zib::velka::BusWiring;
using zib::velka::DrumEngine;

namespace
{
// Members are built in the order of their declaration, so wiring, which is given the engine and
// the controls, comes last and is destroyed first. The tests go both ways: settings put into the
// engine are shown by a sync call, and a change to a control reaches the engine through its
// handler.
class BusWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        wiring.hook();
        auxA.setBounds (0, 0, 700, 340);
        auxB.setBounds (0, 0, 700, 340);
    }

    DrumEngine engine;
    zib::ui::BusChannel auxA { "Aux A" };
    zib::ui::BusChannel auxB { "Aux B" };
    zib::ui::SegmentedControl delayType { juce::StringArray { "Digital", "Analog" }, 0 };
    zib::ui::DigitalDelayCard digital;
    zib::ui::AnalogDelayCard analog;
    zib::ui::ReverbCard reverb;
    zib::ui::MixerWidget mixer;
    // Read through the lambda given to wiring, so a test can change the tempo after the wiring is
    // built.
    double bpm = 120.0;
    BusWiring wiring { engine, { auxA, auxB, delayType, digital, analog, reverb, mixer }, [this] { return bpm; } };
};

TEST_F (BusWiringTest, SwitchingToAnalogKeepsTheBusOnOrOff)
{
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled);
        auto s = engine.busDelay;
        s.enabled = enabled;
        s.type = 0;
        engine.setBusDelay (s);
        wiring.syncBusDelayUi();

        // The synchronous notification runs the handlers before the call returns, so the next
        // lines already see the result.
        delayType.setSelectedIndex (1, juce::sendNotificationSync);
        EXPECT_EQ (engine.busDelay.type, 1);
        EXPECT_EQ (engine.busDelay.enabled, enabled);
        EXPECT_TRUE (analog.isVisible());
        EXPECT_FALSE (digital.isVisible());
        EXPECT_EQ (analog.power.getToggleState(), enabled);
        delayType.setSelectedIndex (0, juce::sendNotificationSync);
    }
    velka::test::renderToTestOutput (auxA, "window/aux_a_digital");
}

// The bus plays no ping-pong and hides the switch: the card's echo train is
// drawn in one lane, every echo rising from the plot's bottom.
TEST_F (BusWiringTest, TheHiddenPingPongSwitchShowsWhatTheBusPlays)
{
    velka::test::ScopedTestTheme theme;
    auto s = engine.busDelay;
    s.toneHz = 16000.0f; // full tone: the bars in the plain curve colour
    engine.setBusDelay (s);
    int notified = 0;
    // Takes the place of any handler that was set before, so a notification during the sync would
    // be counted here.
    digital.onChange = [&] { ++notified; };
    wiring.syncBusDelayUi();
    EXPECT_EQ (notified, 0);
    EXPECT_FALSE (engine.busDelay.pingPong);
    EXPECT_FALSE (digital.pingPong.isVisible());
    EXPECT_FALSE (digital.pingPong.getToggleState());

    digital.setBounds (0, 0, 600, 300);
    const auto plot = digital.plotArea();
    const auto image = velka::test::render (digital);
    const float firstEcho = digital.timeHandle().x;
    // Samples six pixels above the plot's bottom at the time of the first echo: with one lane, the
    // bar starts at the bottom and so covers this point.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { firstEcho, plot.getBottom() - 6.0f }),
                                          ZIBColors::COLOR_DELAY_CURVE, 2));
    velka::test::renderToTestOutput (digital, "window/aux_a_digital_one_lane");
}

TEST_F (BusWiringTest, SyncedDivisionIsShownAsTheDivision)
{
    bpm = 90.0;
    digital.setSync (true, juce::dontSendNotification);
    digital.time.setValue (4.0, juce::dontSendNotification);
    // Both controls were set silently, so this one call hands them to the wiring together, as a
    // single change.
    digital.onChange();
    EXPECT_TRUE (wiring.delaySync);
    EXPECT_EQ (wiring.delayDivision, 4);
    EXPECT_DOUBLE_EQ (wiring.delayTempoSeen, 90.0);
    // At 90 bpm a beat lasts 60 / 90 s, so three quarters of it are 0.5 s.
    EXPECT_NEAR (engine.busDelay.timeSec, 0.75 * 60.0 / 90.0, 1e-4); // 3/4 of a beat

    digital.time.setValue (1000.0, juce::dontSendNotification); // scribble over the shown value
    wiring.syncBusDelayUi();
    EXPECT_DOUBLE_EQ (digital.time.value(), 4.0);
}

TEST_F (BusWiringTest, ShowingTheBusesWritesNothingBack)
{
    zib::dsp::BusReverbSettings r;
    r.size = 0.3f;
    r.decaySec = 99.0f; // beyond the knob: shown limited, kept as it is
    engine.setBusReverb (r);
    wiring.syncBusReverbUi();
    EXPECT_FLOAT_EQ (engine.busReverb.decaySec, 99.0f);
    // The knob counts in percent: a size of 0.3 shows as 30, and turning it to 60 below writes
    // 0.6.
    EXPECT_NEAR (reverb.size.value(), 30.0, 1e-3);
    EXPECT_FALSE (reverb.mix.isVisible());
    velka::test::renderToTestOutput (auxB, "window/aux_b_reverb");

    reverb.size.setValue (60.0, juce::dontSendNotification);
    reverb.onChange();
    EXPECT_NEAR (engine.busReverb.size, 0.6f, 1e-4f);
}

TEST_F (BusWiringTest, SendTapsFollowTheStripsAndCaptionTheMixer)
{
    EXPECT_EQ (mixer.sendCaption (0), "Post Fader");
    // Aux B is send 1 and Aux A is send 0, so the change must reach one flag and one caption and
    // leave the other pair as it was.
    auxB.onPreFaderChanged (true);
    EXPECT_TRUE (engine.sendPreFader[1]);
    EXPECT_FALSE (engine.sendPreFader[0]);
    EXPECT_EQ (mixer.sendCaption (1), "Pre Fader");
    EXPECT_EQ (mixer.sendCaption (0), "Post Fader");
}
} // namespace
