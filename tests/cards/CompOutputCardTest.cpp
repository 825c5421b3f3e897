// The output card: the limiting indicator's threshold, meters and histories
// that follow the compressor's own readings, the scope, and an animation
// timer that runs only while the card is on screen.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/CompOutputCard.h"

#include "dsp/MasterCompressor.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using zib::ui::CompOutputCard;

namespace
{
// The compressor's readings after a sine through its default chain.
zib::dsp::ZibComp::Readings readingsForSine (float amplitude)
{
    auto comp = std::make_unique<zib::dsp::ZibComp>();
    comp->prepare (48000.0f);
    comp->reset();
    std::vector<float> left (256), right (256);
    // 200 blocks of 256 samples make 51,200 samples, a little over a second at 48 kHz, so the
    // readings come from the end of a long steady tone and not from its onset.
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 256; ++i)
        {
            // Time runs on from the absolute sample index, so the phase continues across blocks. A
            // 200 Hz cycle is 240 samples, so restarting at each 256-sample block would put a jump
            // at every boundary.
            const double t = double (block * 256 + i) / 48000.0;
            left[size_t (i)] = right[size_t (i)] = amplitude * float (std::sin (2.0 * std::numbers::pi * 200.0 * t));
        }
        comp->process (left.data(), right.data(), 256);
    }
    return comp->readings();
}
} // namespace

TEST (OutputCard, LimitingLightsWithinSixTenthsOfADecibelOfTheCeiling)
{
    CompOutputCard card;
    struct Case { double ceiling; float peak; bool limiting; };
    // With the ceiling at -0.3 dB the light must come on at -0.8 and stay off at -0.95; at -6 dB
    // it is on at -6.5 and off at -7. One card serves all the cases, so the light also has to go
    // out again after a limiting one.
    const Case cases[] = {
        { -0.3, -0.8f, true },  { -0.3, -1.0f, false }, { -0.3, -0.95f, false },
        { -0.3, 0.0f, true },   { -6.0, -6.5f, true },  { -6.0, -7.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.peak) + " at " + juce::String (c.ceiling));
        card.ceiling.setValue (c.ceiling, juce::dontSendNotification);
        card.setLevels (-20.0f, -20.0f, c.peak);
        EXPECT_EQ (card.limiting(), c.limiting);
    }
}

TEST (OutputCard, MetersFollowTheCompressorsReadings)
{
    const auto loud = readingsForSine (1.0f);
    // A tenth of full scale is a peak of -20 dB, far below the ceiling.
    const auto quiet = readingsForSine (0.1f);

    CompOutputCard card;
    card.setLevels (loud.inputLevelDb, loud.outputLevelDb, loud.outputPeakDb);
    EXPECT_TRUE (card.limiting()); // a full-scale sine runs into the -0.3 dB ceiling
    card.advance (0.3);            // one time constant
    // The display starts at -60 dB and covers 1 - 1/e, about 63%, of the gap in one time constant.
    // A reading of -10 dB would show as about -28.4 dB.
    EXPECT_NEAR (card.displayedInput(), -60.0f + (loud.inputLevelDb + 60.0f) * (1.0f - std::exp (-1.0f)), 1e-3f);
    // Five more seconds are over 16 time constants, which leaves an error far below the tolerance.
    card.advance (5.0);
    EXPECT_NEAR (card.displayedInput(), loud.inputLevelDb, 1e-3f);
    EXPECT_NEAR (card.displayedOutput(), loud.outputLevelDb, 1e-3f);
    // The last index is the newest entry, and it holds the smoothed level that the meter shows,
    // not the raw reading.
    EXPECT_FLOAT_EQ (card.outputHistoryAt (CompOutputCard::kHistoryLength - 1), card.displayedOutput());

    card.setLevels (quiet.inputLevelDb, quiet.outputLevelDb, quiet.outputPeakDb);
    // The light follows the peak as soon as the levels are set, with no step of the animation in
    // between.
    EXPECT_FALSE (card.limiting());
    card.advance (5.0);
    EXPECT_NEAR (card.displayedOutput(), quiet.outputLevelDb, 1e-3f);
    // About -23 dB RMS for a -20 dB peak sine.
    EXPECT_NEAR (card.displayedOutput(), -23.0f, 0.5f);
    velka::test::renderToTestOutput (card, "cards/comp_output_engine_levels");

    // A missing reading keeps the last one.
    card.setLevels (std::nanf (""), quiet.outputLevelDb, quiet.outputPeakDb);
    // Each smoothed value is built from the one before, so a NaN let in once would stay in the
    // display for good.
    card.advance (1.0);
    EXPECT_TRUE (std::isfinite (card.displayedInput()));
}

