// The table of hostile sample files through every way the window reads a
// sound: its pad record, a drop on a pad, the library's Load to Pad and
// preview, a workspace rescan, a project or a kit naming the file, Random
// Fill with its undo and redo, and the wave of a sample the processor
// restored. Each case beside a good sound: no hang, no flood, nothing
// decoded on the message thread, the good pad loaded, the hostile file
// loaded as what it holds or refused (named to the user with its pad and
// the reason).

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "DocumentTestKit.h"
#include "support/HostileSamples.h"
#include "ui/theme/JuceDialogs.h"
#include "services/WorkspaceRescan.h"
#include "ui/samples/SampleFile.h"
#include "window/PadSamples.h"
#include "window/SavedFiles.h"
#include "window/WindowTick.h"

#include <gtest/gtest.h>

namespace
{
using velka::test::forEachHostileSample;
using velka::test::HostileSample;
using velka::test::kGoodSampleFrames;
using zib::velka::DrumEngine;
using zib::velka::PadSamples;

void expectGood (const DrumEngine& engine, int pad) { velka::test::expectPadHolds (engine, pad, kGoodSampleFrames); }

using zib::test::window::padsNaming;

// The pad holds the case's sound when it loads, else still the good one.
void expectPadAfter (const DrumEngine& engine, int pad, const HostileSample& sample)
{
    velka::test::expectPadAfter (engine, pad, sample, kGoodSampleFrames);
}

TEST (HostileSamples, PadRecordLoadsWhatTheFileHoldsOrKeepsThePad)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        DrumEngine engine;
        engine.prepare (48000.0f);
        PadSamples pads;
        ASSERT_TRUE (pads.loadWavIntoPad (engine, 0, good));
        ASSERT_TRUE (pads.loadWavIntoPad (engine, 1, good));

        juce::String refusal;
        const bool took = pads.loadWavIntoPad (engine, 1, file, &refusal);
        EXPECT_EQ (took, sample.loads());
        if (sample.reason != nullptr)
        {
            EXPECT_EQ (refusal, sample.reason);
        }
        EXPECT_EQ (pads.files[1], took ? file : good);
        expectPadAfter (engine, 1, sample);
        expectGood (engine, 0);
    });
}

// The window's wave of a sample the processor loaded itself is what the
// engine plays: the file is not decoded a second time.
TEST (HostileSamples, WaveOfARestoredSampleIsMadeOnlyFromWhatPlays)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File&) {
        DrumEngine engine;
        engine.prepare (48000.0f);
        PadSamples processorPads;
        EXPECT_EQ (processorPads.loadWavIntoPad (engine, 2, file), sample.loads());

        PadSamples pads;
        PadSamples::DecodeWatch decodes;
        PadSamples::watchDecodes (&decodes);
        EXPECT_EQ (zib::velka::cachePadWave (pads, engine, 2), sample.loads());
        PadSamples::watchDecodes (nullptr);
        EXPECT_EQ (decodes.onMessageThread + decodes.elsewhere, 0) << "decoded again";
        if (sample.loads())
        {
            ASSERT_NE (pads.waves[2], nullptr);
            EXPECT_EQ (pads.waves[2]->numFrames(), engine.sampleFrames (2));
            velka::test::expectFrames (pads.waves[2]->numFrames(), sample);
        }
    });
}

class HostileSampleWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pack.createDirectory().wasOk());
        ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Start Kick.wav")));
        openWindow();
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
    }

    // Every sound of the window's changes decodes off the message thread.
    struct NoDecodeOnTheMessageThread
    {
        NoDecodeOnTheMessageThread() { PadSamples::watchDecodes (&decodes); }
        ~NoDecodeOnTheMessageThread()
        {
            PadSamples::watchDecodes (nullptr);
            EXPECT_EQ (decodes.onMessageThread.load(), 0) << "decoded on the message thread";
        }
        PadSamples::DecodeWatch decodes;
    };

    // The one report of the last load, naming the pad (0-based) and, where
    // the case gives one, the reason; none when the case's file loads.
    void expectReported (const HostileSample& sample, const juce::File& file, int pad, const juce::String& reference)
    {
        if (sample.loads())
        {
            EXPECT_TRUE (dialogs->loadReports.empty());
            dialogs->clearReports();
            return;
        }
        ASSERT_EQ (dialogs->loadReports.size(), 1u) << "the refusal is not said";
        const auto& report = dialogs->loadReports.front();
        const auto& named = file.existsAsFile() ? report.unloadedSamples : report.missingSamples;
        ASSERT_EQ (named.size(), 1);
        EXPECT_EQ (named[0].pad, pad);
        EXPECT_EQ (named[0].reference, reference);
        if (file.existsAsFile())
        {
            EXPECT_TRUE (named[0].reason.isNotEmpty());
        }
        if (sample.reason != nullptr && file.existsAsFile())
        {
            EXPECT_EQ (named[0].reason, sample.reason);
        }
        const auto text = zib::velka::saved_files::loadReportMessage (report);
        EXPECT_TRUE (text.contains ("Pad " + juce::String (pad + 1) + ": " + reference)) << text;
        dialogs->clearReports();
    }

    // A block of the audio side: the output stays finite.
    void expectFiniteBlock()
    {
        std::vector<float> left (512), right (512);
        float* channels[] = { left.data(), right.data() };
        engine().process (channels, 2, 512);
        for (float v : left)
            ASSERT_TRUE (std::isfinite (v));
    }

    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (HostileSampleWindow, DropsAndTheLibraryLoadOnlyWhatPlays)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        for (int pad : { 3, 4 })
            velka::test::dropAndWait (w, pad, good);

        velka::test::dropAndWait (w, 3, file);
        expectPadAfter (engine(), 3, sample);
        EXPECT_EQ (w.kitBench.pads.files[3], sample.loads() ? file : good);

        w.padGrid.onPadSelected (4);
        velka::test::loadToPadAndWait (w, file);
        expectPadAfter (engine(), 4, sample);

        w.library.onPreview (file);
        expectFiniteBlock();
        expectGood (engine(), 0);
        audioBlock();
    });
}

TEST_F (HostileSampleWindow, RescanLoadsTheGoodSoundAndWhatTheFileHolds)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        w.workspaceFolder = good.getParentDirectory();
        {
            NoDecodeOnTheMessageThread watch;
            velka::test::rescanAndWait (w);
        }

        // The kick first; the case's file, when it is a sound, next.
        expectGood (engine(), 0);
        EXPECT_EQ (w.kitBench.pads.files[0], good);
        EXPECT_EQ (w.kitBench.pads.files[1] == file, sample.loads());
        if (sample.loads())
        {
            expectPadAfter (engine(), 1, sample);
        }
        for (int pad = sample.loads() ? 2 : 1; pad < DrumEngine::kNumPads; ++pad)
            EXPECT_FALSE (engine().isPadLoaded (pad)) << "pad " << pad;
        // A listed file the pad refused is named; one the listing passes by is not.
        if (zib::velka::WorkspaceRescan::isWorkspaceSound (file) && zib::ui::sample_file::isRegularFile (file))
            expectReported (sample, file, 1, w.sampleRef (file));
        else
            EXPECT_EQ (dialogs->dialogCount(), 0);
        dialogs->clearReports();
        expectFiniteBlock();
        audioBlock();
    });
}

TEST_F (HostileSampleWindow, ProjectNamingTheFileSaysItWasNotLoaded)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        w.workspaceFolder = good.getParentDirectory();
        w.rescanPack (true);
        const auto project = good.getParentDirectory().getChildFile ("Hostile.zdrums");
        ASSERT_TRUE (project.replaceWithText (padsNaming ({ "Good Kick.wav", file.getFileName() })));

        dialogs->clearReports();
        dialogs->openAnswer = project;
        {
            NoDecodeOnTheMessageThread watch;
            w.documents->loadProject();
            velka::test::waitForPadLoads (w);
        }

        expectGood (engine(), 0);
        if (sample.loads())
            expectPadAfter (engine(), 1, sample);
        else
            EXPECT_FALSE (engine().isPadLoaded (1));
        // Named in the one list that fits: not loaded, or (no file at all
        // by that name) not found.
        expectReported (sample, file, 1, file.getFileName());
        expectFiniteBlock();
        audioBlock();
    });
}

