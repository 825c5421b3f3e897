#include "dsp/MasterCompressor.h"
#include "dsp/DspHelpers.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
    constexpr float kMinRate = 1000.0f;
    constexpr float kDefaultRate = 48000.0f;
    constexpr double kMaxFilterFraction = 0.49;

    constexpr float kShortGlideSec = 0.008f;
    constexpr float kMediumGlideSec = 0.02f;
    constexpr float kAutoGainGlideSec = 0.05f;

    struct DetectorTimes
    {
        float attackSec, releaseSec;
    };
    constexpr DetectorTimes kBandTimes[3] = { { 0.030f, 0.250f }, { 0.010f, 0.150f }, { 0.003f, 0.080f } };

    constexpr float kBandKneeDb = 4.0f;
    constexpr float kGlueKneeDb = 2.0f;
    constexpr float kSilentDb = -120.0f;
    constexpr float kSilentPeak = 0.000001f;
    constexpr float kEnvelopeFloorDb = 0.00001f;
    constexpr float kDefaultAutoReleaseSec = 0.4f;
    // Automatic release from the crest factor: dense material releases slowly.
    constexpr float kAutoReleaseBase = 1.4f;
    constexpr float kAutoReleasePerCrest = 0.22f;
    constexpr float kMinReleaseSec = 0.1f;
    constexpr float kMaxReleaseSec = 1.2f;

    float trackerCoefficient (float rate, float seconds)
    {
        const float samples = rate * seconds;
        return samples > 1.0f ? std::exp (-1.0f / samples) : 0.0f;
    }

    constexpr float kNepersPerDb = 0.11512925464970229f; // ln(10) / 20
    float dbToGain (float db) { return std::exp (db * kNepersPerDb); }

    float levelDb (float peak) { return peak <= kSilentPeak ? kSilentDb : 20.0f * std::log10 (peak); }

    // Clamped store that keeps the old value for non-finite input: a NaN in a
    // recursive filter or detector would otherwise silence the master for good.
    bool store (float& field, float value, float lo, float hi)
    {
        if (! std::isfinite (value))
            return false;
        const float clamped = std::clamp (value, lo, hi);
        const bool changed = clamped != field;
        field = clamped;
        return changed;
    }

    // Gain reduction in dB of a compressor with a soft knee of kneeDb.
    inline float softKneeReduction (float levelDb, float thresholdDb, float ratio, float kneeDb)
    {
        const float x = levelDb - thresholdDb;
        const float slope = 1.0f - 1.0f / ratio;
        if (2.0f * x <= -kneeDb)
            return 0.0f;
        if (2.0f * std::fabs (x) < kneeDb)
        {
            const float k = x + kneeDb / 2.0f;
            return k * k * slope / (2.0f * kneeDb);
        }
        return x * slope;
    }

    bool validBand (int band) { return band >= 0 && band < 3; }

    void setCoefficients (CompBiquad& f, double b0, double b1, double b2, double a1, double a2)
    {
        f.b0 = float (b0);
        f.b1 = float (b1);
        f.b2 = float (b2);
        f.a1 = float (a1);
        f.a2 = float (a2);
    }

    struct Cookbook
    {
        double cosw, alpha, a0;
        Cookbook (double frequency, double q, double sampleRate)
        {
            const double w = 2.0 * kPiD * std::min (frequency, kMaxFilterFraction * sampleRate) / sampleRate;
            cosw = std::cos (w);
            alpha = std::sin (w) / (2.0 * q);
            a0 = 1.0 + alpha;
        }
    };
} // namespace

void CompBiquad::setLowpass (double frequency, double q, double sampleRate)
{
    const Cookbook c (frequency, q, sampleRate);
    const double b0v = (1.0 - c.cosw) / (2.0 * c.a0);
    setCoefficients (*this, b0v, (1.0 - c.cosw) / c.a0, b0v, -2.0 * c.cosw / c.a0, (1.0 - c.alpha) / c.a0);
}

void CompBiquad::setHighpass (double frequency, double q, double sampleRate)
{
    const Cookbook c (frequency, q, sampleRate);
    const double b0v = (1.0 + c.cosw) / (2.0 * c.a0);
    setCoefficients (*this, b0v, -(1.0 + c.cosw) / c.a0, b0v, -2.0 * c.cosw / c.a0, (1.0 - c.alpha) / c.a0);
}

