// The multiband card: split and mono clamps, drags on the graph, the gain
// reduction while off, the compact layout's band selection and the live
// spectrum fed the way the window feeds it.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/CompMultibandCard.h"

#include <gtest/gtest.h>

#include "ui/theme/ZibDesign.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

using zib::ui::CompMultibandCard;

namespace
{
void dragOn (CompMultibandCard& card, juce::Point<float> from, juce::Point<float> to)
{
    velka::test::drag (card, from, to);
}

struct MultibandCardTest : ::testing::Test
{
    velka::test::ScopedTestTheme theme;
    CompMultibandCard card;
    int changes = 0;

    void SetUp() override
    {
        card.setSize (900, 480);
        card.onChange = [this] { ++changes; };
    }

    float plotMiddleY() const { return card.plot().toFloat().getCentreY(); }
};
} // namespace

TEST_F (MultibandCardTest, SetSplitsClampsAndKeepsTheHighSplitAboveTheLowOne)
{
    struct Case { float low, high, storedLow, storedHigh; };
    const Case cases[] = {
        { 5000.0f, 6000.0f, 5000.0f, 8000.0f },   // high pushed to 1.6 x low
        { 10000.0f, 11000.0f, 7500.0f, 12000.0f }, // low pinned, high pinned
        { 10.0f, 50.0f, 60.0f, 96.0f },
        { 200.0f, 20000.0f, 200.0f, 12000.0f },
        { 300.0f, 1000.0f, 300.0f, 1000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + " / " + juce::String (c.high));
        card.setSplits (c.low, c.high, juce::dontSendNotification);
        EXPECT_FLOAT_EQ (card.lowSplit, c.storedLow);
        EXPECT_FLOAT_EQ (card.highSplit, c.storedHigh);
    }
    EXPECT_EQ (changes, 0);

    card.setSplits (400.0f, 4000.0f, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    card.setSplits (400.0f, 4000.0f, juce::sendNotificationSync); // unchanged: no call
    EXPECT_EQ (changes, 1);
    card.setSplits (std::nanf (""), 5000.0f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (card.lowSplit, 400.0f);
    EXPECT_FLOAT_EQ (card.highSplit, 5000.0f);
}

TEST_F (MultibandCardTest, MonoFrequencyStaysInItsRange)
{
    card.setMonoFrequency (10.0f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.monoFrequency, 40.0f);
    card.setMonoFrequency (1000.0f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (card.monoFrequency, 300.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (MultibandCardTest, DraggingASplitPinsItAndPushesTheOther)
{
    const float y = plotMiddleY();
    dragOn (card, { card.xForFrequency (card.lowSplit), y }, { card.xForFrequency (9000.0f), y });
    EXPECT_FLOAT_EQ (card.lowSplit, 7500.0f);
    EXPECT_FLOAT_EQ (card.highSplit, 12000.0f);
    EXPECT_GE (changes, 1);

    card.setSplits (150.0f, 2500.0f, juce::dontSendNotification);
    dragOn (card, { card.xForFrequency (150.0f), y }, { card.xForFrequency (2000.0f), y });
    EXPECT_NEAR (card.lowSplit, 2000.0f, 2000.0f * 0.01f);
    EXPECT_NEAR (card.highSplit, 1.6f * card.lowSplit, 1e-2f); // pushed from 2500 to about 3200

    // A drag that starts away from every handle moves nothing.
    const float low = card.lowSplit, high = card.highSplit;
    dragOn (card, { card.plot().toFloat().getRight() + 40.0f, y }, { card.xForFrequency (100.0f), y });
    EXPECT_FLOAT_EQ (card.lowSplit, low);
    EXPECT_FLOAT_EQ (card.highSplit, high);
    velka::test::renderToTestOutput (card, "cards/comp_multiband_splits_dragged");
}

TEST_F (MultibandCardTest, ThresholdDragIsHeldToMinus40To0)
{
    const auto p = card.plot().toFloat();
    const float x = card.xForFrequency (600.0f); // in the mid band
    const float y = card.yForThreshold (float (card.thresholdKnob (1).value()));
    ASSERT_EQ (card.dragAt ({ x, y }), CompMultibandCard::dragThreshold);

    dragOn (card, { x, y }, { x, p.getBottom() + 50.0f });
    EXPECT_DOUBLE_EQ (card.thresholdKnob (1).value(), -40.0);
    const int afterFirst = changes;
    EXPECT_GE (afterFirst, 1);

    dragOn (card, { x, card.yForThreshold (-40.0f) }, { x, p.getY() - 30.0f });
    EXPECT_DOUBLE_EQ (card.thresholdKnob (1).value(), 0.0);
    EXPECT_GT (changes, afterFirst);
    // The other bands did not move.
    EXPECT_DOUBLE_EQ (card.thresholdKnob (0).value(), -18.0);
    EXPECT_DOUBLE_EQ (card.thresholdKnob (2).value(), -18.0);
    velka::test::renderToTestOutput (card, "cards/comp_multiband_threshold_dragged");
}

TEST_F (MultibandCardTest, GainReductionReadsZeroWhileOff)
{
    card.setGainReduction (0, 6.0f);
    card.setGainReduction (1, -3.0f); // a reduction is never negative
    card.setGainReduction (7, 9.0f);  // ignored
    EXPECT_FLOAT_EQ (card.gainReduction (0), 6.0f);
    EXPECT_FLOAT_EQ (card.gainReduction (1), 0.0f);
    EXPECT_FLOAT_EQ (card.gainReduction (7), 0.0f);

    card.power.setToggleState (false, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.gainReduction (0), 0.0f);
    card.power.setToggleState (true, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.gainReduction (0), 6.0f);
}

TEST_F (MultibandCardTest, ShortCardShowsOneBandAndAPressSelectsTheBandUnderIt)
{
    EXPECT_FALSE (card.bandSelector.isVisible());
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE (card.gainKnob (b).isVisible());

    card.setSize (900, 300);
    EXPECT_TRUE (card.bandSelector.isVisible());
    EXPECT_TRUE (card.gainKnob (0).isVisible());
    EXPECT_FALSE (card.gainKnob (1).isVisible());
    EXPECT_FALSE (card.soloChip (2).isVisible());

    const auto p = card.plot().toFloat();
    velka::test::click (card, { card.xForFrequency (8000.0f), p.getY() + 4.0f });
    EXPECT_EQ (card.selectedBand, 2);
    EXPECT_EQ (card.bandSelector.selectedIndex(), 2);
    EXPECT_TRUE (card.gainKnob (2).isVisible());
    EXPECT_FALSE (card.gainKnob (0).isVisible());
    EXPECT_EQ (changes, 0); // choosing a band is not an edit
    velka::test::renderToTestOutput (card, "cards/comp_multiband_compact_high");

    card.setSelectedBand (9);
    EXPECT_EQ (card.selectedBand, 2);
    card.setSelectedBand (-3);
    EXPECT_EQ (card.selectedBand, 0);
    EXPECT_EQ (card.bandSelector.selectedIndex(), 0);
}

TEST_F (MultibandCardTest, SpectrumFromTheTapShowsAFullScaleSineAtAboutZeroDecibels)
{
    constexpr double rate = 48000.0;
    std::vector<float> tap (4096);
    for (size_t i = 0; i < tap.size(); ++i)
        tap[i] = float (std::sin (2.0 * std::numbers::pi * 1000.0 * double (i) / rate));

    // Rejected feeds leave the built-in curve.
    card.setSpectrumFromSamples (tap.data(), 63, rate);
    card.setSpectrumFromSamples (nullptr, 4096, rate);
    card.setSpectrumFromSamples (tap.data(), 4096, 0.0);
    EXPECT_FALSE (card.spectrum().hasData());

    card.setSpectrumFromSamples (tap.data(), 4096, rate);
    ASSERT_TRUE (card.spectrum().hasData());
    float loudest = -1000.0f;
    for (int i = 108; i <= 117; ++i) // the points around 1 kHz
        loudest = std::max (loudest, card.spectrum().valueAt (i));
    // Shown at once: no climb from the -90 dB fill on the first spectrum.
    EXPECT_NEAR (loudest, 0.0f, 1.5f);
}

TEST_F (MultibandCardTest, CrampedCardGivesNoNegativeSizesAndNoNaN)
{
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (60, 40), juce::Point<int> (900, 90) })
    {
        SCOPED_TRACE (size.toString());
        card.setSize (size.x, size.y);
        EXPECT_TRUE (std::isfinite (card.frequencyForX (10.0f)));
        for (auto* child : card.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }

    // At 90 px the plot is shorter than the room under the -48 dB line: a
    // threshold drag there must not divide by zero or less.
    const auto p = card.plot().toFloat();
    ASSERT_LT (p.getHeight(), 26.0f);
    const float x = card.xForFrequency (600.0f);
    const juce::Point<float> onLine (x, card.yForThreshold (float (card.thresholdKnob (1).value())) + 3.0f);
    ASSERT_EQ (card.dragAt (onLine), CompMultibandCard::dragThreshold);
    dragOn (card, onLine, onLine.translated (0.0f, 30.0f));
    EXPECT_DOUBLE_EQ (card.thresholdKnob (1).value(), -16.0);
    EXPECT_EQ (changes, 0);
    velka::test::renderToTestOutput (card, "cards/comp_multiband_cramped");
}

TEST_F (MultibandCardTest, GainReductionMeterHangsFromThePlotTopOnlyWhileOn)
{
    card.setGainReduction (0, 6.0f);
    const auto p = card.plot().toFloat();
    // 6 of 24 dB fill a quarter of (plot height - 30); the meter ends in a
    // 3-px bar of the band colour.
    const float m = 6.0f / 24.0f * (p.getHeight() - 30.0f);
    const juce::Point<float> bar ((p.getX() + card.xForFrequency (card.lowSplit)) / 2.0f, p.getY() + m - 1.5f);
    EXPECT_TRUE (velka::test::sameColour (velka::test::sampleAt (card, bar), ZIBColors::COLOR_COMP_LOW, 2));
    card.power.setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (velka::test::sameColour (velka::test::sampleAt (card, bar), ZIBColors::COLOR_COMP_LOW, 40));
}

TEST_F (MultibandCardTest, RendersItsStates)
{
    using namespace ZIBColors;
    namespace kit = velka::test;
    const auto plot = [this] { return card.plot().toFloat(); };
    // The top of a band's region, above its threshold badge: where its gain
    // reduction meter ends in a line of the band's colour.
    const auto meterStrip = [&] (int band) {
        const float edges[] = { plot().getX(), card.xForFrequency (150.0f), card.xForFrequency (2500.0f), plot().getRight() };
        const float top = plot().getY();
        return juce::Rectangle<float>::leftTopRightBottom (edges[band] + 4.0f, top, edges[band + 1] - 4.0f, top + 60.0f);
    };
    // Spectrum fill low in the plot around a frequency.
    const auto filledAt = [&] (const juce::Image& image, float hz) {
        const juce::Rectangle<float> spot (card.xForFrequency (hz) - 6.0f, plot().getBottom() - 40.0f, 12.0f, 20.0f);
        return kit::countPixels (image, COLOR_CONTROL_ACTIVE, spot, 1.0f);
    };
    // How far a pixel is from the graph's own colour (a band tint's strength).
    const auto tintOf = [&] (const juce::Image& image, float hz) {
        const auto c = kit::pixelAt (image, { card.xForFrequency (hz), plot().getY() + 0.62f * plot().getHeight() });
        return std::abs (c.getRed() - COLOR_SURFACE_HIGHER.getRed()) + std::abs (c.getGreen() - COLOR_SURFACE_HIGHER.getGreen())
               + std::abs (c.getBlue() - COLOR_SURFACE_HIGHER.getBlue());
    };
    const juce::Colour bandColours[] = { COLOR_COMP_LOW, COLOR_COMP_MID, COLOR_COMP_HIGH };

    // Idle: the split handles in the active colour, no meter in any band, the mono bar.
    const auto idle = kit::render (card);
    const float handleTop = plot().getCentreY() - 15.0f;
    for (float hz : { 150.0f, 2500.0f })
        EXPECT_EQ (kit::pixelAt (idle, { card.xForFrequency (hz) - 6.5f, handleTop + 4.0f }), COLOR_CONTROL_ACTIVE) << hz;
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (kit::countPixels (idle, bandColours[b], meterStrip (b), 1.0f, 40), 0) << b;
    EXPECT_GT (kit::countPixels (idle, COLOR_COMP_MONO, plot(), 1.0f), 0);
    EXPECT_GT (filledAt (idle, 1100.0f), 0); // the resting spectrum spans every band
    kit::renderToTestOutput (card, "cards/comp_multiband_idle");

    std::vector<float> tap (4096);
    for (size_t i = 0; i < tap.size(); ++i)
    {
        const double t = double (i) / 48000.0;
        tap[i] = float (0.5 * std::sin (2.0 * std::numbers::pi * 90.0 * t) + 0.25 * std::sin (2.0 * std::numbers::pi * 1800.0 * t)
                        + 0.05 * std::sin (2.0 * std::numbers::pi * 7000.0 * t));
    }
    card.setSpectrumFromSamples (tap.data(), int (tap.size()), 48000.0);
    card.setGainReduction (0, 6.0f);
    card.setGainReduction (1, 2.5f);
    card.setGainReduction (2, 0.8f);
    // Live: each band's meter edge in its colour; the spectrum rises at the
    // tap's 1.8 kHz tone and falls away between its tones.
    const auto live = kit::render (card);
    for (int b = 0; b < 3; ++b)
        EXPECT_GT (kit::countPixels (live, bandColours[b], meterStrip (b), 1.0f, 40), 0) << b;
    EXPECT_GT (filledAt (live, 1800.0f), 0);
    EXPECT_EQ (filledAt (live, 1100.0f), 0);
    kit::renderToTestOutput (card, "cards/comp_multiband_live");

    // Off: the spectrum fades to half and the band tints weaken.
    card.power.setToggleState (false, juce::dontSendNotification);
    const auto off = kit::render (card);
    EXPECT_EQ (filledAt (off, 1800.0f), 0);
    EXPECT_LT (tintOf (off, 15000.0f), tintOf (live, 15000.0f));
    kit::renderToTestOutput (card, "cards/comp_multiband_off");
    card.power.setToggleState (true, juce::dontSendNotification);

    // Compact with the mid band chosen: only its knobs, its tint the strongest.
    card.setSize (900, 300);
    card.setSelectedBand (1);
    EXPECT_TRUE (card.bandSelector.isVisible());
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (card.thresholdKnob (b).isVisible(), b == 1) << b;
    const auto compact = kit::render (card);
    EXPECT_GT (tintOf (compact, 600.0f), tintOf (compact, 15000.0f) + 30);
    kit::renderToTestOutput (card, "cards/comp_multiband_compact");

    // Bass Mono switched on but hidden, as the window shows it: no mono bar.
    card.bassMono.setVisible (false);
    card.setSize (900, 480);
    ASSERT_TRUE (card.bassMono.getToggleState());
    EXPECT_EQ (kit::countPixels (kit::render (card), COLOR_COMP_MONO, plot(), 1.0f), 0);
    kit::renderToTestOutput (card, "cards/comp_multiband_no_mono");

    card.setSize (240, 480); // plot under 200 px: only the frame
    EXPECT_EQ (kit::countPixels (kit::render (card), COLOR_CONTROL_ACTIVE, plot(), 1.0f), 0);
    kit::renderToTestOutput (card, "cards/comp_multiband_narrow");
}

TEST_F (MultibandCardTest, PlotNarrowerThan200PixelsShowsOnlyTheGraphFrame)
{
    const auto activeInPlot = [this] {
        const auto image = velka::test::render (card);
        return velka::test::countPixels (image, ZIBColors::COLOR_CONTROL_ACTIVE, card.plot().toFloat(), 1.0f);
    };
    card.setSize (249, 480); // plot 201 px wide: spectrum and handles drawn
    EXPECT_GT (activeInPlot(), 0);
    card.setSize (247, 480); // plot 199 px wide
    EXPECT_EQ (activeInPlot(), 0);
}

TEST_F (MultibandCardTest, MonoHandleDragsOnlyWhileBassMonoShows)
{
    const auto p = card.plot().toFloat();
    const juce::Point<float> handle (card.xForFrequency (card.monoFrequency), p.getBottom() - 10.0f);
    ASSERT_EQ (card.dragAt (handle), CompMultibandCard::dragMono);
    dragOn (card, handle, { card.xForFrequency (1000.0f), handle.y });
    EXPECT_FLOAT_EQ (card.monoFrequency, 300.0f);
    EXPECT_GE (changes, 1);

    card.bassMono.setVisible (false);
    const juce::Point<float> hidden (card.xForFrequency (card.monoFrequency), p.getBottom() - 10.0f);
    EXPECT_NE (card.dragAt (hidden), CompMultibandCard::dragMono);
    card.bassMono.setVisible (true);
    card.bassMono.setToggleState (false, juce::dontSendNotification);
    EXPECT_NE (card.dragAt (hidden), CompMultibandCard::dragMono);
}
