// The host's play head is outside input: a host reporting absurd tempos or
// positions gets prompt blocks with a bounded number of notes, and a host
// whose blocks overlap or leave small gaps hears each tick once. Also the
// program list the VST3 wrapper publishes from the plug-in.

#include "plugin/ProcessorTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
using namespace zib::test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kBaseNote = 36;
constexpr int kQuarter = 24000; // samples at 120 BPM, 48 kHz

class HostInput : public PluginFixture
{
protected:
    // Note-ons per block of the last run.
    std::vector<int> onsPerBlock;

    // Plays `blocks` blocks; before each, `setUp` may change the play head.
    template <typename SetUp>
    void run (int blocks, int blockSize, SetUp setUp)
    {
        onsPerBlock.clear();
        for (int b = 0; b < blocks; ++b)
        {
            setUp (b, host.transport());
            const auto before = onsOf (notesOf (host)).size();
            host.process (blockSize);
            onsPerBlock.push_back (static_cast<int> (onsOf (notesOf (host)).size() - before));
        }
    }
};

TEST_F (HostInput, BogusTemposAndPositionsGiveBoundedBlocks)
{
    // The fresh instance plays "doubles": pad 0 on every quarter, on two
    // channels. At the fastest tempo used, 999 BPM, a quarter is 2883
    // samples, so a 512-sample block holds at most one.
    struct Case
    {
        const char* name;
        double bpm, ppq;
        int maxOns; // over the whole run
    };
    constexpr int kBlocks = 200;
    // The host moves its position by its own tempo: at 1e9 BPM every block
    // is a jump, and each can hold one quarter.
    const int fastest = 2 * kBlocks;
    const Case cases[] {
        { "tempo 1e9", 1e9, 0.0, fastest },
        { "tempo 1e-9", 1e-9, 0.0, 2 }, // one quarter at 1 BPM: only the downbeat, once
        { "tempo NaN", kNaN, 0.0, 0 },
        { "tempo infinity", kInf, 0.0, fastest },
        { "tempo minus infinity", -kInf, 0.0, 0 },
        { "position 1e15", 120.0, 1e15, 0 },
        { "position -1e15", 120.0, -1e15, 0 },
        { "position NaN", 120.0, kNaN, 0 },
        { "position infinity", 120.0, kInf, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.clearCapture();
        host.transport().bpm = c.bpm;
        host.transport().ppqPosition = c.ppq;
        host.transport().playing = true;
        // The host moves its own position by its own tempo, bogus or not.
        run (kBlocks, kTestBlock, [] (int, Transport&) {});
        for (std::size_t b = 0; b < onsPerBlock.size(); ++b)
            ASSERT_LE (onsPerBlock[b], 2) << "block " << b;
        EXPECT_LE (onsOf (notesOf (host)).size(), static_cast<std::size_t> (c.maxOns));

        host.stop();
        host.process (kTestBlock);
        expectBalanced (notesOf (host));
        EXPECT_FALSE (host.midiCaptureOverflowed());
    }

    // Afterwards a sane host is followed as ever.
    host.clearCapture();
    host.play (120.0, 0.0);
    host.processInBlocks (4 * kQuarter, kTestBlock);
    const auto ons = onsOf (notesOf (host));
    ASSERT_EQ (ons.size(), 8u);
    EXPECT_EQ (ons.front().sample, host.samplesProcessed() - 4 * kQuarter);
}

TEST_F (HostInput, AJumpToAnUnusablePositionStopsAndEndsTheNotes)
{
    host.play (120.0, 0.0);
    host.processInBlocks (2 * kTestBlock, kTestBlock); // the downbeat's notes are on
    ASSERT_EQ (onsOf (notesOf (host)).size(), 2u);
    host.clearCapture();

    host.setPosition (1e15);
    host.process (kTestBlock);
    const auto notes = notesOf (host);
    ASSERT_EQ (notes.size(), 2u);
    for (const auto& n : notes)
    {
        EXPECT_FALSE (n.on);
        EXPECT_EQ (n.sample, 2 * kTestBlock) << "ended at the block's start";
    }
}

TEST_F (HostInput, EachTickFiresOnceWhetherBlocksTileOverlapOrGap)
{
    // 1024-sample blocks at 120 BPM; the first starts 750 samples before
    // the downbeat, the next ones where the host puts them against the last
    // block's end (an overlap of 0.011 quarter note is what Ardour does when
    // its transport starts from 0).
    struct Case
    {
        const char* name;
        double shiftQ;
    };
    const Case cases[] {
        { "tiling", 0.0 }, { "overlapping", -0.011 }, { "overlapping at the tolerance", -0.019 },
        { "gapped", 0.011 }, { "gapped at the tolerance", 0.019 },
    };
    constexpr int kBlock = 1024;
    host.prepare (kTestRate, kBlock);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.stop();
        host.process (kBlock);
        host.clearCapture();
        const auto start = host.samplesProcessed();
        host.play (120.0, -750.0 / kQuarter);
        double lastEnd = 0.0;
        run (200, kBlock, [&] (int b, Transport& t) {
            if (b > 0)
                t.ppqPosition = lastEnd + c.shiftQ;
            lastEnd = t.ppqPosition + kBlock / static_cast<double> (kQuarter);
        });

        const auto ons = onsOf (notesOf (host));
        ASSERT_GE (ons.size(), 2u);
        EXPECT_EQ (ons[0].sample - start, 750) << "the downbeat where the host put it";
        // Every quarter reached sounds once per channel: none twice, none lost.
        const int quarters = static_cast<int> (std::ceil (lastEnd - 1.0 / kQuarter)); // those before the last end
        std::map<int, int> perChannel;
        for (const auto& n : ons)
        {
            ++perChannel[n.channel];
            EXPECT_EQ (n.note, kBaseNote);
        }
        EXPECT_EQ (perChannel.size(), 2u);
        for (const auto& [channel, count] : perChannel)
            EXPECT_EQ (count, quarters) << "channel " << channel;
    }
}

TEST_F (HostInput, TheOneProgramIsNamedDefault)
{
    // JUCE's wrapper publishes a one-entry program list; a nameless entry
    // fails the format's validator.
    const auto names = host.programNames();
    ASSERT_EQ (names.size(), 1u);
    EXPECT_EQ (names[0], "Default");
}
} // namespace
