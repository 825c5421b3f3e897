#include "dsp/SampleVoice.h"

#include "dsp/LaneMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zib::dsp
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
constexpr float kMaxGain = 4.0f;
constexpr float kMaxPitch = 24.0f;
constexpr float kMinPitch = -24.0f;
constexpr double kFactorBelowMinPitch = 0.25; // two octaves down
constexpr double kSemitonesPerOctave = 12.0;
constexpr float kFadeDecrement = 1.0f / static_cast<float> (SampleVoice::kFadeOutSamples);

inline float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

// Linear interpolation at pos, held at the first and last frames.
inline float readClamped (const float* data, int frames, double pos) noexcept
{
    int i = static_cast<int> (pos);
    float frac = static_cast<float> (pos - static_cast<double> (i));
    if (pos < 0.0)
    {
        i = 0;
        frac = 0.0f;
    }
    else if (i > frames - 1)
    {
        i = frames - 1;
        frac = 0.0f;
    }
    const float a = data[i];
    if (i + 1 >= frames)
        return a;
    return a + (data[i + 1] - a) * frac;
}
} // namespace

void SampleVoice::setSampleRate (float rate) noexcept { sampleRate = rate > 0.0f ? rate : kDefaultRate; }

void SampleVoice::setSample (const float* sampleData, int numFrames, float rate) noexcept
{
    data = sampleData;
    frames = std::max (numFrames, 0);
    sourceRate = rate > 0.0f ? rate : kDefaultRate;
    position = start = 0.0;
    end = static_cast<double> (frames);
    attack = kDefaultAttackFrames;
    release = kDefaultReleaseFrames;
    attackLevel = 0.0f;
    fadeLevel = 1.0f;
    fading = false;
}

double SampleVoice::stepFor (float pitch) const noexcept
{
    const float ratio = sourceRate / sampleRate;
    const double factor = pitch < kMinPitch
                              ? kFactorBelowMinPitch
                              : std::pow (2.0, static_cast<double> (std::min (pitch, kMaxPitch)) / kSemitonesPerOctave);
    const double product = factor * static_cast<double> (ratio);
    return product > 0.0 ? product : 1.0; // also catches NaN
}

void SampleVoice::clearPlaybackShape() noexcept
{
    reverse = false;
    loop = SampleLoop::Off;
    released = false;
    offset = 0.0;
    direction = 1.0;
}

void SampleVoice::applyTriggerRange (float gainIn, float pitch, int startFrame, int endFrame, float attackFrames,
                                     float releaseFrames) noexcept
{
    clearPlaybackShape();
    if (data == nullptr || frames < 1)
        return;

    const int first = startFrame < 0 ? 0 : std::min (startFrame, frames - 1);
    const int last = (endFrame >= 0 && endFrame < frames) ? endFrame : frames;
    position = start = static_cast<double> (first);
    end = static_cast<double> (std::max (first + 1, last)); // always at least one frame

    attack = std::max (attackFrames, 0.0f);
    release = std::max (releaseFrames, 0.0f);
    delay = 0;
    fadeAt = -1;
    fadeLevel = 1.0f;
    fading = false;
    gain = std::clamp (gainIn, 0.0f, kMaxGain);
    attackLevel = attack > 0.0f ? 0.0f : 1.0f;
    step = stepFor (pitch);
}

void SampleVoice::trigger (float gainIn, float pitch, int startFrame, int endFrame, float attackFrames,
                           float releaseFrames) noexcept
{
    applyTriggerRange (gainIn, pitch, startFrame, endFrame, attackFrames, releaseFrames);
}

void SampleVoice::trigger (float gainIn, float pitch, int startFrame, int endFrame, float attackFrames,
                           float releaseFrames, bool reversed, SampleLoop loopMode) noexcept
{
    applyTriggerRange (gainIn, pitch, startFrame, endFrame, attackFrames, releaseFrames);
    reverse = reversed;
    loop = loopMode;
    offset = 0.0;
    direction = 1.0;
    if (reverse && isPlaying())
        position = end - 1.0;
}

