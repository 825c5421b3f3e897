#pragma once

// The arithmetic the ring display draws with: the weighted Euclidean pattern
// of a ring, the metric stratum of a step (both from the rhythm core, so the
// display shows the pattern and weights the sequencer plays), the wave shapes
// that can ride on a ring and the circle length after which four rings' waves
// line up again; plus a tonal ring player that turns the onsets of up to four
// rings into indices into a table of up to twelve tones. Plain values and
// pure functions: no state, no allocation, any thread.

#include <array>
#include <cstdint>

namespace zib::dsp::rings
{
inline constexpr int kMaxSteps = 32;
inline constexpr int kRingCount = 4;
inline constexpr int kMaxTones = 12;

// Any other value means no wave, which is 0 everywhere.
enum class Wave : std::uint8_t
{
    sine = 0,
    triangle = 1,
    saw = 2,
    square = 3
};

// A wave laid over a ring: `cycles` periods in `steps` sixteenth steps,
// shifted by `phase` degrees. cycles and steps below 1 count as 1 where a
// function needs them positive.
struct WaveRing
{
    std::int32_t cycles = 1;
    Wave wave = Wave::sine;
    std::int32_t steps = 16;
    std::int32_t phase = 0;
};

// One ring's step levels: above 0 an onset with its weight, 0 a rest. Only
// the first `length` levels (at most 32) are read.
struct Pattern
{
    std::array<float, kMaxSteps> levels {};
    std::int32_t length = 0;

    // The level at index modulo length (a negative index wraps to the end);
    // 0 when length is below 1.
    float at (long long index) const noexcept;
    // Onsets among the first length levels.
    int hitsPerCycle() const noexcept;
};

// How a ring picks its tone.
enum class NoteMode : std::uint8_t
{
    followWave = 0,
    ascending = 1,
    descending = 2,
    scattered = 3,
    alternateAscending = 4,  // with the first tone between
    alternateDescending = 5, // with the last tone between
    converging = 6,          // from both ends inwards
    diverging = 7            // the reverse of converging
};

// n when step is 0, else gcd(|step|, |n|) (gcd(x, 0) = x): the rhythm
// core's stratum, for steps and sizes of either sign.
int stratum (int step, int n) noexcept;

// A ring of n steps (clamped to 1..32) with onsets at the given steps (any
// outside the ring are left out). Weighted, an onset shows its metric weight
// w (the rhythm core's, the one the accents play) as 0.38 + 0.62 w: 1.0 on
// the strongest onsets, 0.38 on stratum 1; unweighted every onset shows 0.82.
Pattern patternOf (const int* onsets, int count, int n, bool weighted) noexcept;

// k onsets spread over n steps (n clamped to 1..32) as the rhythm core
// spreads them, turned by rotation (negative wraps), weighted as patternOf.
Pattern euclid (int k, int n, int rotation, bool weighted) noexcept;

// The wave at a phase in periods (only its fractional part counts), -1..1.
float waveAt (Wave wave, float x) noexcept;
// The ring's wave at a time in bars of sixteen steps.
float waveValue (const WaveRing& ring, double bars) noexcept;

// The least common multiple of the four rings' steps (each at least 1):
// the steps after which all four waves line up again.
int circleLength (const std::array<WaveRing, kRingCount>& waves) noexcept;
// Whole periods of the ring's wave around a circle of that many steps.
int periods (const WaveRing& ring, int circleLength) noexcept;
// Ring r's (clamped to 0..3) wave at cell `step` of a drawn ring of n cells,
// so a cell's angle and the wave's phase agree for every ring size.
float stepWaveValue (const std::array<WaveRing, kRingCount>& waves, int ring, int step, int n) noexcept;

// Onsets at steps 0..t-1 of the endlessly repeated pattern.
long long hitsBefore (const Pattern& pattern, long long t) noexcept;
// A deterministic hash of seed and t into 0..n-1 (n taken as at least 1).
int scatter (int seed, long long t, int n) noexcept;

// The tone index of hit number t in a sequence mode, or -1 (negative t,
// no tones, or a mode without a sequence: followWave, scattered).
int sequenceTone (NoteMode mode, long long t, int count) noexcept;
// The tone index the ring plays at step t, or -1 when it plays nothing.
int toneAt (NoteMode mode, int ring, const Pattern& pattern, const std::array<WaveRing, kRingCount>& waves,
            long long t, int count) noexcept;

// Up to four rings playing a table of up to twelve tones.
struct RingPlayer
{
    struct Ring
    {
        Pattern pattern;
        NoteMode mode = NoteMode::ascending;
        std::uint8_t on = 0; // the ring sounds only when this is exactly 1
    };

    struct Note
    {
        std::int32_t ring = 0;
        std::int32_t index = 0;
        std::int32_t tone = 0;
        float level = 0.0f;
    };

    std::array<Ring, kRingCount> rings {};
    std::array<WaveRing, kRingCount> waves {};
    std::array<std::int32_t, kMaxTones> tones {};
    std::int32_t toneCount = 0;

    // Ignored unless 0 <= i <= 3.
    void setRing (int i, const Ring& ring) noexcept;
    // The ring in slot i clamped to 0..3.
    const Ring& ring (int i) const noexcept;
    // Keeps the first count tones, count clamped to 0..12 (0 for no array).
    void setTones (const int* newTones, int count) noexcept;
    // Tone i, or -1 outside 0..toneCount-1.
    int tone (int i) const noexcept;
    // One note per sounding ring at step t, packed from out[0] in ring
    // order; returns how many (0..4). out needs room for four.
    int notesAt (long long t, Note* out) const noexcept;
};
} // namespace zib::dsp::rings
