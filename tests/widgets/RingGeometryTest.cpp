// The ring display's arithmetic: weighted Euclidean patterns, strata, wave
// shapes, the common circle length, the tone sequences and the ring player.
// Expected values are worked out by hand (or, for the hash, by a separate
// script), not by calling the code under test.

#include "ui/widgets/RingGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
namespace rings = zib::dsp::rings;
using rings::NoteMode;
using rings::Wave;

std::vector<float> firstLevels (const rings::Pattern& p)
{
    return { p.levels.begin(), p.levels.begin() + p.length };
}

TEST (RingEuclid, PlacesAndWeighsOnsets)
{
    const float third = 0.38f + 0.62f * 1.0f / 3.0f; // log2 2 / log2 8
    const float half = 0.38f + 0.62f * 0.5f;         // log2 2 / log2 4
    struct Case
    {
        const char* name;
        int k, n, rotation;
        bool weighted;
        std::vector<float> levels;
    };
    const Case cases[] = {
        { "3 of 8", 3, 8, 0, true, { 1.0f, 0, third, 0, 0, 0.38f, 0, 0 } },
        { "3 of 8 unweighted", 3, 8, 0, false, { 0.82f, 0, 0.82f, 0, 0, 0.82f, 0, 0 } },
        { "3 of 8 turned back one step", 3, 8, -1, true, { 0, 0.38f, 0, 0, 1.0f, 0, 0, 0.38f } },
        // Weights follow the turned positions: 1, 3 and 6 have strata 1, 1 and 2.
        { "3 of 8 turned by a whole turn and one", 3, 8, 9, true, { 0, 0.38f, 0, 0.38f, 0, 0, 1.0f, 0 } },
        { "5 of 4 fills the four", 5, 4, 0, true, { 1.0f, 0.38f, half, 0.38f } },
        { "2 of 0 is one step with one onset", 2, 0, 0, true, { 1.0f } },
        { "no onsets keeps the length", 0, 6, 0, true, { 0, 0, 0, 0, 0, 0 } },
        // Onsets 0, 4, 8, 12 with strata 16, 4, 8, 4: log2 4 / log2 16 = 0.5, log2 8 / log2 16 = 0.75.
        { "4 of 16", 4, 16, 0, true, { 1.0f, 0, 0, 0, half, 0, 0, 0, 0.38f + 0.62f * 0.75f, 0, 0, 0, half, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& expected = c.levels;
        const auto p = rings::euclid (c.k, c.n, c.rotation, c.weighted);
        ASSERT_EQ (p.length, static_cast<int> (expected.size()));
        const auto got = firstLevels (p);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (got[i], expected[i], 1e-6f) << "step " << i;
        for (std::size_t i = expected.size(); i < p.levels.size(); ++i)
            EXPECT_EQ (p.levels[i], 0.0f) << "beyond the length, step " << i;
    }

    EXPECT_EQ (rings::euclid (3, 40, 0, true).length, 32);
    EXPECT_EQ (rings::euclid (3, 1, 0, true).length, 1);
    EXPECT_EQ (rings::euclid (3, -5, INT_MIN, true).length, 1);
    EXPECT_EQ (rings::euclid (40, 32, INT_MAX, false).hitsPerCycle(), 32);
}

TEST (RingEuclid, StratumIsTheGreatestCommonDivisor)
{
    struct Case
    {
        int step, n, expected;
    };
    const Case cases[] = { { 0, 16, 16 }, { -4, 16, 4 }, { 5, 0, 5 }, { 6, 9, 3 }, { 7, 16, 1 }, { 12, -8, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.step) + " in " + std::to_string (c.n));
        EXPECT_EQ (rings::stratum (c.step, c.n), c.expected);
    }
}

TEST (RingPattern, ReadsWrapAndCountAcrossCycles)
{
    const auto p = rings::euclid (3, 8, 0, true); // onsets 0, 2, 5
    EXPECT_EQ (p.at (-1), p.levels[7]);
    EXPECT_EQ (p.at (-8), p.levels[0]);
    EXPECT_EQ (p.at (10), p.levels[2]);
    EXPECT_EQ (p.hitsPerCycle(), 3);

    struct Case
    {
        long long t, hits;
    };
    const Case cases[] = { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 3, 2 }, { 6, 3 }, { 8, 3 }, { 19, 3 + 3 + 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t);
        EXPECT_EQ (rings::hitsBefore (p, c.t), c.hits);
    }

    rings::Pattern empty;
    EXPECT_EQ (empty.at (3), 0.0f);
    EXPECT_EQ (empty.hitsPerCycle(), 0);
    EXPECT_EQ (rings::hitsBefore (empty, 10), 0);

    // A hand-made pattern that claims more steps than it holds reads only its 32.
    rings::Pattern tooLong;
    tooLong.levels.fill (1.0f);
    tooLong.length = 1000;
    EXPECT_EQ (tooLong.hitsPerCycle(), 32);
    EXPECT_EQ (tooLong.at (999), 1.0f);
}