void SampleVoice::trigger (float gainIn, float pitch) noexcept
{
    clearPlaybackShape();
    if (frames < 1)
        return;
    position = start = 0.0;
    end = static_cast<double> (std::max (frames, 1));
    attack = kDefaultAttackFrames;
    release = kDefaultReleaseFrames;
    delay = 0;
    fadeAt = -1;
    attackLevel = 0.0f;
    fadeLevel = 1.0f;
    fading = false;
    gain = std::clamp (gainIn, 0.0f, kMaxGain);
    step = stepFor (pitch);
}

void SampleVoice::updateStep (float pitch) noexcept
{
    const double s = std::pow (2.0, static_cast<double> (pitch) / kSemitonesPerOctave)
                     * static_cast<double> (sourceRate) / static_cast<double> (sampleRate);
    step = s > 0.0 ? s : 1.0;
}

void SampleVoice::stop() noexcept
{
    position = static_cast<double> (frames);
    fading = false;
    delay = 0;
    fadeAt = -1;
}

void SampleVoice::reset() noexcept
{
    stop();
    attackLevel = 1.0f;
    fadeLevel = 1.0f;
}

void SampleVoice::fadeOut() noexcept
{
    if (delay >= 1)
    {
        // Not sounded yet: cancel silently.
        stop();
        return;
    }
    if (isPlaying() && ! fading)
    {
        fading = true;
        fadeLevel = 1.0f;
    }
}

void SampleVoice::fadeOutAt (int at) noexcept
{
    if (delay >= 1 && delay >= at)
        return; // the voice starts at or after the fade point
    if (at <= 0)
    {
        if (isPlaying() && ! fading)
        {
            fading = true;
            fadeLevel = 1.0f;
        }
        return;
    }
    if (fadeAt < 0 || at < fadeAt)
        fadeAt = at;
}

void SampleVoice::render (float* out, int n) noexcept
{
    if (fadeAt >= 0 && n > fadeAt)
    {
        const int k = fadeAt;
        fadeAt = -1;
        renderBody (out, k);
        fadeOut();
        renderBody (out + k, n - k);
        return;
    }
    if (fadeAt >= 0)
        fadeAt -= n;
    renderBody (out, n);
}

inline float SampleVoice::readAt (double pos) const noexcept { return readClamped (data, frames, pos); }

void SampleVoice::renderBody (float* out, int n) noexcept
{
    if (! isPlaying() || n <= 0)
        return;
    if (delay >= 1)
    {
        const int wait = std::min (delay, n);
        delay -= wait;
        out += wait;
        n -= wait;
        if (n <= 0)
            return;
    }
    if (reverse || loop != SampleLoop::Off)
    {
        renderShaped (out, n);
        return;
    }

    const float stepF = static_cast<float> (step);
    const float attackInc = attack > 0.0f ? static_cast<float> (step) / attack : 0.0f;
    const float invRelease = release > 0.0f ? 1.0f / release : 0.0f;
    for (int i = 0; i < n && static_cast<float> (end - position) > 0.0f; ++i)
    {
        float value = readAt (position);
        if (release > 0.0f)
            value *= clamp01 (static_cast<float> (end - position) * invRelease);
        position += static_cast<double> (stepF);
        if (attackLevel < 1.0f)
            attackLevel = std::min (attackLevel + attackInc, 1.0f);

        if (fading)
        {
            out[i] += gain * value * attackLevel * fadeLevel;
            fadeLevel = std::max (fadeLevel - kFadeDecrement, 0.0f);
            if (fadeLevel <= 0.0f)
            {
                position = end;
                return;
            }
        }
        else
            out[i] += gain * value * attackLevel;
    }
    // A remainder too small to show in single precision would otherwise keep
    // the voice "playing" forever without a sound.
    if (position < end && static_cast<float> (end - position) <= 0.0f)
        position = end;
}

