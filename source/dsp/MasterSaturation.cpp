// The master saturation: three curves with a drive-dependent normaliser, run
// at twice the rate through a half-band polyphase filter, with a tone low-pass
// on the wet path and a dry path delayed to the same latency.

#include "dsp/MasterCompressor.h"
#include "dsp/DspHelpers.h"
#include "dsp/LaneMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zib::dsp
{
namespace
{
    constexpr float kTwoOverPi = float (2.0 / kPiD);

    constexpr float kTapeLinear = 1.1f;
    constexpr float kTapeEven = 0.08f;
    constexpr float kTubeBias = 0.28f;
    constexpr float kTapeToneScale = 0.6f;
    constexpr float kMaxToneFraction = 0.45f;
    // Output compensation falls with drive: 1 at 0 dB, about 0.58 at 18 dB.
    constexpr float kCompensationSlope = 0.65f;
    constexpr float kCompensationFloor = 0.35f;
    constexpr float kMinCurveEnd = 0.000001f;
    constexpr int kHalfBandOrder = 30; // 31 taps at twice the rate

    // Sum of h[k] * x[-k] for the 16 side taps, which are symmetric
    // (h[k] = h[15 - k]): eight products in four independent chains. Scalar
    // on purpose: vector loads straight after the scalar history writes
    // would stall on store forwarding.
    inline float symmetricDot (const float* h, const float* x)
    {
        float acc[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int k = 0; k < 8; ++k)
            acc[k & 3] += h[k] * (x[-k] + x[k - 15]);
        return (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }

    SaturationMode sanitise (SaturationMode mode)
    {
        return uint8_t (mode) > uint8_t (comp_range::kLastSaturationMode) ? comp_range::kLastSaturationMode : mode;
    }

    inline float rawCurve (SaturationMode mode, float u, float d, float tubeOffset)
    {
        switch (mode)
        {
            case SaturationMode::Tape:
                return kTwoOverPi * std::atan (kTapeLinear * d * u + kTapeEven * d * u * u);
            case SaturationMode::Tube:
                return master_math::tanh (d * (u + kTubeBias)) - tubeOffset;
            case SaturationMode::Console:
            default:
                return master_math::tanh (d * u);
        }
    }

    float normaliserFor (SaturationMode mode, float d, float tubeOffset)
    {
        const float p = std::fabs (rawCurve (mode, 1.0f, d, tubeOffset));
        const float n = std::fabs (rawCurve (mode, -1.0f, d, tubeOffset));
        return std::min (kCompensationSlope / std::sqrt (d) + kCompensationFloor, 1.0f) / std::max ({ p, n, kMinCurveEnd });
    }
} // namespace

float saturateSample (SaturationMode mode, float sample, float driveGain)
{
    mode = sanitise (mode);
    const float tubeOffset = master_math::tanh (kTubeBias * driveGain);
    return rawCurve (mode, sample, driveGain, tubeOffset) * normaliserFor (mode, driveGain, tubeOffset);
}

void ZibComp::Oversampler::clear()
{
    std::fill (std::begin (input), std::end (input), 0.0f);
    std::fill (std::begin (y1), std::end (y1), 0.0f);
    std::fill (std::begin (y0), std::end (y0), 0.0f);
    writePos = 0;
}

void ZibComp::Oversampler::push (float x)
{
    input[writePos] = x;
    input[writePos + kOversampleTaps] = x;
    y0[writePos] = y0[writePos + kOversampleTaps] = 0.0f;
    y1[writePos] = y1[writePos + kOversampleTaps] = 0.0f;
    writePos = (writePos + 1) % kOversampleTaps;
}

void ZibComp::prepareInterpolator()
{
    double taps[kHalfBandOrder + 1];
    double sum = 0.0;
    for (int i = -15; i <= 15; ++i)
    {
        const double ideal = i == 0 ? 0.5 : std::sin (i * kPiD / 2.0) / (i * kPiD);
        const double phase = double (i + 15) / kHalfBandOrder;
        const double window = 0.42 - 0.5 * std::cos (2.0 * kPiD * phase) + 0.08 * std::cos (4.0 * kPiD * phase);
        taps[i + 15] = ideal * window;
        sum += taps[i + 15];
    }
    int k = 0;
    for (int i = -15; i <= 15; i += 2)
        h_[k++] = float (taps[i + 15] / sum);
    hc_ = float (taps[15] / sum);
}

void ZibComp::refreshNormaliser (SaturationMode mode, float driveGain)
{
    if (driveGain == normaliserDrive_ && mode == normaliserMode_)
        return;
    normaliserDrive_ = driveGain;
    normaliserMode_ = mode;
    curveDrive_ = driveGain;
    tubeOffset_ = master_math::tanh (kTubeBias * driveGain);
    normaliser_ = normaliserFor (mode, driveGain, tubeOffset_);
}

void ZibComp::Oversampler::interpolate (float x, const float* h, float hc, float& u0, float& u1)
{
    interpolateAhead (0, x, h, hc, u0, u1);
}

void ZibComp::Oversampler::interpolateAhead (int ahead, float x, const float* h, float hc, float& u0, float& u1)
{
    const int w = (writePos + ahead) % kOversampleTaps;
    input[w] = x;
    input[w + kOversampleTaps] = x;
    const float* newest = input + w + kOversampleTaps; // x[n - k] at newest[-k]
    u0 = 2.0f * symmetricDot (h, newest); // the side-tap phase, 7.5 samples late
    u1 = 2.0f * hc * newest[-7];          // the centre phase, 7 samples late
}

float ZibComp::Oversampler::decimate (float y0Value, float y1Value, const float* h, float hc)
{
    const int w = writePos;
    y0[w] = y0[w + kOversampleTaps] = y0Value;
    y1[w] = y1[w + kOversampleTaps] = y1Value;
    // Decimate at the phase that keeps the whole path exactly 15 samples late,
    // in step with the dry delay: the centre tap on the centre phase 8 back,
    // the side taps on the side-tap phase.
    const float out = hc * y1[w + kOversampleTaps - 8] + symmetricDot (h, y0 + w + kOversampleTaps);
    writePos = (w + 1) % kOversampleTaps;
    return out;
}

float ZibComp::saturateOversampled (int channel, float sample, SaturationMode mode, float driveGain)
{
    refreshNormaliser (sanitise (mode), driveGain);
    Oversampler& os = oversampler_[channel];
    float u0 = 0.0f, u1 = 0.0f;
    os.interpolate (sample, h_, hc_, u0, u1);
    const float y0 = rawCurve (normaliserMode_, u0, curveDrive_, tubeOffset_) * normaliser_;
    const float y1 = rawCurve (normaliserMode_, u1, curveDrive_, tubeOffset_) * normaliser_;
    return os.decimate (y0, y1, h_, hc_);
}

// The curve with its normaliser on four twice-rate samples.
ZibComp::Lanes ZibComp::curveLanes (Lanes u) const
{
    Lanes y {};
    switch (normaliserMode_)
    {
        case SaturationMode::Console:
            y = master_math::tanh (curveDrive_ * u);
            break;
        case SaturationMode::Tube:
            y = master_math::tanh (curveDrive_ * (u + kTubeBias)) - tubeOffset_;
            break;
        case SaturationMode::Tape:
        default:
            for (int i = 0; i < 4; ++i)
                y[i] = rawCurve (SaturationMode::Tape, u[i], curveDrive_, tubeOffset_);
            break;
    }
    return y * normaliser_;
}

// Both channels at once: the four twice-rate samples share one vector curve.
void ZibComp::saturateStereo (float inL, float inR, float driveGain, float& outL, float& outR)
{
    refreshNormaliser (settings_.saturationMode, driveGain);
    Lanes u {};
    float u0 = 0.0f, u1 = 0.0f;
    oversampler_[0].interpolate (inL, h_, hc_, u0, u1);
    u[0] = u0;
    u[1] = u1;
    oversampler_[1].interpolate (inR, h_, hc_, u0, u1);
    u[2] = u0;
    u[3] = u1;

    const Lanes y = curveLanes (u);
    outL = oversampler_[0].decimate (y[0], y[1], h_, hc_);
    outR = oversampler_[1].decimate (y[2], y[3], h_, hc_);
}

// A stretch's wet path with the samples in vector lanes: each pass's
// per-sample arithmetic (the interpolator's dot, the curve, the decimator's
// dot) is the scalar one on every lane, the histories laid out flat.
struct SaturationWidths
{
    static constexpr int kMost = 64;
    static constexpr int kTaps = ZibComp::kOversampleTaps;
    static constexpr int kHalf = kTaps / 2;

    // symmetricDot for the windows ending at x, x + 1, ... (one per lane).
    template <typename V>
    [[gnu::always_inline]] static inline void dot (const float* h, const float* x, V& result) noexcept
    {
        V acc[4] = {};
        for (int k = 0; k < kHalf; ++k)
        {
            V newer, older;
            lanes::loadLanes (x - k, newer);
            lanes::loadLanes (x + k - (kTaps - 1), older);
            acc[k & 3] = acc[k & 3] + h[k] * (newer + older);
        }
        result = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }

    template <typename V, typename B>
    [[gnu::always_inline]] static inline void wet (ZibComp& c, const float* inL, const float* inR, int count, float* wetL, float* wetR) noexcept
    {
        constexpr int n = int (sizeof (V) / sizeof (float));
        const int rounded = (count + n - 1) / n * n;
        const float* h = c.h_;
        const float hc = c.hc_;
        // Twice-rate samples: side-tap and centre phase of the left, then the right.
        float u[4][kMost];
        float history[kTaps - 1 + kMost];
        for (int ch = 0; ch < 2; ++ch)
        {
            ZibComp::Oversampler& os = c.oversampler_[ch];
            const float* in = ch == 0 ? inL : inR;
            const int w = os.writePos;
            std::memcpy (history, os.input + w + 1, sizeof (float) * (kTaps - 1)); // the 15 before the stretch
            std::memcpy (history + kTaps - 1, in, sizeof (float) * size_t (count));
            std::fill (history + kTaps - 1 + count, history + kTaps - 1 + rounded, 0.0f);
            const float centre = 2.0f * hc;
            for (int i = 0; i < rounded; i += n)
            {
                const float* newest = history + kTaps - 1 + i;
                V d, x;
                dot (h, newest, d);
                lanes::loadLanes (newest - 7, x);
                const V side = 2.0f * d;
                const V mid = centre * x;
                std::memcpy (u[2 * ch] + i, &side, sizeof side);
                std::memcpy (u[2 * ch + 1] + i, &mid, sizeof mid);
            }
            // Only the newest 16 stay in the ring.
            for (int i = std::max (count - kTaps, 0); i < count; ++i)
            {
                const int slot = (w + i) % kTaps;
                os.input[slot] = os.input[slot + kTaps] = in[i];
            }
        }

        const float drive = c.curveDrive_, offset = c.tubeOffset_, normaliser = c.normaliser_;
        const SaturationMode mode = c.normaliserMode_;
        for (auto& lane : u)
        {
            if (mode == SaturationMode::Console || mode == SaturationMode::Tube)
            {
                const float bias = mode == SaturationMode::Tube ? kTubeBias : 0.0f;
                for (int i = 0; i < rounded; i += n)
                {
                    V x, y;
                    lanes::loadLanes (lane + i, x);
                    if (mode == SaturationMode::Tube)
                    {
                        master_math::tanhOf<V, B> (drive * (x + bias), y);
                        y = (y - offset) * normaliser;
                    }
                    else
                    {
                        master_math::tanhOf<V, B> (drive * x, y);
                        y = y * normaliser;
                    }
                    std::memcpy (lane + i, &y, sizeof y);
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    lane[i] = rawCurve (SaturationMode::Tape, lane[i], drive, offset) * normaliser;
                std::fill (lane + count, lane + rounded, 0.0f);
            }
        }

        float centreHistory[kHalf + kMost];
        for (int ch = 0; ch < 2; ++ch)
        {
            ZibComp::Oversampler& os = c.oversampler_[ch];
            const float* side = u[2 * ch];
            const float* mid = u[2 * ch + 1];
            const int w = os.writePos;
            std::memcpy (history, os.y0 + w + 1, sizeof (float) * (kTaps - 1));
            std::memcpy (history + kTaps - 1, side, sizeof (float) * size_t (rounded));
            std::memcpy (centreHistory, os.y1 + w + kHalf, sizeof (float) * kHalf);
            std::memcpy (centreHistory + kHalf, mid, sizeof (float) * size_t (rounded));
            float* out = ch == 0 ? wetL : wetR;
            for (int i = 0; i < rounded; i += n)
            {
                V d, centreLate;
                dot (h, history + kTaps - 1 + i, d);
                lanes::loadLanes (centreHistory + i, centreLate); // the centre phase 8 back
                const V y = hc * centreLate + d;
                std::memcpy (out + i, &y, sizeof y);
            }
            for (int i = std::max (count - kTaps, 0); i < count; ++i)
            {
                const int slot = (w + i) % kTaps;
                os.y0[slot] = os.y0[slot + kTaps] = side[i];
                os.y1[slot] = os.y1[slot + kTaps] = mid[i];
            }
            os.writePos = (w + count) % kTaps;
        }
    }

    static void baseline (ZibComp& c, const float* inL, const float* inR, int count, float* wetL, float* wetR) noexcept
    {
        wet<master_math::Lanes, master_math::LaneBits> (c, inL, inR, count, wetL, wetR);
    }

#if ZIB_VECTOR_DISPATCH
    using Octet = float __attribute__ ((vector_size (32)));
    using OctetBits = int32_t __attribute__ ((vector_size (32)));
    using Sixteen = float __attribute__ ((vector_size (64)));
    using SixteenBits = int32_t __attribute__ ((vector_size (64)));

    ZIB_TARGET_AVX2 static void avx2 (ZibComp& c, const float* inL, const float* inR, int count, float* wetL, float* wetR) noexcept
    {
        wet<Octet, OctetBits> (c, inL, inR, count, wetL, wetR);
    }

    ZIB_TARGET_AVX512 static void avx512 (ZibComp& c, const float* inL, const float* inR, int count, float* wetL, float* wetR) noexcept
    {
        wet<Sixteen, SixteenBits> (c, inL, inR, count, wetL, wetR);
    }
#endif

    static void run (ZibComp& c, const float* inL, const float* inR, int count, float* wetL, float* wetR) noexcept
    {
#if ZIB_VECTOR_DISPATCH
        switch (vectorWidth())
        {
            case VectorWidth::Avx512: return avx512 (c, inL, inR, count, wetL, wetR);
            case VectorWidth::Avx2: return avx2 (c, inL, inR, count, wetL, wetR);
            case VectorWidth::Baseline: break;
        }
#endif
        baseline (c, inL, inR, count, wetL, wetR);
    }
};

// While the wet path is heard and the drive stands still, the stretch runs
// in three passes: every sample's interpolation, the curve on all of them,
// then the decimation in order. Each pass is free of the others' latency;
// the arithmetic is saturationStage's.
void ZibComp::saturateStretch (const float* inL, const float* inR, float* outL, float* outR, int count)
{
    // The batch: the samples from the start on whose mix is heard and whose
    // drive equals the first one's.
    constexpr int kMost = 64;
    float mixes[kMost];
    float drive = 0.0f;
    int batch = 0;
    const auto settled = [] (const Glide& g) { return g.stage1 == g.target && g.stage2 == g.target; };
    if (settled (saturationMix_) && settled (drive_) && ! saturationMix_.restsAtZero())
    {
        // Both glides rest: every step would give the same values.
        batch = std::min (count, kMost);
        drive = drive_.stage2;
        std::fill (mixes, mixes + batch, saturationMix_.stage2);
    }
    for (; batch < std::min (count, kMost); ++batch)
    {
        const Glide mixBefore = saturationMix_, driveBefore = drive_;
        const float mix = saturationMix_.next();
        const float d = drive_.next();
        if (batch == 0)
            drive = d;
        if (saturationMix_.restsAtZero() || d != drive)
        {
            // This sample takes the per-sample path, which steps the glides itself.
            saturationMix_ = mixBefore;
            drive_ = driveBefore;
            break;
        }
        mixes[batch] = mix;
    }

    if (batch > 0)
    {
        refreshNormaliser (settings_.saturationMode, drive);
        float wetL[kMost], wetR[kMost];
        SaturationWidths::run (*this, inL, inR, batch, wetL, wetR);
        master_math::SectionPair<CompBiquad> tone (tone_[0], tone_[1]);
        int dryPos = dryPos_;
        for (int i = 0; i < batch; ++i)
        {
            const Lanes wet = tone.process (Lanes { wetL[i], wetR[i], 0.0f, 0.0f });
            // saturationMixdown's steps.
            dry_[0][dryPos] = inL[i];
            dry_[1][dryPos] = inR[i];
            dryPos = (dryPos + 1) % 16;
            const float dryL = dry_[0][dryPos];
            const float dryR = dry_[1][dryPos];
            const float mix = mixes[i];
            outL[i] = dryL + (wet[0] - dryL) * mix;
            outR[i] = dryR + (wet[1] - dryR) * mix;
        }
        dryPos_ = dryPos;
        tone.storeTo (tone_[0], tone_[1]);
    }
    for (int i = batch; i < count; ++i)
        saturationStage (inL[i], inR[i], outL[i], outR[i]);
}

void ZibComp::saturationMixdown (float mix, float inL, float inR, float wetL, float wetR, float& outL, float& outR)
{
    dry_[0][dryPos_] = inL;
    dry_[1][dryPos_] = inR;
    dryPos_ = (dryPos_ + 1) % 16;
    // The slot after the newest holds the value written 15 samples earlier.
    const float dryL = dry_[0][dryPos_];
    const float dryR = dry_[1][dryPos_];

    outL = dryL + (wetL - dryL) * mix;
    outR = dryR + (wetR - dryR) * mix;
}

void ZibComp::saturationStage (float inL, float inR, float& outL, float& outR)
{
    const float mix = saturationMix_.next();
    const float drive = drive_.next();

    // With the mix resting at 0 the wet path is not heard: keep only its input
    // history current, so switching on starts from the recent signal.
    float wetL = 0.0f, wetR = 0.0f;
    if (saturationMix_.restsAtZero())
    {
        oversampler_[0].push (inL);
        oversampler_[1].push (inR);
    }
    else
    {
        saturateStereo (inL, inR, drive, wetL, wetR);
        wetL = tone_[0].process (wetL);
        wetR = tone_[1].process (wetR);
    }

    saturationMixdown (mix, inL, inR, wetL, wetR, outL, outR);
}

void ZibComp::updateTone()
{
    const float scale = settings_.saturationMode == SaturationMode::Tape ? kTapeToneScale : 1.0f;
    const double hz = std::min (settings_.saturationTone * scale, kMaxToneFraction * sampleRate_);
    for (auto& t : tone_)
        t.setLowpass (hz, CompBiquad::kButterworthQ, sampleRate_);
}

void ZibComp::setSaturationEnabled (bool on)
{
    settings_.saturationEnabled = on;
    saturationMix_.target = on ? settings_.saturationMix : 0.0f;
}

void ZibComp::setSaturationMode (SaturationMode mode)
{
    mode = sanitise (mode);
    if (mode == settings_.saturationMode)
        return;
    settings_.saturationMode = mode;
    updateTone();
}

void ZibComp::setDrive (float db)
{
    if (std::isfinite (db))
        settings_.saturationDrive = comp_range::saturationDrive.clamp (db);
    drive_.target = std::pow (10.0f, settings_.saturationDrive / 20.0f);
}

void ZibComp::setTone (float hz)
{
    if (std::isfinite (hz))
        settings_.saturationTone = comp_range::saturationTone.clamp (hz);
    updateTone();
}

void ZibComp::setSaturationMix (float mix)
{
    if (std::isfinite (mix))
        settings_.saturationMix = comp_range::saturationMix.clamp (mix);
    setSaturationEnabled (settings_.saturationEnabled);
}
} // namespace zib::dsp
