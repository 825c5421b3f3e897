// Every change of many pads over long and lying sounds (a kit loaded through
// its card, a project, an undo and a redo over them, Random Fill, a rescan,
// the start-up's rescan): no sound decodes on the message thread, the message
// thread answers while they decode, each file decodes once however many pads
// take it (and not at all when a pad already plays it), the pads waiting say
// so; the change applies at once as one action, and each sound lands in one
// of its own. A newer change that replaces the pads an older one still
// decodes for stops those decodes, and closing the window mid-load lands
// nothing.

#include "DecodeGate.h"
#include "DocumentTestKit.h"
#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "support/HostileSamples.h"
#include "support/LongSounds.h"
#include "support/Watchdog.h"
#include "window/ProjectFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace
{
using velka::test::DecodeGate;
using velka::test::MessageThreadProbe;
using zib::test::window::padsNaming;
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// How many questions the message thread answers while a decode is held at
// the gate. A held decode cannot end, so answers prove the message thread
// does not wait for it, whatever the machine's load; the slowest answer is
// recorded for the reader, not judged.
constexpr int kAnswersWhileHeld = 20;
constexpr int kStartFrames = velka::test::kGoodSampleFrames;
constexpr int kSnareFrames = 2400;
constexpr int kQuietFrames = velka::test::padFramesAt (48000) / 2; // silence a pad takes under the table's limits
constexpr int kPads = zib::velka::DrumEngine::kNumPads;

juce::StringArray sorted (juce::StringArray names)
{
    names.sort (false);
    return names;
}

class SoundsLoadOffTheMessageThread : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pack.createDirectory().wasOk());
        ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Start Kick.wav")));
        ASSERT_TRUE (longFolder.createDirectory().wasOk());
        // Sounds of the table a pad refuses as too long, each of which
        // decodes for up to a pad's length of its audio first (under the
        // table's limits): as many as fit a kit beside the five pads of good
        // sounds, spread over the table (every row goes through every way
        // in: HostileSampleWindowTest).
        const auto table = velka::test::hostileSamples();
        std::vector<const velka::test::HostileSample*> rows;
        for (const auto& sample : table)
            if (sample.fate == velka::test::SampleFate::tooLong)
                rows.push_back (&sample);
        constexpr std::size_t kLongPads = kPads - 5;
        for (std::size_t i = 0; i < std::min (rows.size(), kLongPads); ++i)
        {
            const auto& sample = *rows[i * rows.size() / std::min (rows.size(), kLongPads)];
            const auto file = longFolder.getChildFile (sample.fileName);
            ASSERT_TRUE (sample.make (file)) << sample.name;
            tooLong.add (file.getFileName());
            tooLongReasons.add (sample.reason != nullptr ? juce::String (sample.reason) : juce::String());
        }
        files::writeWav (longFolder.getChildFile ("Good Snare.wav"), { -0.25f }, kSnareFrames);
        for (const auto* name : { "Quiet A.ogg", "Quiet B.ogg" })
        {
            const auto bytes = velka::test::long_sounds::silentOgg (48000, kQuietFrames);
            ASSERT_TRUE (longFolder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
        }

        openWindow();
        window->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
        useScriptedDialogs();
        audioBlock();
        settleUndo();
    }

    void useScriptedDialogs()
    {
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
    }

    juce::String longRef (const juce::String& name) const { return longFolder.getChildFile (name).getFullPathName(); }

    // Each named sound's reference, the long folder's full paths.
    juce::StringArray refs (const juce::StringArray& names) const
    {
        juce::StringArray out;
        for (const auto& name : names)
            out.add (name.isEmpty() ? juce::String() : longRef (name));
        return out;
    }

    juce::File writeDocument (const juce::String& fileName, const juce::StringArray& names)
    {
        const auto file = pack.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (padsNaming (refs (names))));
        return file;
    }

    // The change runs with its first decode held at the gate: it returns
    // before its sounds are in, the decode runs off the message thread, the
    // message thread answers all the while; then it lands.
    void runHeld (const std::function<void()>& change, const juce::String& picture = {})
    {
        gate.reset();
        gate.close();
        dialogs->clearReports();
        bridge.resetActionCounts();
        {
            MessageThreadProbe probe;
            change();
            EXPECT_EQ (bridge.actions, 1) << "applied as one action";
            EXPECT_TRUE (window->padLoadsPending()) << "the change waited for its sounds before it returned";
            EXPECT_TRUE (velka::test::pumpUntil ([this] { return gate.held() > 0; })) << "no decode off the message thread";
            expectAnswersWhileHeld (probe);
        }
        EXPECT_TRUE (window->padLoadsPending());
        if (picture.isNotEmpty())
            velka::test::renderToTestOutput (*window, picture);
        gate.open();
        velka::test::waitForPadLoads (*window);
        EXPECT_EQ (gate.onMessageThread(), 0) << "decoded on the message thread";
        EXPECT_EQ (bridge.actionDepth, 0);
        EXPECT_EQ (bridge.commandsOutsideActions, 0) << "each sound landed in an action of its own";
        audioBlock();
    }

    // Every file decoded at most once, and only those named.
    void expectDecoded (const juce::StringArray& expected)
    {
        const auto decoded = gate.decodedNames();
        auto distinct = decoded;
        distinct.removeDuplicates (false);
        EXPECT_EQ (distinct.size(), decoded.size()) << "decoded twice: " << decoded.joinIntoString (", ");
        EXPECT_EQ (sorted (decoded).joinIntoString (", "), sorted (expected).joinIntoString (", "));
    }

    const juce::File& fileOn (int pad) const { return window->kitBench.pads.files[static_cast<std::size_t> (pad)]; }
    juce::String nameOn (int pad) const { return fileOn (pad).getFileName(); }

    // The pads the report names as not loaded, with their references and reasons.
    void expectRefused (const std::vector<int>& pads, const juce::StringArray& names)
    {
        ASSERT_EQ (dialogs->loadReports.size(), pads.empty() ? 0u : 1u);
        if (pads.empty())
            return;
        const auto& unloaded = dialogs->loadReports.front().unloadedSamples;
        ASSERT_EQ (unloaded.size(), static_cast<int> (pads.size()));
        for (int i = 0; i < unloaded.size(); ++i)
        {
            SCOPED_TRACE (names[i]);
            EXPECT_EQ (unloaded[i].pad, pads[static_cast<std::size_t> (i)]);
            EXPECT_EQ (unloaded[i].reference, window->sampleRef (longFolder.getChildFile (names[i])));
            const auto reason = tooLongReasons[tooLong.indexOf (names[i])];
            EXPECT_EQ (unloaded[i].reason, reason.isNotEmpty() ? reason : juce::String (zib::ui::sample_file::kTooLong));
        }
    }

    // While a decode waits at the closed gate, the message thread answers.
    void expectAnswersWhileHeld (MessageThreadProbe& probe)
    {
        EXPECT_TRUE (velka::test::pumpUntil ([&probe] { return probe.answers() >= kAnswersWhileHeld; }))
            << "the message thread answered " << probe.answers() << " questions while a decode was held";
        probe.stop();
        EXPECT_GT (gate.held(), 0) << "the held decode ended before the questions were answered";
        RecordProperty ("slowest_answer_ms", probe.slowestMs());
    }

    const velka::test::HostileLimits limits; // the table's long sounds are made for them
    juce::File longFolder = scratch.file ("Long");
    juce::StringArray tooLong, tooLongReasons;
    DecodeGate gate;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (SoundsLoadOffTheMessageThread, EveryChangeOfManyPadsDecodesOffTheMessageThreadWhileItAnswers)
{
    // Kit A: the start-up's kick (playing already), the snare, one long sound
    // on two pads, the lying ones after them and the first of them twice.
    juce::StringArray kitA { "", "Good Snare.wav", "Quiet A.ogg", "Quiet A.ogg" };
    kitA.addArray (tooLong);
    if (! tooLong.isEmpty())
        kitA.add (tooLong[0]);
    auto kitFile = pack.getChildFile ("Long Kit.zkit");
    {
        auto names = refs (kitA);
        names.set (0, "Start Kick.wav");
        ASSERT_TRUE (kitFile.replaceWithText (padsNaming (names)));
    }
    std::vector<int> kitRefused;
    for (int i = 0; i < tooLong.size(); ++i)
        kitRefused.push_back (4 + i);
    if (! tooLong.isEmpty())
        kitRefused.push_back (4 + tooLong.size());

    SCOPED_TRACE ("Load Kit");
    runHeld (
        [&] {
            window->documents->kits.askKitLoad (kitFile);
            window->documents->kits.backdrop()->card.onLoad ({ true, true });
            // The pads waiting for their sounds say so, and so does the status line.
            EXPECT_EQ (window->padGrid.padState (2).label, DrumWindow::kLoadingLabel);
            EXPECT_EQ (window->padGrid.padState (0).label, "Start Kick") << "the kick plays already: nothing to wait for";
            EXPECT_TRUE (window->workspacePathLabel.getText().startsWith ("Loading ")) << window->workspacePathLabel.getText();
        },
        "window/sounds_loading_kit");
    {
        auto expected = tooLong;
        expected.addArray ({ "Good Snare.wav", "Quiet A.ogg" });
        expectDecoded (expected);
    }
    EXPECT_EQ (nameOn (0), "Start Kick.wav");
    EXPECT_EQ (nameOn (1), "Good Snare.wav");
    velka::test::expectPadHolds (engine(), 2, kQuietFrames);
    velka::test::expectPadHolds (engine(), 3, kQuietFrames);
    for (int pad : kitRefused)
        EXPECT_FALSE (engine().isPadLoaded (pad)) << pad;
    EXPECT_EQ (window->padGrid.padState (2).label, "Quiet A") << "the pad says its sound again";
    EXPECT_FALSE (window->workspacePathLabel.getText().startsWith ("Loading "));
    {
        auto refusedNames = tooLong;
        if (! tooLong.isEmpty())
            refusedNames.add (tooLong[0]);
        expectRefused (kitRefused, refusedNames);
    }
    velka::test::renderToTestOutput (*window, "window/sounds_landed_kit");
    undo().poll();

    SCOPED_TRACE ("Load Project");
    juce::StringArray project { "Quiet B.ogg", "Quiet B.ogg", "Good Snare.wav" };
    project.addArray (tooLong);
    const auto projectFile = writeDocument ("Long Song." + juce::String (zib::velka::project_files::kProjectExtension), project);
    const auto steps = undo().history.undoStack.size();
    runHeld ([&] {
        dialogs->openAnswer = projectFile;
        window->documents->loadProject();
    });
    {
        auto expected = tooLong;
        expected.add ("Quiet B.ogg"); // the snare plays already: copied, not decoded
        expectDecoded (expected);
    }
    velka::test::expectPadHolds (engine(), 0, kQuietFrames);
    velka::test::expectPadHolds (engine(), 1, kQuietFrames);
    velka::test::expectPadHolds (engine(), 2, kSnareFrames);
    undo().poll();
    EXPECT_EQ (undo().history.undoStack.size(), steps + 1) << "the project is one step";

    SCOPED_TRACE ("undo over the project");
    runHeld ([&] { window->undoButton.onClick(); });
    expectDecoded ({ "Quiet A.ogg", "Start Kick.wav" });
    EXPECT_EQ (nameOn (0), "Start Kick.wav");
    EXPECT_EQ (nameOn (1), "Good Snare.wav");
    velka::test::expectPadHolds (engine(), 2, kQuietFrames);
    EXPECT_EQ (nameOn (2), "Quiet A.ogg");
    EXPECT_EQ (undo().history.undoStack.size(), steps);
    EXPECT_TRUE (window->redoButton.isEnabled());

    SCOPED_TRACE ("redo");
    runHeld ([&] { window->redoButton.onClick(); });
    expectDecoded ({ "Quiet B.ogg" });
    EXPECT_EQ (nameOn (0), "Quiet B.ogg");
    EXPECT_EQ (nameOn (2), "Good Snare.wav");
    EXPECT_EQ (undo().history.undoStack.size(), steps + 1);

    SCOPED_TRACE ("Random Fill");
    window->library.setRootFolder (longFolder);
    window->tabs.setSelectedIndex (DrumWindow::settingsTab, juce::sendNotificationSync);
    const auto playingBefore = juce::StringArray { nameOn (0), nameOn (2) };
    ASSERT_EQ (playingBefore.joinIntoString (", "), "Quiet B.ogg, Good Snare.wav");
    runHeld ([&] { window->randomFill(); }, "window/sounds_loading_status");
    {
        // What the sixteen pads drew: the sounds they hold, and those refused
        // (named in the report, the pad keeping what it had).
        juce::StringArray drawn;
        std::array<bool, kPads> refused {};
        if (! dialogs->loadReports.empty())
        {
            const auto& report = dialogs->loadReports.front();
            EXPECT_EQ (report.refusedPads, zib::velka::KitLoadReport::RefusedPads::kept);
            for (const auto& r : report.unloadedSamples)
            {
                const auto name = juce::File (r.reference).getFileName();
                EXPECT_TRUE (tooLong.contains (name)) << r.reference;
                EXPECT_TRUE (r.reason.isNotEmpty());
                refused[static_cast<std::size_t> (r.pad)] = true;
                drawn.addIfNotAlreadyThere (name);
            }
        }
        for (int pad = 0; pad < kPads; ++pad)
        {
            if (refused[static_cast<std::size_t> (pad)])
                continue;
            EXPECT_NE (fileOn (pad), juce::File()) << "Random Fill left pad " << pad << " without a notice";
            EXPECT_FALSE (tooLong.contains (nameOn (pad))) << "a pad took a sound too long for it";
            drawn.addIfNotAlreadyThere (nameOn (pad));
        }
        EXPECT_EQ (dialogs->loadReports.size(), tooLong.isEmpty() ? 0u : 1u) << "the pads it could not fill are named";
        // Sixteen pads from fewer sounds: each decoded once; those playing already copied.
        for (const auto& name : playingBefore)
            drawn.removeString (name);
        expectDecoded (drawn);
    }
    EXPECT_EQ (undo().history.undoStack.back().label, "Random Fill");

    SCOPED_TRACE ("Rescan");
    window->workspaceFolder = longFolder;
    runHeld ([&] { window->rescanPack(); });
    // The first sixteen of the folder's WAV files: each decoded once, unless a pad played it.
    for (const auto& name : gate.decodedNames())
        EXPECT_TRUE (tooLong.contains (name) || name == "Good Snare.wav") << name;
    for (int pad = 0; pad < std::min (window->workspaceSounds.size(), kPads); ++pad)
    {
        const auto name = window->workspaceSounds[pad].getFileName();
        if (tooLong.contains (name))
        {
            EXPECT_TRUE (gate.decodedNames().contains (name)) << name;
            EXPECT_EQ (fileOn (pad), juce::File()) << name;
        }
    }
    expectDecoded (juce::StringArray (gate.decodedNames()));
    EXPECT_EQ (undo().history.undoStack.back().label, "Rescan");
}