void CompBiquad::setAllpass (double frequency, double q, double sampleRate)
{
    const Cookbook c (frequency, q, sampleRate);
    setCoefficients (*this, (1.0 - c.alpha) / c.a0, -2.0 * c.cosw / c.a0, 1.0, -2.0 * c.cosw / c.a0, (1.0 - c.alpha) / c.a0);
}

void ZibComp::Detector::setTimes (float attackSec, float releaseSec, float rate)
{
    attack = trackerCoefficient (rate, attackSec);
    release = trackerCoefficient (rate, releaseSec);
}

void ZibComp::Split::set (double frequency, double sampleRate)
{
    CompBiquad lp, hp;
    lp.setLowpass (frequency, CompBiquad::kButterworthQ, sampleRate);
    hp.setHighpass (frequency, CompBiquad::kButterworthQ, sampleRate);
    b0 = Lanes { lp.b0, hp.b0, lp.b0, hp.b0 };
    b1 = Lanes { lp.b1, hp.b1, lp.b1, hp.b1 };
    b2 = Lanes { lp.b2, hp.b2, lp.b2, hp.b2 };
    a1 = Lanes { lp.a1, hp.a1, lp.a1, hp.a1 };
    a2 = Lanes { lp.a2, hp.a2, lp.a2, hp.a2 };
}

void ZibComp::Split::clear()
{
    for (int s = 0; s < 2; ++s)
        z1[s] = z2[s] = Lanes {};
}

ZibComp::ZibComp()
{
    for (auto& slot : spectrumTap_)
        slot.store (0.0f, std::memory_order_relaxed);
    for (auto& channel : stereoTap_)
        for (auto& slot : channel)
            slot.store (0.0f, std::memory_order_relaxed);

    // Targets of the default settings, so a fresh object already passes audio
    // as its settings describe.
    setDrive (settings_.saturationDrive);
    setOutputGain (settings_.outputGain);
    setWidth (settings_.width);
    setCeiling (settings_.ceiling);
    setSaturationEnabled (settings_.saturationEnabled);
    setGlueEnabled (settings_.glueEnabled);
    updateBandTargets();
    prepare (kDefaultRate);
}

void ZibComp::prepare (float sampleRate)
{
    sampleRate_ = sampleRate > kMinRate ? sampleRate : kDefaultRate;
    const float fs = sampleRate_;

    for (Glide* g : { &drive_, &outputGain_, &width_, &ceiling_, &bandMakeup_[0], &bandMakeup_[1], &bandMakeup_[2] })
        g->coeff = onePoleCoef (fs, kShortGlideSec);
    for (Glide* g : { &bassMonoAmount_, &multibandAmount_, &glueWet_, &glueDry_, &saturationMix_ })
        g->coeff = onePoleCoef (fs, kMediumGlideSec);
    autoGainGlide_.coeff = onePoleCoef (fs, kAutoGainGlideSec);

    for (int b = 0; b < 3; ++b)
        band_[b].setTimes (kBandTimes[b].attackSec, kBandTimes[b].releaseSec, fs);

    c300_ = trackerCoefficient (fs, 0.3f);
    c250_ = trackerCoefficient (fs, 0.25f);
    c800_ = trackerCoefficient (fs, 0.8f);
    c600_ = trackerCoefficient (fs, 0.6f);

    meterPeriod_ = std::max (int (0.02f * fs), 1);
    loudnessBlockLength_ = std::max (int (fs / 10.0f), 1);
    prepareInterpolator();
    prepareKWeighting();

    filtersDirty_ = true;
    updateFilters();
    updateTone();
    updateBandTargets();
    reset();
}

void ZibComp::reset()
{
    clearState();
    autoReleaseSec_ = kDefaultAutoReleaseSec;
    autoGainTarget_ = 1.0f;
    autoGainGlide_.target = 1.0f;
    landGlides();
    clearMeters();
}

void ZibComp::clearState()
{
    mono_.clear();
    lowSplit_.clear();
    highSplit_.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        compensation_[ch].clear();
        tone_[ch].clear();
        kShelf_[ch].clear();
        kHighpass_[ch].clear();
        oversampler_[ch].clear();
        std::fill (std::begin (dry_[ch]), std::end (dry_[ch]), 0.0f);
    }
    dryPos_ = 0;
    for (auto& d : band_)
        d.envDb = 0.0f;
    glue_.envDb = 0.0f;
    std::fill (std::begin (bandGrDb_), std::end (bandGrDb_), 0.0f);
    glueGrDb_ = 0.0f;
    glueMeanSquare_ = 0.0f;
    glueHeldPeak_ = 0.0f;
}

