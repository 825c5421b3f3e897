/*
 * Runs the master bus over a block in stretches of at most 64 samples, handing the signal on in
 * stack arrays: input meter, bass mono and three-band crossover, then the band and glue
 * compressors, saturation, output stage and meters. Setters clamp values into settings_ and either
 * move a glide's target or mark the filters dirty; process redesigns dirty filters when a block
 * begins. prepare derives the rate-dependent values and must run again when the rate changes; it
 * ends in reset, which clears the states and lands the glides. A block that turns out non-finite
 * resets the chain and is replaced by silence.
 */
#include "dsp/MasterCompressor.h"
#include "dsp/DspHelpers.h"
#include "dsp/LaneMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zib::dsp
{
namespace
{
    constexpr float kMinRate = 1000.0f;
    constexpr float kDefaultRate = 48000.0f;
    // Keeps a corner below half the sample rate. At half the rate the sine in Cookbook would reach
    // zero and the poles would sit on the unit circle. At 44.1 kHz the limit is 21609 Hz.
    constexpr double kMaxFilterFraction = 0.49;

    constexpr float kShortGlideSec = 0.008f;
    constexpr float kMediumGlideSec = 0.02f;
    constexpr float kAutoGainGlideSec = 0.05f;

    struct DetectorTimes
    {
        float attackSec, releaseSec;
    };
    // Low, mid and high band. The low band is slowest, so its envelope doesn't follow single
    // cycles, which last 20 ms at 50 Hz.
    constexpr DetectorTimes kBandTimes[3] = { { 0.030f, 0.250f }, { 0.010f, 0.150f }, { 0.003f, 0.080f } };

    // Full width of the knee: the bands' 4 dB reach from 2 dB below the threshold to 2 dB above
    // it.
    constexpr float kBandKneeDb = 4.0f;
    constexpr float kGlueKneeDb = 2.0f;
    constexpr float kSilentDb = -120.0f;
    constexpr float kSilentPeak = 0.000001f;
    // A release decays exponentially and would approach zero without landing on it. Snapping to
    // exactly 0 below this value lets MasterDynamics::stays recognise a detector at rest.
    constexpr float kEnvelopeFloorDb = 0.00001f;
    constexpr float kDefaultAutoReleaseSec = 0.4f;
    // Automatic release from the crest factor: dense material releases slowly.
    constexpr float kAutoReleaseBase = 1.4f;
    // Seconds of release taken off per unit of crest factor (peak over RMS). A crest of 1 gives
    // 1.18 s and a crest of 4 gives 0.52 s; above about 5.9 the lower limit of 0.1 s holds.
    constexpr float kAutoReleasePerCrest = 0.22f;
    constexpr float kMinReleaseSec = 0.1f;
    constexpr float kMaxReleaseSec = 1.2f;

    // Coefficient of a one-pole tracker, the share of the old value kept per sample. 30 ms at 48
    // kHz is 1440 samples and gives exp (-1 / 1440) = 0.9993. A time of one sample or less gives
    // 0, which follows the input at once.
    float trackerCoefficient (float rate, float seconds)
    {
        const float samples = rate * seconds;
        return samples > 1.0f ? std::exp (-1.0f / samples) : 0.0f;
    }

    constexpr float kNepersPerDb = 0.11512925464970229f; // ln(10) / 20
    // Same as 10^(db / 20), written as one exponential: 6 dB gives 1.995. GainCache repeats this
    // product and exponential, so the two have to stay alike.
    float dbToGain (float db) { return std::exp (db * kNepersPerDb); }

    float levelDb (float peak) { return peak <= kSilentPeak ? kSilentDb : 20.0f * std::log10 (peak); }

    // Clamped store that keeps the old value for non-finite input: a NaN in a
    // recursive filter or detector would otherwise silence the master for good.
    bool store (float& field, float value, SettingRange range)
    {
        if (! std::isfinite (value))
            return false;
        const float clamped = range.clamp (value);
        // The result tells callers whether the value really moved, so that setting the same
        // frequency again doesn't cause a filter redesign.
        const bool changed = clamped != field;
        field = clamped;
        return changed;
    }

    // What store would keep, for a copy held elsewhere: fallback stands for the old value.
    float inRange (float value, float fallback, SettingRange range) noexcept
    {
        // The fallback passes through the clamp as well, so the result lies in the range whichever
        // of the two is taken.
        return range.clamp (std::isfinite (value) ? value : fallback);
    }

    // Gain reduction in dB of a compressor with a soft knee of kneeDb.
    inline float softKneeReduction (float levelDb, float thresholdDb, float ratio, float kneeDb)
    {
        // With a threshold of -20 dB and a ratio of 4, a level of -10 dB is 10 over and the slope
        // 0.75, which gives 7.5 dB of reduction.
        const float x = levelDb - thresholdDb;
        const float slope = 1.0f - 1.0f / ratio;
        if (2.0f * x <= -kneeDb)
            return 0.0f;
        if (2.0f * std::fabs (x) < kneeDb)
        {
            // The parabola joins both straight parts without a step. For a knee of 4 and a slope
            // of 0.75 it is 0 at x = -2, 0.375 at the threshold and 1.5 at x = 2, where the line
            // below also gives 2 * 0.75.
            const float k = x + kneeDb / 2.0f;
            return k * k * slope / (2.0f * kneeDb);
        }
        return x * slope;
    }

    bool validBand (int band) { return band >= 0 && band < 3; }

    // Touches the coefficients but not the filter's state, so a running filter is retuned without
    // dropping its signal.
    void setCoefficients (CompBiquad& f, double b0, double b1, double b2, double a1, double a2)
    {
        f.b0 = float (b0);
        f.b1 = float (b1);
        f.b2 = float (b2);
        f.a1 = float (a1);
        f.a2 = float (a2);
    }

    // Terms shared by the three designs below. Each design divides by a0, so that the leading
    // feedback coefficient is 1 and needn't be stored.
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

// The numerator is (1 - cos) times 1/2, 1, 1/2, which gives unity gain at DC and a double zero at
// half the sample rate.
void CompBiquad::setLowpass (double frequency, double q, double sampleRate)
{
    const Cookbook c (frequency, q, sampleRate);
    const double b0v = (1.0 - c.cosw) / (2.0 * c.a0);
    setCoefficients (*this, b0v, (1.0 - c.cosw) / c.a0, b0v, -2.0 * c.cosw / c.a0, (1.0 - c.alpha) / c.a0);
}

// The mirror image of the low-pass: a double zero at DC and unity gain at half the sample rate.
// The middle coefficient's sign makes the difference.
void CompBiquad::setHighpass (double frequency, double q, double sampleRate)
{
    const Cookbook c (frequency, q, sampleRate);
    const double b0v = (1.0 + c.cosw) / (2.0 * c.a0);
    setCoefficients (*this, b0v, -(1.0 + c.cosw) / c.a0, b0v, -2.0 * c.cosw / c.a0, (1.0 - c.alpha) / c.a0);
}

// The numerator is the denominator read backwards (b0 = a2, b1 = a1, b2 = 1), so the gain is 1 at
// every frequency and just the phase turns.
void CompBiquad::setAllpass (double frequency, double q, double sampleRate)
{
    const Cookbook c (frequency, q, sampleRate);
    setCoefficients (*this, (1.0 - c.alpha) / c.a0, -2.0 * c.cosw / c.a0, 1.0, -2.0 * c.cosw / c.a0, (1.0 - c.alpha) / c.a0);
}

// Leaves the envelope alone, so process can renew the glue's times at each block without a jump in
// the gain.
void ZibComp::Detector::setTimes (float attackSec, float releaseSec, float rate)
{
    attack = trackerCoefficient (rate, attackSec);
    release = trackerCoefficient (rate, releaseSec);
}

// Fills the lanes in the order low left, high left, low right, high right. The two cascaded
// sections share these coefficients: two Butterworth sections in series make a fourth-order
// Linkwitz-Riley split, whose low and high outputs add up to an all-pass.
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

// Brings a whole settings struct into range without touching a compressor. Non-finite numbers take
// the fallback's value, and fields not handled below, such as the switches, are copied from s
// unchanged.
MasterCompSettings clamped (const MasterCompSettings& s, const MasterCompSettings& fallback) noexcept
{
    namespace range = comp_range;
    MasterCompSettings out = s;
    out.monoFrequency = inRange (s.monoFrequency, fallback.monoFrequency, range::monoFrequency);
    out.lowSplit = inRange (s.lowSplit, fallback.lowSplit, range::lowSplit);
    // Uses the low split that was just limited, not the raw one, so this line has to come after
    // it.
    out.highSplit = inRange (s.highSplit, fallback.highSplit, range::highSplitAbove (out.lowSplit));
    for (int b = 0; b < 3; ++b)
    {
        out.bandThreshold[b] = inRange (s.bandThreshold[b], fallback.bandThreshold[b], range::bandThreshold);
        out.bandRatio[b] = inRange (s.bandRatio[b], fallback.bandRatio[b], range::bandRatio);
        out.bandGain[b] = inRange (s.bandGain[b], fallback.bandGain[b], range::bandGain);
    }
    out.glueThreshold = inRange (s.glueThreshold, fallback.glueThreshold, range::glueThreshold);
    out.glueRatio = inRange (s.glueRatio, fallback.glueRatio, range::glueRatio);
    out.glueAttack = inRange (s.glueAttack, fallback.glueAttack, range::glueAttack);
    const float release = std::isfinite (s.glueRelease) ? s.glueRelease : fallback.glueRelease;
    // A finite negative value selects the automatic release. It is tested before the clamp, which
    // would otherwise turn the request into a fixed time.
    out.glueRelease = release < 0.0f ? range::kAutomaticRelease : range::glueRelease.clamp (release);
    out.glueMakeup = inRange (s.glueMakeup, fallback.glueMakeup, range::glueMakeup);
    out.glueMix = inRange (s.glueMix, fallback.glueMix, range::glueMix);
    // Compared as an unsigned byte, so a value outside the enumeration becomes the last mode.
    if (static_cast<std::uint8_t> (s.saturationMode) > static_cast<std::uint8_t> (range::kLastSaturationMode))
        out.saturationMode = range::kLastSaturationMode;
    out.saturationDrive = inRange (s.saturationDrive, fallback.saturationDrive, range::saturationDrive);
    out.saturationTone = inRange (s.saturationTone, fallback.saturationTone, range::saturationTone);
    out.saturationMix = inRange (s.saturationMix, fallback.saturationMix, range::saturationMix);
    out.outputGain = inRange (s.outputGain, fallback.outputGain, range::outputGain);
    out.width = inRange (s.width, fallback.width, range::width);
    out.ceiling = inRange (s.ceiling, fallback.ceiling, range::ceiling);
    return out;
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
    // Comes last because its reset lands the glides on the targets set above; earlier, those
    // targets would be faded in during the first block.
    prepare (kDefaultRate);
}

// Derives what depends on the sample rate, then starts from rest. It keeps the settings.
void ZibComp::prepare (float sampleRate)
{
    // Written so that a NaN also fails the comparison and takes the default, like rates of 1000 Hz
    // and below.
    sampleRate_ = sampleRate > kMinRate ? sampleRate : kDefaultRate;
    const float fs = sampleRate_;

    for (Glide* g : { &drive_, &outputGain_, &width_, &ceiling_, &bandMakeup_[0], &bandMakeup_[1], &bandMakeup_[2] })
        g->coeff = onePoleCoef (fs, kShortGlideSec);
    for (Glide* g : { &bassMonoAmount_, &multibandAmount_, &glueWet_, &glueDry_, &saturationMix_ })
        g->coeff = onePoleCoef (fs, kMediumGlideSec);
    // The automatic gain moves more slowly than the user's controls: 50 ms against 8 and 20 ms.
    autoGainGlide_.coeff = onePoleCoef (fs, kAutoGainGlideSec);

    for (int b = 0; b < 3; ++b)
        band_[b].setTimes (kBandTimes[b].attackSec, kBandTimes[b].releaseSec, fs);

    // Coefficients for 300, 250, 800 and 600 ms, named after their times. The 300 ms one serves
    // the level meters and the glue's mean square, and the 800 ms one smooths the automatic
    // release.
    c300_ = trackerCoefficient (fs, 0.3f);
    c250_ = trackerCoefficient (fs, 0.25f);
    c800_ = trackerCoefficient (fs, 0.8f);
    c600_ = trackerCoefficient (fs, 0.6f);

    meterPeriod_ = std::max (int (0.02f * fs), 1);
    // 100 ms of samples, 4800 at 48 kHz. The minimum of 1 here and above keeps both counters'
    // periods from being zero.
    loudnessBlockLength_ = std::max (int (fs / 10.0f), 1);
    prepareInterpolator();
    prepareKWeighting();

    // The coefficients depend on the rate too, so they are redesigned even though no setting has
    // changed.
    filtersDirty_ = true;
    updateFilters();
    updateTone();
    updateBandTargets();
    // Has to stay at the end, so that the glides land on the targets computed above and no state
    // from the old rate survives.
    reset();
}

// Returns to rest with the settings kept. The release and the automatic gain get their starting
// values first, because landGlides jumps to the gain's target and clearMeters publishes the
// release.
void ZibComp::reset()
{
    clearState();
    autoReleaseSec_ = kDefaultAutoReleaseSec;
    autoGainTarget_ = 1.0f;
    autoGainGlide_.target = 1.0f;
    landGlides();
    clearMeters();
}

// Empties filters, delay line, oversamplers and envelopes. Coefficients and glide targets stay, so
// no redesign is needed afterwards.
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

// Ends the fades at once. A glide missing from this list would still be moving from its old value
// after a reset.
void ZibComp::landGlides()
{
    for (Glide* g : { &bassMonoAmount_, &multibandAmount_, &glueWet_, &glueDry_, &bandMakeup_[0], &bandMakeup_[1], &bandMakeup_[2],
                      &saturationMix_, &drive_, &outputGain_, &width_, &ceiling_, &autoGainGlide_ })
        g->land();
}

// Moves just the fade target; the crossover blends the low part towards mono sample by sample, so
// the switch makes no click.
void ZibComp::setBassMono (bool on)
{
    settings_.bassMono = on;
    bassMonoAmount_.target = on ? 1.0f : 0.0f;
}

// The new coefficients are computed by updateFilters when the next block starts, so several
// changes between two blocks cost one redesign.
void ZibComp::setMonoFrequency (float hz)
{
    if (store (settings_.monoFrequency, hz, comp_range::monoFrequency))
        filtersDirty_ = true;
}

// The band gains depend on this switch as well: with the section off they return to 1 and solo has
// no effect.
void ZibComp::setMultibandEnabled (bool on)
{
    settings_.multibandEnabled = on;
    multibandAmount_.target = on ? 1.0f : 0.0f;
    updateBandTargets();
}

void ZibComp::setSplits (float lowHz, float highHz)
{
    // The low split is stored first because the high split's range is derived from it.
    bool changed = store (settings_.lowSplit, lowHz, comp_range::lowSplit);
    // The high split keeps at least 1.6 times the low one, re-clamped even when
    // only the low split moved.
    const float high = std::isfinite (highHz) ? highHz : settings_.highSplit;
    // The store stands left of the || on purpose: the other way round, a changed low split would
    // short-circuit it and the high split would not be clamped again.
    changed = store (settings_.highSplit, high, comp_range::highSplitAbove (settings_.lowSplit)) || changed;
    if (changed)
        filtersDirty_ = true;
}

// Bands outside 0 to 2 are ignored. Threshold and ratio have no glide; the dynamics read them from
// settings_, and the detector's own attack and release smooth the change.
void ZibComp::setBandThreshold (int band, float db)
{
    if (validBand (band))
        store (settings_.bandThreshold[band], db, comp_range::bandThreshold);
}

void ZibComp::setBandRatio (int band, float ratio)
{
    if (validBand (band))
        store (settings_.bandRatio[band], ratio, comp_range::bandRatio);
}

// Unlike the threshold, the gain multiplies the signal directly, so it goes through a glide by way
// of updateBandTargets.
void ZibComp::setBandGain (int band, float db)
{
    if (! validBand (band))
        return;
    store (settings_.bandGain[band], db, comp_range::bandGain);
    updateBandTargets();
}

void ZibComp::setBandSolo (int band, bool solo)
{
    if (! validBand (band))
        return;
    settings_.bandSolo[band] = solo;
    updateBandTargets();
}

// While on, the two targets add up to 1: a mix of 0.3 gives 0.3 wet and 0.7 dry. Off means dry
// alone, and the stored mix is kept for the next time.
void ZibComp::setGlueEnabled (bool on)
{
    settings_.glueEnabled = on;
    glueWet_.target = on ? settings_.glueMix : 0.0f;
    glueDry_.target = on ? 1.0f - settings_.glueMix : 1.0f;
}

void ZibComp::setGlueThreshold (float db) { store (settings_.glueThreshold, db, comp_range::glueThreshold); }

void ZibComp::setGlueRatio (float ratio) { store (settings_.glueRatio, ratio, comp_range::glueRatio); }

// Takes milliseconds, while the release is in seconds; process divides by 1000 before it sets the
// detector's times.
void ZibComp::setGlueAttack (float ms) { store (settings_.glueAttack, ms, comp_range::glueAttack); }

// A finite negative value stands for automatic. NaN and the infinities go on to store, which
// rejects them and keeps the current release.
void ZibComp::setGlueRelease (float seconds)
{
    if (std::isfinite (seconds) && seconds < 0.0f)
        settings_.glueRelease = comp_range::kAutomaticRelease;
    else
        store (settings_.glueRelease, seconds, comp_range::glueRelease);
}

void ZibComp::setGlueMakeup (float db) { store (settings_.glueMakeup, db, comp_range::glueMakeup); }

void ZibComp::setGlueMix (float mix)
{
    store (settings_.glueMix, mix, comp_range::glueMix);
    // Recomputes both targets from the stored mix. With the glue off they stay at 0 and 1, so
    // turning the mix isn't heard until it is on.
    setGlueEnabled (settings_.glueEnabled);
}

// Redesigns the crossover filters if something marked them dirty, leaving their states running.
void ZibComp::updateFilters()
{
    if (! filtersDirty_)
        return;
    filtersDirty_ = false;
    const double fs = sampleRate_;
    mono_.set (settings_.monoFrequency, fs);
    lowSplit_.set (settings_.lowSplit, fs);
    highSplit_.set (settings_.highSplit, fs);
    // The same corner and Q as the high split make this all-pass equal to the sum of that split's
    // low and high outputs. The low band needs it to stay in phase with the other two.
    for (auto& c : compensation_)
        c.setAllpass (settings_.highSplit, CompBiquad::kButterworthQ, fs);
}

// With band 1 soloed the targets are 0, its own gain and 0; without a solo each band gets its
// gain. With the section off all three are 1, so the bands add up again unchanged.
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

// Gives other members of the class the same curve that the loops below call directly.
float ZibComp::gainComputer (float levelDb, float thresholdDb, float ratio, float kneeDb) const
{
    return softKneeReduction (levelDb, thresholdDb, ratio, kneeDb);
}

// The input meter, bass mono and three-band crossover over a stretch, the
// states in locals (the samples may alias the object).
struct CrossoverWidths
{
    // A multiple of four, so MasterDynamics can round a shorter stretch up to whole vectors and
    // still stay inside the arrays.
    static constexpr int kStretch = 64;
    using Lanes = master_math::Lanes;
    using Bands = float (*)[kStretch];

    // Processes one sample at a time and writes the bands as [band][sample]. left and right may be
    // the same pointer, as in a mono block, since the inputs are just read.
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

            // Taken before bass mono, so the input level shows the signal as it arrived.
            inputMs = inputMs * c300 + (inL * inL + inR * inR) * 0.5f * (1.0f - c300);

            // Bass mono: the low split is summed to mono by the glide amount.
            const float m = bassMono.next();
            const Lanes split = mono.process (Lanes { inL, inL, inR, inR }); // low L, high L, low R, high R
            const float monoSum = (split[0] + split[2]) * 0.5f;
            // At m = 0 low and high add back to the split's all-pass; at m = 1 both channels carry
            // the same low part. The split runs in either case, so switching changes no phase.
            inL = split[0] + (monoSum - split[0]) * m + split[1];
            inR = split[2] + (monoSum - split[2]) * m + split[3];

            // Three-band crossover; the low band passes the high split's all-pass
            // so the three bands sum to an all-pass.
            const Lanes lowRest = lowSplit.process (Lanes { inL, inL, inR, inR });
            // Lanes 1 and 3 hold what lies above the low split. Each goes to both halves of the
            // next split, which yields mid in lanes 0 and 2 and high in lanes 1 and 3.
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
        // Written back in one go after the loop, so the next stretch, by whichever path, goes on
        // from these states.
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

    // A split's two cascaded sections in one register: the first in lanes 0 to 3, the second in
    // lanes 4 to 7, with the lane order of Split inside each half.
    struct SkewedSplit
    {
        Octet b0, b1, b2, a1, a2, z1, z2;
        // Isn't saved between stretches. The closing steps drain each sample through both
        // sections, so the next stretch can begin with zeros.
        Lanes held {}; // the first section's last output, the second's next input

        [[gnu::always_inline]] inline void load (const ZibComp::Split& s) noexcept
        {
            // Both halves get the same coefficients, while the states further down are joined from
            // the two sections' separate ones.
            b0 = __builtin_shufflevector (s.b0, s.b0, 0, 1, 2, 3, 4, 5, 6, 7);
            b1 = __builtin_shufflevector (s.b1, s.b1, 0, 1, 2, 3, 4, 5, 6, 7);
            b2 = __builtin_shufflevector (s.b2, s.b2, 0, 1, 2, 3, 4, 5, 6, 7);
            a1 = __builtin_shufflevector (s.a1, s.a1, 0, 1, 2, 3, 4, 5, 6, 7);
            a2 = __builtin_shufflevector (s.a2, s.a2, 0, 1, 2, 3, 4, 5, 6, 7);
            z1 = __builtin_shufflevector (s.z1[0], s.z1[1], 0, 1, 2, 3, 4, 5, 6, 7);
            z2 = __builtin_shufflevector (s.z2[0], s.z2[1], 0, 1, 2, 3, 4, 5, 6, 7);
        }

        // Writes back the states alone, as the coefficients weren't changed.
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
            // The second section takes the first one's output from the step before. This breaks
            // the dependency that would otherwise make the two run one after the other.
            const Octet in = __builtin_shufflevector (x, held, 0, 1, 2, 3, 4, 5, 6, 7);
            const Octet y = b0 * in + z1;
            const Octet next1 = b1 * in - a1 * y + z2;
            const Octet next2 = b2 * in - a2 * y;
            if constexpr (Masked)
            {
                // Without a sample a section must keep its state: even a zero input would move the
                // recursion on and change the samples that follow.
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
            // Stored even when the first section had no sample. That does no harm, since the next
            // step then passes secondHas as false and the second section's state is held.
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
        // In the unmasked form this is constantly true, so the checks drop out of the main loop.
        const auto has = [count] (int n) { return ! Masked || (n >= 0 && n < count); };
        Lanes monoIn {};
        if (has (t))
        {
            const float inL = left[t], inR = right[t];
            s.inputMs = s.inputMs * s.c300 + (inL * inL + inR * inR) * 0.5f * (1.0f - s.c300);
            inputLevel[t] = s.inputMs;
            monoIn = Lanes { inL, inL, inR, inR };
        }
        // Returns the split of sample t - 1, which is why the next block asks for that sample.
        const Lanes split = s.mono.step<Masked> (monoIn, has (t), has (t - 1));

        Lanes lowIn {};
        // Advances the bass mono glide once per sample in sample order, just as baseline does,
        // though one step later.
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
        // The low band leaves here, one step ahead of mid and high, which still have to pass the
        // high split. Each is written at its own sample's index, so the bands line up in memory.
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

    // Gives the same bands and input levels as baseline, with the sections overlapped.
    ZIB_TARGET_AVX2 static void avx2 (ZibComp& c, const float* left, const float* right, int count, Bands bandsL, Bands bandsR,
                                      float* inputLevel) noexcept
    {
        constexpr int kDepth = 3; // steps from a sample entering to its bands leaving
        Skewed s { {}, {}, {}, master_math::SectionPair<CompBiquad> (c.compensation_[0], c.compensation_[1]), c.bassMonoAmount_, c.inputMs_, c.c300_ };
        s.mono.load (c.mono_);
        s.low.load (c.lowSplit_);
        s.high.load (c.highSplit_);
        int t = 0;
        // For 64 samples, steps 0 to 2 fill the pipeline masked, 3 to 63 run with all sections
        // busy and 64 to 66 drain it. With fewer than three samples the middle loop is empty and
        // the masked steps do the whole job.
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

    // Picks the path for the processor at run time. Both leave their states in the same members,
    // so they can be exchanged between stretches.
    static void run (ZibComp& c, const float* left, const float* right, int count, Bands bandsL, Bands bandsR, float* inputLevel) noexcept
    {
#if ZIB_VECTOR_DISPATCH
        if (vectorWidth() != VectorWidth::Baseline)
            return avx2 (c, left, right, count, bandsL, bandsR, inputLevel);
#endif
        baseline (c, left, right, count, bandsL, bandsR, inputLevel);
    }
};

// The band and glue compressors over a stretch, their state in locals: the
// samples may alias the object, and the tap's atomics keep members from
// registers.
struct MasterDynamics
{
    static constexpr int kStretch = CrossoverWidths::kStretch;
    using Bands = float (*)[kStretch];
    using Glide = ZibComp::Glide;
    using Detector = ZibComp::Detector;
    using Quad = lanes::Quad;
    using QuadMask = lanes::QuadMask;

    // The per-sample loops the passes below replace, kept as the reference
    // the tests compare against.
    static void reference (ZibComp& c, Bands bandsL, Bands bandsR, int stretch, const float* bandFloor, float glueFloor, float* compressedL,
                           float* compressedR) noexcept
    {
        const float c300 = c.c300_;
        {
            Detector bands[3] = { c.band_[0], c.band_[1], c.band_[2] };
            Glide amount = c.multibandAmount_;
            Glide makeup[3] = { c.bandMakeup_[0], c.bandMakeup_[1], c.bandMakeup_[2] };
            int tapPos = c.spectrumPos_.load (std::memory_order_relaxed);
            for (int i = 0; i < stretch; ++i)
            {
                // The glide is advanced before the rest test, so the last sample of a fade already
                // counts as idle. passes keeps this order.
                const float b = amount.next();
                // While the section rests fully off its reduction is never heard or
                // shown, so the detectors just release.
                const bool bandsIdle = amount.restsAtZero();
                float sumL = 0.0f, sumR = 0.0f;
                for (int j = 0; j < 3; ++j)
                {
                    const float bandL = bandsL[j][i], bandR = bandsR[j][i];
                    // One detector value for both channels, so they get the same gain and the
                    // stereo image doesn't shift.
                    const float peak = std::max (std::fabs (bandL), std::fabs (bandR));
                    float gr = 0.0f;
                    if (! bandsIdle && peak > bandFloor[j])
                        gr = softKneeReduction (levelDb (peak), c.settings_.bandThreshold[j], c.settings_.bandRatio[j], kBandKneeDb);
                    Detector& d = bands[j];
                    // One-pole smoothing towards gr in dB, with the attack coefficient while the
                    // reduction grows and the release coefficient while it shrinks.
                    d.envDb = gr + (d.envDb - gr) * (gr > d.envDb ? d.attack : d.release);
                    if (d.envDb < kEnvelopeFloorDb)
                        d.envDb = 0.0f;
                    // The section's fade scales the reduction in dB instead of mixing two signals:
                    // at half the amount, 6 dB become 3 dB.
                    const float reduction = b * d.envDb;
                    // makeup[j].next() is called for each sample whether or not there is
                    // reduction, so the glide keeps its pace.
                    const float gain = (reduction > 0.0f ? dbToGain (-reduction) : 1.0f) * makeup[j].next();
                    sumL += bandL * gain;
                    sumR += bandR * gain;
                }

                c.spectrumTap_[tapPos].store ((sumL + sumR) * 0.5f, std::memory_order_relaxed);
                tapPos = (tapPos + 1) % ZibComp::kTapSize;
                c.spectrumPos_.store (tapPos, std::memory_order_release);

                compressedL[i] = sumL;
                compressedR[i] = sumR;
            }
            for (int j = 0; j < 3; ++j)
            {
                c.band_[j] = bands[j];
                c.bandMakeup_[j] = makeup[j];
            }
            c.multibandAmount_ = amount;
        }

        // Glue compressor and the automatic release it steers.
        {
            Glide wet = c.glueWet_, dry = c.glueDry_;
            Detector glue = c.glue_;
            float meanSquare = c.glueMeanSquare_, heldPeak = c.glueHeldPeak_, autoRelease = c.autoReleaseSec_;
            const float c800 = c.c800_;
            const bool glueOn = c.settings_.glueEnabled;
            const float threshold = c.settings_.glueThreshold, ratio = c.settings_.glueRatio, makeupDb = c.settings_.glueMakeup;
            for (int i = 0; i < stretch; ++i)
            {
                float sumL = compressedL[i], sumR = compressedR[i];
                const float w = wet.next();
                const float dryGain = dry.next();
                const float peak = std::max (std::fabs (sumL), std::fabs (sumR));
                meanSquare = meanSquare * c300 + (sumL * sumL + sumR * sumR) * 0.5f * (1.0f - c300);
                // The held peak decays with the mean square's coefficient, so the crest compares
                // two values that forget at the same speed.
                heldPeak = std::max (peak, heldPeak * c300);
                float gr = 0.0f;
                if (glueOn && peak > glueFloor)
                    gr = softKneeReduction (levelDb (peak), threshold, ratio, kGlueKneeDb);
                glue.envDb = gr + (glue.envDb - gr) * (gr > glue.envDb ? glue.attack : glue.release);
                if (glue.envDb < kEnvelopeFloorDb)
                    glue.envDb = 0.0f;
                // With wet at 0 and dry at 1 the sample passes without arithmetic and stays
                // bit-identical.
                if (w > 0.0f || dryGain < 1.0f)
                {
                    // Makeup gain and reduction share one exponential and act on the wet part; the
                    // dry part keeps its level.
                    const float makeup = dbToGain (makeupDb - glue.envDb);
                    sumL = sumL * dryGain + w * sumL * makeup;
                    sumR = sumR * dryGain + w * sumR * makeup;
                }

                const float crest = heldPeak / std::max (std::sqrt (meanSquare), kSilentPeak);
                const float releaseTarget = std::clamp (kAutoReleaseBase - kAutoReleasePerCrest * crest, kMinReleaseSec, kMaxReleaseSec);
                // The smoothed release takes effect with the next call of process, which sets the
                // glue's times at the start of a block.
                autoRelease = releaseTarget + (autoRelease - releaseTarget) * c800;

                compressedL[i] = sumL;
                compressedR[i] = sumR;
            }
            c.glueWet_ = wet;
            c.glueDry_ = dry;
            c.glue_ = glue;
            c.glueMeanSquare_ = meanSquare;
            c.glueHeldPeak_ = heldPeak;
            c.autoReleaseSec_ = autoRelease;
        }
    }

    [[gnu::always_inline]] static inline Quad load (const float* p) noexcept { return lanes::loadQuad (p); }
    // Clears the sign bit, which is std::fabs on each lane.
    [[gnu::always_inline]] static inline Quad magnitude (const Quad& x) noexcept
    {
        return reinterpret_cast<Quad> (reinterpret_cast<QuadMask> (x) & 0x7fffffff);
    }
    // std::max (a, b), lane by lane, NaNs included.
    [[gnu::always_inline]] static inline Quad maxOf (const Quad& a, const Quad& b) noexcept { return lanes::selectQuad (a < b, b, a); }

    // The glide's values over a stretch, as its next() would give them,
    // then `pad` up to `rounded`.
    static void glideValues (Glide& g, float* values, int count, int rounded, float pad) noexcept
    {
        // With both stages on the target the values are constant, so they are filled in and the
        // glide isn't stepped.
        if (g.stage1 == g.target && g.stage2 == g.target)
            std::fill (values, values + count, g.stage2);
        else
            for (int i = 0; i < count; ++i)
                values[i] = g.next();
        std::fill (values + count, values + rounded, pad);
    }

    // The reduction of each sample's peak of two signals, where `wanted`
    // and above the floor; the logarithm only on those lanes.
    static bool reductions (const float* x, const float* y, const int32_t* wanted, float floor, float threshold, float ratio, float knee,
                            int rounded, float* peaks, float* gr) noexcept
    {
        // Reports whether some lane got past the floor, which decides if a resting envelope may be
        // skipped. The inputs must be readable up to rounded, a multiple of four.
        bool any = false;
        for (int i = 0; i < rounded; i += 4)
        {
            const Quad peak = maxOf (magnitude (load (x + i)), magnitude (load (y + i)));
            QuadMask need;
            std::memcpy (&need, wanted + i, sizeof need);
            // A NaN peak fails this comparison and gives no reduction, as the scalar test does.
            need &= peak > floor;
            Quad r {};
            if (lanes::anySet (need))
            {
                any = true;
                for (int k = 0; k < 4; ++k)
                    if (need[k] != 0)
                        r[k] = softKneeReduction (levelDb (peak[k]), threshold, ratio, knee);
            }
            lanes::storeQuad (gr + i, r);
            // The bands pass null here; the glue needs its peaks again for the held peak.
            if (peaks != nullptr)
                lanes::storeQuad (peaks + i, peak);
        }
        return any;
    }

    // A detector at rest meeting no reduction stays at rest: 0 + (0 - 0) * c
    // is 0 again.
    static bool stays (const Detector& d, bool reduced) noexcept
    {
        // Compares bits, so just +0 counts as rest; -0 and NaN take the full loop. At rest the
        // reductions are all zero already and can serve as the envelope unchanged.
        return ! reduced && std::bit_cast<uint32_t> (d.envDb) == 0u;
    }

    // The stretch's slots of a tap, then their position published once.
    static void writeTap (std::atomic<float>* tap, std::atomic<int32_t>& position, const float* values, int count) noexcept
    {
        // The stretch is split at the ring's end, and the position moves once, after the samples,
        // so a reader doesn't see it run ahead of them. count must not exceed kTapSize.
        const int start = position.load (std::memory_order_relaxed);
        const int first = std::min (count, ZibComp::kTapSize - start);
        for (int i = 0; i < first; ++i)
            tap[start + i].store (values[i], std::memory_order_relaxed);
        for (int i = first; i < count; ++i)
            tap[i - first].store (values[i], std::memory_order_relaxed);
        position.store ((start + count) % ZibComp::kTapSize, std::memory_order_release);
    }

    // dbToGain on the lanes in need, the rest 1; an exponent equal to the
    // last one reuses its value.
    struct GainCache
    {
        // NaN is unequal to everything, itself included, so the first lane in need computes its
        // exponential instead of taking the initial gain.
        float exponent = std::numeric_limits<float>::quiet_NaN(), gain = 1.0f;
        [[gnu::always_inline]] inline Quad gains (const Quad& db, const QuadMask& need) noexcept
        {
            Quad g = lanes::splatQuad (1.0f);
            if (lanes::anySet (need))
                for (int k = 0; k < 4; ++k)
                    if (need[k] != 0)
                    {
                        const float x = db[k] * kNepersPerDb;
                        // Pays off when the reduction is constant over neighbouring samples, for
                        // example makeup gain with the envelope at rest.
                        if (x != exponent)
                        {
                            exponent = x;
                            gain = std::exp (x);
                        }
                        g[k] = gain;
                    }
            return g;
        }
    };

    // The same arithmetic in passes over the stretch: the glides, the
    // reductions (on sample lanes), the envelopes (the only recursions),
    // then the gains and sums on sample lanes again.
    static void passes (ZibComp& c, Bands bandsL, Bands bandsR, int stretch, const float* bandFloor, float glueFloor, float* compressedL,
                        float* compressedR) noexcept
    {
        // Rounds up to whole vectors: 5 samples become 8, and 64 stay 64.
        const int rounded = (stretch + 3) / 4 * 4;
        const float c300 = c.c300_;
        for (int j = 0; j < 3; ++j)
        {
            // The lanes past the stretch are loaded too and hold no samples of their own. Zeros
            // stay below the positive floors and cause no logarithm.
            std::fill (bandsL[j] + stretch, bandsL[j] + rounded, 0.0f);
            std::fill (bandsR[j] + stretch, bandsR[j] + rounded, 0.0f);
        }

        alignas (16) float amount[kStretch], makeup[3][kStretch], gr[3][kStretch];
        alignas (16) int32_t active[kStretch];
        {
            Glide g = c.multibandAmount_;
            if (g.stage1 == g.target && g.stage2 == g.target)
            {
                std::fill (amount, amount + stretch, g.stage2);
                // The mask has all bits set or none, as the lane selection needs. 0 marks samples
                // where the section rests fully off, so reductions skips them.
                std::fill (active, active + stretch, g.restsAtZero() ? 0 : -1);
            }
            else
                for (int i = 0; i < stretch; ++i)
                {
                    amount[i] = g.next();
                    active[i] = g.restsAtZero() ? 0 : -1;
                }
            c.multibandAmount_ = g;
            std::fill (amount + stretch, amount + rounded, 0.0f);
            std::fill (active + stretch, active + rounded, 0);
        }
        bool resting = true;
        for (int j = 0; j < 3; ++j)
        {
            // Runs for a resting band as well, because the makeup glide moves independently of the
            // detector.
            glideValues (c.bandMakeup_[j], makeup[j], stretch, rounded, 0.0f);
            const bool reduced = reductions (bandsL[j], bandsR[j], active, bandFloor[j], c.settings_.bandThreshold[j], c.settings_.bandRatio[j],
                                             kBandKneeDb, rounded, nullptr, gr[j]);
            // The envelope pass is skipped when all three bands rest; a single active one runs the
            // loop for all of them.
            resting = resting && stays (c.band_[j], reduced);
        }

        // The envelopes, written over the reductions (all zero at rest).
        if (! resting)
        {
            Detector d0 = c.band_[0], d1 = c.band_[1], d2 = c.band_[2];
            // The same recursion as in reference. It depends on the sample before, so it can't use
            // the lanes; running the three bands side by side lets their steps overlap instead.
            const auto follow = [] (Detector& d, float g) {
                d.envDb = g + (d.envDb - g) * (g > d.envDb ? d.attack : d.release);
                if (d.envDb < kEnvelopeFloorDb)
                    d.envDb = 0.0f;
                return d.envDb;
            };
            for (int i = 0; i < stretch; ++i)
            {
                gr[0][i] = follow (d0, gr[0][i]);
                gr[1][i] = follow (d1, gr[1][i]);
                gr[2][i] = follow (d2, gr[2][i]);
            }
            c.band_[0] = d0;
            c.band_[1] = d1;
            c.band_[2] = d2;
        }

        alignas (16) float tap[kStretch];
        {
            // One cache per band: with a shared one the bands would displace each other's last
            // exponent at every vector.
            GainCache cache[3];
            for (int i = 0; i < rounded; i += 4)
            {
                const Quad b = load (amount + i);
                Quad sumL {}, sumR {};
                for (int j = 0; j < 3; ++j)
                {
                    const Quad reduction = b * load (gr[j] + i);
                    // Lanes without reduction get exactly 1 before the makeup, as in the scalar
                    // loop.
                    const Quad gain = cache[j].gains (-reduction, reduction > 0.0f) * load (makeup[j] + i);
                    sumL += load (bandsL[j] + i) * gain;
                    sumR += load (bandsR[j] + i) * gain;
                }
                lanes::storeQuad (compressedL + i, sumL);
                lanes::storeQuad (compressedR + i, sumR);
                lanes::storeQuad (tap + i, (sumL + sumR) * 0.5f);
            }
        }
        // Publishes the recombined bands as a mono half-sum, taken before the glue. The padded
        // lanes stay out, since just stretch values are written.
        writeTap (c.spectrumTap_, c.spectrumPos_, tap, stretch);

        // Glue compressor and the automatic release it steers.
        alignas (16) float wet[kStretch], dry[kStretch], peaks[kStretch], glueGr[kStretch], power[kStretch];
        alignas (16) int32_t glueOn[kStretch];
        glideValues (c.glueWet_, wet, stretch, rounded, 0.0f);
        // Padding wet with 0 and dry with 1 makes the lanes past the stretch count as not heard in
        // the last pass.
        glideValues (c.glueDry_, dry, stretch, rounded, 1.0f);
        std::fill (compressedL + stretch, compressedL + rounded, 0.0f);
        std::fill (compressedR + stretch, compressedR + rounded, 0.0f);
        std::fill (glueOn, glueOn + rounded, c.settings_.glueEnabled ? -1 : 0);
        const bool glueReduced = reductions (compressedL, compressedR, glueOn, glueFloor, c.settings_.glueThreshold, c.settings_.glueRatio,
                                             kGlueKneeDb, rounded, peaks, glueGr);
        const float spread = 1.0f - c300;
        for (int i = 0; i < rounded; i += 4)
        {
            const Quad l = load (compressedL + i), r = load (compressedR + i);
            // Holds the mean square's complete input term, so the recursion below is left with one
            // multiplication and one addition per sample.
            lanes::storeQuad (power + i, (l * l + r * r) * 0.5f * spread);
        }
        // The glue's recursions side by side: mean square, held peak, the
        // envelope (unless at rest) and the release steered by the crest.
        {
            const auto crestRelease = [] (float meanSquare, float heldPeak) {
                const float crest = heldPeak / std::max (std::sqrt (meanSquare), kSilentPeak);
                return std::clamp (kAutoReleaseBase - kAutoReleasePerCrest * crest, kMinReleaseSec, kMaxReleaseSec);
            };
            float meanSquare = c.glueMeanSquare_, heldPeak = c.glueHeldPeak_, autoRelease = c.autoReleaseSec_;
            const float c800 = c.c800_;
            // At rest the envelope is left out, but mean square, held peak and release go on: the
            // automatic release has to follow the signal even when nothing is reduced.
            if (stays (c.glue_, glueReduced))
                for (int i = 0; i < stretch; ++i)
                {
                    meanSquare = meanSquare * c300 + power[i];
                    heldPeak = std::max (peaks[i], heldPeak * c300);
                    const float releaseTarget = crestRelease (meanSquare, heldPeak);
                    autoRelease = releaseTarget + (autoRelease - releaseTarget) * c800;
                }
            else
            {
                Detector glue = c.glue_;
                for (int i = 0; i < stretch; ++i)
                {
                    meanSquare = meanSquare * c300 + power[i];
                    heldPeak = std::max (peaks[i], heldPeak * c300);
                    const float g = glueGr[i];
                    glue.envDb = g + (glue.envDb - g) * (g > glue.envDb ? glue.attack : glue.release);
                    if (glue.envDb < kEnvelopeFloorDb)
                        glue.envDb = 0.0f;
                    // The envelope replaces the raw reduction, which is what the gain pass below
                    // reads. In the resting branch the zeros already there are correct.
                    glueGr[i] = glue.envDb;
                    const float releaseTarget = crestRelease (meanSquare, heldPeak);
                    autoRelease = releaseTarget + (autoRelease - releaseTarget) * c800;
                }
                c.glue_ = glue;
            }
            c.glueMeanSquare_ = meanSquare;
            c.glueHeldPeak_ = heldPeak;
            c.autoReleaseSec_ = autoRelease;
        }
        {
            const float makeupDb = c.settings_.glueMakeup;
            GainCache cache;
            for (int i = 0; i < rounded; i += 4)
            {
                const Quad w = load (wet + i), d = load (dry + i);
                // The condition reference tests per sample. A vector without such a lane is
                // skipped and stays as it is.
                const QuadMask heard = (w > 0.0f) | (d < 1.0f);
                if (! lanes::anySet (heard))
                    continue;
                const Quad gain = cache.gains (makeupDb - load (glueGr + i), heard);
                const Quad l = load (compressedL + i), r = load (compressedR + i);
                // A vector can hold both kinds of lanes during a fade; those not heard keep their
                // sample instead of a computed copy.
                lanes::storeQuad (compressedL + i, lanes::selectQuad (heard, l * d + w * l * gain, l));
                lanes::storeQuad (compressedR + i, lanes::selectQuad (heard, r * d + w * r * gain, r));
            }
        }
    }

    // referenceLoops_ is set once per block by process, so a block doesn't change paths halfway.
    static void run (ZibComp& c, Bands bandsL, Bands bandsR, int stretch, const float* bandFloor, float glueFloor, float* compressedL,
                     float* compressedR) noexcept
    {
        if (c.referenceLoops_)
            reference (c, bandsL, bandsR, stretch, bandFloor, glueFloor, compressedL, compressedR);
        else
            passes (c, bandsL, bandsR, stretch, bandFloor, glueFloor, compressedL, compressedR);
    }
};

// Works in place. right may be null for mono: the left samples then feed both channels and the
// right result goes to the meters but isn't written out. A null left or a count below one returns
// without touching state or readings.
void ZibComp::process (float* left, float* right, int count)
{
    if (left == nullptr || count < 1)
        return;
    referenceLoops_ = referencePaths();
    updateFilters();

    const float fs = sampleRate_;
    // In automatic mode this is the release the glue pass arrived at in the previous block, held
    // constant for this one.
    const float releaseSec = settings_.glueRelease < 0.0f ? autoReleaseSec_ : settings_.glueRelease;
    glue_.setTimes (settings_.glueAttack / 1000.0f, releaseSec, fs);

    // Below these peaks no gain reduction is possible (half the knee below
    // the threshold), so the logarithm is skipped.
    float bandFloor[3];
    // A threshold of -20 dB and a knee of 4 give -22 dB, a peak of 0.079, exactly where
    // softKneeReduction starts to leave zero.
    for (int b = 0; b < 3; ++b)
        bandFloor[b] = dbToGain (settings_.bandThreshold[b] - kBandKneeDb / 2.0f);
    const float glueFloor = dbToGain (settings_.glueThreshold - kGlueKneeDb / 2.0f);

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

        MasterDynamics::run (*this, bandsL, bandsR, stretch, bandFloor, glueFloor, compressedL, compressedR);

        saturateStretch (compressedL, compressedR, saturatedL, saturatedR, stretch);

        // Output stage, then the meters: neither reads the other's state.
        float outL[kStretch], outR[kStretch];
        // Writes to separate arrays first, because the meters still need the finished samples and,
        // in mono, a right channel that has no buffer of its own.
        outputStretch (saturatedL, saturatedR, inputLevel, outL, outR, stretch);
        std::copy (outL, outL + stretch, stretchLeft);
        if (stretchRight != nullptr)
            std::copy (outR, outR + stretch, stretchRight);
        // The compressed samples go along as the saturation's input, whose peak is one of the
        // readings.
        meterStretch (outL, outR, compressedL, compressedR, stretch);
    }

    // Copies the envelopes at the block's end for display; publishReadings still scales the bands
    // by the section's fade amount.
    for (int j = 0; j < 3; ++j)
        bandGrDb_[j] = band_[j].envDb;
    // Reads 0 as soon as the glue is off, even while its envelope is still releasing.
    glueGrDb_ = settings_.glueEnabled ? glue_.envDb : 0.0f;

    // A NaN or an infinity from upstream would stay in the filters, the
    // envelopes and the meters for good and silence everything after: the
    // compressor starts over from rest, and this block is silence.
    const float health = band_[0].envDb + band_[1].envDb + band_[2].envDb + glue_.envDb + glueMeanSquare_
                         + autoGainGlide_.stage2 + outputMsAuto_;
    // A NaN or an infinity in one term makes the whole sum non-finite, so one test covers all
    // these states. The output is checked as well, for trouble that hasn't reached them.
    if (! std::isfinite (health) || ! allFinite (left, count) || (right != nullptr && ! allFinite (right, count)))
    {
        // Has to precede publishReadings, so that the readings show the resting values and not the
        // broken ones.
        reset();
        std::fill (left, left + count, 0.0f);
        if (right != nullptr)
            std::fill (right, right + count, 0.0f);
    }
    publishReadings();
}
} // namespace zib::dsp
