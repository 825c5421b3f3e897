/*
 * Works out what the rhythm sounds at one sixteenth tick, on a time axis in quarter notes where
 * swing displaces the odd ticks. Ring onsets and centre sub-hits are found first, and
 * collectPadHits turns them into pad triggers with velocity and gate. The stutter queries build on
 * that: they measure time from the run's start tick, ask dsp::stutter for the repeats around the
 * tick's window and map positions in the captured slice into them. Nothing is remembered between
 * calls, so ticks can be queried in any order. Output buffers belong to the caller, and a full one
 * cuts the result short.
 */
#include "core/Sequencer.h"

#include "core/Euclid.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace stutter = dsp::stutter;

namespace
{
constexpr double kSixteenthQ = 0.25;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kTicksPerQuarter = 4.0;
constexpr float kMaxGain = 127.0f;
constexpr double kPercent = 100.0;

// Accents map the metric stratum onto kAccentFloor..1; a rest's own factor is
// mirrored around that range so strong rests are quiet.
constexpr float kAccentFloor = 0.42f;
// Floor and span add up to 1, so a metric weight of 1 gives full velocity and a weight of 0 gives
// the floor.
constexpr float kAccentSpan = 0.58f;
// One plus the floor: an accent of 1.0 mirrors to 0.42 and an accent of 0.42 to 1.0.
constexpr float kRestMirror = 1.42f;
constexpr float kCentreSubAccent = 0.62f;

// hitsInto writes at most one hit per ring, so this many slots never truncate.
constexpr int kRingHitSlots = kNumRings;
constexpr int kMaxCentreSubs = 4;

// Replay limits: source triggers kept from the slice and repeats per window.
constexpr int kMaxSourceHits = 132;
constexpr int kMaxRepeats = 64;
// Lower bound applied wherever a run's sliceQ is read, so the slice arithmetic never sees zero or
// a negative length.
constexpr double kMinSliceQ = 1.0 / 64.0;
constexpr double kReverseNudgeQ = 1e-6; // a mirrored onset lands just inside its tick
constexpr double kReplayGateShare = 0.9;
constexpr double kMinReplayGateQ = 0.001;
constexpr float kFullMix = 0.999f;

constexpr double kEps = stutter::kEpsQ;

// The % operator keeps the sign of the dividend, so the second step lifts negative ticks: tick -1
// with n = 16 gives -1, then 15. n must not be 0.
long long wrapTick (long long tick, long long n) noexcept { return ((tick % n) + n) % n; }

bool isOdd (long long tick) noexcept { return (tick & 1) != 0; }

long long gcdLL (long long a, long long b) noexcept
{
    while (b != 0)
    {
        const long long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Divides before multiplying to keep the intermediate value small. The zero test also avoids
// dividing by gcdLL (0, 0), which is 0.
long long lcmLL (long long a, long long b) noexcept { return (a == 0 || b == 0) ? 0 : (a / gcdLL (a, b)) * b; }

bool contains (const int* sorted, int count, int value) noexcept { return std::binary_search (sorted, sorted + count, value); }

// Pad mute wins over solo; while any pad is soloed only soloed pads fire.
bool padFires (const Model& model, int pad) noexcept
{
    if (model.padMute[pad])
        return false;
    // A pad that is both soloed and muted still counts here, so it silences the unsoloed pads
    // without sounding itself.
    const bool anyPadSolo = std::any_of (std::begin (model.padSolo), std::end (model.padSolo), [] (bool s) { return s; });
    return ! anyPadSolo || model.padSolo[pad];
}

// Appends one trigger per allowed pad of mask; returns the new count.
int appendMaskPads (const Model& model, std::uint32_t mask, int voice, float velocity, double gateQ,
                    Sequencer::PadHit* out, int written, int capacity) noexcept
{
    for (int pad = 0; pad < kNumPads && written < capacity; ++pad)
        if ((mask >> pad) & 1u && padFires (model, pad))
            out[written++] = { pad, voice, 0, 1, velocity, gateQ, 0.0 };
    return written;
}

// Number of ticks a captured slice spans, at least 1.
long long sliceTicks (double sliceQ) noexcept
{
    // Rounds up so that a partly covered tick is included: 0.375 quarters is 1.5 ticks and gives
    // 2. Subtracting kEps keeps rounding noise on a whole number from adding a tick.
    return std::max (static_cast<long long> (std::ceil (sliceQ * kTicksPerQuarter - kEps)), 1LL);
}

// Where a source onset at d within the slice sounds in a repeat, or -1 when
// it falls in the repeat's silent part.
double replayOffset (const stutter::Repeat& r, double d, double sliceQ, float gate) noexcept
{
    // Reversal mirrors the onset within the slice: 0.25 into a slice of 1.0 sounds just before
    // 0.75.
    const double dr = r.reversed ? sliceQ - d - kReverseNudgeQ : d;
    if (dr < 0.0 || dr >= r.lengthQ * gate - kEps)
        return -1.0;
    return dr;
}

// Half-open, with both edges moved by the same kEps, so an onset on the border of two adjacent
// windows belongs to the later one and is not played twice.
bool inWindow (double q, double w0, double w1) noexcept { return q >= w0 - kEps && q < w1 - kEps; }
} // namespace

double Sequencer::spb() const noexcept { return kSecondsPerMinute / model_.bpm * kSixteenthQ; }

double Sequencer::swingOffsetQ (int tick) const noexcept
{
    // A swing of 0.5 is straight. At 0.6 odd ticks come 0.2 * 0.25 = 0.05 quarters late.
    return isOdd (tick) ? (2.0 * model_.swing - 1.0) * kSixteenthQ : 0.0;
}

double Sequencer::swingOffset (int tick) const noexcept
{
    return isOdd (tick) ? spb() * (2.0 * model_.swing - 1.0) : 0.0;
}

double Sequencer::tickQ (long long tick) const noexcept
{
    // Takes a 64-bit tick, as run start ticks are that wide, and therefore repeats the formula of
    // swingOffsetQ, which takes an int. The two have to stay in step.
    const double d = isOdd (tick) ? (2.0 * model_.swing - 1.0) * kSixteenthQ : 0.0;
    return static_cast<double> (tick) * kSixteenthQ + d;
}

double Sequencer::gapAfterQ (int tick) const noexcept
{
    // What swing adds after an even tick it takes away after the odd one, so a pair always lasts
    // 0.5 quarters: with d = 0.05 the gaps are 0.30 and 0.20.
    const double d = (2.0 * model_.swing - 1.0) * kSixteenthQ;
    return isOdd (tick) ? kSixteenthQ - d : kSixteenthQ + d;
}

double Sequencer::gapAfter (int tick) const noexcept { return gapAfterQ (tick) * kSecondsPerMinute / model_.bpm; }

float Sequencer::velOf (const RingVoice& ring, int step) const noexcept
{
    if (! model_.accentOn)
        return 1.0f;

    int onsets[kMaxSteps];
    const int count = ring.writeSet (onsets, kMaxSteps);
    // Without onsets there is nothing to weigh the step against, so the factor stays neutral.
    if (count == 0)
        return 1.0f;

    return metricWeight (step, ring.n, onsets, count) * kAccentSpan + kAccentFloor;
}

int Sequencer::hitsInto (int tick, Hit* out, int capacity) const noexcept
{
    if (out == nullptr || capacity < 1)
        return 0;

    int written = 0;
    for (int r = 0; r < kNumRings && written < capacity; ++r)
    {
        const auto& ring = model_.rings[r];
        // Each ring wraps at its own length, so rings of different n drift against each other: at
        // tick 20 a ring of 16 is on step 4 and a ring of 12 on step 8.
        const int step = static_cast<int> (wrapTick (tick, ring.n));

        int onsets[kMaxSteps];
        const int count = ring.writeSet (onsets, kMaxSteps);
        if (! contains (onsets, count, step))
            continue;

        // Rings use the table entries from 1 on. Multiplying before the integer division spreads
        // the steps over the cells: step 3 of 8 on 16 cells lands on offset 6, and with more steps
        // than cells neighbours share one.
        const int cells = kRingPixels[static_cast<size_t> (r + 1)];
        const int cell = kRingBase[static_cast<size_t> (r + 1)] + step * cells / ring.n;
        out[written++] = { r, step, cell, velOf (ring, step), model_.audible (ring) };
    }

    if (! model_.monoRings || written < 2)
        return written;

    // Mono rings: one hit survives, the innermost (or outermost) audible one.
    int first = -1;
    int last = -1;
    for (int i = 0; i < written; ++i)
    {
        if (! out[i].audible)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    // If no hit is audible, one is kept all the same, so the caller still gets a hit to show, with
    // audible false.
    const int survivor = model_.ringPriority != 0 ? (first >= 0 ? first : 0) : (last >= 0 ? last : written - 1);
    out[0] = out[survivor];
    return 1;
}

std::vector<Hit> Sequencer::hitsAt (int tick) const
{
    std::vector<Hit> hits (kRingHitSlots);
    hits.resize (static_cast<size_t> (hitsInto (tick, hits.data(), kRingHitSlots)));
    return hits;
}

int Sequencer::centreInto (int tick, float* out, int capacity) const noexcept
{
    if (out == nullptr || capacity < 1)
        return 0;

    const auto& row = kCentreRates[static_cast<size_t> (model_.centre.rate)];
    // The centre fires on multiples of div, negative ticks included, and then plays mul sub-hits
    // within that one tick.
    if (wrapTick (tick, row.div) != 0)
        return 0;

    const int count = std::min (static_cast<int> (row.mul), capacity);
    for (int i = 0; i < count; ++i)
        out[i] = (model_.accentOn && i > 0) ? kCentreSubAccent : 1.0f;
    return count;
}

std::vector<float> Sequencer::centreHitsAt (int tick) const
{
    std::vector<float> factors (kMaxCentreSubs);
    factors.resize (static_cast<size_t> (centreInto (tick, factors.data(), kMaxCentreSubs)));
    return factors;
}

int Sequencer::collectPadHits (const Model& model, int tick, PadHit* out, int capacity) const noexcept
{
    if (out == nullptr || capacity < 1)
        return 0;

    // Gates are percentages of the swung gap, so note lengths shrink and grow with the swing: 50
    // percent of a straight gap is 0.125 quarters.
    const double gap = gapAfterQ (tick);
    Hit hits[kRingHitSlots];
    const int hitCount = hitsInto (tick, hits, kRingHitSlots);

    int written = 0;
    // Marks rings whose onset was taken, so that the rest pass below skips them. An onset dropped
    // by the mono-ring rule leaves its ring unmarked.
    bool ringSounded[kNumRings] {};
    for (int i = 0; i < hitCount && written < capacity; ++i)
    {
        const auto& hit = hits[i];
        if (! hit.audible)
            continue;
        ringSounded[hit.ring] = true;

        const auto& ring = model.rings[hit.ring];
        const float accent = model.accentOn ? hit.velocity : 1.0f;
        // A gain of 127 is unity; a gain of 64 with full accent and master volume gives about
        // 0.50.
        const float velocity = model.masterVol * (accent * static_cast<float> (ring.gain) / kMaxGain);
        written = appendMaskPads (model, ring.pads, hit.ring, velocity, ring.gate / kPercent * gap, out, written, capacity);
    }

    for (int r = 0; r < kNumRings && written < capacity; ++r)
    {
        const auto& ring = model.rings[r];
        if (ring.padInverts == 0 || ! model.audible (ring) || ringSounded[r])
            continue;

        const int step = static_cast<int> (wrapTick (tick, ring.n));
        // velOf works for rests too, and the mirror turns a strong rest of 1.0 into 0.42. A ring
        // without onsets reports 1.0 and so plays its rests at 0.42 when accents are on.
        const float accent = model.accentOn ? std::clamp (kRestMirror - velOf (ring, step), kAccentFloor, 1.0f) : 1.0f;
        const float velocity = model.masterVol * (accent * static_cast<float> (ring.gain) / kMaxGain);
        written = appendMaskPads (model, ring.padInverts, r, velocity, ring.gate / kPercent * gap, out, written, capacity);
    }

    const auto& centre = model.centre;
    if (written >= capacity || ! model.audible (centre))
        return written;

    float factors[kMaxCentreSubs];
    const int subs = centreInto (tick, factors, kMaxCentreSubs);
    for (int sub = 0; sub < subs && written < capacity; ++sub)
    {
        // Pad -1 means the centre has no pad: it fires nothing.
        if (centre.pad < 0 || centre.pad >= kNumPads || ! padFires (model, centre.pad))
            break;
        const float velocity = static_cast<float> (centre.gain) / kMaxGain * factors[sub] * model.masterVol;
        // offsetQ stays 0 for every sub-hit; its place in the gap follows from sub and subCount.
        out[written++] = { centre.pad, -1, sub, subs, velocity, centre.gate / kPercent * gap, 0.0 };
    }
    return written;
}

long long Sequencer::period() const noexcept
{
    // Folds the ring lengths into their least common multiple: 16, 12, 8 and 6 give 48. A ring of
    // length 0 makes the result 0.
    long long p = 1;
    for (const auto& ring : model_.rings)
        p = lcmLL (p, ring.n);
    return p;
}

long long Sequencer::stateSpace() const noexcept
{
    long long product = 1;
    for (const auto& ring : model_.rings)
        product *= ring.n;
    return product;
}

long long Sequencer::wasted() const noexcept
{
    const long long p = period();
    // The period divides the product of the lengths exactly: 16, 12, 8 and 6 have 9216
    // combinations, of which a period visits 48, so the result is 192.
    return p == 0 ? 0 : stateSpace() / p;
}

bool Sequencer::stutterHidesHits (const Model& model, const StutterRun& run, int tick, bool requireFullMix) const noexcept
{
    if (! run.active)
        return false;
    if (requireFullMix && stutter::clamped (model.stutter).mix < kFullMix)
        return false;

    const double sliceQ = std::max (run.sliceQ, kMinSliceQ);
    // Ticks inside the slice are still heard live. With a slice of 0.5 and no swing the first two
    // ticks of the run stay visible and the third is hidden.
    return tickQ (tick) - tickQ (run.startTick) >= sliceQ - kEps;
}

long long Sequencer::stutterHeardTick (const Model& model, const StutterRun& run, long long tick, double posQ) const noexcept
{
    if (! run.active)
        return tick;

    const double sliceQ = std::max (run.sliceQ, kMinSliceQ);
    const double p = posQ - tickQ (run.startTick);
    if (p < sliceQ)
        return tick;

    stutter::Repeat repeats[kMaxRepeats];
    // The search starts one slice before p to reach repeats that began earlier, but not before the
    // slice has ended. The last repeat returned is taken as the one sounding.
    const int count = stutter::repeatsBetween (stutter::clamped (model.stutter), sliceQ, std::max (sliceQ, p - sliceQ),
                                               p + kEps, repeats, kMaxRepeats);
    if (count == 0)
        return run.startTick;

    // A reversed repeat is mirrored within its own length.
    const auto& r = repeats[count - 1];
    const double l = std::clamp (p - r.startQ, 0.0, r.lengthQ);
    const double o = r.reversed ? r.lengthQ - l : l;
    // Counts in plain sixteenths from the start tick. In a reversed repeat of length 1.0, l = 0.3
    // gives o = 0.7 and source tick 2; l = 0 gives 4, which the clamp brings back to 3.
    const auto m = static_cast<long long> (std::floor (o * kTicksPerQuarter + kEps));
    return run.startTick + std::clamp (m, 0LL, sliceTicks (sliceQ) - 1);
}

int Sequencer::stutterRepeatTicks (const Model& model, const StutterRun& run, int tick, long long* out, int capacity) const noexcept
{
    if (out == nullptr || capacity < 1 || ! run.active)
        return 0;

    const double sliceQ = std::max (run.sliceQ, kMinSliceQ);
    const double runQ = tickQ (run.startTick);
    const double w0 = tickQ (tick) - runQ;
    const double w1 = tickQ (static_cast<long long> (tick) + 1) - runQ;
    if (w1 <= sliceQ + kEps)
        return 0;

    const auto settings = stutter::clamped (model.stutter);
    stutter::Repeat repeats[kMaxRepeats];
    const int count = stutter::repeatsBetween (settings, sliceQ, std::max (sliceQ, w0 - sliceQ), w1, repeats, kMaxRepeats);
    const long long ticks = sliceTicks (sliceQ);

    int written = 0;
    for (int i = 0; i < count && written < capacity; ++i)
    {
        for (long long k = 0; k < ticks && written < capacity; ++k)
        {
            const long long source = run.startTick + k;
            const double d = tickQ (source) - runQ;
            // sliceTicks rounds up and swing moves odd ticks, so the last candidates can lie
            // beyond the slice. Later ones lie further out still.
            if (d >= sliceQ - kEps)
                break;

            const double dr = replayOffset (repeats[i], d, sliceQ, settings.gate);
            // Short repeats can fit into one tick several times, so the same source tick may be
            // written more than once.
            if (dr >= 0.0 && inWindow (repeats[i].startQ + dr, w0, w1))
                out[written++] = source;
        }
    }
    return written;
}

int Sequencer::collectStutterHits (const Model& model, const StutterRun& run, int tick, PadHit* out, int capacity) const noexcept
{
    if (out == nullptr || capacity < 1)
        return 0;
    if (! run.active)
        return collectPadHits (model, tick, out, capacity);

    const double sliceQ = std::max (run.sliceQ, kMinSliceQ);
    const double runQ = tickQ (run.startTick);
    const double w0 = tickQ (tick) - runQ;
    const double w1 = tickQ (static_cast<long long> (tick) + 1) - runQ;

    // While the window starts in the slice the live triggers still sound.
    int written = 0;
    if (w0 < sliceQ - kEps)
    {
        written = collectPadHits (model, tick, out, capacity);
        // Otherwise the slice ends inside this tick, and repeats are added after the live
        // triggers: a slice of 0.125 starts repeating halfway through its first tick.
        if (w1 <= sliceQ + kEps)
            return written;
    }

    // The slice's own triggers with their positions inside it.
    PadHit sources[kMaxSourceHits];
    double positions[kMaxSourceHits];
    int kept = 0;
    const long long ticks = sliceTicks (sliceQ);
    for (long long k = 0; k < ticks && kept < kMaxSourceHits; ++k)
    {
        const auto source = static_cast<int> (run.startTick + k);
        PadHit tickHits[kMaxSourceHits];
        const int n = collectPadHits (model, source, tickHits, kMaxSourceHits);
        for (int i = 0; i < n && kept < kMaxSourceHits; ++i)
        {
            const auto& h = tickHits[i];
            double d = tickQ (source) - runQ;
            // Sub-hits share their tick's position, so they are spread here: the second of two in
            // a gap of 0.25 moves by 0.125. One that lands past the slice's end is then dropped.
            if (h.voice == -1 && h.subCount >= 2)
                d += gapAfterQ (source) * h.sub / h.subCount;
            if (d < sliceQ - kEps)
            {
                sources[kept] = h;
                positions[kept++] = d;
            }
        }
    }
    if (kept == 0)
        return written;

    const auto settings = stutter::clamped (model.stutter);
    stutter::Repeat repeats[kMaxRepeats];
    const int count = stutter::repeatsBetween (settings, sliceQ, std::max (sliceQ, w0 - sliceQ), w1, repeats, kMaxRepeats);
    for (int i = 0; i < count && written < capacity; ++i)
    {
        const auto& r = repeats[i];
        // Triggers come out repeat by repeat, not sorted by offsetQ; a reversed repeat can yield
        // them in falling order.
        for (int s = 0; s < kept && written < capacity; ++s)
        {
            const double dr = replayOffset (r, positions[s], sliceQ, settings.gate);
            if (dr < 0.0 || ! inWindow (r.startQ + dr, w0, w1))
                continue;

            // A repeated note keeps its own gate unless the repeat falls silent sooner. With 0.05
            // quarters left, 0.045 is the limit; the lower bound keeps the note from vanishing.
            const double gateQ = std::max (std::min ((r.lengthQ * settings.gate - dr) * kReplayGateShare, sources[s].gateQ), kMinReplayGateQ);
            // The sub-hit is written as 0 of 1 because offsetQ already contains its spread;
            // keeping sub and subCount would make the caller add it twice.
            out[written++] = { sources[s].pad, sources[s].voice, 0, 1, sources[s].velocity * r.level, gateQ, r.startQ + dr - w0 };
        }
    }
    return written;
}
} // namespace zib::velka
