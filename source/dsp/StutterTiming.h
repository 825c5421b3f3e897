#pragma once

// The stutter's plain settings records and its timing in quarter notes: the
// automatic trigger and the repeat sequence. Shared by the rhythm model, the
// stutter clock and replay, the stutter effect and the stutter card.
// Every function here is pure and allocation-free; any thread may call it.

#include <cstdint>

namespace zib::dsp::stutter
{
// Slice length of a run: 1, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16 quarter note.
enum class Rate : std::uint8_t
{
    Quarter = 0,
    Eighth = 1,
    EighthTriplet = 2,
    Sixteenth = 3,
    SixteenthTriplet = 4,
    ThirtySecond = 5,
    ThirtySecondTriplet = 6,
    SixtyFourth = 7
};

inline constexpr int kNumRates = 8;

// Grid on which a held stutter may begin: 0.25, 0.5, 1, 4 quarter notes.
enum class Start : std::uint8_t
{
    Sixteenth = 0,
    Eighth = 1,
    Beat = 2,
    Bar = 3
};

inline constexpr int kNumStarts = 4;

// The stutter's sound. Ranges are kept by clamped(Settings).
struct Settings
{
    float gate = 1.0f;   // 0.1..1: share of each repeat that sounds
    float decay = 0.0f;  // 0..1: repeat j plays at (1 - 0.85 decay)^j
    float pitch = 0.0f;  // -12..12 semitones added per repeat
    float ramp = 0.0f;   // 0..1: repeat j lasts slice * (1 - 0.5 ramp)^j
    float filter = 0.0f; // -1..1: below 0 a low-pass closes, above 0 a high-pass opens
    float mix = 1.0f;    // 0..1 wet share
    std::uint8_t reverse = 0; // 0 forward, 1 odd repeats backwards, 2 all backwards

    bool operator== (const Settings&) const = default;
};

// The automatic stutter. Ranges are kept by clamped(Auto).
struct Auto
{
    bool on = false;
    std::int32_t every = 2;  // bars: 1, 2 or 4
    float length = 1.0f;     // quarter notes: 0.5, 1 or 2
    std::uint8_t rate = 0;   // 0 the stutter rate, 1 a random rate 1..6, 2 finer second half
    std::int32_t chance = 60; // percent of eligible bars that fire
    std::int32_t seed = 0;

    bool operator== (const Auto&) const = default;
};

// What autoFiresAt decided for a firing tick.
struct AutoFire
{
    double lengthQ = 0.0;
    std::uint8_t rate = 0;       // rate of the first half
    std::uint8_t secondRate = 0; // rate of the second half
};

// One repeat of a run; repeat 0 is the captured slice, each later one follows
// the previous without a gap.
struct Repeat
{
    double startQ = 0.0; // after the start of the run
    double lengthQ = 0.0;
    float level = 1.0f;
    float pitch = 0.0f;  // semitones
    bool reversed = false;
};

// A bar is 16 sixteenth ticks.
inline constexpr int kTicksPerBar = 16;
// Shortest repeat a ramp can reach, in quarter notes.
inline constexpr double kShortestRepeatQ = 1.0 / 32.0;
// Positions in quarter notes compare with this tolerance.
inline constexpr double kEpsQ = 1e-9;

// Slice length of r in quarter notes; a value outside 0..7 gives 0.25.
double rateQ (Rate r) noexcept;
// Grid of s in quarter notes; values outside 1..3 give 0.25.
double startGridQ (Start s) noexcept;
// First grid line of s at or after posQ.
double nextStartQ (Start s, double posQ) noexcept;

// Snaps every to 1/2/4 and length to 0.5/1/2, clamps chance; a rate mode of 3
// or more becomes 0.
Auto clamped (const Auto& a) noexcept;
// Replaces non-finite values and clamps every field into its range.
Settings clamped (const Settings& s) noexcept;

// Whether an automatic run starts at tick (runs end on the bar line); fills out
// when it does. The choice depends only on bar, seed and settings.
bool autoFiresAt (const Auto& a, long long tick, Rate rate, AutoFire& out) noexcept;

// Length, level and direction of repeat j (j < 1 is the slice itself).
double repeatLengthQ (const Settings& s, double sliceQ, int j) noexcept;
float repeatLevel (const Settings& s, int j) noexcept;
bool repeatReversed (const Settings& s, int j) noexcept;

// The repeats j >= 1 whose start lies in [fromQ, toQ), relative to the run's
// start; returns the number written.
int repeatsBetween (const Settings& s, double sliceQ, double fromQ, double toQ, Repeat* out, int capacity) noexcept;

// The repeat sequence from the run's start over spanQ, repeat 0 included.
int layout (const Settings& s, double sliceQ, double spanQ, Repeat* out, int capacity) noexcept;
} // namespace zib::dsp::stutter
