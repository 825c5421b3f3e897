#pragma once

// Decoded sample values made safe to play: a file of NaN or infinities would
// otherwise reach every effect the pad feeds and leave their state
// non-finite. Header-only, plain C++; any thread.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zib::dsp
{
// A float file may go somewhat past full scale; sixteen times full scale
// (+24 dBFS) keeps such sounds intact, and a mix of 32 voices at the highest
// pad gain stays far inside the float range.
inline constexpr float kMaxSampleMagnitude = 16.0f;

// Non-finite values become 0; the others are limited to +-kMaxSampleMagnitude.
inline void limitSampleValues (float* samples, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const float v = samples[i];
        samples[i] = std::isfinite (v) ? std::clamp (v, -kMaxSampleMagnitude, kMaxSampleMagnitude) : 0.0f;
    }
}
} // namespace zib::dsp
