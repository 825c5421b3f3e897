// The window's workspace on a real window with its own HOME and TMPDIR: the
// start-up rescan onto the pads in the pack's order, the default kit, the
// listing alone for an instance that holds a state, the sample-pack offer
// posted once, and a pack installed from it becoming the workspace.

#include "DocumentTestKit.h"
#include "PadLoadWaits.h"
#include "WindowTestBridge.h"

#include "dsp/engine/DrumEngine.h"
#include "services/SamplePackSession.h"
#include "services/SamplePackTestSupport.h"
#include "support/HostileJson.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace
{
using zib::velka::DrumWindow;
using zib::velka::SamplePackSession;
using velka::test::FakeDrumUiHost;
using velka::test::pack::makeZip;
using velka::test::pack::messageOf;
using velka::test::pack::PackServer;
using velka::test::pack::setVariable;
using velka::test::pack::shownAlert;
using velka::test::pack::ZipEntry;

// A short decaying tone as audio file bytes, 48 kHz mono 16-bit.
juce::MemoryBlock toneBytes (double hz, bool aiff = false)
{
    juce::MemoryBlock bytes;
    // A raw pointer, because the writer takes the stream over only when it is created; on failure
    // it is still ours and is deleted below.
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aif;
    // The cast gives both branches the type of a base class reference, since the two formats have
    // no other type in common.
    juce::AudioFormat& format = aiff ? static_cast<juce::AudioFormat&> (aif) : wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return bytes;
    }
    // 4800 frames at 48 kHz last a tenth of a second, which keeps the many decodes in these tests
    // short.
    juce::AudioBuffer<float> buffer (1, 4800);
    // The level falls by a factor of e every 900 samples, so at the end it is about 0.5 * exp
    // (-5.33), or 0.002, and the tone stops without a noticeable cut.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::exp (-static_cast<float> (i) / 900.0f)
                                    * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0)));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // Destroying the writer completes the file and destroys the stream, which trims the block to
    // the bytes written. Both must happen before the block is returned.
    writer.reset();
    return bytes;
}

// One name for each of the 16 pads, in the order in which the rescan is expected to place them.
// The last two are left out of the first case below, so its first 14 files are already in the
// expected order.
const std::vector<const char*> kKitNames { "808 Kick",      "Trap Snare",       "Trap Clap",        "HiHat Tight 1",
                                           "HiHat Real Open 1", "Snare Dirty Stick", "Bit Snare",     "Floor Tom",
                                           "High Tom",      "Dirty Kick",       "Glass Wood Block", "Tambourine Close",
                                           "HiHat Clean 1", "Warm Cowbell",     "Brushes",          "Hard Flam" };

// A test first puts its files into the workspace and then calls open(), because the window scans
// the folder as it starts. The bridge, and the engine in it, live as long as the test, so they
// outlast a window that is closed and opened again.
class WorkspaceWindowTest : public velka::test::pack::PackSandbox
{
protected:
    void SetUp() override
    {
        // The base class comes first: the workspace is a folder inside the sandbox that it sets
        // up.
        PackSandbox::SetUp();
        velka::test::lookAndFeel();
        workspace = sandbox.getChildFile ("pack");
        workspace.createDirectory();
        // Set before a window is built, so that the start-up rescan finds this folder.
        setVariable ("VELKA_PACK_DIR", workspace.getFullPathName());
    }

    void TearDown() override
    {
        // Left to its member's destructor, the window would still be alive while
        // PackSandbox::TearDown runs.
        window.reset();
        PackSandbox::TearDown();
    }

