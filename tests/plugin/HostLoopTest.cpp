// A host looping a range, as a DAW with a sound card plays it: positions run
// from the loop start + its output latency to the loop end + that latency, the
// block is split where it wraps, and the loop points are reported. Every
// repeat must play the same notes at the same distance from the wrap, at any
// latency, tempo, block size and loop, as the same stretch sounds when the
// host plays it straight through. A host that rounds the positions it
// reports (Ardour, to its beat grid) must sound the same: straight play at the
// exact places, every repeat alike.

#include "plugin/ProcessorTestKit.h"
#include "support/PreparedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace zib::test;

enum class Sound
{
    beats, // a fresh instance: the centre plays pad 0 on every beat, channels 1 and 2
    busy,  // a seven-step ring on sixteenths (its accents tell the steps apart) and the centre's ×3 sub-hits
};

struct Row
{
    const char* name;
    double bpm;
    int latency; // samples
    int block;
    double loopStart, loopEnd; // quarter notes
    Sound sound = Sound::beats;
    double swing = 0.5;
    int firstBlock = 0;          // the host's first block, when it differs: moves its blocks against the wraps
    bool locateOutAndBack = false;
    double grid = 0.0; // the step the host rounds its reported positions to (0: exact)
};

// Ardour reports each block's position rounded to its beat grid, while its
// sample clock runs exact.
constexpr double kArdourGridQ = 1.0 / 1920.0;

Row rounded (Row row)
{
    row.grid = kArdourGridQ;
    return row;
}

// One note-on, at its sample distance from where its repeat starts sounding.
struct Heard
{
    double distance;
    int channel, note, velocity;
};

std::ostream& operator<< (std::ostream& os, const Heard& h)
{
    return os << "ch" << h.channel << " n" << h.note << " v" << h.velocity << " @" << h.distance;
}

// Two lists of note-ons are alike: the same notes in the same order, each
// within `samples` (a sample unless said) of the other's distance.
void expectAlike (const std::vector<Heard>& actual, const std::vector<Heard>& expected, double samples = 1.0)
{
    ASSERT_EQ (actual.size(), expected.size()) << "first note-on: " << (actual.empty() ? Heard {} : actual.front());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& a = actual[i];
        const auto& e = expected[i];
        EXPECT_TRUE (a.channel == e.channel && a.note == e.note && a.velocity == e.velocity && std::abs (a.distance - e.distance) <= samples)
            << "note-on " << i << ": " << a << ", expected " << e;
    }
}

class HostLoop : public PluginFixture
{
protected:
    static constexpr int kMidiEvents = 1 << 15;
    static constexpr int kRepeats = 7;

    double samplesPerQuarter (const Row& row) const { return kTestRate * 60.0 / row.bpm; }

    zib::velka::Model modelFor (const Row& row) const
    {
        auto m = doublesModel();
        m.swing = row.swing;
        if (row.sound == Sound::busy)
        {
            m.centre.rate = 9; // ×3
            auto& ring = m.rings[0];
            ring.n = 7;
            ring.k = 3;
            ring.rotate = 0;
            ring.mult = 0;
            ring.pads = 1u << 1;
        }
        return m;
    }

    // The stretch of the loop as the host plays it straight through from a
    // beat before it, without a loop, its positions reported on `grid`:
    // note-ons at their distance from the loop start.
    std::vector<Heard> straightThrough (const Row& row, double grid)
    {
        host.clearCapture();
        host.transport().looping = false;
        host.transport().ppqGrid = grid;
        const double spq = samplesPerQuarter (row);
        const double from = row.loopStart - 1.0;
        host.play (row.bpm, from);
        const auto s0 = host.samplesProcessed();
        host.processInBlocks (std::llround ((row.loopEnd - from + 1.0) * spq), row.block);
        std::vector<Heard> heard;
        for (const auto& n : onsOf (notesOf (host)))
        {
            const double distance = static_cast<double> (n.sample - s0) - spq;
            if (distance >= -0.5 && distance < (row.loopEnd - row.loopStart) * spq - 0.5)
                heard.push_back ({ distance, n.channel, n.note, n.velocity });
        }
        stopAndSettle (row);
        host.transport().ppqGrid = 0.0;
        return heard;
    }

    // Where the loop's play started, and the first and last sample of the
    // detour out of the loop (none: both 0).
    struct LoopRun
    {
        std::int64_t start = 0;
        std::int64_t detourFrom = 0, detourTo = 0;
    };

