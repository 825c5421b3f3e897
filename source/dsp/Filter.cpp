/*
 * Runs a filter of one or two second-order sections in double precision, then applies a level, a
 * band-pass saturation and a soft limiter in single precision. process() sets the behaviour for
 * one sample: it glides cutoff and resonance, refreshes the cached gains and crossfades after a
 * type or style change. The block calls look for stretches where none of that moves and hand them
 * to kernels that repeat the same arithmetic for one filter, two filters or up to eight in vector
 * lanes, and process() covers the rest. Every path shares the integrator states, the gains and
 * flushCounter, so a change to the arithmetic in one has to be made in all. The cutoff limits
 * depend on the sample rate and the type, so both are set before setCutoff().
 */
#include "dsp/Filter.h"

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
// At 1000 Hz a drift of more than 0.01 Hz since the last tangent triggers a new one.
constexpr float kCutoffEpsilon = 0.00001f;   // relative cutoff change that re-evaluates the tangent
// Absolute, not relative: a glide can come to rest with k still computed from a resonance up to
// this far away.
constexpr float kResonanceEpsilon = 0.01f;   // resonance change that recomputes the damping
// tan (pi * f / rate) grows without bound towards half the rate; at 0.49 it is still about 31.8,
// so g stays finite.
constexpr float kMaxNormalisedCutoff = 0.49f;
// Floor for the division that gives k, which therefore never exceeds 1000.
constexpr float kMinDampingQ = 0.001f;
constexpr double kTinyState = 1.0e-20; // integrator states below this are flushed (no denormal tails)
// One less than a power of two, so that masking the counter with it is zero once in 16 samples.
constexpr std::uint32_t kFlushPeriodMask = 15u; // states are checked every 16 samples
constexpr double kMinResponseQ = 0.01;
constexpr double kMinResponseDenominator = 1.0e-12;

// Limits of the cutoff for one filter type: low is in Hz, highFactor is a fraction of the sample
// rate.
struct CutoffRange
{
    float low, highFactor;
};

// At 48 kHz the low-pass runs from 20 to 21600 Hz, the band-pass from 40 to 19200 Hz and the
// high-pass from 60 to 16800 Hz.
CutoffRange cutoffRangeFor (FilterType type) noexcept
{
    switch (type)
    {
        case FilterType::LowPass: return { 20.0f, 0.45f };
        case FilterType::BandPass: return { 40.0f, 0.4f };
        case FilterType::HighPass: return { 60.0f, 0.35f };
    }
    return { 20.0f, 0.4f };
}

// A NaN fails the comparison and passes through unchanged; the finite check on the output is what
// catches it.
inline double flushState (double v) noexcept { return std::fabs (v) < kTinyState ? 0.0 : v; }

// The three gains derived from g and k, passed along as a constant copy. They hold for both
// sections, which are tuned alike.
struct SectionGains
{
    double a1, a2, a3;
};

// One section with precomputed gains (the arithmetic of Filter::svfSection).
inline void runSection (const SectionGains& c, double k, float xIn, double& s1, double& s2, double& low, double& band,
                        double& high) noexcept
{
    // Both integrators are solved together, without a delay in the feedback. With g = k = 1 all
    // three gains are 1/3, so an input of 1 on empty states gives low, band and high of 1/3 each
    // and leaves both states at 2/3. Nothing is flushed here; the callers do that on their own
    // beat.
    const auto x = static_cast<double> (xIn);
    const double d = x - s2;
    band = c.a1 * s1 + c.a2 * d;
    low = s2 + c.a2 * s1 + c.a3 * d;
    // The states may move only now: band and low above both read the old s1 and s2.
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    high = x - k * band - low;
}

// The three outputs of one section, kept together so that the type can be picked later; during a
// crossfade two types read the same section.
struct SectionOut
{
    double low = 0.0, band = 0.0, high = 0.0;

    double forType (FilterType type, double input) const noexcept
    {
        switch (type)
        {
            case FilterType::LowPass: return low;
            case FilterType::BandPass: return band;
            case FilterType::HighPass: return high;
        }
        // A value outside the enumerators passes the input through, so the second section still
        // gets a signal.
        return input;
    }
};
} // namespace

const char* filterTypeLabel (FilterType type) noexcept
{
    switch (type)
    {
        case FilterType::LowPass: return "Low Pass";
        case FilterType::BandPass: return "Band Pass";
        case FilterType::HighPass: return "High Pass";
    }
    return "";
}

const char* filterStyleLabel (FilterStyle style) noexcept
{
    switch (style)
    {
        case FilterStyle::Ladder: return "Ladder";
        case FilterStyle::DualStage: return "Dual Stage";
        case FilterStyle::Precision: return "Precision";
        case FilterStyle::Smooth: return "Smooth";
    }
    return "";
}

// The rate is floored at 1 because everything below divides by it or by a product of it. The
// targets are left alone: targetCutoff keeps the limits of the previous rate until the next
// setCutoff().
void Filter::prepare (float rate) noexcept
{
    sampleRate = std::max (rate, 1.0f);
    // fade counts down from 1 to 0 by this much per sample, which takes kCrossfadeSeconds.
    fadeStep = 1.0f / (sampleRate * kCrossfadeSeconds);
    computeCoefficients();
    reset();
}

void Filter::computeCoefficients() noexcept
{
    resonanceCoef = 1.0f - std::exp (-1.0f / (sampleRate * kResonanceGlideSeconds));
    // The resonance glide is the shortest the cutoff can have. Settings at or below it share its
    // coefficient, which also keeps a glide time of 0 out of the division.
    cutoffCoef = glideMs <= kResonanceGlideSeconds * 1000.0f
                     ? resonanceCoef
                     : 1.0f - std::exp (-1.0f / (sampleRate * glideMs * 0.001f));
}

// Changes only the coefficients, so a glide under way goes on from where it is at the new speed.
// Negative times count as 0.
void Filter::setGlideTimeMs (float ms) noexcept
{
    glideMs = std::max (ms, 0.0f);
    computeCoefficients();
}

// Clears the signal state but not the cutoff, the resonance or their targets, nor flushCounter,
// which the kernels go on counting from.
void Filter::reset() noexcept
{
    low2 = band2 = high2 = 0.0;
    ic1 = ic2 = ic1b = ic2b = ic1c = ic2c = 0.0;
    g = k = 0.0;
    a1 = a2 = a3 = 0.0;
    // Values no valid setting comes near, so the next process() recomputes both g and k. Without
    // them the zeroed gains above would stay in use.
    gCutoff = kResonance = -1.0f;
    // While this is false the setters jump instead of gliding, and the next sample starts without
    // a crossfade.
    running = false;
    prevType = type;
    prevStyle = style;
    fade = 0.0f;
}

