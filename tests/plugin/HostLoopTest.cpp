// A host looping a range: every repeat must sound the same, also when the
// host's blocks after the wrap start a little past the loop start (its
// latency compensation), as real hosts with a sound card do.

#include "plugin/ProcessorTestKit.h"

#include <gtest/gtest.h>

namespace
{
using namespace zib::test;

constexpr double kBpm = 60.0;               // 48000 samples per quarter note at 48 kHz
constexpr double kSamplesPerQuarter = 48000.0;
constexpr double kLoopQuarters = 4.0;       // loop 0..4 beats
constexpr int kRepeats = 3;
constexpr int kPadChannel = 1;

class HostLoop : public PluginFixture
{
protected:
    enum class Wrap
    {
        atTheEnd,      // the host splits its cycle at the loop end
        latencyPastIt, // as Ardour: it reports the loop and plays its latency past the end first
    };

    // Plays the loop kRepeats times; each repeat starts `past` samples after
    // the loop start and its last block ends on the loop end (or `past`
    // samples after it). Returns the first sample of each repeat.
    std::vector<std::int64_t> playLoop (double past, int blockSize, Wrap wrap = Wrap::atTheEnd)
    {
        host.clearCapture();
        host.transport().looping = wrap == Wrap::latencyPastIt;
        host.transport().loopStartQ = 0.0;
        host.transport().loopEndQ = kLoopQuarters;
        const double overrun = wrap == Wrap::latencyPastIt ? past : 0.0;
        std::vector<std::int64_t> starts;
        for (int r = 0; r < kRepeats; ++r)
        {
            host.play (kBpm, past / kSamplesPerQuarter);
            starts.push_back (host.samplesProcessed());
            auto left = static_cast<std::int64_t> (std::llround (kLoopQuarters * kSamplesPerQuarter - past + overrun));
            while (left > 0)
            {
                const auto n = static_cast<int> (std::min<std::int64_t> (left, blockSize));
                host.process (n);
                left -= n;
            }
        }
        host.stop();
        host.process (blockSize);
        return starts;
    }
};

TEST_F (HostLoop, EveryRepeatPlaysItsDownbeatOnceAtItsFirstSample)
{
    // A fresh instance: the centre voice plays pad 0 on every quarter note,
    // so the tick at the loop end would be a second downbeat.
    for (const auto wrap : { Wrap::atTheEnd, Wrap::latencyPastIt })
    for (const int blockSize : { 64, 256, 512, 1024, 2048 })
    {
        host.prepare (kTestRate, blockSize);
        // 900 samples is within the 0.02 quarter-note jump tolerance at 60 BPM (960).
        for (const double past : { 0.0, 1.0, 250.0, 900.0 })
        {
            SCOPED_TRACE (testing::Message() << (wrap == Wrap::atTheEnd ? "split at the end" : "latency past the end")
                                             << ", blocks of " << blockSize << ", wrap " << past << " samples past the downbeat");
            const auto starts = playLoop (past, blockSize, wrap);
            std::vector<std::int64_t> ons;
            for (const auto& n : onsOf (notesOf (host)))
                if (n.channel == kPadChannel)
                    ons.push_back (n.sample);

            std::vector<std::int64_t> expected;
            for (const auto start : starts)
            {
                expected.push_back (start); // the downbeat, at sample 0 of the repeat
                for (int q = 1; q < static_cast<int> (kLoopQuarters); ++q)
                    expected.push_back (start + std::llround (q * kSamplesPerQuarter - past));
            }
            EXPECT_EQ (ons, expected);
            expectBalanced (notesOf (host));
        }
    }
}

TEST_F (HostLoop, AStartFartherPastATickThanTheToleranceLeavesItOut)
{
    // 1000 samples at 60 BPM is more than 0.02 quarter notes: that tick
    // belongs to a place the host did not play.
    host.prepare (kTestRate, 1024);
    playLoop (1000.0, 1024);
    std::vector<std::int64_t> ons;
    for (const auto& n : onsOf (notesOf (host)))
        if (n.channel == kPadChannel)
            ons.push_back (n.sample);
    EXPECT_EQ (ons.size(), static_cast<std::size_t> (kRepeats * (kLoopQuarters - 1)));
}
} // namespace
