// The master output stage: automatic gain against the input level, output
// gain, mid/side width and a soft ceiling that never exceeds its level.

#include "dsp/MasterCompressor.h"

#include "dsp/LaneMath.h"
#include "dsp/MasterChainMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zib::dsp
{
namespace
{
    // Mean-square levels at or below this, about -60 dB, leave the auto gain where it stood, so
    // near-silence can't drive the level ratio to an extreme or divide by zero.
    constexpr float kAutoGainFloor = 0.000001f;
    // The two bounds let the automatic gain cut or lift by about 12 dB at most.
    constexpr float kMinAutoGain = 0.25f;
    constexpr float kMaxAutoGain = 4.0f;
    // The ceiling's soft knee starts at this share of the ceiling.
    constexpr float kCeilingKnee = 0.7f;

    // Passes v through unchanged up to the knee, then bends the excess towards the ceiling with
    // tanh. With a ceiling of 1 the knee is 0.7 and the range 0.3, so a magnitude of 1 gives about
    // 0.7 + 0.3 x 0.76 = 0.93. The ceiling has to be above zero, or the range divides by zero.
    inline float softCeiling (float v, float ceiling)
    {
        const float knee = kCeilingKnee * ceiling;
        const float magnitude = std::fabs (v);
        if (magnitude <= knee)
            return v;
        const float range = ceiling - knee;
        return std::copysign (knee + range * master_math::tanh ((magnitude - knee) / range), v);
    }
} // namespace

void ZibComp::setAutoGain (bool on) { settings_.autoGain = on; }

// A non-finite value keeps the last setting. Only the glide's target moves here; outputStage steps
// towards it sample by sample, so the gain doesn't jump.
void ZibComp::setOutputGain (float db)
{
    if (std::isfinite (db))
        settings_.outputGain = comp_range::outputGain.clamp (db);
    outputGain_.target = std::pow (10.0f, settings_.outputGain / 20.0f);
}

void ZibComp::setWidth (float width)
{
    if (std::isfinite (width))
        settings_.width = comp_range::width.clamp (width);
    width_.target = settings_.width;
}

void ZibComp::setCeiling (float db)
{
    if (std::isfinite (db))
        settings_.ceiling = comp_range::ceiling.clamp (db);
    ceiling_.target = std::pow (10.0f, settings_.ceiling / 20.0f);
}

// Handles one sample pair and reads inputMs_, which must already hold the input level for that
// sample. outputStretch repeats this arithmetic in blocks, so a change here belongs there too.
void ZibComp::outputStage (float x, float y, float& outL, float& outR)
{
    // The level is measured on x and y before any gain is applied, so the auto gain doesn't feed
    // back into its own measurement. It runs with auto gain off as well, which keeps the average
    // current for when it is switched on.
    outputMsAuto_ = outputMsAuto_ * c300_ + (x * x + y * y) * 0.5f * (1.0f - c300_);
    if (! settings_.autoGain)
    {
        autoGainTarget_ = 1.0f;
    }
    else if (outputMsAuto_ > kAutoGainFloor && inputMs_ > kAutoGainFloor)
    {
        // The levels are powers, so the square root turns their ratio into an amplitude gain: an
        // input of 0.04 against an output of 0.01 gives 2.
        const float ratio = std::clamp (std::sqrt (inputMs_ / outputMsAuto_), kMinAutoGain, kMaxAutoGain);
        autoGainTarget_ = ratio + (autoGainTarget_ - ratio) * c600_;
    }
    autoGainGlide_.target = autoGainTarget_;
    const float a = autoGainGlide_.next();

    const float gain = a * outputGain_.next();
    const float w = width_.next();
    const float c = ceiling_.next();
    // A width of 1 restores x and y times the gain, and 0 gives mono. With x 0.8, y 0.2 and unit
    // gain, mid is 0.5 and side 0.3, so zero width puts 0.5 on both outputs.
    const float mid = (x + y) * 0.5f * gain;
    const float side = (x - y) * 0.5f * gain * w;
    // The ceiling comes last because both the gain and a wide side signal can raise the peaks.
    outL = softCeiling (mid + side, c);
    outR = softCeiling (mid - side, c);
}
} // namespace zib::dsp