    LoopRun playLoop (const Row& row)
    {
        host.clearCapture();
        const double spq = samplesPerQuarter (row);
        auto& t = host.transport();
        t.looping = true;
        t.wrapsLoop = true;
        t.latencySamples = row.latency;
        t.loopStartQ = row.loopStart;
        t.loopEndQ = row.loopEnd;
        t.ppqGrid = row.grid;
        host.play (row.bpm, row.loopStart);
        const auto loopStart = std::llround (row.loopStart * spq) + row.latency;
        t.timeInSamples = loopStart; // a start at the loop start, as the host's latency reports it

        const auto length = std::llround ((row.loopEnd - row.loopStart) * spq);
        LoopRun run;
        run.start = host.samplesProcessed();
        const auto end = run.start + (kRepeats + 1) * length + row.latency + (row.locateOutAndBack ? 3 * length : 0);
        if (row.firstBlock > 0)
            host.process (row.firstBlock);
        while (host.samplesProcessed() < end)
        {
            const auto& wraps = host.loopWraps();
            if (row.locateOutAndBack && run.detourFrom == 0 && wraps.size() == 2 && host.samplesProcessed() > wraps[1] + length / 2)
            {
                // Out past the loop, where the host plays on, for a beat; then back to its start.
                run.detourFrom = host.samplesProcessed();
                t.timeInSamples = std::llround ((row.loopEnd + 8.0) * spq);
                host.processInBlocks (std::llround (spq), row.block);
                run.detourTo = host.samplesProcessed();
                t.timeInSamples = loopStart;
            }
            host.process (row.block);
        }
        stopAndSettle (row);
        t.looping = false;
        t.wrapsLoop = false;
        t.ppqGrid = 0.0;
        return run;
    }

    // Plays the row's loop and checks every full repeat.
    void expectRepeatsAlike (const Row& row)
    {
        host.prepare (kTestRate, row.block, 1.0, kMidiEvents);
        restore (modelFor (row));
        host.play (row.bpm, 0.0);
        host.stop();
        host.process (row.block); // adopts the model

        const auto expected = straightThrough (row, 0.0);
        if (row.grid > 0.0)
        {
            SCOPED_TRACE ("straight through, its positions rounded, against them exact");
            expectAlike (straightThrough (row, row.grid), expected);
        }
        if (row.sound == Sound::beats)
        {
            const auto beats = std::ceil (row.loopEnd) - std::ceil (row.loopStart);
            ASSERT_EQ (expected.size(), static_cast<std::size_t> (2 * beats)) << "one note a beat on channels 1 and 2";
        }
        ASSERT_FALSE (expected.empty());

        const auto run = playLoop (row);
        const auto wraps = host.loopWraps();
        const auto ons = onsOf (notesOf (host));

        // A repeat sounds from `latency` samples before its wrap. Until the
        // host first wraps, a latency longer than the loop lies before the
        // start; a repeat the detour cuts into is not one.
        const double spq = samplesPerQuarter (row);
        // How far the rounding of the start may move every repeat's notes.
        const double startRounding = 1.0 + row.grid / 2.0 * spq;
        const auto early = static_cast<std::int64_t> (std::ceil (startRounding));
        std::vector<std::vector<Heard>> repeats;
        for (std::size_t r = 0; r + 1 < wraps.size(); ++r)
        {
            const auto from = wraps[r] - row.latency;
            const auto to = wraps[r + 1] - row.latency;
            const bool afterStart = row.latency < std::llround ((row.loopEnd - row.loopStart) * spq) ? from > run.start : from >= wraps[0];
            const bool clearOfDetour = to <= run.detourFrom || from >= run.detourTo;
            if (! afterStart || ! clearOfDetour)
                continue;
            auto& heard = repeats.emplace_back();
            // Rounding either way stays with its own repeat.
            for (const auto& n : ons)
                if (n.sample >= from - early && n.sample < to - early)
                    heard.push_back ({ static_cast<double> (n.sample - from), n.channel, n.note, n.velocity });
        }
        ASSERT_GE (repeats.size(), row.locateOutAndBack ? 4u : 5u);

        {
            // A rounding host reports the start (at the loop start + its
            // latency) rounded: that place holds for every repeat.
            SCOPED_TRACE ("the first full repeat against the loop played straight through");
            expectAlike (repeats.front(), expected, startRounding);
        }
        for (std::size_t r = 1; r < repeats.size(); ++r)
        {
            SCOPED_TRACE (testing::Message() << "repeat " << r << " against the first full repeat");
            expectAlike (repeats[r], repeats.front());
        }
    }

    void stopAndSettle (const Row& row)
    {
        host.stop();
        host.process (row.block);
        expectBalanced (notesOf (host));
        EXPECT_FALSE (host.midiCaptureOverflowed());
    }
};

