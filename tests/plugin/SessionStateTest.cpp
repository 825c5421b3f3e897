// A host session keeps the whole sound: the plug-in state is the project
// document (the model, every pad, mixer, bus and master-effect value) plus
// the master volume, and a new instance sounds the same whether or not its
// window ever opened.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"

#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr int kSampleFrames = 12000;

class SessionState : public PluginFixture
{
protected:
    void SetUp() override
    {
        pack->add ("kick.wav", kSampleFrames);
        pack->add ("snare.wav", kSampleFrames);
        load();
    }

    juce::var document() { return documentOf (textOf (host.getPluginState())); }
    void setDocument (const juce::var& d) { host.setPluginState (blockOf (juce::JSON::toString (d, true, 15).toStdString())); }

    // Two bars of a rhythm on both pads, left channel.
    std::vector<float> render() { return renderTwoBars (host); }
};

TEST_F (SessionState, EveryPadMixerBusAndEffectValueAndTheVolumeComeBack)
{
    const auto session = editedSession (document(), kSampleFrames);
    setDocument (session);
    const auto saved = document();
    expectCarried (session, saved);

    // A new instance restoring what the host stored sounds and saves the same.
    const auto hostBlob = host.getState();
    const auto first = render();
    ASSERT_GT (*std::max_element (first.begin(), first.end()), 0.01f);
    host.release();
    load();
    host.setState (hostBlob);
    expectCarried (session, document());
    EXPECT_EQ (textOf (host.getPluginState()), juce::JSON::toString (saved, true, 15).toStdString());
    EXPECT_EQ (render(), first);
}

TEST_F (SessionState, StoredMasterEffectsLoadAsAKitsDoLimitedAndWithTheDistortionOff)
{
    auto session = editedSession (document(), kSampleFrames);
    const auto fx = session.getProperty ("fx", {});
    auto* filter = fx.getProperty ("filter", {}).getDynamicObject();
    auto* distortion = fx.getProperty ("distortion", {}).getDynamicObject();
    filter->setProperty ("cutoff", 5.0);
    filter->setProperty ("resonance", 40.0);
    distortion->setProperty ("enabled", true);
    distortion->setProperty ("drive", 9.0);
    setDocument (session);

    const auto back = document();
    const auto fxBack = back.getProperty ("fx", {});
    EXPECT_FALSE (static_cast<bool> (fxBack.getProperty ("distortion", {}).getProperty ("enabled", {})));
    EXPECT_NEAR (static_cast<double> (fxBack.getProperty ("distortion", {}).getProperty ("drive", {})), 5.0, 1e-6);
    EXPECT_NEAR (static_cast<double> (fxBack.getProperty ("filter", {}).getProperty ("cutoff", {})), 20.0, 1e-6);
    EXPECT_NEAR (static_cast<double> (fxBack.getProperty ("filter", {}).getProperty ("resonance", {})), 12.0, 1e-6);

    // Everything else of the session comes back as it was.
    filter->setProperty ("cutoff", 20.0);
    filter->setProperty ("resonance", 12.0);
    distortion->setProperty ("enabled", false);
    distortion->setProperty ("drive", 5.0);
    expectCarried (session, back);
}

TEST_F (SessionState, AnOlderStateRestoresAsBeforeAndThenSavesTheWholeSession)
{
    // Preset text, marker and pad lines: the model and the samples come back,
    // everything else stays as the instance had it (its start-up sound).
    Model m = doublesModel();
    m.rings[0].pads = 0b11;
    restore (m, "0=snare.wav\n1=/not/here.wav\n");
    const auto d = document();
    EXPECT_EQ (presetTextOf (textOf (host.getPluginState())), zib::velka::savePresetText (m));
    EXPECT_EQ (padLinesOf (textOf (host.getPluginState())), "0=snare.wav\n1=/not/here.wav\n");
    EXPECT_NEAR (static_cast<double> (d.getProperty ("volume", {})), 0.75, 1e-6);
    EXPECT_TRUE (static_cast<bool> (d.getProperty ("fx", {}).getProperty ("comp", {}).getProperty ("saturation", {}).getProperty ("enabled", {})))
        << "the start-up master effects";
    EXPECT_EQ (static_cast<int> (d.getProperty ("pads", {})[0].getProperty ("polyphony", {})), 4)
        << "a pad line loads onto a new engine pad's voices, as it always did";
}

