#include "dsp/StutterEffect.h"

#include "dsp/VectorWidth.h"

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

    // Shorter steady runs go frame by frame.
    constexpr int kMinStretch = 4;

    struct Four
    {
        static constexpr int kLanes = 4;
        using F = float __attribute__ ((vector_size (16)));
        using I = int32_t __attribute__ ((vector_size (16)));
    };
    struct Eight
    {
        static constexpr int kLanes = 8;
        using F = float __attribute__ ((vector_size (32)));
        using I = int32_t __attribute__ ((vector_size (32)));
    };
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

int Stutter::steadyFrames (int most) const
{
    if (! current_.active || ! holding_ || wet_ != 1.0f || tailFrames_ >= 1 || current_.repeatIndex == 0)
        return 0;
    // The last frame of a repeat starts the next one: frame by frame.
    int n = std::min (most, current_.repeatLen - 1 - current_.pos);
    for (const int32_t countdown : { startCountdown_, stopCountdown_, runRemaining_ })
        if (countdown >= 0)
            n = std::min (n, countdown);
    return n;
}

// A steady stretch a vector of frames at a time: each frame's envelope and
// read point first (one for all channels), then each channel's reads and mix.
// Every frame meets the per-frame loop's operations in its order; only the
// filters' recurrences run frame after frame.
struct StutterStretches
{
    static constexpr int kChunk = 64;

