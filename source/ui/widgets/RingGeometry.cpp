/*
 * Builds step patterns, evaluates periodic waves and works out which notes a set of rings plays at
 * step t. A pattern level above 0 is a hit and anything else a rest. notesAt hands the rings that
 * are on to toneAt, which answers -1 for a rest and otherwise picks a tone index, either from the
 * wave or from the number of hits so far. RingPlayer holds the rings, waves and tones this reads;
 * nothing is advanced between calls, so steps can be asked for in any order.
 */
#include "ui/widgets/RingGeometry.h"

#include "core/Euclid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <numeric>

namespace zib::dsp::rings
{
namespace
{
constexpr float kLightestWeight = 0.38f;
constexpr float kWeightRange = 0.62f;
constexpr float kUnweightedLevel = 0.82f;
constexpr int kStepsPerBar = 16;
constexpr double kDegreesPerPeriod = 360.0;

// Hand-made patterns may claim more steps than they hold.
int readableLength (const Pattern& p) noexcept { return std::clamp (p.length, 0, kMaxSteps); }

// The % operator keeps the sign of index, so a negative remainder is moved up by one length: -1
// with length 8 gives 7. The length must be above 0, which Pattern::at checks first.
long long wrap (long long index, int length) noexcept
{
    const auto r = index % length;
    return r < 0 ? r + length : r;
}

float fraction (float x) noexcept { return x - std::floor (x); }

// Ring sizes are small; a size from a damaged file must not overflow.
int clampToInt (long long v) noexcept { return static_cast<int> (std::clamp<long long> (v, INT_MIN, INT_MAX)); }
} // namespace

float Pattern::at (long long index) const noexcept
{
    const int n = readableLength (*this);
    if (n < 1)
        return 0.0f;
    return levels[static_cast<std::size_t> (wrap (index, n))];
}

int Pattern::hitsPerCycle() const noexcept
{
    const int n = readableLength (*this);
    return static_cast<int> (std::count_if (levels.begin(), levels.begin() + n, [] (float l) { return l > 0.0f; }));
}

// Step 0 returns n unchanged. If both arguments are INT_MIN the gcd is 2^31, which clampToInt
// lowers to INT_MAX.
int stratum (int step, int n) noexcept
{
    if (step == 0)
        return n;
    // |INT_MIN| does not fit an int.
    if (step == INT_MIN || n == INT_MIN)
        return clampToInt (std::gcd (std::llabs (step), std::llabs (n)));
    return velka::stratum (std::abs (step), std::abs (n));
}

// Onsets outside 0 to length - 1 are dropped before any weight is computed, so they influence
// neither the levels nor the weights of the rest. A null list gives a pattern with no hits but a
// valid length. A weight of 0.5 becomes a level of 0.38 + 0.62 * 0.5 = 0.69, and even a weight of
// 0 stays audible as a hit at 0.38.
Pattern patternOf (const int* onsets, int count, int n, bool weighted) noexcept
{
    Pattern p;
    p.length = std::clamp (n, 1, kMaxSteps);
    std::array<int, kMaxSteps> inside {};
    int m = 0;
    for (int i = 0; onsets != nullptr && i < count && m < kMaxSteps; ++i)
        if (onsets[i] >= 0 && onsets[i] < p.length)
            inside[static_cast<std::size_t> (m++)] = onsets[i];

    for (int i = 0; i < m; ++i)
    {
        const int step = inside[static_cast<std::size_t> (i)];
        const float level = weighted ? kLightestWeight + kWeightRange * velka::metricWeight (step, p.length, inside.data(), m)
                                     : kUnweightedLevel;
        p.levels[static_cast<std::size_t> (step)] = level;
    }
    return p;
}

Pattern euclid (int k, int n, int rotation, bool weighted) noexcept
{
    // The length is at least 1, so the remainder taken of rotation below never divides by zero.
    const int length = n < 2 ? 1 : std::min (n, kMaxSteps);
    if (k < 1)
        return patternOf (nullptr, 0, length, weighted);

    std::array<int, kMaxSteps> spread {};
    std::array<int, kMaxSteps> turned {};
    const int m = velka::euclidInto (std::min (k, length), length, spread.data(), kMaxSteps);
    const int count = velka::affineInto (spread.data(), m, length, 1, rotation % length, turned.data(), kMaxSteps);
    return patternOf (turned.data(), count, length, weighted);
}

float waveAt (Wave wave, float x) noexcept
{
    // A phase just below 1 can round up to 1.0f when narrowed from double; folding here turns it
    // into 0.
    x = fraction (x);
    switch (wave)
    {
        case Wave::sine: return std::sin (2.0f * std::numbers::pi_v<float> * x);
        // Starts at 0, peaks at 1 for x = 0.25, crosses 0 at 0.5 and bottoms out at -1 for 0.75.
        case Wave::triangle: return x < 0.25f ? 4.0f * x : (x < 0.75f ? 2.0f - 4.0f * x : 4.0f * x - 4.0f);
        case Wave::saw: return x < 0.5f ? 2.0f * x : 2.0f * x - 2.0f;
        case Wave::square: return x < 0.5f ? 1.0f : -1.0f;
    }
    return 0.0f;
}

float waveValue (const WaveRing& ring, double bars) noexcept
{
    const double phase = bars * ring.cycles * kStepsPerBar / std::max (ring.steps, 1) + ring.phase / kDegreesPerPeriod;
    // The whole periods are removed while still in double, so a large bar count doesn't cost the
    // float its precision.
    return waveAt (ring.wave, static_cast<float> (phase - std::floor (phase)));
}

// Least common multiple of the step counts, so steps of 16 and 12 meet after 48. Dividing before
// multiplying and capping at INT_MAX each round keeps the product within 64 bits.
int circleLength (const std::array<WaveRing, kRingCount>& waves) noexcept
{
    long long length = 1;
    for (const auto& w : waves)
    {
        const long long b = std::max (w.steps, 1);
        length = std::min<long long> (length / std::gcd (length, b) * b, INT_MAX);
    }
    return static_cast<int> (length);
}

int periods (const WaveRing& ring, int circleLength) noexcept
{
    return clampToInt (static_cast<long long> (circleLength) * std::max (ring.cycles, 1) / std::max (ring.steps, 1));
}

// Here n steps span the whole common circle, not one period. With 3 periods on the circle, step 4
// of 16 lands at 0.25 * 3 = 0.75 of a period, where a sine is -1.
float stepWaveValue (const std::array<WaveRing, kRingCount>& waves, int ring, int step, int n) noexcept
{
    const auto& w = waves[static_cast<std::size_t> (std::clamp (ring, 0, kRingCount - 1))];
    const float cell = static_cast<float> (step) / static_cast<float> (std::max (n, 1));
    const float phase = cell * static_cast<float> (periods (w, circleLength (waves)))
                        + static_cast<float> (w.phase) / static_cast<float> (kDegreesPerPeriod);
    return waveAt (w.wave, fraction (fraction (phase)));
}

// Counts the hits in steps 0 to t - 1, leaving out t itself. With length 8 and hits at 0, 3 and 6,
// t = 19 gives two full cycles (6) plus the hit at 0 in the remaining three steps, so 7.
long long hitsBefore (const Pattern& pattern, long long t) noexcept
{
    const int n = readableLength (pattern);
    if (t <= 0 || n < 1)
        return 0;
    long long hits = t / n * pattern.hitsPerCycle();
    const auto rest = static_cast<std::size_t> (t % n);
    hits += std::count_if (pattern.levels.begin(), pattern.levels.begin() + static_cast<long> (rest),
                           [] (float l) { return l > 0.0f; });
    return hits;
}

int scatter (int seed, long long t, int n) noexcept
{
    // seed + 1 wraps as a 32-bit value, then sign-extends.
    const auto seedPlusOne = static_cast<std::int32_t> (static_cast<std::uint32_t> (seed) + 1u);
    // Unsigned arithmetic wraps by definition, so the same inputs give the same result. The added
    // 1 keeps seed 0 at t = 0 from hashing to 0, which the later mixing could not change.
    std::uint64_t h = static_cast<std::uint64_t> (t) * 0x9E3779B97F4A7C15ull
                      + static_cast<std::uint64_t> (static_cast<std::int64_t> (seedPlusOne)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<int> (h % static_cast<std::uint64_t> (std::max (n, 1)));
}

int sequenceTone (NoteMode mode, long long t, int count) noexcept
{
    if (t < 0 || count <= 0)
        return -1;
    const int r = static_cast<int> (t % count);
    switch (mode)
    {
        case NoteMode::ascending: return r;
        case NoteMode::descending: return count - 1 - r;
        case NoteMode::alternateAscending:
        case NoteMode::alternateDescending:
        {
            int e = 0;
            // Even t rests on 0 while odd t climbs from 1 to count - 1: a count of 4 gives 0, 1,
            // 0, 2, 0, 3 and repeats. A count of 1 skips this, since the modulus would be 0.
            if (count > 1 && t % 2 == 1)
                e = static_cast<int> ((t % (2LL * (count - 1))) / 2) + 1;
            return mode == NoteMode::alternateAscending ? e : count - 1 - e;
        }
        case NoteMode::converging:
        case NoteMode::diverging:
        {
            const int c = mode == NoteMode::converging ? r : count - 1 - r;
            // Takes from both ends in turn: a count of 5 gives 0, 4, 1, 3, 2, and diverging plays
            // that backwards.
            return c % 2 == 0 ? c / 2 : count - 1 - c / 2;
        }
        case NoteMode::followWave:
        case NoteMode::scattered: break;
    }
    return -1;
}

int toneAt (NoteMode mode, int ring, const Pattern& pattern, const std::array<WaveRing, kRingCount>& waves,
            long long t, int count) noexcept
{
    const int n = readableLength (pattern);
    if (ring < 0 || ring >= kRingCount || t < 0 || count <= 0 || n < 1 || pattern.at (t) <= 0.0f
        || static_cast<int> (mode) > static_cast<int> (NoteMode::diverging))
        return -1;

    if (mode == NoteMode::followWave)
    {
        const float v = stepWaveValue (waves, ring, static_cast<int> (t % n), n);
        // Maps -1..1 onto 0..count - 1, so with 5 tones a wave value of 0 picks index 2.
        const auto index = static_cast<int> (std::rint ((v + 1.0f) * 0.5f * static_cast<float> (count - 1)));
        return std::clamp (index, 0, count - 1);
    }
    // Reducing the hit number to one cycle makes the scattered choice repeat with the pattern, and
    // the ring number as seed sets the rings apart.
    if (mode == NoteMode::scattered)
        return scatter (ring, hitsBefore (pattern, t) % std::max (pattern.hitsPerCycle(), 1), count);
    return sequenceTone (mode, hitsBefore (pattern, t), count);
}

void RingPlayer::setRing (int i, const Ring& r) noexcept
{
    if (i >= 0 && i < kRingCount)
        rings[static_cast<std::size_t> (i)] = r;
}

const RingPlayer::Ring& RingPlayer::ring (int i) const noexcept
{
    return rings[static_cast<std::size_t> (std::clamp (i, 0, kRingCount - 1))];
}

void RingPlayer::setTones (const int* newTones, int count) noexcept
{
    toneCount = newTones == nullptr ? 0 : std::clamp (count, 0, kMaxTones);
    std::copy (newTones, newTones + toneCount, tones.begin());
}

int RingPlayer::tone (int i) const noexcept
{
    return i < 0 || i >= toneCount ? -1 : tones[static_cast<std::size_t> (i)];
}

// The caller must provide room for kRingCount notes, as each ring adds at most one. toneAt returns
// an index below toneCount or -1, so tones is read without a further check.
int RingPlayer::notesAt (long long t, Note* out) const noexcept
{
    if (out == nullptr)
        return 0;
    int written = 0;
    for (int r = 0; r < kRingCount; ++r)
    {
        const auto& ringState = rings[static_cast<std::size_t> (r)];
        if (ringState.on != 1)
            continue;
        const int index = toneAt (ringState.mode, r, ringState.pattern, waves, t, toneCount);
        if (index < 0)
            continue;
        out[written++] = { r, index, tones[static_cast<std::size_t> (index)], ringState.pattern.at (t) };
    }
    return written;
}
} // namespace zib::dsp::rings
