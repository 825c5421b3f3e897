/*
 * Pins down the plain data record that holds the rings, the centre voice and the global settings,
 * together with the named configurations that reshape it. A configuration passes through
 * applyConfig, which overwrites the ring shapes, anchor, centre rate and name and clamps what is
 * out of range. A ring's step count, onset count, multiplier index and rotation then give its
 * onset steps, through set() as a vector or writeSet() into a caller's array, and both must agree.
 * Several tests compare whole models byte by byte, so fields that no assertion names are covered
 * too.
 */
#include "core/Euclid.h"
#include "core/Model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zib::velka
{
namespace
{
TEST (Model, DefaultsOfANewModel)
{
    const Model m;
    const int notes[] { 39, 46, 38, 42 };
    for (int i = 0; i < kNumRings; ++i)
    {
        const auto& r = m.rings[i];
        EXPECT_EQ (r.n, 8);
        EXPECT_EQ (r.k, 3);
        EXPECT_EQ (r.rotate, 0);
        EXPECT_EQ (r.mult, 0);
        EXPECT_EQ (r.note, notes[i]);
        EXPECT_EQ (r.channel, 10);
        EXPECT_EQ (r.gain, 127);
        EXPECT_EQ (r.semi, 0);
        EXPECT_EQ (r.gate, 60);
        EXPECT_EQ (r.sends, 0u);
        EXPECT_FALSE (r.mute || r.solo);
        EXPECT_EQ (r.pads, 0u);
        EXPECT_EQ (r.padInverts, 0u);
    }
    EXPECT_EQ (m.centre.pad, 0);
    EXPECT_EQ (m.centre.rate, 4);
    EXPECT_EQ (m.centre.note, 36);
    EXPECT_EQ (m.centre.channel, 10);
    EXPECT_EQ (m.centre.gain, 127);
    EXPECT_EQ (m.centre.gate, 80);
    EXPECT_FALSE (m.centre.mute || m.centre.solo);

    EXPECT_EQ (m.bpm, 120.0);
    // 0.5 is the low end of the swing range: the swing parameter maps 0 percent to 0.5 and 100
    // percent to 0.75.
    EXPECT_EQ (m.swing, 0.5);
    EXPECT_FLOAT_EQ (m.masterVol, 0.8f);
    EXPECT_TRUE (m.accentOn);
    EXPECT_FALSE (m.monoRings);
    EXPECT_EQ (m.ringPriority, 1);
    EXPECT_EQ (m.padBaseNote, 36);
    for (int p = 0; p < kNumPads; ++p)
        EXPECT_FALSE (m.padMute[p] || m.padSolo[p]);

    EXPECT_EQ (m.stutter.gate, 1.0f);
    EXPECT_EQ (m.stutter.mix, 1.0f);
    EXPECT_EQ (m.stutter.decay + m.stutter.pitch + m.stutter.ramp + m.stutter.filter, 0.0f);
    EXPECT_EQ (m.stutter.reverse, 0);
    EXPECT_EQ (m.stutterStart, dsp::stutter::Start::Eighth);
    EXPECT_FALSE (m.stutterAuto.on);
    EXPECT_EQ (m.stutterAuto.every, 2);
    EXPECT_EQ (m.stutterAuto.length, 1.0f);
    EXPECT_EQ (m.stutterAuto.rate, 0);
    EXPECT_EQ (m.stutterAuto.chance, 60);
    EXPECT_EQ (m.stutterAuto.seed, 0);
    EXPECT_FALSE (m.stutterLatch);
    EXPECT_EQ (m.stutterRate, 3);
    EXPECT_EQ (m.heldRate, -1);
    EXPECT_EQ (m.anchor, -1);
    EXPECT_STREQ (m.config, "native");
}

TEST (Model, ConfigurationsTable)
{
    struct Case { const Configuration& config; const char* name; int steps[4]; int onsets[4]; int anchor; int centreRate; };
    const Case cases[] {
        { configNative(), "native", { 8, 12, 16, 24 }, { 3, 5, 5, 7 }, -1, 4 },
        { configPrime(), "prime", { 7, 11, 16, 23 }, { 3, 4, 5, 9 }, 2, 4 },
        { configAllPrime(), "allprime", { 7, 11, 13, 23 }, { 3, 4, 5, 9 }, -1, 4 },
        { configAll8(), "all8", { 8, 8, 8, 8 }, { 2, 2, 2, 2 }, -1, 4 },
        { configAll16(), "all16", { 16, 16, 16, 16 }, { 4, 4, 4, 4 }, -1, 4 },
        { configDoubles(), "doubles", { 4, 8, 16, 32 }, { 1, 3, 4, 8 }, -1, 4 },
        { configTriple(), "triple", { 4, 8, 16, 32 }, { 1, 3, 4, 8 }, -1, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (c.config.name, c.name);
        // Compares addresses, not contents: looking up a name must return the very object its
        // accessor returns, so each accessor has to hand out one lasting instance.
        EXPECT_EQ (&configByName (c.name), &c.config);
        for (int i = 0; i < kNumRings; ++i)
        {
            EXPECT_EQ (c.config.steps[i], c.steps[i]);
            EXPECT_EQ (c.config.onsets[i], c.onsets[i]);
        }
        EXPECT_EQ (c.config.anchor, c.anchor);
        EXPECT_EQ (c.config.centreRate, c.centreRate);

        Model m;
        m.applyConfig (c.config);
        EXPECT_STREQ (m.config, c.name);
    }

    // Names match exactly, including case and trailing spaces; whatever does not match falls back
    // to prime rather than failing.
    for (const char* other : { "Doubles", "", "doubles ", "unknown" })
        EXPECT_EQ (&configByName (other), &configPrime()) << '"' << other << '"';
}

TEST (Model, ApplyConfigResetsShapeAndKeepsEverythingElse)
{
    Model m;
    // These values differ from the defaults, so a field that applyConfig wrongly resets, or
    // forgets to reset, shows up in the comparisons below.
    m.rings[1].rotate = 5;
    m.rings[1].mult = 3;
    m.rings[1].pads = 0x0F0F;
    m.rings[1].gain = 90;
    m.rings[2].mute = true;
    m.padMute[4] = true;
    m.stutterRate = 6;
    m.centre.pad = -1;

    Model before = m;
    m.applyConfig (configPrime());
    EXPECT_EQ (m.rings[1].n, 11);
    EXPECT_EQ (m.rings[1].k, 4);
    EXPECT_EQ (m.rings[1].rotate, 0);
    EXPECT_EQ (m.rings[1].mult, 0);
    EXPECT_EQ (m.anchor, 2);
    EXPECT_EQ (m.centre.rate, 4);

    // Put the reset fields back: everything else must be untouched.
    for (int i = 0; i < kNumRings; ++i)
    {
        m.rings[i].n = before.rings[i].n;
        m.rings[i].k = before.rings[i].k;
        m.rings[i].rotate = before.rings[i].rotate;
        m.rings[i].mult = before.rings[i].mult;
    }
    m.anchor = before.anchor;
    m.centre.rate = before.centre.rate;
    // Copies the whole array, not just the string, because memcmp also sees the bytes after the
    // terminator.
    std::memcpy (m.config, before.config, sizeof (m.config));
    // A field that applyConfig touches beyond those put back above makes this fail, even one added
    // to Model later.
    EXPECT_EQ (std::memcmp (&m, &before, sizeof (Model)), 0);

    Model doubles, triple;
    doubles.applyConfig (configDoubles());
    triple.applyConfig (configTriple());
    triple.centre.rate = doubles.centre.rate;
    std::memcpy (triple.config, doubles.config, sizeof (triple.config));
    EXPECT_EQ (std::memcmp (&doubles, &triple, sizeof (Model)), 0) << "triple differs from doubles only in the centre rate";
}

TEST (Model, ApplyConfigClampsOnsetsRateAndName)
{
    // Onsets are held to 1..n - 1 of their own ring: 12 on 12 steps becomes 11, 99 on 5 steps
    // becomes 4, and 0 and -4 become 1. The centre rate is an index into the eleven entries of
    // kCentreRates, so 42 becomes 10. The name is cut to its first 15 characters.
    const Configuration odd { { 8, 12, 5, 32 }, { 0, 12, 99, -4 }, 3, 42, "a-very-long-configuration-name" };
    Model m;
    m.applyConfig (odd);
    EXPECT_EQ (m.rings[0].k, 1);
    EXPECT_EQ (m.rings[1].k, 11);
    EXPECT_EQ (m.rings[2].k, 4);
    EXPECT_EQ (m.rings[3].k, 1);
    EXPECT_EQ (m.centre.rate, 10);
    EXPECT_EQ (m.anchor, 3);
    EXPECT_EQ (std::string (m.config), "a-very-long-con");

    const Configuration low { { 8, 8, 8, 8 }, { 1, 1, 1, 1 }, -1, -3, "x" };
    m.applyConfig (low);
    EXPECT_EQ (m.centre.rate, 0);
    EXPECT_STREQ (m.config, "x") << "no trace of the longer name remains";
}

TEST (Model, MultiplierClampsItsIndex)
{
    struct Case { int n, mult, expected; };
    // `mult` is an index into the multiplier choices, not the multiplier itself. On 8 steps index
    // 2 gives 3 and index 6 gives 7, the last choice, so index 10 also gives 7 and -3 gives the
    // first, 1. With 2 steps the only choice is 1, and a ring of 1 step still reports 1.
    const Case cases[] { { 8, 0, 1 }, { 8, 2, 3 }, { 8, 6, 7 }, { 8, 10, 7 }, { 8, -3, 1 }, { 2, 5, 1 }, { 1, 4, 1 }, { 32, 30, 31 } };
    for (const auto& c : cases)
    {
        RingVoice r;
        r.n = c.n;
        r.mult = c.mult;
        EXPECT_EQ (r.multiplier(), c.expected) << "n=" << c.n << " mult=" << c.mult;
        // A negative index is left out because the cast to size_t would turn it into a huge number
        // and pick the last choice instead of the first. Rings under 2 steps are left out too: for
        // an empty list, size() - 1 would wrap round.
        if (c.mult >= 0 && c.n >= 2)
        {
            const auto choices = multiplierChoices (c.n);
            EXPECT_EQ (r.multiplier(), choices[std::min<size_t> (static_cast<size_t> (c.mult), choices.size() - 1)]);
        }
    }
}

TEST (Model, SetAppliesMultiplierAndRotation)
{
    RingVoice r;
    r.n = 8;
    r.k = 3;
    EXPECT_EQ (r.set(), (std::vector<int> { 0, 2, 5 }));
    r.mult = 2; // multiplier 3
    r.rotate = 1;
    // Multiplying 0, 2, 5 by 3 modulo 8 gives 0, 6, 7; rotating by 1 gives 1, 7, 0, which comes
    // back in rising order.
    EXPECT_EQ (r.set(), (std::vector<int> { 0, 1, 7 }));
    r.mult = 10; // multiplier 7
    r.rotate = 0;
    EXPECT_EQ (r.set(), affine ({ 0, 2, 5 }, 8, 7, 0));
}

// Goes through each shape from 2 to 32 steps, with multiplier indices one below and one above the
// valid 0..n - 2, so the clamping is compared as well. Onsets can collide when multiplier and step
// count share a factor, as 1 and 5 do when doubled on 8 steps; both methods must treat that alike.
TEST (Model, WriteSetEqualsSetForEveryRingShape)
{
    for (int n = 2; n <= 32; ++n)
        for (int k = 1; k <= n; ++k)
            for (int mult = -1; mult <= n - 1; ++mult)
                for (int rotate = 0; rotate < n; ++rotate)
                {
                    RingVoice r;
                    r.n = n;
                    r.k = k;
                    r.mult = mult;
                    r.rotate = rotate;
                    int out[64];
                    const int count = r.writeSet (out, 64);
                    // Building the vector from `count` entries checks the returned count and the
                    // order along with the values.
                    ASSERT_EQ (std::vector<int> (out, out + count), r.set()) << k << "/" << n << " mult " << mult << " rotate " << rotate;
                }
}

TEST (Model, WriteSetCapacityRules)
{
    RingVoice r;
    r.n = 32;
    r.k = 31;
    int out[64];
    // -7 can never be a step, so an entry that still holds it was not written.
    std::fill (std::begin (out), std::end (out), -7);
    EXPECT_EQ (r.writeSet (out, 64), 31);
    EXPECT_EQ (out[31], -7) << "never more than 32 entries, here 31";

    r.k = 5;
    // Too small an array gives 0 rather than a shortened set. The capacity is measured against the
    // onsets, not the steps: 5 entries are enough for 5 onsets on 32 steps, and 4 are not.
    EXPECT_EQ (r.writeSet (out, 4), 0) << "k above capacity";
    EXPECT_EQ (r.writeSet (out, 0), 0);
    EXPECT_EQ (r.writeSet (nullptr, 8), 0);
    EXPECT_EQ (r.writeSet (out, 5), 5);
}

TEST (Model, EffectiveNoteClamps)
{
    struct Case { int note, semi, expected; };
    // The semitone shift is added before clamping to the MIDI range 0..127: 120 + 24 = 144 becomes
    // 127, and 3 - 24 = -21 becomes 0. Rings and centre follow the same rule.
    const Case cases[] { { 120, 24, 127 }, { 3, -24, 0 }, { 60, -12, 48 }, { 36, 0, 36 } };
    for (const auto& c : cases)
    {
        RingVoice r;
        r.note = c.note;
        r.semi = c.semi;
        CentreVoice v;
        v.note = c.note;
        v.semi = c.semi;
        EXPECT_EQ (r.effectiveNote(), c.expected);
        EXPECT_EQ (v.effectiveNote(), c.expected);
    }
}

TEST (Model, AudibleFollowsMuteAndSolo)
{
    Model m;
    EXPECT_FALSE (m.anySolo());
    for (const auto& r : m.rings)
        EXPECT_TRUE (m.audible (r));
    EXPECT_TRUE (m.audible (m.centre));

    // Solo is shared by all voices: one soloed ring silences the unsoloed rings and the centre,
    // and several soloed voices sound together.
    m.rings[0].solo = true;
    m.rings[2].solo = true;
    EXPECT_TRUE (m.anySolo());
    EXPECT_TRUE (m.audible (m.rings[0]));
    EXPECT_FALSE (m.audible (m.rings[1]));
    EXPECT_TRUE (m.audible (m.rings[2]));
    EXPECT_FALSE (m.audible (m.centre));
    m.rings[2].mute = true;
    EXPECT_FALSE (m.audible (m.rings[2])) << "mute wins over solo";

    Model c;
    c.centre.solo = true;
    EXPECT_TRUE (c.anySolo());
    EXPECT_TRUE (c.audible (c.centre));
    for (const auto& r : c.rings)
        EXPECT_FALSE (c.audible (r));
    // The centre is still soloed here, so its own mute has to win, as it does for a ring.
    c.centre.mute = true;
    EXPECT_FALSE (c.audible (c.centre));
}

TEST (Model, CentreRatesAndDisplayCells)
{
    struct Row { const char* label; int div, mul; };
    // The row number is the value stored in centre.rate, so the order matters: 4 divides by 4 and
    // 5 divides by 3, which is the difference between doubles and triple. The labels are UTF-8
    // division and multiplication signs, split from their digits because a hex escape would
    // otherwise swallow the digits after it.
    const Row rows[] {
        { "\xC3\xB7" "16", 16, 1 }, { "\xC3\xB7" "12", 12, 1 }, { "\xC3\xB7" "8", 8, 1 }, { "\xC3\xB7" "6", 6, 1 },
        { "\xC3\xB7" "4", 4, 1 },   { "\xC3\xB7" "3", 3, 1 },   { "\xC3\xB7" "2", 2, 1 }, { "\xC3\x97" "1", 1, 1 },
        { "\xC3\x97" "2", 1, 2 },   { "\xC3\x97" "3", 1, 3 },   { "\xC3\x97" "4", 1, 4 },
    };
    ASSERT_EQ (kCentreRates.size(), std::size (rows));
    for (size_t i = 0; i < kCentreRates.size(); ++i)
    {
        EXPECT_STREQ (kCentreRates[i].label, rows[i].label) << i;
        EXPECT_EQ (kCentreRates[i].div, rows[i].div) << i;
        EXPECT_EQ (kCentreRates[i].mul, rows[i].mul) << i;
    }

    EXPECT_EQ (kRingPixels, (std::array<int, 5> { 1, 8, 12, 16, 24 }));
    // Each base is the sum of the sizes before it. kRingPixels has one entry more than there are
    // rings, hence the inclusive bound; 1 + 8 + 12 + 16 + 24 gives the final 61.
    for (int r = 0; r <= kNumRings; ++r)
        EXPECT_EQ (kRingBase[static_cast<size_t> (r) + 1], kRingBase[static_cast<size_t> (r)] + kRingPixels[static_cast<size_t> (r)]);
    EXPECT_EQ (kRingBase.back(), 61);
}
} // namespace
} // namespace zib::velka