// The limits are those of the type at the time of the call; a type written later takes effect on
// them only with the next call.
void Filter::setCutoff (float hz) noexcept
{
    const auto range = cutoffRangeFor (type);
    // std::clamp needs its upper bound to be no lower than its lower one. At a rate of 100 Hz the
    // high-pass factor gives 35 Hz, so the upper bound becomes the 60 Hz of low.
    const float upper = std::max (range.low, range.highFactor * sampleRate);
    targetCutoff = std::clamp (hz, range.low, upper);
    // Before the first sample there is nothing to glide from, so the value starts on its target.
    if (! running)
        cutoff = targetCutoff;
}

void Filter::setResonance (float q) noexcept
{
    targetResonance = std::clamp (q, kMinResonance, kMaxResonance);
    if (! running)
        resonance = targetResonance;
}

// Ends both glides at once. The gains are not touched: settled() sees them out of date, and the
// next process() brings them up to date.
void Filter::snapToTarget() noexcept
{
    cutoff = targetCutoff;
    resonance = targetResonance;
}

// The recursion of runSection for callers without cached gains: it derives them from gIn and kIn
// each time and flushes the states on each call.
void Filter::svfSection (double gIn, double kIn, float x, double& s1, double& s2, double& low, double& band,
                         double& high) noexcept
{
    // With gIn and kIn at zero or above the denominator is at least 1, so the division cannot blow
    // up.
    const double a1 = 1.0 / (1.0 + gIn * (gIn + kIn));
    const double a2 = gIn * a1;
    const double a3 = gIn * a2;
    const double d = static_cast<double> (x) - s2;
    band = a1 * s1 + a2 * d;
    low = s2 + a2 * s1 + a3 * d;
    s1 = flushState (2.0 * band - s1);
    s2 = flushState (2.0 * low - s2);
    high = static_cast<double> (x) - kIn * band - low;
}

float Filter::saturate (float y, FilterStyle s) noexcept
{
    switch (s)
    {
        case FilterStyle::Ladder: return fastTanh (y);
        // Slope 1.275 around zero and a ceiling of 0.85: small signals are lifted, large ones held
        // lower than by Ladder.
        case FilterStyle::DualStage: return 0.85f * fastTanh (1.5f * y);
        case FilterStyle::Precision: return std::clamp (y, -1.2f, 1.2f);
        case FilterStyle::Smooth:
        {
            const float a = std::fabs (y);
            // Unchanged up to 1, then bent towards 2. Value and slope both match at 1, so there is
            // no corner; an input of 1.5 gives 1 + tanh (0.5), about 1.462.
            return a <= 1.0f ? y : std::copysign (1.0f + fastTanh (a - 1.0f), y);
        }
    }
    return y;
}

// Reads the gliding resonance, not its target, so the level moves along with the sound. At a
// resonance of 2 Precision gives 1.6 and Smooth about 1.14.
float Filter::qCompensation (FilterStyle s) const noexcept
{
    switch (s)
    {
        case FilterStyle::Precision: return 1.0f + 0.3f * resonance;
        case FilterStyle::Smooth: return std::sqrt (1.0f + 0.15f * resonance);
        case FilterStyle::Ladder:
        case FilterStyle::DualStage: break;
    }
    return 1.0f;
}