TEST_F (SessionState, AnInstanceWithoutAnEditorSoundsAsOneWhoseEditorOpened)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    // A fresh instance plays the centre voice on pad 0 every quarter note.
    const auto plain = render();
    const auto plainState = document();
    ASSERT_GT (*std::max_element (plain.begin(), plain.end()), 0.01f);

    host.release();
    load();
    ASSERT_NE (host.openEditor(), nullptr);
    pumpMessages (200);
    host.closeEditor();
    pumpMessages (50);
    const auto opened = render();
    ASSERT_EQ (opened.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR (opened[i], plain[i], 1e-6f) << "sample " << i;
    expectCarried (plainState, document());
    EXPECT_NEAR (static_cast<double> (plainState.getProperty ("volume", {})), 0.75, 1e-6);
}

juce::var stateOf (zib::velka::ZibVelkaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return documentOf (textOf (block));
}

TEST_F (SessionState, AnEditorOpenedOverARestoredSessionShowsItAndSavesItUnchanged)
{
    // Alerts the window posts (the pack offer over an empty workspace) are
    // windows of their own that take the focus: no focus test runs meanwhile.
    velka::test::ScopedDisplayLock display;
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    // The edited session with its delay on the tempo, restored by a host.
    auto session = editedSession (document(), kSampleFrames);
    session.getProperty ("busDelay", {}).getDynamicObject()->setProperty ("sync", true);
    const auto text = juce::JSON::toString (session, true, 15).toStdString();
    SetPlayHead playHead;
    auto processor = preparedProcessor (&playHead, 48000.0, kTestBlock);
    ASSERT_NE (processor, nullptr);
    processor->setStateInformation (text.data(), static_cast<int> (text.size()));
    const auto held = stateOf (*processor);
    const auto heldPad = [&] (int pad, const char* key) { return held.getProperty ("pads", {})[pad].getProperty (key, {}); };
    ASSERT_TRUE (static_cast<bool> (held.getProperty ("busDelay", {}).getProperty ("sync", {})));
    ASSERT_TRUE (static_cast<bool> (heldPad (1, "reverse")));
    ASSERT_EQ (static_cast<int> (heldPad (1, "start")), 101);
    ASSERT_NEAR (static_cast<double> (held.getProperty ("pans", {})[3]), -0.5, 1e-6);

    const float* samples[] = { processor->engine()->sampleData (0), processor->engine()->sampleData (1) };
    ASSERT_NE (samples[0], nullptr);
    ASSERT_NE (samples[1], nullptr);

    auto editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
    pumpMessages (100);
    EXPECT_EQ (processor->engine()->sampleData (0), samples[0]) << "the pads' samples are not loaded again";
    EXPECT_EQ (processor->engine()->sampleData (1), samples[1]);
    auto& window = editor->window();
    // The window shows what the processor held ...
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_NEAR (window.mixer.pan (pad), -0.8 + 0.1 * pad, 1e-6) << "pan of pad " << pad;
    const auto& sampler = window.kitBench.pads.settings[1].params;
    EXPECT_TRUE (sampler.reversed);
    EXPECT_EQ (sampler.startFrame, 101);
    EXPECT_EQ (sampler.endFrame, kSampleFrames - 200);
    EXPECT_NEAR (sampler.fadeInMs, 4.0, 1e-6);
    EXPECT_FALSE (window.kitBench.multiSource);
    EXPECT_FALSE (window.kitBench.playOnSelect);
    ASSERT_NE (window.busWiring, nullptr);
    EXPECT_TRUE (window.busWiring->delaySync);
    EXPECT_EQ (window.busWiring->delayDivision, 3);
    EXPECT_NEAR (static_cast<double> (processor->engine()->volume), 0.42, 1e-6);

    // ... and saves it: while it is open the state is the window's document,
    // and after it closed the processor holds what it left.
    expectCarried (held, stateOf (*processor));
    editor.reset();
    expectCarried (held, stateOf (*processor));
}
} // namespace
