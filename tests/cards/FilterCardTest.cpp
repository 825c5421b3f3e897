// The filter card: type and style maps, the drawn response against the
// filter's own magnitude response, its two layouts, and the cutoff point
// dragged on the plot without ever producing NaN.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/FilterCard.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cmath>

using zib::dsp::FilterStyle;
using zib::dsp::FilterType;
using zib::ui::FilterCard;

namespace
{
struct FilterCardTest : ::testing::Test
{
    FilterCardTest()
    {
        card.onChange = [this] { ++changes; };
    }

    void setKnobs (double hz, double q, double mixPercent)
    {
        card.cutoff.setValue (hz, juce::dontSendNotification);
        card.resonance.setValue (q, juce::dontSendNotification);
        card.mix.setValue (mixPercent, juce::dontSendNotification);
    }

    // The level the filter itself gives, as the plot shows it (held to -36..18 dB).
    static float filterDb (FilterType type, FilterStyle style, float hz, float q, float at)
    {
        zib::dsp::Filter filter;
        filter.prepare (48000.0f);
        filter.type = type;
        filter.style = style;
        filter.setCutoff (hz);
        filter.setResonance (q);
        const auto db = 20.0f * std::log10 (std::max (filter.magnitudeResponse (at), 1e-6f));
        return std::clamp (db, -36.0f, 18.0f);
    }

    velka::test::ScopedTestTheme theme;
    FilterCard card;
    int changes = 0;

    // Every state a test builds is rendered at 1x and 2x.
    void snap (const juce::String& name) { velka::test::renderToTestOutput (card, "cards/filter_card_" + name); }
};
} // namespace

TEST_F (FilterCardTest, TypeAndStyleMaps)
{
    struct TypeCase
    {
        int position;
        FilterType type;
    };
    const TypeCase types[] = { { 0, FilterType::LowPass }, { 1, FilterType::HighPass }, { 2, FilterType::BandPass } };
    for (const auto& c : types)
    {
        SCOPED_TRACE (c.position);
        card.setType (c.type, juce::dontSendNotification);
        EXPECT_EQ (card.typeControl.selectedIndex(), c.position);
        EXPECT_EQ (card.type(), c.type);
        snap ("type_" + juce::String (c.position));
    }
    card.setType (static_cast<FilterType> (3), juce::dontSendNotification);
    EXPECT_EQ (card.type(), FilterType::BandPass);
    EXPECT_EQ (changes, 0);

    // The user's arrow key moves one position: Band Pass wraps to Low Pass.
    velka::test::pressKey (card.typeControl, juce::KeyPress::rightKey);
    EXPECT_EQ (card.type(), FilterType::LowPass);
    velka::test::pressKey (card.typeControl, juce::KeyPress::rightKey);
    EXPECT_EQ (card.type(), FilterType::HighPass);
    EXPECT_EQ (changes, 2);

    struct StyleCase
    {
        int id;
        FilterStyle style;
    };
    const StyleCase styles[] = { { 1, FilterStyle::Ladder },
                                 { 2, FilterStyle::DualStage },
                                 { 3, FilterStyle::Precision },
                                 { 4, FilterStyle::Smooth } };
    EXPECT_EQ (card.style(), FilterStyle::DualStage); // the default
    for (const auto& c : styles)
    {
        SCOPED_TRACE (c.id);
        card.setStyle (c.style, juce::dontSendNotification);
        EXPECT_EQ (card.styleBox.getSelectedId(), c.id);
        EXPECT_EQ (card.style(), c.style);
        snap ("style_" + juce::String (c.id));
    }
    card.styleBox.setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (card.style(), FilterStyle::Ladder);
    EXPECT_EQ (changes, 2);
    snap ("no_style");

    card.styleBox.setSelectedId (2, juce::sendNotificationSync); // as a user's choice in the list
    EXPECT_EQ (changes, 3);
}

