// The export flow without the window: the card over its backdrop, the file
// chooser's start and names, confirmations before files are replaced, the
// background job and its result, with the host's tempo when it gives one.

#include "export/ExportTestKit.h"
#include "dsp/TransportClock.h"
#include "export/LoopExportFlow.h"
#include "support/FakeDrumUiHost.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zib::velka;
using namespace velka::test::exporting;
using Options = LoopExportFlow::Options;

namespace
{
// Runs a LoopExportFlow against a plain component, with the dialogs replaced by callbacks that
// answer at once. A test sets `model`, `hostBpm`, `answer` and `confirmAnswer`, drives the card,
// and then reads what the callbacks recorded and which files landed in `folder`. The job's result
// comes back through the message loop, so a test has to pump before it looks at the outcome.
struct LoopExportFlowTest : ::testing::Test
{
    LoopExportFlowTest()
    {
        velka::test::lookAndFeel();
        window.setSize (1440, 932);
        folder = juce::File::createTempFile ("velka-flow");
        folder.createDirectory();
        // Calling `done` inside the callback makes the chooser synchronous: the job has started by
        // the time the key press that confirmed the card returns. An empty `answer` stands for a
        // cancelled chooser.
        flow.browse = [this] (const juce::File& start, const juce::String& name, std::function<void (const juce::File&)> done) {
            browsedFolder = start;
            browsedName = name;
            done (answer);
        };
        flow.confirm = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> done) {
            questions.add (title + ": " + message);
            done (confirmAnswer);
        };
        flow.showWarning = [this] (const juce::String& title, const juce::String& message) { warnings.add (title + ": " + message); };
    }

    ~LoopExportFlowTest() override
    {
        // The job writes into `folder`, so it must end before the folder is unlocked and deleted.
        flow.waitForJob();
        if (locked)
            runTool ({ "chattr", "-i", folder.getFullPathName() });
        // Undoes the 0500 mode of the failure test, since entries can't be removed from a
        // directory without write permission. An immutable flag has to be cleared first, because
        // it blocks the mode change too.
        chmod (folder.getFullPathName().toRawUTF8(), 0700);
        folder.deleteRecursively();
    }

    // Confirms the card with the options and waits for the job's result.
    void exportWith (const Options& options, const juce::File& chosen)
    {
        // Set before the card is confirmed, because the browse callback reads it during the key
        // press.
        answer = chosen;
        flow.exportLoop();
        // A failed ASSERT returns from this helper alone; the calling test carries on with its
        // next line.
        ASSERT_TRUE (flow.isCardShown());
        flow.card.setOptions (options);
        velka::test::pressKey (flow.card, juce::KeyPress::returnKey);
        EXPECT_FALSE (flow.isCardShown());
        finish();
    }

    void finish()
    {
        // Pumping, not just waiting, is needed here: the flow leaves its exporting state when the
        // message thread handles the job's result.
        EXPECT_TRUE (velka::test::pumpUntil ([this] { return ! flow.isExporting(); }));
    }

    // Three bytes for each of two channels make 6 bytes a frame, so 576000 data bytes are 96000
    // frames.
    static std::uint32_t framesOf (const juce::File& wav) { return readWavInfo (wav).dataBytes / 6u; } // 24-bit stereo

    Options quick() const
    {
        // The shortest export with a predictable length: one bar at 120 BPM lasts 2 seconds, or
        // 96000 frames at 48 kHz, with no tail to add to it.
        Options o;
        o.loops = 1;
        o.lengthBars = 1;
        o.tail = false;
        return o;
    }

