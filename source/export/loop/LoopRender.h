#pragma once

// A generic offline renderer: a caller's block function fills fixed blocks of
// audio for the loop body, then, while something still sounds, for a tail
// that ends on a whole quarter note; a tail that must be cut short is faded.
// It knows nothing of pads or rhythms. Runs on whichever thread renders; it
// allocates the output buffers once, up front.

#include <cstdint>
#include <functional>
#include <vector>

namespace zib::dsp::loop_render
{
struct Plan
{
    double passSamples = 0.0;    // samples of one pass
    std::int32_t passes = 1;
    double quarterSamples = 0.0; // samples per quarter note
    double maxTailSamples = 0.0; // 0: no tail
    float threshold = 0.001f;    // a sample above this magnitude is sounding
    double fadeSamples = 0.0;
    std::int32_t blockSize = 512;
    std::int32_t channels = 2;
};

struct Result
{
    std::int64_t loopSamples = 0;
    std::int64_t totalSamples = 0;
    std::int32_t tailQuarters = 0;
    bool fadedOut = false;
};

// Fills channels[c][0..n) (cleared beforehand) for the block starting at
// sample `start`; `body` is false for tail blocks.
using BlockFunction = std::function<void (float* const* channels, int n, std::int64_t start, bool body)>;

// The most samples one channel may hold; a plan that needs more is refused
// before anything is allocated.
inline constexpr std::int64_t kMaxChannelSamples = std::int64_t { 1 } << 30;

// Samples per channel that the plan can need at most (body plus full tail).
std::int64_t maxSamples (const Plan& plan) noexcept;

// Renders the plan into `out` (replaced by `plan.channels` buffers). Throws
// std::length_error when maxSamples exceeds kMaxChannelSamples and
// std::bad_alloc when the buffers cannot be allocated.
Result render (const Plan& plan, std::vector<std::vector<float>>& out, const BlockFunction& block);

// Scales both channels so the loudest sample sits at -1 dBFS; silence
// (peak at most 1e-6) stays untouched. Returns the factor applied (1 for none).
float normalise (std::vector<std::vector<float>>& channels) noexcept;
} // namespace zib::dsp::loop_render
