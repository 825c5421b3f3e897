// The sample inspector: the clamp rule, setters that never report, handle
// drags through synthetic mouse events, the view and zoom rules, the mirrored
// view of a reversed pad, and painting at 1x and 2x.

#include "support/JuceTestEnvironment.h"
#include "samples/SampleInspectorTestKit.h"
#include "ui/samples/SampleInspector.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Trace.h"

#include <gtest/gtest.h>

#include <cmath>

using zib::ui::SampleInspector;
using zib::ui::SampleWave;
using Handle = SampleInspector::Handle;
using Params = SampleInspector::Params;
namespace kit = zib::test::inspector;

namespace
{
class InspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel(); // the editor's fonts, for text measured before any render
        inspector.setBounds (0, 0, 640, 240);
        inspector.onChange = [this] (const Params& p)
        {
            reports.push_back (p);
            // What is reported is what the inspector holds.
            EXPECT_EQ (p, inspector.params());
        };
    }

    void load (int frames, double rate = 48000.0)
    {
        inspector.setWave (kit::decayingTone (frames, rate));
    }

    void setRegion (int start, int end, bool reversed = false, int playType = 0)
    {
        Params p;
        p.startFrame = start;
        p.endFrame = end;
        p.reversed = reversed;
        p.playType = playType;
        inspector.setParams (p);
    }

    // A drag reports once per change: never twice the same record in a row.
    bool eachReportIsAChange() const
    {
        if (reports.empty())
            return false;
        for (size_t i = 1; i < reports.size(); ++i)
            if (reports[i] == reports[i - 1])
                return false;
        return true;
    }

    // Every state a test builds is also kept as PNGs at 1x and 2x.
    void snapshot (const char* name)
    {
        velka::test::renderToTestOutput (inspector, juce::String ("samples/sample_inspector_") + name);
    }

    // Press at one point, drag to another and release.
    void dragFrom (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        velka::test::drag (inspector, from, to, mods);
    }

    SampleInspector inspector;
    std::vector<Params> reports;
};

Params params (int start, int end, float db = 0.0f, double in = 0.0, double out = 0.0)
{
    Params p;
    p.startFrame = start;
    p.endFrame = end;
    p.levelDb = db;
    p.fadeInMs = in;
    p.fadeOutMs = out;
    return p;
}
} // namespace

