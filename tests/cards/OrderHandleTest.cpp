// The order handle: highlight on hover and press, its events handed on, its
// badge, and a card that lays itself out again when its handle hides.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/cards/DistortionCard.h"
#include "ui/cards/OrderHandle.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

using zib::ui::OrderHandle;

namespace
{
// Drives an order handle with synthetic mouse events and checks its highlight, the callbacks it
// forwards, its painted badge and its effect on a card's layout. The fixture gives each test a
// fresh 34 x 22 handle outside a card, so pixel positions in the tests are the handle's own
// coordinates. The last test builds a whole card instead, because the layout reaction belongs to
// the card.
struct OrderHandleTest : ::testing::Test
{
    OrderHandleTest() { handle.setBounds (0, 0, 34, 22); }

    // Declared before the handle so that the theme is set up first and torn down last.
    velka::test::ScopedTestTheme theme;
    OrderHandle handle;
};
} // namespace

TEST_F (OrderHandleTest, PressHighlightsUntilReleaseUnlessStillHovered)
{
    EXPECT_EQ (handle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_FALSE (handle.getWantsKeyboardFocus());
    EXPECT_FALSE (handle.isHighlighted());

    // Outside a rack the handle has no callbacks: a press only highlights.
    velka::test::MouseGesture gesture (handle);
    gesture.down ({ 20.0f, 11.0f });
    EXPECT_TRUE (handle.isHighlighted());
    velka::test::renderToTestOutput (handle, "cards/order_handle_pressed");
    gesture.up();
    // No hover came before this press, so the release leaves nothing to keep the highlight on.
    EXPECT_FALSE (handle.isHighlighted());

    velka::test::hover (handle, { 20.0f, 11.0f });
    velka::test::click (handle, { 20.0f, 11.0f });
    EXPECT_TRUE (handle.isHighlighted()); // the mouse is still over it
    velka::test::leave (handle, { 20.0f, 11.0f });
    EXPECT_FALSE (handle.isHighlighted());
    velka::test::renderToTestOutput (handle, "cards/order_handle_left");
}

TEST_F (OrderHandleTest, HandsOnItsEvents)
{
    // The callbacks capture these locals by reference and the handle outlives them, so it must get
    // no mouse events once the test body ends.
    int downs = 0, drags = 0, ups = 0;
    juce::Point<float> lastDrag;
    handle.onMouseDown = [&] (const juce::MouseEvent&) { ++downs; };
    handle.onMouseDrag = [&] (const juce::MouseEvent& e)
    {
        ++drags;
        lastDrag = e.position;
    };
    handle.onMouseUp = [&] (const juce::MouseEvent&) { ++ups; };
    velka::test::drag (handle, { 5.0f, 5.0f }, { 30.0f, 15.0f }, {}, 4);
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (drags, 4);
    EXPECT_EQ (ups, 1);
    EXPECT_EQ (lastDrag, (juce::Point<float> { 30.0f, 15.0f }));
    velka::test::renderToTestOutput (handle, "cards/order_handle_after_drag");
}

TEST_F (OrderHandleTest, BadgeShowsTheOrderInInvertedColours)
{
    handle.setOrder (2);
    EXPECT_EQ (handle.order(), 2);
    const auto image = velka::test::render (handle);
    // The badge fills the right 22 px with the text colour; the grip is dim.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 14.0f, 2.0f }), ZIBColors::COLOR_TEXT));
    // The badge spans x 12 to 34; surface-coloured pixels inside it are the digit, cut out of the
    // text-coloured fill.
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_SURFACE, { 12.0f, 0.0f, 22.0f, 22.0f }, 1.0f), 0);
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_TEXT_DIM, { 0.0f, 0.0f, 8.0f, 22.0f }, 1.0f, 40), 0);
    // No accent while idle, which makes the accent found after the hover below proof of the
    // highlight.
    EXPECT_EQ (velka::test::countPixels (image, ZIBColors::COLOR_ACCENT), 0);
    velka::test::renderToTestOutput (handle, "cards/order_handle_idle");

    velka::test::hover (handle, { 20.0f, 11.0f });
    EXPECT_GT (velka::test::countPixels (velka::test::render (handle), ZIBColors::COLOR_ACCENT), 0);
    velka::test::renderToTestOutput (handle, "cards/order_handle_hovered");
}

TEST_F (OrderHandleTest, HidingTheHandleRelaysItsCardAtOnce)
{
    zib::ui::DistortionCard card;
    const int powerWithHandle = card.power.getX();
    card.orderHandle.setVisible (false);
    // The 44 px are the handle's 34 plus a 10 px gap. No messages are pumped in between, so the
    // card must lay itself out inside setVisible.
    EXPECT_EQ (card.power.getX(), powerWithHandle - 44);
    velka::test::renderToTestOutput (card, "cards/order_handle_hidden_in_card");
    card.orderHandle.setVisible (true);
    EXPECT_EQ (card.power.getX(), powerWithHandle);
}
