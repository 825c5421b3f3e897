#include "dsp/StutterEffect.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
    constexpr float kDefaultRate = 48000.0f;
    constexpr float kTwoPi = 6.28318530717958647692f;
    constexpr float kWetRampSec = 0.005f;
    constexpr float kEdgeFadeSec = 0.002f;
    constexpr int kMinFadeFrames = 8;
    constexpr float kMaxSliceSec = 4.0f;
    constexpr float kMaxSliceRate = 96000.0f;
    constexpr float kMaxCutoffFraction = 0.45f;

    // Low-pass sweep 18 kHz down to 150 Hz; high-pass sweep 30 Hz up to 6 kHz.
    constexpr float kLowpassStartHz = 18000.0f;
    constexpr float kLowpassRange = 1.0f / 120.0f;
    constexpr float kHighpassStartHz = 30.0f;
    constexpr float kHighpassRange = 200.0f;
    constexpr float kSweepQuarters = 4.0f;
    constexpr float kFilterFloor = 1e-15f;

    constexpr float kShortestRepeatPerQuarter = 1.0f / 32.0f;
    constexpr float kRampDepth = 0.5f;
    constexpr float kDecayDepth = 0.85f;
    constexpr int kFadeFramesPerRepeat = 4;
} // namespace

void Stutter::prepare (float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : kDefaultRate;
    wetStep_ = 1.0f / std::max (kWetRampSec * sampleRate_, 1.0f);
    fadeFrames_ = std::max (int (kEdgeFadeSec * sampleRate_), kMinFadeFrames);
    reset();
}

void Stutter::reset()
{
    startCountdown_ = stopCountdown_ = -1;
    holding_ = false;
    current_ = Reader {};
    tail_ = Reader {};
    wet_ = 0.0f;
    tailFrames_ = captureStart_ = elapsed_ = 0;
    runRemaining_ = -1;
    std::fill_n (filterY_, kChannels, 0.0f);
    std::fill_n (filterX_, kChannels, 0.0f);
}

void Stutter::setSettings (const stutter::Settings& s) { settings_ = stutter::clamped (s); }

int Stutter::maxSliceFrames() const
{
    const float frames = sampleRate_ * std::min (kMaxSliceRate / sampleRate_, 1.0f) * kMaxSliceSec;
    return std::min (int (frames), kLongestSliceFrames);
}

void Stutter::start (int sliceFrames, int delayFrames, int runFrames, int framesPerQuarter)
{
    startCountdown_ = std::max (delayFrames, 0);
    sliceFrames_ = sliceFrames;
    runFrames_ = runFrames;
    framesPerQuarter_ = framesPerQuarter;
    // A release due at or before the new begin would cut the new run short.
    if (stopCountdown_ >= 0 && stopCountdown_ <= startCountdown_)
        stopCountdown_ = -1;
}

void Stutter::stop (int delayFrames)
{
    stopCountdown_ = std::max (delayFrames, 0);
    if (startCountdown_ >= stopCountdown_)
        startCountdown_ = -1;
}

bool Stutter::isActive() const { return current_.active || startCountdown_ >= 0 || wet_ > 0.0f || tailFrames_ >= 1; }

void Stutter::begin()
{
    if (buffer == nullptr)
        return;
    const bool wasActive = current_.active;
    if (wasActive && current_.repeatIndex >= 1)
    {
        tail_ = current_;
        tailFrames_ = fadeFrames_;
    }
    const int slice = sliceFrames_ < kShortestSliceFrames ? kShortestSliceFrames : std::min (sliceFrames_, maxSliceFrames());
    // The new capture follows the old slice, so the fading tail keeps its data.
    if (wasActive)
        captureStart_ = (current_.start + current_.sliceLen) % kBufferFrames;

    current_ = Reader {};
    current_.active = true;
    current_.start = captureStart_;
    current_.sliceLen = slice;
    current_.repeatLen = slice;
    current_.fadeIn = tailFrames_ > 0;

    holding_ = true;
    runRemaining_ = runFrames_ > 0 ? runFrames_ : -1;
    runFramesPerQuarter_ = std::max (framesPerQuarter_, 1);

    if (! wasActive || wet_ == 0.0f)
    {
        elapsed_ = 0;
        std::fill_n (filterY_, kChannels, 0.0f);
        std::fill_n (filterX_, kChannels, 0.0f);
    }
}

[[gnu::always_inline]] inline void Stutter::advance (Reader& r) const
{
    if (++r.pos < r.repeatLen)
        return;
    r.pos = 0;
    const int j = ++r.repeatIndex;
    const float slice = float (r.sliceLen);
    float length = slice;
    if (settings_.ramp > 0.0f)
    {
        const float shortest = std::min (slice, float (runFramesPerQuarter_) * kShortestRepeatPerQuarter);
        length = std::max (shortest, slice * std::pow (1.0f - kRampDepth * settings_.ramp, float (j)));
    }
    int frames = int (length + 0.5f);
    frames = std::max (frames, std::min (r.sliceLen, kShortestSliceFrames));
    frames = std::max (frames, std::min (kFadeFramesPerRepeat * fadeFrames_, r.sliceLen));
    r.repeatLen = frames;
    r.rate = std::exp2 (settings_.pitch * float (j) / 12.0f);
    r.level = settings_.decay <= 0.0f ? 1.0f : std::pow (1.0f - kDecayDepth * settings_.decay, float (j));
    r.reversed = settings_.reverse == 2 || (settings_.reverse == 1 && (j % 2) == 1);
}