TEST (RingWaves, ShapesAtTheirPhases)
{
    struct Case
    {
        Wave wave;
        float x, expected;
    };
    const Case cases[] = {
        { Wave::sine, 0.0f, 0.0f },       { Wave::sine, 0.25f, 1.0f },     { Wave::sine, 1.75f, -1.0f },
        { Wave::triangle, 0.125f, 0.5f }, { Wave::triangle, 0.25f, 1.0f }, { Wave::triangle, 0.5f, 0.0f },
        { Wave::triangle, -0.25f, -1.0f }, { Wave::triangle, 0.875f, -0.5f },
        { Wave::saw, 0.25f, 0.5f },       { Wave::saw, 0.5f, -1.0f },      { Wave::saw, 0.75f, -0.5f },
        { Wave::square, 0.49f, 1.0f },    { Wave::square, 0.5f, -1.0f },   { Wave::square, 3.2f, 1.0f },
        { static_cast<Wave> (7), 0.25f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (static_cast<int> (c.wave)) + " at " + std::to_string (c.x));
        EXPECT_NEAR (rings::waveAt (c.wave, c.x), c.expected, 1e-6f);
    }

    // A bar of 16 steps holds cycles × 16 / steps periods; phase in degrees.
    EXPECT_NEAR (rings::waveValue ({ 1, Wave::sine, 16, 90 }, 0.0), 1.0f, 1e-6f);
    EXPECT_NEAR (rings::waveValue ({ 1, Wave::saw, 16, 0 }, 0.25), 0.5f, 1e-6f);
    EXPECT_NEAR (rings::waveValue ({ 2, Wave::saw, 16, 0 }, 0.25), -1.0f, 1e-6f); // two periods: phase 0.5
    EXPECT_NEAR (rings::waveValue ({ 1, Wave::saw, 8, 0 }, 0.25), -1.0f, 1e-6f); // a period every 8 steps
    EXPECT_NEAR (rings::waveValue ({ 1, Wave::square, 0, 0 }, 1.0 / 32.0), -1.0f, 1e-6f); // steps 0 counts as 1
    EXPECT_NEAR (rings::waveValue ({ -1, Wave::saw, 16, 0 }, 0.25), -0.5f, 1e-6f); // cycles used as given
}