TEST_F (SoundsLoadOffTheMessageThread, ANewerChangeStopsTheDecodesOfThePadsItReplaces)
{
    // The older change: a kit of long sounds on pads 0 to 2, held at its first.
    const auto older = pack.getChildFile ("Older.zkit");
    ASSERT_TRUE (older.replaceWithText (padsNaming (refs ({ "Quiet A.ogg", "Good Snare.wav", "Quiet A.ogg" }))));
    const auto newer = writeDocument ("Newer.zkit", { "Quiet B.ogg" });
    const auto song = writeDocument ("Newer.zdrums", { "", "", "", "Quiet B.ogg" });
    window->library.setRootFolder (pack);
    juce::var start; // the state before the older kit

    struct Case
    {
        const char* name;
        std::function<void()> newer;
        juce::String onPad0;   // after both
        bool olderGoesOn;      // the newer one leaves pads 1 and 2 to the older one
    };
    const Case cases[] = {
        // A kit of one cell replaces pad 0 alone: the older kit's other pads
        // keep their sounds coming.
        { "a newer kit",
          [&] {
              window->documents->kits.askKitLoad (newer);
              window->documents->kits.load ({ true, true });
          },
          "Quiet B.ogg", true },
        { "a project",
          [&] {
              dialogs->openAnswer = song;
              window->documents->loadProject();
          },
          {}, false },
        { "Random Fill", [&] { window->randomFill(); }, "Start Kick.wav", false },
        { "Clear Grid", [&] { window->clearGrid(); }, {}, false },
        { "the host's restored state",
          [&] {
              // The host restores the start: its engine plays the kick alone.
              for (int pad = 0; pad < kPads; ++pad)
              {
                  engine().clearPad (pad);
                  bridge.setPadSampleName (pad, {});
              }
              ASSERT_TRUE (engine().loadPad (0, std::vector<float> (kStartFrames, 0.5f), 48000.0f));
              bridge.setPadSampleName (0, "Start Kick.wav");
              zib::velka::KitLoadReport report;
              window->takeHostState (start, report);
          },
          "Start Kick.wav", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velka::test::rescanAndWait (*window); // the start: the kick on pad 0, nothing else
        audioBlock();
        start = window->documents->buildState();
        gate.reset();
        gate.close();
        dialogs->clearReports();
        window->documents->kits.askKitLoad (older);
        window->documents->kits.load ({ true, true });
        ASSERT_TRUE (velka::test::pumpUntil ([this] { return gate.held() > 0; }));

        c.newer();
        gate.open();
        velka::test::waitForPadLoads (*window);
        velka::test::pump (100);

        EXPECT_EQ (nameOn (0), c.onPad0);
        if (c.olderGoesOn)
        {
            EXPECT_EQ (nameOn (1), "Good Snare.wav");
            velka::test::expectPadHolds (engine(), 2, kQuietFrames);
        }
        else
        {
            for (int pad = 0; pad < kPads; ++pad)
            {
                EXPECT_NE (nameOn (pad), "Quiet A.ogg") << "the older change landed on pad " << pad;
                EXPECT_NE (nameOn (pad), "Good Snare.wav") << pad;
            }
            // Its decodes stopped between blocks: the one at the gate, no other.
            EXPECT_FALSE (gate.decodedNames().contains ("Good Snare.wav")) << gate.decodedNames().joinIntoString (", ");
        }
        EXPECT_EQ (gate.onMessageThread(), 0);
        for (const auto& report : dialogs->loadReports)
            for (const auto& refused : report.unloadedSamples)
                EXPECT_FALSE (refused.reference.contains ("Quiet A")) << "the older change reported";
        audioBlock();
    }
}

TEST_F (SoundsLoadOffTheMessageThread, ClosingTheWindowMidLoadLandsNothing)
{
    const auto kit = writeDocument ("Long.zkit", { "Quiet A.ogg", "Quiet B.ogg" });
    gate.close();
    window->documents->kits.askKitLoad (kit);
    window->documents->kits.load ({ true, true });
    ASSERT_TRUE (velka::test::pumpUntil ([this] { return gate.held() > 0; }));

    // The held decode goes on only once the close asked it to stop, and
    // the close waits for it: whatever it does then comes after the request.
    gate.releaseWhenAskedToStop();
    {
        velka::test::Watchdog watchdog ("closing the window mid-load", std::chrono::seconds (10), 1024LL * 1024 * 1024);
        window.reset();
    }
    EXPECT_EQ (gate.releasedByStop(), 1) << "the close asked the held decode to stop";
    EXPECT_EQ (gate.held(), 0);
    gate.open();
    // Anything the worker posted before it ended runs before this.
    bool flushed = false;
    juce::MessageManager::callAsync ([&flushed] { flushed = true; });
    ASSERT_TRUE (velka::test::pumpUntil ([&flushed] { return flushed; }));
    // The kit applied when it was chosen; its pads await the sounds, which
    // the instance brings in once the window is gone: none came from it.
    for (int pad : { 0, 1 })
        EXPECT_FALSE (engine().isPadLoaded (pad)) << pad;
    EXPECT_EQ (bridge.padSampleName (0), longRef ("Quiet A.ogg"));
}

// The start-up: a fresh window opens at once over a workspace whose sounds
// are long to decode, and takes the sounds the processor loaded before it
// opened without decoding them again; a default pad the processor adds
// after the window opened is taken in as the engine plays it.
class FreshWindowOverLongSounds : public SoundsLoadOffTheMessageThread
{
protected:
    void SetUp() override {}

    void openHeld()
    {
        gate.close();
        {
            MessageThreadProbe probe;
            velka::test::lookAndFeel();
            ::setenv ("VELKA_PACK_DIR", pack.getFullPathName().toRawUTF8(), 1);
            window = std::make_unique<DrumWindow> (bridge);
            EXPECT_TRUE (window->padLoadsPending()) << "the window opened before its sounds were in";
            useScriptedDialogs();
            ASSERT_TRUE (velka::test::pumpUntil ([this] { return gate.held() > 0; }));
            expectAnswersWhileHeld (probe);
        }
        EXPECT_EQ (gate.onMessageThread(), 0);
    }
};

TEST_F (FreshWindowOverLongSounds, OpensWhileItsWorkspaceDecodesAndNamesWhatItRefused)
{
    ASSERT_TRUE (pack.createDirectory().wasOk());
    ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Start Kick.wav")));
    for (const auto& sample : velka::test::hostileSamples())
        if (sample.fate == velka::test::SampleFate::tooLong)
        {
            ASSERT_TRUE (sample.make (pack.getChildFile (sample.fileName)));
            tooLong.add (sample.fileName);
        }

    openHeld();
    gate.open();
    velka::test::waitForPadLoads (*window);
    EXPECT_EQ (nameOn (0), "Start Kick.wav");
    velka::test::expectPadHolds (engine(), 0, kStartFrames);
    // The WAV rows are listed; each one refused is named with its pad.
    int listed = 0;
    for (const auto& name : tooLong)
        listed += name.endsWithIgnoreCase (".wav") ? 1 : 0;
    if (listed > 0)
    {
        ASSERT_EQ (dialogs->loadReports.size(), 1u);
        EXPECT_EQ (dialogs->loadReports.front().unloadedSamples.size(), std::min (listed, kPads - 1));
        for (const auto& refused : dialogs->loadReports.front().unloadedSamples)
        {
            EXPECT_GE (refused.pad, 1);
            EXPECT_TRUE (refused.reason.isNotEmpty());
        }
    }
    EXPECT_FALSE (window->undoButton.isEnabled()) << "the start-up is the base of undo";
}

TEST_F (FreshWindowOverLongSounds, TakesThePadsTheProcessorLoadedWithoutDecodingThemAgain)
{
    ASSERT_TRUE (pack.createDirectory().wasOk());
    const auto kick = files::writeWav (pack.getChildFile ("Kick.wav"), { 0.5f }, 4800);
    const auto snare = files::writeWav (pack.getChildFile ("Snare.wav"), { -0.25f }, 2400);
    // The processor's own default pads, in its order, named as it names them.
    engine().prepare (48000.0f);
    zib::velka::PadSamples processorPads;
    ASSERT_TRUE (processorPads.loadWavIntoPad (engine(), 0, snare));
    ASSERT_TRUE (processorPads.loadWavIntoPad (engine(), 1, kick));
    bridge.setPadSampleName (0, "Snare.wav");
    bridge.setPadSampleName (1, "Kick.wav");
    audioBlock();

    gate.reset();
    openWindow();
    EXPECT_EQ (gate.onMessageThread() + gate.elsewhere(), 0) << "decoded again";
    // The rescan's order: the kick first.
    EXPECT_EQ (fileOn (0), kick);
    EXPECT_EQ (fileOn (1), snare);
    velka::test::expectPadHolds (engine(), 0, 4800);
    EXPECT_FLOAT_EQ (engine().sampleData (0)[100], 0.5f);
    velka::test::expectPadHolds (engine(), 1, 2400);
    ASSERT_NE (window->kitBench.pads.waves[1], nullptr);
    EXPECT_EQ (window->kitBench.pads.waves[1]->numFrames(), 2400);
    EXPECT_EQ (bridge.padSampleName (0), "Kick.wav");
}

TEST_F (FreshWindowOverLongSounds, ADefaultPadArrivingAfterTheWindowOpenedIsTakenIn)
{
    ASSERT_TRUE (pack.createDirectory().wasOk());
    ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Start Kick.wav")));
    const auto quiet = velka::test::long_sounds::silentOgg (48000, kQuietFrames);
    ASSERT_TRUE (pack.getChildFile ("Quiet.wav").replaceWithData (quiet.data(), quiet.size()));
    const auto snare = files::writeWav (scratch.file ("Elsewhere/Snare.wav"), { -0.25f }, kSnareFrames);
    openHeld();

    // The processor's default pad lands (decoded by the processor) while the window's rescan decodes.
    ASSERT_TRUE (engine().loadPad (5, std::vector<float> (kSnareFrames, -0.25f), 48000.0f));
    bridge.setPadSampleName (5, snare.getFullPathName());
    const int decodedBefore = gate.elsewhere();
    window->tick();
    EXPECT_EQ (gate.elsewhere(), decodedBefore);
    EXPECT_EQ (fileOn (5), snare) << "shown as the engine plays it";
    ASSERT_NE (window->kitBench.pads.waves[5], nullptr);
    EXPECT_EQ (window->kitBench.pads.waves[5]->numFrames(), kSnareFrames);

    gate.open();
    velka::test::waitForPadLoads (*window);
    audioBlock();
    EXPECT_EQ (gate.onMessageThread(), 0);
    // The rescan applied when the window opened: its sounds land on its
    // pads, and the host's pad, set after it, stays.
    EXPECT_EQ (fileOn (0), pack.getChildFile ("Start Kick.wav"));
    velka::test::expectPadHolds (engine(), 1, kQuietFrames);
    EXPECT_EQ (fileOn (5), snare);
    velka::test::expectPadHolds (engine(), 5, kSnareFrames);
    EXPECT_EQ (bridge.padSampleName (5), snare.getFullPathName());
}
} // namespace
