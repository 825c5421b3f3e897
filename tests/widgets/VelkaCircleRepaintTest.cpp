// The ring display asks to repaint only what moved, and what it draws for a
// change stays inside the area it asked for, at 1x and 2x.

#include "ui/widgets/VelkaCircle.h"

#include "support/WidgetTestKit.h"
#include "widgets/RepaintProbe.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace velka::test;
using zib::ui::VelkaCircle;

// The rings get 8, 12, 16 and 32 steps, so one tick can fall on different cells of different
// rings. The tests edit state and pass it to setState again, which makes the difference between
// two such calls the change under test.
struct CircleRepaint : testing::Test
{
    CircleRepaint()
    {
        circle.setSize (352, 352);
        state.style = VelkaCircle::dots;
        state.tick = 2;
        state.rings[0].levels = VelkaCircle::euclid (3, 8, 0, true);
        state.rings[1].levels = VelkaCircle::euclid (5, 12, 1, true);
        state.rings[2].levels = VelkaCircle::euclid (7, 16, 0, true);
        state.rings[3].levels = VelkaCircle::euclid (9, 32, 2, true); // 32 steps: neighbours overlap
        circle.setState (state);
    }

    // The pixels that differ between two renders and lie outside the region
    // (in component units).
    static int changedOutside (const juce::Image& a, const juce::Image& b, float scale,
                               const juce::RectangleList<int>& region, int& changed)
    {
        // Both images must have the same size, because the bounds of a drive the loops for b as
        // well. changed counts the differing pixels wherever they lie, so a caller can tell
        // "nothing outside" from "nothing changed at all".
        int outside = 0;
        changed = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    ++changed;
                    // The cast drops the fraction, which maps a pixel to the component unit that
                    // contains it: at 2x, pixels 10 and 11 both belong to unit 5.
                    if (! region.containsPoint ({ (int) ((float) x / scale), (int) ((float) y / scale) }))
                        ++outside;
                }
        return outside;
    }

    // The first onset of a ring: only onsets glow in the dot styles.
    static int firstOnset (const VelkaCircle& c, int ring)
    {
        const auto& levels = c.state().rings[(size_t) ring].levels;
        for (size_t step = 0; step < levels.size(); ++step)
            if (levels[step] > 0.0f)
                return (int) step;
        return -1;
    }

    ScopedTestTheme theme;
    VelkaCircle circle;
    VelkaCircle::State state;
};

