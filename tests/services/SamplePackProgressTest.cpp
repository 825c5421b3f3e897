// The download progress panel: what it draws at each progress, its Cancel,
// and that it never calls back from its setter.

#include "services/SamplePackProgress.h"
#include "ui/theme/ZibDesign.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
using zib::velka::SamplePackProgress;

// Width of the filled part of the bar, in pixels at 1x.
float filledWidth (SamplePackProgress& panel)
{
    // Measures painted pixels instead of asking the panel for its number, so the bar is checked as
    // drawn. This relies on the active control colour marking nothing but the filled part; an
    // empty bar must measure about 0.
    return velka::test::boundsOfColour (velka::test::render (panel), ZIBColors::COLOR_CONTROL_ACTIVE).getWidth();
}

TEST (SamplePackProgressTest, BarFollowsTheProgressAndEveryStateRenders)
{
    velka::test::ScopedTestTheme theme;
    SamplePackProgress panel;
    int cancels = 0;
    panel.onCancel = [&] { ++cancels; };

    // Each input stands beside the value progress() must give back: -1.0 and NaN read as 0.0, 7.0
    // is held at 1.0, and 0.4 passes unchanged.
    struct Case
    {
        const char* name;
        double progress;
        double shown;
    };
    const Case cases[] = {
        { "unknown_length", -1.0, 0.0 }, { "started", 0.0, 0.0 },  { "forty_percent", 0.4, 0.4 },
        { "done", 1.0, 1.0 },            { "beyond", 7.0, 1.0 },    { "not_a_number", std::nan (""), 0.0 },
    };
    // A full bar is the panel's width less 32 pixels, so at 0.4 the fill must be 0.4 of that,
    // within one pixel.
    const auto barWidth = static_cast<float> (SamplePackProgress::kWidth - 32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setProgress (c.progress);
        EXPECT_DOUBLE_EQ (panel.progress(), c.shown);
        EXPECT_NEAR (filledWidth (panel), barWidth * static_cast<float> (c.shown), 1.0f);
        velka::test::renderToTestOutput (panel, juce::String ("services/sample_pack_progress_") + c.name);
    }
    EXPECT_EQ (cancels, 0) << "the setter called back";
}

TEST (SamplePackProgressTest, CancelByButtonAndByEscape)
{
    velka::test::ScopedTestTheme theme;
    SamplePackProgress panel;
    int cancels = 0;
    panel.onCancel = [&] { ++cancels; };
    // Child 0 has to be the Cancel button. Its bounds are relative to the panel, the same space
    // the click is given in.
    const auto button = panel.getChildComponent (0)->getBounds().toFloat().getCentre();
    velka::test::click (panel, button);
    EXPECT_EQ (cancels, 1);
    // Escape must be taken and raise the count from 1 to 2; Return must give null and leave it at
    // 2.
    EXPECT_NE (velka::test::pressKey (panel, juce::KeyPress::escapeKey), nullptr);
    EXPECT_EQ (cancels, 2);
    EXPECT_EQ (velka::test::pressKey (panel, juce::KeyPress::returnKey), nullptr);
    EXPECT_EQ (cancels, 2);
}

TEST (SamplePackProgressTest, CrampedSizesGiveNoNegativeBounds)
{
    velka::test::ScopedTestTheme theme;
    SamplePackProgress panel;
    // The first entry spells out its type because the bare pairs after it give the list nothing to
    // deduce from.
    for (const auto size : { juce::Point<int> (0, 0), { 40, 20 }, { 120, 60 } })
    {
        SCOPED_TRACE (size.toString());
        panel.setSize (size.x, size.y);
        for (auto* child : panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
    panel.setSize (160, 90);
    panel.setProgress (0.5);
    velka::test::renderToTestOutput (panel, "services/sample_pack_progress_cramped");
}
} // namespace