void ZibComp::landGlides()
{
    for (Glide* g : { &bassMonoAmount_, &multibandAmount_, &glueWet_, &glueDry_, &bandMakeup_[0], &bandMakeup_[1], &bandMakeup_[2],
                      &saturationMix_, &drive_, &outputGain_, &width_, &ceiling_, &autoGainGlide_ })
        g->land();
}

void ZibComp::setBassMono (bool on)
{
    settings_.bassMono = on;
    bassMonoAmount_.target = on ? 1.0f : 0.0f;
}

void ZibComp::setMonoFrequency (float hz)
{
    if (store (settings_.monoFrequency, hz, 40.0f, 300.0f))
        filtersDirty_ = true;
}

void ZibComp::setMultibandEnabled (bool on)
{
    settings_.multibandEnabled = on;
    multibandAmount_.target = on ? 1.0f : 0.0f;
    updateBandTargets();
}

void ZibComp::setSplits (float lowHz, float highHz)
{
    bool changed = store (settings_.lowSplit, lowHz, 60.0f, 7500.0f);
    // The high split keeps at least 1.6 times the low one, re-clamped even when
    // only the low split moved.
    const float high = std::isfinite (highHz) ? highHz : settings_.highSplit;
    changed = store (settings_.highSplit, high, 1.6f * settings_.lowSplit, 12000.0f) || changed;
    if (changed)
        filtersDirty_ = true;
}

void ZibComp::setBandThreshold (int band, float db)
{
    if (validBand (band))
        store (settings_.bandThreshold[band], db, -40.0f, 0.0f);
}

void ZibComp::setBandRatio (int band, float ratio)
{
    if (validBand (band))
        store (settings_.bandRatio[band], ratio, 1.0f, 8.0f);
}

void ZibComp::setBandGain (int band, float db)
{
    if (! validBand (band))
        return;
    store (settings_.bandGain[band], db, -12.0f, 12.0f);
    updateBandTargets();
}

void ZibComp::setBandSolo (int band, bool solo)
{
    if (! validBand (band))
        return;
    settings_.bandSolo[band] = solo;
    updateBandTargets();
}

void ZibComp::setGlueEnabled (bool on)
{
    settings_.glueEnabled = on;
    glueWet_.target = on ? settings_.glueMix : 0.0f;
    glueDry_.target = on ? 1.0f - settings_.glueMix : 1.0f;
}

void ZibComp::setGlueThreshold (float db) { store (settings_.glueThreshold, db, -30.0f, 0.0f); }

void ZibComp::setGlueRatio (float ratio) { store (settings_.glueRatio, ratio, 1.0f, 20.0f); }

void ZibComp::setGlueAttack (float ms) { store (settings_.glueAttack, ms, 0.1f, 30.0f); }

void ZibComp::setGlueRelease (float seconds)
{
    if (std::isfinite (seconds) && seconds < 0.0f)
        settings_.glueRelease = -1.0f; // automatic
    else
        store (settings_.glueRelease, seconds, kMinReleaseSec, kMaxReleaseSec);
}

void ZibComp::setGlueMakeup (float db) { store (settings_.glueMakeup, db, 0.0f, 15.0f); }

void ZibComp::setGlueMix (float mix)
{
    store (settings_.glueMix, mix, 0.0f, 1.0f);
    setGlueEnabled (settings_.glueEnabled);
}

void ZibComp::updateFilters()
{
    if (! filtersDirty_)
        return;
    filtersDirty_ = false;
    const double fs = sampleRate_;
    mono_.set (settings_.monoFrequency, fs);
    lowSplit_.set (settings_.lowSplit, fs);
    highSplit_.set (settings_.highSplit, fs);
    for (auto& c : compensation_)
        c.setAllpass (settings_.highSplit, CompBiquad::kButterworthQ, fs);
}

void ZibComp::updateBandTargets()
{
    const bool anySolo = settings_.bandSolo[0] || settings_.bandSolo[1] || settings_.bandSolo[2];
    for (int b = 0; b < 3; ++b)
    {
        float target = 1.0f;
        if (settings_.multibandEnabled)
            target = (! anySolo || settings_.bandSolo[b]) ? dbToGain (settings_.bandGain[b]) : 0.0f;
        bandMakeup_[b].target = target;
    }
}

