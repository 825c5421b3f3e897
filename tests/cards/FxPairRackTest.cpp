// The effect pair rack: its two slots, the order badges, and a drag by a
// card's handle that swaps the cards and reports the new order once, at the
// release, only when it differs from the order at the grab.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/FxPairRack.h"

#include <gtest/gtest.h>

#include <vector>

using zib::ui::FxPairRack;

namespace
{
struct FxPairRackTest : ::testing::Test
{
    FxPairRackTest()
    {
        rack.setBounds (0, 0, 808, 326);
        rack.onOrderChanged = [this] (bool filterFirst) { reports.push_back (filterFirst); };
        rack.onLayoutChanged = [this] { ++layouts; };
    }

    // The centre of a card's handle, in the rack's coordinates.
    juce::Point<float> handleOf (juce::Component& card)
    {
        auto& handle = &card == &rack.filterCard ? rack.filterCard.orderHandle : rack.distortionCard.orderHandle;
        return rack.getLocalArea (&card, handle.getBounds()).toFloat().getCentre();
    }

    velka::test::ScopedTestTheme theme;
    FxPairRack rack;

    // Every state a test builds is rendered at 1x and 2x.
    void snap (const juce::String& name) { velka::test::renderToTestOutput (rack, "cards/fx_pair_rack_" + name); }
    std::vector<bool> reports;
    int layouts = 0;
};
} // namespace

