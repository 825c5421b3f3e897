/*
 * Records a slice of the input while letting it through, then plays the slice back over and over
 * in place of the input until the run ends or is released. start and stop schedule by countdown,
 * process fires them on the due frame, and begin turns the parked values into a live head. For
 * each frame, envelope and locate describe the head, its sound is filtered and mixed in, and
 * advance moves it and shapes the next repeat. A head replaced during a repeat lives on as a short
 * tail. Stretches where little but positions and counts change go to StutterStretches.
 */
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
    // Four fades leave half of an ungated repeat at full level: at 48 kHz a fade is 96 frames, so
    // the floor is 384 unless the slice is shorter.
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

// Fits the ramp and fade lengths to the sample rate; at 48 kHz the wet ramp is 240 frames and the
// edge fade 96. Zero, negative or NaN rates become 48 kHz. Ends in reset, so a run or a pending
// start is dropped.
void Stutter::prepare (float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : kDefaultRate;
    state_.wetStep = 1.0f / std::max (kWetRampSec * sampleRate_, 1.0f);
    state_.fadeFrames = std::max (int (kEdgeFadeSec * sampleRate_), kMinFadeFrames);
    reset();
}

// Keeps the settings, the parked run lengths and the buffer. The old audio needs no clearing,
// because a run records its whole slice before its first repeat reads it.
void Stutter::reset()
{
    state_.startCountdown = state_.stopCountdown = -1;
    state_.holding = false;
    state_.current = Reader {};
    state_.tail = Reader {};
    state_.wet = 0.0f;
    state_.tailFrames = state_.captureStart = state_.elapsed = 0;
    state_.runRemaining = -1;
    std::fill_n (state_.filterY, kChannels, 0.0f);
    std::fill_n (state_.filterX, kChannels, 0.0f);
}

// Clamping here lets the frame code rely on the ranges without testing them. During a run, gate,
// mix and filter take hold at the next process call, while ramp, pitch, decay and reverse wait for
// the next repeat.
void Stutter::setSettings (const stutter::Settings& s) { settings_ = stutter::clamped (s); }

int Stutter::maxSliceFrames() const
{
    // The rate is capped at 96 kHz before the four seconds are applied: 44100 gives 176400 frames,
    // while 48000 gives 192000 and is held to 191996.
    const float frames = sampleRate_ * std::min (kMaxSliceRate / sampleRate_, 1.0f) * kMaxSliceSec;
    return std::min (int (frames), kLongestSliceFrames);
}

void Stutter::start (int sliceFrames, int delayFrames, int runFrames, int framesPerQuarter)
{
    state_.startCountdown = std::max (delayFrames, 0);
    state_.sliceFrames = sliceFrames;
    state_.runFrames = runFrames;
    state_.framesPerQuarter = framesPerQuarter;
    // A release due at or before the new begin would cut the new run short.
    if (state_.stopCountdown >= 0 && state_.stopCountdown <= state_.startCountdown)
        state_.stopCountdown = -1;
}

// A start due on or after the release is cancelled: with a start pending in 100 frames, stop(50)
// drops it and stop(150) lets it run for up to 50 frames. At equal delays the later call wins,
// here and in start.
void Stutter::stop (int delayFrames)
{
    state_.stopCountdown = std::max (delayFrames, 0);
    if (state_.startCountdown >= state_.stopCountdown)
        state_.startCountdown = -1;
}

// Stays true after a release until the wet level and the tail have run out; process returns early
// on false and would otherwise cut the fade.
bool Stutter::isActive() const { return state_.current.active || state_.startCountdown >= 0 || state_.wet > 0.0f || state_.tailFrames >= 1; }

