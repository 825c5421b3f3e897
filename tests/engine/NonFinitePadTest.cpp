// A pad whose buffer holds NaN, infinities and 1e38 (as no file can bring
// any more: the sample reader makes them finite) plays through every effect
// the pads share: the sends to both buses, the global filter and overdrive
// and the master compressor. Each of them recovers, so the output stays
// finite and the good pad keeps sounding.

#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace zib::test;

std::vector<float> wildSound (int frames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float pattern[] = { nan, inf, -inf, 1.0e38f, -1.0e38f, 0.5f };
    std::vector<float> s;
    for (int i = 0; i < frames; ++i)
        s.push_back (pattern[i % 6]);
    return s;
}

TEST_F (EngineTest, AWildPadLeavesTheSharedEffectsFiniteAndTheGoodPadSounding)
{
    ASSERT_TRUE (engine->loadPad (0, wildSound (4000), 48000.0f));
    ASSERT_TRUE (engine->loadPad (1, sineSound (12000, 220.0f), 48000.0f));
    for (int pad : { 0, 1 })
    {
        engine->setPadSend (pad, 0, 0.5f);
        engine->setPadSend (pad, 1, 0.5f);
        engine->setPadFilterEnabled (pad, true);
    }
    engine->setFilterEnabled (true);
    engine->setDistortionStyle (zib::dsp::DistortionStyle::Overdrive);
    engine->setDistortionEnabled (true);
    zib::dsp::MasterCompSettings comp;
    comp.enabled = comp.multibandEnabled = comp.glueEnabled = true;
    engine->setMasterComp (comp);
    render (512);

    engine->triggerPad (0, 1.0f, 0.0);
    render (24000);
    // The good pad twice a second for three seconds, the last hit checked.
    int wild = 0;
    double lastHit = 0.0;
    for (int hit = 0; hit < 6; ++hit)
    {
        engine->triggerPad (1, 1.0f, 0.0);
        lastHit = 0.0;
        for (int b = 0; b < 24000 / 480; ++b)
        {
            render (480);
            for (float v : block.left)
            {
                wild += std::isfinite (v) ? 0 : 1;
                lastHit += std::isfinite (v) ? static_cast<double> (v) * v : 0.0;
            }
        }
    }
    EXPECT_EQ (wild, 0);
    EXPECT_GT (lastHit, 1.0);
}
} // namespace
