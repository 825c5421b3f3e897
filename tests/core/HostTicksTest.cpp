// The host's play head as the audio callback reads it: bogus tempos and
// positions are bounded or refused before any tick arithmetic, and each tick
// fires once whether the host's blocks tile, overlap, leave small gaps or
// wrap around a loop.

#include "core/HostTicks.h"
#include "support/HostTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using namespace zib::velka;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRate = 48000.0;

// The next tick whose own step fires: the tick before where playback
// arrived fires for its later sub-hits only (see ArrivalWalk below).
bool nextWhole (HostTickWalker& walker, BlockTick& t)
{
    while (walker.next (t))
        if (t.whole())
            return true;
    return false;
}

TEST (HostTempo, IsBoundedToTheTransportRangeOrRefused)
{
    struct Case
    {
        double reported;
        std::optional<double> used;
    };
    const Case cases[] {
        { 120.0, 120.0 }, { 1e9, kMaxHostBpm }, { 1e-9, kMinHostBpm }, { kInf, kMaxHostBpm }, { 999.5, kMaxHostBpm },
        { 1.0, 1.0 },     { kNaN, std::nullopt }, { 0.0, std::nullopt }, { -120.0, std::nullopt }, { -kInf, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reported);
        EXPECT_EQ (usableHostTempo (c.reported), c.used);
    }
}

TEST (HostPosition, OnlyTickNumbersTheSequencerHandlesAreUsed)
{
    const double limit = static_cast<double> (kMaxHostTick) / 4.0;
    struct Case
    {
        double ppq;
        bool usable;
        std::int32_t tick;
    };
    const Case cases[] {
        { 0.0, true, 0 },         { 2.3, true, 9 },          { -0.1, true, -1 },         { -4.0, true, -16 },
        { limit, true, static_cast<std::int32_t> (kMaxHostTick) }, { -limit, true, -static_cast<std::int32_t> (kMaxHostTick) },
        { limit + 1.0, false, 0 }, { 1e15, false, 0 },       { -1e15, false, 0 },         { 1e300, false, 0 },
        { kNaN, false, 0 },       { kInf, false, 0 },        { -kInf, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ppq);
        EXPECT_EQ (usableHostPosition (c.ppq), c.usable);
        EXPECT_EQ (hostTickOf (c.ppq), c.tick);
    }
}

TEST (HostBlock, BogusHostValuesGiveNoBlock)
{
    struct Case
    {
        double bpm, ppq, rate;
        int samples;
    };
    const Case refused[] {
        { kNaN, 0.0, kRate, 512 }, { 0.0, 0.0, kRate, 512 },  { -1.0, 0.0, kRate, 512 }, { 120.0, kNaN, kRate, 512 },
        { 120.0, 1e15, kRate, 512 }, { 120.0, -1e15, kRate, 512 }, { 120.0, kInf, kRate, 512 },
        { 120.0, 0.0, 0.0, 512 },  { 120.0, 0.0, kNaN, 512 }, { 120.0, 0.0, kInf, 512 },  { 120.0, 0.0, kRate, 0 },
        // The block's end leaves the range although its start does not.
        { 999.0, static_cast<double> (kMaxHostTick) / 4.0 - 0.001, kRate, 4096 },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM at " << c.ppq << ", " << c.rate << " Hz, " << c.samples);
        EXPECT_FALSE (hostBlock (c.bpm, c.ppq, c.rate, c.samples).has_value());
    }

    const auto fast = hostBlock (1e9, 4.0, kRate, 480);
    ASSERT_TRUE (fast.has_value());
    EXPECT_EQ (fast->bpm, kMaxHostBpm);
    EXPECT_NEAR (fast->end - fast->ppq, 480.0 / kRate * kMaxHostBpm / 60.0, 1e-12);

    const auto slow = hostBlock (1e-9, 4.0, kRate, 480);
    ASSERT_TRUE (slow.has_value());
    EXPECT_EQ (slow->bpm, kMinHostBpm);
    EXPECT_DOUBLE_EQ (slow->samplesPerQuarter, kRate * 60.0);
}

// A host that plays at 120 BPM (24000 samples per quarter note) and starts
// each block where `startOf` says; records each fired tick with its sample
// on the host's own clock.
class Walk : public ::testing::Test
{
protected:
    static constexpr double kSpq = 24000.0;

