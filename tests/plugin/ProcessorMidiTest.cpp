// What the plug-in sends while the host plays: the rings and the centre voice
// as MIDI notes at sample-accurate offsets, with swing, extra channels,
// accents, mono rings, other tempos and rates, odd start positions, jumps and
// stops. Scenarios are set through the state and the parameters, as a host
// would restore a project.

#include "plugin/ProcessorTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr int kBar = 4 * 24000; // samples per bar at 120 BPM, 48 kHz
constexpr int kFlatVelocity = 102; // master volume 0.8 of 127, rounded
constexpr int kBaseNote = 36;

// One hit's notes: note-ons on every channel at `sample`, the note-offs
// `gate` samples later; sorted afterwards.
void addHit (std::vector<Note>& out, std::int64_t sample, std::int64_t gate, int note, int velocity,
             std::initializer_list<int> channels)
{
    for (int c : channels)
        out.push_back ({ sample, true, c, note, velocity });
    for (int c : channels)
        out.push_back ({ sample + gate, false, c, note, 0 });
}

// Time order; at one sample note-offs first, otherwise the order of adding.
void sortByTime (std::vector<Note>& notes)
{
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) {
        return a.sample != b.sample ? a.sample < b.sample : (! a.on && b.on);
    });
}

Model silentCentre()
{
    Model m = doublesModel();
    m.centre.mute = true;
    m.accentOn = false;
    return m;
}

class Midi : public PluginFixture
{
protected:
    // Plays from ppq for the given number of samples in host blocks.
    std::vector<Note> play (std::int64_t samples, double bpm = 120.0, double ppq = 0.0, int block = kTestBlock)
    {
        host.clearCapture();
        host.play (bpm, ppq);
        const auto start = host.samplesProcessed();
        host.processInBlocks (samples, block);
        auto notes = notesOf (host);
        for (auto& n : notes)
            n.sample -= start;
        return notes;
    }
};

TEST_F (Midi, AFreshInstancePlaysTheDoublesCentreOnEveryQuarter)
{
    // "doubles" assigns no pads to the rings; the centre plays pad 0 at "÷4"
    // on channels 1 and 2, its gate 80 % of a sixteenth (4800 samples).
    const auto notes = play (2 * kBar);
    std::vector<Note> expected;
    for (int q = 0; q < 8; ++q)
        addHit (expected, q * 24000, 4800, kBaseNote, kFlatVelocity, { 1, 2 });
    sortByTime (expected);
    expectNotes (notes, expected);
}

TEST_F (Midi, ARingFiresItsPadsOnItsRotatedMultipliedOnsets)
{
    Model m = silentCentre();
    auto& ring = m.rings[1]; // 8 steps, 3 onsets
    ring.rotate = 2;
    ring.mult = 2; // multiplier 3
    ring.pads = 1u << 5;
    const auto steps = ring.set();
    ASSERT_NE (steps, (std::vector<int> { 0, 3, 6 })) << "rotation and multiplier move the onsets";
    restore (m);

    const auto notes = play (2 * kBar);
    std::vector<Note> expected;
    for (int tick = 0; tick < 32; ++tick)
        if (std::find (steps.begin(), steps.end(), tick % 8) != steps.end())
            addHit (expected, tick * 6000, 3600, kBaseNote + 5, kFlatVelocity, { 1, 4 }); // gate 60 % of 6000
    sortByTime (expected);
    expectNotes (notes, expected);
}

TEST_F (Midi, SwingDelaysTheOffBeatSixteenths)
{
    host.setParameterPlain ("swing", 50.0); // 0.625: odd ticks 1/16 of a quarter late
    host.setParameterPlain ("cRate", 7.0);  // the centre on every tick
    const auto ons = onsOf (play (kBar));
    ASSERT_EQ (ons.size(), 32u);
    for (int tick = 0; tick < 16; ++tick)
    {
        const std::int64_t expected = tick * 6000 + (tick % 2 == 1 ? 1500 : 0);
        EXPECT_EQ (ons[static_cast<size_t> (2 * tick)].sample, expected) << "tick " << tick;
        EXPECT_EQ (ons[static_cast<size_t> (2 * tick + 1)].sample, expected) << "tick " << tick;
    }
    expectBalanced (notesOf (host));
}