float ZibComp::gainComputer (float levelDb, float thresholdDb, float ratio, float kneeDb) const
{
    return softKneeReduction (levelDb, thresholdDb, ratio, kneeDb);
}

// The input meter, bass mono and three-band crossover over a stretch, the
// states in locals (the samples may alias the object).
struct CrossoverWidths
{
    static constexpr int kStretch = 64;
    using Lanes = master_math::Lanes;
    using Bands = float (*)[kStretch];

    static void baseline (ZibComp& c, const float* left, const float* right, int count, Bands bandsL, Bands bandsR, float* inputLevel) noexcept
    {
        using Split = ZibComp::Split;
        using Glide = ZibComp::Glide;
        Split mono = c.mono_, lowSplit = c.lowSplit_, highSplit = c.highSplit_;
        master_math::SectionPair<CompBiquad> compensation (c.compensation_[0], c.compensation_[1]);
        Glide bassMono = c.bassMonoAmount_;
        float inputMs = c.inputMs_;
        const float c300 = c.c300_;
        for (int i = 0; i < count; ++i)
        {
            float inL = left[i];
            float inR = right[i];

            inputMs = inputMs * c300 + (inL * inL + inR * inR) * 0.5f * (1.0f - c300);

            // Bass mono: the low split is summed to mono by the glide amount.
            const float m = bassMono.next();
            const Lanes split = mono.process (Lanes { inL, inL, inR, inR }); // low L, high L, low R, high R
            const float monoSum = (split[0] + split[2]) * 0.5f;
            inL = split[0] + (monoSum - split[0]) * m + split[1];
            inR = split[2] + (monoSum - split[2]) * m + split[3];

            // Three-band crossover; the low band passes the high split's all-pass
            // so the three bands sum to an all-pass.
            const Lanes lowRest = lowSplit.process (Lanes { inL, inL, inR, inR });
            const Lanes midHigh = highSplit.process (Lanes { lowRest[1], lowRest[1], lowRest[3], lowRest[3] });
            const Lanes low = compensation.process (Lanes { lowRest[0], lowRest[2], 0.0f, 0.0f });
            bandsL[0][i] = low[0];
            bandsR[0][i] = low[1];
            bandsL[1][i] = midHigh[0];
            bandsR[1][i] = midHigh[2];
            bandsL[2][i] = midHigh[1];
            bandsR[2][i] = midHigh[3];
            inputLevel[i] = inputMs;
        }
        c.mono_ = mono;
        c.lowSplit_ = lowSplit;
        c.highSplit_ = highSplit;
        compensation.storeTo (c.compensation_[0], c.compensation_[1]);
        c.bassMonoAmount_ = bassMono;
        c.inputMs_ = inputMs;
    }

#if ZIB_VECTOR_DISPATCH
    // With eight lanes a split's two sections run side by side, the second
    // one sample behind the first, and the three splits one sample behind
    // each other: each lane still meets its section's arithmetic on its
    // samples in order. The first and last steps of a stretch hold the
    // sections that have no sample.
    using Octet = float __attribute__ ((vector_size (32)));
    using OctetBits = int32_t __attribute__ ((vector_size (32)));

    struct SkewedSplit
    {
        Octet b0, b1, b2, a1, a2, z1, z2;
        Lanes held {}; // the first section's last output, the second's next input

        [[gnu::always_inline]] inline void load (const ZibComp::Split& s) noexcept
        {
            b0 = __builtin_shufflevector (s.b0, s.b0, 0, 1, 2, 3, 4, 5, 6, 7);
            b1 = __builtin_shufflevector (s.b1, s.b1, 0, 1, 2, 3, 4, 5, 6, 7);
            b2 = __builtin_shufflevector (s.b2, s.b2, 0, 1, 2, 3, 4, 5, 6, 7);
            a1 = __builtin_shufflevector (s.a1, s.a1, 0, 1, 2, 3, 4, 5, 6, 7);
            a2 = __builtin_shufflevector (s.a2, s.a2, 0, 1, 2, 3, 4, 5, 6, 7);
            z1 = __builtin_shufflevector (s.z1[0], s.z1[1], 0, 1, 2, 3, 4, 5, 6, 7);
            z2 = __builtin_shufflevector (s.z2[0], s.z2[1], 0, 1, 2, 3, 4, 5, 6, 7);
        }