TEST_F (FxPairRackTest, SlotsAreHalvesWithAGap)
{
    struct Case
    {
        int width;
        int left, right, slotWidth;
    };
    const Case cases[] = { { 408, 0, 208, 200 }, { 409, 0, 209, 200 }, { 808, 0, 408, 400 }, { 6, 0, 6, 0 }, { 0, 0, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        rack.setSize (c.width, 300);
        const auto left = rack.slotFor (true, true);
        const auto right = rack.slotFor (true, false);
        EXPECT_EQ (left, (juce::Rectangle<int> { c.left, 0, c.slotWidth, 300 }));
        EXPECT_EQ (right, (juce::Rectangle<int> { c.right, 0, c.slotWidth, 300 }));
        EXPECT_EQ (rack.slotFor (false, false), left);
        // The distortion comes first by default: it holds the left slot.
        EXPECT_EQ (rack.distortionCard.getBounds(), left);
        EXPECT_EQ (rack.filterCard.getBounds(), right);
        snap ("width_" + juce::String (c.width));
    }
    rack.setSize (808, 326);
    EXPECT_EQ (rack.distortionCard.order(), 1);
    EXPECT_EQ (rack.filterCard.order(), 2);
    velka::test::renderToTestOutput (rack, "cards/fx_pair_rack_default");
}

TEST_F (FxPairRackTest, DraggingTheFirstCardAcrossSwapsAndReportsOnce)
{
    velka::test::MouseGesture gesture (rack);
    const auto grab = handleOf (rack.distortionCard);
    ASSERT_EQ (gesture.down (grab), &rack.distortionCard.orderHandle);
    EXPECT_EQ (rack.dragged(), &rack.distortionCard);
    EXPECT_TRUE (rack.distortionCard.orderHandle.isHighlighted());

    // Its centre is still nearer the left slot at x 204, nearer the right at 205.
    gesture.dragTo (grab.translated (204.0f, 40.0f));
    EXPECT_EQ (rack.distortionCard.getPosition(), (juce::Point<int> { 204, 0 }));
    EXPECT_FALSE (rack.isFilterFirst());
    gesture.dragTo (grab.translated (205.0f, 0.0f));
    EXPECT_TRUE (rack.isFilterFirst());
    EXPECT_EQ (rack.filterCard.getX(), 0); // the other card took the freed slot
    EXPECT_EQ (rack.distortionCard.getX(), 205);
    EXPECT_EQ (rack.filterCard.order(), 1);
    EXPECT_EQ (rack.distortionCard.order(), 2);
    EXPECT_TRUE (reports.empty());
    velka::test::renderToTestOutput (rack, "cards/fx_pair_rack_dragging");

    gesture.dragTo (grab.translated (300.0f, 0.0f));
    gesture.up();
    EXPECT_EQ (rack.dragged(), nullptr);
    EXPECT_EQ (reports, std::vector<bool> { true });
    EXPECT_EQ (rack.distortionCard.getBounds(), rack.slotFor (false, true));
    EXPECT_EQ (rack.distortionCard.getX(), 408);
    EXPECT_FALSE (rack.distortionCard.orderHandle.isHighlighted());
    velka::test::renderToTestOutput (rack, "cards/fx_pair_rack_swapped");
}

TEST_F (FxPairRackTest, ADragThereAndBackReportsNothing)
{
    velka::test::MouseGesture gesture (rack);
    const auto grab = handleOf (rack.filterCard); // the filter, second, on the right
    gesture.down (grab);
    gesture.dragTo (grab.translated (-300.0f, 0.0f));
    EXPECT_TRUE (rack.isFilterFirst());
    snap ("filter_dragged_left");
    gesture.dragTo (grab.translated (-20.0f, 0.0f));
    EXPECT_FALSE (rack.isFilterFirst());
    gesture.dragTo (grab.translated (-380.0f, 0.0f));
    gesture.dragTo (grab);
    gesture.up();
    EXPECT_TRUE (reports.empty());
    EXPECT_FALSE (rack.isFilterFirst());
    EXPECT_EQ (rack.filterCard.getX(), 408);
    EXPECT_EQ (rack.distortionCard.getX(), 0);
    snap ("dragged_there_and_back");
}

TEST_F (FxPairRackTest, ACardStaysInsideTheRack)
{
    velka::test::MouseGesture gesture (rack);
    const auto grab = handleOf (rack.distortionCard);
    gesture.down (grab);
    gesture.dragTo (grab.translated (-500.0f, 0.0f));
    EXPECT_EQ (rack.distortionCard.getX(), 0);
    snap ("held_at_left_edge");
    gesture.dragTo (grab.translated (2000.0f, 0.0f));
    EXPECT_EQ (rack.distortionCard.getX(), 408);
    EXPECT_EQ (rack.distortionCard.getY(), 0);
    snap ("held_at_right_edge");
    gesture.up();
    EXPECT_EQ (reports, std::vector<bool> { true });
}

TEST_F (FxPairRackTest, SetFilterFirstRenumbersAndPlacesWithoutReporting)
{
    rack.filterCard.setOrder (7);
    rack.filterCard.setTopLeftPosition (50, 10);
    rack.setFilterFirst (false, false); // the current order
    EXPECT_EQ (rack.filterCard.order(), 2);
    EXPECT_EQ (rack.filterCard.getPosition(), (juce::Point<int> { 408, 0 }));
    snap ("renumbered");

    // Hidden, an animated change lands at once.
    rack.setFilterFirst (true, true);
    EXPECT_EQ (rack.filterCard.getX(), 0);
    EXPECT_EQ (rack.distortionCard.getX(), 408);
    EXPECT_EQ (rack.filterCard.order(), 1);
    EXPECT_TRUE (reports.empty());
    EXPECT_GT (layouts, 0);
    snap ("filter_first");
}

TEST_F (FxPairRackTest, ShowingRackSlidesItsCards)
{
    velka::test::ScopedDesktopPeer peer (rack);
    ASSERT_TRUE (rack.isShowing());
    layouts = 0;
    rack.setFilterFirst (true, true);
    // The slide runs in the animator after the call returns.
    EXPECT_EQ (rack.filterCard.getX(), 408);
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return rack.filterCard.getX() == 0 && rack.distortionCard.getX() == 408; }));
    // Each step of each slide is reported; a loaded machine may run a
    // slide in a single step, so only one report per card is certain.
    EXPECT_GE (layouts, 2);

    // Without animation a running slide is cancelled and the card jumps.
    rack.setFilterFirst (false, true);
    velka::test::pump (30);
    rack.setFilterFirst (true, false);
    EXPECT_EQ (rack.filterCard.getX(), 0);
    EXPECT_EQ (rack.distortionCard.getX(), 408);
    velka::test::pump (200);
    EXPECT_EQ (rack.filterCard.getX(), 0);
    snap ("after_slides");
    EXPECT_TRUE (reports.empty());
}