    velka::test::ScopedTestTheme theme;
    juce::Component window;
    Model model = defaultRhythm();
    std::unique_ptr<DrumEngine> live = liveEngine();
    std::optional<double> hostBpm;
    // The sources read the members at the time of the call, so a test may change `model` or
    // `hostBpm` after construction. The flow is declared after the window, model and engine, and
    // is therefore destroyed before them.
    LoopExportFlow flow { window, LoopExportFlow::Sources { [this] { return model; }, [this] { return live.get(); },
                                                            [this] { return hostBpm; } } };
    juce::File folder;
    juce::File answer;
    bool confirmAnswer = true;
    juce::File browsedFolder;
    juce::String browsedName;
    juce::StringArray questions, warnings;
    // Set when the folder was made immutable, so that the destructor knows to lift the flag.
    bool locked = false;
};
} // namespace

TEST_F (LoopExportFlowTest, CardOverTheBackdrop)
{
    EXPECT_EQ (flow.exportButton.getButtonText(), "Export Audio Loop");
    flow.exportButton.triggerClick();
    // triggerClick posts a message instead of calling the handler, so the card opens once the loop
    // has run.
    velka::test::pump (50);
    ASSERT_TRUE (flow.isCardShown());
    auto* backdrop = flow.backdrop();
    EXPECT_EQ (backdrop->getParentComponent(), &window);
    EXPECT_EQ (backdrop->getBounds(), window.getLocalBounds());
    // Centred in 1440 x 932, the card's corner is at (490, 283).
    EXPECT_EQ (flow.card.getBounds(), juce::Rectangle<int> ((1440 - 460) / 2, (932 - 366) / 2, 460, 366));
    EXPECT_EQ (flow.card.lengthStepper.valueText(), "Cycle (2 Bars)");
    velka::test::renderToTestOutput (window, "export/loop_export_backdrop");

    // The window's resize keeps the card centred.
    window.setSize (1000, 700);
    EXPECT_EQ (backdrop->getBounds(), window.getLocalBounds());
    EXPECT_EQ (flow.card.getBounds(), juce::Rectangle<int> (270, 167, 460, 366));

    // A press on the backdrop (not on the card) closes it, as does Escape.
    velka::test::click (window, { 10.0f, 10.0f });
    EXPECT_FALSE (flow.isCardShown());
    flow.exportLoop();
    // The same click at the card's centre must not count as a press on the backdrop beneath it.
    velka::test::click (window, flow.card.getBounds().getCentre().toFloat());
    EXPECT_TRUE (flow.isCardShown());
    velka::test::pressKey (flow.card, juce::KeyPress::escapeKey);
    EXPECT_FALSE (flow.isCardShown());
    // The chooser callback was not reached: both ways of closing the card drop the export.
    EXPECT_EQ (browsedName, juce::String());
}

TEST_F (LoopExportFlowTest, LongCyclesProposeSixteenBarsUnlessALengthWasChosen)
{
    model.applyConfig (configPrime());
    // 29, 31 and 27 share no factor, so the cycle is at least 29 * 31 * 27 = 24273 ticks, far over
    // the 1024 ticks (64 bars) up to which a whole cycle is used.
    model.rings[0].n = 29;
    model.rings[1].n = 31;
    model.rings[3].n = 27;
    flow.exportLoop();
    EXPECT_TRUE (flow.card.cycleTooLong());
    EXPECT_EQ (flow.card.options().lengthBars, 16);
    // The proposed 16 is shown on the card but not stored; the remembered 0 still means the whole
    // cycle, so a later, shorter rhythm isn't tied to 16 bars.
    EXPECT_EQ (flow.rememberedOptions().lengthBars, 0);

    Options eight = flow.card.options();
    eight.lengthBars = 8;
    flow.card.setOptions (eight);
    answer = juce::File(); // the chooser is cancelled: the options are still remembered
    // Calls the card's callback directly, so the options are remembered before the chooser's
    // answer is known.
    flow.card.onExport (flow.card.options());
    EXPECT_EQ (flow.rememberedOptions().lengthBars, 8);
    flow.exportLoop();
    EXPECT_EQ (flow.card.options().lengthBars, 8);
    EXPECT_FALSE (flow.isExporting());
}

