#pragma once

// The per-tick stutter state machine: decides on which ticks a manual run (a
// held stutter pad, on the start grid) or an automatic run starts, switches
// rate and stops. A clock belongs to one thread (the processor's to the audio
// thread) and reads its owner's model copy; nothing here allocates.

#include "core/Model.h"

#include <cstdint>
#include <limits>

namespace zib::velka
{
// A stutter run as the sequencer's replay reads it.
struct StutterRun
{
    bool active = false;
    bool automatic = false;     // the automatic stutter started it
    std::int32_t rate = 3;      // dsp::stutter::Rate of the run
    std::int64_t startTick = 0;
    double startQ = 0.0;        // swung position where the run began, quarter notes
    double sliceQ = 0.25;       // slice length, rateQ(rate)
};

// What a tick asks of the stutter effect; only a start carries meaningful values.
struct StutterEvent
{
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kStart = 1;
    static constexpr std::int32_t kStop = 2;

    std::int32_t kind = kNone;
    std::int32_t rate = 3;
    double sliceQ = 0.25;  // quarter notes
    double lengthQ = 0.0;  // run length in quarter notes, 0 for an open run
};

class StutterClock : public StutterRun
{
public:
    double endQ = -1.0;     // where an automatic run ends; -1 open
    double switchQ = -1.0;  // where an automatic run takes switchRate; -1 none
    std::int32_t switchRate = 3;

    // Once per played tick, in tick order; posQ is the tick's swung position.
    // An automatic run that starts here ends by endByQ at the latest: a host
    // loop wraps there, and the run stops as the loop's range played straight
    // leaves it. A held pad's run follows the pad.
    StutterEvent atTick (const Model& model, long long tick, double posQ,
                         double endByQ = std::numeric_limits<double>::infinity()) noexcept;
    // Once per audio block: stops a manual run at once when its pad was released.
    StutterEvent poll (const Model& model) noexcept;
    // Starts a run directly; a lengthQ of 0 or less is an open run.
    StutterEvent begin (int rate, long long tick, double startQ, double lengthQ, bool automatic) noexcept;
    // Back to idle.
    void reset() noexcept;
};
} // namespace zib::velka
