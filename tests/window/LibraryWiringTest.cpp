// The library browser wired to the engine and library.json: previews (channels
// averaged, backwards from the decoded end), the preview volume, the saved
// preferences coming back into a new browser, and the library root.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/LibraryWiring.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

using zib::velka::DrumEngine;
using zib::velka::LibraryPrefs;
using zib::velka::LibraryWiring;
namespace files = zib::test::window;

namespace
{
// The asynchronous preview handed over (or dropped), with a watchdog.
bool previewDecoded (const zib::ui::SampleLibrary& library)
{
    // The question goes to the library and not to the engine, so a file that is refused ends the
    // wait just as one that plays does.
    return velka::test::pumpUntil ([&] { return ! library.isPreviewDecoding(); });
}

class LibraryWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        engine.prepare (48000.0f);
    }

    void audioBlock()
    {
        // The output is thrown away. The block is processed only because the engine takes up a
        // pending stop while it renders.
        std::vector<float> left (256), right (256);
        float* channels[] = { left.data(), right.data() };
        engine.process (channels, 2, 256);
    }

    files::ScratchFolder scratch;
    // It is initialised from scratch, which therefore has to be declared first. The folders in the
    // path do not exist yet, so a first save has to create them.
    juce::File prefsFile = scratch.file ("config/ZIB/Velka/library.json");
    // The fixture's engine outlives the browsers and wirings that the tests build in their own
    // bodies.
    DrumEngine engine;
};

TEST_F (LibraryWiringTest, PreviewAveragesChannelsAndPlaysBackwardsFromTheDecodedEnd)
{
    const auto stereo = files::writeWav (scratch.file ("stereo.wav"), { 0.5f, -0.25f }, 480);
    double rate = 0.0;
    const auto averaged = LibraryWiring::previewFrames (stereo, false, rate);
    ASSERT_EQ (averaged.size(), 480u);
    // (0.5 - 0.25) / 2 = 0.125, so the channels are averaged and not summed.
    EXPECT_NEAR (averaged[100], 0.125f, 1e-4f);

    // 45 seconds at 1 kHz rising from 0: the backwards preview starts at second 30.
    std::vector<float> ramp (45000);
    // Dividing by 65536 keeps the top of the ramp at about 0.69, below full scale. One frame is a
    // step of about 0.000015, so the tolerance of 1e-4 used below places a value to within some
    // six frames.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i) / 65536.0f;
    const auto longFile = files::writeWavChannels (scratch.file ("long.wav"), { ramp }, 1000.0);
    const auto backwards = LibraryWiring::previewFrames (longFile, true, rate);
    // Only the first 30 seconds are decoded: 30 x 1000 = 30000 frames. Played backwards, the first
    // frame is therefore ramp[29999] and not the end of the file at 44999, and the last one is the
    // start of the ramp.
    ASSERT_EQ (backwards.size(), 30000u);
    EXPECT_NEAR (backwards.front(), ramp[29999], 1e-4f);
    EXPECT_NEAR (backwards.back(), 0.0f, 1e-4f);
    EXPECT_DOUBLE_EQ (rate, 1000.0);

    zib::ui::SampleLibrary library;
    // Declared after the library it works on, so it is destroyed before it. The other tests keep
    // the same order.
    LibraryWiring wiring (engine, library, prefsFile);
    wiring.preview (longFile, true);
    ASSERT_TRUE (previewDecoded (library));
    // A progress of 0 or more means that a preview is playing; a negative one means that none is.
    EXPECT_GE (engine.previewProgress(), 0.0f);
    EXPECT_TRUE (library.previewNotice().isEmpty());
    const auto text = scratch.file ("notes.wav");
    // The name ends in .wav but the content is text, so the refusal has to come from the decoding
    // and not from the extension.
    text.replaceWithText ("no audio");
    wiring.preview (text, false);
    ASSERT_TRUE (previewDecoded (library));
    EXPECT_EQ (library.previewNotice(), "notes.wav not loaded: not a sound file");
}

// A long file (the decode cap of frames, sparse on disk) decodes on the
// browser's worker: asking for its preview returns at once, a newer preview
// asked for meanwhile is the one that ends up playing or refused, and the
// browser can go while it decodes.
TEST_F (LibraryWiringTest, APreviewDecodesOffTheMessageThreadAndTheNewestWins)
{
    const auto big = files::writeSparseWav (scratch.file ("big.wav"), zib::ui::SampleLibrary::kMaxDecodeFrames, 768000);
    ASSERT_TRUE (big.existsAsFile());
    const auto text = scratch.file ("notes.wav");
    text.replaceWithText ("no audio");

    {
        zib::ui::SampleLibrary library;
        LibraryWiring wiring (engine, library, prefsFile);
        wiring.preview (big, false);
        EXPECT_TRUE (library.isPreviewDecoding()) << "decoded before the call returned";
        wiring.preview (text, false);
        ASSERT_TRUE (previewDecoded (library));
        // The newer request is already settled here. The extra time gives a late result of the
        // older file the chance to arrive, so that the checks below would catch it.
        zib::test::pumpMessages (50);
        EXPECT_EQ (library.previewNotice(), "notes.wav not loaded: not a sound file");
        audioBlock(); // confirms the stop
        EXPECT_LT (engine.previewProgress(), 0.0f) << "the older, long preview played";

        // The same file plays when nothing replaces it, which shows that it was silent above
        // because of the newer request and not because it cannot be decoded.
        wiring.preview (big, true);
        ASSERT_TRUE (previewDecoded (library));
        EXPECT_GE (engine.previewProgress(), 0.0f);

        wiring.preview (big, false); // still decoding when both go
    }
    // The wiring and the library are gone by now. A message still on its way from the worker would
    // be delivered here, while the test is running.
    zib::test::pumpMessages (50);
}

