#pragma once

// Turns a sixteenth tick into what the rhythm model plays there: ring hits with
// accents and display cells, centre sub-hits, pad triggers, swing timing, and
// what a running stutter replays. A stateless view over one Model; the model
// must not change during a call. Everything except hitsAt, centreHitsAt and
// collectStutterHits is allocation-free and runs on the audio thread.

#include "core/Model.h"
#include "core/StutterClock.h"

#include <cstdint>
#include <vector>

namespace zib::velka
{
// One ring onset at a tick.
struct Hit
{
    std::int32_t ring = -1;
    std::int32_t step = 0;
    std::int32_t cell = 0;     // display cell 1..60
    float velocity = 1.0f;     // accent velocity, velOf
    bool audible = true;       // Model::audible of the ring
};

class Sequencer
{
public:
    // One pad trigger. It sounds at tickQ(tick) + offsetQ, a centre sub-hit
    // additionally at gapAfterQ(tick) * sub / subCount (spread by the caller).
    struct PadHit
    {
        std::int32_t pad = 0;
        std::int32_t voice = -1;   // ring 0..3, -1 the centre
        std::int32_t sub = 0;
        std::int32_t subCount = 1;
        float velocity = 0.0f;     // master volume, gain and accent applied
        double gateQ = 0.0;        // note length, quarter notes
        double offsetQ = 0.0;      // after the tick's swung position
    };

    explicit Sequencer (const Model& model) noexcept : model_ (model) {}

    // Swing and timing. A tick is odd by its lowest bit, so tick -1 is odd.
    double spb() const noexcept;                  // seconds per sixteenth
    double swingOffsetQ (int tick) const noexcept;
    double swingOffset (int tick) const noexcept; // seconds
    double tickQ (long long tick) const noexcept; // swung position, quarter notes
    double gapAfterQ (int tick) const noexcept;   // to the next tick, quarter notes
    double gapAfter (int tick) const noexcept;    // seconds

    // Accent of a step: 1 for the ring's strongest onsets, 0.42 for stratum 1.
    float velOf (const RingVoice& ring, int step) const noexcept;

    // Ring hits in ring order, with the mono-ring rule applied.
    int hitsInto (int tick, Hit* out, int capacity) const noexcept;
    std::vector<Hit> hitsAt (int tick) const;

    // Velocity factors of the centre's sub-hits at the tick.
    int centreInto (int tick, float* out, int capacity) const noexcept;
    std::vector<float> centreHitsAt (int tick) const;

    // Onset pads, rest pads, then centre sub-hits, truncated to capacity.
    int collectPadHits (const Model& model, int tick, PadHit* out, int capacity) const noexcept;

    // Ticks until the four rings line up again.
    long long period() const noexcept;
    long long stateSpace() const noexcept;
    long long wasted() const noexcept;

    // Stutter replay: pure queries about what a running run does to the rhythm.
    // Whether the tick lies past the captured slice (and, if asked, the
    // stutter fully replaces the live sound).
    bool stutterHidesHits (const Model& model, const StutterRun& run, int tick, bool requireFullMix) const noexcept;
    // The source tick the listener hears at posQ.
    long long stutterHeardTick (const Model& model, const StutterRun& run, long long tick, double posQ) const noexcept;
    // Source ticks whose repeated onsets fall inside the tick.
    int stutterRepeatTicks (const Model& model, const StutterRun& run, int tick, long long* out, int capacity) const noexcept;
    // The tick's pad triggers under the run, repeats rendered as triggers.
    // Keeps about 13 KB of fixed arrays on the stack; not for the audio thread.
    int collectStutterHits (const Model& model, const StutterRun& run, int tick, PadHit* out, int capacity) const noexcept;

private:
    const Model& model_;
};
} // namespace zib::velka