TEST_F (Midi, SendsAddTheirChannelsInOrderEachWithANoteOff)
{
    Model m = silentCentre();
    m.rings[0].pads = 1u << 2;                        // 4 steps, one onset: every quarter
    m.rings[0].sends = (1u << 6) | (1u << 15);        // channels 7 and 16
    m.centre.mute = false;
    m.centre.pad = 3;
    m.centre.sends = 1u << 8;                         // channel 9
    restore (m);

    const auto notes = play (kBar);
    std::vector<Note> expected;
    for (int q = 0; q < 4; ++q)
    {
        addHit (expected, q * 24000, 3600, kBaseNote + 2, kFlatVelocity, { 1, 3, 7, 16 });
        addHit (expected, q * 24000, 4800, kBaseNote + 3, kFlatVelocity, { 1, 2, 9 });
    }
    sortByTime (expected);
    expectNotes (notes, expected);
}

TEST_F (Midi, AccentsShapeVelocitiesUnlessSwitchedOff)
{
    for (const bool accents : { true, false })
    {
        SCOPED_TRACE (accents ? "accents on" : "accents off");
        Model m = silentCentre();
        m.accentOn = accents;
        m.rings[3].pads = 1u; // 32 steps, 8 onsets
        restore (m);

        std::set<int> velocities;
        for (const auto& n : onsOf (play (2 * kBar)))
            velocities.insert (n.velocity);
        ASSERT_FALSE (velocities.empty());
        EXPECT_EQ (*velocities.rbegin(), kFlatVelocity) << "the strongest onset carries the full velocity";
        if (accents)
        {
            EXPECT_GT (velocities.size(), 1u);
        }
        else
            EXPECT_EQ (velocities, std::set<int> { kFlatVelocity });
    }
}

TEST_F (Midi, MonoRingsLetOneRingSoundWhereOnsetsMeet)
{
    struct Case
    {
        bool mono;
        bool outerPriority;
        std::set<int> notesAtZero;
    };
    const Case cases[] = {
        { false, false, { kBaseNote + 0, kBaseNote + 3 } },
        { true, false, { kBaseNote + 0 } }, // the innermost ring wins
        { true, true, { kBaseNote + 3 } },  // the outermost ring wins
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("mono ") + (c.mono ? "on" : "off") + (c.outerPriority ? ", outer" : ", inner"));
        Model m = silentCentre();
        m.rings[0].pads = 1u << 0; // every ring has an onset on tick 0
        m.rings[3].pads = 1u << 3;
        restore (m);
        host.setParameter ("monoRings", c.mono ? 1.0f : 0.0f);
        host.setParameter ("priority", c.outerPriority ? 1.0f : 0.0f);

        std::set<int> atZero;
        for (const auto& n : onsOf (play (kTestBlock)))
            if (n.sample == 0 && n.channel == 1)
                atZero.insert (n.note);
        EXPECT_EQ (atZero, c.notesAtZero);
    }
}

TEST_F (Midi, TheCentreSpreadsSubHitsAcrossBlocks)
{
    struct Case
    {
        int rate;
        int ticksApart;
        int subs;
    };
    const Case cases[] = { { 4, 4, 1 }, { 9, 1, 3 }, { 6, 2, 1 } }; // ÷4, ×3, ÷2
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate));
        host.setParameterPlain ("cRate", c.rate);
        const auto ons = onsOf (play (kBar));

        std::vector<std::int64_t> expected;
        std::vector<int> velocities;
        for (int tick = 0; tick < 16; tick += c.ticksApart)
            for (int sub = 0; sub < c.subs; ++sub)
            {
                expected.push_back (tick * 6000 + sub * 6000 / c.subs);
                velocities.push_back (sub == 0 ? kFlatVelocity : 63); // later sub-hits accented at 0.62
            }
        ASSERT_EQ (ons.size(), 2 * expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const auto& n = ons[2 * i + ch];
                // Late sub-hits are truncated from the host's position: one sample of slack.
                EXPECT_NEAR (static_cast<double> (n.sample), static_cast<double> (expected[i]), i % static_cast<size_t> (c.subs) == 0 ? 0.0 : 1.0)
                    << "hit " << i;
                EXPECT_EQ (n.channel, static_cast<int> (ch) + 1);
                EXPECT_EQ (n.velocity, velocities[i]) << "hit " << i;
            }
        host.stop();
        host.process (kTestBlock);
        expectBalanced (notesOf (host));
    }
}

