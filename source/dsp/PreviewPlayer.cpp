#include "dsp/PreviewPlayer.h"

#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zib::dsp
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
constexpr std::uint32_t kHasSoundBit = 1u;
constexpr std::uint32_t kSerialMask = 0x7FFFFFFFu; // serials live above the flag bit

float fadeStepFor (float rate) noexcept { return 1.0f / std::max (SamplePreview::kFadeSeconds * rate, 1.0f); }
} // namespace

SamplePreview::SamplePreview() { volumeCoef = onePoleCoef (sampleRate, kVolumeSeconds); }

SamplePreview::~SamplePreview()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
}

void SamplePreview::prepare (float rate) noexcept
{
    sampleRate = rate > 0.0f ? rate : kDefaultRate;
    volumeCoef = onePoleCoef (sampleRate, kVolumeSeconds);
    volumeTarget = volumeStage1 = volumeSmoothed = volume.load (std::memory_order_relaxed);
    fadeStep = fadeStepFor (sampleRate);
    if (current != nullptr)
        step = static_cast<double> (current->sampleRate) / static_cast<double> (sampleRate);
}

std::uint32_t SamplePreview::nextSerial() noexcept
{
    playSerial = (playSerial + 1u) & kSerialMask;
    if (playSerial == 0u)
        playSerial = 1u; // 0 means "no stop request"
    return playSerial;
}

void SamplePreview::play (std::vector<float> samples, float rate)
{
    delete retired.exchange (nullptr);
    const bool nonEmpty = ! samples.empty();
    auto* buffer = new Buffer { std::move (samples), rate > 0.0f ? rate : kDefaultRate, nextSerial() };
    stopRequested.store (0u, std::memory_order_relaxed);
    soundState.store ((buffer->serial << 1) | (nonEmpty ? kHasSoundBit : 0u), std::memory_order_relaxed);
    delete pending.exchange (buffer); // an older buffer the audio thread never took
}

void SamplePreview::stop()
{
    delete retired.exchange (nullptr);
    delete pending.exchange (nullptr);
    // A stop is a newer event than any play before it: give it a serial so the
    // audio thread clears "has sound" exactly once the stop has taken effect.
    const std::uint32_t serial = nextSerial();
    auto state = soundState.load (std::memory_order_relaxed);
    while (! soundState.compare_exchange_weak (state, (serial << 1) | (state & kHasSoundBit), std::memory_order_relaxed))
    {
    }
    stopRequested.store (serial, std::memory_order_relaxed);
}

void SamplePreview::setVolume (float newVolume) noexcept
{
    volume.store (std::clamp (newVolume, 0.0f, kMaxVolume), std::memory_order_relaxed);
}

void SamplePreview::freeRetired() { delete retired.exchange (nullptr); }

bool SamplePreview::hasSound() const noexcept
{
    return (soundState.load (std::memory_order_relaxed) & kHasSoundBit) != 0u;
}

void SamplePreview::finishSound() noexcept
{
    // Fails, leaving the flag alone, when a play or stop newer than the one
    // handled here has been made meanwhile.
    auto expected = (handledSerial << 1) | kHasSoundBit;
    if (soundState.compare_exchange_strong (expected, handledSerial << 1, std::memory_order_relaxed))
        progress.store (0.0f, std::memory_order_relaxed);
}

void SamplePreview::render (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr)
        numChannels = 0; // still advance, so hand-overs and fades keep their timing
    if (fadeStep <= 0.0f)
        fadeStep = fadeStepFor (sampleRate);
    volumeTarget = volume.load (std::memory_order_relaxed);

    if (current != nullptr)
    {
        // A new buffer or a stop fades the current sound out first.
        if (pending.load (std::memory_order_acquire) != nullptr)
            fadingOut = true;
        else if (const auto stopSerial = stopRequested.exchange (0u, std::memory_order_relaxed); stopSerial != 0u)
        {
            fadingOut = true;
            handledSerial = stopSerial;
        }
    }
    else if (pending.load (std::memory_order_acquire) == nullptr)
    {
        // A stop that arrived before its sound was ever taken ends it here.
        if (const auto stopSerial = stopRequested.exchange (0u, std::memory_order_relaxed); stopSerial != 0u)
        {
            handledSerial = stopSerial;
            finishSound();
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (current == nullptr || (fadingOut && fade <= 0.0f))
        {
            if (pending.load (std::memory_order_acquire) == nullptr)
                break;
            if (current != nullptr && retired.load (std::memory_order_acquire) != nullptr)
                break;
            Buffer* taken = pending.exchange (nullptr);
            if (taken == nullptr)
                break; // a stop took it back meanwhile
            if (current != nullptr)
                retired.store (current, std::memory_order_release);
            current = taken;
            handledSerial = taken->serial;
            position = 0.0;
            step = static_cast<double> (current->sampleRate) / static_cast<double> (sampleRate);
            fade = 0.0f;
            fadingOut = false;
        }

        const auto frameCount = static_cast<double> (current->samples.size());
        if (position >= frameCount - 1.0)
        {
            if (retired.load (std::memory_order_acquire) != nullptr)
            {
                fadingOut = true;
                fade = 0.0f;
            }
            else
            {
                retired.store (current, std::memory_order_release);
                current = nullptr;
            }
            if (pending.load (std::memory_order_acquire) == nullptr)
                finishSound();
            continue;
        }

        fade = fadingOut ? std::max (fade - fadeStep, 0.0f) : std::min (fade + fadeStep, 1.0f);
        if (volumeStage1 != volumeTarget || volumeSmoothed != volumeTarget)
        {
            TwoStageGlide glide { volumeTarget, volumeStage1, volumeSmoothed, volumeCoef };
            glide.step();
            volumeStage1 = glide.stage1;
            volumeSmoothed = glide.value;
        }

        const float* frames = current->samples.data();
        const auto index = static_cast<std::size_t> (position);
        const auto frac = static_cast<float> (position - static_cast<double> (index));
        const float value = frames[index] + (frames[index + 1] - frames[index]) * frac;
        const float out = value * fade * volumeSmoothed;
        for (int ch = 0; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                channels[ch][i] += out;
        position += step;
    }

    // Retire a sound only once its fade-out has reached silence, so that short
    // blocks still get the whole 4 ms fade.
    if (current != nullptr && fadingOut && fade <= 0.0f && retired.load (std::memory_order_acquire) == nullptr)
    {
        retired.store (current, std::memory_order_release);
        current = nullptr;
        if (pending.load (std::memory_order_acquire) == nullptr)
            finishSound();
    }
    if (current != nullptr && ! current->samples.empty())
        progress.store (static_cast<float> (position / static_cast<double> (current->samples.size())),
                        std::memory_order_relaxed);
}
} // namespace zib::dsp