    template <typename StartOf>
    void play (int blocks, int blockSize, StartOf startOf, double swingDelayQ = 0.0)
    {
        double end = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const auto block = hostBlock (120.0, startOf (b, end), kRate, blockSize);
            ASSERT_TRUE (block.has_value());
            jumps.push_back (walker.begin (*block, swingDelayQ) == BlockJoin::jump);
            BlockTick t;
            int count = 0;
            while (walker.next (t))
            {
                if (! t.whole())
                {
                    leads.push_back ({ t.tick, static_cast<double> (b) * blockSize + t.sample, t.pos, t.from });
                    continue;
                }
                ASSERT_LT (++count, 64) << "block " << b;
                ASSERT_GE (t.offset, 0);
                ASSERT_LT (t.offset, blockSize);
                fired[t.tick].push_back (static_cast<std::int64_t> (b) * blockSize + t.offset);
            }
            end = block->end;
        }
    }

    // The fired ticks run from `first` without a hole, none twice, and reach
    // at least `atLeast`.
    void expectEachOnce (int first, int atLeast)
    {
        ASSERT_FALSE (fired.empty());
        EXPECT_EQ (fired.begin()->first, first);
        EXPECT_GE (fired.rbegin()->first, atLeast);
        int expected = first;
        for (const auto& [tick, samples] : fired)
        {
            EXPECT_EQ (tick, expected++) << "a tick was skipped";
            EXPECT_EQ (samples.size(), 1u) << "tick " << tick << " fired " << samples.size() << " times";
        }
    }

    // A tick fired for its hits from where playback arrived on only: where
    // it lies (a sample on the host's clock) and on the timeline.
    struct Lead
    {
        int tick;
        double sample;
        double pos, from;
    };

    HostTickWalker walker;
    std::map<int, std::vector<std::int64_t>> fired;
    std::vector<Lead> leads;
    std::vector<bool> jumps;
};

TEST_F (Walk, TilingBlocksFireEachTickOnceOnItsSample)
{
    play (380, 512, [] (int b, double) { return b * 512 / kSpq; }); // two bars and a bit
    expectEachOnce (0, 31);
    for (int t = 0; t <= 31; ++t)
        EXPECT_EQ (fired[t][0], t * 6000) << t;
    for (bool j : jumps)
        EXPECT_FALSE (j);
}