    // The extension picks the format, so ".aiff" files hold real AIFF data. Missing parent folders
    // are created, so a path such as "Sub/Hard Flam.wav" works.
    juce::File addSound (const juce::String& path, double hz = 220.0)
    {
        const auto file = workspace.getChildFile (path);
        file.getParentDirectory().createDirectory();
        const auto bytes = toneBytes (hz, path.endsWithIgnoreCase (".aiff"));
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // The start-up rescan's sounds decode off the message thread: what it
    // reports goes to the scripted dialogs, and opening waits until it landed.
    DrumWindow& open()
    {
        // The new window is built before the assignment destroys an old one, so a test that opens
        // twice resets the window first to keep two from sharing the bridge.
        window = std::make_unique<DrumWindow> (bridge);
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        // The pointer is taken before ownership moves to the window's documents, and it is valid
        // only as long as they keep these dialogs.
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
        // The order matters: the loads have to land before the audio block that takes their
        // commands out of the ring.
        velka::test::waitForPadLoads (*window);
        drain();
        return *window;
    }

    // One block of the audio side, which alone empties the engine's command ring.
    void drain() { velka::test::runAudioBlock (*bridge.engine()); }

    // Each pad's sample as its path below the workspace ("" for an empty pad),
    // checked against the engine, the grid and the host's reference.
    juce::StringArray padNames()
    {
        juce::StringArray names;
        for (int pad = 0; pad < 16; ++pad)
        {
            const auto& file = window->kitBench.pads.files[static_cast<size_t> (pad)];
            // An empty file means an empty pad and is tested first, so that no relative path is
            // worked out for it.
            const auto name = file == juce::File() ? juce::String() : file.getRelativePathFrom (workspace);
            // These are EXPECTs with the pad number attached, so one wrong pad does not hide the
            // others.
            EXPECT_EQ (bridge.engine()->isPadLoaded (pad), name.isNotEmpty()) << pad;
            EXPECT_EQ (window->padGrid.padState (pad).loaded, name.isNotEmpty()) << pad;
            EXPECT_EQ (bridge.padSampleName (pad), name) << pad;
            names.add (name);
        }
        return names;
    }

    juce::File workspace;
    FakeDrumUiHost bridge;
    // Declared after the bridge and so destroyed before it.
    std::unique_ptr<DrumWindow> window;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (WorkspaceWindowTest, FreshWindowLoadsThePackInItsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> files;    // below the workspace
        std::vector<juce::String> expected; // the sounds in pad order
    };
    // Built from the table without its last two names. "Hard Flam" comes back below, in a
    // sub-folder, where it must not count as a kit name.
    std::vector<juce::String> twenty;
    for (const auto* kitName : kKitNames)
        if (juce::String (kitName) != "Brushes" && juce::String (kitName) != "Hard Flam")
            twenty.push_back (juce::String (kitName) + ".wav");
    // With the 14 kit names this makes 21 files. The AIFF and the "._" file are not listed, which
    // leaves 19 sounds for 16 pads.
    for (const auto* more : { "Sub/Hard Flam.wav", "Snare 2.wav", "Tom 3.aiff", "aaa.wav", "kick2.wav", "zzz.wav", "._808 Kick.wav" })
        twenty.push_back (more);
    std::vector<juce::String> twentyOrder (twenty.begin(), twenty.begin() + 14);
    // Only WAV files are listed: the AIFF stays off the pads.
    for (const auto* more : { "Sub/Hard Flam.wav", "Snare 2.wav", "aaa.wav", "kick2.wav", "zzz.wav" })
        twentyOrder.push_back (more);

    const Case cases[] = {
        // Kit names first in table order (a sub-folder's does not count), the rest by name, upper case first.
        { "twenty", twenty, twentyOrder },
        { "five",
          { "Brushes.wav", "808 Kick.wav", "aaa.wav", "Sub/Trap Snare.wav", "kick2.wav", "._808 Kick.wav" },
          { "808 Kick.wav", "Brushes.wav", "Sub/Trap Snare.wav", "aaa.wav", "kick2.wav" } },
        // No kit names: the first "kick" goes first, unless it already is.
        { "kick first", { "Zed.wav", "kick.wav", "Alpha.wav" }, { "kick.wav", "Alpha.wav", "Zed.wav" } },
        { "kick already first", { "Snare.wav", "BigKick.wav", "kick2.wav" }, { "BigKick.wav", "Snare.wav", "kick2.wav" } },
    };
    // This file lies outside the workspace, so no rescan can find it; it reaches a pad only when
    // it is loaded by hand.
    const auto elsewhere = sandbox.getChildFile ("elsewhere/loop.wav");
    elsewhere.getParentDirectory().createDirectory();
    const auto loop = toneBytes (110.0);
    elsewhere.replaceWithData (loop.getData(), loop.getSize());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty folder, but on the same bridge. After "twenty" has filled
        // all 16 pads, the start-up of "five" therefore also has to empty the 11 pads it has no
        // sound for.
        workspace.deleteRecursively();
        workspace.createDirectory();
        for (size_t i = 0; i < c.files.size(); ++i)
            addSound (c.files[i], 200.0 + 20.0 * static_cast<double> (i));

        open();
        juce::StringArray expectedPads;
        // The first 16 expected sounds fill the pads in order, and the pads after the last sound
        // are expected to be empty.
        for (int pad = 0; pad < 16; ++pad)
            expectedPads.add (pad < static_cast<int> (c.expected.size()) ? c.expected[static_cast<size_t> (pad)] : juce::String());
        juce::StringArray listed;
        for (const auto& file : window->workspaceSounds)
            listed.add (file.getRelativePathFrom (workspace));
        // The whole list is compared, including sounds past the 16th that get no pad. Joining it
        // into one string makes a failure print both orders in full.
        EXPECT_EQ (listed.joinIntoString (" | "), juce::StringArray (c.expected.data(), static_cast<int> (c.expected.size())).joinIntoString (" | "));
        EXPECT_EQ (padNames().joinIntoString (" | "), expectedPads.joinIntoString (" | "));
        EXPECT_EQ (window->workspacePathLabel.getText(), workspace.getFullPathName());
        EXPECT_EQ (window->library.rootFolder(), workspace);
        EXPECT_FALSE (window->undoButton.isEnabled()) << "the start-up is the base of undo";
        if (juce::String (c.name) == "five")
            velka::test::renderToTestOutput (*window, "window/workspace_five_sounds");

        // The rescan key's run replaces the pads wholesale, a sample from elsewhere included.
        window->loadSampleOntoPad (15, elsewhere);
        velka::test::waitForPadLoads (*window);
        // Pad 15 is empty in the smaller cases and holds "Snare 2.wav" in "twenty"; the rescan has
        // to bring back either state.
        ASSERT_TRUE (bridge.engine()->isPadLoaded (15));
        drain();
        velka::test::rescanAndWait (*window);
        drain();
        EXPECT_EQ (padNames().joinIntoString (" | "), expectedPads.joinIntoString (" | "));
        // Closed here, so that the next case does not delete the folder under an open window.
        window.reset();
    }
}