// Has to follow each change of g or k, before the next section runs; the kernels copy these gains
// and do not look at g.
void Filter::updateSectionGains() noexcept
{
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

[[gnu::always_inline]] inline float Filter::levelFor (FilterStyle s) noexcept
{
    // Smooth is the one style whose level needs a square root, so only that one is cached.
    if (s != FilterStyle::Smooth)
        return qCompensation (s);
    // An exact comparison is enough: during a glide the value changes and is recomputed, and once
    // the glide stalls the cache hits each time.
    if (resonance != smoothLevelResonance)
    {
        smoothLevelResonance = resonance;
        smoothLevel = qCompensation (s);
    }
    return smoothLevel;
}

// The output stage of process() for a const filter: it takes the level from qCompensation because
// levelFor writes its cache.
float Filter::outputFor (FilterType t, FilterStyle s, float x, double low, double band, double high) const noexcept
{
    float y = x;
    switch (t)
    {
        case FilterType::LowPass: y = static_cast<float> (low); break;
        case FilterType::BandPass: y = saturate (static_cast<float> (band), s); break;
        case FilterType::HighPass: y = static_cast<float> (high); break;
    }
    return y * qCompensation (s);
}

float Filter::process (float x) noexcept
{
    // Remembered before the flag is set, so that the first sample after a reset takes over type
    // and style without fading from old ones.
    const bool wasRunning = running;
    running = true;

    bool gainsMoved = false;
    cutoff += (targetCutoff - cutoff) * cutoffCoef;
    // Measured against the cutoff the tangent was last computed for, not the previous sample, so
    // many tiny steps add up and still trigger an update.
    if (std::fabs (cutoff - gCutoff) > cutoff * kCutoffEpsilon)
    {
        gCutoff = cutoff;
        const float normalised = std::min (cutoff / sampleRate, kMaxNormalisedCutoff);
        // Maps the cutoff so that the digital filter is tuned exactly to it; g is the gain of each
        // integrator.
        g = std::tan (static_cast<double> (normalised) * static_cast<double> (kPiF));
        gainsMoved = true;
    }
    resonance += (targetResonance - resonance) * resonanceCoef;
    if (std::fabs (resonance - kResonance) > kResonanceEpsilon)
    {
        kResonance = resonance;
        k = 1.0 / static_cast<double> (std::max (resonance, kMinDampingQ));
        gainsMoved = true;
    }
    if (gainsMoved)
        updateSectionGains();
    const SectionGains gains { a1, a2, a3 };

    if (wasRunning && (type != prevType || style != prevStyle))
    {
        // The second section has not been running under a one-section style, so it starts from the
        // first section's state instead of a stale one. While a fade is still under way its state
        // is left as it is.
        if (hasTwoSections (style) && ! hasTwoSections (prevStyle) && fade <= 0.0f)
        {
            ic1b = ic1;
            ic2b = ic2;
        }
        // The chain being faded out keeps running on its own second-section state.
        ic1c = ic1b;
        ic2c = ic2b;
        fadeType = prevType;
        fadeStyle = prevStyle;
        prevType = type;
        prevStyle = style;
        // A change during a fade starts again from 1 with the style just left as the outgoing one;
        // the chain that was fading before is dropped.
        fade = 1.0f;
    }
    else if (! wasRunning)
    {
        prevType = type;
        prevStyle = style;
    }

    // Decaying tails would reach denormals; a check every few samples keeps
    // them out without lengthening the per-sample recursion.
    if ((++flushCounter & kFlushPeriodMask) == 0u)
    {
        ic1 = flushState (ic1);
        ic2 = flushState (ic2);
        ic1b = flushState (ic1b);
        ic2b = flushState (ic2b);
        ic1c = flushState (ic1c);
        ic2c = flushState (ic2c);
    }

    // Runs once whatever happens, because the current and the outgoing chain share the first
    // section; only their second sections differ.
    SectionOut first;
    runSection (gains, k, x, ic1, ic2, first.low, first.band, first.high);

    const bool twoSections = hasTwoSections (style);
    // The second section's input is narrowed to float on the way. The settled kernels do the same,
    // and must, to give the same samples.
    if (twoSections)
        runSection (gains, k, static_cast<float> (first.forType (type, x)), ic1b, ic2b, low2, band2, high2);
    else
    {
        // With one section these members take its outputs, so they hold the outputs of the last
        // section in either case.
        low2 = first.low;
        band2 = first.band;
        high2 = first.high;
    }

    // Shared by the current and the outgoing chain, each with its own type and style; the level
    // comes through the cache.
    const auto output = [this, x] (FilterType t, FilterStyle st, double low, double band, double high) {
        float y = x;
        switch (t)
        {
            case FilterType::LowPass: y = static_cast<float> (low); break;
            case FilterType::BandPass: y = saturate (static_cast<float> (band), st); break;
            case FilterType::HighPass: y = static_cast<float> (high); break;
        }
        return y * levelFor (st);
    };
    float out = twoSections ? output (type, style, low2, band2, high2)
                            : output (type, style, first.low, first.band, first.high);

    if (fade > 0.0f)
    {
        // Right as it stands for an outgoing one-section style; a two-section one overwrites the
        // three outputs just below.
        SectionOut old = first;
        if (hasTwoSections (fadeStyle))
            runSection (gains, k, static_cast<float> (first.forType (fadeType, x)), ic1c, ic2c, old.low, old.band,
                        old.high);
        const float faded = output (fadeType, fadeStyle, old.low, old.band, old.high);
        // At fade = 1 the sample is the outgoing chain's alone, so the change starts without a
        // jump. With a step of 0.25 the outgoing weights would be 1, 0.75, 0.5 and 0.25.
        out += (faded - out) * fade;
        fade = std::max (fade - fadeStep, 0.0f);
    }

    // A NaN or infinity in the integrators would feed back into every later sample. The reset
    // clears it at the cost of one silent sample, and the next call recomputes the gains.
    if (! std::isfinite (out))
    {
        reset();
        return 0.0f;
    }
    const float magnitude = std::fabs (out);
    // Identity up to the knee, then the excess goes through tanh: 0.5 above the knee comes out
    // about 0.462 above it, and the result never exceeds the knee plus 1.
    if (magnitude > kLimiterKnee)
        out = std::copysign (kLimiterKnee + fastTanh (magnitude - kLimiterKnee), out);
    return out;
}

// Nothing moves any more: no crossfade or pending type change, both glides
// stalled on their targets and the cached gains current.
[[gnu::always_inline]] inline bool Filter::settled() const noexcept
{
    // The glides are tested by making the step process() would make and seeing that it changes
    // nothing. In single precision a glide can stall just short of its target, so comparing with
    // the target could stay false for ever. The last two tests negate the conditions process()
    // uses for recomputing the gains.
    return running && fade <= 0.0f && type == prevType && style == prevStyle
           && cutoff + (targetCutoff - cutoff) * cutoffCoef == cutoff
           && resonance + (targetResonance - resonance) * resonanceCoef == resonance
           && ! (std::fabs (cutoff - gCutoff) > cutoff * kCutoffEpsilon)
           && ! (std::fabs (resonance - kResonance) > kResonanceEpsilon);
}

// process() for a settled filter, with the per-sample decisions taken once.
// Returns how many samples it wrote: it stops after a non-finite output,
// which resets the filter as process() does.
int Filter::processSettled (float* samples, int count) noexcept
{
    // Type and section count become template arguments, so the loops below carry no branch on
    // them.
    const bool two = hasTwoSections (style);
    switch (type)
    {
        case FilterType::LowPass:
            return two ? processSettledAs<FilterType::LowPass, true> (samples, count)
                       : processSettledAs<FilterType::LowPass, false> (samples, count);
        case FilterType::BandPass:
            return two ? processSettledAs<FilterType::BandPass, true> (samples, count)
                       : processSettledAs<FilterType::BandPass, false> (samples, count);
        case FilterType::HighPass:
            return two ? processSettledAs<FilterType::HighPass, true> (samples, count)
                       : processSettledAs<FilterType::HighPass, false> (samples, count);
    }
    // Any other type value passes the input through the level and limiter.
    int done = 0;
    // process() deals with a reset by itself, so this loop has no need to stop early.
    for (; done < count; ++done)
        samples[done] = process (samples[done]);
    return done;
}

namespace
{
// The last stage of a settled filter: level, the finite check and the
// limiter. False, leaving the sample alone, when the output is not finite.
template <FilterType T>
inline bool settledOutput (double picked, FilterStyle st, float level, float& sample) noexcept
{
    // Narrowed before saturation and level, in the order process() uses; doing it later would
    // round differently.
    float y = static_cast<float> (picked);
    if constexpr (T == FilterType::BandPass)
        y = Filter::saturate (y, st);
    float out = y * level;
    // Returns before the sample is written, so the caller decides what goes there.
    if (! std::isfinite (out))
        return false;
    const float magnitude = std::fabs (out);
    if (magnitude > Filter::kLimiterKnee)
        out = std::copysign (Filter::kLimiterKnee + fastTanh (magnitude - Filter::kLimiterKnee), out);
    sample = out;
    return true;
}
} // namespace

// The settled per-sample arithmetic of one filter, with its state in locals
// until finish() stores it back.
template <FilterType T, bool TwoSections>
struct Filter::SettledRun
{
    // The gains, level and style are constants for the run because a settled filter does not
    // change them. The states are copies: until finish() the filter itself still holds the old
    // ones, so nothing else may run it meanwhile.
    Filter& f;
    const SectionGains gains;
    const double damping;
    const float level;
    const FilterStyle st;
    double s1, s2, s1b, s2b;
    double low = 0.0, band = 0.0, high = 0.0;

    // levelFor may refresh the cached Smooth level of the filter, which is why it is taken by
    // non-const reference.
    explicit SettledRun (Filter& filter) noexcept
        : f (filter), gains { filter.a1, filter.a2, filter.a3 }, damping (filter.k), level (filter.levelFor (filter.style)),
          st (filter.style), s1 (filter.ic1), s2 (filter.ic2), s1b (filter.ic1b), s2b (filter.ic2b)
    {
    }

    static double pick (double lowOut, double bandOut, double highOut) noexcept
    {
        if constexpr (T == FilterType::LowPass)
            return lowOut;
        else if constexpr (T == FilterType::BandPass)
            return bandOut;
        else
            return highOut;
    }

    // One sample in place; false, leaving the sample alone, when the output
    // is not finite (the caller then resets the filter).
    bool step (float& sample) noexcept
    {
        // Counted in the filter itself rather than in a local, so the beat stays right even when
        // the run is abandoned after a reset.
        if ((++f.flushCounter & kFlushPeriodMask) == 0u)
        {
            s1 = flushState (s1);
            s2 = flushState (s2);
            s1b = flushState (s1b);
            s2b = flushState (s2b);
            // The faded-out chain does not run here, but process() would flush its state on this
            // beat too.
            f.ic1c = flushState (f.ic1c);
            f.ic2c = flushState (f.ic2c);
        }
        const float x = sample;
        runSection (gains, damping, x, s1, s2, low, band, high);
        // The second section overwrites low, band and high, so finish() stores the last section's
        // outputs, as process() does.
        if constexpr (TwoSections)
            runSection (gains, damping, static_cast<float> (pick (low, band, high)), s1b, s2b, low, band, high);
        return settledOutput<T> (pick (low, band, high), st, level, sample);
    }

    // Called once after the last good sample. After a non-finite one it must not run, as it would
    // put the bad state back over the reset.
    void finish() noexcept
    {
        f.ic1 = s1;
        f.ic2 = s2;
        f.ic1b = s1b;
        f.ic2b = s2b;
        f.low2 = low;
        f.band2 = band;
        f.high2 = high;
    }
};

template <FilterType T, bool TwoSections>
int Filter::processSettledAs (float* samples, int count) noexcept
{
    SettledRun<T, TwoSections> run (*this);
    for (int i = 0; i < count; ++i)
    {
        if (! run.step (samples[i]))
        {
            // The bad state lives in run's locals and goes with them. The reset clears running, so
            // processBlock sends the next sample through process().
            reset();
            samples[i] = 0.0f;
            return i + 1;
        }
    }
    run.finish();
    return count;
}

// Both filters must be settled and share type and section count, and a and b must be different
// filters, since each run works on its own copy of the state. The two recursions do not depend on
// each other, so the processor can overlap them.
template <FilterType T, bool TwoSections>
void Filter::processPairAs (Filter& a, float* samplesA, Filter& b, float* samplesB, int count) noexcept
{
    SettledRun<T, TwoSections> runA (a), runB (b);
    int i = 0;
    bool finiteA = true, finiteB = true;
    for (; i < count; ++i)
    {
        // Both filters take sample i before either result is tested, so after a break both have to
        // go on from i + 1.
        finiteA = runA.step (samplesA[i]);
        finiteB = runB.step (samplesB[i]);
        if (! (finiteA && finiteB))
            break;
    }
    if (i == count)
    {
        runA.finish();
        runB.finish();
        return;
    }
    // Sample i blew up in one or both: that one resets as process() does and
    // each finishes the block by itself.
    const auto settle = [i, count] (Filter& f, SettledRun<T, TwoSections>& run, bool finite, float* samples) {
        if (finite)
            run.finish();
        else
        {
            f.reset();
            samples[i] = 0.0f;
        }
        // When the break came on the last sample the count is 0 and nothing happens.
        f.processBlock (samples + i + 1, count - i - 1);
    };
    settle (a, runA, finiteA, samplesA);
    settle (b, runB, finiteB, samplesB);
}

namespace
{
// Vector types of the generic compiler extension: each operation is the same
// IEEE double operation per lane, so a lane computes exactly what the scalar
// recursion does, on SSE2 or anything wider.
using Lanes = double __attribute__ ((vector_size (Filter::kGroupLanes * sizeof (double))));
using LaneFloats = float __attribute__ ((vector_size (Filter::kGroupLanes * sizeof (float))));
using LaneMask = std::int64_t __attribute__ ((vector_size (Filter::kGroupLanes * sizeof (std::int64_t))));

// Samples per pass of a group: its inputs and outputs stay in the L1 cache.
constexpr int kGroupBlock = 64;
// As long as a whole pass, because gatherLanes reads up to kGroupBlock samples from each source.
constexpr float kSilence[kGroupBlock] {}; // the input of unused lanes

// Lanes pass by reference only: wide vectors by value change the calling
// convention between instruction sets.
[[gnu::always_inline]] inline void splat (Lanes& r, double v) noexcept
{
    for (int l = 0; l < Filter::kGroupLanes; ++l)
        r[l] = v;
}

// Comparisons of wide vectors are done in register-sized pieces: compilers
// otherwise fall back to one lane at a time.
using DoublePiece = double __attribute__ ((vector_size (16)));
using DoublePieceMask = std::int64_t __attribute__ ((vector_size (16)));
constexpr int kDoublePieces = sizeof (Lanes) / sizeof (DoublePiece);

// flushState on the lanes whose flush falls due. Wide: for kernels built for
// AVX-512, where the whole comparison is one instruction.
template <bool Wide>
[[gnu::always_inline]] inline void flushLanes (Lanes& v, const LaneMask& due, const Lanes& tiny) noexcept
{
    if constexpr (Wide)
    {
        // Two comparisons stand in for the absolute value; a true lane is all ones. For 1e-21 in a
        // due lane the inverted mask is 0 and leaves +0, as flushState does. A NaN compares false
        // and is kept.
        const LaneMask small = (v < tiny) & (v > -tiny);
        v = reinterpret_cast<Lanes> (reinterpret_cast<LaneMask> (v) & ~(small & due));
        return;
    }
    DoublePiece value[kDoublePieces], limit[kDoublePieces];
    DoublePieceMask dueMask[kDoublePieces];
    // Copied out and back rather than read through a cast pointer, which the aliasing rules do not
    // cover for these types.
    std::memcpy (value, &v, sizeof v);
    std::memcpy (limit, &tiny, sizeof tiny);
    std::memcpy (dueMask, &due, sizeof due);
    for (int h = 0; h < kDoublePieces; ++h)
    {
        const DoublePieceMask small = (value[h] < limit[h]) & (value[h] > -limit[h]);
        value[h] = reinterpret_cast<DoublePiece> (reinterpret_cast<DoublePieceMask> (value[h]) & ~(small & dueMask[h]));
    }
    std::memcpy (&v, value, sizeof v);
}

// runSection on every lane.
[[gnu::always_inline]] inline void runSectionLanes (const Lanes& x, const Lanes& a1, const Lanes& a2, const Lanes& a3,
                                                    const Lanes& k, Lanes& s1, Lanes& s2, Lanes& low, Lanes& band,
                                                    Lanes& high) noexcept
{
    // Same expressions, same grouping and same order of updates as runSection. Regrouping a sum
    // would round differently, and a filter would sound different depending on whether it ran in a
    // group.
    const Lanes d = x - s2;
    band = a1 * s1 + a2 * d;
    low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    high = x - k * band - low;
}

// Returns one of its arguments by reference, so the vectors passed in must outlive the use of the
// result.
template <FilterType T>
[[gnu::always_inline]] inline const Lanes& pickLanes (const Lanes& low, const Lanes& band,
                                                      const Lanes& high) noexcept
{
    if constexpr (T == FilterType::LowPass)
        return low;
    else if constexpr (T == FilterType::BandPass)
        return band;
    else
        return high;
}

using namespace lanes;
constexpr int kPairs = Filter::kGroupLanes / 2;
constexpr int kQuads = Filter::kGroupLanes / 4;

// settledOutput's level and limiter on four lanes (low- and high-pass);
// finite gets -1 in the lanes whose output is finite.
[[gnu::always_inline]] inline Quad limitQuad (const Quad& picked, const Quad& level, QuadMask& finite) noexcept
{
    const QuadMask sign = QuadMask {} + static_cast<std::int32_t> (0x80000000u);
    const Quad knee = splatQuad (Filter::kLimiterKnee);
    const Quad out = picked * level;
    // Finite minus itself is 0, while infinity and NaN give NaN, which equals nothing: this tests
    // both without a library call.
    finite = (out - out) == Quad {};
    const auto magnitude = reinterpret_cast<Quad> (reinterpret_cast<QuadMask> (out) & ~sign);
    const QuadMask over = magnitude > knee;
    // At ordinary levels no lane is over the knee and the exponential is skipped.
    if (! anySet (over))
        return out;
    // fastTanh of magnitude - knee, which is positive where it is used.
    const Quad bent = knee + tanhOfMagnitude (magnitude - knee, over);
    // The sign of the output is put back on the bent magnitude, as copysign does in the scalar
    // limiter.
    const auto limited = reinterpret_cast<Quad> ((reinterpret_cast<QuadMask> (bent) & ~sign)
                                                 | (reinterpret_cast<QuadMask> (out) & sign));
    return selectQuad (over, limited, out);
}

// limitQuad on eight lanes.
[[gnu::always_inline]] inline void limitOctet (const Octet& picked, const Octet& level, OctetMask& finite,
                                               Octet& result) noexcept
{
    const OctetMask sign = OctetMask {} + static_cast<std::int32_t> (0x80000000u);
    const Octet knee = Octet {} + Filter::kLimiterKnee;
    const Octet out = picked * level;
    finite = (out - out) == Octet {};
    const auto magnitude = reinterpret_cast<Octet> (reinterpret_cast<OctetMask> (out) & ~sign);
    const OctetMask over = magnitude > knee;
    Octet bent;
    // There is no early return here: the curve is computed every time and the lanes below the knee
    // keep out.
    tanhOfMagnitude (magnitude - knee, over, bent);
    bent += knee;
    const auto limited = reinterpret_cast<Octet> ((reinterpret_cast<OctetMask> (bent) & ~sign)
                                                  | (reinterpret_cast<OctetMask> (out) & sign));
    selectOctet (over, limited, out, result);
}

// The group's input, sample-major: in[i] holds sample i of every lane.
// Wide: eight samples at a time through one 8x8 transpose, for kernels built
// for AVX-512.
template <bool Wide>
[[gnu::always_inline]] inline void gatherLanes (const float* const* source, int m, Lanes* in) noexcept
{
    // One index runs through all loops, each taking what the wider one left. For 23 samples the
    // wide kernel does 16 by eights, 4 by fours and 3 singly.
    int i = 0;
    if constexpr (Wide)
        for (; i + 8 <= m; i += 8)
        {
            Octet r[Filter::kGroupLanes];
            for (int l = 0; l < Filter::kGroupLanes; ++l)
                loadLanes (source[l] + i, r[l]);
            transpose (r);
            for (int j = 0; j < 8; ++j)
                in[i + j] = __builtin_convertvector (r[j], Lanes);
        }
    for (; i + 4 <= m; i += 4)
    {
        Quad r[Filter::kGroupLanes];
        for (int l = 0; l < Filter::kGroupLanes; ++l)
            r[l] = loadQuad (source[l] + i);
        // Lanes 0 to 3 and 4 to 7 are transposed apart. Afterwards r[j] holds sample j of the
        // first four and r[j + 4] the same sample of the last four.
        transpose (r[0], r[1], r[2], r[3]);
        transpose (r[4], r[5], r[6], r[7]);
        for (int j = 0; j < 4; ++j)
        {
            const Pair pieces[kPairs] = { lowPair (r[j]), highPair (r[j]), lowPair (r[j + 4]), highPair (r[j + 4]) };
            std::memcpy (&in[i + j], pieces, sizeof pieces);
        }
    }
    for (; i < m; ++i)
        for (int l = 0; l < Filter::kGroupLanes; ++l)
            in[i][l] = static_cast<double> (source[l][i]);
}

// settledOutput on every lane of m samples, written to the lanes' buffers
// (those that are not null). False, writing nothing, when any lane's output
// is not finite: the caller then takes the lane-by-lane path. Wide: all eight
// lanes in one vector, for kernels built for AVX-512.
template <bool Wide>
[[gnu::always_inline]] inline bool limitAndScatter (const Lanes* out, int m, const float* level,
                                                    float* const* target) noexcept
{
    // Results wait here until all of them are known to be finite. The targets are the input
    // buffers, and a lane that fails still needs its input from the failing sample on.
    alignas (32) Quad staged[kGroupBlock][kQuads];
    if constexpr (Wide)
    {
        static_assert (sizeof (Octet) == sizeof (staged[0]) && sizeof (Lanes) == sizeof (lanes::Wide));
        Octet levels;
        std::memcpy (&levels, level, sizeof levels);
        OctetMask allFinite = OctetMask {} - 1;
        for (int i = 0; i < m; ++i)
        {
            OctetMask finite;
            Octet limited;
            limitOctet (__builtin_convertvector (out[i], Octet), levels, finite, limited);
            std::memcpy (staged[i], &limited, sizeof limited);
            allFinite &= finite;
        }
        // Unused lanes run on zeros and put out 0, so they cannot fail this test.
        if (anySet (~allFinite))
            return false;
    }
    else
    {
        const Quad levels[kQuads] = { loadQuad (level), loadQuad (level + 4) };
        QuadMask allFinite = QuadMask {} - 1;
        for (int i = 0; i < m; ++i)
        {
            Pair pieces[kPairs];
            std::memcpy (pieces, &out[i], sizeof pieces);
            for (int q = 0; q < kQuads; ++q)
            {
                QuadMask finite;
                staged[i][q] = limitQuad (toQuad (pieces[2 * q], pieces[2 * q + 1]), levels[q], finite);
                allFinite &= finite;
            }
        }
        if (anySet (~allFinite))
            return false;
    }
    int i = 0;
    if constexpr (Wide)
        for (; i + 8 <= m; i += 8)
        {
            Octet r[Filter::kGroupLanes];
            for (int j = 0; j < 8; ++j)
                std::memcpy (&r[j], staged[i + j], sizeof r[j]);
            transpose (r);
            for (int l = 0; l < Filter::kGroupLanes; ++l)
                if (target[l] != nullptr)
                    storeLanes (target[l] + i, r[l]);
        }
    for (; i + 4 <= m; i += 4)
        for (int q = 0; q < kQuads; ++q)
        {
            // One row per sample becomes one row per lane: r[j] then holds four samples in a row
            // for lane 4 * q + j.
            Quad r[4] = { staged[i][q], staged[i + 1][q], staged[i + 2][q], staged[i + 3][q] };
            transpose (r[0], r[1], r[2], r[3]);
            for (int j = 0; j < 4; ++j)
                if (target[4 * q + j] != nullptr)
                    storeQuad (target[4 * q + j] + i, r[j]);
        }
    for (; i < m; ++i)
        for (int l = 0; l < Filter::kGroupLanes; ++l)
            if (target[l] != nullptr)
                target[l][i] = staged[i][l / 4][l % 4];
    // Sample i of lane 6, for example, came from staged[i][1][2]: quad 1, element 2.
    return true;
}
} // namespace

// SettledRun::step on up to kGroupLanes filters at once. Unused lanes run on
// zeros. A lane whose output turns non-finite resets and finishes its buffer
// alone, as processPairAs does.
template <FilterType T, bool TwoSections, bool Wide>
[[gnu::always_inline]] inline void Filter::processGroupAs (Filter* const* filters, float* const* samples, int lanes,
                                                           int count) noexcept
{
    // Entries from lanes upwards stay null or zero, and a null f[l] marks a lane as unused from
    // here on. The filters passed in must be settled, distinct and alike in type and section
    // count; their styles may differ.
    Filter* f[kGroupLanes] {};
    float* buffer[kGroupLanes] {};
    float level[kGroupLanes] {};
    FilterStyle st[kGroupLanes] {};
    std::uint32_t counter[kGroupLanes] {};
    Lanes zero, tiny;
    splat (zero, 0.0);
    splat (tiny, kTinyState);
    Lanes a1 = zero, a2 = zero, a3 = zero, k = zero, s1 = zero, s2 = zero, s1b = zero, s2b = zero;
    for (int l = 0; l < lanes; ++l)
    {
        Filter& filter = *filters[l];
        f[l] = &filter;
        buffer[l] = samples[l];
        level[l] = filter.levelFor (filter.style);
        st[l] = filter.style;
        counter[l] = filter.flushCounter;
        a1[l] = filter.a1;
        a2[l] = filter.a2;
        a3[l] = filter.a3;
        k[l] = filter.k;
        s1[l] = filter.ic1;
        s2[l] = filter.ic2;
        s1b[l] = filter.ic1b;
        s2b[l] = filter.ic2b;
    }
    // counter moves on with each pass; the starting values are needed at the end to tell whether a
    // flush beat fell inside the block.
    const std::uint32_t firstCounter[kGroupLanes] = { counter[0], counter[1], counter[2], counter[3],
                                                      counter[4], counter[5], counter[6], counter[7] };
    static_assert (kGroupLanes == 8);

    Lanes low = zero, band = zero, high = zero;
    alignas (64) Lanes in[kGroupBlock];
    alignas (64) Lanes out[kGroupBlock];
    for (int start = 0; start < count; start += kGroupBlock)
    {
        // A full pass is four flush periods long; the last one may be shorter.
        const int m = std::min (kGroupBlock, count - start);
        // Each filter flushes on its own 16-sample phase: lane l at the phase
        // p where counter + p + 1 is a multiple of 16. A mask is filled only
        // for the phases some lane is due at.
        LaneMask due[kFlushPeriodMask + 1];
        // due stays uninitialised for phases without a lane, so this flag has to be tested before
        // a mask is read.
        bool anyDue[kFlushPeriodMask + 1] {};
        for (int l = 0; l < kGroupLanes; ++l)
        {
            if (f[l] == nullptr)
                continue;
            // A counter of 5 gives phase 10: the eleventh sample of the pass brings the count to
            // 16. The unsigned subtraction may wrap without harm, as 16 divides the range.
            const std::uint32_t p = (0u - counter[l] - 1u) & kFlushPeriodMask;
            if (! anyDue[p])
            {
                for (int other = 0; other < kGroupLanes; ++other)
                    due[p][other] = 0;
                anyDue[p] = true;
            }
            due[p][l] = -1;
        }
        const float* source[kGroupLanes];
        for (int l = 0; l < kGroupLanes; ++l)
            source[l] = f[l] != nullptr ? buffer[l] + start : kSilence;
        // All input of the pass is read before any output is written, which is what allows the
        // buffers to be filtered in place.
        gatherLanes<Wide> (source, m, in);

        for (int i = 0; i < m; ++i)
        {
            const int phase = i & static_cast<int> (kFlushPeriodMask);
            if (anyDue[phase])
            {
                // Flushed before the sections run, as in process(), and the second pair even with
                // one section, so that the states match those of a filter run alone.
                flushLanes<Wide> (s1, due[phase], tiny);
                flushLanes<Wide> (s2, due[phase], tiny);
                flushLanes<Wide> (s1b, due[phase], tiny);
                flushLanes<Wide> (s2b, due[phase], tiny);
            }
            runSectionLanes (in[i], a1, a2, a3, k, s1, s2, low, band, high);
            if constexpr (TwoSections)
            {
                // The second section takes the first's output in single precision.
                const Lanes between = __builtin_convertvector (
                    __builtin_convertvector (pickLanes<T> (low, band, high), LaneFloats), Lanes);
                runSectionLanes (between, a1, a2, a3, k, s1b, s2b, low, band, high);
            }
            out[i] = pickLanes<T> (low, band, high);
        }

        // A lane whose output is not finite resets and finishes its buffer
        // alone from that sample on; the rest of its buffer is still input.
        int failedAt[kGroupLanes];
        for (int l = 0; l < kGroupLanes; ++l)
            failedAt[l] = -1;
        bool written = false;
        if constexpr (T != FilterType::BandPass)
        {
            // All lanes together while every output is finite.
            float* target[kGroupLanes];
            for (int l = 0; l < kGroupLanes; ++l)
                target[l] = f[l] != nullptr ? buffer[l] + start : nullptr;
            // Returns false without having written anything when any lane fails; the loop below
            // then finds out which lane and where.
            written = limitAndScatter<Wide> (out, m, level, target);
        }
        if (! written)
        {
            // Lane by lane (the band-pass saturation differs by style).
            for (int l = 0; l < kGroupLanes; ++l)
            {
                if (f[l] == nullptr)
                    continue;
                float* const samplesOut = buffer[l] + start;
                // Writes the good samples up to the failing one and leaves the rest of the buffer
                // as input for the restart further down.
                for (int i = 0; i < m; ++i)
                    if (! settledOutput<T> (out[i][l], st[l], level[l], samplesOut[i]))
                    {
                        failedAt[l] = i;
                        break;
                    }
            }
        }
        for (int l = 0; l < kGroupLanes; ++l)
        {
            if (f[l] == nullptr)
                continue;
            const int i = failedAt[l];
            if (i >= 0)
            {
                Filter& filter = *f[l];
                float* const samplesOut = buffer[l] + start;
                filter.reset();
                // reset() keeps the filter's counter, but that still has the value from before the
                // block. This sets it to what process() would have counted up to sample i.
                filter.flushCounter = counter[l] + static_cast<std::uint32_t> (i) + 1u;
                samplesOut[i] = 0.0f;
                // Finishes the whole block, not just this pass. With count 200, start 64 and i =
                // 10 it goes on at sample 75 with 125 left.
                filter.processBlock (samplesOut + i + 1, count - start - i - 1);
                f[l] = nullptr;
                a1[l] = a2[l] = a3[l] = k[l] = 0.0;
                // Zero gains alone would not do: a NaN in a state times 0 is still NaN, and the
                // lane would fail the finite test in each later pass.
                s1[l] = s2[l] = s1b[l] = s2b[l] = 0.0;
                continue;
            }
            counter[l] += static_cast<std::uint32_t> (m);
        }
    }

    for (int l = 0; l < kGroupLanes; ++l)
    {
        if (f[l] == nullptr)
            continue;
        Filter& filter = *f[l];
        // Lanes that failed are skipped: their filters have already finished the block with newer
        // states.
        filter.ic1 = s1[l];
        filter.ic2 = s2[l];
        filter.ic1b = s1b[l];
        filter.ic2b = s2b[l];
        filter.low2 = low[l];
        filter.band2 = band[l];
        filter.high2 = high[l];
        filter.flushCounter = counter[l];
        // The faded-out chain's state is flushed on the same beats.
        if (static_cast<std::uint32_t> (count) > kFlushPeriodMask - (firstCounter[l] & kFlushPeriodMask))
        {
            // Nothing changed this state during the block, so one flush does the work of several.
            // A counter starting at 5 reaches its beat when count is above 10.
            filter.ic1c = flushState (filter.ic1c);
            filter.ic2c = flushState (filter.ic2c);
        }
    }
}

// The group kernel compiled for the baseline and for AVX-512.
struct FilterGroupWidths
{
    template <FilterType T, bool TwoSections>
    static void baseline (Filter* const* filters, float* const* samples, int lanes, int count) noexcept
    {
        Filter::processGroupAs<T, TwoSections, false> (filters, samples, lanes, count);
    }

#if ZIB_VECTOR_DISPATCH
    template <FilterType T, bool TwoSections>
    ZIB_TARGET_AVX512 static void avx512 (Filter* const* filters, float* const* samples, int lanes, int count) noexcept
    {
        // processGroupAs is always inlined, so its body is compiled here with this function's
        // instruction set. Calling this on a processor without AVX-512 would fault, hence the test
        // in run().
        Filter::processGroupAs<T, TwoSections, true> (filters, samples, lanes, count);
    }
#endif

    template <FilterType T, bool TwoSections>
    static void run (Filter* const* filters, float* const* samples, int lanes, int count) noexcept
    {
#if ZIB_VECTOR_DISPATCH
        // AVX2 alone gains nothing here: its lanes hold four doubles and it
        // has no permute to look up the exponential's table.
        if (vectorWidth() == VectorWidth::Avx512)
            return avx512<T, TwoSections> (filters, samples, lanes, count);
#endif
        // Reached in builds without dispatch and on processors without AVX-512.
        baseline<T, TwoSections> (filters, samples, lanes, count);
    }
};

// The first filter decides the kernel for all of them, so the caller must have grouped by type and
// section count.
void Filter::processGroup (Filter* const* filters, float* const* samples, int lanes, int count) noexcept
{
    const bool two = hasTwoSections (filters[0]->style);
    switch (filters[0]->type)
    {
        case FilterType::LowPass:
            return two ? FilterGroupWidths::run<FilterType::LowPass, true> (filters, samples, lanes, count)
                       : FilterGroupWidths::run<FilterType::LowPass, false> (filters, samples, lanes, count);
        case FilterType::BandPass:
            return two ? FilterGroupWidths::run<FilterType::BandPass, true> (filters, samples, lanes, count)
                       : FilterGroupWidths::run<FilterType::BandPass, false> (filters, samples, lanes, count);
        case FilterType::HighPass:
            return two ? FilterGroupWidths::run<FilterType::HighPass, true> (filters, samples, lanes, count)
                       : FilterGroupWidths::run<FilterType::HighPass, false> (filters, samples, lanes, count);
    }
}

// Filters are not run in index order: unsettled ones go first within a batch, the settled ones
// after them by key. The buffers must not overlap, and no filter may appear twice, since a group
// works on copies of the states.
void Filter::processBlocks (Filter* const* filters, float* const* samples, int numFilters, int count) noexcept
{
    if (filters == nullptr || samples == nullptr || count <= 0)
        return;
    // Group keys: type * 2 + section count - 1 for settled filters, -1 for
    // the rest, which run one by one.
    constexpr int kBatch = 64;
    constexpr int kKeys = 6;
    // Batches keep the index table a fixed size on the stack for any number of filters.
    for (int base = 0; base < numFilters; base += kBatch)
    {
        const int size = std::min (kBatch, numFilters - base);
        // Members of each key in index order, sorted in one pass.
        int members[kKeys][kBatch];
        int membersOfKey[kKeys] {};
        for (int j = 0; j < size; ++j)
        {
            Filter* f = filters[base + j];
            float* s = samples[base + j];
            if (f == nullptr || s == nullptr)
                continue;
            const auto t = static_cast<int> (f->type);
            // The type is checked before it becomes part of an array index; other values take the
            // single path, which handles them.
            if (t <= static_cast<int> (FilterType::HighPass) && f->settled())
            {
                // A type value of 1 with two sections gives key 3.
                const int key = t * 2 + (hasTwoSections (f->style) ? 1 : 0);
                // Stores the index into the full arrays, not into the batch, so the groups below
                // can use it directly.
                members[key][membersOfKey[key]++] = base + j;
            }
            else
                f->processBlock (s, count);
        }
        for (int key = 0; key < kKeys; ++key)
            for (int first = 0; first < membersOfKey[key]; first += kGroupLanes)
            {
                // Eleven members of one key make a group of eight and one of three.
                const int lanes = std::min (kGroupLanes, membersOfKey[key] - first);
                Filter* group[kGroupLanes];
                float* buffers[kGroupLanes];
                for (int l = 0; l < lanes; ++l)
                {
                    group[l] = filters[members[key][first + l]];
                    buffers[l] = samples[members[key][first + l]];
                }
                // A single filter gains nothing from the lanes and takes the scalar path, with the
                // same result.
                if (lanes == 1)
                    group[0]->processBlock (buffers[0], count);
                else
                    processGroup (group, buffers, lanes, count);
            }
    }
}

void Filter::processBlockPair (Filter& a, float* samplesA, Filter& b, float* samplesB, int count) noexcept
{
    // Styles need not match, since each run keeps its own level and saturation; only the section
    // count is part of the kernel.
    const bool together = samplesA != nullptr && samplesB != nullptr && count > 0 && a.settled() && b.settled()
                          && a.type == b.type && hasTwoSections (a.style) == hasTwoSections (b.style);
    if (together)
    {
        const bool two = hasTwoSections (a.style);
        switch (a.type)
        {
            case FilterType::LowPass:
                return two ? processPairAs<FilterType::LowPass, true> (a, samplesA, b, samplesB, count)
                           : processPairAs<FilterType::LowPass, false> (a, samplesA, b, samplesB, count);
            case FilterType::BandPass:
                return two ? processPairAs<FilterType::BandPass, true> (a, samplesA, b, samplesB, count)
                           : processPairAs<FilterType::BandPass, false> (a, samplesA, b, samplesB, count);
            case FilterType::HighPass:
                return two ? processPairAs<FilterType::HighPass, true> (a, samplesA, b, samplesB, count)
                           : processPairAs<FilterType::HighPass, false> (a, samplesA, b, samplesB, count);
        }
    }
    // Also the way for null buffers and empty blocks, which processBlock turns into nothing.
    a.processBlock (samplesA, count);
    b.processBlock (samplesB, count);
}

void Filter::processBlock (float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;
    int i = 0;
    while (i < count)
    {
        // Asked again after each single sample, so a block that starts in a glide or fade moves to
        // the short path as soon as that ends. processSettled writes at least one sample, so the
        // loop always advances.
        if (settled())
            i += processSettled (samples + i, count - i);
        else
        {
            samples[i] = process (samples[i]);
            ++i;
        }
    }
}

// The curve of the ideal analogue filter at the target settings, so it does not follow a glide;
// saturation, level and limiter are left out. At the cutoff itself one low- or high-pass section
// gives q and the band-pass gives 1.
float Filter::magnitudeResponse (float hz) const noexcept
{
    const double twoPi = static_cast<double> (kTwoPiF);
    const double w0 = twoPi * static_cast<double> (targetCutoff);
    const double w = twoPi * static_cast<double> (hz);
    const double q = std::max (static_cast<double> (targetResonance), kMinResponseQ);
    const double w02 = w0 * w0;
    const double w2 = w * w;
    const double bandTerm = (w * w0 / q) * (w * w0 / q);
    const double d = (w02 - w2) * (w02 - w2) + bandTerm;
    // Happens when cutoff and frequency are both about 0, where the ratio below would be 0 / 0.
    if (d < kMinResponseDenominator)
        return 0.0f;
    double numerator = 0.0;
    switch (type)
    {
        case FilterType::LowPass: numerator = w02 * w02; break;
        case FilterType::BandPass: numerator = bandTerm; break;
        case FilterType::HighPass: numerator = w2 * w2; break;
    }
    const double m = std::sqrt (numerator / d);
    // Two equal sections in series multiply their gains: a low-pass with q = 2 shows 4 at its
    // cutoff instead of 2.
    return static_cast<float> (hasTwoSections (style) ? m * m : m);
}
} // namespace zib::dsp
