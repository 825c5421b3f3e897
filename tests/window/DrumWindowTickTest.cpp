// The window's tick on a real window: pad mute and solo flags and samples the
// host set outside the window reach the engine, the pad grid and the mixer
// within one tick (a sample's wave made once, from what the engine plays,
// never by decoding it again), the synced delay follows the
// tempo, a new engine rate refills the effect cards, the Sampler's playhead
// follows the selected pad, and the status line follows the workspace.

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "support/JuceTestEnvironment.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// Each test changes the model, the engine or the bridge behind the window's back, calls tick() by
// hand, and then reads the widgets and the window's own records. A check placed before the tick
// shows what a callback did at once; a check after it shows what the tick carried over.
class WindowTickOnWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        // Written before the window opens, so the pack already holds the file. Its frames are
        // -0.25 while the host's copy of the snare is loaded as +0.25, so the sign tells whether a
        // wave came from the disk or from the engine.
        snare = files::writeWav (pack.getChildFile ("Drums/snare.wav"), { -0.25f }, 2400);
        openWindow();
    }

    const DrumPadWidget::PadState& pad (int i) const { return window->padGrid.padState (i); }

    // The processor loads a sample itself and names it, as a restored state does.
    void hostLoads (int padIndex, const juce::String& name, float value = 0.5f, int frames = 4800)
    {
        // Goes to the engine and the bridge directly and calls nothing on the window, so a label,
        // file or wave that shows up later can only come from the tick.
        std::vector<float> samples (static_cast<std::size_t> (frames), value);
        // A failed assertion here leaves only this helper: the pad then gets no name and the
        // calling test runs on.
        ASSERT_TRUE (engine().loadPad (padIndex, std::move (samples), 48000.0f));
        bridge.setPadSampleName (padIndex, name);
    }

    juce::File snare;
};

TEST_F (WindowTickOnWindow, HostMuteAndSoloShowAfterOneTick)
{
    // Two different pads, one flag each, so that the crossed checks on the mixer below catch a
    // mute shown as a solo or a flag put on the wrong strip.
    model().padMute[3] = true;
    model().padSolo[7] = true;
    window->tabs.setSelectedIndex (DrumWindow::mixerTab, juce::sendNotificationSync);
    window->tick();

    EXPECT_TRUE (engine().padConfig (3).mute);
    EXPECT_TRUE (engine().padConfig (7).solo);
    EXPECT_TRUE (pad (3).muted);
    EXPECT_TRUE (pad (7).soloed);
    EXPECT_TRUE (window->mixer.isMuted (3));
    EXPECT_TRUE (window->mixer.isSoloed (7));
    EXPECT_FALSE (window->mixer.isMuted (7));
    EXPECT_FALSE (window->mixer.isSoloed (3));
    // The tick also notes the mute it has shown; that record is what a later model value can be
    // compared with.
    EXPECT_TRUE (window->shownPadMute[3]);
    velka::test::renderToTestOutput (*window, "window/window_host_mute_solo");

    // Only the mute is cleared. Pad 7's solo is left set to show that one changed flag does not
    // reset the others.
    model().padMute[3] = false;
    window->tick();
    EXPECT_FALSE (engine().padConfig (3).mute);
    EXPECT_FALSE (pad (3).muted);
    EXPECT_FALSE (window->mixer.isMuted (3));
    EXPECT_TRUE (window->mixer.isSoloed (7)) << "an unchanged flag stays";

    // A mute made in the window is the window's record already: the tick leaves it.
    window->padGrid.onPadMuteChanged (4, true);
    // Checked before the tick: the grid's callback writes the model itself, and the tick must not
    // turn that mute back.
    EXPECT_TRUE (model().padMute[4]);
    window->tick();
    EXPECT_TRUE (engine().padConfig (4).mute);
}

