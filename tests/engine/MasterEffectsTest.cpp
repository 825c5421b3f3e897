// The one conversion between the stored master-effects record and the
// engine's effects state: what a preset becomes (limits, the distortion off,
// the unstored compressor parts at their defaults), what the engine writes
// back, and the start-up preset.

#include "dsp/engine/MasterEffects.h"

#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using zib::velka::DrumEngine;
using zib::velka::effectsFromPreset;
using zib::velka::FxPreset;
using zib::velka::presetFromEffects;
using zib::velka::startPreset;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The edited record with the distortion off, as a load leaves it.
FxPreset edited()
{
    auto p = zib::test::editedFxPreset();
    p.distortionEnabled = false;
    return p;
}
} // namespace

TEST (MasterEffects, APresetBecomesTheEngineStateWithinItsRanges)
{
    using State = DrumEngine::EffectsState;
    struct Case
    {
        const char* name;
        std::function<void (FxPreset&)> set;
        std::function<void (const State&)> check;
    };
    const Case cases[] = {
        { "cutoff and resonance below",
          [] (FxPreset& p) {
              p.filterCutoff = 5.0f;
              p.filterResonance = 0.1f;
          },
          [] (const State& s) {
              EXPECT_EQ (s.filterCutoff, 20.0f);
              EXPECT_EQ (s.filterResonance, 0.5f);
          } },
        { "cutoff and resonance above",
          [] (FxPreset& p) {
              p.filterCutoff = 90000.0f;
              p.filterResonance = 40.0f;
          },
          [] (const State& s) {
              EXPECT_EQ (s.filterCutoff, 20000.0f);
              EXPECT_EQ (s.filterResonance, 12.0f);
          } },
        { "filter mix", [] (FxPreset& p) { p.filterMix = 1.5f; }, [] (const State& s) { EXPECT_EQ (s.filterMix, 1.0f); } },
        { "filter type and style",
          [] (FxPreset& p) {
              p.filterType = 9;
              p.filterStyle = -1;
          },
          [] (const State& s) {
              EXPECT_EQ (s.filterType, zib::dsp::FilterType::HighPass);
              EXPECT_EQ (s.filterStyle, zib::dsp::FilterStyle::Ladder);
          } },
        { "distortion values",
          [] (FxPreset& p) {
              p.distortionStyle = 7;
              p.distortionDrive = 9.0f;
              p.distortionMix = -1.0f;
              p.distortionLevel = 3.0f;
          },
          [] (const State& s) {
              EXPECT_EQ (s.distortionStyle, zib::dsp::DistortionStyle::BitCrusher);
              EXPECT_EQ (s.distortionDrive, 5.0f);
              EXPECT_EQ (s.distortionMix, 0.0f);
              EXPECT_EQ (s.distortionLevel, 1.0f);
          } },
        { "distortion on", [] (FxPreset& p) { p.distortionEnabled = true; }, [] (const State& s) { EXPECT_FALSE (s.distortionEnabled); } },
        { "numbers that are none",
          [] (FxPreset& p) {
              p.filterCutoff = kNaN;
              p.distortionDrive = kInf;
              p.outputGain = kInf;
              p.bandRatio[0] = kNaN;
          },
          [] (const State& s) {
              EXPECT_EQ (s.filterCutoff, 1000.0f);
              EXPECT_EQ (s.distortionDrive, 1.0f);
              EXPECT_EQ (s.masterComp.outputGain, zib::dsp::MasterCompSettings {}.outputGain);
              EXPECT_EQ (s.masterComp.bandRatio[0], zib::dsp::MasterCompSettings {}.bandRatio[0]);
          } },
        { "saturation mode", [] (FxPreset& p) { p.saturationMode = -3; },
          [] (const State& s) { EXPECT_EQ (s.masterComp.saturationMode, zib::dsp::SaturationMode::Console); } },
        { "compressor values pass as they are",
          [] (FxPreset& p) {
              p.lowSplit = 10.0f;
              p.bandGain[1] = 40.0f;
              p.ceiling = 3.0f;
          },
          [] (const State& s) {
              EXPECT_EQ (s.masterComp.lowSplit, 10.0f);
              EXPECT_EQ (s.masterComp.bandGain[1], 40.0f);
              EXPECT_EQ (s.masterComp.ceiling, 3.0f);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = edited();
        c.set (preset);
        const auto state = effectsFromPreset (preset);
        c.check (state);

        // Whatever the preset holds, the compressor is on and its unstored parts are the defaults.
        const auto& m = state.masterComp;
        EXPECT_TRUE (m.enabled);
        EXPECT_FALSE (m.bassMono);
        EXPECT_EQ (m.monoFrequency, 120.0f);
        EXPECT_FALSE (m.glueEnabled);
        EXPECT_EQ (m.glueThreshold, -12.0f);
        EXPECT_EQ (m.glueRatio, 4.0f);
        EXPECT_EQ (m.glueAttack, 10.0f);
        EXPECT_EQ (m.glueRelease, -1.0f);
        EXPECT_EQ (m.glueMakeup, 0.0f);
        EXPECT_EQ (m.glueMix, 1.0f);
        EXPECT_EQ (m.width, 1.0f);
    }
}

TEST (MasterEffects, WhatTheEngineHoldsComesBackAsThePresetItWasMadeFrom)
{
    // Every stored field survives preset -> engine -> preset, the distortion switch aside.
    for (const auto& preset : { FxPreset {}, edited() })
        EXPECT_EQ (presetFromEffects (effectsFromPreset (preset)), preset);

    // Writing copies the engine as it stands, also what a load would limit.
    DrumEngine::EffectsState engine;
    engine.distortionEnabled = true;
    engine.filterCutoff = 5.0f;
    engine.masterComp.glueEnabled = true;
    const auto written = presetFromEffects (engine);
    EXPECT_TRUE (written.distortionEnabled);
    EXPECT_EQ (written.filterCutoff, 5.0f);
    EXPECT_EQ (written.distortionDrive, 2.0f);
}

TEST (MasterEffects, TheStartPresetKeepsTheEnginesFilterAndOrderOnly)
{
    DrumEngine::EffectsState engine;
    engine.filterType = zib::dsp::FilterType::HighPass;
    engine.filterStyle = zib::dsp::FilterStyle::DualStage;
    engine.filterCutoff = 4000.0f;
    engine.filterResonance = 2.0f;
    engine.filterMix = 0.3f;
    engine.filterEnabled = true;
    engine.chainOrderFilterFirst = true;
    engine.distortionEnabled = true;
    engine.distortionDrive = 4.0f;
    engine.masterComp.ceiling = -5.0f;

    auto expected = FxPreset {};
    expected.filterType = 2;
    expected.filterStyle = 1;
    expected.filterCutoff = 4000.0f;
    expected.filterResonance = 2.0f;
    expected.filterMix = 0.3f;
    expected.filterEnabled = true;
    expected.filterFirst = true;
    EXPECT_EQ (startPreset (engine), expected);

    // The fresh engine's start: the compressor as a fresh kit has it.
    const auto start = effectsFromPreset (startPreset (DrumEngine::EffectsState {}));
    EXPECT_TRUE (start.masterComp.enabled);
    EXPECT_TRUE (start.masterComp.multibandEnabled);
    EXPECT_EQ (start.masterComp.bandThreshold[1], -16.0f);
    EXPECT_EQ (start.masterComp.bandRatio[0], 2.5f);
    EXPECT_TRUE (start.masterComp.saturationEnabled);
    EXPECT_EQ (start.masterComp.saturationMode, zib::dsp::SaturationMode::Tape);
    EXPECT_TRUE (start.masterComp.autoGain);
    EXPECT_EQ (start.masterComp.ceiling, -0.3f);
    EXPECT_EQ (start.distortionDrive, 1.0f);
    EXPECT_FALSE (start.distortionEnabled);
}