TEST_F (CircleRepaint, AsksOnlyForTheCellsThatMoved)
{
    RepaintProbe probe (circle);
    const auto full = circle.getLocalBounds();
    const int onset = firstOnset (circle, 3);
    const int rest = onset + 1; // nine onsets spread over 32 steps
    ASSERT_EQ (circle.state().rings[3].levels[(size_t) rest], 0.0f);
    // Must run after the tick has changed: the old cell is worked out from tickBefore, the new one
    // comes from playStep. From tick 2 to 3, each of the four rings moves from cell 2 to cell 3,
    // and the result is the one rectangle that spans those eight cells. A ring whose cell stays
    // the same adds nothing.
    const auto playheads = [this] (int tickBefore) {
        juce::Rectangle<int> area;
        for (int ring = 0; ring < VelkaCircle::kRingCount; ++ring)
        {
            const int n = circle.steps (ring);
            const int before = ((tickBefore % n) + n) % n;
            if (before != circle.playStep (ring))
                area = area.getUnion (circle.cellArea (ring, before)).getUnion (circle.cellArea (ring, circle.playStep (ring)));
        }
        return area;
    };

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<juce::Rectangle<int>()> expected; // empty: no request at all
    };
    // The rows run in order on one circle and build on each other: a fading row needs the flash
    // lit by an earlier row, and the last row needs the arcs style set just before it. Moving or
    // removing a row changes what the later ones test.
    const Case cases[] = {
        { "the same state again", [&] { circle.setState (state); }, [] { return juce::Rectangle<int>(); } },
        { "a decay with nothing lit", [&] { circle.decay (1.0 / 60.0); }, [] { return juce::Rectangle<int>(); } },
        { "the playhead one step on", [&] { state.tick = 3; circle.setState (state); }, [&] { return playheads (2); } },
        { "a flash on an onset of ring 3", [&] { circle.flash (3, onset); }, [&] { return circle.cellArea (3, onset); } },
        { "that flash fading", [&] { circle.decay (1.0 / 60.0); }, [&] { return circle.cellArea (3, onset); } },
        { "that flash over", [&] { circle.decay (2.0); }, [&] { return circle.cellArea (3, onset); } },
        { "a flash on a rest, which shows no halo", [&] { circle.flash (3, rest); }, [] { return juce::Rectangle<int>(); } },
        { "that flash fading", [&] { circle.decay (1.0 / 60.0); }, [] { return juce::Rectangle<int>(); } },
        { "a decay once it is over", [&] { circle.decay (1.0 / 60.0); }, [] { return juce::Rectangle<int>(); } },
        { "a centre hit", [&] { circle.flash (-1, 0); }, [&] { return circle.centreArea(); } },
        { "a flash outside the rings", [&] { circle.flash (4, 0); }, [] { return juce::Rectangle<int>(); } },
        { "a new pattern", [&] { state.rings[1].levels = VelkaCircle::euclid (4, 12, 0, true); circle.setState (state); },
          [&] { return full; } },
        { "another drawing style", [&] { state.style = VelkaCircle::arcs; circle.setState (state); }, [&] { return full; } },
        { "a flash in a style drawn as a whole", [&] { circle.flash (0, 1); }, [&] { return full; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        probe.reset();
        c.change();
        // Evaluated after the change, since playheads reads the circle's new position.
        const auto expected = c.expected();
        if (expected.isEmpty())
        {
            EXPECT_EQ (probe.requests(), 0);
            continue;
        }
        EXPECT_EQ (probe.area(), expected);
        if (expected != full)
        {
            // A partial repaint may cover less than 352 * 352 / 20 = 6195 pixels; the changes
            // expected to repaint everything skip this limit.
            EXPECT_LT (probe.pixels(), full.getWidth() * full.getHeight() / 20);
        }
    }
}

TEST_F (CircleRepaint, AFadedFlashStopsAskingWithinASecond)
{
    circle.flash (3, 6);
    circle.flash (-1, 0);
    RepaintProbe probe (circle);
    int ticks = 0;
    // The limit of 600 ends the loop if a flash never fades, so the check below fails instead of
    // the test hanging. Sixty ticks of 1/60 s make up the one second allowed.
    for (; ticks < 600 && circle.isFading(); ++ticks)
        circle.decay (1.0 / 60.0);
    EXPECT_LE (ticks, 60) << "a flash fades out within a second";
    // Compares with exact zero, which a purely exponential fade would not reach in this time, so
    // the level has to be cut off once it is small enough.
    EXPECT_EQ (circle.cellFlash (3, 6), 0.0f);
    EXPECT_EQ (circle.centreFlash(), 0.0f);
    probe.reset();
    for (int i = 0; i < 10; ++i)
        circle.decay (1.0 / 60.0);
    EXPECT_EQ (probe.requests(), 0);
}

// Whatever a change alters on screen lies inside what it asked to repaint:
// a region repaint shows the same picture as a whole one.
TEST_F (CircleRepaint, EveryChangeDrawsInsideTheAreaItAskedFor)
{
    struct Case
    {
        const char* what;
        int style;
        std::function<void (VelkaCircle&, VelkaCircle::State&)> change;
    };
    // Tick 32 wraps to cell 0 on the rings of 8, 16 and 32 steps but to cell 8 on the ring of 12,
    // so the wrapping row moves the playheads by different amounts.
    const Case cases[] = {
        { "a flash on an onset of the densest ring", VelkaCircle::dots, [] (auto& c, auto&) { c.flash (3, firstOnset (c, 3)); } },
        { "a flash on the playhead cell", VelkaCircle::dots, [] (auto& c, auto&) { c.flash (2, 2); } },
        { "a centre hit", VelkaCircle::dots, [] (auto& c, auto&) { c.flash (-1, 0); } },
        { "the playhead moving", VelkaCircle::dots, [] (auto& c, auto& s) { s.tick = 3; c.setState (s); } },
        { "the playhead wrapping", VelkaCircle::dots, [] (auto& c, auto& s) { s.tick = 32; c.setState (s); } },
        { "a glow-dot flash", VelkaCircle::glowDots, [] (auto& c, auto&) { c.flash (3, firstOnset (c, 3)); } },
        { "a glow-dot centre hit", VelkaCircle::glowDots, [] (auto& c, auto&) { c.flash (-1, 0); } },
        { "the glow-dot playhead moving", VelkaCircle::glowDots, [] (auto& c, auto& s) { s.tick = 3; c.setState (s); } },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (scale) + "x");
            VelkaCircle fresh;
            fresh.setSize (circle.getWidth(), circle.getHeight());
            auto s = state;
            s.style = c.style;
            fresh.setState (s);
            fresh.flash (3, 9); // a fading neighbour keeps drawing under the change
            // Leaves the neighbour partly lit. No time passes between the two renders below, so it
            // has the same strength in both and adds no difference of its own.
            fresh.decay (0.05);
            const auto before = render (fresh, scale);
            // Attached after the first picture and before the change, so the region holds what the
            // change asked for and nothing from the setup.
            RepaintProbe probe (fresh);
            c.change (fresh, s);
            const auto after = render (fresh, scale);
            int changed = 0;
            // This call fills changed, which the next check reads. Without that check, a change
            // that drew nothing would pass.
            EXPECT_EQ (changedOutside (before, after, scale, probe.region(), changed), 0);
            EXPECT_GT (changed, 0) << "the change shows";
            EXPECT_LT (probe.pixels(), fresh.getWidth() * fresh.getHeight() / 10);
        }
}
} // namespace