TEST_F (LoopExportFlowTest, NamesFoldersAndExtensions)
{
    struct Case
    {
        double bpm;
        const char* name;
    };
    // Halves round to the even number: 120.5 gives 120, while 121.5 gives 122.
    for (const auto c : { Case { 120.0, "ZIB Velka Loop - 120 BPM.wav" }, Case { 120.5, "ZIB Velka Loop - 120 BPM.wav" },
                          Case { 121.5, "ZIB Velka Loop - 122 BPM.wav" }, Case { 97.4, "ZIB Velka Loop - 97 BPM.wav" } })
        EXPECT_EQ (LoopExportFlow::defaultFileName (c.bpm), c.name);

    model.bpm = 120.5;
    // Before a first export there is no folder to return to, so the music folder is the start.
    EXPECT_EQ (flow.startFolder(), juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    // A name typed without an extension gets .wav, and the MIDI file takes the same base name.
    exportWith (quick(), folder.getChildFile ("groove"));
    EXPECT_EQ (browsedName, "ZIB Velka Loop - 120 BPM.wav");
    EXPECT_TRUE (folder.getChildFile ("groove.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("groove.mid").existsAsFile());
    EXPECT_TRUE (questions.isEmpty());
    EXPECT_TRUE (warnings.isEmpty());

    // The second export starts where the first went.
    EXPECT_EQ (flow.exportFolder(), folder);
    exportWith (quick(), folder.getChildFile ("second.wav"));
    EXPECT_EQ (browsedFolder, folder);
}

TEST_F (LoopExportFlowTest, TheHostsTempoWinsOverTheModels)
{
    hostBpm = 60.0;
    exportWith (quick(), folder.getChildFile ("host.wav"));
    EXPECT_EQ (browsedName, "ZIB Velka Loop - 60 BPM.wav");
    // One bar at 60 BPM: 4 seconds.
    EXPECT_EQ (framesOf (folder.getChildFile ("host.wav")), 4u * 48000u);

    // With no host tempo the model's 120 BPM applies again, which halves the bar to 2 seconds.
    hostBpm.reset();
    exportWith (quick(), folder.getChildFile ("model.wav"));
    EXPECT_EQ (framesOf (folder.getChildFile ("model.wav")), 2u * 48000u);
    EXPECT_EQ (model.bpm, 120.0); // the model itself is not touched
}

TEST_F (LoopExportFlowTest, LoopCountsAreHeldToOneToEight)
{
    struct Case
    {
        int loops;
        std::uint32_t frames;
    };
    // One loop is 96000 frames, so 0 is raised to one loop, 12 is cut to eight, and 2 passes
    // unchanged.
    for (const auto c : { Case { 0, 96000u }, Case { 12, 8u * 96000u }, Case { 2, 2u * 96000u } })
    {
        SCOPED_TRACE (c.loops);
        auto o = quick();
        o.loops = c.loops;
        const auto wav = folder.getChildFile ("loops" + juce::String (c.loops) + ".wav");
        exportWith (o, wav);
        EXPECT_EQ (framesOf (wav), c.frames);
    }
}

TEST_F (LoopExportFlowTest, BusyWhileTheJobRuns)
{
    auto o = quick();
    // Long enough to catch the job at work: 8 passes of 16 bars at 120 BPM are 256 seconds of
    // audio, plus the tail.
    o.loops = 8;
    o.lengthBars = 16;
    o.tail = true;
    answer = folder.getChildFile ("busy.wav");
    flow.exportLoop();
    flow.card.setOptions (o);
    velka::test::pressKey (flow.card, juce::KeyPress::returnKey);
    ASSERT_TRUE (flow.isExporting());
    EXPECT_EQ (flow.exportButton.getButtonText(), "Exporting");
    EXPECT_FALSE (flow.exportButton.isEnabled());

    // A second request during the job is ignored; it opens no card and queues nothing.
    flow.exportLoop();
    EXPECT_FALSE (flow.isCardShown());
    finish();
    EXPECT_EQ (flow.exportButton.getButtonText(), "Export Audio Loop");
    EXPECT_TRUE (flow.exportButton.isEnabled());
    EXPECT_TRUE (answer.existsAsFile());
}

TEST_F (LoopExportFlowTest, ConfirmsEveryFileItWouldReplace)
{
    const auto wav = folder.getChildFile ("groove.wav");
    const auto mid = folder.getChildFile ("groove.mid");
    ASSERT_TRUE (mid.replaceWithText ("old notes"));

    // The chooser confirmed groove.wav itself; groove.mid still needs asking.
    confirmAnswer = false;
    exportWith (quick(), wav);
    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], "Replace Existing File: \"groove.mid\" already exists. Do you want to replace it?");
    // Declining cancels the whole export, so even the WAV that would have replaced nothing is not
    // written.
    EXPECT_FALSE (wav.exists());
    EXPECT_EQ (mid.loadFileAsString(), "old notes");

    // Typed without the extension, the chooser never saw groove.wav.
    ASSERT_TRUE (wav.replaceWithText ("old audio"));
    questions.clear();
    exportWith (quick(), folder.getChildFile ("groove"));
    // Both names go into a single question, so one answer decides for the pair.
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].contains ("\"groove.wav\" and \"groove.mid\" already exist"));
    EXPECT_EQ (wav.loadFileAsString(), "old audio");

    confirmAnswer = true;
    questions.clear();
    exportWith (quick(), folder.getChildFile ("groove"));
    EXPECT_EQ (questions.size(), 1);
    EXPECT_TRUE (readWavInfo (wav).valid);
    EXPECT_NE (mid.loadFileAsString(), "old notes");

    // Without the MIDI option the MIDI file is nobody's business.
    auto noMidi = quick();
    noMidi.midiFile = false;
    questions.clear();
    // Both files exist by now. The WAV was picked with its extension, which leaves it to the
    // chooser, and the MIDI file won't be written, so nothing is left to ask.
    exportWith (noMidi, wav);
    EXPECT_TRUE (questions.isEmpty());
}

