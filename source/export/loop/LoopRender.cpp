/*
 * Renders in two phases that share a running position and the index of the last sample above the
 * threshold. The body runs its full length; tail blocks follow until two quarters pass without
 * sound or the tail limit is reached. The last sounding sample then decides how many whole
 * quarters are kept, and the buffers are cut to that length and faded if sound was cut short.
 */
#include "export/loop/LoopRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace zib::dsp::loop_render
{
namespace
{
constexpr int kMaxBlock = 512;
constexpr int kMaxChannels = 2;
constexpr double kDefaultFade = 480.0;
constexpr double kTailQuietQuarters = 2.0;
constexpr float kNormalisePeak = 0.891251f; // -1 dBFS
constexpr float kSilence = 0.000001f;

std::int64_t roundSamples (double x) noexcept
{
    // std::llround rounds halves away from zero; the range guard keeps huge
    // or non-finite plans from overflowing.
    if (! std::isfinite (x))
        return 0;
    x = std::clamp (x, -9.0e18, 9.0e18);
    return std::llround (x);
}

struct Span
{
    std::int64_t body = 0;
    std::int64_t tail = 0;
    std::int64_t quiet = 0;
};

Span spanOf (const Plan& plan) noexcept
{
    Span s;
    s.body = std::max<std::int64_t> (roundSamples (plan.passSamples * std::max (plan.passes, 0)), 0);
    s.tail = std::max<std::int64_t> (roundSamples (plan.maxTailSamples), 0);
    // A quarter of zero or less counts as one sample, so quiet is 2 and the tail loop in render
    // does not stop before its first block.
    s.quiet = roundSamples (std::max (plan.quarterSamples, 1.0) * kTailQuietQuarters);
    return s;
}
} // namespace

std::int64_t maxSamples (const Plan& plan) noexcept
{
    const auto s = spanOf (plan);
    // Saturates rather than overflowing, so an extreme plan still fails the limit check in render.
    return s.body > INT64_MAX - s.tail ? INT64_MAX : s.body + s.tail;
}

Result render (const Plan& plan, std::vector<std::vector<float>>& out, const BlockFunction& block)
{
    if (maxSamples (plan) > kMaxChannelSamples)
        throw std::length_error ("loop too long to render");

    const auto [N, T, H] = spanOf (plan);
    const int channels = std::clamp (plan.channels, 1, kMaxChannels);
    const int blockSize = std::clamp (plan.blockSize, 1, kMaxBlock);

    out.assign (static_cast<size_t> (channels), {});
    for (auto& ch : out)
        ch.reserve (static_cast<size_t> (N + std::min (4 * H, T)));

    std::array<std::array<float, kMaxBlock>, kMaxChannels> buffers {};
    std::array<float*, kMaxChannels> pointers { buffers[0].data(), buffers[1].data() };

    std::int64_t position = 0;
    std::int64_t lastSounding = -1;

    // The backward scan stops at the first sample above the threshold, and the maximum over the
    // channels keeps the latest one. position moves only at the end, since both block and the scan
    // need the block's start.
    const auto renderBlock = [&] (int n, bool body) {
        for (int c = 0; c < channels; ++c)
            std::fill_n (buffers[static_cast<size_t> (c)].data(), n, 0.0f);
        block (pointers.data(), n, position, body);
        for (int c = 0; c < channels; ++c)
        {
            const float* data = buffers[static_cast<size_t> (c)].data();
            out[static_cast<size_t> (c)].insert (out[static_cast<size_t> (c)].end(), data, data + n);
            for (int i = n - 1; i >= 0; --i)
            {
                if (std::fabs (data[i]) > plan.threshold)
                {
                    lastSounding = std::max (lastSounding, position + i);
                    break;
                }
            }
        }
        position += n;
    };

    // The last block is shortened to land exactly on N, so no block mixes body and tail.
    while (position < N)
        renderBlock (static_cast<int> (std::min<std::int64_t> (N - position, blockSize)), true);

    Result result;
    result.loopSamples = N;

    while (position < N + T)
    {
        // Quiet counts from the end of the body at the earliest, so a body that ends silent still
        // leaves up to H samples for a late sound.
        if (position - std::max (lastSounding + 1, N) >= H)
            break;
        renderBlock (static_cast<int> (std::min<std::int64_t> (N + T - position, blockSize)), false);
    }

    result.fadedOut = position >= N + T && lastSounding + 1 >= N && lastSounding >= position - H;

    std::int64_t tail = 0;
    if (lastSounding >= N && plan.quarterSamples > 0.0)
    {
        // With quarters of 24000 and the last sound at tail sample 4000, 4001 / 24000 rounds up to
        // one quarter. The small slack keeps a division error at an exact multiple from adding
        // another.
        const double needed = static_cast<double> (lastSounding - N + 1) / plan.quarterSamples - 1e-9;
        auto q = static_cast<std::int64_t> (std::max (0.0, std::ceil (needed)));
        while (N + roundSamples (plan.quarterSamples * static_cast<double> (q)) <= lastSounding)
            ++q;
        // Only whole quarters within T are kept: with T 60000, quarters of 24000 and sound up to
        // tail sample 50000, three quarters become two, 48000 samples.
        if (roundSamples (plan.quarterSamples * static_cast<double> (q)) > T)
        {
            while (q > 0 && roundSamples (plan.quarterSamples * static_cast<double> (q)) > T)
                --q;
            result.fadedOut = true;
        }
        tail = roundSamples (plan.quarterSamples * static_cast<double> (q));
        result.tailQuarters = static_cast<std::int32_t> (q);
    }

    result.totalSamples = N + tail;
    while (position < result.totalSamples)
        renderBlock (static_cast<int> (std::min<std::int64_t> (result.totalSamples - position, blockSize)), false);
    for (auto& ch : out)
        ch.resize (static_cast<size_t> (result.totalSamples), 0.0f);

    if (result.fadedOut && result.totalSamples > 0)
    {
        const auto fade = plan.fadeSamples > 0.0 ? roundSamples (plan.fadeSamples) : static_cast<std::int64_t> (kDefaultFade);
        const auto F = std::min (fade, result.totalSamples);
        // k counts back from the end: the last sample is multiplied by 0, the first faded one by
        // (F - 1) / F.
        for (auto& ch : out)
            for (std::int64_t k = 0; k < F; ++k)
                ch[static_cast<size_t> (result.totalSamples - 1 - k)] *= static_cast<float> (static_cast<double> (k) / static_cast<double> (F));
    }
    return result;
}

float normalise (std::vector<std::vector<float>>& channels) noexcept
{
    float peak = 0.0f;
    for (const auto& ch : channels)
        for (float x : ch)
            peak = std::max (peak, std::fabs (x));
    if (! (peak > kSilence))
        return 1.0f;
    // One gain for all channels keeps their balance; a peak of 0.5 gives about 1.78.
    const float gain = kNormalisePeak / peak;
    for (auto& ch : channels)
        for (float& x : ch)
            x *= gain;
    return gain;
}
} // namespace zib::dsp::loop_render