        [[gnu::always_inline]] inline void store (ZibComp::Split& s) const noexcept
        {
            s.z1[0] = __builtin_shufflevector (z1, z1, 0, 1, 2, 3);
            s.z1[1] = __builtin_shufflevector (z1, z1, 4, 5, 6, 7);
            s.z2[0] = __builtin_shufflevector (z2, z2, 0, 1, 2, 3);
            s.z2[1] = __builtin_shufflevector (z2, z2, 4, 5, 6, 7);
        }

        // x into the first section; returns the second section's output.
        template <bool Masked>
        [[gnu::always_inline]] inline Lanes step (Lanes x, bool firstHas, bool secondHas) noexcept
        {
            const Octet in = __builtin_shufflevector (x, held, 0, 1, 2, 3, 4, 5, 6, 7);
            const Octet y = b0 * in + z1;
            const Octet next1 = b1 * in - a1 * y + z2;
            const Octet next2 = b2 * in - a2 * y;
            if constexpr (Masked)
            {
                const int32_t first = firstHas ? -1 : 0, second = secondHas ? -1 : 0;
                const OctetBits keep { first, first, first, first, second, second, second, second };
                z1 = reinterpret_cast<Octet> ((reinterpret_cast<OctetBits> (next1) & keep) | (reinterpret_cast<OctetBits> (z1) & ~keep));
                z2 = reinterpret_cast<Octet> ((reinterpret_cast<OctetBits> (next2) & keep) | (reinterpret_cast<OctetBits> (z2) & ~keep));
            }
            else
            {
                z1 = next1;
                z2 = next2;
            }
            held = __builtin_shufflevector (y, y, 0, 1, 2, 3);
            return __builtin_shufflevector (y, y, 4, 5, 6, 7);
        }
    };

    struct Skewed
    {
        SkewedSplit mono, low, high;
        master_math::SectionPair<CompBiquad> compensation;
        ZibComp::Glide bassMono;
        float inputMs, c300;
    };

    // Step t: the mono split on samples t and t - 1, the low split on t - 1
    // and t - 2, the high split on t - 2 and t - 3.
    template <bool Masked>
    [[gnu::always_inline]] static inline void skewedStep (Skewed& s, int t, int count, const float* left, const float* right, Bands bandsL,
                                                         Bands bandsR, float* inputLevel) noexcept
    {
        const auto has = [count] (int n) { return ! Masked || (n >= 0 && n < count); };
        Lanes monoIn {};
        if (has (t))
        {
            const float inL = left[t], inR = right[t];
            s.inputMs = s.inputMs * s.c300 + (inL * inL + inR * inR) * 0.5f * (1.0f - s.c300);
            inputLevel[t] = s.inputMs;
            monoIn = Lanes { inL, inL, inR, inR };
        }
        const Lanes split = s.mono.step<Masked> (monoIn, has (t), has (t - 1));

        Lanes lowIn {};
        if (has (t - 1))
        {
            const float m = s.bassMono.next();
            const float monoSum = (split[0] + split[2]) * 0.5f;
            const float inL = split[0] + (monoSum - split[0]) * m + split[1];
            const float inR = split[2] + (monoSum - split[2]) * m + split[3];
            lowIn = Lanes { inL, inL, inR, inR };
        }
        const Lanes lowRest = s.low.step<Masked> (lowIn, has (t - 1), has (t - 2));

        Lanes highIn {};
        if (has (t - 2))
        {
            const Lanes low = s.compensation.process (Lanes { lowRest[0], lowRest[2], 0.0f, 0.0f });
            bandsL[0][t - 2] = low[0];
            bandsR[0][t - 2] = low[1];
            highIn = Lanes { lowRest[1], lowRest[1], lowRest[3], lowRest[3] };
        }
        const Lanes midHigh = s.high.step<Masked> (highIn, has (t - 2), has (t - 3));

        if (has (t - 3))
        {
            bandsL[1][t - 3] = midHigh[0];
            bandsR[1][t - 3] = midHigh[2];
            bandsL[2][t - 3] = midHigh[1];
            bandsR[2][t - 3] = midHigh[3];
        }
    }