TEST_F (HostLoop, EveryRepeatSoundsAsTheLoopDoesStraightThrough)
{
    const Row rows[] {
        { "as reported: 120 BPM, latency within the tolerance", 120.0, 271, 1024, 0.0, 4.0 },
        { "as reported: 120 BPM, latency of a block", 120.0, 1024, 1024, 0.0, 4.0 },
        { "as reported: 120 BPM, latency of eight blocks", 120.0, 2048, 256, 0.0, 4.0 },
        { "as reported: 174 BPM", 174.0, 400, 1024, 0.0, 4.0 },
        { "as in Ardour: 2048-sample blocks", 120.0, 520, 2048, 0.0, 4.0 },
        { "60 BPM, latency of half a block", 60.0, 2048, 4096, 0.0, 4.0 },
        { "busy at 174 BPM, latency past the tolerance", 174.0, 480, 4096, 0.0, 4.0, Sound::busy },
        { "busy and swung, not on a bar, 60 BPM", 60.0, 4096, 256, 2.0, 6.0, Sound::busy, 0.625 },
        { "busy and swung, no latency, 32-sample blocks", 240.0, 0, 32, 0.0, 3.5, Sound::busy, 0.6 },
        { "a sample of latency: the tick on the loop end", 240.0, 1, 256, 0.0, 4.0, Sound::busy },
        { "a beat, latency longer than a sixteenth", 240.0, 4096, 1024, 1.0, 2.0, Sound::busy },
        { "a sixteenth, shorter than the latency", 240.0, 4096, 256, 0.0, 0.25, Sound::busy },
        { "ending between sixteenths", 174.0, 2048, 1024, 0.0, 3.6 },
        { "ending on a swung sixteenth", 120.0, 480, 256, 0.0, 3.3125, Sound::busy, 0.625 },
        { "the wrap on a block boundary", 120.0, 0, 256, 0.0, 4.0 },
        { "the wrap a sample before a block boundary", 120.0, 1024, 256, 0.0, 4.0, Sound::beats, 0.5, 1 },
        { "the wrap a sample after a block boundary", 120.0, 1024, 256, 0.0, 4.0, Sound::beats, 0.5, 255 },
        { "a locate out of the loop and back", 120.0, 1024, 1024, 2.0, 6.0, Sound::busy, 0.55, 0, true },
        rounded ({ "rounded as in Ardour: 2048-sample blocks", 120.0, 520, 2048, 0.0, 4.0 }),
        rounded ({ "rounded as in Ardour: not on a bar", 120.0, 520, 2048, 2.0, 6.0 }),
        rounded ({ "rounded as in Ardour: 1024-sample blocks", 120.0, 1500, 1024, 0.0, 4.0 }),
        rounded ({ "rounded as in Ardour: 240 BPM", 240.0, 256, 1024, 0.0, 4.0 }),
        rounded ({ "rounded as in Ardour: 240 BPM, 2048-sample blocks", 240.0, 520, 2048, 0.0, 4.0 }),
        rounded ({ "rounded, busy and swung at 174 BPM", 174.0, 400, 256, 0.0, 3.5, Sound::busy, 0.6 }),
        rounded ({ "rounded, busy and swung at 60 BPM", 60.0, 4096, 4096, 2.0, 6.0, Sound::busy, 0.625 }),
        rounded ({ "rounded, a sixteenth shorter than the latency", 240.0, 4096, 256, 0.0, 0.25, Sound::busy }),
        rounded ({ "rounded, a locate out of the loop and back", 120.0, 1024, 1024, 2.0, 6.0, Sound::busy, 0.55, 0, true }),
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.name << ": " << row.bpm << " BPM, latency " << row.latency << ", blocks of "
                                         << row.block << ", loop " << row.loopStart << "-" << row.loopEnd);
        expectRepeatsAlike (row);
    }
}

TEST_F (HostLoop, AStartPastATickCatchesItWithinTheToleranceOnly)
{
    // Not a loop's wrap but a start (or a locate) just past a downbeat: the
    // tick is caught at the block's first sample while it lies within 0.02
    // quarter note (960 samples at 60 BPM), once.
    struct Case
    {
        double past; // samples after the downbeat
        bool caught;
    };
    for (const auto& c : { Case { 0.0, true }, Case { 900.0, true }, Case { 1000.0, false } })
    {
        SCOPED_TRACE (c.past);
        host.clearCapture();
        host.play (60.0, 4.0 + c.past / 48000.0);
        const auto start = host.samplesProcessed();
        host.processInBlocks (40000, 1024); // short of the next beat
        host.stop();
        host.process (1024);
        std::vector<std::int64_t> downbeats;
        for (const auto& n : onsOf (notesOf (host)))
            if (n.channel == 1)
                downbeats.push_back (n.sample - start);
        EXPECT_EQ (downbeats, c.caught ? std::vector<std::int64_t> { 0 } : std::vector<std::int64_t> {});
    }
}

