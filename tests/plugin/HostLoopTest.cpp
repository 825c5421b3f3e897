// A host looping a range, as a DAW with a sound card plays it: positions run
// from the loop start + its output latency to the loop end + that latency, the
// block is split where it wraps, and the loop points are reported. Every
// repeat must play the same notes at the same distance from the wrap, at any
// latency, tempo, block size, sample rate and loop, as the same stretch sounds
// when the host plays it straight through, also where the loop starts between
// two sixteenths (the sub-hits the tick before it leaves due past the start).
// A host that rounds the positions it reports (Ardour, to its beat grid) must
// sound the same: straight play at the exact places, every repeat alike. A
// start, a locate and a state restored while playing sound, from where they
// happen, as the timeline does when played straight through.

#include "plugin/ProcessorTestKit.h"
#include "support/PreparedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace zib::test;

enum class Sound
{
    beats,    // a fresh instance: the centre plays pad 0 on every beat, channels 1 and 2
    busy,     // a seven-step ring on sixteenths (its accents tell the steps apart) and the centre's sub-hits
    triplets, // the centre's sub-hits alone, on every sixteenth: the last may fall past the loop's end
    stutter,  // beats on a short sample with the automatic stutter on each bar's last beat; the audio is compared too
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
    bool splits = true; // the host splits its blocks at the wrap; else it wraps inside them
    double rate = kTestRate;
    int centreRate = 9; // ×3, for the sounds with sub-hits
};

// Ardour reports each block's position rounded to its beat grid, while its
// sample clock runs exact.
constexpr double kArdourGridQ = 1.0 / 1920.0;

Row rounded (Row row)
{
    row.grid = kArdourGridQ;
    return row;
}

Row unsplit (Row row)
{
    row.splits = false;
    return row;
}

Row atRate (double rate, Row row)
{
    row.rate = rate;
    return row;
}

Row centreAt (int rate, Row row)
{
    row.centreRate = rate;
    return row;
}

constexpr int kCentreX2 = 8, kCentreX4 = 10;