TEST_F (Walk, OverlappingAndGappedBlocksFireEachTickOnce)
{
    struct Case
    {
        const char* name;
        double shiftQ; // where each block starts against the last one's end
    };
    const Case cases[] {
        { "overlap as in Ardour", -0.011 }, { "overlap at the tolerance", -0.0199 }, { "small gap", 0.011 },
        { "gap at the tolerance", 0.0199 }, { "exact", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        walker = {};
        fired.clear();
        jumps.clear();
        // 1024-sample blocks; the first starts 750 samples before the downbeat.
        play (200, 1024, [&] (int b, double end) { return b == 0 ? -750.0 / kSpq : end + c.shiftQ; });
        expectEachOnce (0, 12);
        EXPECT_EQ (fired[0][0], 750) << "the downbeat at its sample in the first block";
        for (bool j : jumps)
            EXPECT_FALSE (j);
    }
}

TEST_F (Walk, SwungTicksFireOnceAcrossOverlaps)
{
    const double s = 0.0625; // swing 0.625: odd ticks a sixteenth of a quarter late
    play (100, 1000, [] (int b, double end) { return b == 0 ? 0.0 : end - 0.015; }, s);
    expectEachOnce (0, 8);
    EXPECT_EQ (fired[0][0], 0);
    play (1, 24000, [] (int, double) { return 100.0; }, s); // a jump: the odd tick lands on its swung sample
    EXPECT_EQ (fired[401].back(), std::llround (s * kSpq + 6000.0));
}

TEST_F (Walk, AJumpFiresTheTicksOfTheNewPlaceAgain)
{
    // A quarter note, then back to its start: its ticks fire a second time.
    play (100, 480, [] (int b, double end) { return b == 50 ? 0.0 : (b == 0 ? 0.0 : end); });
    EXPECT_TRUE (jumps[50]);
    EXPECT_EQ (std::count (jumps.begin(), jumps.end(), true), 1);
    for (int t = 0; t <= 3; ++t)
        EXPECT_EQ (fired[t].size(), 2u) << t;
    EXPECT_EQ (fired.count (4), 0u);
    EXPECT_EQ (fired[0][1], 50 * 480);
}

TEST_F (Walk, AFreshStartJustPastATickFiresItAtSampleZeroOnce)
{
    // A loop of one quarter note that the host repeats from `past` samples
    // after its start (its latency), as a start and as a jump back.
    struct Case
    {
        double past;   // samples after tick 0
        bool fires;    // within the jump tolerance (480 samples at 120 BPM)
    };
    const Case cases[] { { 0, true }, { 1, true }, { 250, true }, { 479, true }, { 481, false }, { 900, false } };
    for (const auto& c : cases)
    {
        for (const int blockSize : { 64, 512, 1024, 2048 })
        {
            SCOPED_TRACE (testing::Message() << c.past << " samples past, blocks of " << blockSize);
            walker = {};
            fired.clear();
            jumps.clear();
            const int perRepeat = static_cast<int> ((kSpq - c.past) / blockSize) + 1;
            // Three repeats: each starts again at the loop start plus `past`.
            play (3 * perRepeat, blockSize, [&] (int b, double end) {
                return b % perRepeat == 0 ? c.past / kSpq : end;
            });
            EXPECT_EQ (fired[0].size(), c.fires ? 3u : 0u) << "the downbeat once per repeat";
            for (std::size_t r = 0; r < fired[0].size(); ++r)
                EXPECT_EQ (fired[0][r], static_cast<std::int64_t> (r) * perRepeat * blockSize) << "at sample 0 of the repeat";
            for (int t = 1; t <= 3; ++t)
                EXPECT_EQ (fired[t].size(), 3u) << "tick " << t;
        }
    }
}

// A host that loops [start, end) with output latency as the test hosts'
// transport plays it (positions from start + latency to end + latency, the
// block split where it wraps), handing each block to the walker. It records
// each fired tick at its sample on the host's clock, and the samples of its
// wraps.
class LoopingHost
{
public:
    static constexpr double kSpq = 24000.0; // 120 BPM

    LoopingHost (double start, double end, int latency, double swingDelayQ = 0.0) : swing_ (swingDelayQ)
    {
        transport_.playing = true;
        transport_.looping = transport_.wrapsLoop = true;
        transport_.latencySamples = latency;
        setLoop (start, end);
        transport_.timeInSamples = std::llround (start * kSpq) + latency;
    }

    struct Fired
    {
        int tick;
        std::int64_t sample;
    };

    void play (std::int64_t samples, int blockSize)
    {
        while (samples > 0)
        {
            auto left = static_cast<int> (std::min<std::int64_t> (samples, blockSize));
            samples -= left;
            while (left > 0)
            {
                const int part = transport_.samplesBeforeWrap (left, kRate);
                run (part);
                left -= part;
            }
        }
    }

    void locate (double ppq) { transport_.timeInSamples = std::llround (ppq * kSpq); }
    zib::test::Transport& transport() { return transport_; }
    void setLoop (double start, double end)
    {
        transport_.loopStartQ = start;
        transport_.loopEndQ = end;
    }

    // A tick that fired for its hits from where playback arrived on only:
    // where it lies (a sample on the host's clock) and on the timeline.
    struct Lead
    {
        int tick;
        double sample;
        double pos, from, passEnd;
    };

    std::vector<Fired> fired;
    std::vector<Lead> leads;
    const std::vector<std::int64_t>& wraps() const { return wraps_; }
    const std::vector<BlockJoin>& joins() const { return joins_; }

private:
    void run (int n)
    {
        auto block = hostBlock (transport_.bpm, transport_.reportedPpq (kRate), kRate, n);
        ASSERT_TRUE (block.has_value());
        block->loop = usableHostLoop (transport_.loopStartQ, transport_.loopEndQ);
        joins_.push_back (walker_.begin (*block, swing_));
        BlockTick t;
        while (walker_.next (t))
        {
            if (t.whole())
                fired.push_back ({ t.tick, clock_ + t.offset });
            else
                leads.push_back ({ t.tick, static_cast<double> (clock_) + t.sample, t.pos, t.from, t.passEnd });
        }
        const auto firstWrap = clock_ + transport_.samplesToWrap (kRate);
        clock_ += n;
        for (int w = 0, wraps = transport_.advance (n, kRate); w < wraps; ++w)
            wraps_.push_back (firstWrap + w * transport_.loopSamples (kRate));
    }

    zib::test::Transport transport_;
    double swing_;
    std::int64_t clock_ = 0;
    std::vector<std::int64_t> wraps_;
    std::vector<BlockJoin> joins_;
    HostTickWalker walker_;
};

double swungQ (int tick, double swingDelayQ) { return tick * 0.25 + ((tick & 1) != 0 ? swingDelayQ : 0.0); }

TEST (LoopWalk, EveryRepeatFiresTheLoopsTicksAtTheSameDistanceFromTheWrap)
{
    // Every repeat opens on the loop's start with the tick before it (once),
    // for the sub-hits that tick leaves due there, up to where the repeat
    // ends; then come the loop's own ticks.
    struct Case
    {
        const char* name;
        double start, end;
        int latency, blockSize;
        double swingDelayQ;
        bool splits = true;
    };
    const Case cases[] {
        { "a bar, latency within the tolerance", 0.0, 4.0, 272, 1024, 0.0 },
        { "a bar, latency past the tolerance", 0.0, 4.0, 2048, 1024, 0.0 },
        { "no latency, wrap inside a block", 0.0, 4.0, 0, 1000, 0.0 },
        { "off the grid, swung", 0.3, 3.3, 1500, 256, 0.0625 },
        { "ending on a swung tick", 0.0, 3.3125, 700, 512, 0.0625 },
        { "a sixteenth, shorter than the latency", 1.0, 1.25, 9000, 4096, 0.0 },
        { "a beat, latency longer than a sixteenth", 2.0, 3.0, 7000, 64, 0.0 },
        // Blocks the host does not split: it wraps inside them, up to twice.
        { "half a beat in blocks of a beat, not split", 0.0, 0.5, 0, 24240, 0.0, false },
        { "half a beat, latency, not split", 1.0, 1.5, 700, 24240, 0.0625, false },
        { "a beat and a bit in blocks of two beats, not split", 0.0, 1.1, 300, 48000, 0.0, false },
        // Starting between two ticks: the one before opens every repeat.
        { "between two ticks, shorter than a block", 0.3, 0.45, 0, 4096, 0.0 },
        { "between two ticks, latency, small blocks", 0.3, 0.45, 700, 512, 0.0 },
        { "between two ticks, not split", 0.3, 0.45, 0, 24240, 0.0, false },
        { "off the grid, longer than a block", 1.1, 2.9, 520, 512, 0.0 },
        { "off the grid, swung, in large blocks", 1.1, 2.9, 0, 4096, 0.05 },
        { "swung past the start: the tick before is the even one", 0.3, 1.3, 1500, 1024, 0.0625 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopingHost host (c.start, c.end, c.latency, c.swingDelayQ);
        host.transport().splitsAtWrap = c.splits;
        const auto length = std::llround ((c.end - c.start) * LoopingHost::kSpq);
        host.play (12 * length + 777, c.blockSize);
        ASSERT_GE (host.wraps().size(), 8u);

        std::vector<int> loopTicks;
        int lead = static_cast<int> (std::floor (c.start * 4.0)) - 2;
        for (int t = lead + 1; swungQ (t, c.swingDelayQ) < c.end; ++t)
            if (swungQ (t, c.swingDelayQ) >= c.start)
                loopTicks.push_back (t);
            else
                lead = t;
        ASSERT_TRUE (! loopTicks.empty() || c.end - c.start < 0.25) << "only a loop between two ticks has none";

        // Each repeat sounds from `latency` samples before its wrap. Until
        // the host has wrapped once, a latency longer than the loop lies
        // before the start.
        const auto first = c.latency < length ? 0 : static_cast<std::size_t> ((c.latency + length - 1) / length);
        for (std::size_t r = first; r + 1 < host.wraps().size(); ++r)
        {
            SCOPED_TRACE (testing::Message() << "repeat after wrap " << r);
            const auto from = host.wraps()[r] - c.latency - 1;
            const auto to = host.wraps()[r + 1] - c.latency - 1;
            std::vector<LoopingHost::Fired> repeat;
            for (const auto& f : host.fired)
                if (f.sample >= from && f.sample < to)
                    repeat.push_back (f);
            ASSERT_EQ (repeat.size(), loopTicks.size());
            for (std::size_t i = 0; i < repeat.size(); ++i)
            {
                EXPECT_EQ (repeat[i].tick, loopTicks[i]);
                const double expected = static_cast<double> (host.wraps()[r] - c.latency)
                                        + LoopingHost::kSpq * (swungQ (loopTicks[i], c.swingDelayQ) - c.start);
                EXPECT_NEAR (static_cast<double> (repeat[i].sample), expected, 1.0) << "tick " << loopTicks[i];
            }

            std::vector<LoopingHost::Lead> opening;
            const auto arrivalOf = [] (const LoopingHost::Lead& l) { return l.sample + LoopingHost::kSpq * (l.from - l.pos); };
            for (const auto& l : host.leads)
                if (arrivalOf (l) >= static_cast<double> (from) && arrivalOf (l) < static_cast<double> (to))
                    opening.push_back (l);
            ASSERT_EQ (opening.size(), 1u);
            const auto& l = opening[0];
            EXPECT_EQ (l.tick, lead);
            EXPECT_NEAR (l.from - l.pos, c.start - swungQ (lead, c.swingDelayQ), 1e-6) << "the tick lies before the start";
            EXPECT_NEAR (l.passEnd - l.from, c.end - c.start, 1e-6);
            EXPECT_NEAR (arrivalOf (l), static_cast<double> (host.wraps()[r] - c.latency), 1.0) << "on the repeat's start";
        }
        for (std::size_t b = 1; b < host.joins().size(); ++b)
            EXPECT_NE (host.joins()[b], BlockJoin::jump) << "block " << b;
    }
}

TEST (LoopWalk, AHostThatJumpsPastTheLoopEndPlaysOnFromThere)
{
    // Some hosts report their loop while they play on past it when they
    // started there: the ticks are the timeline's own, not the loop's.
    LoopingHost host (0.0, 4.0, 1024);
    host.locate (6.0);
    host.play (24000, 512);
    ASSERT_TRUE (host.wraps().empty());
    std::vector<int> ticks;
    for (const auto& f : host.fired)
        ticks.push_back (f.tick);
    EXPECT_EQ (ticks, (std::vector<int> { 24, 25, 26, 27 }));
}

// From `from` on (an output sample), every tick fires once, in order, at its
// place on the host's timeline (reported `latency` samples ahead), straight.
void expectTimeline (const std::vector<LoopingHost::Fired>& fired, int latency, std::int64_t from, int lastTick)
{
    std::vector<int> ticks;
    for (const auto& f : fired)
    {
        if (f.sample < from)
            continue;
        ticks.push_back (f.tick);
        EXPECT_EQ (f.sample, static_cast<std::int64_t> (f.tick) * 6000 - latency) << "tick " << f.tick;
    }
    ASSERT_FALSE (ticks.empty());
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ (ticks[i], ticks[i - 1] + 1) << "after tick " << ticks[i - 1];
    EXPECT_EQ (ticks.back(), lastTick);
}

TEST (LoopWalk, AHostPlayingOnPastItsLoopPlaysTheTimeline)
{
    // Hosts that report a loop they do not play: its end edited to lie
    // behind the play head while the host plays on, or a loop reported and
    // never wrapped. Once the play head lies past the end further than a
    // host's latency could take it (at once when the loop was edited so),
    // the ticks are the timeline's own, each once.
    for (const int latency : { 0, 600 })
    {
        SCOPED_TRACE (testing::Message() << "the loop's end moved behind the play head, latency " << latency);
        LoopingHost host (0.0, 4.0, latency);
        host.play (60000, 480); // to beat 2.5
        host.setLoop (0.0, 2.0);
        host.play (6 * 24000, 480); // to beat 8.5
        EXPECT_TRUE (host.wraps().empty());
        expectTimeline (host.fired, latency, 0, 33 + (latency > 0 ? 1 : 0));
    }
    {
        SCOPED_TRACE ("a loop reported and never wrapped");
        LoopingHost host (0.0, 4.0, 0);
        host.transport().wrapsLoop = false;
        host.transport().ppqPosition = 0.0;
        host.play (12 * 24000, 512);
        // What lies within a host's latency past the end sounds as the
        // loop's next repeat would; from there on the timeline's.
        const auto latency = static_cast<std::int64_t> (kMaxHostLatencySeconds * kRate);
        expectTimeline (host.fired, 0, 4 * 24000 + latency + 512, 47);
        for (std::size_t b = 1; b < host.joins().size(); ++b)
            EXPECT_EQ (host.joins()[b], BlockJoin::follow) << "block " << b;
    }
}

TEST (LoopWalk, ALocateBackByTheLoopsLengthFromFurtherOnIsNoWrap)
{
    // Loop 0-4; the host plays from 6 to 10, then is moved back to 6: that
    // is a locate (the last block was nowhere near the loop's end), and the
    // ticks from 6 on are the timeline's again.
    LoopingHost host (0.0, 4.0, 0);
    host.transport().wrapsLoop = false;
    host.transport().ppqPosition = 6.0;
    host.play (4 * 24000, 512);
    host.transport().ppqPosition = 6.0;
    host.play (24000, 512);
    std::vector<int> ticks;
    for (const auto& f : host.fired)
        ticks.push_back (f.tick);
    std::vector<int> expected;
    for (int t = 24; t < 40; ++t)
        expected.push_back (t);
    for (int t = 24; t < 28; ++t)
        expected.push_back (t);
    EXPECT_EQ (ticks, expected);
    EXPECT_EQ (std::count (host.joins().begin(), host.joins().end(), BlockJoin::jump), 1);
    EXPECT_EQ (std::count (host.joins().begin(), host.joins().end(), BlockJoin::wrap), 0);
}

TEST (LoopWalk, ALoopThatChangesWhilePlayingFiresNothingTwice)
{
    struct Case
    {
        const char* name;
        void (*change) (LoopingHost&);
        std::vector<int> afterChange; // the ticks of each repeat once the change has settled
    };
    const Case cases[] {
        { "shortened ahead of the play head", [] (LoopingHost& h) { h.setLoop (0.0, 2.0); }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "moved later", [] (LoopingHost& h) { h.setLoop (1.0, 3.0); }, { 4, 5, 6, 7, 8, 9, 10, 11 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopingHost host (0.0, 4.0, 600);
        host.play (24000, 480); // to a quarter note and a bit
        c.change (host);
        host.play (6 * 48000, 480);
        ASSERT_GE (host.wraps().size(), 5u);
        // The first repeat of the new loop sounds from 600 samples before the first wrap.
        for (std::size_t r = 0; r + 1 < host.wraps().size(); ++r)
        {
            std::vector<int> ticks;
            for (const auto& f : host.fired)
                if (f.sample >= host.wraps()[r] - 601 && f.sample < host.wraps()[r + 1] - 601)
                    ticks.push_back (f.tick);
            EXPECT_EQ (ticks, c.afterChange) << "repeat after wrap " << r;
        }
        std::map<int, int> before;
        for (const auto& f : host.fired)
        {
            if (f.sample < host.wraps()[0] - 601)
            {
                EXPECT_EQ (++before[f.tick], 1) << "tick " << f.tick << " twice before the new loop";
            }
        }
    }
}

// A host that plays on through tempo changes and reports each block's start
// rounded to its beat grid (1/1920 quarter note, as Ardour does) while its own
// clock runs exact; a tempo change inside a block it reports only with the
// next block, as hosts do.
class TempoChangingHost
{
public:
    struct Change
    {
        std::int64_t sample;
        double bpm;
    };

    static constexpr double kGridQ = 1.0 / 1920.0;

    explicit TempoChangingHost (std::vector<Change> changes) : changes_ (std::move (changes)) { transport_.ppqGrid = kGridQ; }

    double bpmAt (std::int64_t sample) const
    {
        double bpm = changes_.front().bpm;
        for (const auto& c : changes_)
            if (c.sample <= sample)
                bpm = c.bpm;
        return bpm;
    }

    double exactPpq (std::int64_t sample) const
    {
        double ppq = 0.0;
        for (std::size_t i = 0; i < changes_.size() && changes_[i].sample < sample; ++i)
        {
            const auto to = i + 1 < changes_.size() ? std::min (changes_[i + 1].sample, sample) : sample;
            ppq += static_cast<double> (to - changes_[i].sample) / kRate * changes_[i].bpm / 60.0;
        }
        return ppq;
    }

    // The sample where the exact clock reaches ppq.
    double sampleAt (double ppq) const
    {
        std::int64_t lo = 0, hi = 1LL << 40;
        while (hi - lo > 1)
        {
            const auto mid = (lo + hi) / 2;
            (exactPpq (mid) <= ppq ? lo : hi) = mid;
        }
        const double perSample = exactPpq (hi) - exactPpq (lo);
        return static_cast<double> (lo) + (ppq - exactPpq (lo)) / perSample;
    }

    double reportedPpq (std::int64_t sample) const { return transport_.reported (exactPpq (sample)); }
    // Whether the tempo changes inside the block (not at its start).
    bool changesWithin (std::int64_t from, int samples) const
    {
        return std::any_of (changes_.begin(), changes_.end(), [&] (const Change& c) { return c.sample > from && c.sample < from + samples; });
    }

private:
    std::vector<Change> changes_;
    zib::test::Transport transport_;
};

TEST (RoundedWalk, TheWalkFollowsARoundingHostThroughTempoChangesWithoutDrifting)
{
    struct Case
    {
        const char* name;
        std::vector<TempoChangingHost::Change> changes;
        int blockSize;
    };
    std::vector<TempoChangingHost::Change> ramp;
    for (int step = 0; step <= 240; ++step)
        ramp.push_back ({ step * 700LL, 120.0 + 0.25 * step });
    const Case cases[] {
        { "steady, 2048-sample blocks", { { 0, 120.0 } }, 2048 },
        { "steady at 240 BPM, 1024-sample blocks", { { 0, 240.0 } }, 1024 },
        { "steady at 130 BPM, 1000-sample blocks", { { 0, 130.0 } }, 1000 },
        { "a step at a block's start", { { 0, 120.0 }, { 40960, 174.0 } }, 1024 },
        { "a step inside a block, by more than the rounding", { { 0, 120.0 }, { 40000, 90.0 } }, 1024 },
        { "a step inside a block, by less than the rounding", { { 0, 120.0 }, { 40900, 119.0 } }, 1024 },
        { "a ramp, changing inside every block", ramp, 1024 },
    };
    // One row: an assertion ends the row, not the table.
    const auto walk = [] (const Case& c) {
        const TempoChangingHost host (c.changes);
        HostTickWalker walker;
        std::map<int, std::vector<double>> fired; // tick: the samples it fired at
        const std::int64_t total = 200000;
        for (std::int64_t from = 0; from < total; from += c.blockSize)
        {
            const double bpm = host.bpmAt (from);
            const auto block = hostBlock (bpm, host.reportedPpq (from), kRate, c.blockSize);
            ASSERT_TRUE (block.has_value());
            const auto join = walker.begin (*block, 0.0);
            EXPECT_EQ (join, from == 0 ? BlockJoin::start : BlockJoin::follow);

            // The block starts where the host is: up to the rounding the walk
            // follows within and that of a report it takes after a change the
            // walk could not see coming; to the sample while every change so
            // far came at a block's start.
            const double spq = kRate * 60.0 / bpm;
            const double placedOff = (walker.block().ppq - host.exactPpq (from)) * spq;
            const double bound = (kHostRoundingQ + TempoChangingHost::kGridQ / 2.0) * spq;
            ASSERT_LE (std::abs (placedOff), bound) << "block at " << from;
            const bool exact = std::all_of (c.changes.begin(), c.changes.end(), [&] (const auto& change) {
                return change.sample > from || change.sample % c.blockSize == 0;
            });
            if (exact)
            {
                EXPECT_LE (std::abs (placedOff), 0.5) << "block at " << from;
            }

            BlockTick t;
            while (nextWhole (walker, t))
            {
                auto& f = fired[t.tick];
                f.push_back (static_cast<double> (from + t.offset));
                // The host tells a change inside a block only with the next one.
                if (! host.changesWithin (from, c.blockSize))
                {
                    EXPECT_NEAR (f.back(), host.sampleAt (t.tick * 0.25), (exact ? 0.5 : bound) + 0.5) << "tick " << t.tick;
                }
            }
        }
        ASSERT_FALSE (fired.empty());
        int expected = 0;
        for (const auto& [tick, at] : fired)
        {
            EXPECT_EQ (tick, expected++) << "a tick was skipped";
            EXPECT_EQ (at.size(), 1u) << "tick " << tick << " fired " << at.size() << " times";
        }
        EXPECT_GE (expected, 20);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        walk (c);
    }
}

TEST_F (Walk, AfterForgettingTheNextBlockTakesOnlyItsOwnTicks)
{
    // A block that overlaps the last one by more than a tick, after a stop.
    play (2, 12000, [] (int b, double) { return b * 0.25; });
    ASSERT_EQ (fired[0].size(), 1u);
    walker.forget();
    const auto again = hostBlock (120.0, 0.0, kRate, 12000);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (walker.begin (*again, 0.0), BlockJoin::start);
    BlockTick t;
    ASSERT_TRUE (nextWhole (walker, t));
    EXPECT_EQ (t.tick, 0);
    EXPECT_EQ (t.offset, 0);
    ASSERT_TRUE (nextWhole (walker, t));
    EXPECT_EQ (t.tick, 1);
    EXPECT_FALSE (walker.next (t));
    EXPECT_FALSE (walker.next (t)) << "a finished block stays finished";
}

TEST_F (Walk, BlocksAtTheEdgesOfTheTickRangeStayBounded)
{
    // The largest positions the walker takes, and a fast tempo: each block
    // walks only its own handful of ticks.
    const double top = static_cast<double> (kMaxHostTick) / 4.0 - 16.0;
    for (const double start : { top, -top })
    {
        SCOPED_TRACE (start);
        HostTickWalker w;
        for (int b = 0; b < 8; ++b)
        {
            const auto block = hostBlock (1e9, start + b * 4096 / kRate * kMaxHostBpm / 60.0, kRate, 4096);
            ASSERT_TRUE (block.has_value());
            w.begin (*block, 0.1);
            BlockTick t;
            int count = 0;
            while (nextWhole (w, t))
                ASSERT_LE (++count, 8);
            EXPECT_GE (count, 5);
        }
    }
}
// Wherever playback arrives other than by playing through, the tick before
// the arrival fires once more there, for what it leaves due from the arrival
// on (its later sub-hits): at a start or a locate the arrival lies the jump
// tolerance (480 samples) before the block; its own step does not fire.
TEST_F (Walk, AStartOrALocateBetweenTicksTakesUpTheTickBeforeIt)
{
    struct Case
    {
        const char* name;
        double at;          // where playback arrives (quarter notes)
        double swingDelayQ;
        int before;         // blocks of 512 played from 0 before a locate there (0: a start)
        int lead;           // the tick taken up
        int firstWhole;     // the first tick whose own step fires, and its sample from the arrival
        std::int64_t firstWholeAt;
    };
    const Case cases[] {
        { "a start between ticks", 2.4, 0.0, 0, 9, 10, 2400 },
        { "a locate between ticks", 2.4, 0.0, 20, 9, 10, 2400 },
        { "a swung start", 0.41, 0.025, 0, 1, 2, 2160 },
        { "a start within the tolerance past a tick: that tick fires whole", 2.515, 0.0, 0, 9, 10, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        walker = {};
        fired.clear();
        leads.clear();
        jumps.clear();
        play (c.before + 12, 512, [&] (int b, double end) { return b == c.before ? c.at : (b == 0 ? 0.0 : end); }, c.swingDelayQ);
        std::vector<Lead> after; // the start's at 0 left out
        for (const auto& l : leads)
            if (l.from > 0.0)
                after.push_back (l);
        ASSERT_EQ (after.size(), 1u);
        EXPECT_EQ (after[0].tick, c.lead);
        EXPECT_NEAR (after[0].from, c.at - kHostJumpToleranceQ, 1e-9);
        EXPECT_NEAR (after[0].pos, swungQ (c.lead, c.swingDelayQ), 1e-9);
        EXPECT_NEAR (after[0].sample - c.before * 512.0, (swungQ (c.lead, c.swingDelayQ) - c.at) * kSpq, 1e-6)
            << "where the tick lies, before the block";
        ASSERT_EQ (fired[c.firstWhole].size(), 1u);
        EXPECT_EQ (fired[c.firstWhole][0], c.before * 512 + c.firstWholeAt);
        EXPECT_EQ (fired.count (c.lead), 0u) << "its own step lies before the arrival";
    }
}

TEST (ArrivalWalk, ANewStateTakingOverTakesUpTheLastTickFromWhereTheLastBlockEnded)
{
    // arriveAfresh() after the blocks played on: the tick that fired last
    // fires again for what lies after where the last block ended (its
    // queue went with the old state), and nothing else fires twice. A tick
    // left to this block (it lay in the last block's final half sample)
    // stays whole; a start arrives by itself.
    struct Case
    {
        const char* name;
        double firstPpq; // where the first block starts
        int blockSize, blocks;
        int lead;
        bool leadLeavesNothing; // the arrival is the next tick's own place
    };
    const Case cases[] {
        { "between ticks", 0.0, 512, 30, 2, false },
        { "the next tick in the last block's final half sample", 0.3 / 24000.0, 6000, 1, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostTickWalker walker;
        std::map<int, int> whole;
        double end = c.firstPpq;
        for (int b = 0; b <= c.blocks + 12; ++b)
        {
            const auto block = hostBlock (120.0, end, kRate, c.blockSize);
            ASSERT_TRUE (block.has_value());
            walker.begin (*block, 0.0);
            if (b == c.blocks)
                walker.arriveAfresh();
            BlockTick t;
            while (walker.next (t))
            {
                if (t.whole())
                {
                    ++whole[t.tick];
                    continue;
                }
                if (b == 0)
                    continue; // the start's own
                ASSERT_EQ (b, c.blocks) << "tick " << t.tick;
                EXPECT_EQ (t.tick, c.lead);
                const double leftOff = end;
                if (c.leadLeavesNothing)
                    EXPECT_EQ (t.from, (c.lead + 1) * 0.25);
                else
                    EXPECT_EQ (t.from, std::nextafter (leftOff, kInf)) << "what lies after where the last block ended";
            }
            end = block->end;
        }
        for (const auto& [tick, count] : whole)
            EXPECT_EQ (count, 1) << "tick " << tick;
        EXPECT_GE (whole.size(), static_cast<std::size_t> (c.lead + 2));

        // A start arrives by itself: the tick before it, once.
        HostTickWalker fresh;
        const auto block = hostBlock (120.0, 2.4, kRate, 512);
        ASSERT_TRUE (block.has_value());
        fresh.begin (*block, 0.0);
        fresh.arriveAfresh();
        std::vector<int> leads;
        BlockTick t;
        while (fresh.next (t))
            if (! t.whole())
                leads.push_back (t.tick);
        EXPECT_EQ (leads, std::vector<int> { 9 });
    }

    {
        // Right after a wrap that left the repeat's opening to this block
        // (the last one ended on the loop's end): the tick before the start
        // still fires for its sub-hits from the start on only.
        SCOPED_TRACE ("right after a wrap");
        HostTickWalker walker;
        double ppq = 1.1;
        std::vector<BlockTick> afterWrap;
        for (int b = 0; b < 10; ++b)
        {
            auto block = hostBlock (120.0, b == 9 ? 1.1 : ppq, kRate, 4800); // nine blocks to the end
            ASSERT_TRUE (block.has_value());
            block->loop = usableHostLoop (1.1, 2.9);
            const auto join = walker.begin (*block, 0.0);
            if (b == 9)
            {
                ASSERT_EQ (join, BlockJoin::wrap);
                walker.arriveAfresh();
            }
            BlockTick t;
            while (walker.next (t))
                if (b == 9)
                    afterWrap.push_back (t);
            ppq = block->end;
        }
        ASSERT_GE (afterWrap.size(), 2u);
        const auto lead = std::find_if (afterWrap.begin(), afterWrap.end(), [] (const BlockTick& t) { return t.tick == 4; });
        ASSERT_NE (lead, afterWrap.end());
        EXPECT_FALSE (lead->whole());
        EXPECT_NEAR (lead->from - lead->pos, 0.1, 1e-6) << "from the loop's start";
        for (const auto& t : afterWrap)
            EXPECT_TRUE (t.whole() == (t.tick > 4)) << "tick " << t.tick;
    }
}
} // namespace