TEST (HostLoopDisplay, TheWindowAndTheStutterFollowTheRepeatThatSounds)
{
    // In process, as the window reads it: a fresh instance with an automatic
    // stutter on the last beat of every bar loops a bar with 2048 samples of
    // latency. The ring ticks and pad flash of the next repeat's downbeat
    // come in the call that plays the loop end, before the wrap; past the end
    // the window's tick is that repeat's first; the stutter run ends where
    // the next repeat starts; and every repeat shows the same.
    constexpr std::int64_t kLoopEnd = 96000; // a bar at 120 BPM, in samples
    PackFolder pack;
    double rate = kTestRate;
    Transport t;
    t.bpm = 120.0;
    t.looping = t.wrapsLoop = true;
    t.latencySamples = 2048;
    t.loopStartQ = 0.0;
    t.loopEndQ = 4.0;
    t.playing = true;
    t.timeInSamples = t.latencySamples;
    TransportPlayHead head (t, rate);
    auto processor = preparedProcessor (&head, rate, kTestBlock);
    ASSERT_NE (processor, nullptr);
    auto& stutter = processor->model().stutterAuto;
    stutter.on = true;
    stutter.every = 1;
    stutter.length = 1.0f;
    stutter.chance = 100;
    processor->notifyModelChanged();

    struct Repeat
    {
        std::vector<int> cells;   // ring ticks, in order
        std::vector<int> flashes; // pads
        std::vector<int> shownPastTheEnd;
        bool flashedAtTheEnd = false;
        bool stuttered = false;
        bool stutterAfterWrap = true; // in the first call after the wrap
    };
    std::vector<Repeat> repeats (1);
    juce::AudioBuffer<float> audio (2, kTestBlock);
    zib::velka::VisualEvent cells[64];
    zib::velka::ZibVelkaAudioProcessor::PadFlash flashes[64];
    bool wrapped = false;
    for (int block = 0; block < 6 * kLoopEnd / kTestBlock; ++block)
    {
        for (int left = kTestBlock; left > 0;)
        {
            const int part = t.samplesBeforeWrap (left, rate);
            const auto from = t.timeInSamples;
            juce::AudioBuffer<float> call (audio.getArrayOfWritePointers(), 2, part);
            juce::MidiBuffer midi;
            processor->processBlock (call, midi);
            auto& r = repeats.back();
            for (int i = 0, n = processor->drainVisualEvents (cells, 64); i < n; ++i)
                r.cells.push_back (cells[i].cell);
            for (int i = 0, n = processor->drainPadFlashes (flashes, 64); i < n; ++i)
            {
                r.flashes.push_back (flashes[i].pad);
                r.flashedAtTheEnd = from <= kLoopEnd && kLoopEnd < from + part;
            }
            if (from >= kLoopEnd)
                r.shownPastTheEnd.push_back (processor->hostTick());
            r.stuttered = r.stuttered || processor->stutterRate() >= 0;
            if (wrapped)
                r.stutterAfterWrap = processor->stutterRate() >= 0;
            wrapped = false;
            left -= part;
            if (t.advance (part, rate))
            {
                repeats.emplace_back();
                wrapped = true;
            }
        }
    }
    repeats.pop_back(); // cut short
    ASSERT_GE (repeats.size(), 4u);
    ASSERT_FALSE (repeats.front().cells.empty());
    // The centre's pad on every beat, and again on the sixteenths the stutter repeats.
    EXPECT_EQ (repeats.front().flashes, std::vector<int> (4 + 3, 0));
    for (std::size_t r = 0; r < repeats.size(); ++r)
    {
        SCOPED_TRACE (testing::Message() << "repeat " << r);
        EXPECT_EQ (repeats[r].cells, repeats.front().cells);
        EXPECT_EQ (repeats[r].cells.back(), 0) << "the downbeat's centre tick closes the repeat, before the wrap";
        EXPECT_EQ (repeats[r].flashes, repeats.front().flashes);
        EXPECT_TRUE (repeats[r].flashedAtTheEnd);
        ASSERT_FALSE (repeats[r].shownPastTheEnd.empty());
        for (const int shown : repeats[r].shownPastTheEnd)
            EXPECT_EQ (shown, 0) << "the next repeat's first step, not the tick past the loop end";
        EXPECT_TRUE (repeats[r].stuttered) << "on the last beat";
        EXPECT_TRUE (r == 0 || ! repeats[r].stutterAfterWrap) << "the run ended where this repeat started";
    }
}
} // namespace