[[gnu::always_inline]] inline Stutter::ReadPoint Stutter::locate (const Reader& r) const
{
    const float slice = float (r.sliceLen);
    // fmod leaves a value inside [0, slice) as it is: the call only when the
    // pitched position has run past the slice.
    const float along = r.rate * float (r.pos);
    float u = along >= 0.0f && along < slice ? along : std::fmod (along, slice);
    // A long pitched run can push the rate to infinity; read the slice start
    // rather than index the buffer with NaN.
    if (! std::isfinite (u))
        u = 0.0f;
    if (r.reversed)
        u = slice - 1.0f - u;
    u = std::max (u, 0.0f);
    const int i = std::min (int (u), r.sliceLen - 1);
    const int next = i + 1 < r.sliceLen ? i + 1 : i;
    return { (r.start + i) % kBufferFrames, (r.start + next) % kBufferFrames, u - float (i) };
}

[[gnu::always_inline]] inline float Stutter::read (const ReadPoint& p, int channel) const
{
    const float* b = buffer + channel * kBufferFrames;
    return (1.0f - p.frac) * b[p.at] + p.frac * b[p.next];
}

[[gnu::always_inline]] inline float Stutter::envelope (const Reader& r) const
{
    const float pos = float (r.pos);
    if (r.repeatIndex == 0)
    {
        const float slice = float (r.sliceLen);
        const float g = std::max (std::min (slice / 2.0f, float (fadeFrames_)), 1.0f);
        float e = std::min ((slice - pos) / g, 1.0f);
        if (r.fadeIn)
            e = std::min (e, (pos + 1.0f) / g);
        return e;
    }
    const float gated = settings_.gate * float (r.repeatLen);
    if (pos >= gated)
        return 0.0f;
    const float g = std::max (std::min (gated / 2.0f, float (fadeFrames_)), 1.0f);
    return r.level * std::min ({ (gated - pos) / g, (pos + 1.0f) / g, 1.0f });
}

void Stutter::process (float* const* channels, int numChannels, int numFrames)
{
    if (channels == nullptr || numFrames < 1)
        return;
    if (buffer == nullptr)
    {
        startCountdown_ = stopCountdown_ = -1;
        return;
    }
    if (! isActive())
        return;

    const float f = settings_.filter;
    const float amount = std::fabs (f) * std::min (float (elapsed_) / (float (runFramesPerQuarter_) * kSweepQuarters), 1.0f);
    const float maxCutoff = kMaxCutoffFraction * sampleRate_;
    float c = 0.0f;
    if (f < 0.0f)
        c = 1.0f - std::exp (-kTwoPi * std::min (kLowpassStartHz * std::pow (kLowpassRange, amount), maxCutoff) / sampleRate_);
    else if (f > 0.0f)
        c = std::exp (-kTwoPi * std::min (kHighpassStartHz * std::pow (kHighpassRange, amount), maxCutoff) / sampleRate_);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        if (startCountdown_ >= 0 && startCountdown_-- == 0)
            begin();
        if (stopCountdown_ >= 0 && stopCountdown_-- == 0)
            holding_ = false;

        bool rising = false;
        if (current_.active && holding_)
        {
            rising = true;
            if (runRemaining_ >= 0 && runRemaining_-- == 0)
            {
                holding_ = false;
                rising = false;
            }
        }
        wet_ = rising ? std::min (wet_ + wetStep_, 1.0f) : std::max (wet_ - wetStep_, 0.0f);

        const bool tailFading = tailFrames_ >= 1;
        const float e = current_.active ? envelope (current_) : 0.0f;
        const float t = tailFading ? envelope (tail_) * float (tailFrames_) / float (fadeFrames_) : 0.0f;
        const float w = settings_.mix * wet_;

        if (current_.active)
        {
            const ReadPoint here = current_.repeatIndex == 0 ? ReadPoint {} : locate (current_);
            const ReadPoint fading = tailFading ? locate (tail_) : ReadPoint {};
            for (int k = 0; k < kChannels; ++k)
            {
                const float x = k < numChannels ? channels[k][frame] : 0.0f;
                float s = x;
                if (current_.repeatIndex == 0)
                    buffer[k * kBufferFrames + (current_.start + current_.pos) % kBufferFrames] = x;
                else
                    s = read (here, k);
                float y = e * s;
                if (tailFading)
                    y += t * read (fading, k);
                if (f < 0.0f)
                {
                    y = filterY_[k] + c * (y - filterY_[k]);
                }
                else if (f > 0.0f)
                {
                    const float unfiltered = y;
                    y = c * (y + filterY_[k] - filterX_[k]);
                    filterX_[k] = unfiltered;
                }
                filterY_[k] = y;
                if (k < numChannels)
                    channels[k][frame] = x + (y - x) * w;
            }
            advance (current_);
            ++elapsed_;
            if (! holding_ && wet_ == 0.0f)
                current_.active = false;
        }

        if (tailFrames_ >= 1)
        {
            advance (tail_);
            --tailFrames_;
        }
    }

    for (float& y : filterY_)
        if (! std::isfinite (y) || std::fabs (y) < kFilterFloor)
            y = 0.0f;
}
} // namespace zib::dsp
