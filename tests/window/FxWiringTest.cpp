// The pad effect rack, the master filter and the compressor cards drive the
// engine; what the wiring shows in them never travels back; the compressor
// edit rules; a loaded preset shown as the engine holds it.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "dsp/engine/MasterEffects.h"
#include "window/FxWiring.h"

#include <gtest/gtest.h>

#include <cstring>

using zib::velka::DrumEngine;
using zib::velka::FxPreset;
using zib::velka::FxWiring;
// Synchronous, so a knob's listeners have run by the time setValue returns and the engine can be
// checked on the next line.
constexpr auto notify = juce::sendNotificationSync;

namespace
{
class FxWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        // The tests call onChange and onOrderChanged directly, so the hooks have to be in place
        // before any test body runs.
        wiring.hookMasterFx();
        wiring.hookFxRack();
        rack.setBounds (0, 0, 760, 320);
        masterFilter.setBounds (0, 0, 380, 320);
        multiband.setBounds (0, 0, 520, 320);
        saturation.setBounds (0, 0, 380, 320);
        output.setBounds (0, 0, 380, 320);
    }

    // Compares the raw bytes, so a change to any field counts, even one no test names. It is
    // stricter than ==: 0.0 and -0.0 differ.
    static bool same (const DrumEngine::PadConfig& a, const DrumEngine::PadConfig& b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    DrumEngine engine;
    zib::ui::FxPairRack rack;
    zib::ui::FilterCard masterFilter;
    zib::ui::CompMultibandCard multiband;
    zib::ui::CompSaturationCard saturation;
    zib::ui::CompOutputCard output;
    zib::ui::MixerWidget mixer;
    int selected = 2;
    // Declared last because it is given the engine, the cards and the mixer: members are built in
    // order and destroyed in reverse, so the wiring goes before what it uses. The lambda reads
    // selected at each call, so a test can switch pads by assigning the field.
    FxWiring wiring { engine, { rack, masterFilter, multiband, saturation, output }, [this] { return selected; }, &mixer };
};

TEST_F (FxWiringTest, ShowingAPadFillsTheRackWithoutWritingTheEngine)
{
    engine.setPadFilterType (2, zib::dsp::FilterType::HighPass);
    engine.setPadFilterCutoff (2, 5.0f); // outside the knob's range: shown limited, kept as it is
    engine.setPadFilterMix (2, 0.4f);
    engine.setPadFilterEnabled (2, true);
    engine.setPadDistortionLevel (2, 0.5f);
    engine.setPadDistortionEnabled (2, true);
    engine.setPadChainOrderFilterFirst (2, true);
    // A copy, not a reference; otherwise the comparison below would set the live config against
    // itself.
    const auto before = engine.padConfig (2);

    wiring.showFx (2);
    EXPECT_TRUE (same (before, engine.padConfig (2)));
    EXPECT_EQ (rack.filterCard.type(), zib::dsp::FilterType::HighPass);
    EXPECT_NEAR (rack.filterCard.mix.value(), 40.0, 1e-3);
    EXPECT_TRUE (rack.filterCard.power.getToggleState());
    // The level knob does not run in percent like the mix: an engine level of 0.5 is 25 on the
    // knob, while a mix of 0.4 is 40.
    EXPECT_NEAR (rack.distortionCard.level.value(), 25.0, 1e-3);
    EXPECT_TRUE (rack.isFilterFirst());
    // The updating flag must be down again once showing has finished.
    EXPECT_FALSE (wiring.cardsUpdating());
    EXPECT_FALSE (rack.distortionCard.autoLevel.isVisible());
    EXPECT_FALSE (rack.filterCard.keyTracking.isVisible());
    velka::test::renderToTestOutput (rack, "window/pad_fx_rack_shown");
}

TEST_F (FxWiringTest, RackEditsReachTheSelectedPadAndTheMixer)
{
    // Only the selection changes and showFx is not called, so the edits below must ask for the
    // selected pad when they happen.
    selected = 7;
    rack.filterCard.cutoff.setValue (632.456, notify);
    rack.filterCard.power.setToggleState (true, juce::dontSendNotification);
    rack.filterCard.onChange();
    EXPECT_NEAR (engine.padConfig (7).filterCutoff, 632.456f, 0.5f);
    EXPECT_TRUE (engine.padConfig (7).filterEnabled);
    // Pad 2 is the fixture's first selection; an edit sent to a remembered pad would show up here.
    EXPECT_FALSE (engine.padConfig (2).filterEnabled);

    // Both knobs change silently and one onChange sends them together. 25 on the level and 50 on
    // the mix both arrive as 0.5.
    rack.distortionCard.level.setValue (25.0, juce::dontSendNotification);
    rack.distortionCard.mix.setValue (50.0, juce::dontSendNotification);
    rack.distortionCard.onChange();
    EXPECT_NEAR (engine.padConfig (7).distortionLevel, 0.5f, 1e-4f);
    EXPECT_NEAR (engine.padConfig (7).distortionMix, 0.5f, 1e-4f);

    rack.onOrderChanged (true);
    EXPECT_TRUE (engine.padConfig (7).chainOrderFilterFirst);
}