TEST_F (FilterCardTest, MixAtZeroIsFlatAtZeroDecibels)
{
    struct Case
    {
        FilterType type;
        FilterStyle style;
        double hz, q;
    };
    const Case cases[] = { { FilterType::LowPass, FilterStyle::Ladder, 200.0, 10.0 },
                           { FilterType::HighPass, FilterStyle::Smooth, 8000.0, 0.1 },
                           { FilterType::BandPass, FilterStyle::Precision, 1000.0, 5.0 } };
    for (const auto& c : cases)
    {
        card.setType (c.type, juce::dontSendNotification);
        card.setStyle (c.style, juce::dontSendNotification);
        setKnobs (c.hz, c.q, 0.0);
        for (const float hz : { 20.0f, 63.0f, 200.0f, 1000.0f, 5000.0f, 20000.0f })
            EXPECT_EQ (card.responseDb (hz), 0.0f) << hz;
        EXPECT_FLOAT_EQ (card.cutoffPoint().y, card.yForDb (0.0f));

        // At full mix the curve is the filter's own.
        card.mix.setValue (100.0, juce::dontSendNotification);
        for (const float hz : { 20.0f, 63.0f, 200.0f, 1000.0f, 5000.0f, 20000.0f })
            EXPECT_NEAR (card.responseDb (hz),
                         filterDb (c.type, c.style, static_cast<float> (c.hz), static_cast<float> (c.q), hz), 1e-4)
                << hz;
        snap ("full_mix_type_" + juce::String (static_cast<int> (c.type)));
    }
    setKnobs (200.0, 10.0, 0.0);
    snap ("mix0");
}

TEST_F (FilterCardTest, ResponseIsHeldToThePlotAndToTheFiltersOwnLimits)
{
    struct Case
    {
        const char* name;
        FilterType type;
        FilterStyle style;
        double cutoffHz, q;
        float atHz;
        float expectedDb;
    };
    const Case cases[] = {
        // Far below -36 dB: drawn on the plot's bottom edge.
        { "deep_stopband", FilterType::LowPass, FilterStyle::Ladder, 100.0, 0.71, 20000.0f, -36.0f },
        // A resonant peak of 40 dB: drawn on the top edge.
        { "tall_peak", FilterType::LowPass, FilterStyle::Ladder, 1000.0, 10.0, 1000.0f, 18.0f },
        // A band-pass peaks at 0 dB.
        { "band_peak", FilterType::BandPass, FilterStyle::DualStage, 1000.0, 3.0, 1000.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        card.setType (c.type, juce::dontSendNotification);
        card.setStyle (c.style, juce::dontSendNotification);
        setKnobs (c.cutoffHz, c.q, 100.0);
        EXPECT_NEAR (card.responseDb (c.atHz), c.expectedDb, 1e-3);
        snap (c.name);
    }
    EXPECT_FLOAT_EQ (card.yForDb (-36.0f), card.plotArea().getBottom());
    EXPECT_FLOAT_EQ (card.yForDb (18.0f), card.plotArea().getY());

    // No high-pass below 60 Hz: the curve is the filter's at its own limit.
    card.setType (FilterType::HighPass, juce::dontSendNotification);
    card.setStyle (FilterStyle::Ladder, juce::dontSendNotification);
    setKnobs (20.0, 0.71, 100.0);
    EXPECT_NEAR (card.responseDb (60.0f), filterDb (FilterType::HighPass, FilterStyle::Ladder, 60.0f, 0.71f, 60.0f), 1e-4);
    EXPECT_NEAR (card.responseDb (60.0f), 20.0f * std::log10 (0.71f * 0.71f), 1e-3); // |H| = Q at the cutoff, squared
    // The handle sits and reads where the filter works: a high-pass set to
    // 20 Hz draws its graph exactly as one set to 60 Hz, handle and value box
    // included (the knob below keeps its own value).
    EXPECT_FLOAT_EQ (card.usedCutoffHz(), 60.0f);
    EXPECT_NEAR (card.cutoffPoint().x, card.xForHz (60.0f), 1e-3);
    const auto atTwenty = velka::test::render (card);
    snap ("highpass_at_its_limit");
    setKnobs (60.0, 0.71, 100.0);
    const auto atSixty = velka::test::render (card);
    const auto graph = card.graphBounds();
    int differing = 0;
    for (int y = graph.getY(); y < graph.getBottom(); ++y)
        for (int x = graph.getX(); x < graph.getRight(); ++x)
            differing += atTwenty.getPixelAt (x, y) == atSixty.getPixelAt (x, y) ? 0 : 1;
    EXPECT_EQ (differing, 0);
    // The knob itself keeps the value it was given.
    setKnobs (20.0, 0.71, 100.0);
    EXPECT_EQ (card.cutoff.valueText(), "20 Hz");
}

TEST_F (FilterCardTest, DrawnCurveMatchesTheFilterResponse)
{
    struct Case
    {
        const char* name;
        FilterType type;
        FilterStyle style;
        float q;
    };
    const Case cases[] = { { "lowpass_dual", FilterType::LowPass, FilterStyle::DualStage, 1.2f },
                           { "highpass_ladder", FilterType::HighPass, FilterStyle::Ladder, 4.0f },
                           { "bandpass_smooth", FilterType::BandPass, FilterStyle::Smooth, 0.5f } };
    card.setSize (800, 326);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        card.setType (c.type, juce::dontSendNotification);
        card.setStyle (c.style, juce::dontSendNotification);
        setKnobs (1000.0, c.q, 100.0);
        const auto image = velka::test::render (card);
        const auto graph = card.graphBounds();

        // Columns away from the grid lines and from the cutoff's handle and values.
        for (const float hz : { 30.0f, 60.0f, 150.0f, 300.0f, 4000.0f, 6000.0f, 15000.0f })
        {
            SCOPED_TRACE (hz);
            const int x = juce::roundToInt (card.xForHz (hz));
            float sum = 0.0f;
            int count = 0;
            for (int y = graph.getY() + 2; y < graph.getBottom() - 2; ++y)
                if (velka::test::sameColour (image.getPixelAt (x, y), ZIBColors::COLOR_FILTER_CURVE, 10))
                {
                    sum += static_cast<float> (y) + 0.5f;
                    ++count;
                }
            ASSERT_GT (count, 0);
            // The level at the column's centre, from the filter itself.
            const auto plot = card.plotArea();
            const auto columnHz = 20.0f * std::exp ((static_cast<float> (x) + 0.5f - plot.getX()) / plot.getWidth()
                                                    * std::log (1000.0f));
            const auto expectedY = card.yForDb (filterDb (c.type, c.style, 1000.0f, c.q, columnHz));
            EXPECT_NEAR (sum / static_cast<float> (count), expectedY, 3.0f);
        }
        velka::test::renderToTestOutput (card, juce::String ("cards/filter_card_curve_") + c.name);
    }
}