TEST_F (WindowTickOnWindow, HostSetSampleIsAdoptedAndNotDecodedAgain)
{
    // Pad 5 is selected first because the Sampler card shows the selected pad, and its refresh is
    // checked below.
    window->padGrid.onPadSelected (5);
    // 3.5 semitones is split by the window into 3 semitones and 50 cents.
    engine().setPadPitch (5, 3.5f);
    zib::velka::PadSamples::DecodeWatch decodes;
    // The watch points at a local object, so it has to be cleared again before this test returns.
    zib::velka::PadSamples::watchDecodes (&decodes);
    // The name is a path relative to the pack folder, which is how the tick can find the snare
    // file and put it in the kit. The length equals the file's 2400 frames, so only the sample
    // value tells the two sources apart.
    hostLoads (5, "Drums/snare.wav", 0.25f, 2400);
    hostLoads (9, "Kits/Acoustic/missing_rim.wav");
    window->tick();
    zib::velka::PadSamples::watchDecodes (nullptr);
    EXPECT_EQ (decodes.onMessageThread + decodes.elsewhere, 0) << "the processor decoded it already";

    EXPECT_EQ (window->kitBench.pads.files[5], snare) << "a saved project keeps the restored pad";
    EXPECT_EQ (pad (5).label, "snare");
    EXPECT_TRUE (pad (5).loaded);
    const auto wave = window->kitBench.pads.waves[5];
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->numFrames(), 2400) << "the waveform is what the engine plays";
    // +0.25 is the engine's audio; a wave read from the file would give -0.25 here.
    EXPECT_FLOAT_EQ (wave->frames()[100], 0.25f);
    EXPECT_EQ (window->kitBench.pads.settings[5].semitones, 3) << "the Sampler takes the engine's pitch";
    EXPECT_EQ (window->kitBench.pads.settings[5].cents, 50);
    // The play range is set from the adopted wave and ends at its full length, 2400 frames.
    EXPECT_EQ (window->kitBench.pads.settings[5].params.endFrame, 2400);
    EXPECT_EQ (window->padCard.sampleName(), "snare") << "the selected pad's Sampler is refreshed";

    EXPECT_EQ (pad (9).label, "missing_rim") << "a missing file: the name's last part";
    EXPECT_TRUE (pad (9).loaded);
    // Without a file there is no wave to draw, yet the pad still counts as loaded because the
    // engine holds its 4800 frames.
    EXPECT_EQ (window->kitBench.pads.waves[9], nullptr);
    velka::test::renderToTestOutput (*window, "window/window_host_samples");

    for (int i = 0; i < 5; ++i)
        window->tick();
    EXPECT_EQ (window->kitBench.pads.waves[5], wave) << "made once, not on every tick";

    // The window loads another sound; the host then sets the first one again.
    const auto kick = files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f }, 1200);
    // The drop gives pad 5 a file of the window's own choice, which the next tick must not replace
    // with the host's earlier snare.
    velka::test::dropAndWait (*window, 5, kick);
    window->tick();
    EXPECT_EQ (window->kitBench.pads.files[5], kick);
    // The same string as before and no new engine load: the name alone has to be enough for the
    // tick to take the snare back.
    bridge.setPadSampleName (5, "Drums/snare.wav");
    window->tick();
    EXPECT_EQ (window->kitBench.pads.files[5], snare) << "a name the host sets again is adopted again";
    EXPECT_EQ (pad (5).label, "snare");
}

TEST_F (WindowTickOnWindow, SyncedDelayFollowsTheTempoOnce)
{
    model().bpm = 120.0;
    window->digitalDelayCard.setSync (true, juce::sendNotification);
    ASSERT_TRUE (window->busWiring->delaySync);
    window->tick();
    // The synced time at 120 BPM is the base for the checks below; no fixed division is assumed.
    const float atStart = engine().busDelay.timeSec;

    // A change this small counts as no tempo change, so tiny wobbles from a host do not re-time
    // the delay.
    model().bpm = 120.01;
    window->tick();
    EXPECT_FLOAT_EQ (engine().busDelay.timeSec, atStart) << "0.01 BPM leaves the delay alone";

    model().bpm = 90.0;
    window->tick();
    const float retimed = engine().busDelay.timeSec;
    // A delay time grows as the tempo falls: 120 / 90 is 1.333, so 0.3 s at 120 BPM would become
    // 0.4 s at 90.
    EXPECT_NEAR (retimed, atStart * 120.0f / 90.0f, 1e-4f) << "the same division at the new tempo";
    EXPECT_FLOAT_EQ (static_cast<float> (window->digitalDelayCard.timeSeconds()), retimed);

    // An odd time is written straight to the engine as a marker. If the tick re-timed the delay
    // without a tempo change, 0.123 would be overwritten.
    auto marked = engine().busDelay;
    marked.timeSec = 0.123f;
    engine().setBusDelay (marked);
    window->tick();
    EXPECT_FLOAT_EQ (engine().busDelay.timeSec, 0.123f) << "re-timed once, not again until the tempo moves";

    window->digitalDelayCard.setSync (false, juce::sendNotification);
    // Read after sync is switched off, so the check covers only what the tempo change does to a
    // free delay.
    const float free = engine().busDelay.timeSec;
    model().bpm = 140.0;
    window->tick();
    EXPECT_FLOAT_EQ (engine().busDelay.timeSec, free) << "a free delay keeps its time";
}

