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

// The compressor fields a preset stores, each beside the compressor's field
// of the same meaning (the saturation mode aside: a number in the preset, an
// enumeration in the compressor), so loading and saving copy one list.
template <typename Preset, typename Comp, typename Copy>
void forEachStoredCompField (Preset& p, Comp& m, Copy copy) noexcept
{
    copy (p.multibandEnabled, m.multibandEnabled);
    copy (p.lowSplit, m.lowSplit);
    copy (p.highSplit, m.highSplit);
    for (std::size_t b = 0; b < 3; ++b)
    {
        copy (p.bandThreshold[b], m.bandThreshold[b]);
        copy (p.bandRatio[b], m.bandRatio[b]);
        copy (p.bandGain[b], m.bandGain[b]);
        copy (p.bandSolo[b], m.bandSolo[b]);
    }
    copy (p.saturationEnabled, m.saturationEnabled);
    copy (p.saturationDrive, m.saturationDrive);
    copy (p.saturationTone, m.saturationTone);
    copy (p.saturationMix, m.saturationMix);
    copy (p.autoGain, m.autoGain);
    copy (p.outputGain, m.outputGain);
    copy (p.ceiling, m.ceiling);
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
    forEachStoredCompField (p, m, [] (const auto& stored, auto& comp) { comp = stored; });
    m.saturationMode = enumIn<dsp::SaturationMode> (p.saturationMode, static_cast<std::int32_t> (dsp::comp_range::kLastSaturationMode));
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
    forEachStoredCompField (fx, e.masterComp, [] (auto& stored, const auto& comp) { stored = comp; });
    fx.saturationMode = static_cast<std::int32_t> (e.masterComp.saturationMode);
    return fx;
}

FxPreset startPreset (const DrumEngine::EffectsState& current) noexcept
{
    FxPreset preset;
    copyFilter (current, preset);
    return preset;
}
} // namespace zib::velka
