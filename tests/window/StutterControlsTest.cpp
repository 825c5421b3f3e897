// The stutter controls: the latch table of presses and releases, latch off
// letting a latched pad go, pad lights from the held and running rates, and
// the link that writes the model, publishes and mirrors the running stutter
// on the card.

#include "support/FakeDrumUiHost.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/StutterControls.h"

#include <gtest/gtest.h>

#include <vector>

using zib::ui::StutterCard;
using zib::velka::Model;
using Light = StutterCard::PadLight;

namespace
{
// Each case replays its presses and releases on a fresh Model and checks after every step, so one
// wrong transition is reported where it happens and not only at the end of the sequence.
TEST (StutterControls, LatchTable)
{
    struct Step
    {
        bool press; // else release
        int pad;
        // The pad held once this step is done, with -1 for none.
        int heldAfter;
    };
    struct Case
    {
        const char* name;
        bool latch;
        std::vector<Step> steps;
    };
    // In the second-press case, pressing 3 holds it and the release leaves it held; the next press
    // of 3 gives -1, and the release after that finds nothing held and must not bring the pad
    // back.
    const Case cases[] = {
        { "latch off: press and release", false, { { true, 3, 3 }, { false, 3, -1 } } },
        { "latch off: releasing another pad does nothing", false, { { true, 3, 3 }, { true, 5, 5 }, { false, 3, 5 }, { false, 5, -1 } } },
        { "latch off: pressing the held pad again keeps it", false, { { true, 3, 3 }, { true, 3, 3 } } },
        { "latch on: a release keeps the pad", true, { { true, 3, 3 }, { false, 3, 3 } } },
        { "latch on: a second press lets go", true, { { true, 3, 3 }, { false, 3, 3 }, { true, 3, -1 }, { false, 3, -1 } } },
        { "latch on: another pad takes over", true, { { true, 3, 3 }, { true, 5, 5 }, { false, 5, 5 } } },
        { "pads beyond 0..7 clamp", false, { { true, 12, 7 }, { false, 7, -1 }, { true, -4, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model model;
        model.stutterLatch = c.latch;
        // Starts from the model's own rate, so a case that began with a release would expect that
        // rate unchanged.
        int lastPressed = model.stutterRate;
        for (const auto& step : c.steps)
        {
            if (step.press)
            {
                zib::velka::pressStutter (model, step.pad);
                // The same clamp the press is expected to apply: pad 12 counts as 7 and pad -4 as
                // 0.
                lastPressed = std::clamp (step.pad, 0, 7);
            }
            else
                zib::velka::releaseStutter (model, step.pad);
            EXPECT_EQ (model.heldRate, step.heldAfter) << (step.press ? "press " : "release ") << step.pad;
            // This holds even for the latched press that lets go: heldRate drops to -1 while
            // stutterRate stays 3.
            EXPECT_EQ (model.stutterRate, lastPressed) << "the rate follows the last press";
        }
    }
}

TEST (StutterControls, SwitchingLatchOffLetsTheLatchedPadGo)
{
    Model model;
    model.stutterLatch = true;
    zib::velka::pressStutter (model, 3);
    // The state is taken after the press, so applying it back with one field changed is an edit of
    // that field alone.
    auto state = zib::velka::stutterCardState (model);
    state.settings.mix = 0.3f;
    zib::velka::applyStutterCard (model, state);
    EXPECT_EQ (model.heldRate, 3) << "other edits keep the latched pad";
    EXPECT_FLOAT_EQ (model.stutter.mix, 0.3f);
    // The same state is used again with mix still at 0.3, which leaves the latch as the only
    // difference that can let pad 3 go.
    state.latch = false;
    zib::velka::applyStutterCard (model, state);
    EXPECT_EQ (model.heldRate, -1);
    EXPECT_FALSE (model.stutterLatch);
}

TEST (StutterControls, PadLights)
{
    Model model;
    zib::velka::pressStutter (model, 3);
    // The second argument is the running rate, -1 when nothing runs, and the third is the pad
    // asked about. Running wins over Held when both apply to a pad.
    EXPECT_EQ (zib::velka::stutterPadLight (model, -1, 3), Light::Held) << "held, not sounding yet";
    EXPECT_EQ (zib::velka::stutterPadLight (model, 3, 3), Light::Running);
    EXPECT_EQ (zib::velka::stutterPadLight (model, 3, 2), Light::Idle);
    // This lets go only because a fresh Model has its latch off; with the latch on, pad 3 would
    // stay held and the last check would not be Idle.
    zib::velka::releaseStutter (model, 3);
    EXPECT_EQ (zib::velka::stutterPadLight (model, 3, 3), Light::Running) << "lit until the run stops";
    EXPECT_EQ (zib::velka::stutterPadLight (model, -1, 3), Light::Idle);
}

// Member order matters: the link is built from the card and the host, so both are declared before
// it and outlive it, and the theme is in place before the card is constructed.
struct StutterLinkTest : ::testing::Test
{
    velka::test::ScopedTestTheme theme;
    velka::test::FakeDrumUiHost host { velka::test::FakeDrumUiHost::Parts::modelOnly };
    StutterCard card;
    zib::velka::StutterLink link { card, host };
};

TEST_F (StutterLinkTest, PressPublishesAndLightsThePad)
{
    // Goes through the card's own callback and not link.press, so the link's wiring to the card is
    // tested too.
    card.onPadPressed (5);
    EXPECT_EQ (host.modelValue.heldRate, 5);
    EXPECT_EQ (host.modelValue.stutterRate, 5);
    EXPECT_EQ (host.publications, 1);
    EXPECT_EQ (card.padLight (5), Light::Held);
    EXPECT_EQ (card.graph.rate(), zib::dsp::stutter::Rate (5));
    EXPECT_LT (card.graph.playhead(), 0.0) << "nothing runs while the host is stopped";

    card.onPadReleased (2);
    EXPECT_EQ (host.publications, 1) << "releasing another pad does nothing";
    card.onPadReleased (5);
    EXPECT_EQ (host.publications, 2);
    EXPECT_EQ (card.padLight (5), Light::Idle);
}

TEST_F (StutterLinkTest, LightsMirrorTheRunningStutter)
{
    link.press (3);
    host.runningRate = 3;
    host.sinceQ = 0.75;
    link.markStale();
    link.syncLights();
    EXPECT_FALSE (link.lightsStale());
    EXPECT_EQ (card.padLight (3), Light::Running);
    EXPECT_DOUBLE_EQ (card.graph.playhead(), 0.75);
    card.setBounds (0, 0, 900, 320);
    velka::test::renderToTestOutput (card, "window/stutter_running");

    // The lights are not marked stale again here, yet syncLights must still pick up the host's
    // change.
    host.runningRate = -1;
    link.syncLights();
    EXPECT_LT (card.graph.playhead(), 0.0);
    // Pad 3 was never released, so it may still be lit as held; the loop therefore rules out
    // Running and does not ask for Idle.
    for (int i = 0; i < StutterCard::kNumPads; ++i)
        EXPECT_NE (card.padLight (i), Light::Running);
}

TEST_F (StutterLinkTest, CardEditsReachTheModelAndShowModelCallsNoOneBack)
{
    auto state = card.state();
    state.latch = true;
    card.commit (state);
    EXPECT_TRUE (host.modelValue.stutterLatch);
    const int published = host.publications;
    EXPECT_GE (published, 1);

    // The model is changed behind the card's back. If showModel fired the card's callbacks while
    // refreshing it, the publication count would rise above the number saved before.
    host.modelValue.stutterLatch = false;
    host.modelValue.stutterRate = 6;
    link.showModel();
    EXPECT_FALSE (card.state().latch);
    EXPECT_EQ (card.graph.rate(), zib::dsp::stutter::Rate (6));
    EXPECT_EQ (host.publications, published);
}
} // namespace