TEST_F (InspectorTest, ClampRule)
{
    load (100000);
    struct Case
    {
        const char* name;
        juce::Range<int> slice;
        Params in;
        Params out;
    };
    const Case cases[] {
        { "fades limited to the region and 2 s", { 0, 100000 }, params (0, 100000, 0, 3000, 3000),
          params (0, 100000, 0, 2000, 100000 * 1000.0 / 48000.0 - 2000.0) },
        { "end not above start becomes the slice end", { 0, 1000 }, params (500, 200), params (500, 1000) },
        { "end equal to start becomes the slice end", { 0, 1000 }, params (500, 500), params (500, 1000) },
        { "start beyond the slice", { 0, 1000 }, params (2000, 3000), params (999, 1000) },
        { "start at the slice end", { 0, 1000 }, params (1000, 1200), params (999, 1000) },
        { "negative start", { 0, 1000 }, params (-10, 5), params (0, 5) },
        { "start before a later slice", { 100, 1000 }, params (50, 80), params (100, 101) },
        { "end past the slice", { 0, 1000 }, params (10, 5000), params (10, 1000) },
        { "level above +6", { 0, 1000 }, params (0, 1000, 20.0f), params (0, 1000, 6.0f) },
        { "level below -24", { 0, 1000 }, params (0, 1000, -40.0f), params (0, 1000, -24.0f) },
        { "negative fades", { 0, 1000 }, params (0, 1000, 0, -5, -1), params (0, 1000) },
        { "fade-out gets what the fade-in leaves", { 0, 960 }, params (0, 960, 0, 15, 10), params (0, 960, 0, 15, 5) },
        { "fade-in alone limited to the region", { 0, 960 }, params (0, 960, 0, 50, 0), params (0, 960, 0, 20, 0) },
        { "empty slice collapses the region", { 300, 300 }, params (10, 500, 0, 5, 5), params (300, 300) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        inspector.setSlice (c.slice);
        auto p = c.in;
        inspector.clampParams (p);
        EXPECT_EQ (p.startFrame, c.out.startFrame);
        EXPECT_EQ (p.endFrame, c.out.endFrame);
        EXPECT_FLOAT_EQ (p.levelDb, c.out.levelDb);
        EXPECT_NEAR (p.fadeInMs, c.out.fadeInMs, 1e-9);
        EXPECT_NEAR (p.fadeOutMs, c.out.fadeOutMs, 1e-9);

        // setParams applies the same rule.
        inspector.setParams (c.in);
        EXPECT_EQ (inspector.params(), p);
    }
    EXPECT_TRUE (reports.empty());
}

TEST_F (InspectorTest, SliceFollowsTheWaveAndClampsSilently)
{
    EXPECT_EQ (inspector.slice(), juce::Range<int> ());
    inspector.setSlice ({ 0, 500 }); // no wave: always empty
    EXPECT_TRUE (inspector.slice().isEmpty());
    EXPECT_EQ (inspector.handleAt ({ 300.0f, 150.0f }), Handle::None);

    load (2000);
    EXPECT_EQ (inspector.slice(), juce::Range<int> (0, 2000));
    setRegion (100, 1900);

    struct Case
    {
        juce::Range<int> given, expected;
    };
    for (const auto c : { Case { { -50, 900 }, { 0, 900 } }, Case { { 500, 99999 }, { 500, 2000 } } })
    {
        inspector.setSlice (c.given);
        EXPECT_EQ (inspector.slice(), c.expected);
        EXPECT_EQ (inspector.view(), (juce::Range<double> (c.expected.getStart(), c.expected.getEnd())));
    }
    // An end before the start: an empty slice at the start.
    inspector.setSlice (juce::Range<int> (700, 400));
    EXPECT_EQ (inspector.slice(), juce::Range<int> (700, 700));

    inspector.setSlice ({ 0, 1000 });
    EXPECT_EQ (inspector.params().startFrame, 700);
    EXPECT_EQ (inspector.params().endFrame, 1000);

    // A new wave starts with the whole sound.
    load (3000);
    EXPECT_EQ (inspector.slice(), juce::Range<int> (0, 3000));
    EXPECT_TRUE (reports.empty());
}

TEST_F (InspectorTest, SettersNeverReport)
{
    load (48000);
    setRegion (1000, 40000);
    inspector.setCaption ("Kick");
    inspector.setPlayhead (2000.0);
    inspector.setSlice ({ 500, 45000 });
    inspector.setView ({ 2000, 3000 });
    inspector.zoomAround (2500.0, 0.5);
    inspector.setDisplayView ({ 100.0, 9000.0 });
    inspector.resetZoom();
    inspector.setParams (inspector.params()); // the same values: nothing happens
    inspector.setWave (kit::decayingTone (1000, 44100.0));
    EXPECT_TRUE (reports.empty());
    EXPECT_EQ (inspector.caption(), "Kick");
    EXPECT_EQ (inspector.playhead(), 2000.0);
    inspector.setPlayhead (-7.0);
    EXPECT_LT (inspector.playhead(), 0.0);
}

TEST_F (InspectorTest, DraggingTheStartTabStopsBeforeTheEndAndDoubleClickResets)
{
    load (48000);
    setRegion (4800, 9600);
    inspector.setView ({ 4000, 10000 }); // 6000 frames over the wave area

    const auto tab = inspector.handlePosition (Handle::Start);
    ASSERT_EQ (inspector.handleAt (tab), Handle::Start);

    // Far to the right: stops 32 frames before the end.
    dragFrom (tab, tab.translated (600.0f, 0.0f));
    ASSERT_TRUE (eachReportIsAChange());
    EXPECT_EQ (reports.back().startFrame, 9600 - 32);
    EXPECT_EQ (reports.back().endFrame, 9600);
    snapshot ("start_at_end_zoomed");

    // The grab offset keeps the frame under the pointer: a small move moves by
    // whole frames of the view scale.
    setRegion (4800, 9600);
    reports.clear();
    const float framesPerPixel = 6000.0f / inspector.waveArea().getWidth();
    const auto grab = inspector.handlePosition (Handle::Start);
    dragFrom (grab, grab.translated (10.0f, 0.0f));
    ASSERT_TRUE (eachReportIsAChange());
    EXPECT_NEAR (reports.back().startFrame, 4800 + 10.0f * framesPerPixel, 1.0);

    // A double-click on the tab puts it back on the slice start, reported once.
    reports.clear();
    velka::test::doubleClick (inspector, inspector.handlePosition (Handle::Start));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports.back().startFrame, 0);
    snapshot ("start_reset_zoomed");
    // Again: nothing changes, nothing is reported.
    inspector.resetZoom();
    velka::test::doubleClick (inspector, inspector.handlePosition (Handle::Start));
    EXPECT_EQ (reports.size(), 1u);
}

