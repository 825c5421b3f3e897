#include "core/HostTicks.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
constexpr double kTicksPerQuarter = 4.0;
constexpr double kSixteenthQ = 0.25;
constexpr double kSecondsPerMinute = 60.0;
// Odd ticks stay before the next even one, so positions rise with the tick.
constexpr double kMaxSwingDelayQ = 0.24;
constexpr double kHalfSample = 0.5;
// Far below a sample at any tempo and rate: what two sums of the same span may differ by.
constexpr double kFloatNoiseQ = 1e-9;

// How far past a loop's end a host's latency may take its play head before it wraps.
double latencyReachQ (double bpm) noexcept { return kMaxHostLatencySeconds * bpm / kSecondsPerMinute; }
} // namespace

std::optional<double> usableHostTempo (double bpm) noexcept
{
    if (std::isnan (bpm) || bpm <= 0.0)
        return std::nullopt;
    return std::clamp (bpm, kMinHostBpm, kMaxHostBpm);
}

bool usableHostPosition (double ppq) noexcept
{
    return std::isfinite (ppq) && std::abs (ppq * kTicksPerQuarter) <= static_cast<double> (kMaxHostTick);
}

std::int32_t hostTickOf (double ppq) noexcept
{
    return usableHostPosition (ppq) ? static_cast<std::int32_t> (std::floor (ppq * kTicksPerQuarter)) : 0;
}

std::optional<HostLoop> usableHostLoop (double start, double end) noexcept
{
    if (! usableHostPosition (start) || ! usableHostPosition (end) || ! (end - start >= kMinHostLoopQ))
        return std::nullopt;
    return HostLoop { start, end };
}

std::optional<HostBlock> hostBlock (double bpm, double ppq, double sampleRate, int numSamples) noexcept
{
    const auto tempo = usableHostTempo (bpm);
    if (! tempo || numSamples < 1 || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || ! usableHostPosition (ppq))
        return std::nullopt;

    HostBlock block;
    block.ppq = ppq;
    block.bpm = *tempo;
    block.numSamples = numSamples;
    const double beatsPerSecond = *tempo / kSecondsPerMinute;
    block.samplesPerQuarter = sampleRate / beatsPerSecond;
    block.end = ppq + numSamples / sampleRate * beatsPerSecond;
    if (! usableHostPosition (block.end) || ! (block.samplesPerQuarter > 0.0))
        return std::nullopt;
    return block;
}

double HostTickWalker::tickPosition (long long tick) const noexcept
{
    return static_cast<double> (tick) * kSixteenthQ + ((tick & 1) != 0 ? swing_ : 0.0);
}

long long HostTickWalker::firstTickAtOrAfter (double q) const noexcept
{
    // A tick below q to start from: swing delays by less than a sixteenth.
    auto tick = static_cast<long long> (std::floor (q * kTicksPerQuarter)) - 1;
    while (tickPosition (tick) < q)
        ++tick;
    return tick;
}

HostTickWalker::Fold HostTickWalker::foldFor (const HostBlock& block, bool armed) const noexcept
{
    Fold fold;
    if (! armed || ! block.loop)
        return fold;
    fold.active = true;
    fold.start = block.loop->start;
    fold.end = block.loop->end;
    fold.length = block.loop->length();
    fold.leadTick = firstTickAtOrAfter (fold.start) - 1;
    fold.lastTick = firstTickAtOrAfter (fold.end) - 1;
    fold.perRepeat = fold.lastTick - fold.leadTick + 1;
    return fold;
}

double HostTickWalker::positionOf (long long index) const noexcept
{
    if (! fold_.active || index <= fold_.lastTick)
        return tickPosition (index);
    const Place place = placeOf (index);
    return repeatStart (place.repeat) + (tickPosition (place.tick) - fold_.start);
}

double HostTickWalker::arrivalOf (long long index) const noexcept
{
    if (! fold_.active || index <= fold_.lastTick)
        return arrivalQ_;
    // Each repeat past the end arrives at its start, as the wrap will.
    return std::max (arrivalQ_, timeline (repeatStart (placeOf (index).repeat)) - kFloatNoiseQ);
}

double HostTickWalker::walkPositionOf (long long index) const noexcept
{
    return std::max (positionOf (index), arrivalOf (index) - wrappedQ_);
}

double HostTickWalker::repeatStart (long long repeat) const noexcept
{
    return fold_.end + static_cast<double> (repeat - 1) * fold_.length;
}