// Random Fill over a library of the case's file among fifteen good sounds,
// so that every sound lands on one pad, then its undo and redo; and a kit
// naming the good sound and the file. The file's pad holds what the file
// holds, or (refused) what it had, and after the kit nothing; every other pad
// takes its good sound.
TEST_F (HostileSampleWindow, RandomFillUndoRedoAndAKitLoadOnlyWhatPlays)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        const auto folder = good.getParentDirectory();
        for (int i = 1; i < DrumEngine::kNumPads - 1; ++i)
            ASSERT_TRUE (good.copyFileTo (folder.getChildFile ("Good " + juce::String (i) + ".wav")));
        w.library.setRootFolder (folder);
        const bool listed = sample.regularFile;
        w.clearGrid(); // what the undo of Random Fill comes back to

        // Each pad as Random Fill left it: a good sound, the case's file
        // (on one pad, when it loads), or nothing where the file was refused.
        const auto expectFilled = [&] (const char* when) {
            SCOPED_TRACE (when);
            int holdingFile = 0, empty = 0;
            for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
            {
                const auto& held = w.kitBench.pads.files[static_cast<size_t> (pad)];
                if (held == file)
                    ++holdingFile;
                if (held == file || held == juce::File())
                    velka::test::expectPadAfter (engine(), pad, sample, 0);
                else
                    expectGood (engine(), pad);
                empty += held == juce::File() ? 1 : 0;
            }
            EXPECT_EQ (holdingFile, listed && sample.loads() ? 1 : 0);
            EXPECT_EQ (empty, listed && ! sample.loads() ? 1 : 0);
        };

        NoDecodeOnTheMessageThread watch;
        dialogs->clearReports();
        velka::test::randomFillAndWait (w);
        expectFilled ("Random Fill");
        // Every sound decoded once, however many pads drew it: fifteen for
        // sixteen pads when the case's file is not listed.
        EXPECT_EQ (watch.decodes.elsewhere.load(), listed ? DrumEngine::kNumPads : DrumEngine::kNumPads - 1);
        if (listed)
        {
            int filePad = -1;
            for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
                if (w.kitBench.pads.files[static_cast<size_t> (pad)] == file || w.kitBench.pads.files[static_cast<size_t> (pad)] == juce::File())
                    filePad = pad;
            ASSERT_GE (filePad, 0);
            expectReported (sample, file, filePad, w.sampleRef (file));
        }
        expectFiniteBlock();
        audioBlock();

        velka::test::undoAndWait (w);
        for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
            EXPECT_FALSE (engine().isPadLoaded (pad)) << "pad " << pad << " after undo";
        audioBlock();

        velka::test::redoAndWait (w);
        expectFilled ("redo");
        dialogs->clearReports();
        expectFiniteBlock();
        audioBlock();

        const auto kit = folder.getChildFile ("Hostile.zkit");
        ASSERT_TRUE (kit.replaceWithText (padsNaming ({ good.getFileName(), file.getFileName() })));
        w.workspaceFolder = folder;
        dialogs->clearReports();
        dialogs->openAnswer = kit;
        w.documents->loadKit();
        w.documents->kits.load ({ true, true });
        velka::test::waitForPadLoads (w);
        // A cell whose sound cannot load leaves its pad empty.
        expectGood (engine(), 0);
        EXPECT_EQ (w.kitBench.pads.files[1], sample.loads() ? file : juce::File());
        velka::test::expectPadAfter (engine(), 1, sample, 0);
        expectReported (sample, file, 1, file.getFileName());
        expectFiniteBlock();
        audioBlock();
    });
}

// A refusal by every way the user offers a sample: a file dropped on a pad
// from the desktop, a library row dragged onto a pad, the library's "Load to
// Pad", and a preview (the play button, a row selected with Auto Play). A
// refused file is named to the user with the reader's reason and the pad
// keeps its sound; a preview that cannot start ends at once (the play button
// back to "Play", nothing followed, nothing playing) and says why.
class SampleRefusalWindow : public HostileSampleWindow
{
protected:
    void SetUp() override
    {
        HostileSampleWindow::SetUp();
        window->setSize (zib::velka::DrumWindow::kDesignWidth, zib::velka::DrumWindow::kDesignHeight);
        window->tabs.setSelectedIndex (zib::velka::DrumWindow::libraryTab, juce::sendNotificationSync);
    }

    // A click at the centre of a component of the window, as the pointer gives it.
    void clickOn (juce::Component& component, juce::Point<float> local = { -1.0f, -1.0f })
    {
        if (local.x < 0.0f)
            local = component.getLocalBounds().toFloat().getCentre();
        velka::test::click (*window, window->getLocalPoint (&component, local));
    }

    juce::Point<int> padCentre (int pad) const { return window->padGrid.padRect (pad).getCentre(); }

    void dropFromDesktop (int pad, const juce::File& file)
    {
        const auto at = padCentre (pad);
        window->padGrid.filesDropped (juce::StringArray (file.getFullPathName()), at.x, at.y);
        velka::test::waitForPadLoads (*window);
    }

    void dragFromLibrary (int pad, const juce::File& file)
    {
        const juce::DragAndDropTarget::SourceDetails details ("zib-sample:" + file.getFullPathName(), &window->library,
                                                              padCentre (pad));
        window->padGrid.itemDropped (details);
        velka::test::waitForPadLoads (*window);
    }