TEST_F (InspectorTest, DraggingTheEndTabKeeps32FramesAndStopsAtTheSlice)
{
    load (48000);
    setRegion (4800, 9600);
    inspector.setView ({ 4000, 10000 });

    const auto tab = inspector.handlePosition (Handle::End);
    ASSERT_EQ (inspector.handleAt (tab), Handle::End);
    dragFrom (tab, tab.translated (-600.0f, 0.0f));
    ASSERT_TRUE (eachReportIsAChange());
    EXPECT_EQ (reports.back().endFrame, 4800 + 32);
    snapshot ("end_at_start_zoomed");

    inspector.resetZoom();
    const auto end = inspector.handlePosition (Handle::End);
    dragFrom (end, end.translated (800.0f, 0.0f));
    EXPECT_EQ (reports.back().endFrame, 48000);
    snapshot ("end_at_slice_end");
}

TEST_F (InspectorTest, FadeDragsSnapToWholeMillisecondsOrOff)
{
    load (48000); // one second at 48 kHz: 48 frames per millisecond
    setRegion (0, 48000);
    inspector.setView ({ 0, 2400 }); // 50 ms across the wave area
    const float pixelsPerMs = inspector.waveArea().getWidth() / 50.0f;

    const auto dot = inspector.handlePosition (Handle::FadeIn);
    ASSERT_EQ (inspector.handleAt (dot), Handle::FadeIn);

    struct Case
    {
        float ms; // pointer travel in milliseconds of the view
        double expected;
    };
    for (const auto c : { Case { 12.3f, 12.0 }, Case { 20.6f, 21.0 }, Case { 0.6f, 0.0 }, Case { 1.4f, 1.0 } })
    {
        SCOPED_TRACE (c.ms);
        // Start each drag from no fade, so the dot sits on the region start.
        auto p = inspector.params();
        p.fadeInMs = 0.0;
        inspector.setParams (p);
        const auto from = inspector.handlePosition (Handle::FadeIn);
        const float startX = inspector.frameToX (0.0);
        dragFrom (from, { startX + c.ms * pixelsPerMs + (from.x - startX), from.y });
        EXPECT_DOUBLE_EQ (inspector.params().fadeInMs, c.expected);
    }

    // The fade-out from the region's end; whole milliseconds too.
    inspector.setView ({ 45600, 48000 });
    const auto out = inspector.handlePosition (Handle::FadeOut);
    ASSERT_EQ (inspector.handleAt (out), Handle::FadeOut);
    dragFrom (out, out.translated (-7.2f * pixelsPerMs, 0.0f));
    EXPECT_DOUBLE_EQ (inspector.params().fadeOutMs, 7.0);
    snapshot ("fade_out_zoomed");
}

TEST_F (InspectorTest, LevelDragsInHalfDecibelsWithinTheLane)
{
    load (48000);
    setRegion (0, 48000);
    const auto dot = inspector.handlePosition (Handle::Level);
    ASSERT_EQ (inspector.handleAt (dot), Handle::Level);

    dragFrom (dot, { dot.x, -500.0f });
    EXPECT_FLOAT_EQ (inspector.params().levelDb, 6.0f);
    dragFrom (inspector.handlePosition (Handle::Level), { dot.x, 5000.0f });
    EXPECT_FLOAT_EQ (inspector.params().levelDb, -24.0f);
    snapshot ("level_lowest");

    for (float frac : { 0.13f, 0.5f, 0.77f })
    {
        const float y = inspector.laneTop() + frac * (inspector.laneBottom() - inspector.laneTop());
        const auto from = inspector.handlePosition (Handle::Level);
        dragFrom (from, { from.x, y + (from.y - inspector.levelY()) });
        const float db = inspector.params().levelDb;
        EXPECT_EQ (db * 2.0f, std::round (db * 2.0f)) << db;
        EXPECT_NEAR (db, 6.0f - 30.0f * frac, 0.26f);
    }

    // Double-click on the level dot returns to 0 dB.
    velka::test::doubleClick (inspector, inspector.handlePosition (Handle::Level));
    EXPECT_FLOAT_EQ (inspector.params().levelDb, 0.0f);
}

