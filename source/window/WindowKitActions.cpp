#include "window/WindowKitActions.h"

namespace zib::velka
{
namespace
{
constexpr double kMaxSeconds = 60.0; // longer files are cut: pads hold one-shots and loops
}

WindowKitActions::WindowKitActions (DrumUiHost& h, Model& m, DrumEngine& e, KitBench& b) : host (h), model (m), engine (e), bench (b)
{
    formats.registerBasicFormats();
}

juce::String WindowKitActions::sampleRef (const juce::File& file) const
{
    if (workspace != juce::File() && file.isAChildOf (workspace))
        return file.getRelativePathFrom (workspace).replaceCharacter ('\\', '/');
    return file.getFullPathName();
}

juce::File WindowKitActions::resolveSampleRef (const juce::String& reference) const
{
    if (juce::File::isAbsolutePath (reference))
        return juce::File (reference);
    return workspace.getChildFile (reference);
}

bool WindowKitActions::loadWavIntoPad (int pad, const juce::File& file)
{
    if (pad < 0 || pad >= KitBench::kPads)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return false;

    const auto frames = static_cast<int> (std::min<juce::int64> (reader->lengthInSamples,
                                                                  static_cast<juce::int64> (reader->sampleRate * kMaxSeconds)));
    juce::AudioBuffer<float> buffer (1, frames);
    if (! reader->read (&buffer, 0, frames, 0, true, false))
        return false;
    if (! engine.loadPad (pad, buffer.getReadPointer (0), frames, static_cast<float> (reader->sampleRate)))
        return false;

    bench.padFiles[static_cast<size_t> (pad)] = file;
    host.setPadSampleName (pad, sampleRef (file));
    return true;
}

void WindowKitActions::clearPadSample (int pad)
{
    engine.clearPad (pad);
    if (pad >= 0 && pad < KitBench::kPads)
        bench.padFiles[static_cast<size_t> (pad)] = juce::File();
    host.setPadSampleName (pad, {});
}

int WindowKitActions::padFrameCount (int pad) const { return engine.isPadLoaded (pad) ? engine.sampleFrames (pad) : 0; }

void WindowKitActions::pushPadParams (int pad)
{
    const auto& p = bench.padSettings[static_cast<size_t> (pad)];
    engine.setPadPitch (pad, static_cast<float> (p.semitones) + static_cast<float> (p.cents) / 100.0f);
    engine.setPadMuteGroup (pad, static_cast<std::uint8_t> (std::clamp (p.choke, 0, 4)));
    engine.setPadPolyphony (pad, p.params.playType == 0 && p.voices ? 4 : 1);
    engine.setPadPlayback (pad, p.params.reversed, static_cast<zib::dsp::SampleLoop> (std::clamp (p.params.playType, 0, 2)));
}

void WindowKitActions::padMuteSoloApplied (int pad, bool mute, bool solo)
{
    model.padMute[pad] = mute;
    model.padSolo[pad] = solo;
    host.modelChanged();
}

void WindowKitActions::applyFxPreset (const FxPreset& fx)
{
    auto e = engine.getEffectsState();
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
    engine.setEffectsState (e);
}

double WindowKitActions::tempo() const { return model.bpm; }

void WindowKitActions::kitApplied()
{
    if (onApplied)
        onApplied();
}
} // namespace zib::velka