long long HostTickWalker::indexAtOrAfter (double hostPos) const noexcept
{
    // The walk begins at the tick before the arrival, taken up there.
    if (! fold_.active || hostPos <= fold_.end)
    {
        const double arrival = arrivalQ_ - wrappedQ_;
        const long long tick = hostPos <= arrival ? firstTickAtOrAfter (arrival) - 1 : firstTickAtOrAfter (hostPos);
        return fold_.active ? std::min (tick, fold_.lastTick + 1) : tick;
    }
    const double past = hostPos - fold_.end;
    auto repeat = static_cast<long long> (std::floor (past / fold_.length));
    const double within = past - static_cast<double> (repeat) * fold_.length;
    // A repeat's lead is taken up at its start.
    long long tick = within > 0.0 ? firstTickAtOrAfter (fold_.start + within) : fold_.leadTick;
    if (tick > fold_.lastTick)
    {
        ++repeat;
        tick = fold_.leadTick;
    }
    return fold_.lastTick + 1 + repeat * fold_.perRepeat + (tick - fold_.leadTick);
}

HostTickWalker::Place HostTickWalker::placeOf (long long index) const noexcept
{
    if (! fold_.active || index <= fold_.lastTick)
        return { 0, index };
    const long long past = index - fold_.lastTick - 1;
    return { past / fold_.perRepeat + 1, fold_.leadTick + past % fold_.perRepeat };
}

long long HostTickWalker::indexOf (Place place) const noexcept
{
    if (! fold_.active)
        return place.tick;
    if (place.repeat <= 0)
        return std::min (place.tick, fold_.lastTick + 1);
    const long long tick = std::clamp (place.tick, fold_.leadTick, fold_.lastTick + 1);
    return fold_.lastTick + 1 + (place.repeat - 1) * fold_.perRepeat + (tick - fold_.leadTick);
}

long long HostTickWalker::wrapsBefore (const HostBlock& reported) const noexcept
{
    if (! reported.loop)
        return 0;
    const auto& loop = *reported.loop;
    const double length = loop.length();
    // The last block reached the loop's end, and had not played on past it
    // further than a host's latency: a locate from further on is no wrap.
    if (lastEnd_ < loop.end - kHostJumpToleranceQ || block_.ppq > loop.end + latencyReachQ (reported.bpm))
        return 0;
    const double back = lastEnd_ - reported.ppq;
    const long long wraps = std::llround (back / length);
    if (wraps < 1 || std::abs (back - static_cast<double> (wraps) * length) > kHostJumpToleranceQ)
        return 0;
    // A block the host did not split wraps once per loop length it spans.
    if (static_cast<double> (wraps - 1) * length > (block_.end - block_.ppq) + kHostJumpToleranceQ)
        return 0;
    return wraps;
}

bool HostTickWalker::stillFollows (const HostBlock& block) const noexcept
{
    if (! block.loop)
        return false;
    if (block.ppq < block.loop->end)
        return true;
    // Past the end: the next repeat while a host's latency could take it
    // there before its wrap, under the loop it played into.
    return armed_ && block_.loop == block.loop && block.ppq < block.loop->end + latencyReachQ (block.bpm);
}

double HostTickWalker::placedStart (const HostBlock& reported, BlockJoin join, long long wraps) noexcept
{
    const auto distance = [&] (double q) { return std::abs (reported.ppq - q); };
    // The walk's own position where the report lies within the host's
    // rounding of it; the report where the two agree to far below a sample
    // (the walk's sums carry float noise) or lie further apart.
    const auto placeNear = [&] (double own) {
        const double d = distance (own);
        return d > kFloatNoiseQ && d <= kHostRoundingQ ? own : reported.ppq;
    };
    switch (join)
    {
        case BlockJoin::follow:
            return placeNear (lastEnd_);
        case BlockJoin::wrap:
        {
            // Each wrap lands where the first did: going back by the loop's
            // reported length alone would carry that length's rounding (or
            // the host's whole-sample loop) into every repeat.
            const auto& loop = *reported.loop;
            const bool sameLoop = landedLoop_ == loop;
            const double back = static_cast<double> (wraps) * loop.length();
            landing_ = placeNear (sameLoop && distance (landing_) <= kHostRoundingQ ? landing_ : lastEnd_ - back);
            landedLoop_ = loop;
            return landing_;
        }
        case BlockJoin::start:
        case BlockJoin::jump:
            break;
    }
    landedLoop_.reset();
    return reported.ppq;
}