TEST (OutputCard, HistoryHoldsEightSecondsOfTicksOldestFirst)
{
    CompOutputCard card;
    EXPECT_FLOAT_EQ (card.inputHistoryAt (0), -60.0f);
    card.setLevels (-10.0f, -10.0f, -10.0f);
    // However long the step, one call adds one history entry, so the entry before the newest still
    // holds the initial -60.
    card.advance (100.0); // settles in one step
    EXPECT_FLOAT_EQ (card.outputHistoryAt (CompOutputCard::kHistoryLength - 1), -10.0f);
    EXPECT_FLOAT_EQ (card.outputHistoryAt (CompOutputCard::kHistoryLength - 2), -60.0f);
    // Each tick moves the entries one place towards index 0, so this many bring the first -10 from
    // the last index to the front.
    for (int tick = 0; tick < CompOutputCard::kHistoryLength - 1; ++tick)
        card.advance (1.0 / 60.0);
    EXPECT_FLOAT_EQ (card.outputHistoryAt (0), -10.0f); // the first -10 is now the oldest
}

TEST (OutputCard, LevelFractionMapsMinus48To0)
{
    struct Case { float db, share; };
    // The scale is linear in decibels, (dB + 48) / 48, and clamped at both ends: -12 dB gives 36 /
    // 48 = 0.75, and 6 dB stays at 1.
    for (const Case c : { Case { -90.0f, 0.0f }, Case { -48.0f, 0.0f }, Case { -24.0f, 0.5f }, Case { -12.0f, 0.75f },
                          Case { 0.0f, 1.0f }, Case { 6.0f, 1.0f } })
    {
        SCOPED_TRACE (c.db);
        EXPECT_FLOAT_EQ (CompOutputCard::levelFraction (c.db), c.share);
    }
}

TEST (OutputCard, ScopeTakesTheLatestSamples)
{
    CompOutputCard card;
    std::vector<float> samples (300, 0.5f);
    card.setScope (samples.data(), 300);
    EXPECT_EQ (card.scopePointCount(), 192);
    card.setScope (samples.data(), 0);
    EXPECT_EQ (card.scopePointCount(), 0);
}

TEST (OutputCard, TimerRunsOnlyWhileTheCardIsShowing)
{
    juce::Component window;
    CompOutputCard card;
    window.setSize (500, 500);
    window.addAndMakeVisible (card);
    // The card's visible flag is set, but its window is not on the desktop yet, so it does not
    // count as showing.
    EXPECT_FALSE (card.isTimerRunning());
    {
        velka::test::ScopedDesktopPeer peer (window);
        EXPECT_TRUE (card.isTimerRunning());
        card.setLevels (-12.0f, -12.0f, -6.0f);
        // Timer callbacks need the message loop to run. Passing -59 from the -60 start shows that
        // a tick has moved the display.
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return card.displayedOutput() > -59.0f; }));
        // Only the parent is hidden here, so the card must react to a change in its ancestor, not
        // in its own flag.
        window.setVisible (false);
        EXPECT_FALSE (card.isTimerRunning());
        window.setVisible (true);
        // The window is visible again, so only the animation switch can account for the stopped
        // timer.
        card.setAnimated (false);
        EXPECT_FALSE (card.isTimerRunning());
    }
}