namespace
{
// State of one shaped stretch, in locals so writes through `out` cannot alias it.
struct ShapedRun
{
    const float* data;
    int frames;
    double start, span, last, step;
    float spanF, invAttack, invRelease, gain;
    double off, dir;
    float level;
    // Offsets between which both fades are exactly 1 (see flatBounds).
    double flatLo, flatHi;
    // A step of exactly one frame from whole start and last frames.
    bool wholeSteps;
};

// Where the fades of a forward stretch settle at exactly 1, so the loop can skip
// them there without changing a bit. Any bound that passes the same float test
// the fade uses is safe, as the fades are monotonic in the offset; a bound
// that does not settle in a few steps leaves the fast path off.
void flatBounds (ShapedRun& r, bool hasAttack, bool hasRelease, float attack, float release) noexcept
{
    constexpr double kNever = -std::numeric_limits<double>::infinity();
    constexpr float kUp = std::numeric_limits<float>::infinity();
    r.flatLo = kNever;
    r.flatHi = std::nextafter (r.span, kNever);
    if (hasAttack)
    {
        float a = attack;
        for (int k = 0; k < 4 && ! (a * r.invAttack >= 1.0f); ++k)
            a = std::nextafter (a, kUp);
        if (! (a * r.invAttack >= 1.0f))
            r.flatHi = kNever;
        r.flatLo = static_cast<double> (a);
    }
    if (hasRelease)
    {
        float f = r.spanF - release;
        for (int k = 0; k < 4 && ! ((r.spanF - f) * r.invRelease >= 1.0f); ++k)
            f = std::nextafter (f, -kUp);
        if (! ((r.spanF - f) * r.invRelease >= 1.0f))
            r.flatHi = kNever;
        r.flatHi = std::min (r.flatHi, static_cast<double> (f));
    }
}

// Samples per pass of a flat stretch.
constexpr int kFlatRun = 64;

// out[j] += g * the interpolated read at each offset, for read points that
// all lie in [0, frames - 1): readClamped's arithmetic without its tests,
// four samples at a time.
template <bool Rev>
void readInterior (const float* data, double start, double last, const double* offs, int count, float g, float* out) noexcept
{
    using namespace lanes;
    using PairInts = std::int32_t __attribute__ ((vector_size (8)));
    const auto readPoints = [=] (const Pair& off) {
        if constexpr (Rev)
            return start + last - off;
        else
            return start + off;
    };
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Pair offLo, offHi;
        std::memcpy (&offLo, offs + j, sizeof offLo);
        std::memcpy (&offHi, offs + j + 2, sizeof offHi);
        const Pair atLo = readPoints (offLo), atHi = readPoints (offHi);
        const auto indexLo = __builtin_convertvector (atLo, PairInts);
        const auto indexHi = __builtin_convertvector (atHi, PairInts);
        const Quad frac = toQuad (atLo - __builtin_convertvector (indexLo, Pair), atHi - __builtin_convertvector (indexHi, Pair));
        const int i0 = indexLo[0], i1 = indexLo[1], i2 = indexHi[0], i3 = indexHi[1];
        const Quad a { data[i0], data[i1], data[i2], data[i3] };
        const Quad b { data[i0 + 1], data[i1 + 1], data[i2 + 1], data[i3 + 1] };
        storeQuad (out + j, loadQuad (out + j) + splatQuad (g) * (a + (b - a) * frac));
    }
    for (; j < count; ++j)
    {
        const double at = Rev ? start + last - offs[j] : start + offs[j];
        const int index = static_cast<int> (at);
        const auto frac = static_cast<float> (at - static_cast<double> (index));
        const float a = data[index];
        out[j] += g * (a + (data[index + 1] - a) * frac);
    }
}

// readInterior at read points base + j (base - j when Rev), whole frames a
// step apart: each fraction is 0, and the frames to either side of the read
// points are consecutive, so they load as vectors instead of one by one.
// The arithmetic is readInterior's, with its zero fractions kept (x * 0 is
// not 0 for every x).
template <bool Rev>
[[gnu::always_inline]] inline lanes::Quad wholeFramesQuad (const float* data, std::int64_t base, int j, bool next) noexcept
{
    using namespace lanes;
    const int shift = next ? 1 : 0;
    if constexpr (Rev)
    {
        const Quad v = loadQuad (data + base - j - 3 + shift);
        return __builtin_shufflevector (v, v, 3, 2, 1, 0);
    }
    else
        return loadQuad (data + base + j + shift);
}

template <bool Rev>
[[gnu::always_inline]] inline void wholeFramesOctet (const float* data, std::int64_t base, int j, bool next,
                                                     lanes::Octet& v) noexcept
{
    using namespace lanes;
    const int shift = next ? 1 : 0;
    if constexpr (Rev)
    {
        Octet r;
        loadLanes (data + base - j - 7 + shift, r);
        v = __builtin_shufflevector (r, r, 7, 6, 5, 4, 3, 2, 1, 0);
    }
    else
        loadLanes (data + base + j + shift, v);
}