    int rowOf (const juce::File& file) const
    {
        const auto& entries = window->library.entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].file == file)
                return static_cast<int> (i);
        return -1;
    }

    // Clicks the row's name (past the star), as a user selects a sound.
    void clickRow (int row)
    {
        auto& list = window->library.soundList();
        const auto rowArea = list.getRowPosition (row, true).toFloat();
        clickOn (list, { rowArea.getX() + 60.0f, rowArea.getCentreY() });
    }

    bool previewPlays() { return window->library.playButton().isPlaying(); }
    // The preview just asked for, decoded off the message thread, handed over.
    bool previewDecoded()
    {
        return velka::test::pumpUntil ([this] { return ! window->library.isPreviewDecoding(); });
    }

    // After the file was offered to pad (0-based) by one way in: loaded, or
    // named to the user with a reason and the pad still holding the good sound.
    void expectOffered (const HostileSample& sample, const juce::File& file, const juce::File& good, int pad,
                        const char* way)
    {
        SCOPED_TRACE (way);
        const auto p = static_cast<size_t> (pad);
        if (sample.loads())
        {
            EXPECT_TRUE (dialogs->refusedSamples.empty());
            EXPECT_EQ (window->kitBench.pads.files[p], file);
        }
        else
        {
            ASSERT_EQ (dialogs->refusedSamples.size(), 1u) << "the refusal is not said";
            const auto& said = dialogs->refusedSamples.front();
            EXPECT_EQ (said.file, file);
            EXPECT_TRUE (said.reason.isNotEmpty());
            if (sample.reason != nullptr)
            {
                EXPECT_EQ (said.reason, sample.reason);
            }
            EXPECT_EQ (said.padNumber, pad + 1);
            EXPECT_EQ (window->kitBench.pads.files[p], good);
            velka::test::expectPadHolds (engine(), pad, kGoodSampleFrames);
            const auto text = zib::velka::saved_files::sampleNotLoadedMessage (said.file, said.reason, said.padNumber);
            EXPECT_TRUE (text.contains (file.getFileName()) && text.contains (said.reason)) << text;
        }
        dialogs->refusedSamples.clear();
    }

    // The preview just asked for: playing when the file is a sound; else
    // ended at once, the box naming the file and the reason, and nothing
    // left playing once the audio side has run.
    void expectPreview (const HostileSample& sample, const juce::File& file, const char* way)
    {
        SCOPED_TRACE (way);
        auto& library = window->library;
        ASSERT_TRUE (previewDecoded());
        if (sample.decodes())
        {
            EXPECT_TRUE (previewPlays());
            EXPECT_TRUE (library.previewNotice().isEmpty());
        }
        else
        {
            EXPECT_FALSE (previewPlays()) << "the preview is still followed";
            EXPECT_TRUE (library.previewKey().isEmpty());
            EXPECT_TRUE (library.previewNotice().contains (file.getFileName())) << library.previewNotice();
            EXPECT_TRUE (library.previewNotice().contains ("not loaded: ")) << library.previewNotice();
            if (sample.reason != nullptr)
            {
                EXPECT_TRUE (library.previewNotice().contains (sample.reason)) << library.previewNotice();
            }
            for (int block = 0; block < 16; ++block) // past the 4 ms fade-out
                audioBlock();
            EXPECT_LT (engine().previewProgress(), 0.0f) << "an earlier preview plays on";
        }
        EXPECT_TRUE (dialogs->refusedSamples.empty()) << "a preview asks nothing of the user";
        if (previewPlays())
            clickOn (library.playButton()); // stop
    }

};

TEST_F (SampleRefusalWindow, EveryWayInNamesARefusedFileAndThePreviewEnds)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        for (int pad : { 3, 4, 5 })
            dropFromDesktop (pad, good);
        ASSERT_EQ (w.kitBench.pads.files[5], good);
        dialogs->refusedSamples.clear();

        dropFromDesktop (3, file);
        expectOffered (sample, file, good, 3, "dropped from the desktop");
        dragFromLibrary (4, file);
        expectOffered (sample, file, good, 4, "dragged from the library");

        w.library.setRootFolder (good.getParentDirectory());
        const int row = rowOf (file);
        if (! sample.regularFile)
        {
            // The library lists regular files only: no way in from there.
            EXPECT_EQ (row, -1);
            return;
        }
        ASSERT_GE (row, 0);

        w.padGrid.onPadSelected (5);
        w.library.selectFile (file);
        ASSERT_EQ (w.library.shownKey(), file.getFullPathName());
        clickOn (w.library.loadButton());
        velka::test::waitForPadLoads (w);
        expectOffered (sample, file, good, 5, "Load to Pad");

        w.library.selectFile (file);
        ASSERT_FALSE (previewPlays());
        clickOn (w.library.playButton());
        expectPreview (sample, file, "the play button");

        // While the good sound plays, the case's row is selected with Auto Play.
        w.library.setAutoPlay (true);
        w.library.selectFile (good);
        clickOn (w.library.playButton());
        ASSERT_TRUE (previewDecoded());
        ASSERT_TRUE (previewPlays());
        audioBlock();
        clickRow (rowOf (file));
        ASSERT_EQ (w.library.shownKey(), file.getFullPathName());
        expectPreview (sample, file, "a row selected with Auto Play");
        audioBlock();
    });
}

