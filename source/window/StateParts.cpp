/*
 * Decides whether two sets of state parts are equal, comparing them member by member and the bench
 * through sameBench.
 */
#include "window/StateParts.h"

namespace zib::velka
{
namespace
{
bool sameBench (const KitBench& a, const KitBench& b) noexcept
{
    const auto& p = a.pads;
    const auto& q = b.pads;
    return a.assignments == b.assignments && a.multiSource == b.multiSource && a.multiInput == b.multiInput
           && a.playOnSelect == b.playOnSelect && a.padSends == b.padSends && a.padPans == b.padPans && p.files == q.files
           && p.waves == q.waves && p.sampleRates == q.sampleRates && p.settings == q.settings && p.looping == q.looping
           && p.awaited == q.awaited;
}
} // namespace

// A member compared in neither function does not count as a difference, so a new part has to be
// added here.
bool sameParts (const StateParts& a, const StateParts& b) noexcept
{
    return a.model == b.model && a.delay == b.delay && a.engine == b.engine && a.padNames == b.padNames && sameBench (a.bench, b.bench);
}
} // namespace zib::velka