TEST_F (FxWiringTest, ACompressorEditFollowsTheEditRules)
{
    auto comp = engine.getEffectsState().masterComp;
    // Each switch starts opposite to what an edit leaves behind, and width starts away from 1, so
    // the checks cannot pass on untouched values.
    comp.enabled = false;
    comp.bassMono = true;
    comp.monoFrequency = 90.0f;
    comp.glueEnabled = true;
    comp.glueThreshold = -20.0f;
    comp.glueRatio = 8.0f;
    comp.width = 0.4f;
    engine.setMasterComp (comp);
    wiring.showComp();
    // An edit turns the compressor on, so a push made while showing would be visible as enabled
    // here.
    EXPECT_FALSE (engine.getEffectsState().masterComp.enabled) << "showing pushes nothing";

    saturation.drive.setValue (6.0, juce::dontSendNotification);
    saturation.modeControl.setSelectedIndex (2, juce::dontSendNotification);
    saturation.onChange();

    const auto& s = engine.getEffectsState().masterComp;
    // One edit on the saturation card switches the whole compressor on, drops bass mono and glue
    // and resets the width to 1. The settings belonging to the dropped stages stay stored.
    EXPECT_TRUE (s.enabled);
    EXPECT_FALSE (s.bassMono);
    EXPECT_FALSE (s.glueEnabled);
    EXPECT_FLOAT_EQ (s.width, 1.0f);
    EXPECT_FLOAT_EQ (s.monoFrequency, 90.0f) << "kept";
    EXPECT_FLOAT_EQ (s.glueThreshold, -20.0f) << "kept";
    EXPECT_FLOAT_EQ (s.glueRatio, 8.0f) << "kept";
    EXPECT_NEAR (s.saturationDrive, 6.0f, 1e-3f);
    // The mode control's index 2 is Tube.
    EXPECT_EQ (s.saturationMode, zib::dsp::SaturationMode::Tube);
    velka::test::renderToTestOutput (saturation, "window/comp_saturation_edited");
}

TEST_F (FxWiringTest, ALoadedPresetIsShownAsTheEngineHoldsIt)
{
    // Starts from the engine's current effects, so the test sets only the fields it wants to
    // check.
    FxPreset preset = zib::velka::startPreset (engine.getEffectsState());
    // The master filter limits what it stores, unlike a pad's filter, which keeps 5 Hz and only
    // shows it limited.
    preset.filterCutoff = 5.0f;
    preset.filterResonance = 40.0f;
    preset.filterEnabled = true;
    preset.bandThreshold[1] = -30.0f;
    preset.saturationMode = 2;
    preset.ceiling = -1.5f;
    engine.setEffectsState (zib::velka::effectsFromPreset (preset));
    wiring.showFilter();
    wiring.showComp();

    EXPECT_NEAR (masterFilter.cutoff.value(), 20.0, 1e-3) << "a 5 Hz cutoff is stored and shown as 20 Hz";
    // A resonance of 40 is stored as 12. Reading exactly 12 after showing also proves that the
    // knob's own limit of 10 did not travel back to the engine.
    EXPECT_EQ (engine.getEffectsState().filterResonance, 12.0f) << "the knob shows at most 10";
    EXPECT_TRUE (masterFilter.power.getToggleState());
    EXPECT_TRUE (multiband.power.getToggleState());
    EXPECT_NEAR (multiband.thresholdKnob (1).value(), -30.0, 1e-3);
    EXPECT_EQ (saturation.mode(), 2);
    EXPECT_NEAR (output.ceiling.value(), -1.5, 1e-3);
    EXPECT_FALSE (multiband.bassMono.isVisible());
    EXPECT_FALSE (output.width.isVisible());
    EXPECT_EQ (engine.getEffectsState().masterComp.ceiling, -1.5f) << "showing writes nothing back";
    velka::test::renderToTestOutput (masterFilter, "window/master_filter_preset");
    velka::test::renderToTestOutput (multiband, "window/comp_multiband_preset");
    velka::test::renderToTestOutput (output, "window/comp_output_preset");
}

TEST_F (FxWiringTest, MasterFilterEditsReachTheEngine)
{
    // All three controls are set without notification, so nothing is sent until the single
    // onChange, which must carry every one of them.
    masterFilter.cutoff.setValue (2000.0, juce::dontSendNotification);
    masterFilter.mix.setValue (50.0, juce::dontSendNotification);
    masterFilter.power.setToggleState (true, juce::dontSendNotification);
    masterFilter.onChange();
    const auto& fx = engine.getEffectsState();
    EXPECT_NEAR (fx.filterCutoff, 2000.0f, 1.0f);
    // The knob runs in percent and the engine from 0 to 1, so 50 becomes 0.5.
    EXPECT_NEAR (fx.filterMix, 0.5f, 1e-4f);
    EXPECT_TRUE (fx.filterEnabled);
}
} // namespace