template <bool Rev, bool Wide>
[[gnu::always_inline]] inline void readWholeFramesAs (const float* data, std::int64_t base, int count, float g,
                                                      float* out) noexcept
{
    using namespace lanes;
    int j = 0;
    if constexpr (Wide)
    {
        const Octet gain = Octet {} + g, frac {};
        for (; j + 8 <= count; j += 8)
        {
            Octet a, b, o;
            wholeFramesOctet<Rev> (data, base, j, false, a);
            wholeFramesOctet<Rev> (data, base, j, true, b);
            loadLanes (out + j, o);
            storeLanes (out + j, o + gain * (a + (b - a) * frac));
        }
    }
    const Quad gain = splatQuad (g), frac {};
    for (; j + 4 <= count; j += 4)
    {
        const Quad a = wholeFramesQuad<Rev> (data, base, j, false), b = wholeFramesQuad<Rev> (data, base, j, true);
        storeQuad (out + j, loadQuad (out + j) + gain * (a + (b - a) * frac));
    }
    for (; j < count; ++j)
    {
        const std::int64_t index = Rev ? base - j : base + j;
        const float a = data[index];
        out[j] += g * (a + (data[index + 1] - a) * 0.0f);
    }
}

void readWholeFramesBaseline (bool rev, const float* data, std::int64_t base, int count, float g, float* out) noexcept
{
    if (rev)
        readWholeFramesAs<true, false> (data, base, count, g, out);
    else
        readWholeFramesAs<false, false> (data, base, count, g, out);
}

#if ZIB_VECTOR_DISPATCH
ZIB_TARGET_AVX2 void readWholeFramesAvx2 (bool rev, const float* data, std::int64_t base, int count, float g,
                                          float* out) noexcept
{
    if (rev)
        readWholeFramesAs<true, true> (data, base, count, g, out);
    else
        readWholeFramesAs<false, true> (data, base, count, g, out);
}

ZIB_TARGET_AVX512 void readWholeFramesAvx512 (bool rev, const float* data, std::int64_t base, int count, float g,
                                              float* out) noexcept
{
    if (rev)
        readWholeFramesAs<true, true> (data, base, count, g, out);
    else
        readWholeFramesAs<false, true> (data, base, count, g, out);
}
#endif

void readWholeFrames (bool rev, const float* data, std::int64_t base, int count, float g, float* out) noexcept
{
#if ZIB_VECTOR_DISPATCH
    switch (vectorWidth())
    {
        case VectorWidth::Avx512: return readWholeFramesAvx512 (rev, data, base, count, g, out);
        case VectorWidth::Avx2: return readWholeFramesAvx2 (rev, data, base, count, g, out);
        case VectorWidth::Baseline: break;
    }
#endif
    readWholeFramesBaseline (rev, data, base, count, g, out);
}

// Below this, offsets and steps of whole frames add up exactly in a double.
constexpr double kWholeLimit = 2147483648.0;

// A round trip through an integer: floor is a library call or a long
// sequence on the baseline instruction set.
inline bool isWhole (double x) noexcept
{
    return std::abs (x) < kWholeLimit && static_cast<double> (static_cast<std::int64_t> (x)) == x;
}