namespace zib::dsp
{
namespace
{
    // Mid/side width and the soft ceiling over a stretch, the samples in
    // vector lanes: softCeiling's arithmetic on every lane, its tanh taken
    // only where a lane passes the knee.
    struct CeilingWidths
    {
        // One block's inputs and outputs. rounded is a multiple of 8, so four-lane and eight-lane
        // kernels both finish on a whole vector; every array must be readable or writable that
        // far.
        struct Stretch
        {
            const float *x, *y, *gain, *width, *ceiling;
            float *outL, *outR;
            int rounded;
        };

        [[gnu::always_inline]] static inline void tanhOf (const lanes::Quad& a, const lanes::QuadMask& wanted, lanes::Quad& t) noexcept
        {
            t = lanes::tanhOfMagnitude (a, wanted);
        }

        [[gnu::always_inline]] static inline void tanhOf (const lanes::Octet& a, const lanes::OctetMask& wanted, lanes::Octet& t) noexcept
        {
            lanes::tanhOfMagnitude (a, wanted, t);
        }

        template <typename V, typename B>
        [[gnu::always_inline]] static inline void soft (const V& v, const V& ceiling, V& out) noexcept
        {
            // Only the top bit of each lane is set, which is the sign bit of a float.
            const B sign = B {} + int32_t (0x80000000u);
            const V knee = kCeilingKnee * ceiling;
            const V magnitude = reinterpret_cast<V> (reinterpret_cast<B> (v) & ~sign);
            // Negating the comparison, rather than testing for greater, sends NaN lanes to the
            // curve, as the scalar version does.
            const B over = ~(magnitude <= knee);
            if (! lanes::anySet (over))
            {
                out = v;
                return;
            }
            const V range = ceiling - knee;
            V t;
            tanhOf ((magnitude - knee) / range, over, t);
            const V curved = knee + range * t;
            // This is copysign done on bits: the curve's magnitude joined with v's sign.
            const V signed_ = reinterpret_cast<V> ((reinterpret_cast<B> (curved) & ~sign) | (reinterpret_cast<B> (v) & sign));
            // Lanes within the knee take v bit for bit, even when a neighbouring lane needed the
            // curve.
            out = reinterpret_cast<V> ((reinterpret_cast<B> (signed_) & over) | (reinterpret_cast<B> (v) & ~over));
        }

        template <typename V, typename B>
        [[gnu::always_inline]] static inline void kernel (const Stretch& s) noexcept
        {
            constexpr int n = int (sizeof (V) / sizeof (float));
            for (int i = 0; i < s.rounded; i += n)
            {
                V x, y, gain, width, ceiling;
                // Loading through memcpy asks for no alignment of the arrays and breaks no
                // aliasing rule.
                std::memcpy (&x, s.x + i, sizeof x);
                std::memcpy (&y, s.y + i, sizeof y);
                std::memcpy (&gain, s.gain + i, sizeof gain);
                std::memcpy (&width, s.width + i, sizeof width);
                std::memcpy (&ceiling, s.ceiling + i, sizeof ceiling);
                const V mid = (x + y) * 0.5f * gain;
                const V side = (x - y) * 0.5f * gain * width;
                V l, r;
                soft<V, B> (mid + side, ceiling, l);
                soft<V, B> (mid - side, ceiling, r);
                std::memcpy (s.outL + i, &l, sizeof l);
                std::memcpy (s.outR + i, &r, sizeof r);
            }
        }

#if ZIB_VECTOR_DISPATCH
        ZIB_TARGET_AVX2 static void avx2 (const Stretch& s) noexcept { kernel<lanes::Octet, lanes::OctetMask> (s); }
        ZIB_TARGET_AVX512 static void avx512 (const Stretch& s) noexcept { kernel<lanes::Octet, lanes::OctetMask> (s); }
#endif