    template <typename L>
    [[gnu::always_inline]] static void run (Stutter& s, float* const* channels, int numChannels, int from, int count,
                                            float f, float c) noexcept
    {
        using F = typename L::F;
        using I = typename L::I;
        constexpr int W = L::kLanes;
        constexpr int32_t kFrames = Stutter::kBufferFrames;

        const Stutter::Reader r = s.current_;
        const float slice = float (r.sliceLen);
        const float gated = s.settings_.gate * float (r.repeatLen);
        const float g = std::max (std::min (gated / 2.0f, float (s.fadeFrames_)), 1.0f);
        const float w = s.settings_.mix * s.wet_;
        // One frame a step forwards: each channel's points lie side by side
        // unless they wrap, and the read point is the frame itself with no
        // fraction while the next frame stays inside the slice.
        const bool stepsOne = r.rate == 1.0f && ! r.reversed;
        const float flatLevel = r.level * 1.0f;
        float filterY[Stutter::kChannels], filterX[Stutter::kChannels];
        std::copy_n (s.filterY_, Stutter::kChannels, filterY);
        std::copy_n (s.filterX_, Stutter::kChannels, filterX);

        I lane {};
        F flatLevels {};
        for (int j = 0; j < W; ++j)
        {
            lane[j] = j;
            flatLevels[j] = flatLevel;
        }

        alignas (64) float env[kChunk], frac[kChunk];
        alignas (64) int32_t at[kChunk], next[kChunk];
        alignas (64) float near[Stutter::kChannels][kChunk], far[Stutter::kChannels][kChunk];
        alignas (64) float wet[Stutter::kChannels][kChunk];

        for (int done = 0; done < count; done += kChunk)
        {
            const int m = std::min (kChunk, count - done);
            const int padded = (m + W - 1) / W * W;
            const int32_t pos0 = r.pos + done;
            // Both fade quotients at least 1 on every frame: the envelope is the
            // level, without the divisions.
            const bool flat = float (pos0) + 1.0f >= g && gated - float (pos0 + m - 1) >= g;
            const bool plain = stepsOne && pos0 + m < r.sliceLen && r.start + pos0 + padded < kFrames;

            // Lanes past the stretch repeat its last frame, so they read inside the slice.
            I outside {};
            for (int j = 0; j < padded && ! (flat && plain); j += W)
            {
                I k = lane + j;
                k = k < m - 1 ? k : m - 1;
                const F pos = __builtin_convertvector (pos0 + k, F);
                if (! flat)
                {
                    F q = (gated - pos) / g;
                    const F rise = (pos + 1.0f) / g;
                    q = rise < q ? rise : q;
                    q = 1.0f < q ? 1.0f : q;
                    F e = r.level * q;
                    e = pos >= gated ? F {} : e;
                    *reinterpret_cast<F*> (env + j) = e;
                }
                if (plain)
                    continue;
                const F along = r.rate * pos;
                outside |= ~((along >= 0.0f) & (along < slice));
                F u = along;
                if (r.reversed)
                    u = (slice - 1.0f) - u;
                u = u < 0.0f ? F {} : u;
                // Lanes outside the slice (NaN included) go to locate below;
                // holding them at 0 keeps the conversion and sums in range.
                u = u < slice ? u : F {};
                I i = __builtin_convertvector (u, I);
                i = r.sliceLen - 1 < i ? r.sliceLen - 1 : i;
                const I n = i + 1 < r.sliceLen ? i + 1 : i;
                I a = r.start + i, b = r.start + n;
                a = a >= kFrames ? a - kFrames : a;
                b = b >= kFrames ? b - kFrames : b;
                *reinterpret_cast<I*> (at + j) = a;
                *reinterpret_cast<I*> (next + j) = b;
                *reinterpret_cast<F*> (frac + j) = u - __builtin_convertvector (i, F);
            }
            bool inside = true;
            for (int j = 0; j < W && ! plain; ++j)
                inside = inside && outside[j] == 0;
            if (! inside)
            {
                // Past the slice (pitched up) or not finite: the per-frame locate.
                Stutter::Reader q = r;
                for (int j = 0; j < padded; ++j)
                {
                    q.pos = pos0 + std::min (j, m - 1);
                    const Stutter::ReadPoint p = s.locate (q);
                    at[j] = p.at;
                    next[j] = p.next;
                    frac[j] = p.frac;
                }
            }

            const bool sideBySide = plain || (inside && stepsOne && at[0] + padded < kFrames);
            const int32_t first = plain ? r.start + pos0 : at[0], second = plain ? first + 1 : next[0];
            if (! sideBySide)
                for (int k = 0; k < Stutter::kChannels; ++k)
                {
                    const float* b = s.buffer + k * kFrames;
                    for (int j = 0; j < padded; ++j)
                    {
                        near[k][j] = b[at[j]];
                        far[k][j] = b[next[j]];
                    }
                }

            for (int k = 0; k < Stutter::kChannels; ++k)
            {
                const float* b = s.buffer + k * kFrames;
                const float* s0 = sideBySide ? b + first : near[k];
                const float* s1 = sideBySide ? b + second : far[k];
                float* out = k < numChannels ? channels[k] + from + done : nullptr;
                if (f < 0.0f || f > 0.0f || out == nullptr)
                {
                    for (int j = 0; j < padded; j += W)
                    {
                        const F fr = plain ? F {} : *reinterpret_cast<const F*> (frac + j);
                        const F e = flat ? flatLevels : *reinterpret_cast<const F*> (env + j);
                        F y0, y1;
                        __builtin_memcpy (&y0, s0 + j, sizeof (F));
                        __builtin_memcpy (&y1, s1 + j, sizeof (F));
                        *reinterpret_cast<F*> (wet[k] + j) = e * ((1.0f - fr) * y0 + fr * y1);
                    }
                    continue;
                }
                int j = 0;
                for (; j + W <= m; j += W)
                {
                    const F fr = plain ? F {} : *reinterpret_cast<const F*> (frac + j);
                    const F e = flat ? flatLevels : *reinterpret_cast<const F*> (env + j);
                    F y0, y1, x;
                    __builtin_memcpy (&y0, s0 + j, sizeof (F));
                    __builtin_memcpy (&y1, s1 + j, sizeof (F));
                    __builtin_memcpy (&x, out + j, sizeof (F));
                    const F y = e * ((1.0f - fr) * y0 + fr * y1);
                    const F mixed = x + (y - x) * w;
                    __builtin_memcpy (out + j, &mixed, sizeof (F));
                }
                for (; j < m; ++j)
                {
                    const float fr = plain ? 0.0f : frac[j];
                    const float y = (flat ? flatLevel : env[j]) * ((1.0f - fr) * s0[j] + fr * s1[j]);
                    out[j] = out[j] + (y - out[j]) * w;
                }
                const float fr = plain ? 0.0f : frac[m - 1];
                filterY[k] = (flat ? flatLevel : env[m - 1]) * ((1.0f - fr) * s0[m - 1] + fr * s1[m - 1]);
            }

            if (! (f < 0.0f || f > 0.0f))
            {
                for (int k = numChannels; k < Stutter::kChannels; ++k)
                    filterY[k] = wet[k][m - 1];
                continue;
            }
            if (f < 0.0f)
                for (int j = 0; j < m; ++j)
                    for (int k = 0; k < Stutter::kChannels; ++k)
                        wet[k][j] = filterY[k] = filterY[k] + c * (wet[k][j] - filterY[k]);
            else
                for (int j = 0; j < m; ++j)
                    for (int k = 0; k < Stutter::kChannels; ++k)
                    {
                        const float unfiltered = wet[k][j];
                        wet[k][j] = filterY[k] = c * (unfiltered + filterY[k] - filterX[k]);
                        filterX[k] = unfiltered;
                    }
            for (int k = 0; k < std::min (numChannels, Stutter::kChannels); ++k)
            {
                float* out = channels[k] + from + done;
                int j = 0;
                for (; j + W <= m; j += W)
                {
                    F x;
                    __builtin_memcpy (&x, out + j, sizeof (F));
                    const F mixed = x + (*reinterpret_cast<const F*> (wet[k] + j) - x) * w;
                    __builtin_memcpy (out + j, &mixed, sizeof (F));
                }
                for (; j < m; ++j)
                    out[j] = out[j] + (wet[k][j] - out[j]) * w;
            }
        }

        std::copy_n (filterY, Stutter::kChannels, s.filterY_);
        std::copy_n (filterX, Stutter::kChannels, s.filterX_);
        s.current_.pos += count;
        s.elapsed_ += count;
        for (int32_t* countdown : { &s.startCountdown_, &s.stopCountdown_, &s.runRemaining_ })
            if (*countdown >= 0)
                *countdown -= count;
    }

    static void baseline (Stutter& s, float* const* channels, int numChannels, int from, int count, float f,
                          float c) noexcept
    {
        run<Four> (s, channels, numChannels, from, count, f, c);
    }

#if ZIB_VECTOR_DISPATCH
    ZIB_TARGET_AVX2 static void avx2 (Stutter& s, float* const* channels, int numChannels, int from, int count, float f,
                                      float c) noexcept
    {
        run<Eight> (s, channels, numChannels, from, count, f, c);
    }
#endif

    static void dispatch (Stutter& s, float* const* channels, int numChannels, int from, int count, float f,
                          float c) noexcept
    {
#if ZIB_VECTOR_DISPATCH
        switch (vectorWidth())
        {
            // Sixteen lanes measured slower than eight: a stretch is mostly one block of 32.
            case VectorWidth::Avx512:
            case VectorWidth::Avx2: avx2 (s, channels, numChannels, from, count, f, c); return;
            case VectorWidth::Baseline: break;
        }
#endif
        baseline (s, channels, numChannels, from, count, f, c);
    }
};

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
        if (const int steady = steadyFrames (numFrames - frame); steady >= kMinStretch)
        {
            StutterStretches::dispatch (*this, channels, numChannels, frame, steady, f, c);
            frame += steady - 1;
            continue;
        }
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
