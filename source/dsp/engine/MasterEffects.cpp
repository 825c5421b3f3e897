#include "dsp/engine/MasterEffects.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
template <typename T>
T limited (T v, T lo, T hi, T fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
}

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// The global filter and the chain order, as the engine holds them.
void copyFilter (const DrumEngine::EffectsState& e, FxPreset& fx) noexcept
{
    fx.filterType = static_cast<std::int32_t> (e.filterType);
    fx.filterStyle = static_cast<std::int32_t> (e.filterStyle);
    fx.filterCutoff = e.filterCutoff;
    fx.filterResonance = e.filterResonance;
    fx.filterMix = e.filterMix;
    fx.filterEnabled = e.filterEnabled;
    fx.filterFirst = e.chainOrderFilterFirst;
}
} // namespace

DrumEngine::EffectsState effectsFromPreset (const FxPreset& p) noexcept
{
    DrumEngine::EffectsState fx;
    fx.filterType = static_cast<zib::dsp::FilterType> (std::clamp (p.filterType, 0, 2));
    fx.filterStyle = static_cast<zib::dsp::FilterStyle> (std::clamp (p.filterStyle, 0, 3));
    fx.filterCutoff = limited (p.filterCutoff, 20.0f, 20000.0f, 1000.0f);
    fx.filterResonance = limited (p.filterResonance, 0.5f, 12.0f, 0.5f);
    fx.filterMix = limited (p.filterMix, 0.0f, 1.0f, 1.0f);
    fx.filterEnabled = p.filterEnabled;
    fx.distortionStyle = static_cast<zib::dsp::DistortionStyle> (std::clamp (p.distortionStyle, 0, 4));
    fx.distortionDrive = limited (p.distortionDrive, 0.0f, 5.0f, 1.0f);
    fx.distortionMix = limited (p.distortionMix, 0.0f, 1.0f, 1.0f);
    fx.distortionLevel = limited (p.distortionLevel, 0.0f, 1.0f, 1.0f);
    fx.distortionEnabled = false; // the window has no switch for it
    fx.chainOrderFilterFirst = p.filterFirst;

    // Bass mono, mono frequency, the glue and the width start from the
    // compressor's defaults: no record stores them and no control sets them.
    auto& m = fx.masterComp;
    const zib::dsp::MasterCompSettings defaults;
    m = defaults;
    m.enabled = true;
    m.multibandEnabled = p.multibandEnabled;
    m.lowSplit = finiteOr (p.lowSplit, defaults.lowSplit);
    m.highSplit = finiteOr (p.highSplit, defaults.highSplit);
    for (std::size_t b = 0; b < 3; ++b)
    {
        m.bandThreshold[b] = finiteOr (p.bandThreshold[b], defaults.bandThreshold[b]);
        m.bandRatio[b] = finiteOr (p.bandRatio[b], defaults.bandRatio[b]);
        m.bandGain[b] = finiteOr (p.bandGain[b], defaults.bandGain[b]);
        m.bandSolo[b] = p.bandSolo[b];
    }
    m.saturationEnabled = p.saturationEnabled;
    m.saturationMode = static_cast<zib::dsp::SaturationMode> (std::clamp (p.saturationMode, 0, 2));
    m.saturationDrive = finiteOr (p.saturationDrive, defaults.saturationDrive);
    m.saturationTone = finiteOr (p.saturationTone, defaults.saturationTone);
    m.saturationMix = finiteOr (p.saturationMix, defaults.saturationMix);
    m.autoGain = p.autoGain;
    m.outputGain = finiteOr (p.outputGain, defaults.outputGain);
    m.ceiling = finiteOr (p.ceiling, defaults.ceiling);
    return fx;
}

FxPreset presetFromEffects (const DrumEngine::EffectsState& e) noexcept
{
    FxPreset fx;
    copyFilter (e, fx);
    fx.distortionStyle = static_cast<std::int32_t> (e.distortionStyle);
    fx.distortionDrive = e.distortionDrive;
    fx.distortionMix = e.distortionMix;
    fx.distortionLevel = e.distortionLevel;
    fx.distortionEnabled = e.distortionEnabled;
    const auto& m = e.masterComp;
    fx.multibandEnabled = m.multibandEnabled;
    fx.lowSplit = m.lowSplit;
    fx.highSplit = m.highSplit;
    for (std::size_t b = 0; b < 3; ++b)
    {
        fx.bandThreshold[b] = m.bandThreshold[b];
        fx.bandRatio[b] = m.bandRatio[b];
        fx.bandGain[b] = m.bandGain[b];
        fx.bandSolo[b] = m.bandSolo[b];
    }
    fx.saturationEnabled = m.saturationEnabled;
    fx.saturationMode = static_cast<std::int32_t> (m.saturationMode);
    fx.saturationDrive = m.saturationDrive;
    fx.saturationTone = m.saturationTone;
    fx.saturationMix = m.saturationMix;
    fx.autoGain = m.autoGain;
    fx.outputGain = m.outputGain;
    fx.ceiling = m.ceiling;
    return fx;
}

FxPreset startPreset (const DrumEngine::EffectsState& current) noexcept
{
    FxPreset preset;
    copyFilter (current, preset);
    return preset;
}
} // namespace zib::velka