TEST_F (LibraryWiringTest, PreferencesWrittenByOneBrowserComeBackInTheNext)
{
    const auto sounds = scratch.file ("Sounds");
    const auto kicks = sounds.getChildFile ("Kicks");
    kicks.createDirectory();
    {
        zib::ui::SampleLibrary library;
        LibraryWiring wiring (engine, library, prefsFile);
        // The hooks are in place before the library's callbacks are called by hand below; calling
        // an empty std::function would throw.
        wiring.hook ({}, {});
        wiring.loadLibraryPrefs();
        EXPECT_TRUE (library.autoPlay()) << "no file: automatic preview on";
        EXPECT_FLOAT_EQ (library.previewVolumeDb(), -6.0f);

        wiring.setLibraryFolder (sounds, scratch.file ("Workspace"));
        EXPECT_EQ (library.rootFolder(), sounds);
        // Choosing a folder writes the file at once, and without the openFolder key as long as
        // none was opened.
        EXPECT_FALSE (prefsFile.loadFileAsString().contains ("openFolder"));
        library.onFolderOpened (kicks);
        library.setFavorites ({ "/b.wav", "/a.wav" });
        // The library is given its new value first, because the callback passes on what the
        // library now holds. The volume below goes the same way.
        library.onFavoritesChanged (library.favorites());
        // Below the range on purpose: the next browser comes up with -60.
        library.setPreviewVolumeDb (-80.0f);
        library.onPreviewVolume (library.previewVolumeDb());
        library.autoPlayToggle().triggerClick();
        // triggerClick() only posts the click, so the messages must run before the toggle changes
        // and the change is saved.
        zib::test::pumpMessages (50);
        EXPECT_FALSE (library.autoPlay());
    }
    // Read after the first browser and its wiring are gone, so the second one below has nothing
    // but the file to go by.
    const auto saved = prefsFile.loadFileAsString();
    EXPECT_TRUE (saved.contains ("openFolder"));

    zib::ui::SampleLibrary library;
    LibraryWiring wiring (engine, library, prefsFile);
    wiring.hook ({}, {});
    wiring.loadLibraryPrefs();
    EXPECT_EQ (library.favorites(), (juce::StringArray { "/b.wav", "/a.wav" }));
    EXPECT_FALSE (library.autoPlay());
    EXPECT_FLOAT_EQ (library.previewVolumeDb(), -60.0f);
    EXPECT_EQ (wiring.libraryFolder(), sounds.getFullPathName());
    EXPECT_EQ (wiring.libraryOpenFolder(), kicks.getFullPathName());

    // loadLibraryPrefs() brings back the remembered paths, and this call then settles the root
    // from them, with the workspace as the fallback.
    wiring.syncLibraryRoot (scratch.file ("Workspace"));
    EXPECT_EQ (library.rootFolder(), sounds) << "the chosen folder wins over the workspace";
    library.setBounds (0, 0, 900, 560);
    velka::test::renderToTestOutput (library, "window/library_prefs_restored");
}

TEST_F (LibraryWiringTest, AMissingLibraryFolderFallsBackToTheWorkspace)
{
    const auto workspace = scratch.file ("Workspace");
    workspace.createDirectory();
    LibraryPrefs prefs;
    prefs.folder = scratch.file ("Gone").getFullPathName();
    prefs.openFolder = scratch.file ("Elsewhere").getFullPathName();
    // This folder does exist, unlike "Gone", so its place outside the root is the only thing that
    // can keep it from being opened.
    scratch.file ("Elsewhere").createDirectory();
    ASSERT_TRUE (prefs.save (prefsFile));

    zib::ui::SampleLibrary library;
    LibraryWiring wiring (engine, library, prefsFile);
    wiring.loadLibraryPrefs();
    wiring.syncLibraryRoot (workspace);
    EXPECT_EQ (library.rootFolder(), workspace);
    EXPECT_NE (library.openFolderPath(), scratch.file ("Elsewhere")) << "outside the root: not opened";
}

TEST_F (LibraryWiringTest, ChoosingTheCurrentRootStillWritesTheFile)
{
    const auto workspace = scratch.file ("Workspace");
    workspace.createDirectory();
    zib::ui::SampleLibrary library;
    LibraryWiring wiring (engine, library, prefsFile);
    // The root becomes the workspace as a fallback here, without anyone having chosen it.
    wiring.syncLibraryRoot (workspace);
    ASSERT_EQ (library.rootFolder(), workspace);
    // The root does not change, but the choice is new and has to be remembered. Returning early
    // because the folder is already shown would lose it.
    wiring.setLibraryFolder (workspace, workspace);
    EXPECT_TRUE (prefsFile.existsAsFile());
    EXPECT_EQ (library.rootFolder(), workspace);
}
} // namespace