TEST_F (Midi, TicksLandOnTheirSamplesAtOtherTempos)
{
    host.setParameterPlain ("cRate", 7.0);
    for (const double bpm : { 97.0, 140.0 })
    {
        SCOPED_TRACE (bpm);
        const double samplesPerTick = kTestRate * 60.0 / bpm / 4.0;
        const auto ons = onsOf (play (static_cast<std::int64_t> (samplesPerTick * 32), bpm));
        ASSERT_GE (ons.size(), 62u);
        for (size_t i = 0; i < ons.size(); i += 2)
            EXPECT_NEAR (static_cast<double> (ons[i].sample), std::round (static_cast<double> (i / 2) * samplesPerTick), 1.0) << "tick " << i / 2;
        host.stop();
        host.process (kTestBlock);
        expectBalanced (notesOf (host));
    }
}

TEST_F (Midi, OddSampleRatesAndBlockSizesKeepEveryTickOnce)
{
    host.release();
    host.prepare (44100.0, 441);
    host.setParameterPlain ("cRate", 7.0);
    const auto ons = onsOf (play (4 * 22050, 120.0, 0.0, 441)); // two seconds: 16 ticks of 5512.5 samples
    ASSERT_EQ (ons.size(), 32u);
    for (size_t i = 0; i < ons.size(); i += 2)
        EXPECT_NEAR (static_cast<double> (ons[i].sample), static_cast<double> (i / 2) * 5512.5, 0.5) << "tick " << i / 2;
}

TEST_F (Midi, PlaybackFromInsideABarStartsAtTheNextTick)
{
    host.setParameterPlain ("cRate", 7.0);
    const auto ons = onsOf (play (kTestBlock * 40, 120.0, 2.3));
    ASSERT_EQ (ons.size(), 6u) << "ticks 10, 11 and 12";
    EXPECT_EQ (ons.front().sample, 4800) << "tick 10 sits at ppq 2.5, 0.2 quarter notes in";
    EXPECT_EQ (ons.front().note, kBaseNote);
    EXPECT_EQ (ons[2].sample, 4800 + 6000);
}

TEST_F (Midi, AJumpBackEndsWaitingNotesAndDropsLateSubHits)
{
    host.setParameterPlain ("cRate", 9.0); // ×3: sub-hits wait for later blocks
    host.play (120.0, 4.0);
    // Tick 17 queued its two late sub-hits; the jump lands 0.027 quarter notes
    // past tick 1, farther than a fresh start reaches back: tick 1's own step
    // lies before it, its two later sub-hits after it.
    host.processInBlocks (13 * kTestBlock, kTestBlock);
    const auto before = notesOf (host).size();

    host.setPosition (host.transport().ppqPosition - 4.0); // back by a bar
    const auto jumpBlock = host.samplesProcessed();
    host.process (kTestBlock);
    const auto afterJump = notesOf (host);
    const std::vector<Note> jumpNotes (afterJump.begin() + static_cast<long> (before), afterJump.end());
    EXPECT_TRUE (onsOf (jumpNotes).empty()) << "no tick falls in this block and the late sub-hits are gone";
    ASSERT_FALSE (jumpNotes.empty());
    for (const auto& n : jumpNotes)
        EXPECT_EQ (n.sample, jumpBlock) << "waiting note-offs go out at sample 0: " << n;

    // Playing on, every hit sounds once: dropped sub-hits do not come back;
    // those of the tick before where the jump landed sound, as played straight.
    host.processInBlocks (kBar, kTestBlock);
    host.stop();
    host.process (kTestBlock);
    const auto all = notesOf (host);
    std::set<std::int64_t> samples;
    for (const auto& n : onsOf (all))
    {
        if (n.channel == 1 && n.sample > jumpBlock)
        {
            EXPECT_TRUE (samples.insert (n.sample).second) << "two hits at " << n.sample;
        }
    }
    EXPECT_EQ (samples.size(), 2 + 15u * 3 + 1) << "tick 1's later sub-hits, ticks 2 to 16 and the first sub-hit of tick 17";
    // The jump landed 656 samples past tick 1; its second sub-hit is 2000 samples after it.
    EXPECT_NEAR (static_cast<double> (*samples.begin() - jumpBlock), 2000.0 - 656.0, 1.0) << "tick 1's second sub-hit, at its place";
    expectBalanced (all);
}

