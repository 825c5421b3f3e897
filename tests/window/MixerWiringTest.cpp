// The pad mixer drives the engine: volume to gain, sends, cutoff positions,
// filter, mute and solo; pans stay with the window; values the window shows
// and values that are no number never reach the engine.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/MixerWiring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zib::velka::DrumEngine;
using zib::velka::MixerWiring;

namespace
{
class MixerWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        // Connects the mixer's callbacks to the engine. The tests call those callbacks directly,
        // as a moved control would.
        wiring.hook();
        // Records what the window is told, so a test can check both the pad and the volume, or
        // that nothing was passed on.
        wiring.onVolumeApplied = [this] (int pad, float db) { volumes.emplace_back (pad, db); };
        mixer.setBounds (0, 0, 900, 420);
    }

    DrumEngine engine;
    zib::ui::MixerWidget mixer;
    MixerWiring::Sends sends {};
    MixerWiring::Pans pans {};
    // Built from the four members above, so it has to be declared after them; it is also destroyed
    // before they are.
    MixerWiring wiring { engine, mixer, sends, pans };
    std::vector<std::pair<int, float>> volumes;
};

TEST_F (MixerWiringTest, VolumeOfMinusSixDbGivesGainPointFiveAndTellsTheWindow)
{
    mixer.onVolumeChange (4, -6.0f);
    // 10^(-6/20) = 0.501187. The window is told the volume in dB, not this gain.
    EXPECT_NEAR (engine.padConfig (4).gain, 0.501187f, 1e-5f);
    ASSERT_EQ (volumes.size(), 1u);
    EXPECT_EQ (volumes[0], std::make_pair (4, -6.0f));
}

TEST_F (MixerWiringTest, CutoffPositionsMapOntoTwentyHertzToTwentyKilohertz)
{
    struct Case
    {
        float position;
        float hz;
    };
    // The scale is logarithmic, 20 x 1000^position: halfway gives 20 x 31.6228 = 632.456 Hz.
    // Positions outside 0 to 1 are held at the ends, and NaN gives the lower end.
    const Case cases[] = { { 0.5f, 632.456f }, { 0.0f, 20.0f }, { -0.1f, 20.0f }, { 1.0f, 20000.0f }, { 1.5f, 20000.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 20.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        mixer.onCutoffChange (1, c.position);
        // The tolerance grows with the frequency: 0.002 Hz at 20 Hz and 2 Hz at 20 kHz.
        EXPECT_NEAR (engine.padConfig (1).filterCutoff, c.hz, c.hz * 1e-4f);
    }
    // The way back is limited as well: 5 Hz lies below the scale and shows as 0, 40000 Hz lies
    // above it and shows as 1.
    EXPECT_FLOAT_EQ (MixerWiring::positionForCutoff (5.0f), 0.0f);
    EXPECT_NEAR (MixerWiring::positionForCutoff (632.456f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ (MixerWiring::positionForCutoff (40000.0f), 1.0f);
}

TEST_F (MixerWiringTest, SendsOutsideTheTwoBusesAndNonFiniteValuesAreIgnored)
{
    mixer.onSendChange (2, 1, 0.4f);
    // A valid send is kept in two places, the window's record and the engine, and both must agree.
    EXPECT_FLOAT_EQ (sends[2][1], 0.4f);
    EXPECT_FLOAT_EQ (engine.padConfig (2).send[1], 0.4f);

    const auto before = engine.padConfig (2);
    // Only buses 0 and 1 exist. An index of 2 or -1 would fall outside the pad's two entries in
    // sends, so it has to be dropped before anything is written.
    mixer.onSendChange (2, 2, 0.9f);
    mixer.onSendChange (2, -1, 0.9f);
    mixer.onSendChange (2, 0, std::numeric_limits<float>::quiet_NaN());
    mixer.onVolumeChange (2, std::numeric_limits<float>::infinity());
    mixer.onVolumeChange (2, std::numeric_limits<float>::quiet_NaN());
    // Comparing the whole configuration also catches a stray write to a field that has nothing to
    // do with sends or gain.
    EXPECT_EQ (std::memcmp (&before, &engine.padConfig (2), sizeof before), 0);
    EXPECT_FLOAT_EQ (sends[2][0], 0.0f);
    // A refused volume is not passed on to the window either.
    EXPECT_TRUE (volumes.empty());
}

TEST_F (MixerWiringTest, PanChangesOnlyTheWindowsRecord)
{
    const auto before = engine.padConfig (9);
    mixer.onPanChange (9, -0.75f);
    EXPECT_FLOAT_EQ (pans[9], -0.75f);
    // The engine's configuration for the pad stays as it was; the pan is found only in the pans
    // array that the wiring was given.
    EXPECT_EQ (std::memcmp (&before, &engine.padConfig (9), sizeof before), 0);
}

TEST_F (MixerWiringTest, FilterMuteAndSoloReachTheEngine)
{
    // Starts at a value that is no pad, so the 5 below proves that the callback ran.
    int toggled = -1;
    wiring.onFilterToggled = [&] (int pad) { toggled = pad; };
    mixer.onFilterToggle (5, true);
    mixer.onMuteChange (6, true);
    mixer.onSoloChange (7, true);
    EXPECT_TRUE (engine.padConfig (5).filterEnabled);
    EXPECT_EQ (toggled, 5);
    EXPECT_TRUE (engine.padConfig (6).mute);
    EXPECT_TRUE (engine.padConfig (7).solo);
}

TEST_F (MixerWiringTest, ShowingTheEngineSendsNothingBack)
{
    engine.setPadGain (0, 0.25f);
    // The slider cannot show 5 Hz; its lowest position stands for 20 Hz. If showing the value sent
    // it back, the engine would end up at 20.
    engine.setPadFilterCutoff (0, 5.0f); // below the slider's range
    engine.setPadFilterEnabled (0, true);
    engine.setPadMute (3, true);
    sends[0] = { 0.3f, 0.6f };
    pans[0] = 0.5f;

    // Every callback that fires now is a value travelling back.
    int calls = 0;
    // These counters replace the callbacks set by hook(), after the values above were given
    // straight to the engine. Whatever they count can only come from syncFromEngine() moving the
    // controls.
    mixer.onVolumeChange = [&] (int, float) { ++calls; };
    mixer.onPanChange = [&] (int, float) { ++calls; };
    mixer.onSendChange = [&] (int, int, float) { ++calls; };
    mixer.onCutoffChange = [&] (int, float) { ++calls; };
    mixer.onFilterToggle = [&] (int, bool) { ++calls; };
    mixer.onMuteChange = [&] (int, bool) { ++calls; };
    mixer.onSoloChange = [&] (int, bool) { ++calls; };
    wiring.syncFromEngine();
    EXPECT_EQ (calls, 0);
    EXPECT_FLOAT_EQ (engine.padConfig (0).filterCutoff, 5.0f) << "the 5 Hz engine value is not rewritten";
    velka::test::renderToTestOutput (mixer, "window/mixer_synced");
}
} // namespace
