/*
 * Works out in quarter notes, without keeping state, where a stutter run starts and what its
 * repeats look like. autoFiresAt decides from the bar number and the trigger settings whether an
 * automatic run begins on a tick. layout and repeatsBetween walk a run by adding up repeat
 * lengths, and both clean the shaping settings first and build their repeats through repeatAt.
 */
#include "dsp/StutterTiming.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp::stutter
{
namespace
{
constexpr double kRateQ[kNumRates] { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0, 1.0 / 12.0, 1.0 / 16.0 };
constexpr double kStartGridQ[kNumStarts] { 0.25, 0.5, 1.0, 4.0 };
constexpr double kDefaultQ = 0.25;

constexpr int kMaxRepeatIndex = 4095;
constexpr int kTicksPerQuarter = 4;
constexpr int kMaxRate = kNumRates - 1;
constexpr int kRandomRates = 6; // random mode picks rates 1..6
constexpr int kSecondRateSteps = 2;

constexpr std::uint8_t kModeRandom = 1;
constexpr std::uint8_t kModeFinerSecondHalf = 2;
constexpr std::uint8_t kReverseOdd = 1;
constexpr std::uint8_t kReverseAll = 2;

// This and kDecayDrop must stay equal to kRampDepth and kDecayDepth in StutterEffect.cpp, or the
// repeats described here drift from those played.
constexpr float kRampShrink = 0.5f;
constexpr float kDecayDrop = 0.85f;

// Per-bar hash constants of the automatic trigger; changing any changes which
// bars stutter in stored projects.
constexpr std::uint32_t kHashBarMix = 0x5BD1E995u;
constexpr std::uint32_t kHashSeedMul = 0x9E3779B9u;
constexpr std::uint32_t kHashMul1 = 0x7FEB352Du;
constexpr std::uint32_t kHashMul2 = 0x846CA68Bu;
constexpr std::uint32_t kHashRateMul = 0x9C2D0D6Fu;

// Needed before std::clamp, which would hand a NaN straight through. An infinity also takes the
// fallback, not the nearer limit.
float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// The repeat-shaping fields the timing reads, made finite and in range.
Settings shapingOnly (const Settings& s) noexcept
{
    Settings t = s;
    t.pitch = std::clamp (finiteOr (s.pitch, 0.0f), -12.0f, 12.0f);
    t.ramp = std::clamp (finiteOr (s.ramp, 0.0f), 0.0f, 1.0f);
    t.decay = std::clamp (finiteOr (s.decay, 0.0f), 0.0f, 1.0f);
    return t;
}

Repeat repeatAt (const Settings& s, double sliceQ, double startQ, int j) noexcept
{
    return { startQ, repeatLengthQ (s, sliceQ, j), repeatLevel (s, j), s.pitch * static_cast<float> (j), repeatReversed (s, j) };
}

// Run length in quarter notes: 0.5, 1 or 2.
float snappedLength (float length) noexcept
{
    if (! std::isfinite (length))
        return 2.0f;
    if (length < 1.0f)
        return 0.5f;
    return length < 2.0f ? 1.0f : 2.0f;
}
} // namespace

double rateQ (Rate r) noexcept
{
    const auto i = static_cast<int> (r);
    return i < kNumRates ? kRateQ[i] : kDefaultQ;
}

double startGridQ (Start s) noexcept
{
    const auto i = static_cast<int> (s);
    return i < kNumStarts ? kStartGridQ[i] : kDefaultQ;
}

double nextStartQ (Start s, double posQ) noexcept
{
    const double g = startGridQ (s);
    // kEpsQ lets a position a hair past a grid line still count as on it. With a grid of 0.5, 1.1
    // gives ceil(2.2) * 0.5 = 1.5, and 1.0 stays 1.0.
    return g * std::ceil (posQ / g - kEpsQ);
}

Auto clamped (const Auto& a) noexcept
{
    Auto c = a;
    c.every = a.every >= 4 ? 4 : (a.every >= 2 ? 2 : 1);
    c.length = snappedLength (a.length);
    c.rate = a.rate >= 3 ? 0 : a.rate;
    c.chance = std::clamp (a.chance, 0, 100);
    return c;
}

Settings clamped (const Settings& s) noexcept
{
    Settings c;
    c.gate = std::clamp (finiteOr (s.gate, 1.0f), 0.1f, 1.0f);
    c.decay = std::clamp (finiteOr (s.decay, 0.0f), 0.0f, 1.0f);
    c.pitch = std::clamp (finiteOr (s.pitch, 0.0f), -12.0f, 12.0f);
    c.ramp = std::clamp (finiteOr (s.ramp, 0.0f), 0.0f, 1.0f);
    c.filter = std::clamp (finiteOr (s.filter, 0.0f), -1.0f, 1.0f);
    c.mix = std::clamp (finiteOr (s.mix, 1.0f), 0.0f, 1.0f);
    c.reverse = s.reverse >= 3 ? 0 : s.reverse;
    return c;
}

bool autoFiresAt (const Auto& a, long long tick, Rate rate, AutoFire& out) noexcept
{
    if (tick < 0 || ! a.on || a.chance < 1)
        return false;

    // The run starts so that it ends exactly on the bar line.
    const float length = snappedLength (a.length);
    const int runTicks = static_cast<int> (static_cast<float> (kTicksPerQuarter) * length + 0.5f);
    // A length of 1 takes 4 ticks, so a single tick in each bar passes, the fourth before the bar
    // line.
    if (tick % kTicksPerBar != kTicksPerBar - runTicks)
        return false;

    const long long bar = tick / kTicksPerBar;
    // Works as a mask because every is taken as 1, 2 or 4: for 4 the mask is 3 and the zero-based
    // bars 3, 7, 11 pass.
    const long long mask = a.every <= 1 ? 0 : (a.every < 4 ? 1 : 3);
    if (((bar + 1) & mask) != 0)
        return false;

    // The draw depends on nothing but bar and seed, so a bar gets the same answer each time it is
    // played with the same settings.
    std::uint32_t h = static_cast<std::uint32_t> (bar) ^ kHashBarMix ^ (static_cast<std::uint32_t> (a.seed) * kHashSeedMul);
    h ^= h >> 16;
    h *= kHashMul1;
    h ^= h >> 15;
    std::uint32_t x = h * kHashMul2;
    x ^= x >> 16;
    if (x % 100u >= static_cast<std::uint32_t> (a.chance))
        return false;

    out.lengthQ = length;
    out.rate = static_cast<std::uint8_t> (rate);
    if (a.rate == kModeFinerSecondHalf)
    {
        out.secondRate = static_cast<std::uint8_t> (std::min (static_cast<int> (rate) + kSecondRateSteps, kMaxRate));
    }
    else if (a.rate == kModeRandom)
    {
        // Drawn from h through another multiplier, not from x, whose values the chance test has
        // already narrowed.
        std::uint32_t y = h * kHashRateMul;
        y ^= y >> 15;
        y *= kHashMul2;
        y ^= y >> 16;
        out.rate = out.secondRate = static_cast<std::uint8_t> (y % kRandomRates + 1);
    }
    else
    {
        out.secondRate = out.rate;
    }
    return true;
}

double repeatLengthQ (const Settings& s, double sliceQ, int j) noexcept
{
    if (j < 1 || s.ramp <= 0.0f)
        return sliceQ;
    const float shrink = std::pow (1.0f - kRampShrink * s.ramp, static_cast<float> (j));
    return std::max (std::min (sliceQ, kShortestRepeatQ), sliceQ * static_cast<double> (shrink));
}

float repeatLevel (const Settings& s, int j) noexcept
{
    if (j < 1 || s.decay <= 0.0f)
        return 1.0f;
    return std::pow (1.0f - kDecayDrop * s.decay, static_cast<float> (j));
}

bool repeatReversed (const Settings& s, int j) noexcept
{
    if (j < 1)
        return false;
    return s.reverse == kReverseAll || (s.reverse == kReverseOdd && (j % 2) == 1);
}

// Lists the repeats that start from fromQ up to but not including toQ, measured from the start of
// the run. Each call steps through from the first repeat, because ramped lengths have to be
// summed. For a slice of 0.25 without ramp, 0.5 to 1.0 gives 0.5 and 0.75.
int repeatsBetween (const Settings& settings, double sliceQ, double fromQ, double toQ, Repeat* out, int capacity) noexcept
{
    if (! (toQ > fromQ) || ! (sliceQ > 0.0) || out == nullptr || capacity < 1 || ! (sliceQ < toQ - kEpsQ))
        return 0;

    const Settings s = shapingOnly (settings);
    int written = 0;
    double p = sliceQ;
    for (int j = 1;; ++j)
    {
        // The same tolerance at both ends puts a repeat on the border of two adjoining windows
        // into the later one, once.
        if (p >= fromQ - kEpsQ)
            out[written++] = repeatAt (s, sliceQ, p, j);
        if (j >= kMaxRepeatIndex || written >= capacity)
            break;
        p += repeatLengthQ (s, sliceQ, j);
        if (! (p < toQ - kEpsQ))
            break;
    }
    return written;
}

// Entry 0 is the capture pass; the repeats that start before spanQ follow while there is capacity.
// The last is not trimmed: slice 0.4 and span 1 give starts 0, 0.4 and 0.8, the last ending at
// 1.2.
int layout (const Settings& settings, double sliceQ, double spanQ, Repeat* out, int capacity) noexcept
{
    if (! (sliceQ > 0.0) || out == nullptr || capacity < 1 || ! (spanQ - kEpsQ > 0.0))
        return 0;

    out[0] = { 0.0, sliceQ, 1.0f, 0.0f, false };
    int written = 1;
    if (capacity == 1 || sliceQ >= spanQ - kEpsQ)
        return written;

    const Settings s = shapingOnly (settings);
    double p = sliceQ;
    for (int j = 1; written < capacity && p < spanQ - kEpsQ; ++j)
    {
        out[written++] = repeatAt (s, sliceQ, p, j);
        p += repeatLengthQ (s, sliceQ, j);
    }
    return written;
}
} // namespace zib::dsp::stutter