TEST (RingWaves, CircleLengthAndPeriodsLineTheRingsUp)
{
    const std::array<rings::WaveRing, 4> waves { { { 4, Wave::sine, 16, 0 }, { 1, Wave::saw, 12, 0 },
                                                   { 1, Wave::triangle, 0, 0 }, { 3, Wave::square, 24, 90 } } };
    EXPECT_EQ (rings::circleLength (waves), 48);
    EXPECT_EQ (rings::periods (waves[0], 48), 12);
    EXPECT_EQ (rings::periods (waves[1], 48), 4);
    EXPECT_EQ (rings::periods (waves[3], 48), 6);
    EXPECT_EQ (rings::periods ({ 0, Wave::sine, -3, 0 }, 48), 48);

    // Ring 1's saw has 4 periods around the circle: cell 3 of 24 is at 0.5 periods.
    EXPECT_NEAR (rings::stepWaveValue (waves, 1, 3, 24), -1.0f, 1e-5f);
    // Ring 3 (also reached by a ring number past the last): 6 periods + a quarter; cell 0 is at 0.25.
    EXPECT_NEAR (rings::stepWaveValue (waves, 3, 0, 8), 1.0f, 1e-6f);
    EXPECT_NEAR (rings::stepWaveValue (waves, 9, 0, 8), 1.0f, 1e-6f);
    // Ring 0: 12 sine periods; cell 1 of 48 is a quarter period.
    EXPECT_NEAR (rings::stepWaveValue (waves, -2, 1, 48), 1.0f, 1e-5f);
    EXPECT_NEAR (rings::stepWaveValue (waves, 0, 1, 0), 0.0f, 1e-4f); // n 0 counts as 1: 12 whole periods

    // Sizes from a damaged file clamp instead of overflowing.
    const std::array<rings::WaveRing, 4> huge { { { 1, Wave::sine, INT_MAX, 0 }, { 1, Wave::sine, INT_MAX - 1, 0 },
                                                  { 1, Wave::sine, 7, 0 }, { 1, Wave::sine, 5, 0 } } };
    EXPECT_EQ (rings::circleLength (huge), INT_MAX);
}

