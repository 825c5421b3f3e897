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

double HostTickWalker::positionOf (long long tick) const noexcept
{
    return static_cast<double> (tick) * kSixteenthQ + ((tick & 1) != 0 ? swing_ : 0.0);
}

bool HostTickWalker::begin (const HostBlock& block, double swingDelayQ) noexcept
{
    const bool jumped = haveLast_ && std::abs (block.ppq - lastEnd_) > kHostJumpToleranceQ;
    continuous_ = haveLast_ && ! jumped;
    haveLast_ = true;
    lastEnd_ = block.end;

    block_ = block;
    leadIn_ = continuous_ ? 0.5 : std::max (0.5, kHostJumpToleranceQ * block.samplesPerQuarter);
    swing_ = std::isfinite (swingDelayQ) ? std::clamp (swingDelayQ, 0.0, kMaxSwingDelayQ) : 0.0;
    // One tick beyond each side of the block; positions are in range, so
    // these tick numbers are too.
    const auto first = static_cast<long long> (std::floor ((block.ppq - swing_) * kTicksPerQuarter));
    lastCandidate_ = static_cast<long long> (std::floor ((block.end + swing_) * kTicksPerQuarter)) + 1;
    tick_ = first - 1;
    if (continuous_)
        tick_ = std::max (tick_, nextTick_);
    else
        nextTick_ = tick_;
    return jumped;
}

bool HostTickWalker::next (BlockTick& out) noexcept
{
    const double n = block_.numSamples;
    while (tick_ <= lastCandidate_)
    {
        const long long t = tick_++;
        const double pos = positionOf (t);
        const double x = block_.samplesPerQuarter * (pos - block_.ppq);
        const bool pastLoop = pos >= block_.loopEnd;
        if (x >= n - 0.5 || pastLoop)
        {
            // Positions rise with the tick: this one and all after it belong
            // to later blocks (or, past a loop's end, to its next repeat).
            nextTick_ = std::max (nextTick_, t);
            tick_ = lastCandidate_ + 2; // done: the next call changes nothing
            return false;
        }
        // After a gap, a tick the last block did not reach still fires, at
        // the start of this one; so does one just before a fresh start.
        const bool mine = continuous_ ? t >= nextTick_ : x >= -leadIn_;
        if (! mine)
            continue;
        out.tick = static_cast<std::int32_t> (t);
        out.pos = pos;
        out.offset = std::clamp (static_cast<int> (std::lround (x)), 0, block_.numSamples - 1);
        nextTick_ = t + 1;
        return true;
    }
    if (tick_ == lastCandidate_ + 1)
    {
        nextTick_ = std::max (nextTick_, tick_);
        ++tick_;
    }
    return false;
}
} // namespace zib::velka