TEST_F (InspectorTest, DirectionButtonFlipsAndKeepsTheRegion)
{
    load (48000);
    setRegion (1000, 20000);
    const auto button = inspector.handlePosition (Handle::Direction);
    ASSERT_EQ (inspector.handleAt (button), Handle::Direction);

    velka::test::click (inspector, button);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports.back().reversed);
    EXPECT_EQ (reports.back().startFrame, 1000);
    EXPECT_EQ (reports.back().endFrame, 20000);
    snapshot ("direction_reversed");

    // Reversed, the button sits at the display start (the true end, mirrored).
    const auto mirroredButton = kit::displayPosition (inspector, Handle::Direction);
    velka::test::click (inspector, mirroredButton);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_FALSE (reports.back().reversed);
    EXPECT_EQ (reports.back().startFrame, 1000);
    EXPECT_EQ (reports.back().endFrame, 20000);

    // A press that drags away is no click.
    dragFrom (inspector.handlePosition (Handle::Direction), button.translated (40.0f, 0.0f));
    EXPECT_EQ (reports.size(), 2u);
}

TEST_F (InspectorTest, ReversedPadIsShownMirrored)
{
    load (48000);
    setRegion (2000, 12000, true);
    // Display frames run S + E - f: the region shows at 36000..46000.
    const auto sx = inspector.frameToX (36000.0);
    const auto ex = inspector.frameToX (46000.0);
    const float midY = inspector.waveArea().getCentreY();
    EXPECT_EQ (kit::handleOnScreen (inspector, { sx, midY }), Handle::Start);
    EXPECT_EQ (kit::handleOnScreen (inspector, { ex, midY }), Handle::End);
    EXPECT_EQ (kit::handleOnScreen (inspector, { inspector.frameToX (2000.0), midY }), Handle::None);

    // Dragging the left (display) tab edits the true end; still reversed.
    const auto tab = kit::displayPosition (inspector, Handle::Start);
    dragFrom (tab, tab.translated (inspector.frameToX (40000.0) - sx, 0.0f));
    ASSERT_TRUE (eachReportIsAChange());
    EXPECT_TRUE (reports.back().reversed);
    EXPECT_EQ (reports.back().startFrame, 2000);
    EXPECT_NEAR (reports.back().endFrame, 8000, 60);

    const auto editReports = reports.size();

    // The view is stored in sample frames and shown mirrored: sample frames
    // 0..12000 show at the right end of the zoom bar.
    inspector.setView ({ 0, 12000 });
    const float barY = 37.0f;
    EXPECT_EQ (kit::handleOnScreen (inspector, { inspector.barX (6000.0), barY }), Handle::ZoomTrack);
    EXPECT_EQ (kit::handleOnScreen (inspector, { inspector.barX (42000.0), barY }), Handle::ZoomWindow);
    // Moving the window left on screen shows later sample frames.
    dragFrom ({ inspector.barX (42000.0), barY }, { inspector.barX (36000.0), barY });
    EXPECT_NEAR (inspector.view().getStart(), 6000.0, 80.0);
    EXPECT_NEAR (inspector.view().getLength(), 12000.0, 1e-6);
    snapshot ("reversed_zoomed");

    // Pixels: the region's full-colour wave is on the mirrored side.
    velka::test::ScopedTestTheme theme;
    inspector.resetZoom();
    const auto image = velka::test::render (inspector, 1.0f);
    const auto wave = inspector.waveArea();
    const auto fullColour = [&] (double fromFrame, double toFrame)
    {
        // Columns start at the region's fractional edge, so allow for blending.
        int n = 0;
        for (int x = juce::roundToInt (inspector.frameToX (fromFrame)); x < juce::roundToInt (inspector.frameToX (toFrame)); ++x)
            n += kit::countInColumn (image, 1.0f, static_cast<float> (x), wave.getY(), wave.getBottom(), ZIBColors::COLOR_TEXT, 64);
        return n;
    };
    // Display frames 40000..46000 hold the region; sample frames 2000..8000 do not.
    EXPECT_GT (fullColour (41000.0, 45000.0), 40);
    EXPECT_EQ (fullColour (2500.0, 7500.0), 0);
    EXPECT_EQ (reports.size(), editReports); // view changes are never reported
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_reversed");
}

TEST_F (InspectorTest, ViewNeverShorterThan64FramesOrTheSlice)
{
    load (48000);
    setRegion (0, 48000);
    inspector.zoomAround (1000.0, 1e-6);
    EXPECT_NEAR (inspector.view().getLength(), 64.0, 1e-6);
    EXPECT_TRUE (inspector.isZoomed());
    inspector.setView ({ 10, 20 });
    EXPECT_EQ (inspector.view(), (juce::Range<double> (10.0, 74.0)));
    snapshot ("zoomed_64_frames");
    inspector.setView ({ -500, -400 });
    EXPECT_EQ (inspector.view(), (juce::Range<double> (0.0, 100.0)));
    inspector.setView ({ 47990, 90000 });
    EXPECT_EQ (inspector.view(), (juce::Range<double> (5990.0, 48000.0)));

    inspector.setSlice ({ 100, 140 });
    inspector.zoomAround (120.0, 0.01);
    EXPECT_EQ (inspector.view(), (juce::Range<double> (100.0, 140.0)));
    EXPECT_FALSE (inspector.isZoomed());
    snapshot ("slice_of_40_frames");
}