TEST_F (LoopExportFlowTest, FailuresAreShown)
{
    const auto wav = folder.getChildFile ("kept.wav");
    ASSERT_TRUE (wav.replaceWithText ("old audio"));
    // Root ignores the permission bits, so the read-only mode works just for other users; root
    // needs the immutable flag. No output from chattr is taken as success.
    if (geteuid() == 0)
        locked = runTool ({ "chattr", "+i", folder.getFullPathName() }).isEmpty();
    else
        chmod (folder.getFullPathName().toRawUTF8(), 0500);
    // Proves that the folder really refuses new files; without the lock the export below would
    // succeed and the test would say nothing about failures.
    ASSERT_FALSE (folder.getChildFile ("probe").create().wasOk());

    exportWith (quick(), wav);
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_EQ (warnings[0], "Export Failed: Could not write " + wav.getFullPathName());
    // The lock blocks new entries in the folder but not writing into an existing file, so the
    // surviving text shows that the WAV isn't overwritten in place.
    EXPECT_EQ (wav.loadFileAsString(), "old audio");
    EXPECT_EQ (flow.exportButton.getButtonText(), "Export Audio Loop");

    warnings.clear();
    // The renderer counts a zero tempo as 1 BPM. 8 passes of 64 bars are then 2048 quarters of 60
    // seconds, about 5.9 billion samples a channel, which is refused. The folder is still locked,
    // so getting this message and not the write error shows that the length is checked first.
    model.bpm = 0.0;
    auto huge = quick();
    huge.loops = 8;
    huge.lengthBars = 64;
    exportWith (huge, folder.getChildFile ("huge.wav"));
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_TRUE (warnings[0].startsWith ("Export Failed: The loop is too long to render in memory"));
}