    ZIB_TARGET_AVX2 static void avx2 (ZibComp& c, const float* left, const float* right, int count, Bands bandsL, Bands bandsR,
                                      float* inputLevel) noexcept
    {
        constexpr int kDepth = 3; // steps from a sample entering to its bands leaving
        Skewed s { {}, {}, {}, master_math::SectionPair<CompBiquad> (c.compensation_[0], c.compensation_[1]), c.bassMonoAmount_, c.inputMs_, c.c300_ };
        s.mono.load (c.mono_);
        s.low.load (c.lowSplit_);
        s.high.load (c.highSplit_);
        int t = 0;
        for (; t < kDepth; ++t)
            skewedStep<true> (s, t, count, left, right, bandsL, bandsR, inputLevel);
        for (; t < count; ++t)
            skewedStep<false> (s, t, count, left, right, bandsL, bandsR, inputLevel);
        for (; t < count + kDepth; ++t)
            skewedStep<true> (s, t, count, left, right, bandsL, bandsR, inputLevel);
        s.mono.store (c.mono_);
        s.low.store (c.lowSplit_);
        s.high.store (c.highSplit_);
        s.compensation.storeTo (c.compensation_[0], c.compensation_[1]);
        c.bassMonoAmount_ = s.bassMono;
        c.inputMs_ = s.inputMs;
    }
#endif

    static void run (ZibComp& c, const float* left, const float* right, int count, Bands bandsL, Bands bandsR, float* inputLevel) noexcept
    {
#if ZIB_VECTOR_DISPATCH
        if (vectorWidth() != VectorWidth::Baseline)
            return avx2 (c, left, right, count, bandsL, bandsR, inputLevel);
#endif
        baseline (c, left, right, count, bandsL, bandsR, inputLevel);
    }
};