namespace
{
// A desktop window paints a repaint of scattered cells as one paint clipped to
// their areas: inside them it shows the same pixels as a paint of everything,
// with or without a part of the clip that no cell covers.
TEST_F (CircleRepaint, APaintOfScatteredCellsMatchesAWholePaint)
{
    for (const int style : { (int) VelkaCircle::dots, (int) VelkaCircle::glowDots })
        for (const bool strayPart : { false, true })
            for (const float scale : { 1.0f, 2.0f })
            {
                SCOPED_TRACE (juce::String ("style ") + juce::String (style) + (strayPart ? " with a stray part" : "") + " at "
                              + juce::String (scale) + "x");
                state.style = style;
                circle.setState (state);
                juce::RectangleList<int> region;
                // Cells 7 and 8 of the 32-step ring are neighbours that overlap, and cell 2 of
                // ring 2 lies under the playhead, so the clip holds touching parts as well as
                // separate ones.
                const int cells[][2] = { { 0, 1 }, { 1, 3 }, { 2, 5 }, { 3, 7 }, { 3, 8 }, { 3, 30 }, { 2, 2 } };
                for (const auto& cell : cells)
                {
                    circle.flash (cell[0], cell[1]);
                    region.add (circle.cellArea (cell[0], cell[1]));
                }
                circle.flash (-1, 0);
                // flash sets a level back to full, so each round draws the same partly faded
                // halos, whatever the round before left.
                circle.decay (0.03);
                region.add (circle.centreArea());
                if (strayPart)
                    region.add ({ 0, 0, 40, 30 });

                const auto whole = render (circle, scale);
                // Starts out transparent, so a pixel that the clipped paint misses can show up as
                // a difference.
                juce::Image part (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
                {
                    juce::Graphics g (part);
                    // The scale comes before the clip so that the region, given in component
                    // units, is scaled with it: at 2x the 40 by 30 corner covers 80 by 60 pixels.
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.reduceClipRegion (region);
                    circle.paintEntireComponent (g, true);
                }
                int inside = 0, differing = 0;
                for (int y = 0; y < part.getHeight(); ++y)
                    for (int x = 0; x < part.getWidth(); ++x)
                        if (region.containsPoint ({ (int) ((float) x / scale), (int) ((float) y / scale) }))
                        {
                            ++inside;
                            // The renderer cuts an edge at a clip's border with one
                            // step of rounding of its own.
                            differing += sameColour (part.getPixelAt (x, y), whole.getPixelAt (x, y), 2) ? 0 : 1;
                        }
                EXPECT_GT (inside, 0);
                EXPECT_EQ (differing, 0);
                if (! strayPart && scale == 1.0f)
                    renderToTestOutput (circle, "widgets/velka_circle_scattered_flashes_style" + juce::String (style));
            }
}
} // namespace
