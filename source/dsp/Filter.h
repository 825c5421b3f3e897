#pragma once

// The resonant multimode filter: a trapezoidal (topology-preserving) state-
// variable filter in double precision with gliding cutoff and resonance, three
// types, four styles, a 5 ms crossfade on type or style changes and a soft
// output limiter. Two-section styles cascade two sections of the selected
// type, so their response is the square of the single-section one. One instance belongs to one thread (voice and global filters
// to the audio thread, the filter card's copy to the message thread).

#include <cstdint>

namespace zib::dsp
{
enum class FilterType : std::uint8_t
{
    LowPass = 0,
    BandPass = 1,
    HighPass = 2,
};

enum class FilterStyle : std::uint8_t
{
    Ladder = 0,    // two sections, 24 dB per octave
    DualStage = 1, // one section, 12 dB per octave
    Precision = 2, // two sections
    Smooth = 3,    // one section
};

const char* filterTypeLabel (FilterType type) noexcept;
const char* filterStyleLabel (FilterStyle style) noexcept;

// Values 0 and 2: the styles that run a second section.
constexpr bool hasTwoSections (FilterStyle style) noexcept
{
    return (static_cast<std::uint8_t> (style) & ~std::uint8_t { 2 }) == 0;
}

class Filter
{
public:
    static constexpr float kMinResonance = 0.1f;
    static constexpr float kMaxResonance = 30.0f;
    static constexpr float kCrossfadeSeconds = 0.005f;
    static constexpr float kResonanceGlideSeconds = 0.0015f;
    static constexpr float kLimiterKnee = 0.85f;

    float sampleRate = 48000.0f;
    double low2 = 0.0, band2 = 0.0, high2 = 0.0;
    double ic1 = 0.0, ic2 = 0.0;
    double ic1b = 0.0, ic2b = 0.0;
    // Second section of the chain being faded out after a type or style
    // change, so the old chain keeps its own state during the crossfade.
    double ic1c = 0.0, ic2c = 0.0;
    float targetCutoff = 2000.0f;
    float cutoff = 2000.0f;
    float cutoffCoef = 1.0f;
    float resonanceCoef = 1.0f;
    float glideMs = 0.0f;
    float targetResonance = 5.0f;
    float resonance = 5.0f;
    bool running = false;
    FilterType type = FilterType::LowPass; // written directly by the owner
    FilterStyle style = FilterStyle::DualStage;
    FilterType prevType = FilterType::LowPass;
    FilterStyle prevStyle = FilterStyle::DualStage;
    FilterType fadeType = FilterType::LowPass;
    FilterStyle fadeStyle = FilterStyle::DualStage;
    float fade = 0.0f;
    float fadeStep = 1.0f / 240.0f;
    double g = 0.0;
    float gCutoff = -1.0f;
    double k = 0.0;
    float kResonance = -1.0f;

    void prepare (float rate) noexcept;
    void setGlideTimeMs (float ms) noexcept;
    void reset() noexcept;
    // Set the type first: it decides the cutoff range.
    void setCutoff (float hz) noexcept;
    void setResonance (float q) noexcept;
    void snapToTarget() noexcept;

    float process (float x) noexcept;
    // In place, exactly process on each sample; settled stretches take a
    // shorter path.
    void processBlock (float* samples, int count) noexcept;
    // Two filters over their own buffers, each exactly as processBlock; while
    // both are settled with the same type and section count their recursions
    // run interleaved, so one's latency hides the other's.
    static void processBlockPair (Filter& a, float* samplesA, Filter& b, float* samplesB, int count) noexcept;
    // Any number of filters over their own buffers, each exactly as
    // processBlock; settled filters of the same type and section count run
    // side by side in vector lanes, up to kGroupLanes at a time.
    static constexpr int kGroupLanes = 8;
    static void processBlocks (Filter* const* filters, float* const* samples, int numFilters, int count) noexcept;

    // Linear magnitude of the analog prototype at the target settings, for
    // drawing; independent of the sample rate. It is the curve's shape: the
    // band-pass peaks at 1, and the style's level compensation and band-pass
    // saturation are left out.
    float magnitudeResponse (float hz) const noexcept;

    static void svfSection (double gIn, double kIn, float x, double& s1, double& s2, double& low, double& band,
                            double& high) noexcept;
    float outputFor (FilterType t, FilterStyle s, float x, double low, double band, double high) const noexcept;
    static float saturate (float y, FilterStyle s) noexcept;
    float qCompensation (FilterStyle s) const noexcept;

private:
    void computeCoefficients() noexcept;
    bool settled() const noexcept;
    int processSettled (float* samples, int count) noexcept;
    template <FilterType T, bool TwoSections>
    int processSettledAs (float* samples, int count) noexcept;
    template <FilterType T, bool TwoSections>
    struct SettledRun;
    template <FilterType T, bool TwoSections, bool Wide>
    static void processGroupAs (Filter* const* filters, float* const* samples, int lanes, int count) noexcept;
    static void processGroup (Filter* const* filters, float* const* samples, int lanes, int count) noexcept;
    friend struct FilterGroupWidths;
    template <FilterType T, bool TwoSections>
    static void processPairAs (Filter& a, float* samplesA, Filter& b, float* samplesB, int count) noexcept;
    void updateSectionGains() noexcept;
    float levelFor (FilterStyle s) noexcept;

    // Section gains derived from g and k, refreshed only when either moves.
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    // sqrt(1 + 0.15 Q) of the Smooth style for the resonance it was computed at.
    float smoothLevel = 1.0f;
    float smoothLevelResonance = -1.0f;
    std::uint32_t flushCounter = 0;
};
} // namespace zib::dsp