void Stutter::begin()
{
    if (buffer == nullptr)
        return;
    const bool wasActive = state_.current.active;
    // A head still recording has no complete slice to repeat, so it leaves no new tail. One past
    // its first pass goes on fading out under the new capture.
    if (wasActive && state_.current.repeatIndex >= 1)
    {
        state_.tail = state_.current;
        state_.tailFrames = state_.fadeFrames;
    }
    // The upper limit keeps two slices in a row inside the ring: 2 * 191996 = 383992 of 384008
    // frames.
    const int slice = state_.sliceFrames < kShortestSliceFrames ? kShortestSliceFrames : std::min (state_.sliceFrames, maxSliceFrames());
    // The new capture follows the old slice, so the fading tail keeps its data.
    if (wasActive)
        state_.captureStart = (state_.current.start + state_.current.sliceLen) % kBufferFrames;

    state_.current = Reader {};
    state_.current.active = true;
    state_.current.start = state_.captureStart;
    state_.current.sliceLen = slice;
    state_.current.repeatLen = slice;
    // Without a tail the capture is the live input itself and starts at full level; with one it
    // rises as the tail falls.
    state_.current.fadeIn = state_.tailFrames > 0;

    state_.holding = true;
    state_.runRemaining = state_.runFrames > 0 ? state_.runFrames : -1;
    state_.runFramesPerQuarter = std::max (state_.framesPerQuarter, 1);

    // A restart while the effect is still audible keeps the sweep position and the filter memory,
    // so the filtered sound does not jump.
    if (! wasActive || state_.wet == 0.0f)
    {
        state_.elapsed = 0;
        std::fill_n (state_.filterY, kChannels, 0.0f);
        std::fill_n (state_.filterX, kChannels, 0.0f);
    }
}

// Moves a head by one frame. At the end of a pass it works out the next repeat from the slice and
// the repeat number, not from the previous repeat, so rounding errors do not build up.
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
        // With ramp 1 a 24000 frame slice repeats at 12000, 6000, 3000 frames and so on, down to
        // 750 when the quarter is 24000. The slice caps this floor, so a short slice is not
        // stretched.
        const float shortest = std::min (slice, float (state_.runFramesPerQuarter) * kShortestRepeatPerQuarter);
        length = std::max (shortest, slice * std::pow (1.0f - kRampDepth * settings_.ramp, float (j)));
    }
    int frames = int (length + 0.5f);
    frames = std::max (frames, std::min (r.sliceLen, kShortestSliceFrames));
    // Leaves room for the fades. The length still ends up between 1 and sliceLen, which the reads
    // rely on.
    frames = std::max (frames, std::min (kFadeFramesPerRepeat * state_.fadeFrames, r.sliceLen));
    r.repeatLen = frames;
    // Pitch adds up from repeat to repeat: at 12 semitones the first repeat reads at twice the
    // speed, the second at four times.
    r.rate = std::exp2 (settings_.pitch * float (j) / 12.0f);
    r.level = settings_.decay <= 0.0f ? 1.0f : std::pow (1.0f - kDecayDepth * settings_.decay, float (j));
    r.reversed = settings_.reverse == 2 || (settings_.reverse == 1 && (j % 2) == 1);
}

// Turns the position in a repeat into two neighbouring buffer frames and a fraction between them.
// A pitched read that runs past the slice wraps to its start, and the slice may itself wrap round
// the ring.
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

// Gain of a head at its position. The first pass falls towards the end of the slice and rises at
// the start just when a tail was fading; later passes fade in, fade out and stay silent once the
// gate closes.
[[gnu::always_inline]] inline float Stutter::envelope (const Reader& r) const
{
    const float pos = float (r.pos);
    if (r.repeatIndex == 0)
    {
        const float slice = float (r.sliceLen);
        // At most half the slice, so the two fades cannot overlap: a 16 frame slice fades over 8
        // frames even when fadeFrames is 96.
        const float g = std::max (std::min (slice / 2.0f, float (state_.fadeFrames)), 1.0f);
        float e = std::min ((slice - pos) / g, 1.0f);
        if (r.fadeIn)
            e = std::min (e, (pos + 1.0f) / g);
        return e;
    }
    const float gated = settings_.gate * float (r.repeatLen);
    if (pos >= gated)
        return 0.0f;
    const float g = std::max (std::min (gated / 2.0f, float (state_.fadeFrames)), 1.0f);
    return r.level * std::min ({ (gated - pos) / g, (pos + 1.0f) / g, 1.0f });
}