TEST_F (FilterCardTest, TallAndCompactLayouts)
{
    // 400 x 326 with Key Tracking: the tall layout, captions and controls under the knobs.
    EXPECT_EQ (card.orderHandle.getBounds(), (juce::Rectangle<int> { 14, 18, 34, 22 }));
    EXPECT_EQ (card.power.getBounds(), (juce::Rectangle<int> { 58, 17, 34, 24 }));
    EXPECT_EQ (card.graphBounds(), (juce::Rectangle<int> { 14, 54, 372, 94 }));
    EXPECT_EQ (card.captionBounds(), (juce::Rectangle<int> { 14, 264, 372, 18 }));
    EXPECT_EQ (card.typeControl.getY(), 282);
    EXPECT_EQ (card.cutoff.getY(), 169);
    EXPECT_EQ (card.keyTracking.getRight(), 386);
    velka::test::renderToTestOutput (card, "cards/filter_card_default");

    // Below 306 px the header takes type and style, unless Key Tracking shows.
    card.setSize (400, 305);
    EXPECT_FALSE (card.captionBounds().isEmpty());
    snap ("305_key_tracking");
    card.keyTracking.setVisible (false);
    card.setSize (400, 306);
    EXPECT_FALSE (card.captionBounds().isEmpty());
    card.setSize (400, 250);
    EXPECT_TRUE (card.captionBounds().isEmpty());
    EXPECT_EQ (card.styleBox.getBounds(), (juce::Rectangle<int> { 274, 14, 112, 30 }));
    EXPECT_EQ (card.typeControl.getBounds(), (juce::Rectangle<int> { 156, 14, 112, 30 }));
    EXPECT_EQ (card.graphBounds(), (juce::Rectangle<int> { 14, 54, 372, 80 }));
    EXPECT_EQ (card.cutoff.getY(), 144);
    velka::test::renderToTestOutput (card, "cards/filter_card_compact");

    // Without its handle the card's power switch moves to the left edge.
    card.orderHandle.setVisible (false);
    EXPECT_EQ (card.power.getX(), 14);
    velka::test::renderToTestOutput (card, "cards/filter_card_compact_no_handle");
}

TEST_F (FilterCardTest, StyleWidthSwitchesWhenTheTypeNoLongerFits)
{
    // The style box takes a third (at most 130 px) while the type control keeps
    // its natural width beside it; narrower, the two share the row.
    const int natural = card.typeControl.naturalWidth();
    int w = 0;
    while (w - 8 - std::min (w / 3, 130) < natural)
        ++w;
    card.setSize (w + 28, 326);
    EXPECT_EQ (card.styleBox.getWidth(), std::min (w / 3, 130));
    EXPECT_EQ (card.typeControl.getWidth(), w - std::min (w / 3, 130) - 8);
    snap ("type_fits");

    card.setSize (w + 27, 326);
    const int narrower = w - 1;
    EXPECT_EQ (card.styleBox.getWidth(), (narrower - 8) / 2);
    EXPECT_EQ (card.styleBox.getRight(), 14 + narrower);
    EXPECT_EQ (card.typeControl.getX(), 14);
    snap ("type_shares_row");
}

