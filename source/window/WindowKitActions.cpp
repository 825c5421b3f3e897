#include "window/WindowKitActions.h"

#include "window/DrumWindow.h"

namespace zib::velka
{
WindowKitActions::WindowKitActions (DrumWindow& w) : window (w)
{
    jassert (window.engine != nullptr && window.model != nullptr);
}

juce::String WindowKitActions::sampleRef (const juce::File& file) const { return window.sampleRef (file); }

juce::File WindowKitActions::resolveSampleRef (const juce::String& reference) const { return window.resolveSampleRef (reference); }

bool WindowKitActions::loadWavIntoPad (int pad, const juce::File& file) { return window.loadWavIntoPad (pad, file); }

void WindowKitActions::clearPadSample (int pad) { window.clearPadSample (pad); }

void WindowKitActions::padMuteSoloApplied (int pad, bool mute, bool solo) { window.padMuteSoloChanged (pad, mute, solo); }

DrumEngine::EffectsState WindowKitActions::effectsFor (const DrumEngine::EffectsState& current, const FxPreset& fx)
{
    auto e = current;
    e.filterType = static_cast<zib::dsp::FilterType> (std::clamp (fx.filterType, 0, 2));
    e.filterStyle = static_cast<zib::dsp::FilterStyle> (std::clamp (fx.filterStyle, 0, 3));
    e.filterCutoff = fx.filterCutoff;
    e.filterResonance = fx.filterResonance;
    e.filterMix = fx.filterMix;
    e.filterEnabled = fx.filterEnabled;
    e.distortionStyle = static_cast<zib::dsp::DistortionStyle> (std::clamp (fx.distortionStyle, 0, 4));
    e.distortionDrive = fx.distortionDrive;
    e.distortionMix = fx.distortionMix;
    e.distortionLevel = fx.distortionLevel;
    e.distortionEnabled = fx.distortionEnabled;
    e.chainOrderFilterFirst = fx.filterFirst;
    auto& m = e.masterComp;
    m.enabled = true;
    m.multibandEnabled = fx.multibandEnabled;
    m.lowSplit = fx.lowSplit;
    m.highSplit = fx.highSplit;
    for (int b = 0; b < 3; ++b)
    {
        m.bandThreshold[b] = fx.bandThreshold[b];
        m.bandRatio[b] = fx.bandRatio[b];
        m.bandGain[b] = fx.bandGain[b];
        m.bandSolo[b] = fx.bandSolo[b];
    }
    m.saturationEnabled = fx.saturationEnabled;
    m.saturationMode = static_cast<zib::dsp::SaturationMode> (std::clamp (fx.saturationMode, 0, 2));
    m.saturationDrive = fx.saturationDrive;
    m.saturationTone = fx.saturationTone;
    m.saturationMix = fx.saturationMix;
    m.autoGain = fx.autoGain;
    m.outputGain = fx.outputGain;
    m.ceiling = fx.ceiling;
    return e;
}

void WindowKitActions::applyFxPreset (const FxPreset& fx)
{
    window.engine->setEffectsState (effectsFor (window.engine->getEffectsState(), fx));
}

double WindowKitActions::tempo() const { return window.model->bpm; }

DelayTempo WindowKitActions::delayTempo() const
{
    const auto* bus = window.busWiring.get();
    return bus != nullptr ? DelayTempo { bus->delaySync, bus->delayDivision } : DelayTempo {};
}

void WindowKitActions::setDelayTempo (DelayTempo delay)
{
    if (auto* bus = window.busWiring.get())
    {
        bus->delaySync = delay.sync;
        bus->delayDivision = delay.division;
    }
}

void WindowKitActions::mixerApplied() { window.mixerDocumentApplied(); }
} // namespace zib::velka