// Without an audio device (no audio blocks) the engine keeps the last
// preview it was given: a refused file selected after one must not be
// followed as if that sound were its own.
TEST_F (SampleRefusalWindow, ARefusedPreviewEndsAtOnceWithoutAnAudioDevice)
{
    auto& w = *window;
    const auto folder = scratch.file ("Refused");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto good = folder.getChildFile ("Good Kick.wav");
    const auto text = folder.getChildFile ("Notes Tight.wav");
    ASSERT_TRUE (velka::test::writeGoodSample (good));
    ASSERT_TRUE (text.replaceWithText ("These are not the drums you are looking for.\n"));
    w.library.setRootFolder (folder);
    w.library.setAutoPlay (true);

    w.library.selectFile (good);
    clickOn (w.library.playButton());
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! previewPlays(); })) << "an unheard preview ends";
    EXPECT_EQ (w.library.previewNotice(), zib::velka::DrumWindow::kNoAudioTitle);

    clickRow (rowOf (text));
    ASSERT_TRUE (previewDecoded());
    EXPECT_FALSE (previewPlays());
    velka::test::pump (500);
    EXPECT_FALSE (previewPlays());
    EXPECT_EQ (w.library.previewNotice(), "Notes Tight.wav not loaded: not a sound file");
    velka::test::renderToTestOutput (w.library, "window/library_preview_refused");

    // What "Load to Pad" says about the same file.
    clickOn (w.library.loadButton());
    velka::test::waitForPadLoads (w);
    ASSERT_EQ (dialogs->refusedSamples.size(), 1u);
    const auto& said = dialogs->refusedSamples.front();
    EXPECT_EQ (said.reason, "not a sound file");
    auto alert = zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, zib::velka::saved_files::kSampleNotLoadedTitle,
                                                zib::velka::saved_files::sampleNotLoadedMessage (said.file, said.reason, said.padNumber));
    alert->setLookAndFeel (&w.getLookAndFeel());
    velka::test::renderToTestOutput (*alert, "window/sample_not_loaded_alert");
    alert->setLookAndFeel (nullptr);
}

// A long file selected with Auto Play decodes off the message thread: the
// window's selection moves on meanwhile and the newer row's preview wins;
// the window closes while one decodes.
TEST_F (SampleRefusalWindow, ALongPreviewDecodesWhileTheWindowGoesOn)
{
    auto& w = *window;
    const auto folder = scratch.file ("Long");
    const auto big = zib::test::window::writeSparseWav (folder.getChildFile ("A Long Drone.wav"),
                                                        zib::ui::SampleLibrary::kMaxDecodeFrames, 768000);
    const auto good = folder.getChildFile ("B Good Kick.wav");
    ASSERT_TRUE (big.existsAsFile());
    ASSERT_TRUE (velka::test::writeGoodSample (good));
    w.library.setRootFolder (folder);
    w.library.setAutoPlay (true);

    w.library.selectFile (good);
    clickRow (rowOf (big));
    EXPECT_TRUE (w.library.isPreviewDecoding()) << "decoded before the click returned";
    EXPECT_TRUE (previewPlays());
    velka::test::renderToTestOutput (w, "window/library_long_preview_decoding");

    clickRow (rowOf (good)); // while the long one decodes
    EXPECT_EQ (w.library.shownKey(), good.getFullPathName());
    ASSERT_TRUE (previewDecoded());
    EXPECT_EQ (w.library.previewKey(), good.getFullPathName());
    audioBlock();
    EXPECT_GE (engine().previewProgress(), 0.0f);
    EXPECT_GT (engine().previewProgress(), 0.01f) << "the long sound plays, not the newer row";

    clickRow (rowOf (big));
    EXPECT_TRUE (w.library.isPreviewDecoding());
    window.reset(); // joins the worker, which stops between chunks
    velka::test::pump (50);
}
} // namespace