void ZibComp::process (float* left, float* right, int count)
{
    if (left == nullptr || count < 1)
        return;
    updateFilters();

    const float fs = sampleRate_;
    const float releaseSec = settings_.glueRelease < 0.0f ? autoReleaseSec_ : settings_.glueRelease;
    glue_.setTimes (settings_.glueAttack / 1000.0f, releaseSec, fs);

    // Below these peaks no gain reduction is possible (half the knee below
    // the threshold), so the logarithm is skipped.
    float bandFloor[3];
    for (int b = 0; b < 3; ++b)
        bandFloor[b] = dbToGain (settings_.bandThreshold[b] - kBandKneeDb / 2.0f);
    const float glueFloor = dbToGain (settings_.glueThreshold - kGlueKneeDb / 2.0f);
    const float c300 = c300_;

    // The chain runs in three stages over short stretches: each stage's loop
    // is short enough for consecutive samples to overlap in the processor,
    // which one long per-sample loop prevents. Every sample still meets the
    // same arithmetic in the same order.
    constexpr int kStretch = CrossoverWidths::kStretch;
    float compressedL[kStretch], compressedR[kStretch], saturatedL[kStretch], saturatedR[kStretch];
    float inputLevel[kStretch];
    float bandsL[3][CrossoverWidths::kStretch], bandsR[3][CrossoverWidths::kStretch];
    for (int start = 0; start < count; start += kStretch)
    {
        const int stretch = std::min (kStretch, count - start);
        float* stretchLeft = left + start;
        float* stretchRight = right != nullptr ? right + start : nullptr;

        // Input meter, bass mono and the crossover: only the filters'
        // recursions, so their latency overlaps across samples.
        CrossoverWidths::run (*this, stretchLeft, stretchRight != nullptr ? stretchRight : stretchLeft, stretch, bandsL, bandsR, inputLevel);

        // The band compressors, their state in locals: the samples may alias
        // the object, and the tap's atomics keep members from registers.
        {
            Detector bands[3] = { band_[0], band_[1], band_[2] };
            Glide amount = multibandAmount_;
            Glide makeup[3] = { bandMakeup_[0], bandMakeup_[1], bandMakeup_[2] };
            int tapPos = spectrumPos_.load (std::memory_order_relaxed);
            for (int i = 0; i < stretch; ++i)
            {
                const float b = amount.next();
                // While the section rests fully off its reduction is never heard or
                // shown, so the detectors just release.
                const bool bandsIdle = amount.restsAtZero();
                float sumL = 0.0f, sumR = 0.0f;
                for (int j = 0; j < 3; ++j)
                {
                    const float bandL = bandsL[j][i], bandR = bandsR[j][i];
                    const float peak = std::max (std::fabs (bandL), std::fabs (bandR));
                    float gr = 0.0f;
                    if (! bandsIdle && peak > bandFloor[j])
                        gr = softKneeReduction (levelDb (peak), settings_.bandThreshold[j], settings_.bandRatio[j], kBandKneeDb);
                    Detector& d = bands[j];
                    d.envDb = gr + (d.envDb - gr) * (gr > d.envDb ? d.attack : d.release);
                    if (d.envDb < kEnvelopeFloorDb)
                        d.envDb = 0.0f;
                    const float reduction = b * d.envDb;
                    const float gain = (reduction > 0.0f ? dbToGain (-reduction) : 1.0f) * makeup[j].next();
                    sumL += bandL * gain;
                    sumR += bandR * gain;
                }

                spectrumTap_[tapPos].store ((sumL + sumR) * 0.5f, std::memory_order_relaxed);
                tapPos = (tapPos + 1) % kTapSize;
                spectrumPos_.store (tapPos, std::memory_order_release);

                compressedL[i] = sumL;
                compressedR[i] = sumR;
            }
            for (int j = 0; j < 3; ++j)
            {
                band_[j] = bands[j];
                bandMakeup_[j] = makeup[j];
            }
            multibandAmount_ = amount;
        }

        // Glue compressor and the automatic release it steers.
        {
            Glide wet = glueWet_, dry = glueDry_;
            Detector glue = glue_;
            float meanSquare = glueMeanSquare_, heldPeak = glueHeldPeak_, autoRelease = autoReleaseSec_;
            const float c800 = c800_;
            const bool glueOn = settings_.glueEnabled;
            const float threshold = settings_.glueThreshold, ratio = settings_.glueRatio, makeupDb = settings_.glueMakeup;
            for (int i = 0; i < stretch; ++i)
            {
                float sumL = compressedL[i], sumR = compressedR[i];
                const float w = wet.next();
                const float dryGain = dry.next();
                const float peak = std::max (std::fabs (sumL), std::fabs (sumR));
                meanSquare = meanSquare * c300 + (sumL * sumL + sumR * sumR) * 0.5f * (1.0f - c300);
                heldPeak = std::max (peak, heldPeak * c300);
                float gr = 0.0f;
                if (glueOn && peak > glueFloor)
                    gr = softKneeReduction (levelDb (peak), threshold, ratio, kGlueKneeDb);
                glue.envDb = gr + (glue.envDb - gr) * (gr > glue.envDb ? glue.attack : glue.release);
                if (glue.envDb < kEnvelopeFloorDb)
                    glue.envDb = 0.0f;
                if (w > 0.0f || dryGain < 1.0f)
                {
                    const float makeup = dbToGain (makeupDb - glue.envDb);
                    sumL = sumL * dryGain + w * sumL * makeup;
                    sumR = sumR * dryGain + w * sumR * makeup;
                }

                const float crest = heldPeak / std::max (std::sqrt (meanSquare), kSilentPeak);
                const float releaseTarget = std::clamp (kAutoReleaseBase - kAutoReleasePerCrest * crest, kMinReleaseSec, kMaxReleaseSec);
                autoRelease = releaseTarget + (autoRelease - releaseTarget) * c800;

                compressedL[i] = sumL;
                compressedR[i] = sumR;
            }
            glueWet_ = wet;
            glueDry_ = dry;
            glue_ = glue;
            glueMeanSquare_ = meanSquare;
            glueHeldPeak_ = heldPeak;
            autoReleaseSec_ = autoRelease;
        }

        saturateStretch (compressedL, compressedR, saturatedL, saturatedR, stretch);

        // Output stage, then the meters: neither reads the other's state.
        float outL[kStretch], outR[kStretch];
        outputStretch (saturatedL, saturatedR, inputLevel, outL, outR, stretch);
        std::copy (outL, outL + stretch, stretchLeft);
        if (stretchRight != nullptr)
            std::copy (outR, outR + stretch, stretchRight);
        meterStretch (outL, outR, compressedL, compressedR, stretch);
    }

    for (int j = 0; j < 3; ++j)
        bandGrDb_[j] = band_[j].envDb;
    glueGrDb_ = settings_.glueEnabled ? glue_.envDb : 0.0f;
    publishReadings();
}
} // namespace zib::dsp