TEST_F (WorkspaceWindowTest, DefaultKitIsAppliedOnEveryRescanAndChosen)
{
    addSound ("808 Kick.wav", 60.0);
    addSound ("Trap Snare.wav", 300.0);
    addSound ("Brushes.wav", 900.0);
    // A second kit that sorts before the default one: choosing simply the first kit would put
    // Brushes on pad 0 at 0.9 and fail the checks below.
    workspace.getChildFile ("Alpha.zkit").replaceWithText (R"({"pads": [{"file": "Brushes.wav", "gain": 0.9}]})");
    // Its cells swap the first two pads of the rescan's order.
    workspace.getChildFile ("Roduvod Ozuvur.zkit")
        .replaceWithText (R"({"centrePad": 2, "ringPadMasks": [3, 0, 0, 4], "pads": [)"
                          R"({"file": "Trap Snare.wav", "gain": 0.25, "semitones": 3}, {"file": "808 Kick.wav", "gain": 0.75}]})");

    open();
    auto& engine = *bridge.engine();
    // The combo's ids count from 1 in name order, so Alpha is 1 and the default kit is 2.
    EXPECT_EQ (window->kitCombo.getNumItems(), 2);
    EXPECT_EQ (window->kitCombo.getSelectedId(), 2);
    EXPECT_EQ (window->documents->kits.currentKitId(), 2);
    // The rescan alone would give 808 Kick, Trap Snare, Brushes. The kit's two cells swap the
    // first two pads.
    EXPECT_EQ (bridge.padSampleName (0), "Trap Snare.wav");
    EXPECT_EQ (bridge.padSampleName (1), "808 Kick.wav");
    EXPECT_EQ (bridge.padSampleName (2), "Brushes.wav") << "a pad the kit has no cell for keeps the rescan's sound";
    EXPECT_FLOAT_EQ (engine.padConfig (0).gain, 0.25f);
    EXPECT_FLOAT_EQ (engine.padConfig (1).gain, 0.75f);
    EXPECT_EQ (window->kitBench.pads.settings[0].semitones, 3);
    // The last mask in the kit is 4, so bit 2 is set and ring 3 plays pad 2.
    EXPECT_EQ (window->kitBench.assignments.onsets[3], 4u);
    // Mask 3 sets bits 0 and 1, for pads 0 and 1. The low 16 bits, one for each pad, are what is
    // compared.
    EXPECT_EQ (bridge.model().rings[0].pads & 0xffffu, 3u) << "the kit's ring assignments reach the model";
    EXPECT_EQ (window->kitBench.assignments.centrePad, 1) << "kits count the centre pad from 1";
    EXPECT_EQ (window->padGrid.padState (0).label, "Trap Snare") << "the grid shows the kit's sounds";
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a rescan asks nothing";
    EXPECT_FALSE (window->undoButton.isEnabled());

    // Choosing the folder again (or the rescan key) restores the kit's mixer.
    engine.setPadGain (0, 0.6f);
    // The changed gain must have reached the engine before the rescan, so that the 0.25 found
    // afterwards can only come from the kit being applied again.
    drain();
    velka::test::rescanAndWait (*window);
    EXPECT_FLOAT_EQ (engine.padConfig (0).gain, 0.25f);
    EXPECT_EQ (window->kitCombo.getSelectedId(), 2);
}