// A forward flat stretch from a whole offset at a step of exactly one frame:
// every offset is off + j exactly (the sums the general loop makes one by one),
// so the stretch's length and its read points follow without the sums.
// Returns the offset after it.
template <bool Rev>
[[gnu::always_inline]] inline double runWholeFrames (const ShapedRun& r, double off, int most, int& count, float* out) noexcept
{
    const double room = r.flatHi - off; // exact: off is whole and no larger
    const int k = room < static_cast<double> (most - 1) ? static_cast<int> (room) + 1 : most;
    const double first = Rev ? r.start + r.last - off : r.start + off;
    const auto base = static_cast<std::int64_t> (first);
    // Read points inside [0, frames - 1) need none of readClamped's tests.
    const std::int64_t frames = r.frames;
    const std::int64_t kEnd = k;
    std::int64_t lo, hi; // [lo, hi): the interior samples
    if constexpr (Rev)
    {
        lo = std::clamp (base - (frames - 2), std::int64_t { 0 }, kEnd);
        hi = std::clamp (base + 1, lo, kEnd);
    }
    else
    {
        lo = std::clamp (-base, std::int64_t { 0 }, kEnd);
        hi = std::clamp (frames - 1 - base, lo, kEnd);
    }
    const auto clamped = [&] (std::int64_t from, std::int64_t to) {
        for (std::int64_t j = from; j < to; ++j)
            out[j] += r.gain * readClamped (r.data, r.frames, static_cast<double> (Rev ? base - j : base + j));
    };
    clamped (0, lo);
    if (hi > lo)
        readWholeFrames (Rev, r.data, Rev ? base - lo : base + lo, static_cast<int> (hi - lo), r.gain, out + lo);
    clamped (hi, k);
    count = k;
    return off + static_cast<double> (k);
}

// One loop per playback shape: the per-sample tests on mode, direction, fades
// and release are decided once per stretch. Same arithmetic in the same order
// as the reference loop, so the output is identical. Returns false when the
// voice ended inside the stretch.
template <bool Rev, SampleLoop Mode, bool Released, bool Fading, bool HasAttack, bool HasRelease>
bool runShaped (ShapedRun& r, float* out, int n) noexcept
{
    double off = r.off, dir = r.dir;
    float level = r.level;
    const double start = r.start, span = r.span, last = r.last, stepSize = r.step;
    const float spanF = r.spanF, invAttack = r.invAttack, invRelease = r.invRelease, g = r.gain;
    const float* const data = r.data;
    const int frames = r.frames;
    bool playing = true;
    constexpr bool kFlat = ! Released && ! Fading && Mode != SampleLoop::PingPong && (HasAttack || HasRelease);
    [[maybe_unused]] const double flatLo = r.flatLo, flatHi = r.flatHi;
    // After a flat stretch: past the span's end a loop wraps; anything else
    // has ended (false).
    [[maybe_unused]] const auto wrapAtSpanEnd = [&off, span] {
        if (off < span)
            return true;
        if constexpr (Mode == SampleLoop::Loop)
        {
            off -= span * std::floor (off / span);
            return true;
        }
        return false;
    };
    for (int i = 0; i < n; ++i)
    {
        if constexpr (kFlat)
        {
            // Forward through the stretch where both fades are exactly 1.
            if (dir > 0.0 && off >= flatLo && off <= flatHi)
            {
                if (r.wholeSteps && isWhole (off) && off >= 0.0)
                {
                    int k = 0;
                    off = runWholeFrames<Rev> (r, off, n - i, k, out + i);
                    i += k - 1; // the for loop steps it again
                    if (! wrapAtSpanEnd())
                    {
                        playing = false;
                        break;
                    }
                    continue;
                }
                // The offsets first, then the reads: away from the sample's
                // ends (the read point moves one way, so the first and last
                // tell) they need none of readClamped's tests.
                double offs[kFlatRun];
                const int most = std::min (n - i, kFlatRun);
                const double advance = stepSize * dir;
                int k = 0;
                do
                {
                    offs[k++] = off;
                    off += advance;
                } while (k < most && off <= flatHi);
                const double first = Rev ? start + last - offs[0] : start + offs[0];
                const double final = Rev ? start + last - offs[k - 1] : start + offs[k - 1];
                const double lowest = Rev ? final : first, highest = Rev ? first : final;
                float* const o = out + i;
                if (lowest >= 0.0 && highest < static_cast<double> (frames - 1))
                    readInterior<Rev> (data, start, last, offs, k, g, o);
                else
                    for (int j = 0; j < k; ++j)
                        o[j] += g * readClamped (data, frames, Rev ? start + last - offs[j] : start + offs[j]);
                i += k;
                --i; // the for loop steps it again
                if (! wrapAtSpanEnd())
                {
                    playing = false;
                    break;
                }
                continue;
            }
        }
        const double readPoint = Rev ? start + last - off : start + off;
        float value = readClamped (data, frames, readPoint);
        const auto offsetF = static_cast<float> (off);
        if constexpr (HasAttack)
            value *= clamp01 (offsetF * invAttack);
        if constexpr (HasRelease)
            value *= clamp01 ((spanF - offsetF) * invRelease);
        if constexpr (Fading)
            out[i] += g * value * level;
        else
            out[i] += g * value;

        off += stepSize * dir;

        if constexpr (Released)
        {
            if ((dir < 0.0 && off <= 0.0) || (dir > 0.0 && off >= span))
            {
                playing = false;
                break;
            }
        }
        else if constexpr (Mode == SampleLoop::PingPong)
        {
            if (off > last)
            {
                off = std::max (2.0 * last - off, 0.0);
                dir = -1.0;
            }
            else if (off < 0.0)
            {
                off = std::min (-off, last);
                dir = 1.0;
            }
        }
        else if (off >= span)
        {
            if constexpr (Mode == SampleLoop::Loop)
                off -= span * std::floor (off / span);
            else
            {
                playing = false;
                break;
            }
        }

        if constexpr (Fading)
        {
            level = std::max (level - kFadeDecrement, 0.0f);
            if (level <= 0.0f)
            {
                playing = false;
                break;
            }
        }
    }
    r.off = off;
    r.dir = dir;
    r.level = level;
    return playing;
}