TEST (LoopExportFlowLifetime, AJobOutlivingItsFlowStillWritesAndIsDropped)
{
    const auto folder = juce::File::createTempFile ("velka-flow-gone");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("gone.wav");
    auto live = liveEngine();
    const Model model = defaultRhythm();
    // Declared outside the inner scope, so the counter is still there if a late callback were to
    // run.
    int warnings = 0;
    {
        juce::Component window;
        // The empty third source means that no host tempo is available, so the model's own is
        // used.
        LoopExportFlow flow (window, { [&] { return model; }, [&] { return live.get(); }, {} });
        flow.showWarning = [&] (const juce::String&, const juce::String&) { ++warnings; };
        Options o;
        o.loops = 8;
        // Goes straight to the job, past the card, the chooser and the questions.
        flow.writeLoop (wav, o);
        EXPECT_TRUE (flow.isExporting());
    } // waits for the job
    EXPECT_TRUE (readWavInfo (wav).valid);
    EXPECT_TRUE (wav.withFileExtension ("mid").existsAsFile());
    velka::test::pump (50); // the posted result finds no flow
    EXPECT_EQ (warnings, 0);
    folder.deleteRecursively();
}

TEST (LoopExportFlowHost, ReadsTheBridgesModelEngineAndHostTempo)
{
    velka::test::FakeDrumUiHost host;
    host.modelValue = defaultRhythm();
    host.engineValue = liveEngine (44100.0f);
    host.modelValue.bpm = 100.0;
    juce::Component window;
    LoopExportFlow flow (window, host);
    EXPECT_EQ (flow.exportTempo (host.modelValue), 100.0); // the internal transport is no host tempo

    // The published tempo counts once the transport's source is the host; until then the model's
    // 100 BPM is used.
    host.transportValue.source.store (zib::dsp::Transport::Source::Host);
    host.transportValue.publishHost (8.0, 87.0, true);
    EXPECT_EQ (flow.exportTempo (host.modelValue), 87.0);

    const auto folder = juce::File::createTempFile ("velka-flow-host");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("host.wav");
    Options o;
    o.loops = 1;
    o.lengthBars = 1;
    o.tail = false;
    flow.writeLoop (wav, o);
    // Returns when the files are written, but the result still waits in the message queue, which
    // is why the test pumps before it ends.
    flow.waitForJob();
    const auto info = readWavInfo (wav);
    EXPECT_EQ (info.sampleRate, 44100u); // the live engine's rate
    // 4 * 60 / 87 * 44100 is 121655.17, rounded to 121655 frames.
    EXPECT_EQ (info.dataBytes / 6u, static_cast<std::uint32_t> (std::llround (4 * 60.0 / 87.0 * 44100.0)));
    velka::test::pumpUntil ([&] { return ! flow.isExporting(); });
    folder.deleteRecursively();
}

TEST_F (LoopExportFlowTest, DrivesTheWindowsOwnButton)
{
    zib::ui::RuledButton windowButton ("Export");
    flow.useButton (windowButton);
    EXPECT_EQ (windowButton.getButtonText(), "Export Audio Loop");
    // Handing over another button takes the handler off the flow's own one, so a single button
    // starts exports.
    EXPECT_FALSE (static_cast<bool> (flow.exportButton.onClick));

    answer = folder.getChildFile ("own.wav");
    windowButton.triggerClick();
    velka::test::pump (20);
    ASSERT_TRUE (flow.isCardShown());
    flow.card.setOptions (quick());
    velka::test::pressKey (flow.card, juce::KeyPress::returnKey);
    EXPECT_EQ (windowButton.getButtonText(), "Exporting");
    EXPECT_FALSE (windowButton.isEnabled());
    // The busy text and the disabled state go to the button in use; the replaced one keeps its
    // idle label.
    EXPECT_EQ (flow.exportButton.getButtonText(), "Export Audio Loop");
    finish();
    EXPECT_EQ (windowButton.getButtonText(), "Export Audio Loop");
    EXPECT_TRUE (windowButton.isEnabled());
}