TEST_F (FilterCardTest, DraggingThePointSetsCutoffAndResonance)
{
    const auto plot = card.plotArea();
    velka::test::MouseGesture gesture (card);
    // A press outside the graph changes nothing and starts no drag.
    gesture.down ({ 200.0f, 300.0f });
    gesture.dragTo ({ 100.0f, 70.0f });
    gesture.up();
    EXPECT_EQ (changes, 0);
    EXPECT_DOUBLE_EQ (card.cutoff.value(), 2000.0);

    velka::test::MouseGesture inside (card);
    inside.down ({ plot.getCentreX(), plot.getBottom() });
    EXPECT_TRUE (card.isDragging());
    EXPECT_NEAR (card.cutoff.value(), 632.46, 0.05); // halfway on the log axis
    EXPECT_NEAR (card.resonance.value(), 0.1, 1e-9);
    EXPECT_GT (changes, 0);
    velka::test::renderToTestOutput (card, "cards/filter_card_dragging");

    // Beyond the plot the values hold at their ends.
    inside.dragTo ({ 2000.0f, -300.0f });
    EXPECT_DOUBLE_EQ (card.cutoff.value(), 20000.0);
    EXPECT_DOUBLE_EQ (card.resonance.value(), 10.0);
    snap ("dragged_to_corner");
    inside.up();
    EXPECT_FALSE (card.isDragging());
    snap ("released");
}

TEST_F (FilterCardTest, APlotWithoutHeightMapsNoPosition)
{
    card.keyTracking.setVisible (false);
    card.setSize (400, 100); // a 32 px graph: the plot has no height
    ASSERT_EQ (card.graphBounds().getHeight(), 32);
    ASSERT_EQ (card.plotArea().getHeight(), 0.0f);
    velka::test::drag (card, card.graphBounds().getCentre().toFloat(), { 30.0f, 60.0f });
    EXPECT_EQ (changes, 0);
    EXPECT_DOUBLE_EQ (card.cutoff.value(), 2000.0);
    EXPECT_DOUBLE_EQ (card.resonance.value(), 1.2);
    velka::test::renderToTestOutput (card, "cards/filter_card_tiny_graph");
}

TEST_F (FilterCardTest, PowerOffAndATagStillDrawTheCurve)
{
    card.power.setToggleState (false, juce::dontSendNotification);
    card.setModulationTag ("LFO 1");
    setKnobs (18000.0, 8.0, 100.0); // the point near the top right corner
    const auto image = velka::test::render (card);
    const auto graph = card.graphBounds().toFloat();
    // No fully opaque curve pixel, but the faded stroke over the background.
    EXPECT_EQ (velka::test::countPixels (image, ZIBColors::COLOR_FILTER_CURVE, graph, 1.0f), 0);
    const auto faded = ZIBColors::COLOR_SURFACE_HIGHER.interpolatedWith (ZIBColors::COLOR_FILTER_CURVE, 0.35f);
    EXPECT_GT (velka::test::countPixels (image, faded, graph, 1.0f, 6), 10);
    // The knobs keep their full colour and stay usable.
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_FILTER_CURVE, card.cutoff.getBounds().toFloat(), 1.0f), 0);
    // The point sits in the top right corner, so the tag moves to the left edge.
    const auto tagLeft = juce::Point<float> { graph.getX() + 7.0f, graph.getY() + 7.0f };
    const auto tagRight = juce::Point<float> { graph.getRight() - 7.0f, graph.getY() + 7.0f };
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, tagLeft), ZIBColors::COLOR_SURFACE));
    velka::test::renderToTestOutput (card, "cards/filter_card_power_off_tag");
    setKnobs (200.0, 1.0, 100.0);
    const auto lowCutoff = velka::test::render (card);
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (lowCutoff, tagRight), ZIBColors::COLOR_SURFACE));
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (lowCutoff, tagLeft), ZIBColors::COLOR_SURFACE_HIGHER));
    snap ("power_off_tag_right");
    velka::test::pressKey (card.cutoff, juce::KeyPress::upKey);
    EXPECT_EQ (changes, 1);
}
