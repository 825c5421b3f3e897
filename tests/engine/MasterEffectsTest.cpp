// The one conversion between the stored master-effects record and the
// engine's effects state: what a preset becomes (limits, the distortion off,
// the unstored compressor parts at their defaults), what the engine writes
// back, and the start-up preset.

#include "dsp/engine/MasterEffects.h"

#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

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
    // One conversion: set changes the preset before it, and check looks at the engine state after
    // it. The name goes into the trace because the checks run from one shared loop.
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
              // A number becomes an enum only after limiting: type 9 ends at 2, the high-pass, and
              // style -1 at 0, the ladder. An unlimited cast would give an enum value with no
              // name.
              EXPECT_EQ (s.filterType, zib::dsp::FilterType::HighPass);
              EXPECT_EQ (s.filterStyle, zib::dsp::FilterStyle::Ladder);
          } },
        { "distortion values",
          [] (FxPreset& p) {
              // Style 7 is limited to 4, the highest accepted, which is the same limit the JSON
              // reader applies.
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
              // Numbers that are not finite fall back to a default instead of a limit: an infinite
              // drive gives 1, not the upper limit 5.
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
        { "compressor values below their ranges",
          [] (FxPreset& p) {
              // The low split is limited before the high one uses it. Here 10 becomes 60, so the
              // high split must be at least 96 and 50 is raised to it; the raw 10 would ask for
              // only 16 and let 50 pass.
              p.lowSplit = 10.0f;
              p.highSplit = 50.0f;
              p.bandThreshold[0] = -90.0f;
              p.bandRatio[1] = 0.5f;
              p.bandGain[2] = -40.0f;
              p.saturationDrive = -3.0f;
              p.saturationTone = 100.0f;
              p.saturationMix = -1.0f;
              p.outputGain = -30.0f;
              p.ceiling = -20.0f;
          },
          [] (const State& s) {
              const auto& m = s.masterComp;
              EXPECT_EQ (m.lowSplit, 60.0f);
              EXPECT_EQ (m.highSplit, 96.0f); // 1.6 times the low split
              EXPECT_EQ (m.bandThreshold[0], -40.0f);
              EXPECT_EQ (m.bandRatio[1], 1.0f);
              EXPECT_EQ (m.bandGain[2], -12.0f);
              EXPECT_EQ (m.saturationDrive, 0.0f);
              EXPECT_EQ (m.saturationTone, 2000.0f);
              EXPECT_EQ (m.saturationMix, 0.0f);
              EXPECT_EQ (m.outputGain, -12.0f);
              EXPECT_EQ (m.ceiling, -6.0f);
          } },
        { "compressor values above their ranges",
          [] (FxPreset& p) {
              // The upper limits agree with the spacing rule: 7500 times 1.6 is exactly 12000, so
              // even the highest low split leaves a valid high split.
              p.lowSplit = 9000.0f;
              p.highSplit = 30000.0f;
              p.bandThreshold[1] = 6.0f;
              p.bandRatio[2] = 50.0f;
              p.bandGain[0] = 40.0f;
              p.saturationMode = 9;
              p.saturationDrive = 30.0f;
              p.saturationTone = 40000.0f;
              p.saturationMix = 2.0f;
              p.outputGain = 20.0f;
              p.ceiling = 3.0f;
          },
          [] (const State& s) {
              const auto& m = s.masterComp;
              EXPECT_EQ (m.lowSplit, 7500.0f);
              EXPECT_EQ (m.highSplit, 12000.0f);
              EXPECT_EQ (m.bandThreshold[1], 0.0f);
              EXPECT_EQ (m.bandRatio[2], 8.0f);
              EXPECT_EQ (m.bandGain[0], 12.0f);
              EXPECT_EQ (m.saturationMode, zib::dsp::SaturationMode::Tube);
              EXPECT_EQ (m.saturationDrive, 18.0f);
              EXPECT_EQ (m.saturationTone, 20000.0f);
              EXPECT_EQ (m.saturationMix, 1.0f);
              EXPECT_EQ (m.outputGain, 12.0f);
              EXPECT_EQ (m.ceiling, 0.0f);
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
        // The conversion receives only the preset, so earlier engine settings for mono bass, glue
        // and width cannot carry over into the new state.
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

// Follows one kit through load, engine and save. The compressor's own settings are the reference:
// if the compressor limited a value that the conversion had let through, the cards would show one
// number while another was heard, and the save would store the one not heard.
TEST (MasterEffects, WhatALoadedPresetShowsIsWhatTheCompressorPlaysAndWhatASaveWrites)
{
    // A kit written by another build, every compressor value outside its range.
    FxPreset kit = edited();
    kit.lowSplit = 5.0f;
    kit.highSplit = 99999.0f;
    kit.bandThreshold[2] = 10.0f;
    kit.bandRatio[0] = 99.0f;
    kit.bandGain[1] = -99.0f;
    kit.saturationDrive = 99.0f;
    kit.saturationTone = 1.0f;
    kit.saturationMix = 9.0f;
    kit.outputGain = 99.0f;
    kit.ceiling = 9.0f;

    auto engine = std::make_unique<DrumEngine>();
    engine->prepare (48000.0f);
    engine->setEffectsState (effectsFromPreset (kit));
    zib::test::StereoBlock block;
    // One block must run before the compressor is read, because the render applies the queued
    // settings.
    block.render (*engine, 64);

    // If the state is returned by value, binding the reference to its member keeps the whole
    // temporary alive to the end of the test.
    const auto& shown = engine->getEffectsState().masterComp; // what the cards read back
    const auto& played = engine->bank.compressor()->settings();
    EXPECT_EQ (shown.lowSplit, played.lowSplit);
    EXPECT_EQ (shown.highSplit, played.highSplit);
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ (shown.bandThreshold[b], played.bandThreshold[b]);
        EXPECT_EQ (shown.bandRatio[b], played.bandRatio[b]);
        EXPECT_EQ (shown.bandGain[b], played.bandGain[b]);
    }
    EXPECT_EQ (shown.saturationDrive, played.saturationDrive);
    EXPECT_EQ (shown.saturationTone, played.saturationTone);
    EXPECT_EQ (shown.saturationMix, played.saturationMix);
    EXPECT_EQ (shown.outputGain, played.outputGain);
    EXPECT_EQ (shown.ceiling, played.ceiling);

    // Saved again, the kit holds those values, and loading that save changes nothing.
    const auto saved = presetFromEffects (engine->getEffectsState());
    EXPECT_EQ (saved.lowSplit, played.lowSplit);
    EXPECT_EQ (saved.ceiling, played.ceiling);
    // Limiting must settle after one pass. The kit's low split of 5 was saved as 60 and its high
    // split of 99999 as 12000, both in range, so a second load and save has nothing left to
    // change. The whole-record comparison also needs the distortion off, as edited() leaves it,
    // since a load would turn it off.
    EXPECT_EQ (presetFromEffects (effectsFromPreset (saved)), saved);
}

// Covers both directions of the conversion: a preset inside the limits must survive the round trip
// exactly, while writing from the engine applies no limits. Both presets have the distortion off,
// because a load forces it off and the comparison would fail.
TEST (MasterEffects, WhatTheEngineHoldsComesBackAsThePresetItWasMadeFrom)
{
    // Every stored field survives preset -> engine -> preset, the distortion switch aside.
    for (const auto& preset : { FxPreset {}, edited() })
        EXPECT_EQ (presetFromEffects (effectsFromPreset (preset)), preset);

    // Writing copies the engine as it stands, also what a load would limit.
    DrumEngine::EffectsState engine;
    // A load would change these values: the switch would go off and a cutoff of 5 would become 20.
    // The glue switch has no field in the record, so it is dropped on writing.
    engine.distortionEnabled = true;
    engine.filterCutoff = 5.0f;
    engine.masterComp.glueEnabled = true;
    const auto written = presetFromEffects (engine);
    EXPECT_TRUE (written.distortionEnabled);
    EXPECT_EQ (written.filterCutoff, 5.0f);
    // The drive was not set above, so 2 is the engine state's own default. It differs from the
    // preset's default of 1.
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
    // The record stores the enums as numbers: HighPass as 2 and DualStage as 1.
    expected.filterType = 2;
    expected.filterStyle = 1;
    expected.filterCutoff = 4000.0f;
    expected.filterResonance = 2.0f;
    expected.filterMix = 0.3f;
    expected.filterEnabled = true;
    expected.filterFirst = true;
    // Comparing whole records also covers the fields not listed above: the ceiling has to be the
    // preset's -0.3, not the engine's -5, and the drive 1, not 4.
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
    // A fresh engine state holds a drive of 2, so the 1 here shows that the value comes from the
    // preset defaults.
    EXPECT_EQ (start.distortionDrive, 1.0f);
    EXPECT_FALSE (start.distortionEnabled);
}