using ShapedFn = bool (*) (ShapedRun&, float*, int) noexcept;

template <bool Rev, SampleLoop Mode, bool Released, bool Fading>
ShapedFn pickEnvelope (bool hasAttack, bool hasRelease) noexcept
{
    if (hasAttack)
        return hasRelease ? &runShaped<Rev, Mode, Released, Fading, true, true>
                          : &runShaped<Rev, Mode, Released, Fading, true, false>;
    return hasRelease ? &runShaped<Rev, Mode, Released, Fading, false, true>
                      : &runShaped<Rev, Mode, Released, Fading, false, false>;
}

template <bool Rev, SampleLoop Mode>
ShapedFn pickState (bool released, bool fading, bool hasAttack, bool hasRelease) noexcept
{
    if (released)
        return fading ? pickEnvelope<Rev, SampleLoop::Off, true, true> (hasAttack, hasRelease)
                      : pickEnvelope<Rev, SampleLoop::Off, true, false> (hasAttack, hasRelease);
    return fading ? pickEnvelope<Rev, Mode, false, true> (hasAttack, hasRelease)
                  : pickEnvelope<Rev, Mode, false, false> (hasAttack, hasRelease);
}

template <bool Rev>
ShapedFn pickMode (SampleLoop mode, bool released, bool fading, bool hasAttack, bool hasRelease) noexcept
{
    switch (mode)
    {
        case SampleLoop::Loop: return pickState<Rev, SampleLoop::Loop> (released, fading, hasAttack, hasRelease);
        case SampleLoop::PingPong:
            return pickState<Rev, SampleLoop::PingPong> (released, fading, hasAttack, hasRelease);
        case SampleLoop::Off: break;
    }
    return pickState<Rev, SampleLoop::Off> (released, fading, hasAttack, hasRelease);
}
} // namespace