        // Picks the kernel for the machine at run time. The baseline case leaves the switch and
        // uses four lanes, as do builds without dispatch.
        static void run (const Stretch& s) noexcept
        {
#if ZIB_VECTOR_DISPATCH
            switch (vectorWidth())
            {
                case VectorWidth::Avx512: return avx512 (s);
                case VectorWidth::Avx2: return avx2 (s);
                case VectorWidth::Baseline: break;
            }
#endif
            kernel<lanes::Quad, lanes::QuadMask> (s);
        }
    };

    // The glide's values over a stretch, as its next() would give them.
    void glideValues (ZibComp::Glide& g, float* values, int count) noexcept
    {
        // Both stages must sit on the target before a constant can stand in for stepping; with
        // either one off it, the values are still moving.
        if (g.stage1 == g.target && g.stage2 == g.target)
            std::fill (values, values + count, g.stage2);
        else
            for (int i = 0; i < count; ++i)
                values[i] = g.next();
    }
} // namespace

// The state in locals: the output may alias the object. The gains step per
// sample, then width and ceiling run on vector lanes.
void ZibComp::outputStretch (const float* x, const float* y, const float* inputLevel, float* outL, float* outR, int count)
{
    // Each local array holds this many floats, so count must not exceed it.
    constexpr int kMost = 64;
    if (count < 1)
        return;
    if (referenceLoops_)
    {
        for (int i = 0; i < count; ++i)
        {
            // outputStage takes the input level from the member, so it is set before each call.
            inputMs_ = inputLevel[i];
            outputStage (x[i], y[i], outL[i], outR[i]);
        }
        return;
    }
    // Rounds up to a multiple of 8: 5 becomes 8, 13 becomes 16 and 64 stays 64.
    const int rounded = (count + 7) / 8 * 8;
    alignas (32) float gains[kMost], widths[kMost], ceilings[kMost], xs[kMost], ys[kMost], left[kMost], right[kMost];
    {
        Glide autoGain = autoGainGlide_;
        float msAuto = outputMsAuto_, target = autoGainTarget_;
        const float c300 = c300_, c600 = c600_;
        const bool autoGainOn = settings_.autoGain;
        for (int i = 0; i < count; ++i)
        {
            const float xi = x[i], yi = y[i], inputMs = inputLevel[i];
            // These steps mirror outputStage, including the order of operations, so both paths
            // follow the same gain.
            msAuto = msAuto * c300 + (xi * xi + yi * yi) * 0.5f * (1.0f - c300);
            if (! autoGainOn)
            {
                target = 1.0f;
            }
            else if (msAuto > kAutoGainFloor && inputMs > kAutoGainFloor)
            {
                const float ratio = std::clamp (std::sqrt (inputMs / msAuto), kMinAutoGain, kMaxAutoGain);
                target = ratio + (target - ratio) * c600;
            }
            autoGain.target = target;
            gains[i] = autoGain.next();
        }
        autoGainGlide_ = autoGain;
        outputMsAuto_ = msAuto;
        autoGainTarget_ = target;
    }
    float outputGains[kMost];
    glideValues (outputGain_, outputGains, count);
    glideValues (width_, widths, count);
    glideValues (ceiling_, ceilings, count);
    for (int i = 0; i < count; ++i)
        gains[i] = gains[i] * outputGains[i];
    // Local copies allow padding past count without touching the caller's arrays.
    std::copy (x, x + count, xs);
    std::copy (y, y + count, ys);
    // The padded lanes are computed and then dropped. Filling them with 1 gives them a valid
    // ceiling, so their knee division has a nonzero range.
    for (float* pad : { gains, widths, ceilings, xs, ys })
        std::fill (pad + count, pad + rounded, 1.0f);
    CeilingWidths::run ({ xs, ys, gains, widths, ceilings, left, right, rounded });
    std::copy (left, left + count, outL);
    std::copy (right, right + count, outR);
    // Leaves the member as the per-sample path would, holding the last sample's level.
    inputMs_ = inputLevel[count - 1];
}
} // namespace zib::dsp