// StutterStretches leaves out recording, the tail, the wet ramp and the change of repeat, so new
// per-frame behaviour in process needs a matching test here. Comparing wet with 1 works because
// the ramp is clamped to exactly that.
int Stutter::steadyFrames (int most) const
{
    if (! state_.current.active || ! state_.holding || state_.wet != 1.0f || state_.tailFrames >= 1 || state_.current.repeatIndex == 0)
        return 0;
    // The last frame of a repeat starts the next one: frame by frame.
    int n = std::min (most, state_.current.repeatLen - 1 - state_.current.pos);
    // A countdown of 10 allows 10 frames; it then stands at 0 and the per-frame loop acts on it.
    // Negative ones are idle.
    for (const int32_t countdown : { state_.startCountdown, state_.stopCountdown, state_.runRemaining })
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

    // The count must come from steadyFrames, so that one copy of the head and one wet weight hold
    // for the whole stretch. The sign of f chooses the filter and c is its coefficient.
    template <typename L>
    [[gnu::always_inline]] static void run (Stutter& s, float* const* channels, int numChannels, int from, int count,
                                            float f, float c) noexcept
    {
        using F = typename L::F;
        using I = typename L::I;
        constexpr int W = L::kLanes;
        constexpr int32_t kFrames = Stutter::kBufferFrames;

        const Stutter::Reader r = s.state_.current;
        const float slice = float (r.sliceLen);
        const float gated = s.settings_.gate * float (r.repeatLen);
        const float g = std::max (std::min (gated / 2.0f, float (s.state_.fadeFrames)), 1.0f);
        const float w = s.settings_.mix * s.state_.wet;
        // One frame a step forwards: each channel's points lie side by side
        // unless they wrap, and the read point is the frame itself with no
        // fraction while the next frame stays inside the slice.
        const bool stepsOne = r.rate == 1.0f && ! r.reversed;
        const float flatLevel = r.level * 1.0f;
        float filterY[Stutter::kChannels], filterX[Stutter::kChannels];
        std::copy_n (s.state_.filterY, Stutter::kChannels, filterY);
        std::copy_n (s.state_.filterX, Stutter::kChannels, filterX);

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
            // Both tests allow for the second read one frame ahead: the last frame's must stay in
            // the slice and the padding's in the ring.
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
                // One subtraction is enough: start lies inside the ring and the slice is shorter
                // than the ring, so the sum stays below twice kFrames.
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

            // Without a wrap the samples can be read straight from the ring. At the slice's last
            // frame the second read may then differ from next, but its fraction is 0 and it adds
            // nothing.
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
                // Null for slots the caller did not supply; they are still computed so that their
                // filter memory stays in step.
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
                // With the filter off its memory holds the last wet sample, as in process, so a
                // filter turned on later starts from there.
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
                        // The previous output plus the change in input, scaled by c, so a constant
                        // level dies away. Like the low-pass it needs the output before it, hence
                        // the frame by frame order.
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

        std::copy_n (filterY, Stutter::kChannels, s.state_.filterY);
        std::copy_n (filterX, Stutter::kChannels, s.state_.filterX);
        // steadyFrames kept the count short of the end of the repeat and within each running
        // countdown, so neither pos nor a countdown overshoots.
        s.state_.current.pos += count;
        s.state_.elapsed += count;
        for (int32_t* countdown : { &s.state_.startCountdown, &s.state_.stopCountdown, &s.state_.runRemaining })
            if (*countdown >= 0)
                *countdown -= count;
    }

    static void baseline (Stutter& s, float* const* channels, int numChannels, int from, int count, float f,
                          float c) noexcept
    {
        run<Four> (s, channels, numChannels, from, count, f, c);
    }

#if ZIB_VECTOR_DISPATCH
    // A separate function so that run, inlined into it, is built with AVX2 here alone. Call it
    // through dispatch, which checks the processor's width first.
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
        state_.startCountdown = state_.stopCountdown = -1;
        return;
    }
    if (! isActive())
        return;

    const bool reference = referencePaths(); // every frame through the loop below
    const float f = settings_.filter;
    // The sweep reaches full depth four quarters into the run and moves once per call. With filter
    // -1, a 24000 frame quarter and elapsed at 48000, amount is 0.5 and the low-pass sits near
    // 18000 * 0.091, about 1643 Hz.
    const float amount = std::fabs (f) * std::min (float (state_.elapsed) / (float (state_.runFramesPerQuarter) * kSweepQuarters), 1.0f);
    const float maxCutoff = kMaxCutoffFraction * sampleRate_;
    float c = 0.0f;
    if (f < 0.0f)
        c = 1.0f - std::exp (-kTwoPi * std::min (kLowpassStartHz * std::pow (kLowpassRange, amount), maxCutoff) / sampleRate_);
    else if (f > 0.0f)
        c = std::exp (-kTwoPi * std::min (kHighpassStartHz * std::pow (kHighpassRange, amount), maxCutoff) / sampleRate_);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        if (const int steady = reference ? 0 : steadyFrames (numFrames - frame); steady >= kMinStretch)
        {
            StutterStretches::dispatch (*this, channels, numChannels, frame, steady, f, c);
            frame += steady - 1;
            continue;
        }
        if (state_.startCountdown >= 0 && state_.startCountdown-- == 0)
            begin();
        if (state_.stopCountdown >= 0 && state_.stopCountdown-- == 0)
            state_.holding = false;

        bool rising = false;
        if (state_.current.active && state_.holding)
        {
            rising = true;
            // With runFrames at 3, three frames are held and the fourth starts the release.
            if (state_.runRemaining >= 0 && state_.runRemaining-- == 0)
            {
                state_.holding = false;
                rising = false;
            }
        }
        state_.wet = rising ? std::min (state_.wet + state_.wetStep, 1.0f) : std::max (state_.wet - state_.wetStep, 0.0f);

        const bool tailFading = state_.tailFrames >= 1;
        const float e = state_.current.active ? envelope (state_.current) : 0.0f;
        const float t = tailFading ? envelope (state_.tail) * float (state_.tailFrames) / float (state_.fadeFrames) : 0.0f;
        const float w = settings_.mix * state_.wet;

        if (state_.current.active)
        {
            const ReadPoint here = state_.current.repeatIndex == 0 ? ReadPoint {} : locate (state_.current);
            const ReadPoint fading = tailFading ? locate (state_.tail) : ReadPoint {};
            for (int k = 0; k < kChannels; ++k)
            {
                const float x = k < numChannels ? channels[k][frame] : 0.0f;
                float s = x;
                // A non-finite input is recorded as silence, so no repeat of
                // an open run can play it back for ever.
                if (state_.current.repeatIndex == 0)
                    buffer[k * kBufferFrames + (state_.current.start + state_.current.pos) % kBufferFrames] = std::isfinite (x) ? x : 0.0f;
                else
                    s = read (here, k);
                float y = e * s;
                if (tailFading)
                    y += t * read (fading, k);
                if (f < 0.0f)
                {
                    y = state_.filterY[k] + c * (y - state_.filterY[k]);
                }
                else if (f > 0.0f)
                {
                    const float unfiltered = y;
                    y = c * (y + state_.filterY[k] - state_.filterX[k]);
                    state_.filterX[k] = unfiltered;
                }
                state_.filterY[k] = y;
                if (k < numChannels)
                    channels[k][frame] = x + (y - x) * w;
            }
            advance (state_.current);
            ++state_.elapsed;
            // The head keeps playing through the release and ends when the ramp reaches 0, so the
            // fade out has sound to work on.
            if (! state_.holding && state_.wet == 0.0f)
                state_.current.active = false;
        }

        // Outside the block above, so the tail's countdown runs on even after the current head has
        // ended.
        if (state_.tailFrames >= 1)
        {
            advance (state_.tail);
            --state_.tailFrames;
        }
    }

    // Clears tiny values that would decay into slow denormals, and non-finite ones that the
    // recurrences would carry on for good.
    for (float& y : state_.filterY)
        if (! std::isfinite (y) || std::fabs (y) < kFilterFloor)
            y = 0.0f;
}
} // namespace zib::dsp
