#include "dsp/Filter.h"

#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
constexpr float kCutoffEpsilon = 0.00001f;   // relative cutoff change that re-evaluates the tangent
constexpr float kResonanceEpsilon = 0.01f;   // resonance change that recomputes the damping
constexpr float kMaxNormalisedCutoff = 0.49f;
constexpr float kMinDampingQ = 0.001f;
constexpr double kTinyState = 1.0e-20; // integrator states below this are flushed (no denormal tails)
constexpr std::uint32_t kFlushPeriodMask = 15u; // states are checked every 16 samples
constexpr double kMinResponseQ = 0.01;
constexpr double kMinResponseDenominator = 1.0e-12;

struct CutoffRange
{
    float low, highFactor;
};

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

inline double flushState (double v) noexcept { return std::fabs (v) < kTinyState ? 0.0 : v; }

struct SectionGains
{
    double a1, a2, a3;
};

// One section with precomputed gains (the arithmetic of Filter::svfSection).
inline void runSection (const SectionGains& c, double k, float xIn, double& s1, double& s2, double& low, double& band,
                        double& high) noexcept
{
    const auto x = static_cast<double> (xIn);
    const double d = x - s2;
    band = c.a1 * s1 + c.a2 * d;
    low = s2 + c.a2 * s1 + c.a3 * d;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    high = x - k * band - low;
}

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

void Filter::prepare (float rate) noexcept
{
    sampleRate = std::max (rate, 1.0f);
    fadeStep = 1.0f / (sampleRate * kCrossfadeSeconds);
    computeCoefficients();
    reset();
}

void Filter::computeCoefficients() noexcept
{
    resonanceCoef = 1.0f - std::exp (-1.0f / (sampleRate * kResonanceGlideSeconds));
    cutoffCoef = glideMs <= kResonanceGlideSeconds * 1000.0f
                     ? resonanceCoef
                     : 1.0f - std::exp (-1.0f / (sampleRate * glideMs * 0.001f));
}

void Filter::setGlideTimeMs (float ms) noexcept
{
    glideMs = std::max (ms, 0.0f);
    computeCoefficients();
}

void Filter::reset() noexcept
{
    low2 = band2 = high2 = 0.0;
    ic1 = ic2 = ic1b = ic2b = ic1c = ic2c = 0.0;
    g = k = 0.0;
    a1 = a2 = a3 = 0.0;
    gCutoff = kResonance = -1.0f;
    running = false;
    prevType = type;
    prevStyle = style;
    fade = 0.0f;
}

void Filter::setCutoff (float hz) noexcept
{
    const auto range = cutoffRangeFor (type);
    const float upper = std::max (range.low, range.highFactor * sampleRate);
    targetCutoff = std::clamp (hz, range.low, upper);
    if (! running)
        cutoff = targetCutoff;
}

void Filter::setResonance (float q) noexcept
{
    targetResonance = std::clamp (q, kMinResonance, kMaxResonance);
    if (! running)
        resonance = targetResonance;
}

void Filter::snapToTarget() noexcept
{
    cutoff = targetCutoff;
    resonance = targetResonance;
}

void Filter::svfSection (double gIn, double kIn, float x, double& s1, double& s2, double& low, double& band,
                         double& high) noexcept
{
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
        case FilterStyle::DualStage: return 0.85f * fastTanh (1.5f * y);
        case FilterStyle::Precision: return std::clamp (y, -1.2f, 1.2f);
        case FilterStyle::Smooth:
        {
            const float a = std::fabs (y);
            return a <= 1.0f ? y : std::copysign (1.0f + fastTanh (a - 1.0f), y);
        }
    }
    return y;
}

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

