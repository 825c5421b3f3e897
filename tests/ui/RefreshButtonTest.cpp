// The refresh button: one spin per click, only for the left button, and
// nothing drawn when too small.

#include "ui/toolkit/RefreshButton.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

namespace
{
// Renders the button on its own at scale 1 and stops at the first pixel with any alpha. This works
// because the snapshot stays transparent wherever the button paints nothing.
bool drawsAnything (zib::ui::RefreshButton& button, int size)
{
    button.setBounds (0, 0, size, size);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;
    return false;
}

// A single, undragged press at the component's origin. The tests hand it straight to the mouse
// handlers, so they need no window and no real pointer.
juce::MouseEvent pressWith (juce::Component& c, juce::ModifierKeys mods)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
}
} // namespace

// Seven and eight pixels pin both sides of the size limit.
TEST (RefreshButton, DrawsOnlyFromEightPixels)
{
    zib::ui::RefreshButton button;
    EXPECT_FALSE (drawsAnything (button, 7));
    EXPECT_TRUE (drawsAnything (button, 8));
    EXPECT_TRUE (drawsAnything (button, 24));
}

// No mouse-up is ever sent, so both the callback and the spin must start on the press itself. The
// right press comes first, while the count is still 0 and nothing spins, so any effect of it would
// show.
TEST (RefreshButton, LeftClickSpinsOneTurnAndCallsBack)
{
    zib::ui::RefreshButton button;
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    button.mouseDown (pressWith (button, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.isSpinning());

    button.mouseDown (pressWith (button, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.isSpinning());

    // 31 ticks at 60 Hz, about half a second (later on a loaded machine);
    // then it rests at 0.
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return ! button.isSpinning(); })) << "it spins on";
    EXPECT_FALSE (button.isSpinning());
    EXPECT_FLOAT_EQ (button.spinAngle(), 0.0f);

    button.onClick = nullptr;
    button.trigger(); // without a callback it still spins
    EXPECT_TRUE (button.isSpinning());
}

TEST (RefreshButton, HoverTurnsTheArrowToTheAccent)
{
    zib::ui::RefreshButton button;
    button.setBounds (0, 0, 24, 24);
    // Counts exact colour matches only. Antialiased edge pixels are blends and do not count, so a
    // result above 0 needs fully covered pixels.
    const auto countColour = [&] (juce::Colour colour)
    {
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT (countColour (ZIBColors::COLOR_TEXT), 0);
    button.mouseEnter (pressWith (button, {}));
    EXPECT_TRUE (button.isHovered());
    EXPECT_GT (countColour (ZIBColors::COLOR_ACCENT), 0);
    // None of the normal colour may remain: the whole arrow changes, not just part of it.
    EXPECT_EQ (countColour (ZIBColors::COLOR_TEXT), 0);
}
