/*
 * Moves one stutter run between idle, manual and automatic, and reports each change as an event
 * for the effect. On each tick a held pad is looked at first and can displace an automatic run;
 * with no pad held, an automatic run may go on, change rate, end or fire. The inherited StutterRun
 * fields describe the current run, while endQ and switchQ hold its deadlines.
 */
#include "core/StutterClock.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace stutter = dsp::stutter;

namespace
{
constexpr int kMaxRate = stutter::kNumRates - 1;
constexpr double kTicksPerQuarter = 4.0;
constexpr double kSwitchAtHalf = 0.5;

constexpr StutterEvent kNoEvent {};
constexpr StutterEvent kStopEvent { StutterEvent::kStop };

double sliceOf (int rate) noexcept { return stutter::rateQ (static_cast<stutter::Rate> (rate)); }
} // namespace

StutterEvent StutterClock::atTick (const Model& model, long long tick, double posQ, double endByQ) noexcept
{
    const int held = model.heldRate;
    if (held >= 0)
    {
        // The pad that started this run is still held. A different held rate waits for the grid
        // below, and the old run goes on until then.
        if (active && ! automatic && rate == held)
            return kNoEvent;

        // A held pad starts (or takes over) only on the start grid.
        const double gridQ = stutter::startGridQ (model.stutterStart);
        // The grid in whole ticks: 1.0 quarter gives 4. At least 1, so the modulo never divides by
        // zero.
        const long long gridTicks = std::max (std::llround (gridQ * kTicksPerQuarter), 1LL);
        if (((tick % gridTicks) + gridTicks) % gridTicks != 0)
            return kNoEvent;

        // Clears the deadlines an automatic run may have left, as a manual run has neither.
        switchQ = -1.0;
        active = true;
        automatic = false;
        rate = std::min (held, kMaxRate);
        startTick = tick;
        startQ = posQ;
        sliceQ = sliceOf (rate);
        endQ = -1.0;
        return { StutterEvent::kStart, rate, sliceQ, 0.0 };
    }

    StutterEvent event = kNoEvent;
    if (active && ! automatic)
    {
        reset();
        return kStopEvent;
    }

    if (active)
    {
        if (endQ < 0.0 || posQ < endQ - stutter::kEpsQ)
        {
            if (switchQ >= 0.0 && posQ >= switchQ - stutter::kEpsQ)
            {
                switchQ = -1.0;
                rate = std::clamp (static_cast<int> (switchRate), 0, kMaxRate);
                startTick = tick;
                startQ = posQ;
                sliceQ = sliceOf (rate);
                // The new rate captures a fresh slice from this tick, but endQ stays, so just the
                // rest is reported: at 5.0 with an end at 6.0 that is 1.0.
                return { StutterEvent::kStart, rate, sliceQ, std::max (endQ - posQ, 0.0) };
            }
            return kNoEvent;
        }

        // The run has reached its end; a new one may fire on this very tick,
        // which then is a single start rather than a stop and a start.
        reset();
        event = kStopEvent;
    }

    const int stutterRate = std::clamp (static_cast<int> (model.stutterRate), 0, kMaxRate);
    stutter::AutoFire fire { 0.0, 3, 3 };
    if (! stutter::autoFiresAt (model.stutterAuto, tick, static_cast<stutter::Rate> (stutterRate), fire))
        return event;

    active = true;
    automatic = true;
    rate = std::min (static_cast<int> (fire.rate), kMaxRate);
    startTick = tick;
    startQ = posQ;
    sliceQ = sliceOf (rate);
    endQ = fire.lengthQ > 0.0 ? posQ + fire.lengthQ : -1.0;
    // The switch is set from the full fired length, before endByQ can shorten the run: fired at
    // 4.0 for 2.0 quarters it is due at 5.0, and an end at 4.8 comes first.
    if (fire.secondRate != fire.rate)
    {
        switchQ = posQ + kSwitchAtHalf * fire.lengthQ;
        switchRate = fire.secondRate;
    }
    double lengthQ = fire.lengthQ;
    if (std::isfinite (endByQ) && endByQ > posQ && (endQ < 0.0 || endByQ < endQ))
    {
        // The effect ends the run itself after its length, on the very sample.
        endQ = endByQ;
        lengthQ = endByQ - posQ;
    }
    return { StutterEvent::kStart, rate, sliceQ, lengthQ };
}

StutterEvent StutterClock::poll (const Model& model) noexcept
{
    if (active && ! automatic && model.heldRate < 0)
    {
        reset();
        return kStopEvent;
    }
    return kNoEvent;
}

StutterEvent StutterClock::begin (int newRate, long long tick, double newStartQ, double lengthQ, bool isAutomatic) noexcept
{
    active = true;
    automatic = isAutomatic;
    rate = std::clamp (newRate, 0, kMaxRate);
    startTick = tick;
    startQ = newStartQ;
    sliceQ = sliceOf (rate);
    endQ = lengthQ > 0.0 ? newStartQ + lengthQ : -1.0;
    return { StutterEvent::kStart, rate, sliceQ, lengthQ };
}

void StutterClock::reset() noexcept
{
    // Assigning through the base reference resets the inherited fields alone; the clock's own
    // fields follow by hand.
    static_cast<StutterRun&> (*this) = StutterRun {};
    endQ = -1.0;
    switchQ = -1.0;
    switchRate = 3;
}
} // namespace zib::velka