TEST_F (InspectorTest, WheelZoomsWithCommandOrOverTheBarElseScrollsTheParent)
{
    struct Parent : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;
    parent.setBounds (0, 0, 640, 240);
    parent.addAndMakeVisible (inspector);
    load (48000);
    setRegion (0, 48000);

    const juce::Point<float> overWave { 320.0f, 150.0f };
    velka::test::wheel (inspector, overWave, 0.5f, 0.0f, {});
    EXPECT_EQ (parent.wheels, 1);
    EXPECT_FALSE (inspector.isZoomed());

    velka::test::wheel (inspector, overWave, 0.5f, 0.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (parent.wheels, 1);
    EXPECT_NEAR (inspector.view().getLength(), 24000.0, 1.0); // wheel up zooms in by 2^(2 x 0.5)
    const double anchor = inspector.xToFrame (overWave.x);
    EXPECT_NEAR (anchor, 24000.0, 100.0); // the frame under the pointer stays put
    snapshot ("wheel_zoomed");

    // Over the bar no modifier is needed.
    velka::test::wheel (inspector, { 100.0f, 37.0f }, -0.5f, 0.0f, {});
    EXPECT_NEAR (inspector.view().getLength(), 48000.0, 1.0);

    // A horizontal turn pans a zoomed view and goes to the parent otherwise.
    inspector.setView ({ 10000, 20000 });
    velka::test::wheel (inspector, overWave, 0.0f, -0.2f, {});
    EXPECT_NEAR (inspector.view().getStart(), 11000.0, 1.0);
    EXPECT_EQ (parent.wheels, 1);
    inspector.resetZoom();
    velka::test::wheel (inspector, overWave, 0.0f, -0.2f, {});
    EXPECT_EQ (parent.wheels, 2);

    // Without a wave the parent gets everything.
    inspector.setWave (nullptr);
    velka::test::wheel (inspector, overWave, 0.5f, 0.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (parent.wheels, 3);
    parent.removeChildComponent (&inspector);
}

TEST_F (InspectorTest, ZoomBarPressMovesTheWindowAndDragContinues)
{
    load (48000);
    setRegion (0, 48000);
    inspector.setView ({ 0, 4800 });
    const float y = 37.0f;
    const float target = inspector.barX (30000.0);
    ASSERT_EQ (inspector.handleAt ({ target, y }), Handle::ZoomTrack);

    velka::test::MouseGesture gesture (inspector);
    gesture.down ({ target, y });
    EXPECT_NEAR (inspector.view().getStart(), 30000.0 - 2400.0, 1.0);
    EXPECT_DOUBLE_EQ (inspector.view().getLength(), 4800.0);
    gesture.dragTo ({ inspector.barX (36000.0), y });
    EXPECT_NEAR (inspector.view().getStart(), 36000.0 - 2400.0, 60.0);
    gesture.up();
    EXPECT_EQ (inspector.pressedHandle(), Handle::None);

    // The right edge stretches the window; the reset button restores it.
    const auto w = inspector.zoomWindowX();
    ASSERT_EQ (inspector.handleAt ({ w.right + w.pad, y }), Handle::ZoomRight);
    dragFrom ({ w.right + w.pad, y }, { inspector.barX (45000.0), y });
    EXPECT_NEAR (inspector.view().getEnd(), 45000.0, 200.0);
    velka::test::hover (inspector, { w.right + w.pad, y });
    snapshot ("zoom_right_edge_hovered");

    // The left edge: never past the right edge less 64 frames.
    inspector.setView ({ 20000, 30000 });
    const float left = inspector.zoomWindowX().left;
    ASSERT_EQ (inspector.handleAt ({ left, y }), Handle::ZoomLeft);
    dragFrom ({ left, y }, { inspector.barX (10000.0), y });
    EXPECT_NEAR (inspector.view().getStart(), 10000.0, 1.0);
    EXPECT_NEAR (inspector.view().getEnd(), 30000.0, 1e-6);
    dragFrom ({ inspector.zoomWindowX().left, y }, { inspector.barX (40000.0), y });
    EXPECT_NEAR (inspector.view().getLength(), 64.0, 1e-6);
    EXPECT_NEAR (inspector.view().getEnd(), 30000.0, 1e-6);

    // A double-click on the bar frames the region with a margin.
    setRegion (10000, 20000);
    velka::test::doubleClick (inspector, { inspector.barX (5000.0), y });
    EXPECT_NEAR (inspector.view().getStart(), 10000.0 - 1508.0, 1e-6);
    EXPECT_NEAR (inspector.view().getEnd(), 20000.0 + 1508.0, 1e-6);
    snapshot ("region_framed");

    const auto reset = inspector.zoomResetArea().getCentre();
    ASSERT_EQ (inspector.handleAt (reset), Handle::ZoomReset);
    velka::test::click (inspector, reset);
    EXPECT_FALSE (inspector.isZoomed());
    EXPECT_TRUE (reports.empty());
}

TEST_F (InspectorTest, PaintsEveryStateAtOneAndTwoTimes)
{
    velka::test::ScopedTestTheme theme;

    // No wave: "No Slice" and an empty legend.
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_empty");

    load (96000, 48000.0);
    setRegion (9600, 72000);
    auto p = inspector.params();
    p.fadeInMs = 120.0;
    p.fadeOutMs = 400.0;
    p.levelDb = -6.0f;
    inspector.setParams (p);
    inspector.setCaption ("Snare Tight");
    inspector.setPlayhead (30000.0);
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_region");

    const auto one = velka::test::render (inspector, 1.0f);
    const auto two = velka::test::render (inspector, 2.0f);
    EXPECT_EQ (two.getWidth(), 2 * one.getWidth());
    EXPECT_EQ (two.getHeight(), 2 * one.getHeight());
    // The playhead shows in the well in the alert colour at both scales.
    const float px = std::floor (inspector.frameToX (30000.0)) + 0.5f;
    EXPECT_GT (kit::countInColumn (one, 1.0f, px, 0.0f, 240.0f, ZIBColors::COLOR_ACCENT_ALERT), 100);
    EXPECT_GT (kit::countInColumn (two, 2.0f, px, 0.0f, 240.0f, ZIBColors::COLOR_ACCENT_ALERT), 200);

    // Hovering a handle lights it and its legend box.
    for (auto [handle, name] : { std::pair { Handle::Start, "hover_start" }, std::pair { Handle::FadeOut, "hover_fade_out" },
                                 std::pair { Handle::Direction, "hover_direction" } })
    {
        velka::test::hover (inspector, inspector.handlePosition (handle));
        ASSERT_EQ (inspector.hoveredHandle(), handle);
        snapshot (name);
        velka::test::leave (inspector, inspector.handlePosition (handle));
    }

    p.playType = 1;
    inspector.setParams (p);
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_loop");
    p.playType = 2;
    inspector.setParams (p);
    inspector.setView ({ 20000, 50000 });
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_pingpong_zoomed");

    // A one-frame region, and a cramped legend.
    inspector.resetZoom();
    inspector.setParams (params (40000, 40001));
    inspector.setSize (260, 180);
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_narrow");

    // An empty slice.
    inspector.setSize (640, 240);
    inspector.setSlice ({ 500, 500 });
    velka::test::renderToTestOutput (inspector, "samples/sample_inspector_empty_slice");
    EXPECT_TRUE (reports.empty());
}

TEST_F (InspectorTest, WaveImagesAreCachedPerPixelScale)
{
    namespace trace = zib::ui::trace;
    const auto rebuilds = [] (const char* zone)
    {
        for (const auto& z : trace::snapshot())
            if (z.name == zone)
                return z.count;
        return std::uint64_t { 0 };
    };
    const auto waveRebuilds = [&] { return rebuilds ("SampleInspector::rebuildWaveImage"); };
    const auto zoomRebuilds = [&] { return rebuilds ("SampleInspector::rebuildZoomImage"); };

    load (48000);
    setRegion (1000, 40000);
    trace::setEnabled (true);
    trace::reset();

    velka::test::render (inspector, 1.0f);
    velka::test::render (inspector, 1.0f);
    EXPECT_EQ (waveRebuilds(), 1u);
    EXPECT_EQ (zoomRebuilds(), 1u);

    // Another scale rebuilds both; a scale below 1 counts as 1.
    velka::test::render (inspector, 2.0f);
    velka::test::render (inspector, 2.0f);
    EXPECT_EQ (waveRebuilds(), 2u);
    EXPECT_EQ (zoomRebuilds(), 2u);
    velka::test::render (inspector, 0.5f);
    velka::test::render (inspector, 1.0f);
    EXPECT_EQ (waveRebuilds(), 3u);

    // Dragging a tab repaints from the cache.
    const auto tab = inspector.handlePosition (Handle::End);
    velka::test::drag (inspector, tab, tab.translated (-50.0f, 0.0f));
    ASSERT_FALSE (reports.empty());
    velka::test::render (inspector, 1.0f);
    EXPECT_EQ (waveRebuilds(), 3u);
    EXPECT_EQ (zoomRebuilds(), 3u);

    // A view change rebuilds the wave only; a slice change both.
    inspector.setView ({ 0, 10000 });
    velka::test::render (inspector, 1.0f);
    EXPECT_EQ (waveRebuilds(), 4u);
    EXPECT_EQ (zoomRebuilds(), 3u);
    inspector.setSlice ({ 0, 30000 });
    velka::test::render (inspector, 1.0f);
    EXPECT_EQ (waveRebuilds(), 5u);
    EXPECT_EQ (zoomRebuilds(), 4u);
    trace::setEnabled (false);
}

TEST_F (InspectorTest, LevelLaneAndEnvelope)
{
    load (48000);
    setRegion (0, 48000);
    const float top = inspector.laneTop();
    const float bottom = inspector.laneBottom();
    EXPECT_FLOAT_EQ (top, inspector.waveArea().getY() + 22.0f);
    EXPECT_FLOAT_EQ (bottom, inspector.waveArea().getBottom() - 24.0f);

    struct DbCase
    {
        float db, y;
    };
    for (const auto c : { DbCase { 6.0f, top }, DbCase { 20.0f, top }, DbCase { -24.0f, bottom }, DbCase { -30.0f, bottom },
                          DbCase { -9.0f, top + 0.5f * (bottom - top) } })
        EXPECT_FLOAT_EQ (inspector.dbToY (c.db), c.y) << c.db;

    const float lane = bottom - top;
    struct YCase
    {
        float u, db;
    };
    // 6 - 30u rounded to halves, exact halves of a half away from zero.
    for (const auto c : { YCase { -0.1f, 6.0f }, YCase { 1.1f, -24.0f }, YCase { 0.0f, 6.0f }, YCase { 1.0f, -24.0f },
                          YCase { (6.0f - 0.25f) / 30.0f, 0.5f }, YCase { (6.0f + 0.25f) / 30.0f, -0.5f },
                          YCase { (6.0f - 3.3f) / 30.0f, 3.5f } })
        EXPECT_FLOAT_EQ (inspector.yToDb (top + c.u * lane), c.db) << c.u;

    // Linear fades; the lower of the two wins; nothing outside the region.
    Params p = params (1000, 5800, 0.0f, 50.0, 25.0); // 2400 and 1200 frames
    inspector.setParams (p);
    struct EnvCase
    {
        double frame;
        float gain;
    };
    for (const auto c : { EnvCase { 999.0, 0.0f }, EnvCase { 1000.0, 0.0f }, EnvCase { 2200.0, 0.5f }, EnvCase { 3400.0, 1.0f },
                          EnvCase { 5200.0, 0.5f }, EnvCase { 5800.0, 0.0f } })
        EXPECT_NEAR (inspector.envelopeAt (c.frame), c.gain, 1e-6) << c.frame;

    // Fades that fill the region between them: each ramp rules its own side.
    p = params (0, 4800, 0.0f, 60.0, 40.0); // 2880 and 1920 frames
    inspector.setParams (p);
    EXPECT_NEAR (inspector.envelopeAt (2400.0), 2400.0 / 2880.0, 1e-6);
    EXPECT_NEAR (inspector.envelopeAt (3360.0), 0.75, 1e-6);
    snapshot ("fades_meeting");
}

TEST_F (InspectorTest, TabsDotsAndZoomWindowMakeRoomWhenCrowded)
{
    load (48000);
    const auto a = inspector.waveArea();
    const float framesPerPixel = 48000.0f / a.getWidth();
    const auto frameAt = [&] (float x) { return juce::roundToInt ((x - a.getX()) * framesPerPixel); };

    // A wide region: the tabs sit inside the lines.
    setRegion (frameAt (100.0f), frameAt (400.0f));
    float sx = inspector.frameToX (inspector.params().startFrame);
    float ex = inspector.frameToX (inspector.params().endFrame);
    EXPECT_FLOAT_EQ (inspector.trimTab (true).getX(), sx);
    EXPECT_FLOAT_EQ (inspector.trimTab (false).getRight(), ex);
    auto dots = inspector.dotPositions();
    EXPECT_FLOAT_EQ (dots.fadeIn.x, sx + 9.0f);
    EXPECT_FLOAT_EQ (dots.fadeOut.x, ex - 9.0f);
    EXPECT_FLOAT_EQ (dots.level.y, inspector.levelY());

    // A narrow region in the middle: the tabs move outside, the dots spread
    // 19 px apart and the level dot moves above the line.
    setRegion (frameAt (300.0f), frameAt (310.0f));
    sx = inspector.frameToX (inspector.params().startFrame);
    ex = inspector.frameToX (inspector.params().endFrame);
    EXPECT_FLOAT_EQ (inspector.trimTab (true).getRight(), sx);
    EXPECT_FLOAT_EQ (inspector.trimTab (false).getX(), ex);
    dots = inspector.dotPositions();
    EXPECT_NEAR (dots.fadeOut.x - dots.fadeIn.x, 19.0f, 1e-4f);
    EXPECT_FLOAT_EQ (dots.level.y, inspector.levelY() - 19.0f);
    snapshot ("crowded_region");

    // At +6 dB there is no room above: the level dot goes below.
    auto p = inspector.params();
    p.levelDb = 6.0f;
    inspector.setParams (p);
    EXPECT_FLOAT_EQ (inspector.dotPositions().level.y, inspector.levelY() + 19.0f);
    snapshot ("crowded_region_top_level");

    // At the edges the tabs stay inside the wave area.
    setRegion (0, frameAt (12.0f));
    EXPECT_FLOAT_EQ (inspector.trimTab (true).getX(), a.getX());
    setRegion (48000 - frameAt (a.getX() + 12.0f), 48000);
    EXPECT_FLOAT_EQ (inspector.trimTab (false).getRight(), a.getRight());
    EXPECT_GE (inspector.dotPositions().fadeOut.x, a.getX() + 18.5f);
    EXPECT_LE (inspector.dotPositions().fadeOut.x, a.getRight() - 18.5f + 9.5f);

    // A zoom window narrower than 8 px is drawn 8 px wide and grows its grab zones.
    inspector.setView ({ 20000, 20064 });
    const auto w = inspector.zoomWindowX();
    EXPECT_FLOAT_EQ (w.right - w.left, 8.0f);
    EXPECT_FLOAT_EQ (w.pad, 5.0f);
    snapshot ("narrow_zoom_window");
    inspector.setView ({ 0, 24000 });
    EXPECT_FLOAT_EQ (inspector.zoomWindowX().pad, 0.0f);
    EXPECT_TRUE (reports.empty());
}

TEST (SampleColumns, OneColumnPerUnitAndSilenceIsALine)
{
    velka::test::ScopedTestTheme theme;
    const std::vector<float> silence (1000, 0.0f);
    const auto quiet = SampleWave::fromMono (silence.data(), 1000, 48000.0);
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        zib::ui::sample::drawColumns (g, *quiet, 0.0, 1000.0, { 0.0f, 0.0f, 100.0f, 40.0f }, juce::Colours::white, {});
    }
    for (int x : { 0, 50, 99 })
        EXPECT_EQ (kit::countInColumn (image, 1.0f, static_cast<float> (x), 0.0f, 40.0f, juce::Colours::white), 1) << x;

    // A full-scale square: columns reach 92 % of half the height each way;
    // a gain of 0.5 halves them.
    std::vector<float> square (1000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 5) % 2 == 0 ? 1.0f : -1.0f;
    const auto loud = SampleWave::fromMono (square.data(), 1000, 48000.0);
    juce::Image full (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (full);
        zib::ui::sample::drawColumns (g, *loud, 0.0, 1000.0, { 0.0f, 0.0f, 50.0f, 100.0f }, juce::Colours::white, {});
        zib::ui::sample::drawColumns (g, *loud, 0.0, 1000.0, { 50.0f, 0.0f, 50.0f, 100.0f }, juce::Colours::white,
                                      [] (float) { return 0.5f; });
    }
    EXPECT_NEAR (kit::countInColumn (full, 1.0f, 10.0f, 0.0f, 100.0f, juce::Colours::white), 92, 1);
    EXPECT_NEAR (kit::countInColumn (full, 1.0f, 60.0f, 0.0f, 100.0f, juce::Colours::white), 46, 1);

    // Nothing for an empty or reversed span.
    juce::Image none (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (none);
        zib::ui::sample::drawColumns (g, *loud, 10.0, 10.0, { 0.0f, 0.0f, 10.0f, 10.0f }, juce::Colours::white, {});
        zib::ui::sample::drawColumns (g, *loud, 20.0, 10.0, { 0.0f, 0.0f, 10.0f, 10.0f }, juce::Colours::white, {});
    }
    EXPECT_EQ (kit::countInColumn (none, 1.0f, 5.0f, 0.0f, 10.0f, juce::Colours::white), 0);
}
