/*
 * Checks how a Sequencer turns a Model and a tick number into swung timing, accent velocities,
 * ring hits and pad triggers. Tests build a Model, change the fields of interest, wrap it in a
 * Sequencer and compare the results with values worked out by hand. Ring hits feed the pad
 * triggers: a ring fires its onset pads on a hit and its rest pads otherwise, and the centre's
 * sub-hits follow the ring triggers in the output. Callers supply the buffer and its capacity, and
 * get a count back. The final test runs these calls together with a StutterClock and requires zero
 * allocations and locks.
 */
#include "core/Sequencer.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zib::velka
{
namespace
{
using PadHit = Sequencer::PadHit;

// A model with only ring 0 sounding: 8 steps, 3 onsets {0, 2, 5}; the other
// rings have onsets but fire no pads, the centre is muted.
Model oneRingModel()
{
    // Full master volume keeps it from scaling the expected velocities, and the muted centre
    // cannot add a trigger to lists whose exact size is asserted. Tests that need the centre
    // unmute it themselves.
    Model m;
    m.masterVol = 1.0f;
    m.centre.mute = true;
    return m;
}

// Builds a fresh Sequencer from the model on every call, so edits made between calls are picked
// up. The vector is sized to the capacity first and then cut to the returned count, which lets a
// test pass a small capacity to see truncation.
std::vector<PadHit> padHits (const Model& m, int tick, int capacity = 128)
{
    std::vector<PadHit> out (static_cast<size_t> (capacity));
    const int n = Sequencer (m).collectPadHits (m, tick, out.data(), capacity);
    out.resize (static_cast<size_t> (n));
    return out;
}

// Two ticks always share half a quarter note, and swing sets where the odd one falls inside that
// pair. At swing 0.75 tick 1 starts at 0.75 * 0.5 = 0.375, which is 0.125 later than the straight
// 0.25, and leaves 0.125 before tick 2. Tick -1 belongs to the pair starting at -0.5, so it lands
// at -0.5 + 0.375 = -0.125; parity must therefore hold below zero too.
TEST (Sequencer, SwingTiming)
{
    struct Case { double swing; long long tick; double tickQ, gapAfterQ, swingQ; };
    const Case cases[] {
        { 0.75, 0, 0.0, 0.375, 0.0 },
        { 0.75, 1, 0.375, 0.125, 0.125 },
        { 0.75, 2, 0.5, 0.375, 0.0 },
        { 0.75, -1, -0.125, 0.125, 0.125 }, // tick -1 is odd
        { 0.5, 1, 0.25, 0.25, 0.0 },
        { 0.5, 6, 1.5, 0.25, 0.0 },
        { 0.625, 3, 0.8125, 0.1875, 0.0625 },
    };
    for (const auto& c : cases)
    {
        Model m;
        m.swing = c.swing;
        m.bpm = 120.0;
        const Sequencer seq (m);
        const int t = static_cast<int> (c.tick);
        EXPECT_DOUBLE_EQ (seq.tickQ (c.tick), c.tickQ) << c.swing << " tick " << c.tick;
        EXPECT_DOUBLE_EQ (seq.gapAfterQ (t), c.gapAfterQ) << c.swing << " tick " << c.tick;
        EXPECT_DOUBLE_EQ (seq.swingOffsetQ (t), c.swingQ);
        // Seconds at 120 BPM: a quarter note is half a second.
        EXPECT_DOUBLE_EQ (seq.swingOffset (t), c.swingQ * 0.5);
        EXPECT_DOUBLE_EQ (seq.gapAfter (t), c.gapAfterQ * 0.5);
        EXPECT_DOUBLE_EQ (seq.gapAfterQ (t) + seq.gapAfterQ (t + 1), 0.5) << "a pair of ticks spans half a quarter";
    }
    Model m;
    m.bpm = 150.0;
    // One tick is a quarter of a beat, so at 150 BPM it lasts 60 / 150 / 4 = 0.1 seconds.
    EXPECT_DOUBLE_EQ (Sequencer (m).spb(), 0.1);
}

// Velocity runs from 0.42 to 1.0 with the base-2 logarithm of the stratum, relative to the highest
// stratum among the ring's onsets. Here the highest is 8, so stratum 2 gives 0.42 + 0.58 * 1/3 =
// 0.6133 and stratum 4 gives 0.42 + 0.58 * 2/3 = 0.8067.
TEST (Sequencer, AccentVelocities)
{
    Model m;
    const Sequencer seq (m);
    RingVoice r; // 8 steps, onsets 0, 2, 5 with strata 8, 2, 1
    EXPECT_FLOAT_EQ (seq.velOf (r, 0), 1.0f);
    EXPECT_NEAR (seq.velOf (r, 2), 0.42f + 0.58f / 3.0f, 1e-6);
    EXPECT_FLOAT_EQ (seq.velOf (r, 5), 0.42f);
    EXPECT_NEAR (seq.velOf (r, 4), 0.8067f, 1e-4) << "a rest of stratum 4";

    // With no onset above stratum 1 there is no range to scale over, so the onsets play at full
    // velocity instead of dropping to the 0.42 floor.
    RingVoice seven; // 7 steps rotated off step 0: every onset has stratum 1
    seven.n = 7;
    seven.k = 3;
    seven.rotate = 1;
    for (const int s : seven.set())
        EXPECT_FLOAT_EQ (seq.velOf (seven, s), 1.0f) << s;

    m.accentOn = false;
    for (const int s : { 0, 2, 5 })
        EXPECT_FLOAT_EQ (seq.velOf (r, s), 1.0f);
}

// Cells number the steps of the rings one after another, starting at 1. With 8, 12, 16 and 24
// steps the rings begin at cells 1, 9, 21 and 37, so step 21 of ring 3 is cell 37 + 21 = 58. Tick
// -3 wraps to steps 5, 9, 13 and 21. A muted ring still yields its hit, marked inaudible, so
// callers must test that flag before making sound.
TEST (Sequencer, RingHitsCarryStepCellAndAudibility)
{
    Model m;
    m.applyConfig (configNative()); // 8/3, 12/5, 16/5, 24/7
    m.rings[1].mute = true;
    m.rings[3].rotate = 1;
    const Sequencer seq (m);

    struct Expect { int ring, step, cell; bool audible; };
    struct Case { int tick; std::vector<Expect> hits; };
    const Case cases[] {
        { 0, { { 0, 0, 1, true }, { 1, 0, 9, false }, { 2, 0, 21, true } } },
        { 1, { { 3, 1, 38, true } } },
        { 9, { { 1, 9, 18, false }, { 2, 9, 30, true } } }, // ring 0 step 1 is a rest
        { -1, {} },                                        // last steps: all rests
        { -3, { { 0, 5, 6, true }, { 1, 9, 18, false }, { 3, 21, 58, true } } }, // negative ticks wrap
        { 16 * 3, { { 0, 0, 1, true }, { 1, 0, 9, false }, { 2, 0, 21, true } } },
    };
    for (const auto& c : cases)
    {
        const auto hits = seq.hitsAt (c.tick);
        ASSERT_EQ (hits.size(), c.hits.size()) << "tick " << c.tick;
        for (size_t i = 0; i < hits.size(); ++i)
        {
            EXPECT_EQ (hits[i].ring, c.hits[i].ring) << "tick " << c.tick;
            EXPECT_EQ (hits[i].step, c.hits[i].step) << "tick " << c.tick;
            EXPECT_EQ (hits[i].cell, c.hits[i].cell) << "tick " << c.tick;
            EXPECT_EQ (hits[i].audible, c.hits[i].audible) << "tick " << c.tick;
            EXPECT_FLOAT_EQ (hits[i].velocity, seq.velOf (m.rings[hits[i].ring], hits[i].step));
        }
    }

    // Ring 2 also hits at tick 0, so a capacity of two really drops a hit. A null buffer or zero
    // capacity yields a count of zero, which callers can use as an empty result.
    Hit two[2];
    EXPECT_EQ (seq.hitsInto (0, two, 2), 2) << "capacity truncates in ring order";
    EXPECT_EQ (two[1].ring, 1);
    EXPECT_EQ (seq.hitsInto (0, nullptr, 4), 0);
    EXPECT_EQ (seq.hitsInto (0, two, 0), 0);
}

// Rings 1 and 3 both hit at tick 0 (every other ring silent there).
Model monoModel()
{
    Model m;
    m.masterVol = 1.0f;
    m.monoRings = true;
    m.centre.mute = true;
    // Rotating rings 0 and 2 moves an onset off step 0, which leaves two candidates at tick 0.
    // Every ring fires the pad that carries its own number, so the pad in a trigger tells which
    // ring survived.
    for (int r = 0; r < kNumRings; ++r)
    {
        m.rings[r].rotate = (r == 1 || r == 3) ? 0 : 1;
        m.rings[r].pads = 1u << r;
    }
    return m;
}

// Priority 1 searches from the innermost ring and priority 0 from the outermost, but audible rings
// come first: with ring 1 muted, "inner" keeps ring 3. Only when every candidate is muted does the
// choice fall back to the first or last hit, which stays in the list as inaudible and fires no
// pad.
TEST (Sequencer, MonoRingsKeepOneHitByPriority)
{
    struct Case { const char* name; bool mute1, mute3; int priority; int survivor; bool audible; };
    const Case cases[] {
        { "inner wins", false, false, 1, 1, true },
        { "outer wins", false, false, 0, 3, true },
        { "inner skips a muted ring", true, false, 1, 3, true },
        { "outer skips a muted ring", false, true, 0, 1, true },
        { "inner, all muted: slot 0", true, true, 1, 1, false },
        { "outer, all muted: last slot", true, true, 0, 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model m = monoModel();
        m.rings[1].mute = c.mute1;
        m.rings[3].mute = c.mute3;
        m.ringPriority = static_cast<std::uint8_t> (c.priority);

        const auto hits = Sequencer (m).hitsAt (0);
        ASSERT_EQ (hits.size(), 1u);
        EXPECT_EQ (hits[0].ring, c.survivor);
        EXPECT_EQ (hits[0].audible, c.audible);

        const auto pads = padHits (m, 0);
        if (c.audible)
        {
            ASSERT_EQ (pads.size(), 1u);
            EXPECT_EQ (pads[0].pad, c.survivor);
            EXPECT_EQ (pads[0].voice, c.survivor);
        }
        else
        {
            EXPECT_TRUE (pads.empty()) << "no onset pads fire";
        }
    }

    Model off = monoModel();
    off.monoRings = false;
    EXPECT_EQ (Sequencer (off).hitsAt (0).size(), 2u);
}

TEST (Sequencer, MonoRingsDroppedRingFiresItsRestPads)
{
    Model m = monoModel();
    // Ring 3 has an onset here but loses to ring 1, and is then treated as if it were resting, so
    // its rest pad 9 fires under its own voice number. Mono mode therefore limits onsets, not the
    // number of rings that can trigger pads on a tick.
    m.rings[3].padInverts = 1u << 9;
    const auto pads = padHits (m, 0);
    ASSERT_EQ (pads.size(), 2u);
    EXPECT_EQ (pads[0].pad, 1);
    EXPECT_EQ (pads[1].pad, 9);
    EXPECT_EQ (pads[1].voice, 3);
}

TEST (Sequencer, OnsetPadTriggers)
{
    Model m = oneRingModel();
    m.rings[0].pads = (1u << 2) | (1u << 7);
    m.rings[0].gain = 100;
    m.rings[0].gate = 50;
    m.masterVol = 0.5f;
    m.swing = 0.75;
    const Sequencer seq (m);

    const auto at2 = padHits (m, 2);
    ASSERT_EQ (at2.size(), 2u);
    const float accent = seq.velOf (m.rings[0], 2);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (at2[i].pad, i == 0 ? 2 : 7);
        EXPECT_EQ (at2[i].voice, 0);
        EXPECT_EQ (at2[i].sub, 0);
        EXPECT_EQ (at2[i].subCount, 1);
        // Accent, gain out of 127 and master volume multiply. At step 2 that is 0.6133 * 100/127 *
        // 0.5, about 0.2415; at step 5, with the floor accent, it is about 0.1654.
        EXPECT_FLOAT_EQ (at2[i].velocity, 0.5f * (accent * 100.0f / 127.0f));
        EXPECT_DOUBLE_EQ (at2[i].gateQ, 0.5 * 0.375) << "gate share of the swung gap";
        EXPECT_EQ (at2[i].offsetQ, 0.0);
    }
    const auto at5 = padHits (m, 5);
    ASSERT_EQ (at5.size(), 2u);
    EXPECT_FLOAT_EQ (at5[0].velocity, 0.5f * (0.42f * 100.0f / 127.0f));
    // Tick 5 is odd, so the swung gap after it is 0.125 rather than 0.375 and the same 50 percent
    // gate gives a third of the length it had at tick 2.
    EXPECT_DOUBLE_EQ (at5[0].gateQ, 0.5 * 0.125);

    EXPECT_TRUE (padHits (m, 1).empty()) << "a rest of a ring without rest pads";

    m.accentOn = false;
    EXPECT_FLOAT_EQ (padHits (m, 5)[0].velocity, 0.5f * (100.0f / 127.0f));
    m.rings[0].mute = true;
    EXPECT_TRUE (padHits (m, 0).empty());
}

// A rest pad plays at 1.42 minus the velocity the step would have as an onset, so weak steps sound
// loud and strong ones soft. Step 4 would have 0.8067, giving 0.6133, or about 0.4907 after the
// master volume of 0.8. Step 1 would have 0.42, giving the full 1.0.
TEST (Sequencer, RestPadsMirrorTheAccent)
{
    Model m = oneRingModel();
    m.rings[0].padInverts = 1u << 3;
    m.masterVol = 0.8f;

    struct Case { int tick; float factor; };
    // Steps 0, 2, 5 are onsets. Step 4 has stratum 4; step 1 stratum 1.
    const Case cases[] { { 4, 1.42f - (0.42f + 0.58f * 2.0f / 3.0f) }, { 1, 1.0f }, { 3, 1.0f }, { 6, 1.42f - (0.42f + 0.58f / 3.0f) } };
    for (const auto& c : cases)
    {
        const auto hits = padHits (m, c.tick);
        ASSERT_EQ (hits.size(), 1u) << "tick " << c.tick;
        EXPECT_EQ (hits[0].pad, 3);
        EXPECT_EQ (hits[0].voice, 0);
        EXPECT_NEAR (hits[0].velocity, 0.8f * c.factor, 1e-5) << "tick " << c.tick;
    }
    EXPECT_TRUE (padHits (m, 0).empty()) << "no rest pads on an onset";

    // Onsets {1, 3, 5, 7} of 8 all have stratum 1, so the rest on step 4
    // (stratum 4) exceeds them and the clamp holds it at 0.42.
    Model high = oneRingModel();
    high.rings[0].k = 4;
    high.rings[0].rotate = 1;
    high.rings[0].padInverts = 1u;
    high.masterVol = 1.0f;
    const auto clamped = padHits (high, 4);
    ASSERT_EQ (clamped.size(), 1u);
    EXPECT_FLOAT_EQ (clamped[0].velocity, 0.42f);

    // Ring 0 is both soloed and muted, so the empty result shows that mute wins over solo for
    // rings, and that rest pads obey it as well as onset pads.
    m.rings[0].solo = true;
    m.rings[1].solo = true;
    m.rings[0].mute = true;
    EXPECT_TRUE (padHits (m, 4).empty()) << "an inaudible ring fires no rest pads";
}

// Pad mutes and solos filter the triggers of rings and centre alike. Once one pad is soloed the
// others fall silent, and mute beats solo on the same pad. Survivors keep their order, ring pads
// ascending and then the centre, so soloing 5 and 3 still gives 3 before 5.
TEST (Sequencer, PadMuteAndSolo)
{
    Model m = oneRingModel();
    m.rings[0].pads = 0b1111; // pads 0..3
    m.centre.mute = false;
    m.centre.pad = 5;
    m.centre.rate = 7; // every tick

    struct Case { const char* name; std::vector<int> mute, solo, expected; };
    const Case cases[] {
        { "none", {}, {}, { 0, 1, 2, 3, 5 } },
        { "mute", { 1, 5 }, {}, { 0, 2, 3 } },
        { "solo silences the rest, centre too", {}, { 2 }, { 2 } },
        { "solo the centre's pad", {}, { 5, 3 }, { 3, 5 } },
        { "muted and soloed never fires", { 2 }, { 2, 0 }, { 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model t = m;
        for (const int p : c.mute)
            t.padMute[p] = true;
        for (const int p : c.solo)
            t.padSolo[p] = true;
        std::vector<int> pads;
        for (const auto& h : padHits (t, 0))
            pads.push_back (h.pad);
        EXPECT_EQ (pads, c.expected);
    }
}

TEST (Sequencer, CentreSubHitsAtEveryRate)
{
    for (int rate = 0; rate < kNumCentreRates; ++rate)
    {
        const auto& row = kCentreRates[static_cast<size_t> (rate)];
        SCOPED_TRACE (row.label);
        Model m = oneRingModel();
        m.centre.mute = false;
        m.centre.rate = rate;
        m.centre.pad = 9;
        m.centre.gain = 64;
        m.centre.gate = 40;
        m.masterVol = 0.5f;
        const Sequencer seq (m);

        for (int tick = -2 * row.div; tick <= 2 * row.div + 1; ++tick)
        {
            // The remainder in C++ takes the sign of the dividend, so adding the divisor and
            // reducing again maps negative ticks into 0..div-1 before the comparison.
            const bool onDivision = ((tick % row.div) + row.div) % row.div == 0;
            const auto factors = seq.centreHitsAt (tick);
            const auto hits = padHits (m, tick);
            if (! onDivision)
            {
                EXPECT_TRUE (factors.empty()) << tick;
                EXPECT_TRUE (hits.empty()) << tick;
                continue;
            }
            ASSERT_EQ (factors.size(), static_cast<size_t> (row.mul)) << tick;
            ASSERT_EQ (hits.size(), static_cast<size_t> (row.mul)) << tick;
            for (int k = 0; k < row.mul; ++k)
            {
                const float factor = k == 0 ? 1.0f : 0.62f;
                EXPECT_FLOAT_EQ (factors[static_cast<size_t> (k)], factor);
                const auto& h = hits[static_cast<size_t> (k)];
                EXPECT_EQ (h.pad, 9);
                EXPECT_EQ (h.voice, -1);
                // The live triggers of one tick share an offset of zero, and sub and subCount tell
                // where in the tick a sub-hit belongs. The gate is likewise the share of the whole
                // gap after the tick, not divided by the number of sub-hits.
                EXPECT_EQ (h.sub, k);
                EXPECT_EQ (h.subCount, row.mul);
                EXPECT_FLOAT_EQ (h.velocity, 64.0f / 127.0f * factor * 0.5f);
                EXPECT_DOUBLE_EQ (h.gateQ, 0.4 * seq.gapAfterQ (tick));
                EXPECT_EQ (h.offsetQ, 0.0);
            }
        }
    }

    // Without accents the later sub-hits lose their 0.62 reduction, so the four factors of this
    // rate are equal. The smaller buffer then cuts the same group to its first two.
    Model flat;
    flat.accentOn = false;
    flat.centre.rate = 10;
    EXPECT_EQ (Sequencer (flat).centreHitsAt (5), (std::vector<float> { 1, 1, 1, 1 }));
    float two[2];
    EXPECT_EQ (Sequencer (flat).centreInto (5, two, 2), 2);
}

TEST (Sequencer, CentreWithoutAPadFiresNothing)
{
    // Pad numbers below zero and from 16 upward are rejected. Ring 0 keeps a pad at the same tick,
    // so a size of exactly one shows that only the centre's triggers were dropped.
    for (const int pad : { -1, -5, 16, 99 })
    {
        Model m = oneRingModel();
        m.centre.mute = false;
        m.centre.rate = 10;
        m.centre.pad = pad;
        m.rings[0].pads = 1u;
        const auto hits = padHits (m, 0);
        ASSERT_EQ (hits.size(), 1u) << "pad " << pad;
        EXPECT_EQ (hits[0].voice, 0);
    }
}

TEST (Sequencer, CapacityTruncatesInOrder)
{
    Model m = oneRingModel();
    m.rings[0].pads = 0b1111100000; // pads 5..9
    m.centre.mute = false;
    m.centre.rate = 7;
    // The centre uses a lower pad number than the ring on purpose: its trigger still comes sixth,
    // after pads 5 to 9, because output is ordered by source and not sorted by pad.
    m.centre.pad = 0;

    const auto three = padHits (m, 0, 3);
    ASSERT_EQ (three.size(), 3u);
    EXPECT_EQ (three[0].pad, 5);
    EXPECT_EQ (three[1].pad, 6);
    EXPECT_EQ (three[2].pad, 7);
    EXPECT_EQ (padHits (m, 0, 6).back().voice, -1) << "room left: the centre follows";

    PadHit one;
    EXPECT_EQ (Sequencer (m).collectPadHits (m, 0, nullptr, 3), 0);
    EXPECT_EQ (Sequencer (m).collectPadHits (m, 0, &one, 0), 0);
}

// The state space is the product of the ring lengths, the period is their least common multiple,
// and wasted is the first divided by the second. For 8, 12, 16 and 24 the product is 36864 and the
// period 48, leaving 768. Lengths without common factors, such as 7, 11, 16 and 23, give 1.
TEST (Sequencer, Period)
{
    struct Case { int n[4]; long long period, stateSpace, wasted; };
    const Case cases[] {
        { { 4, 8, 16, 32 }, 32, 16384, 512 },
        { { 7, 11, 16, 23 }, 28336, 28336, 1 },
        { { 8, 12, 16, 24 }, 48, 36864, 768 },
        { { 31, 29, 27, 32 }, 776736, 776736, 1 },
    };
    for (const auto& c : cases)
    {
        Model m;
        for (int r = 0; r < kNumRings; ++r)
            m.rings[r].n = c.n[r];
        const Sequencer seq (m);
        EXPECT_EQ (seq.period(), c.period);
        EXPECT_EQ (seq.stateSpace(), c.stateSpace);
        EXPECT_EQ (seq.wasted(), c.wasted);
    }
}

// Every ring fires pads on onsets and rests, the centre plays four sub-hits.
Model busyModel()
{
    Model m;
    m.applyConfig (configPrime());
    for (int r = 0; r < kNumRings; ++r)
    {
        m.rings[r].pads = 0xFFFFu >> r;
        m.rings[r].padInverts = 0x0F0Fu << r;
        m.rings[r].mult = r + 1;
        m.rings[r].rotate = r;
    }
    m.centre.rate = 10;
    m.centre.pad = 15;
    m.swing = 0.62;
    m.padSolo[3] = false;
    m.padMute[4] = true;
    return m;
}

// Holds the Model to being trivially copyable in practice: a copy made through raw bytes must
// drive the sequencer to identical results. A member that owns memory or points into its own
// object would break this. Values are compared exactly, since equal input bits should take the
// same path through the arithmetic.
TEST (Sequencer, ByteCopiedModelBehavesTheSame)
{
    const Model original = busyModel();
    alignas (Model) unsigned char bytes[sizeof (Model)];
    std::memcpy (bytes, &original, sizeof (Model));
    Model copy;
    std::memcpy (&copy, bytes, sizeof (Model));

    const Sequencer a (original);
    const Sequencer b (copy);
    EXPECT_EQ (a.period(), b.period());
    for (int tick = -40; tick < 400; ++tick)
    {
        // The pad masks span 16 bits, so four rings and four sub-hits give at most 68 triggers.
        // The larger buffer keeps truncation from hiding a difference.
        PadHit x[132], y[132];
        const int nx = a.collectPadHits (original, tick, x, 132);
        ASSERT_EQ (nx, b.collectPadHits (copy, tick, y, 132)) << tick;
        for (int i = 0; i < nx; ++i)
        {
            EXPECT_EQ (x[i].pad, y[i].pad);
            EXPECT_EQ (x[i].voice, y[i].voice);
            EXPECT_EQ (x[i].velocity, y[i].velocity);
            EXPECT_EQ (x[i].gateQ, y[i].gateQ);
        }
        Hit hx[4], hy[4];
        ASSERT_EQ (a.hitsInto (tick, hx, 4), b.hitsInto (tick, hy, 4));
    }
}

TEST (Sequencer, AudioThreadCallsDoNotAllocateOverTenThousandTicks)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    Model m = busyModel();
    m.stutterAuto.on = true;
    m.stutterAuto.every = 1;
    m.stutterAuto.chance = 100;
    m.stutterAuto.rate = 2;
    m.stutter.reverse = 1;
    m.stutter.ramp = 0.5f;
    m.stutter.mix = 1.0f;
    const Sequencer seq (m);
    StutterClock clock;

    // The buffers live on the stack and are set up before the guarded scope opens, so the counts
    // cover only the calls in the loop. The calls that return vectors are left out there, in
    // favour of the ones that fill a caller's buffer.
    PadHit pads[132];
    Hit hits[4];
    float factors[4];
    long long repeats[16];
    int buffer[32];
    long long total = 0;
    {
        zib::test::RealtimeScope scope;
        for (int tick = 0; tick < 10000; ++tick)
        {
            // A held pad for a stretch of every 64 ticks drives manual runs.
            m.heldRate = (tick % 64) < 20 ? (tick / 64) % 8 : -1;
            // The held stretches step through rates 0 to 7, as at tick 130, where 130 / 64 = 2
            // holds rate 2. The released ticks between them leave room for automatic runs, so both
            // kinds of run are exercised.
            const double posQ = seq.tickQ (tick);
            total += clock.atTick (m, tick, posQ).kind;
            total += seq.collectPadHits (m, tick, pads, 132);
            total += seq.hitsInto (tick, hits, 4);
            total += seq.centreInto (tick, factors, 4);
            total += seq.stutterHidesHits (m, clock, tick, true) ? 1 : 0;
            total += seq.stutterRepeatTicks (m, clock, tick, repeats, 16);
            total += seq.stutterHeardTick (m, clock, tick, posQ + 0.1);
            total += static_cast<long long> (seq.velOf (m.rings[tick & 3], tick));
            total += m.rings[tick & 3].writeSet (buffer, 32);
            total += clock.poll (m).kind;
        }
        EXPECT_EQ (scope.counts().allocations, 0u);
        EXPECT_EQ (scope.counts().locks, 0u);
    }
    // Summing the results keeps the calls from being optimised away, and a positive total shows
    // that the loop produced something.
    EXPECT_GT (total, 0);
}
} // namespace
} // namespace zib::velka