TEST_F (WindowTickOnWindow, NewEngineRateRefillsTheEffectCards)
{
    window->tick();
    const double shown = window->masterFilterCard.cutoff.value();
    // Picks a cutoff that is sure to differ from the shown one: 2999 Hz gives 3100 and 3000 Hz
    // gives 2100, at least 100 Hz apart. Were they equal, both checks below would pass without any
    // refill.
    engine().setFilterCutoff (static_cast<float> (shown) < 3000.0f ? 3100.0f : 2100.0f);
    const double inEngine = engine().getEffectsState().filterCutoff;

    window->tick();
    EXPECT_DOUBLE_EQ (window->masterFilterCard.cutoff.value(), shown) << "same rate: the cards are left alone";

    // The new rate must differ from the current one, or no refill is due: 44100 becomes 96000, and
    // any other rate becomes 44100. The cutoff mismatch from above is still there, so the rate
    // change alone brings the card into line.
    engine().prepare (engine().getSampleRate() == 44100.0f ? 96000.0f : 44100.0f);
    window->tick();
    EXPECT_NEAR (window->masterFilterCard.cutoff.value(), inEngine, 1e-3);
}

TEST_F (WindowTickOnWindow, SamplerPlayheadFollowsTheSelectedPad)
{
    engine().prepare (48000.0f);
    velka::test::dropAndWait (*window, 0, snare);
    window->padGrid.onPadSelected (0);
    window->tabs.setSelectedIndex (DrumWindow::samplerTab, juce::sendNotificationSync);
    ASSERT_TRUE (window->padCard.isVisible());

    juce::AudioBuffer<float> block (2, 256);
    float* channels[] = { block.getWritePointer (0), block.getWritePointer (1) };
    // The trigger needs a processed block after it: the playhead moves as the engine renders, here
    // by one block of 256 frames.
    engine().triggerPad (0, 1.0f, 0.0);
    engine().process (channels, 2, 256);
    window->tick();
    const double head = engine().bank.padPlayhead[0].load();
    // Guards the next check, which would prove little if the playhead had never left its start.
    EXPECT_GT (head, 0.0);
    EXPECT_DOUBLE_EQ (window->padCard.inspector().playhead(), head);
    velka::test::renderToTestOutput (*window, "window/window_sampler_playhead");

    // Index 16 stands for no selected pad here. The tick must then show -1 instead of leaving the
    // last position on screen.
    window->selectedPad = 16;
    window->tick();
    EXPECT_DOUBLE_EQ (window->padCard.inspector().playhead(), -1.0) << "no pad: no playhead";
}

TEST_F (WindowTickOnWindow, StatusLineFollowsTheWorkspace)
{
    window->rescanPack (true);
    window->tabs.setSelectedIndex (DrumWindow::settingsTab, juce::sendNotificationSync);
    window->tick();
    EXPECT_EQ (window->workspacePathLabel.getText(), pack.getFullPathName());
    EXPECT_TRUE (velka::test::sameColour (window->workspacePathLabel.findColour (juce::Label::textColourId), ZIBColors::COLOR_TEXT));
    velka::test::renderToTestOutput (*window, "window/window_status_workspace");

    // The tick reads the folder from the disk a few times a second.
    pack.deleteRecursively();
    const juce::String alert ("No drum pack workspace set - click Change to pick a folder containing WAV files");
    // One tick may fall between two disk reads and still show the old path, so the condition ticks
    // again on each poll, for up to 2000 ms.
    EXPECT_TRUE (velka::test::pumpUntil ([&] {
        window->tick();
        return window->workspacePathLabel.getText() == alert;
    }, 2000));
    EXPECT_TRUE (velka::test::sameColour (window->workspacePathLabel.findColour (juce::Label::textColourId),
                                          ZIBColors::COLOR_ACCENT_ALERT));

    // A theme's section colours dim the line; the next tick shows the status again.
    window->applySectionColours();
    // The text is the same as before, so the tick has to restore the alert colour even though the
    // status itself has not changed.
    window->tick();
    EXPECT_TRUE (velka::test::sameColour (window->workspacePathLabel.findColour (juce::Label::textColourId),
                                          ZIBColors::COLOR_ACCENT_ALERT));
    velka::test::renderToTestOutput (*window, "window/window_status_alert");
}
} // namespace