TEST_F (WorkspaceWindowTest, DefaultKitNamingAMissingSampleNamesItsPad)
{
    // The rescan's order would be 808 Kick on pad 0 and Snare on pad 1. The kit replaces both: a
    // cell whose file is missing empties its pad, while a pad without any cell would keep the
    // rescan's sound.
    addSound ("808 Kick.wav");
    addSound ("Snare.wav", 300.0);
    workspace.getChildFile ("Roduvod Ozuvur.zkit")
        .replaceWithText (R"({"pads": [{"file": "Gone.wav"}, {"file": "808 Kick.wav"}]})");
    open();
    // Gives the message loop time to show a dialog, so that finding none means something.
    velka::test::pump (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a rescan asks nothing";
    EXPECT_EQ (window->kitCombo.getSelectedId(), 1);
    EXPECT_EQ (bridge.padSampleName (0), "") << "the missing sample leaves its pad empty";
    EXPECT_EQ (bridge.padSampleName (1), "808 Kick.wav");
    // Told, once the start-up's sounds are in.
    ASSERT_EQ (dialogs->loadReports.size(), 1u);
    velka::test::expectOnly (dialogs->loadReports.front().missingSamples, 0, "Gone.wav");
    // Files that are not there and files that would not load are reported in separate lists, and
    // this kit has only the first sort.
    EXPECT_TRUE (dialogs->loadReports.front().unloadedSamples.isEmpty());
}

TEST_F (WorkspaceWindowTest, DefaultKitThatIsNoObjectIsChosenButNotApplied)
{
    addSound ("808 Kick.wav");
    // A pack's kit that a recursive parser could not survive must not take
    // down every start that rescans the workspace.
    const std::pair<const char*, std::string> kits[] = {
        { "array", "[1, 2]" },
        { "arrays 100,000 deep", velka::test::nested (100000) },
        { "objects 100,000 deep", velka::test::nestedObjects (100000) },
    };
    // Each text replaces the same kit file, and the window is closed at the end of each round so
    // that the next start reads it anew.
    for (const auto& [name, text] : kits)
    {
        SCOPED_TRACE (name);
        workspace.getChildFile ("Roduvod Ozuvur.zkit").replaceWithText (juce::String (text));
        open();
        // The kit is still selected by its name, although nothing in it can be applied; the pads
        // keep what the rescan gave them.
        EXPECT_EQ (window->kitCombo.getSelectedId(), 1);
        EXPECT_EQ (bridge.padSampleName (0), "808 Kick.wav");
        // 0.5011872 is 10^(-6/20), a level of -6 dB.
        EXPECT_NEAR (bridge.engine()->padConfig (0).gain, 0.5011872f, 1e-5f) << "the level a loaded sample starts at";
        // Takes the same kit through a rescan in an open window, and not just through the
        // start-up.
        velka::test::rescanAndWait (*window);
        window.reset();
    }
}

TEST_F (WorkspaceWindowTest, HeldStateKeepsItsPadsAndOnlyLists)
{
    addSound ("808 Kick.wav");
    // If this kit were applied, pad 0 would be loaded with a gain of 0.1, which the checks below
    // would notice.
    workspace.getChildFile ("Roduvod Ozuvur.zkit").replaceWithText (R"({"pads": [{"file": "808 Kick.wav", "gain": 0.1}]})");
    // Set before the window opens, because the start-up rescan is what decides between loading the
    // pads and only listing the sounds.
    bridge.setHoldsState (true);
    // No such file exists in the workspace. The name stands for the host's held state, which the
    // window must leave alone.
    bridge.setPadSampleName (3, "Kept.wav");
    open();
    EXPECT_EQ (window->workspaceSounds.size(), 1);
    EXPECT_FALSE (bridge.engine()->isPadLoaded (0));
    EXPECT_EQ (bridge.padSampleName (3), "Kept.wav");
    EXPECT_EQ (bridge.padSampleName (0), "");
    // Listed: the choosers and the library follow the workspace, the kit is not applied.
    EXPECT_EQ (window->kitCombo.getNumItems(), 1);
    // 0 is JUCE's id for no selection: the kit is listed but not chosen.
    EXPECT_EQ (window->kitCombo.getSelectedId(), 0);
    EXPECT_EQ (window->library.rootFolder(), workspace);
    EXPECT_EQ (window->workspacePathLabel.getText(), workspace.getFullPathName());
}

// The offer goes on the shared display and takes the focus.
class WorkspacePromptTest : public WorkspaceWindowTest
{
protected:
    void TearDown() override
    {
        // The peer was made from the window, so it goes before the base class destroys the window.
        onScreen.reset();
        WorkspaceWindowTest::TearDown();
    }

    // The offer stands in front of the window: it waits until the window shows.
    DrumWindow& openOnScreen()
    {
        // Opens first and shows afterwards, so the pads have finished loading by the time the
        // offer can appear.
        open();
        onScreen = std::make_unique<velka::test::ScopedDesktopPeer> (*window);
        return *window;
    }

    velka::test::ScopedDisplayLock display;
    std::unique_ptr<velka::test::ScopedDesktopPeer> onScreen;
};

TEST_F (WorkspacePromptTest, EmptyWorkspaceIsOfferedThePackOnceFromTheMessageLoop)
{
    velka::test::ScopedTestTheme theme;
    // Opened without a peer, so the test can look at the time between the constructor and the
    // window's showing.
    open();
    EXPECT_TRUE (window->workspaceSounds.isEmpty());
    EXPECT_EQ (window->workspacePathLabel.getText(),
               "No drum pack workspace set - click Change to pick a folder containing WAV files");
    EXPECT_EQ (shownAlert(), nullptr) << "posted, not shown inside the constructor";
    // Running the message loop gives the posted offer its turn, and it must still hold back
    // because the window has no peer yet.
    velka::test::pump (300);
    EXPECT_EQ (shownAlert(), nullptr) << "not before the window is on the screen";
    onScreen = std::make_unique<velka::test::ScopedDesktopPeer> (*window);

    // An ASSERT, because the lines below use the alert's pointer without checking it again.
    ASSERT_TRUE (velka::test::pumpUntil ([] { return shownAlert() != nullptr; }));
    auto* alert = shownAlert();
    EXPECT_EQ (alert->getName(), "ZIB Mossbank 1");
    EXPECT_EQ (messageOf (*alert), "No drum samples were found. Install ZIB Mossbank 1 to:\n" + workspace.getFullPathName() + "?");
    EXPECT_EQ (velka::test::pack::buttonTexts (*alert).joinIntoString (" | "), "Install | Change Folder... | Not Now");
    velka::test::renderToTestOutput (*alert, "window/workspace_pack_prompt");

    // Ends the alert with the result that its Not Now button stands for, without a mouse click.
    alert->exitModalState (SamplePackSession::notNow);
    velka::test::pump (200);
    EXPECT_EQ (shownAlert(), nullptr) << "Not Now: nothing, and no second offer";
    EXPECT_TRUE (window->workspaceSounds.isEmpty());
    // Declining must not leave even an empty install folder in HOME.
    EXPECT_FALSE (home.getChildFile ("Music/ZIB").exists());
}

TEST_F (WorkspacePromptTest, NoOfferWithSoundsOrOnceTheWindowIsGone)
{
    addSound ("Snare.wav");
    open();
    velka::test::pump (150);
    EXPECT_EQ (shownAlert(), nullptr) << "the workspace has sounds";
    window.reset();

    // Without its one sound the workspace is empty again, so this time an offer would be due.
    workspace.getChildFile ("Snare.wav").deleteFile();
    open();
    // The loop runs after the window is destroyed, so whatever the window had posted gets its turn
    // without it and must cope with that.
    window.reset();
    velka::test::pump (150);
    EXPECT_EQ (shownAlert(), nullptr) << "the window closed before the offer's turn";
}

TEST_F (WorkspacePromptTest, ChosenFolderIsRescannedAndCancelChangesNothing)
{
    velka::test::ScopedTestTheme theme;
    addSound ("808 Kick.wav");
    open();
    // Finds the chooser as the current modal component. The cast gives null for any other dialog,
    // so the waits below do not take one for the chooser.
    auto chooserShown = [] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); };

    // New sounds arrive; cancelling the chooser does not pick them up.
    addSound ("Trap Snare.wav", 330.0);
    // The chooser is looked for while the message loop runs, as the callback need not have shown
    // it by the time it returns.
    window->changeWorkspaceButton.onClick();
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return chooserShown() != nullptr; }));
    EXPECT_EQ (chooserShown()->getName(), "Choose drum pack workspace");
    velka::test::renderToTestOutput (*chooserShown(), "window/workspace_folder_chooser");
    // A result of 0 ends the chooser as cancelled; the 1 further down accepts it.
    chooserShown()->exitModalState (0);
    velka::test::pump (100);
    EXPECT_EQ (window->workspaceFolder, workspace);
    // Two files are on the disk by now, so a list that still has one shows that nothing was
    // scanned.
    EXPECT_EQ (window->workspaceSounds.size(), 1) << "cancelled: no rescan";
    EXPECT_FALSE (bridge.engine()->isPadLoaded (1));

    // The chooser starts at the workspace; choosing it again rescans it.
    window->changeWorkspaceButton.onClick();
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return chooserShown() != nullptr; }));
    chooserShown()->exitModalState (1);
    // The list is filled before the sounds are decoded, so its size alone does not mean that the
    // pads are ready; the pad loads are waited for separately.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return window->workspaceSounds.size() == 2; }));
    velka::test::waitForPadLoads (*window);
    drain();
    EXPECT_EQ (window->workspaceFolder, workspace);
    EXPECT_EQ (bridge.padSampleName (0), "808 Kick.wav");
    EXPECT_EQ (bridge.padSampleName (1), "Trap Snare.wav");
}

