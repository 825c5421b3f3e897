// The window's drawing panels: the main panel and header before their first
// layout, the wordmark in a narrow area, the chevrons enabled and disabled,
// the About strip when cramped, and a header too low for its second row.

#include "WindowTestBridge.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "window/DrumWindow.h"
#include "window/WindowPanels.h"

#include <gtest/gtest.h>

namespace
{
using namespace zib::velka;
using velka::test::pixelAt;
using velka::test::sameColour;

class PanelsTest : public ::testing::Test
{
protected:
    void SetUp() override { velka::test::lookAndFeel(); }
    velka::test::ScopedTestTheme theme;
};

TEST_F (PanelsTest, BeforeTheFirstLayoutPanelsDrawPlainFrames)
{
    PanelBorder panel;
    panel.setBounds (0, 0, 120, 80);
    const auto image = velka::test::render (panel);
    EXPECT_TRUE (sameColour (pixelAt (image, { 60.5f, 40.5f }), ZIBColors::COLOR_WINDOW));
    EXPECT_TRUE (sameColour (pixelAt (image, { 0.5f, 40.5f }), ZIBColors::COLOR_BORDER));
    velka::test::renderToTestOutput (panel, "window/panel_main_before_layout");

    HeaderPanel header;
    header.setBounds (0, 0, 200, 100);
    const auto head = velka::test::render (header);
    EXPECT_TRUE (sameColour (pixelAt (head, { 100.5f, 50.5f }), ZIBColors::COLOR_SURFACE));
    velka::test::renderToTestOutput (header, "window/panel_header_before_layout");
}

TEST_F (PanelsTest, NarrowWordmarkKeepsTheBadgeOnItsLeftPart)
{
    HeaderPanel header;
    header.setBounds (0, 0, 120, 64);
    header.topRow = { 0, 0, 120, 64 };
    header.markArea = { 14, 14, 30, 36 };
    const auto image = velka::test::render (header);
    // The badge is centred on the area's first pixels: its fill shows at the area's centre.
    EXPECT_TRUE (sameColour (pixelAt (image, { 29.5f, 20.5f }), ZIBColors::COLOR_ACCENT));
    velka::test::renderToTestOutput (header, "window/panel_header_narrow_mark");
    EXPECT_GT (HeaderPanel::markWidth(), 60);
}

TEST_F (PanelsTest, DisabledChevronIsDimmed)
{
    ChevronButton right (true), left (false);
    for (auto* b : { &right, &left })
        b->setBounds (0, 0, 28, 28);
    left.setEnabled (false);
    const auto on = velka::test::render (right);
    const auto off = velka::test::render (left);
    EXPECT_GT (velka::test::countPixels (on, ZIBColors::COLOR_TEXT, 8), 0);
    EXPECT_EQ (velka::test::countPixels (off, ZIBColors::COLOR_TEXT, 8), 0);
    EXPECT_GT (velka::test::countPixels (off, ZIBColors::COLOR_TEXT_DIM, 8), 0);
    velka::test::renderToTestOutput (right, "window/chevron_right");
    velka::test::renderToTestOutput (left, "window/chevron_left_disabled");
}

TEST_F (PanelsTest, LowHeaderAndCrampedAboutStrip)
{
    velka::test::FakeDrumUiHost bridge;
    DrumWindow window (bridge);

    // A header 64 high: no second row and no shadow under it.
    window.setSize (1440, 64 + 32);
    EXPECT_EQ (window.header.getHeight(), 64);
    EXPECT_TRUE (window.header.bottomRow.isEmpty());

    // An About strip narrower than its texts: the link and build label end up empty.
    window.aboutStrip.setSize (90, 28);
    for (auto* c : window.aboutStrip.getChildren())
    {
        EXPECT_GE (c->getWidth(), 0);
        EXPECT_LE (c->getRight(), 90);
    }
    EXPECT_EQ (window.aboutStrip.websiteLink.getWidth(), 0);
    EXPECT_EQ (window.aboutStrip.buildLabel.getWidth(), 0);
}
} // namespace