TEST (OutputCard, HiddenWidthLeavesTwoKnobsInTheRow)
{
    CompOutputCard card;
    card.width.setVisible (false); // as the window does before laying the card out
    card.setSize (480, 420);
    // 452 px in two slots of 226: each 72-px knob centred in its slot.
    EXPECT_EQ (card.output.getX(), 14 + (226 - 72) / 2);
    // The card's 480 px less 14 px at each side leave 452, which puts the output knob at x = 91
    // and this one at x = 317.
    EXPECT_EQ (card.ceiling.getX(), 14 + 226 + (226 - 72) / 2);
}

TEST (OutputCard, RendersItsStates)
{
    velka::test::ScopedTestTheme theme;
    CompOutputCard card;
    velka::test::renderToTestOutput (card, "cards/comp_output_idle");

    // Full view, 440 x 420: the Limit light spans (260, 268) to (332, 291).
    const juce::Point<float> limitLight (266.0f, 272.0f);
    EXPECT_EQ (velka::test::sampleAt (card, limitLight), ZIBColors::COLOR_SURFACE);

    std::vector<float> scope (1024);
    // The sine peaks at 1.1, so the scope also has to draw samples beyond full scale.
    for (size_t i = 0; i < scope.size(); ++i)
        scope[i] = 1.1f * float (std::sin (2.0 * std::numbers::pi * 4.0 * double (i) / 1024.0));
    card.setScope (scope.data(), int (scope.size()));
    card.autoGain.setToggleState (true, juce::dontSendNotification);
    // One tick per history entry replaces all the initial -60 values, so the graphs are drawn
    // full.
    for (int tick = 0; tick < CompOutputCard::kHistoryLength; ++tick)
    {
        const float wobble = float (std::sin (tick * 0.04));
        card.setLevels (-18.0f + 6.0f * wobble, -10.0f + 4.0f * wobble, -0.4f);
        card.advance (1.0 / 60.0);
    }
    EXPECT_EQ (velka::test::sampleAt (card, limitLight), ZIBColors::COLOR_ACCENT_ALERT);
    velka::test::renderToTestOutput (card, "cards/comp_output_limiting");

    card.setLevels (-120.0f, -120.0f, -120.0f);
    card.advance (100.0);
    velka::test::renderToTestOutput (card, "cards/comp_output_silent"); // both meters read -inf

    card.setLevels (-18.0f, -9.0f, -0.2f);
    // One second is over three time constants, enough to bring the meters most of the way back
    // from silence before the compact view is drawn.
    card.advance (1.0);
    card.setSize (440, 260); // inner height 68: the compact view
    velka::test::renderToTestOutput (card, "cards/comp_output_compact");

    card.width.setVisible (false);
    card.setSize (440, 420);
    velka::test::renderToTestOutput (card, "cards/comp_output_no_width");

    card.setSize (200, 420); // inner width under 160: only the frame
    velka::test::renderToTestOutput (card, "cards/comp_output_frame_only");
}

TEST (OutputCard, AnUndefinedStepLeavesTheDisplayFinite)
{
    CompOutputCard card;
    card.setLevels (-6.0f, -6.0f, -3.0f);
    card.advance (std::nan (""));
    // A negative step put into the exponential would push the display away from its target: -5 s
    // would multiply the gap by e to the 16.7. Both bad steps must leave the meters at -60
    // although -6 is waiting.
    card.advance (-5.0);
    EXPECT_FLOAT_EQ (card.displayedInput(), -60.0f);
    EXPECT_FLOAT_EQ (card.displayedOutput(), -60.0f);
}

TEST (OutputCard, EverySizeLaysOutWithoutNegativeSizes)
{
    CompOutputCard card;
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 30), juce::Point<int> (183, 200),
                             juce::Point<int> (440, 232), juce::Point<int> (440, 300), juce::Point<int> (1000, 800) })
    {
        SCOPED_TRACE (size.toString());
        card.setSize (size.x, size.y);
        for (auto* child : card.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // A card of zero width still renders to an image one pixel wide, hence the lower bound of
        // 1.
        EXPECT_EQ (velka::test::render (card).getWidth(), std::max (size.x, 1));
    }
}
