// A settled analog delay writes its line a whole pass at a time when every
// read of the pass lies further back than the pass, and sample by sample when
// one reaches into it. At low rates the shortest delay is only a few dozen
// samples, and a sliding time crosses between the two; how the blocks split
// the passes must not change a single bit of the output.

#include "dsp/AnalogDelay.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using zib::dsp::AnalogDelay;

constexpr int kFrames = 40000;

std::vector<float> render (float rate, bool stereo, int block)
{
    auto d = std::make_unique<AnalogDelay>();
    d->setTime (AnalogDelay::kMinTime);
    d->setFeedback (1.05f);
    d->setWarmth (0.7f);
    d->setWobble (0.8f);
    d->setMix (1.0f);
    d->setEnabled (true);
    d->prepare (rate);
    std::vector<float> left (kFrames), right (kFrames);
    zib::test::burstyStereo (left, right);
    for (int start = 0; start < kFrames;)
    {
        // Changes land on the same sample whatever the block size.
        int end = std::min (start + block, kFrames);
        for (const int change : { 12000, 26000 })
            if (start < change && change < end)
                end = change;
        if (start == 12000)
            d->setTime (0.1f); // slides out past the pass length
        if (start == 26000)
            d->setTime (AnalogDelay::kMinTime); // and back in
        d->process (left.data() + start, stereo ? right.data() + start : nullptr, end - start);
        start = end;
    }
    if (stereo)
        left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (AnalogDelayShortLine, EveryBlockSizeGivesTheSameOutput)
{
    for (const float rate : { 1000.0f, 1500.0f, 2000.0f })
        for (const bool stereo : { false, true })
        {
            const auto expected = render (rate, stereo, 1);
            for (const int block : { 3, 32, 64, 100, 512 })
            {
                SCOPED_TRACE (testing::Message() << "rate " << rate << (stereo ? " stereo" : " mono") << " block " << block);
                const auto actual = render (rate, stereo, block);
                size_t firstDiff = expected.size();
                for (size_t i = 0; i < expected.size() && firstDiff == expected.size(); ++i)
                    if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
                        firstDiff = i;
                EXPECT_EQ (firstDiff, expected.size()) << "first differing sample";
            }
        }
}
