#include "dsp/engine/MasterEffects.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
float limited (float v, dsp::SettingRange range, float fallback) noexcept
{
    return range.clamp (std::isfinite (v) ? v : fallback);
}

template <typename Enum>
Enum enumIn (std::int32_t v, std::int32_t last) noexcept
{
    return static_cast<Enum> (std::clamp (v, 0, last));
}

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
    // A value that is no number takes the default record's.
    const FxPreset defaults;
    DrumEngine::EffectsState fx;
    fx.filterType = enumIn<dsp::FilterType> (p.filterType, fx_range::kLastFilterType);
    fx.filterStyle = enumIn<dsp::FilterStyle> (p.filterStyle, fx_range::kLastFilterStyle);
    fx.filterCutoff = limited (p.filterCutoff, fx_range::filterCutoff, defaults.filterCutoff);
    fx.filterResonance = limited (p.filterResonance, fx_range::filterResonance, defaults.filterResonance);
    fx.filterMix = limited (p.filterMix, fx_range::unit, defaults.filterMix);
    fx.filterEnabled = p.filterEnabled;
    fx.distortionStyle = enumIn<dsp::DistortionStyle> (p.distortionStyle, fx_range::kLastDistortionStyle);
    fx.distortionDrive = limited (p.distortionDrive, fx_range::distortionDrive, defaults.distortionDrive);
    fx.distortionMix = limited (p.distortionMix, fx_range::unit, defaults.distortionMix);
    fx.distortionLevel = limited (p.distortionLevel, fx_range::unit, defaults.distortionLevel);
    fx.distortionEnabled = false; // the window has no switch for it
    fx.chainOrderFilterFirst = p.filterFirst;

    // Bass mono, mono frequency, the glue and the width start from the
    // compressor's defaults: no record stores them and no control sets them.
    const zib::dsp::MasterCompSettings compDefaults;
    auto m = compDefaults;
    m.enabled = true;
    m.multibandEnabled = p.multibandEnabled;
    m.lowSplit = p.lowSplit;
    m.highSplit = p.highSplit;
    for (std::size_t b = 0; b < 3; ++b)
    {
        m.bandThreshold[b] = p.bandThreshold[b];
        m.bandRatio[b] = p.bandRatio[b];
        m.bandGain[b] = p.bandGain[b];
        m.bandSolo[b] = p.bandSolo[b];
    }
    m.saturationEnabled = p.saturationEnabled;
    m.saturationMode = enumIn<dsp::SaturationMode> (p.saturationMode, static_cast<std::int32_t> (dsp::comp_range::kLastSaturationMode));
    m.saturationDrive = p.saturationDrive;
    m.saturationTone = p.saturationTone;
    m.saturationMix = p.saturationMix;
    m.autoGain = p.autoGain;
    m.outputGain = p.outputGain;
    m.ceiling = p.ceiling;
    // Kept where the compressor keeps them, so the knobs, a save and the sound agree.
    fx.masterComp = zib::dsp::clamped (m, compDefaults);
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