void Filter::updateSectionGains() noexcept
{
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

float Filter::levelFor (FilterStyle s) noexcept
{
    if (s != FilterStyle::Smooth)
        return qCompensation (s);
    if (resonance != smoothLevelResonance)
    {
        smoothLevelResonance = resonance;
        smoothLevel = qCompensation (s);
    }
    return smoothLevel;
}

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
    const bool wasRunning = running;
    running = true;

    bool gainsMoved = false;
    cutoff += (targetCutoff - cutoff) * cutoffCoef;
    if (std::fabs (cutoff - gCutoff) > cutoff * kCutoffEpsilon)
    {
        gCutoff = cutoff;
        const float normalised = std::min (cutoff / sampleRate, kMaxNormalisedCutoff);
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

    SectionOut first;
    runSection (gains, k, x, ic1, ic2, first.low, first.band, first.high);

    const bool twoSections = hasTwoSections (style);
    if (twoSections)
        runSection (gains, k, static_cast<float> (first.forType (type, x)), ic1b, ic2b, low2, band2, high2);
    else
    {
        low2 = first.low;
        band2 = first.band;
        high2 = first.high;
    }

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
        SectionOut old = first;
        if (hasTwoSections (fadeStyle))
            runSection (gains, k, static_cast<float> (first.forType (fadeType, x)), ic1c, ic2c, old.low, old.band,
                        old.high);
        const float faded = output (fadeType, fadeStyle, old.low, old.band, old.high);
        out += (faded - out) * fade;
        fade = std::max (fade - fadeStep, 0.0f);
    }

    if (! std::isfinite (out))
    {
        reset();
        return 0.0f;
    }
    const float magnitude = std::fabs (out);
    if (magnitude > kLimiterKnee)
        out = std::copysign (kLimiterKnee + fastTanh (magnitude - kLimiterKnee), out);
    return out;
}

// Nothing moves any more: no crossfade or pending type change, both glides
// stalled on their targets and the cached gains current.
bool Filter::settled() const noexcept
{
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
    for (; done < count; ++done)
        samples[done] = process (samples[done]);
    return done;
}

// The settled per-sample arithmetic of one filter, with its state in locals
// until finish() stores it back.
template <FilterType T, bool TwoSections>
struct Filter::SettledRun
{
    Filter& f;
    const SectionGains gains;
    const double damping;
    const float level;
    const FilterStyle st;
    double s1, s2, s1b, s2b;
    double low = 0.0, band = 0.0, high = 0.0;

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
        if ((++f.flushCounter & kFlushPeriodMask) == 0u)
        {
            s1 = flushState (s1);
            s2 = flushState (s2);
            s1b = flushState (s1b);
            s2b = flushState (s2b);
            f.ic1c = flushState (f.ic1c);
            f.ic2c = flushState (f.ic2c);
        }
        const float x = sample;
        runSection (gains, damping, x, s1, s2, low, band, high);
        if constexpr (TwoSections)
            runSection (gains, damping, static_cast<float> (pick (low, band, high)), s1b, s2b, low, band, high);
        float y = static_cast<float> (pick (low, band, high));
        if constexpr (T == FilterType::BandPass)
            y = saturate (y, st);
        float out = y * level;
        if (! std::isfinite (out))
            return false;
        const float magnitude = std::fabs (out);
        if (magnitude > kLimiterKnee)
            out = std::copysign (kLimiterKnee + fastTanh (magnitude - kLimiterKnee), out);
        sample = out;
        return true;
    }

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
            reset();
            samples[i] = 0.0f;
            return i + 1;
        }
    }
    run.finish();
    return count;
}

template <FilterType T, bool TwoSections>
void Filter::processPairAs (Filter& a, float* samplesA, Filter& b, float* samplesB, int count) noexcept
{
    SettledRun<T, TwoSections> runA (a), runB (b);
    int i = 0;
    bool finiteA = true, finiteB = true;
    for (; i < count; ++i)
    {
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
        f.processBlock (samples + i + 1, count - i - 1);
    };
    settle (a, runA, finiteA, samplesA);
    settle (b, runB, finiteB, samplesB);
}

void Filter::processBlockPair (Filter& a, float* samplesA, Filter& b, float* samplesB, int count) noexcept
{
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
        if (settled())
            i += processSettled (samples + i, count - i);
        else
        {
            samples[i] = process (samples[i]);
            ++i;
        }
    }
}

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
    return static_cast<float> (hasTwoSections (style) ? m * m : m);
}
} // namespace zib::dsp