TEST (RingTones, SequenceModesRunTheirOrders)
{
    struct Case
    {
        NoteMode mode;
        int count;
        std::vector<int> expected; // hits 0, 1, 2, ...
    };
    const Case cases[] = {
        { NoteMode::ascending, 4, { 0, 1, 2, 3, 0, 1 } },
        { NoteMode::descending, 4, { 3, 2, 1, 0, 3, 2 } },
        { NoteMode::alternateAscending, 4, { 0, 1, 0, 2, 0, 3, 0, 1 } },
        { NoteMode::alternateDescending, 4, { 3, 2, 3, 1, 3, 0, 3, 2 } },
        { NoteMode::alternateAscending, 1, { 0, 0, 0 } },
        { NoteMode::alternateDescending, 1, { 0, 0, 0 } },
        { NoteMode::converging, 4, { 0, 3, 1, 2, 0, 3 } },
        { NoteMode::diverging, 4, { 2, 1, 3, 0, 2, 1 } },
        { NoteMode::converging, 5, { 0, 4, 1, 3, 2, 0 } },
        { NoteMode::followWave, 4, { -1, -1 } },
        { NoteMode::scattered, 4, { -1, -1 } },
        { static_cast<NoteMode> (9), 4, { -1 } },
        { NoteMode::ascending, 0, { -1, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (static_cast<int> (c.mode)) + " of " + std::to_string (c.count));
        for (std::size_t t = 0; t < c.expected.size(); ++t)
            EXPECT_EQ (rings::sequenceTone (c.mode, static_cast<long long> (t), c.count), c.expected[t]) << "hit " << t;
    }
    EXPECT_EQ (rings::sequenceTone (NoteMode::ascending, -1, 4), -1);
}

TEST (RingTones, ScatterIsAFixedHash)
{
    // Values from an independent implementation of the hash.
    EXPECT_EQ (rings::scatter (0, 0, 12), 11);
    EXPECT_EQ (rings::scatter (5, 7, 12), 8);
    EXPECT_EQ (rings::scatter (-1, 3, 5), 3);
    EXPECT_EQ (rings::scatter (INT_MAX, 1, 7), 0); // seed + 1 wraps
    EXPECT_EQ (rings::scatter (1, 123456789, 1000), 829);
    EXPECT_EQ (rings::scatter (3, 4, 0), 0); // n taken as 1
}

TEST (RingTones, ToneAtFollowsTheRingsOnsets)
{
    std::array<rings::WaveRing, 4> waves {}; // every ring: one sine period in 16 steps
    const auto all = rings::euclid (4, 4, 0, true);
    // Follow the wave: a 4-step ring shows one period; sine 0, 1, 0, -1 over 5 tones.
    const int wave[] = { 2, 4, 2, 0 };
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (rings::toneAt (NoteMode::followWave, 0, all, waves, t, 5), wave[t % 4]) << "step " << t;

    const auto p = rings::euclid (3, 8, 0, true); // onsets at 0, 2, 5
    EXPECT_EQ (rings::toneAt (NoteMode::ascending, 1, p, waves, 1, 4), -1); // a rest
    // Hits run on across cycles: step 8 is hit 3, step 10 hit 4.
    EXPECT_EQ (rings::toneAt (NoteMode::ascending, 1, p, waves, 8, 4), 3);
    EXPECT_EQ (rings::toneAt (NoteMode::ascending, 1, p, waves, 10, 4), 0);
    EXPECT_EQ (rings::toneAt (NoteMode::alternateAscending, 1, p, waves, 2, 4), 1);
    // Scattered: the hash of the ring and the hit within the cycle; step 13
    // is hit 5, the third of its cycle (2), and scatter (2, 2, 12) is 4.
    EXPECT_EQ (rings::toneAt (NoteMode::scattered, 2, p, waves, 13, 12), 4);

    for (const int bad : { -1, 4 })
        EXPECT_EQ (rings::toneAt (NoteMode::ascending, bad, p, waves, 0, 4), -1);
    EXPECT_EQ (rings::toneAt (NoteMode::ascending, 0, p, waves, -8, 4), -1);
    EXPECT_EQ (rings::toneAt (NoteMode::ascending, 0, p, waves, 0, 0), -1);
    EXPECT_EQ (rings::toneAt (static_cast<NoteMode> (8), 0, p, waves, 0, 4), -1);
    EXPECT_EQ (rings::toneAt (NoteMode::ascending, 0, rings::Pattern {}, waves, 0, 4), -1);
}

TEST (RingPlayer, KeepsTwelveTonesAndPlaysTheRingsThatAreOn)
{
    rings::RingPlayer player;
    std::vector<int> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back (60 + i);
    player.setTones (twenty.data(), 20);
    EXPECT_EQ (player.toneCount, 12);
    EXPECT_EQ (player.tone (11), 71);
    EXPECT_EQ (player.tone (12), -1);
    EXPECT_EQ (player.tone (-1), -1);

    const int four[] = { 36, 38, 42, 46 };
    player.setTones (four, 4);
    EXPECT_EQ (player.toneCount, 4);
    player.setTones (nullptr, 4);
    EXPECT_EQ (player.toneCount, 0);
    player.setTones (four, -3);
    EXPECT_EQ (player.toneCount, 0);
    player.setTones (four, 4);

    player.setRing (0, { rings::euclid (4, 4, 0, true), NoteMode::descending, 1 });
    player.setRing (1, { rings::euclid (1, 4, 1, true), NoteMode::ascending, 1 }); // onset at step 1 only
    player.setRing (2, { rings::euclid (4, 4, 0, true), NoteMode::ascending, 2 }); // "on" must be exactly 1
    player.setRing (3, { rings::euclid (2, 4, 0, false), NoteMode::ascending, 1 });
    player.setRing (4, { rings::euclid (4, 4, 0, true), NoteMode::ascending, 1 }); // ignored
    EXPECT_EQ (player.ring (7).on, 1);    // clamped to ring 3
    EXPECT_EQ (player.ring (-5).mode, NoteMode::descending);

    std::array<rings::RingPlayer::Note, 4> notes {};
    ASSERT_EQ (player.notesAt (1, notes.data()), 2); // ring 0's hit 1, ring 1's hit 0; ring 3 rests
    EXPECT_EQ (notes[0].ring, 0);
    EXPECT_EQ (notes[0].index, 2);
    EXPECT_EQ (notes[0].tone, 42);
    EXPECT_NEAR (notes[0].level, 0.38f, 1e-6f);
    EXPECT_EQ (notes[1].ring, 1);
    EXPECT_EQ (notes[1].index, 0);
    EXPECT_EQ (notes[1].tone, 36);

    ASSERT_EQ (player.notesAt (2, notes.data()), 2);
    EXPECT_EQ (notes[1].ring, 3);
    EXPECT_EQ (notes[1].index, 1); // its second hit
    EXPECT_NEAR (notes[1].level, 0.82f, 1e-6f);

    EXPECT_EQ (player.notesAt (2, nullptr), 0);
}
} // namespace