// The short hit the stutter rows play: its tail is gone long before the next beat.
constexpr int kHitFrames = 2400;
// The stutter's own crossfade where a run ends, at the start of a repeat.
constexpr int kStutterEdgeSamples = 240;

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

    static double samplesPerQuarter (const Row& row) { return row.rate * 60.0 / row.bpm; }

    zib::velka::Model modelFor (const Row& row) const
    {
        auto m = doublesModel();
        m.swing = row.swing;
        if (row.sound == Sound::triplets)
        {
            m.centre.rate = row.centreRate;
            for (auto& ring : m.rings)
                ring.pads = 0;
        }
        if (row.sound == Sound::stutter)
        {
            m.stutterAuto.on = true;
            m.stutterAuto.every = 1;
            m.stutterAuto.length = 1.0f;
            m.stutterAuto.chance = 100;
        }
        if (row.sound == Sound::busy)
        {
            m.centre.rate = row.centreRate;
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
    std::vector<Heard> straightThrough (const Row& row, double grid, std::vector<float>* audio = nullptr)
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
        if (audio != nullptr)
        {
            const auto* left = host.capturedChannel (0) + std::llround (spq);
            audio->assign (left, left + std::llround ((row.loopEnd - row.loopStart) * spq));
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
        t.splitsAtWrap = row.splits;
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
        t.splitsAtWrap = true;
        return run;
    }

    // Plays the row's loop and checks every full repeat.
    void expectRepeatsAlike (const Row& row)
    {
        const bool hearAudio = row.sound == Sound::stutter;
        const auto loopSamples = std::llround ((row.loopEnd - row.loopStart) * samplesPerQuarter (row));
        host.prepare (row.rate, row.block, hearAudio ? 2.0 * (kRepeats + 2) * loopSamples / row.rate : 1.0, kMidiEvents);
        if (hearAudio)
            pack->add ("hit.wav", kHitFrames);
        restore (modelFor (row), hearAudio ? "0=hit.wav\n" : "");
        host.play (row.bpm, 0.0);
        host.stop();
        host.process (row.block); // adopts the model

        std::vector<float> expectedAudio;
        const auto expected = straightThrough (row, 0.0, hearAudio ? &expectedAudio : nullptr);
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

        const auto captured0 = host.samplesProcessed();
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
        std::vector<std::int64_t> repeatStarts;
        for (std::size_t r = 0; r + 1 < wraps.size(); ++r)
        {
            const auto from = wraps[r] - row.latency;
            const auto to = wraps[r + 1] - row.latency;
            const bool afterStart = row.latency < std::llround ((row.loopEnd - row.loopStart) * spq) ? from > run.start : from >= wraps[0];
            const bool clearOfDetour = to <= run.detourFrom || from >= run.detourTo;
            if (! afterStart || ! clearOfDetour)
                continue;
            auto& heard = repeats.emplace_back();
            repeatStarts.push_back (from);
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
        if (hearAudio)
            for (std::size_t r = 0; r < repeatStarts.size(); ++r)
            {
                SCOPED_TRACE (testing::Message() << "the sound of repeat " << r << " against the loop played straight through");
                expectSoundAlike (host.capturedChannel (0) + (repeatStarts[r] - captured0), expectedAudio, spq / 4.0);
            }
    }

    // Sixteenth by sixteenth, past the stutter's crossfade where a run ends:
    // silent where the straight play is silent, and sounding within 3 dB of
    // it where it sounds (the master compressor's level follows what came
    // before, which differs between the two).
    static void expectSoundAlike (const float* repeat, const std::vector<float>& expected, double samplesPerSixteenth)
    {
        constexpr float kSilent = 1e-3f, kSounding = 1e-2f;
        const auto window = static_cast<std::size_t> (samplesPerSixteenth);
        for (std::size_t at = 0; at < expected.size(); at += window)
        {
            float heard = 0.0f, straight = 0.0f;
            for (auto i = std::max<std::size_t> (at, kStutterEdgeSamples); i < std::min (expected.size(), at + window); ++i)
            {
                heard = std::max (heard, std::abs (repeat[i]));
                straight = std::max (straight, std::abs (expected[i]));
            }
            SCOPED_TRACE (testing::Message() << "sixteenth " << at / window << ": peak " << heard << ", straight " << straight);
            EXPECT_EQ (heard < kSilent, straight < kSilent);
            if (heard > kSounding && straight > kSounding)
            {
                EXPECT_LT (std::abs (20.0 * std::log10 (heard / straight)), 3.0);
            }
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
        // A host that plays each block whole, wrapping inside it: a loop
        // shorter than a block repeats in it, each tick once per repeat.
        unsplit ({ "half a beat in blocks of a beat and a bit, not split", 120.0, 0, 24240, 0.0, 0.5, Sound::busy }),
        unsplit ({ "half a beat, swung, latency, not split", 120.0, 700, 30000, 1.0, 1.5, Sound::busy, 0.6 }),
        unsplit ({ "a bar in blocks of 4096, not split", 120.0, 520, 4096, 0.0, 4.0, Sound::busy }),
        // Sub-hits and stutter runs due at or past the loop's end are not
        // carried into the next repeat.
        { "the centre at x3, loop 0-1.1", 120.0, 520, 512, 0.0, 1.1, Sound::triplets },
        { "the centre at x3, loop 0-1.1, in one block each", 120.0, 0, 4096, 0.0, 1.1, Sound::triplets },
        { "the centre at x3, loop 0-0.15", 120.0, 520, 512, 0.0, 0.15, Sound::triplets },
        rounded ({ "rounded, the centre at x3, loop 0-1.1", 120.0, 520, 2048, 0.0, 1.1, Sound::triplets }),
        { "the automatic stutter, loop 2-3.5", 120.0, 0, 512, 2.0, 3.5, Sound::stutter },
        { "the automatic stutter, loop 2-3.5, latency", 120.0, 520, 1024, 2.0, 3.5, Sound::stutter },
        // Loops that start between two sixteenths: every repeat opens with
        // the sub-hits the tick before the start leaves due past it.
        { "x3, loop 0.3-0.45 in blocks of 512", 120.0, 0, 512, 0.3, 0.45, Sound::triplets },
        { "x3, loop 0.3-0.45, shorter than a block of 4096, latency", 120.0, 520, 4096, 0.3, 0.45, Sound::triplets },
        unsplit ({ "x3, loop 0.3-0.45 inside blocks of 4096, not split", 120.0, 0, 4096, 0.3, 0.45, Sound::triplets }),
        { "x3 and a ring, loop 1.1-2.9 in blocks of 512", 120.0, 520, 512, 1.1, 2.9, Sound::busy },
        { "x3 and a ring, loop 1.1-2.9 in blocks of 4096", 120.0, 0, 4096, 1.1, 2.9, Sound::busy },
        atRate (44100.0, { "x3 and a ring, loop 1.1-2.9 at 44.1 kHz", 120.0, 520, 512, 1.1, 2.9, Sound::busy }),
        atRate (96000.0, { "x3 and a ring, loop 1.1-2.9 at 96 kHz", 120.0, 1024, 4096, 1.1, 2.9, Sound::busy }),
        { "x3, loop 2.4-3.1 in blocks of 512", 120.0, 271, 512, 2.4, 3.1, Sound::triplets },
        rounded ({ "rounded, x3, loop 2.4-3.1 in blocks of 4096", 120.0, 520, 4096, 2.4, 3.1, Sound::triplets }),
        centreAt (kCentreX2, { "x2, loop 1.1-2.9", 120.0, 520, 512, 1.1, 2.9, Sound::triplets }),
        centreAt (kCentreX4, { "x4, loop 0.3-0.45 in blocks of 4096", 120.0, 0, 4096, 0.3, 0.45, Sound::triplets }),
        { "x3 and a ring, swung, loop 1.1-2.9", 120.0, 520, 512, 1.1, 2.9, Sound::busy, 0.6 },
        centreAt (kCentreX4, { "x4, swung, loop 0.3-0.45 at 174 BPM", 174.0, 400, 4096, 0.3, 0.45, Sound::triplets, 0.55 }),
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.name << ": " << row.bpm << " BPM, latency " << row.latency << ", blocks of "
                                         << row.block << ", loop " << row.loopStart << "-" << row.loopEnd);
        expectRepeatsAlike (row);
    }
}

TEST_F (HostLoop, AHostPlayingOnPastItsLoopSoundsAsTheTimelineDoes)
{
    // Hosts that report a loop they do not play where the play head is: its
    // end edited to lie behind the play head while the host plays on, a loop
    // reported and never wrapped, a locate back by the loop's length from
    // further on. Each must sound as the same moves with no loop reported,
    // except, for a host that never wraps, within a host's latency past the
    // end (there it sounds as the loop's next repeat would).
    constexpr double kSpq = 24000.0; // 120 BPM
    constexpr int kLatency = 520;
    const auto maxLatency = static_cast<std::int64_t> (zib::velka::kMaxHostLatencySeconds * kTestRate);
    struct Case
    {
        const char* name;
        bool wraps;                     // the host wraps its loop when it reaches the end
        std::function<void (Vst3TestHost&)> moves; // from beat 0 (+ the latency)
        std::int64_t skipFrom = 0, skipTo = 0;      // samples from the start left out
    };
    const Case cases[] {
        { "the loop's end moved behind the play head", true,
          [] (Vst3TestHost& h) {
              h.processInBlocks (60000, 512); // to beat 2.5
              h.transport().loopEndQ = 2.0;
              h.processInBlocks (6 * 48000, 512);
          } },
        { "the loop's end moved behind the play head, in large blocks", true,
          [] (Vst3TestHost& h) {
              h.processInBlocks (61440, 2048);
              h.transport().loopStartQ = 1.0;
              h.transport().loopEndQ = 2.5;
              h.processInBlocks (6 * 48000, 2048);
          } },
        { "a loop reported and never wrapped", false, [] (Vst3TestHost& h) { h.processInBlocks (6 * 48000, 512); },
          static_cast<std::int64_t> (4 * kSpq) - kLatency, static_cast<std::int64_t> (4 * kSpq) - kLatency + maxLatency + 512 },
        { "a locate back by the loop's length from past its end", false,
          [] (Vst3TestHost& h) {
              h.transport().ppqPosition = 6.0;
              h.transport().timeInSamples = std::llround (6.0 * kSpq);
              h.processInBlocks (4 * 24000, 512); // to beat 10
              h.transport().ppqPosition = 6.0;
              h.transport().timeInSamples = std::llround (6.0 * kSpq);
              h.processInBlocks (2 * 48000, 512);
          } },
    };
    host.prepare (kTestRate, 2048, 1.0, kMidiEvents);
    restore (modelFor ({ "busy", 120.0, 0, 512, 0.0, 4.0, Sound::busy }));
    host.play (120.0, 0.0);
    host.stop();
    host.process (512); // adopts the model
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto heard = [&] (bool reportLoop) {
            host.clearCapture();
            auto& t = host.transport();
            t.looping = reportLoop;
            t.wrapsLoop = c.wraps;
            t.latencySamples = kLatency;
            t.loopStartQ = 0.0;
            t.loopEndQ = 4.0;
            host.play (120.0, kLatency / kSpq);
            t.timeInSamples = kLatency;
            const auto start = host.samplesProcessed();
            c.moves (host);
            host.stop();
            host.process (512);
            expectBalanced (notesOf (host));
            EXPECT_TRUE (host.loopWraps().empty());
            std::vector<Heard> ons;
            for (const auto& n : onsOf (notesOf (host)))
            {
                const auto at = n.sample - start;
                if (at < c.skipFrom || at >= c.skipTo)
                    ons.push_back ({ static_cast<double> (at), n.channel, n.note, n.velocity });
            }
            t.looping = t.wrapsLoop = false;
            return ons;
        };
        const auto expected = heard (false);
        ASSERT_GT (expected.size(), 50u);
        expectAlike (heard (true), expected);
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

// Where the first tick at or after a position lies (quarter notes).
double firstTickAtOrAfter (double q, double swing)
{
    const double delay = (2.0 * swing - 1.0) * 0.25;
    for (int t = static_cast<int> (std::floor (q * 4.0)) - 1;; ++t)
        if (t * 0.25 + ((t & 1) != 0 ? delay : 0.0) >= q)
            return t * 0.25 + ((t & 1) != 0 ? delay : 0.0);
}

TEST_F (HostLoop, AStartOrALocateBetweenTicksSoundsAsTheTimelineDoes)
{
    // Playback that arrives between two sixteenths, by a start or a locate
    // (also one inside a long loop), sounds from there on as the same stretch
    // played straight through: the sub-hits the tick before it leaves due
    // there come too, each at its own sample.
    enum class Arrive
    {
        start,
        locate,       // from a beat of play from 0
        locateInLoop, // the same, inside a loop 0-4 the host wraps
    };
    struct Case
    {
        const char* name;
        Arrive how;
        double at; // quarter notes
        int block;
        double rate = kTestRate;
        int centreRate = 9; // ×3
        double swing = 0.5;
    };
    const Case cases[] {
        { "a start at 2.4, x3, blocks of 512", Arrive::start, 2.4, 512 },
        { "a start at 2.4, x3, blocks of 4096", Arrive::start, 2.4, 4096 },
        { "a locate to 2.4, x3", Arrive::locate, 2.4, 512 },
        { "a locate to 2.4 inside a loop 0-4, x3, blocks of 4096", Arrive::locateInLoop, 2.4, 4096 },
        { "a start at 1.3, x2, 44.1 kHz", Arrive::start, 1.3, 512, 44100.0, kCentreX2 },
        { "a locate to 0.41, x4, swung, 96 kHz", Arrive::locate, 0.41, 1024, 96000.0, kCentreX4, 0.55 },
    };
    constexpr double kSpanQ = 1.5; // inside the loop 0-4
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Row row { c.name, 120.0, 0, c.block, c.at, c.at + kSpanQ, Sound::busy, c.swing };
        row.rate = c.rate;
        row.centreRate = c.centreRate;
        const double spq = samplesPerQuarter (row);
        host.prepare (row.rate, row.block, 30.0, kMidiEvents);
        restore (modelFor (row));
        host.play (row.bpm, 0.0);
        host.stop();
        host.process (row.block); // adopts the model

        const auto expected = straightThrough (row, 0.0);
        ASSERT_FALSE (expected.empty());
        ASSERT_LT (expected.front().distance, (firstTickAtOrAfter (c.at, c.swing) - c.at) * spq - 1.0)
            << "a sub-hit of the tick before comes first";

        host.clearCapture();
        auto& t = host.transport();
        t.looping = t.wrapsLoop = c.how == Arrive::locateInLoop;
        t.latencySamples = 0;
        t.loopStartQ = 0.0;
        t.loopEndQ = 4.0;
        host.play (row.bpm, c.how == Arrive::start ? c.at : 0.0);
        if (c.how != Arrive::start)
        {
            host.processInBlocks (std::llround (spq), row.block);
            host.setPosition (c.at);
        }
        const auto arrived = host.samplesProcessed();
        host.processInBlocks (std::llround (kSpanQ * spq), row.block);
        std::vector<Heard> heard;
        for (const auto& n : onsOf (notesOf (host)))
        {
            const auto distance = static_cast<double> (n.sample - arrived);
            if (distance >= -0.5 && distance < kSpanQ * spq - 0.5)
                heard.push_back ({ distance, n.channel, n.note, n.velocity });
        }
        EXPECT_TRUE (host.loopWraps().empty());
        stopAndSettle (row);
        t.looping = t.wrapsLoop = false;
        expectAlike (heard, expected);
    }
}

TEST_F (HostLoop, AStateRestoredWhilePlayingSoundsAsAFreshInstanceWithIt)
{
    // A state restored between two sixteenths while the host plays: the
    // earlier state's queued sub-hits are gone, and from there on the new
    // state's hits are those a fresh instance with it plays, the sub-hits
    // its tick before the restore leaves due included. Every note-on keeps
    // its note-off.
    using zib::velka::Model;
    const auto centreOnly = [] (int rate, int pad, double swing) {
        auto m = doublesModel();
        for (auto& ring : m.rings)
            ring.pads = 0;
        m.centre.rate = rate;
        m.centre.pad = pad;
        m.swing = swing;
        return m;
    };
    struct Case
    {
        const char* name;
        int block;
        int restoreAfter; // blocks: past tick 34 (beat 8.5), before its last sub-hits
        Model state;
    };
    const Case cases[] {
        { "another pattern, silent there, blocks of 512", 512, 401, centreOnly (4, 6, 0.5) }, // on beats only
        { "the centre at x3 on another pad, blocks of 512", 512, 401, centreOnly (9, 3, 0.5) },
        { "the centre at x3 on another pad, blocks of 4096", 4096, 50, centreOnly (9, 3, 0.5) },
        { "the centre at x4, swung, blocks of 4096", 4096, 50, centreOnly (kCentreX4, 5, 0.6) },
    };
    const Row busy { "busy", 120.0, 0, 512, 0.0, 4.0, Sound::busy };
    constexpr std::int64_t kAfter = 2 * 24000; // two beats past the restore
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ons = [&] (Vst3TestHost& h, std::int64_t from) {
            std::vector<Heard> heard;
            for (const auto& n : onsOf (notesOf (h)))
                if (n.sample >= from)
                    heard.push_back ({ static_cast<double> (n.sample - from), n.channel, n.note, n.velocity });
            h.stop();
            h.process (c.block);
            expectBalanced (notesOf (h));
            return heard;
        };

        host.prepare (kTestRate, c.block, 30.0, kMidiEvents);
        restore (modelFor (busy));
        host.play (120.0, 0.0);
        host.processInBlocks (static_cast<std::int64_t> (c.restoreAfter) * c.block, c.block);
        const auto restoredAt = host.samplesProcessed();
        ASSERT_GT (restoredAt, 8.5 * 24000) << "past the tick";
        ASSERT_LT (restoredAt, 8.5 * 24000 + 2000) << "before its later sub-hits";
        host.setPluginState (blockOf (stateText (c.state)));
        host.processInBlocks (kAfter, c.block);
        const auto restored = ons (host, restoredAt);

        Vst3TestHost fresh;
        ASSERT_TRUE (fresh.load (juce::File (VELKA_VST3_BUNDLE)).wasOk());
        fresh.prepare (kTestRate, c.block, 30.0, kMidiEvents);
        fresh.setPluginState (blockOf (stateText (c.state)));
        fresh.play (120.0, 0.0);
        fresh.processInBlocks (restoredAt + kAfter, c.block);
        const auto expected = ons (fresh, restoredAt);
        ASSERT_FALSE (expected.empty());
        expectAlike (restored, expected);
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
