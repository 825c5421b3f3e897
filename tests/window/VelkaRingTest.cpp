// The ring display's levels and model: onsets weighted by metric stratum with
// the accent on, flat without it; setModel shows the rings, the heard step and
// the voices' audibility while keeping the wave rings and hub text.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/VelkaRing.h"

#include "core/Sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using zib::velka::Model;
using zib::velka::VelkaRing;

namespace
{
Model ringModel (int n, int k, bool accent)
{
    Model m;
    m.rings[0].n = n;
    m.rings[0].k = k;
    m.rings[0].rotate = 0;
    m.rings[0].mult = 0;
    m.accentOn = accent;
    return m;
}

TEST (VelkaRing, LevelsFollowTheMetricStratum)
{
    // 8 steps, 4 onsets at 0, 2, 4, 6: strata 8, 2, 4, 2.
    const auto model = ringModel (8, 4, true);
    ASSERT_EQ (model.rings[0].set(), (std::vector<int> { 0, 2, 4, 6 }));
    const auto levels = VelkaRing::ringLevels (model, 0);
    ASSERT_EQ (levels.size(), 8u);
    const float third = std::fma (0.62f, 1.0f / 3.0f, 0.38f);
    const float twoThirds = std::fma (0.62f, 2.0f / 3.0f, 0.38f);
    const float expected[8] { 1.0f, 0, third, 0, twoThirds, 0, third, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (levels[static_cast<size_t> (i)], expected[i], 1e-6f) << "step " << i;

    const auto flat = VelkaRing::ringLevels (ringModel (8, 4, false), 0);
    const float flatExpected[8] { 0.82f, 0, 0.82f, 0, 0.82f, 0, 0.82f, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (flat[static_cast<size_t> (i)], flatExpected[i]) << "step " << i;
}

TEST (VelkaRing, OnsetsAllOfStratumOneDrawFull)
{
    auto model = ringModel (7, 3, true);
    model.rings[0].rotate = 0;
    const auto onsets = model.rings[0].set();
    auto levels = VelkaRing::ringLevels (model, 0);
    // Rotate so that no onset sits on the downbeat.
    for (int r = 0; r < 7 && ! onsets.empty(); ++r)
    {
        model.rings[0].rotate = r;
        const auto set = model.rings[0].set();
        if (std::find (set.begin(), set.end(), 0) == set.end())
        {
            levels = VelkaRing::ringLevels (model, 0);
            for (const int s : set)
                EXPECT_FLOAT_EQ (levels[static_cast<size_t> (s)], 1.0f) << "step " << s;
            return;
        }
    }
    FAIL() << "no rotation keeps the downbeat free";
}

TEST (VelkaRing, ShowsTheOnsetsAndWeightsTheSequencerPlays)
{
    // Each shown onset is a step the sequencer hits, and its level carries
    // the same metric weight as the hit's accent: the display maps it onto
    // 0.38..1, the accents onto 0.42..1.
    struct Case
    {
        int n, k, rotate, mult;
    };
    const Case cases[] = { { 8, 3, 0, 0 }, { 16, 5, 3, 0 }, { 12, 5, 1, 4 }, { 24, 7, 5, 6 }, { 32, 8, 0, 2 }, { 7, 3, 2, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.n) + " steps, " + std::to_string (c.k) + " hits, rotate " + std::to_string (c.rotate)
                      + ", multiplier index " + std::to_string (c.mult));
        auto model = ringModel (c.n, c.k, true);
        model.rings[0].rotate = c.rotate;
        model.rings[0].mult = c.mult;
        const zib::velka::Sequencer sequencer (model);
        const auto levels = VelkaRing::ringLevels (model, 0);
        ASSERT_EQ (levels.size(), static_cast<size_t> (c.n));
        for (int step = 0; step < c.n; ++step)
        {
            zib::velka::Hit hits[4];
            const int count = sequencer.hitsInto (step, hits, 4);
            const auto* hit = std::find_if (hits, hits + count, [] (const zib::velka::Hit& h) { return h.ring == 0; });
            const float level = levels[static_cast<size_t> (step)];
            ASSERT_EQ (level > 0.0f, hit != hits + count) << "step " << step;
            if (level > 0.0f)
            {
                EXPECT_NEAR ((level - 0.38f) / 0.62f, (hit->velocity - 0.42f) / 0.58f, 1e-5f) << "step " << step;
            }
        }

        // Without a multiplier the display's own pattern is the same.
        if (c.mult == 0)
        {
            EXPECT_EQ (zib::ui::VelkaCircle::euclid (c.k, c.n, c.rotate, true), levels);
        }
    }
}

TEST (VelkaRing, SetModelShowsRingsTickAndAudibility)
{
    velka::test::ScopedTestTheme theme;
    VelkaRing ring;
    // Before any model arrives the window already draws its dot style.
    EXPECT_EQ (ring.state().style, VelkaRing::dots);
    EXPECT_EQ (ring.state().rings[0].levels, VelkaRing::ringLevels (Model {}, 0));
    auto state = ring.state();
    state.hubText = "hub";
    state.waves[1].cycles = 3;
    state.playhead = 0.25;
    ring.setState (state);

    Model model;
    model.rings[1].n = 12;
    model.rings[1].k = 5;
    model.rings[2].mute = true;
    model.centre.solo = false;
    model.rings[0].solo = true; // a solo elsewhere silences the centre
    ring.setModel (model, 42);

    const auto& shown = ring.state();
    EXPECT_EQ (shown.tick, 42);
    EXPECT_EQ (shown.style, VelkaRing::dots);
    EXPECT_EQ (shown.rings[1].levels, VelkaRing::ringLevels (model, 1));
    EXPECT_EQ (shown.rings[1].levels.size(), 12u);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ (shown.rings[static_cast<size_t> (r)].audible, model.audible (model.rings[r])) << "ring " << r;
    EXPECT_FALSE (shown.rings[2].audible);
    EXPECT_EQ (shown.centreAudible, model.audible (model.centre));
    EXPECT_EQ (shown.hubText, "hub");
    EXPECT_EQ (shown.waves[1].cycles, 3);
    EXPECT_DOUBLE_EQ (shown.playhead, 0.25);
    EXPECT_EQ (ring.shownModel().rings[1].n, 12);

    ring.setBounds (0, 0, 320, 320);
    ring.flash (0, 0);
    ring.flash (-1, 0);
    velka::test::renderToTestOutput (ring, "window/velka_ring_model");
}
} // namespace