TEST_F (WorkspacePromptTest, InstallFromTheOfferMakesThePackTheWorkspace)
{
    velka::test::ScopedTestTheme theme;
    // The pitch comes from the number of entries so far, 150, 190, 230 Hz and so on, so the five
    // sounds differ.
    std::vector<ZipEntry> entries;
    for (const auto* name : { "808 Kick", "Trap Snare", "Brushes", "Cymbal", "Shaker" })
        entries.emplace_back (juce::String ("ZIB Mossbank 1/") + name + ".wav", toneBytes (150.0 + 40.0 * static_cast<double> (entries.size())));
    entries.emplace_back ("ZIB Mossbank 1/Roduvod Ozuvur.zkit", R"({"pads": [{"file": "808 Kick.wav", "gain": 0.3}]})");
    // A macOS companion entry whose text is not audio. It must not be installed or counted as a
    // sound.
    entries.emplace_back ("__MACOSX/ZIB Mossbank 1/._808 Kick.wav", "resource fork");
    const auto zip = makeZip (entries);
    // The third value makes the server stop after half of the archive until release() is called,
    // which holds the download still for the progress check.
    PackServer::Reply reply { 200, zip, static_cast<int> (zip.getSize() / 2) };
    PackServer server (reply);
    // Points the download at the local test server; set before the window opens and so before an
    // install can start.
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());

    openOnScreen();
    ASSERT_TRUE (velka::test::pumpUntil ([] { return shownAlert() != nullptr; }));
    shownAlert()->exitModalState (SamplePackSession::install);

    // Half the archive has come: the progress panel shows it, modal and centred.
    ASSERT_TRUE (velka::test::pumpUntil ([this] {
        // The panel is null until the download is under way. 0.3 lies below the half that was
        // sent, which leaves room for how the progress is counted.
        auto* panel = window->samplePack.progressPanel();
        return panel != nullptr && panel->progress() > 0.3;
    }, 8000));
    auto* panel = window->samplePack.progressPanel();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), panel);
    EXPECT_EQ (panel->getName(), "Downloading ZIB Mossbank 1...");
    velka::test::renderToTestOutput (*panel, "window/workspace_pack_downloading");

    server.release();
    const auto pack = home.getChildFile ("Music/ZIB/Mossbank 1");
    // The workspace changes to the pack's folder when the install is done, so this one condition
    // covers the rest of the download and the unpacking.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return window->workspaceFolder == pack; }));
    velka::test::waitForPadLoads (*window);
    drain();
    EXPECT_EQ (shownAlert(), nullptr);
    // Seven entries were packed, and the kit and the companion file are not sounds.
    EXPECT_EQ (window->workspaceSounds.size(), 5);
    juce::StringArray names;
    for (int pad = 0; pad < 5; ++pad)
        names.add (window->kitBench.pads.files[static_cast<size_t> (pad)].getFileName());
    // 808 Kick, Trap Snare and Brushes are kit names and come in table order; Cymbal and Shaker
    // follow by name.
    EXPECT_EQ (names.joinIntoString (" | "), "808 Kick.wav | Trap Snare.wav | Brushes.wav | Cymbal.wav | Shaker.wav");
    for (int pad = 5; pad < 16; ++pad)
        EXPECT_FALSE (bridge.engine()->isPadLoaded (pad)) << pad;
    // The installed kit has one cell, so its gain of 0.3 on pad 0 shows that the rescan of the new
    // workspace also applied it.
    EXPECT_FLOAT_EQ (bridge.engine()->padConfig (0).gain, 0.3f) << "the pack's default kit";
    EXPECT_EQ (window->kitCombo.getText(), "Roduvod Ozuvur");
    EXPECT_EQ (window->workspacePathLabel.getText(), pack.getFullPathName());
    EXPECT_FALSE (pack.getChildFile ("._808 Kick.wav").exists());
    // The updater keeps its own private folder there; the pack's work leaves nothing.
    EXPECT_FALSE (filesBelow (tmp).contains ("zib-sample-pack")) << filesBelow (tmp);
    EXPECT_FALSE (filesBelow (tmp).contains ("Mossbank")) << filesBelow (tmp);
    velka::test::renderToTestOutput (*window, "window/workspace_pack_installed");
}

TEST_F (WorkspacePromptTest, FailedInstallKeepsTheWorkspaceAndSaysWhy)
{
    // With a sound in place no offer is made, so the install has to be started from the button.
    addSound ("808 Kick.wav");
    PackServer server ({ 404, juce::MemoryBlock ("gone", 4) });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    open();
    window->getPackButton.onClick();
    // Waits for the title and the start of the text together, so that another alert showing
    // earlier does not end the wait.
    ASSERT_TRUE (velka::test::pumpUntil ([] {
        auto* alert = shownAlert();
        return alert != nullptr && alert->getName() == "ZIB Mossbank 1" && messageOf (*alert).startsWith ("The sample");
    }, 10000));
    EXPECT_EQ (messageOf (*shownAlert()), "The sample pack download failed. The server answered 404.");
    // A failed download must leave the workspace and its pads as they were, with no partly made
    // pack folder behind.
    EXPECT_EQ (window->workspaceFolder, workspace);
    EXPECT_EQ (bridge.padSampleName (0), "808 Kick.wav");
    EXPECT_FALSE (home.getChildFile ("Music/ZIB/Mossbank 1").exists());
}
} // namespace