void SampleVoice::renderShaped (float* out, int n) noexcept
{
    if (! isPlaying())
        return;
    ShapedRun r; // every field set below: zeroing it first costs a string store per call
    r.data = data;
    r.frames = frames;
    r.start = start;
    r.span = end - start;
    r.last = std::max (r.span - 1.0, 0.0);
    r.step = step;
    r.spanF = static_cast<float> (r.span);
    r.gain = gain;
    r.off = offset;
    r.dir = direction;
    r.level = fadeLevel;
    const bool hasAttack = attack > 0.0f, hasRelease = release > 0.0f;
    // The bounds and the fades' reciprocals depend only on the range and the
    // fades: worked out again only when one of them moved.
    if (r.span != boundsSpan || attack != boundsAttack || release != boundsRelease)
    {
        boundsInvAttack = attack > 0.0f ? 1.0f / attack : 0.0f;
        boundsInvRelease = release > 0.0f ? 1.0f / release : 0.0f;
        r.invAttack = boundsInvAttack;
        r.invRelease = boundsInvRelease;
        flatBounds (r, hasAttack, hasRelease, attack, release);
        boundsSpan = r.span;
        boundsAttack = attack;
        boundsRelease = release;
        boundsLo = r.flatLo;
        boundsHi = r.flatHi;
    }
    r.flatLo = boundsLo;
    r.flatHi = boundsHi;
    r.invAttack = boundsInvAttack;
    r.invRelease = boundsInvRelease;
    r.wholeSteps = step == 1.0 && isWhole (r.start) && isWhole (r.last);
    // The usual block, forward a whole frame a step through the part of the
    // range where the fades are 1, runs here without picking a loop; the
    // loops take over from the offset it leaves, wherever it stops.
    int done = 0;
    bool playing = true;
    double off = r.off;
    if (r.wholeSteps && n > 0 && ! released && ! fading && loop != SampleLoop::PingPong && r.dir > 0.0 && off >= 0.0
        && isWhole (off) && off >= r.flatLo && off <= r.flatHi)
    {
        off = reverse ? runWholeFrames<true> (r, off, n, done, out) : runWholeFrames<false> (r, off, n, done, out);
        if (off >= r.span)
        {
            if (loop == SampleLoop::Loop)
                off -= r.span * std::floor (off / r.span);
            else
                playing = false;
        }
    }
    if (playing && done < n)
    {
        const ShapedFn run = reverse ? pickMode<true> (loop, released, fading, hasAttack, hasRelease)
                                     : pickMode<false> (loop, released, fading, hasAttack, hasRelease);
        r.off = off;
        playing = run (r, out + done, n - done);
        off = r.off;
        direction = r.dir;
        fadeLevel = r.level;
    }
    // The offset from a local: read back from the run state, a store of it
    // would wait on the narrower stores the loops made.
    offset = off;
    if (! playing)
    {
        position = end;
        return;
    }
    const double along = std::min (r.last, off);
    position = reverse ? start + r.last - along : start + along;
}

// The plain per-sample loop the specialised ones above must match.
void SampleVoice::renderShapedReference (float* out, int n) noexcept
{
    if (! isPlaying())
        return;
    const double span = end - start;
    const double last = std::max (span - 1.0, 0.0);
    const auto spanF = static_cast<float> (span);
    const float invAttack = attack > 0.0f ? 1.0f / attack : 0.0f;
    const float invRelease = release > 0.0f ? 1.0f / release : 0.0f;
    // Members the loop reads or updates, kept in locals: writes through `out`
    // could otherwise alias them and force a reload every sample.
    const bool hasAttack = attack > 0.0f, hasRelease = release > 0.0f, rev = reverse, isFading = fading,
               isReleased = released;
    const float g = gain;
    const SampleLoop mode = loop;
    const double stepSize = step;
    double off = offset, dir = direction;
    float level = fadeLevel;
    const auto finish = [&] {
        offset = off;
        direction = dir;
        fadeLevel = level;
        position = end;
    };

    for (int i = 0; i < n; ++i)
    {
        const double readPoint = rev ? start + last - off : start + off;
        float value = readAt (readPoint);
        const auto offsetF = static_cast<float> (off);
        if (hasAttack)
            value *= clamp01 (offsetF * invAttack);
        if (hasRelease)
            value *= clamp01 ((spanF - offsetF) * invRelease);
        out[i] += g * value * (isFading ? level : 1.0f);

        off += stepSize * dir;

        if (isReleased)
        {
            if ((dir < 0.0 && off <= 0.0) || (dir > 0.0 && off >= span))
            {
                finish();
                return;
            }
        }
        else if (mode == SampleLoop::PingPong)
        {
            if (off > last)
            {
                off = std::max (2.0 * last - off, 0.0);
                dir = -1.0;
            }
            else if (off < 0.0)
            {
                off = std::min (-off, last);
                dir = 1.0;
            }
        }
        else if (off >= span)
        {
            if (mode == SampleLoop::Loop)
                off -= span * std::floor (off / span);
            else
            {
                finish();
                return;
            }
        }

        if (isFading)
        {
            level = std::max (level - kFadeDecrement, 0.0f);
            if (level <= 0.0f)
            {
                finish();
                return;
            }
        }
    }
    offset = off;
    direction = dir;
    fadeLevel = level;
    const double along = std::min (last, off);
    position = rev ? start + last - along : start + along;
}
} // namespace zib::dsp