BlockJoin HostTickWalker::begin (const HostBlock& reported, double swingDelayQ) noexcept
{
    // What the last block left to fire, in terms that outlast its fold.
    const Fold before = fold_;
    const Place carried = placeOf (nextIndex_);

    BlockJoin join = BlockJoin::start;
    long long wraps = 0;
    if (haveLast_)
    {
        if (std::abs (reported.ppq - lastEnd_) <= kHostJumpToleranceQ)
            join = BlockJoin::follow;
        else if ((wraps = wrapsBefore (reported)) > 0)
            join = BlockJoin::wrap;
        else
            join = BlockJoin::jump;
    }

    // Where the last block ended, before a wrap moves the timeline on.
    leftOffQ_ = timeline (lastEnd_);

    HostBlock block = reported;
    block.ppq = placedStart (reported, join, wraps);
    block.end = block.ppq + (reported.end - reported.ppq);
    const double wrappedBack = join == BlockJoin::wrap ? static_cast<double> (wraps) * block.loop->length() : 0.0;

    const bool beforeEnd = block.loop && block.ppq < block.loop->end;
    switch (join)
    {
        case BlockJoin::start:
            wrappedQ_ = 0.0;
            armed_ = beforeEnd;
            break;
        case BlockJoin::jump:
            armed_ = beforeEnd;
            break;
        case BlockJoin::follow:
            armed_ = stillFollows (block);
            break;
        case BlockJoin::wrap:
            armed_ = true;
            wrappedQ_ += wrappedBack;
            break;
    }

    block_ = block;
    swing_ = std::isfinite (swingDelayQ) ? std::clamp (swingDelayQ, 0.0, kMaxSwingDelayQ) : 0.0;
    fold_ = foldFor (block, armed_);
    continuous_ = join == BlockJoin::follow || join == BlockJoin::wrap;

    const double spq = block.samplesPerQuarter;
    const double toleranceSamples = std::max (kHalfSample, kHostJumpToleranceQ * spq);
    if (join == BlockJoin::wrap)
        arrivalQ_ = timeline (block.loop->start) - kFloatNoiseQ;
    else if (! continuous_)
        arrivalQ_ = timeline (block.ppq - toleranceSamples / spq);
    // Nothing before the tolerance fires here, not even after a gap.
    index_ = indexAtOrAfter (continuous_ ? block.ppq - (toleranceSamples + 1.0) / spq : arrivalQ_ - wrappedQ_);
    if (continuous_)
    {
        // Ticks the last block fired stay fired: by their place while the
        // loop stays as it was, else by where the last block ended.
        const bool sameLoop = before.active == fold_.active
                              && (! fold_.active || (before.start == fold_.start && before.end == fold_.end));
        const double lastEnd = lastEnd_ - wrappedBack;
        Place place = carried;
        place.repeat -= wraps;
        const long long next = sameLoop && place.repeat >= 0 ? indexOf (place) : indexAtOrAfter (lastEnd - kHalfSample / spq);
        index_ = std::max (index_, next);
    }
    nextIndex_ = index_;
    haveLast_ = true;
    lastEnd_ = block.end;
    finished_ = false;
    return join;
}

void HostTickWalker::arriveAfresh() noexcept
{
    if (! continuous_)
        return;
    // What fired last left due only what lies after where the last block
    // ended (the rest sounded). The next tick did not fire yet: it stays as
    // it was, also one in that block's last half sample, or one before a
    // wrap's arrival.
    const double after = std::nextafter (leftOffQ_, std::numeric_limits<double>::infinity());
    arrivalQ_ = std::max (arrivalQ_, std::min (after, timeline (positionOf (index_))));
    nextIndex_ = --index_;
}

bool HostTickWalker::next (BlockTick& out) noexcept
{
    if (finished_)
        return false;
    const double spq = block_.samplesPerQuarter;
    if (! (spq * (walkPositionOf (index_) - block_.ppq) < block_.numSamples - kHalfSample))
    {
        // Walk positions rise with the index: this one and all after it
        // belong to later blocks.
        nextIndex_ = index_;
        finished_ = true;
        return false;
    }
    // After a gap, a tick the last block did not reach still fires, at the
    // start of this one; so does one just before a fresh start.
    const long long index = index_++;
    nextIndex_ = index_;
    const Place place = placeOf (index);
    const double pos = positionOf (index);
    out.tick = static_cast<std::int32_t> (place.tick);
    out.pos = timeline (pos);
    out.sample = spq * (pos - block_.ppq);
    out.offset = static_cast<int> (std::clamp (std::lround (out.sample), 0L, static_cast<long> (block_.numSamples - 1)));
    out.from = arrivalOf (index);
    out.passEnd = fold_.active ? timeline (repeatStart (place.repeat + 1)) : std::numeric_limits<double>::infinity();
    return true;
}

double HostTickWalker::rhythmPosition (double hostPos) const noexcept
{
    if (! fold_.active || hostPos < fold_.end)
        return hostPos;
    return fold_.start + std::fmod (hostPos - fold_.end, fold_.length);
}
} // namespace zib::velka
