// Tooltips that exist only while the pointer moves over their window or a tip
// shows, driven through a real desktop window's pointer events.

#include "ui/toolkit/OnDemandTooltips.h"

#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
using zib::ui::OnDemandTooltips;

struct Panel : juce::Component
{
    Panel()
    {
        button.setTooltip ("Press me");
        addAndMakeVisible (button);
        setSize (300, 200);
        button.setBounds (20, 20, 80, 30);
    }
    juce::TextButton button { "Button" };
};

// The tip follows the X pointer and shows only while the process has the
// focus; on the shared test display other processes move both, so this runs
// on a desktop of its own.
constexpr const char* kChildRunVariable = "VELKA_ON_DEMAND_TOOLTIPS_CHILD_RUN";

void tooltipWindowLivesWhileThePointerMovesOrATipShows()
{
    velka::test::lookAndFeel();
    Panel panel;
    velka::test::ScopedDesktopPeer onScreen (panel);
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);
    constexpr int kRestMs = 400;
    OnDemandTooltips tips (panel, 100, kRestMs);
    ASSERT_TRUE (onScreen.activate()) << "tips show only in the foreground application";

    const auto moveTo = [&] (juce::Point<float> at) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
    };

    // Nothing polls before the pointer comes.
    EXPECT_EQ (tips.window(), nullptr);

    // A move over an empty place makes the window; resting there, it goes.
    moveTo ({ 250.0f, 150.0f });
    ASSERT_NE (tips.window(), nullptr);
    EXPECT_EQ (tips.window()->getParentComponent(), &panel);
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return tips.window() == nullptr; })) << "the window stays while the pointer rests";

    // Over the button: the tip shows after the pointer rests on it, and stays.
    moveTo (panel.button.getBounds().getCentre().toFloat());
    ASSERT_NE (tips.window(), nullptr);
    juce::Desktop::setMousePosition (panel.button.getScreenBounds().getCentre());
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return tips.window() != nullptr && tips.window()->isVisible(); })) << "no tip appeared";
    velka::test::pump (3 * kRestMs);
    ASSERT_NE (tips.window(), nullptr) << "a tip on show keeps its window";
    EXPECT_TRUE (tips.window()->isVisible());
    velka::test::renderToTestOutput (*tips.window(), "ui/on_demand_tooltip");
}

const bool kRegistered = zib::test::registerChildTest (kChildRunVariable, "OnDemandTooltips", "TheWindowLivesWhileThePointerMovesOrATipShows",
                                                       __FILE__, __LINE__, tooltipWindowLivesWhileThePointerMovesOrATipShows);

TEST (OnDemandTooltips, TheTooltipWindowLivesWhileThePointerMovesOrATipShows)
{
    zib::test::expectChildPassesOnPrivateDesktop (kChildRunVariable, "OnDemandTooltips.TheWindowLivesWhileThePointerMovesOrATipShows");
}
} // namespace