TEST_F (Midi, StoppingSendsTheWaitingNoteOffsOnce)
{
    host.play (120.0, 0.0);
    host.processInBlocks (2 * kTestBlock, kTestBlock); // the quarter's notes wait for sample 4800
    host.clearCapture();

    host.stop();
    host.process (kTestBlock);
    std::vector<Note> expected;
    expected.push_back ({ 2 * kTestBlock, false, 1, kBaseNote, 0 });
    expected.push_back ({ 2 * kTestBlock, false, 2, kBaseNote, 0 });
    expectNotes (notesOf (host), expected, 0);

    host.clearCapture();
    host.process (kTestBlock);
    EXPECT_TRUE (notesOf (host).empty());
}

TEST_F (Midi, AFullNoteOffQueueNeverLeavesANoteHanging)
{
    // Four rings on all sixteen pads and twelve channels: 768 note-ons on
    // tick 0 alone, more than the 512 note-offs that can wait.
    Model m = doublesModel();
    for (auto& ring : m.rings)
    {
        ring.pads = 0xFFFF;
        ring.sends = 0xFFC0;
        ring.gate = 100;
    }
    restore (m);
    const auto notes = play (kBar / 2);
    EXPECT_GT (onsOf (notes).size(), 768u);
    host.stop();
    host.process (kTestBlock);
    EXPECT_FALSE (host.midiCaptureOverflowed());
    expectBalanced (notesOf (host));
}

TEST_F (Midi, MutedAndUnsoloedPadsStaySilent)
{
    struct Case
    {
        const char* what;
        int mutePad;
        int soloPad;
        std::set<int> notes;
    };
    const Case cases[] = {
        { "nothing muted", -1, -1, { kBaseNote + 1, kBaseNote + 2 } },
        { "pad 1 muted", 1, -1, { kBaseNote + 2 } },
        { "pad 2 soloed", -1, 2, { kBaseNote + 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Model m = silentCentre();
        m.rings[0].pads = (1u << 1) | (1u << 2);
        if (c.mutePad >= 0)
            m.padMute[c.mutePad] = true;
        if (c.soloPad >= 0)
            m.padSolo[c.soloPad] = true;
        restore (m);

        std::set<int> heard;
        for (const auto& n : onsOf (play (kBar)))
            heard.insert (n.note);
        EXPECT_EQ (heard, c.notes);
        host.stop();
        host.process (kTestBlock);
    }
}

TEST_F (Midi, IncomingMidiPassesThroughBesideTheGeneratedNotes)
{
    host.play (120.0, 0.0);
    host.addMidiInputNext (juce::MidiMessage::noteOff (5, 70), 10);
    host.addMidiInputNext (juce::MidiMessage::noteOn (16, 100, static_cast<juce::uint8> (5)), 0);
    host.process (kTestBlock);

    const auto& out = host.capturedMidi();
    int passed = 0;
    for (const auto& e : out)
    {
        if (e.message.isNoteOff() && e.message.getChannel() == 5)
        {
            EXPECT_EQ (e.samplePosition, 10);
            ++passed;
        }
        if (e.message.isNoteOn() && e.message.getChannel() == 16)
        {
            EXPECT_EQ (e.message.getNoteNumber(), 100);
            ++passed;
        }
    }
    EXPECT_EQ (passed, 2);
    EXPECT_EQ (onsOf (notesOf (host)).size(), 3u) << "the centre's two notes and the passed note";
}
} // namespace
