// Every pad that did not take its sample is named to the user with the
// sample and the reason, on every way the window loads many pads: a kit
// through its card, a project, an undo step, Random Fill, a rescan, and a
// state the host restored while the window was open. The words never nest
// brackets, whatever the reason says.

#include "DocumentTestKit.h"
#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "services/SamplePackTestSupport.h"
#include "support/HostileSamples.h"
#include "ui/theme/JuceDialogs.h"
#include "window/ProjectFiles.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using zib::test::window::padsNaming;
using zib::velka::DrumWindow;
using zib::velka::KitLoadReport;
namespace sf = zib::velka::saved_files;
namespace files = zib::test::window;

// A reason with brackets of its own.
constexpr const char* kBracketedReason = "a damaged FLAC stream (a frame fails its checksum)";

// Whether the text's brackets ever nest.
bool bracketsNest (const juce::String& text)
{
    // The depth goes up at "(" and down at ")". "a (b) (c)" never gets beyond 1, while "a (b (c))"
    // reaches 2 and counts as nested.
    int depth = 0;
    for (auto c : text)
    {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth > 1)
            return true;
    }
    return false;
}

TEST (LoadReportWords, EachPadOnALineOfItsOwnInPadOrderWithItsReason)
{
    struct Case
    {
        const char* name;
        // Each case fills a fresh report, so a case that does not set refusedPads also checks the
        // wording for the default, pads left without a sample.
        std::function<void (KitLoadReport&)> fill;
        juce::String expected;
    };
    // The report counts pads from 0 and the words count from 1, so index 15 reads "Pad 16". A
    // sample added without a reason is described as "could not be loaded".
    const Case cases[] = {
        { "a document's missing and unreadable samples",
          [] (KitLoadReport& r) {
              // Pad index 4 is added before index 1, and to a different list, yet the text names
              // Pad 2 first: the two lists are merged in pad order.
              r.unloadedSamples.add (4, "Long/drone.wav", "longer than 10 minutes");
              r.missingSamples.add (1, "Drums/kick.wav");
          },
          "These pads were left without a sample:\n"
          "Pad 2: Drums/kick.wav - not found\n"
          "Pad 5: Long/drone.wav - longer than 10 minutes" },
        { "a reason in brackets of its own", [] (KitLoadReport& r) { r.unloadedSamples.add (0, "crc.flac", kBracketedReason); },
          "These pads were left without a sample:\n"
          "Pad 1: crc.flac - a damaged FLAC stream (a frame fails its checksum)" },
        { "a reason not known", [] (KitLoadReport& r) { r.unloadedSamples.add (15, "/old/state.wav"); },
          "These pads were left without a sample:\n"
          "Pad 16: /old/state.wav - could not be loaded" },
        { "Random Fill, whose pads keep what they had",
          [] (KitLoadReport& r) {
              // Only the heading depends on this value; the lines for the pads are built in the
              // same way.
              r.refusedPads = KitLoadReport::RefusedPads::kept;
              r.unloadedSamples.add (2, "/lib/notes.wav", "not a sound file");
          },
          "These pads kept what they had; their new samples could not be loaded:\n"
          "Pad 3: /lib/notes.wav - not a sound file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KitLoadReport report;
        c.fill (report);
        const auto text = sf::loadReportMessage (report);
        EXPECT_EQ (text, c.expected);
        EXPECT_FALSE (bracketsNest (text));
    }

    // A sample the user offered to one pad.
    const auto one = sf::sampleNotLoadedMessage (juce::File ("/lib/crc.flac"), kBracketedReason, 4);
    // Unlike the indexes in a report, the number passed here is already the one shown: 4 gives
    // "Pad 4". The file is named without its folder, on a line of its own.
    EXPECT_EQ (one, "Pad 4 was left as it was. This sample could not be loaded: a damaged FLAC stream (a frame fails its checksum)\n"
                    "crc.flac");
    EXPECT_FALSE (bracketsNest (one));
}

// The fixture prepares one list of samples whose index is the pad: a good one on pad 0, a missing
// one on pad 1 and refused ones from pad 2 on. The tests load that list in several ways and expect
// the same report each time.
class LoadReportsWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pack.createDirectory().wasOk());
        ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Good Kick.wav")));
        ASSERT_TRUE (pack.getChildFile ("Notes.wav").replaceWithText ("These are not drums.\n"));
        // Every sound of the table refused with words of its own, one a pad from pad 3 on.
        juce::StringArray names { "Good Kick.wav", "Gone/snare.wav", "Notes.wav" };
        // Kept in step with names, entry by entry. The first two are empty because one sample
        // loads and the other is reported as missing, which carries no reason.
        reasons = { "", "", "not a sound file" };
        for (const auto& sample : velka::test::hostileSamples())
        {
            // Left out are table entries without an expected reason and those that do load. The
            // count stops at the number of pads, because an index in the list is also used as a
            // pad index.
            if (sample.reason == nullptr || sample.loads() || names.size() >= zib::velka::DrumEngine::kNumPads)
                continue;
            const auto file = scratch.file ("Refused/" + sample.fileName);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (sample.make (file));
            // The full path is used, so these samples are found without help from the pack folder,
            // unlike the three named relative to it.
            names.add (file.getFullPathName());
            reasons.add (sample.reason);
        }
        documentNames = names;

        // The files of the pack must exist before this, because the window loads them when it
        // starts: the tests count on the kick being on pad 0 from the beginning.
        openWindow();
        window->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        // The plain pointer is taken before the ownership moves to the documents. It is valid only
        // as long as the window keeps these dialogs.
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
        audioBlock();
        settleUndo();
    }

    // The one report of a load of documentNames: pad 2's sample not found,
    // every later pad's refused with the reason its decode gave.
    void expectDocumentReport (const char* way)
    {
        SCOPED_TRACE (way);
        // An assertion that ends the function, since front() on an empty list is undefined.
        ASSERT_EQ (dialogs->loadReports.size(), 1u);
        const auto& report = dialogs->loadReports.front();
        EXPECT_EQ (report.refusedPads, KitLoadReport::RefusedPads::emptied);
        velka::test::expectOnly (report.missingSamples, 1, "Gone/snare.wav");
        // Two of the names are not in this list: the good sample and the missing one.
        ASSERT_EQ (report.unloadedSamples.size(), documentNames.size() - 2);
        for (const auto& refused : report.unloadedSamples)
        {
            SCOPED_TRACE (refused.reference);
            // The pad in the report is the index into both lists, so a reason given to the wrong
            // pad is caught as well as a wrong name.
            EXPECT_EQ (refused.reference, documentNames[refused.pad]);
            EXPECT_EQ (refused.reason, reasons[refused.pad]);
            EXPECT_FALSE (engine().isPadLoaded (refused.pad)) << "left without a sample";
        }
        // The refusals must not cost the good sample its place: pad 0 is loaded with its full
        // length.
        velka::test::expectPadHolds (engine(), 0, velka::test::kGoodSampleFrames);
        // Emptied so that the next way of loading can be checked for exactly one report again.
        dialogs->clearReports();
    }

    // As a member it is there before SetUp makes the long sounds, and it stays until the last load
    // of the test is over.
    const velka::test::HostileLimits limits; // the table's long sounds are made for them
    juce::StringArray documentNames;
    juce::StringArray reasons;
    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (LoadReportsWindow, KitAndProjectNameEveryPadTheyCouldNotFill)
{
    const auto kit = pack.getChildFile ("Refusals.zkit");
    ASSERT_TRUE (kit.replaceWithText (padsNaming (documentNames)));
    // This puts up the backdrop with the card whose onLoad is called next, so the two lines cannot
    // change places.
    window->documents->kits.askKitLoad (kit);
    window->documents->kits.backdrop()->card.onLoad ({ true, true });
    velka::test::waitForPadLoads (*window);
    ASSERT_FALSE (dialogs->loadReports.empty());
    // A copy, because expectDocumentReport() clears the list and the alert below still needs the
    // report.
    const auto reported = dialogs->loadReports.front();
    expectDocumentReport ("a kit through its card");

    // The alert the user reads.
    auto alert =
        zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, sf::kSamplesNotLoadedTitle, sf::loadReportMessage (reported));
    alert->setLookAndFeel (&window->getLookAndFeel());
    velka::test::renderToTestOutput (*alert, "window/load_report_alert");
    // A component only borrows its look and feel, so the window's is taken off again once the
    // picture is made.
    alert->setLookAndFeel (nullptr);

    // The rescan fills the pads from the folder, so the project does not simply find the kit's
    // result in place. It also reports the text file, and that report is cleared to leave the
    // project's alone.
    velka::test::rescanAndWait (*window);
    dialogs->clearReports();
    const auto project = pack.getChildFile ("Refusals." + juce::String (zib::velka::project_files::kProjectExtension));
    ASSERT_TRUE (project.replaceWithText (padsNaming (documentNames)));
    // The scripted answer must be set before loadProject() asks for a file.
    dialogs->openAnswer = project;
    window->documents->loadProject();
    velka::test::waitForPadLoads (*window);
    expectDocumentReport ("a project");
}

TEST_F (LoadReportsWindow, AnUndoStepNamesASampleGoneSince)
{
    const auto soon = files::writeWav (pack.getChildFile ("Soon Gone.wav"), { 0.5f }, 1200);
    velka::test::dropAndWait (*window, 6, soon);
    // Has the drop recorded as a step of its own before the grid is cleared. The single undo below
    // then returns to the state in which pad 6 held the sample.
    undo().poll();
    window->clearGrid();
    // Deleted while no pad holds it any more, so the undo has to look for it on disk and cannot
    // find it.
    ASSERT_TRUE (soon.deleteFile());

    velka::test::undoAndWait (*window);
    ASSERT_EQ (dialogs->loadReports.size(), 1u);
    velka::test::expectOnly (dialogs->loadReports.front().missingSamples, 6, "Soon Gone.wav");
    EXPECT_TRUE (dialogs->loadReports.front().unloadedSamples.isEmpty());
    // One missing sample does not stop the step: the other pads still get theirs back.
    velka::test::expectPadHolds (engine(), 0, velka::test::kGoodSampleFrames); // the start-up's kick came back
    dialogs->clearReports();

    // The redo returns to the cleared state, which has no samples to look for, so there is nothing
    // to report.
    velka::test::redoAndWait (*window);
    EXPECT_TRUE (dialogs->loadReports.empty()) << "the redo names no sample";
}

TEST_F (LoadReportsWindow, RandomFillAndARescanNameThePadsTheyCouldNotFill)
{
    // The library: the kick and a text file named as a sound, drawn by sixteen pads.
    window->library.setRootFolder (pack);
    velka::test::randomFillAndWait (*window);
    ASSERT_EQ (dialogs->loadReports.size(), 1u) << "no silent refusal";
    const auto fill = dialogs->loadReports.front();
    EXPECT_EQ (fill.refusedPads, KitLoadReport::RefusedPads::kept);
    // Two sounds repeat over sixteen pads, so each is drawn by exactly eight, whatever the
    // shuffle. Which eight is left to chance, so the loop below takes the pads from the report.
    ASSERT_EQ (fill.unloadedSamples.size(), 8) << "half the pads drew the text file";
    for (const auto& refused : fill.unloadedSamples)
    {
        EXPECT_EQ (refused.reference, "Notes.wav");
        EXPECT_EQ (refused.reason, "not a sound file");
        // Before the fill only pad 0 had a file, the kick from the start-up. If pad 0 drew the
        // text file it must still show the kick, and the other refused pads must still show none.
        EXPECT_EQ (window->kitBench.pads.files[static_cast<std::size_t> (refused.pad)],
                   refused.pad == 0 ? pack.getChildFile ("Good Kick.wav") : juce::File())
            << "the pad kept what it had";
    }
    auto alert =
        zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, sf::kSamplesNotLoadedTitle, sf::loadReportMessage (fill));
    alert->setLookAndFeel (&window->getLookAndFeel());
    velka::test::renderToTestOutput (*alert, "window/random_fill_report_alert");
    alert->setLookAndFeel (nullptr);
    dialogs->clearReports();

    // The rescan lists both WAV files: the kick, then the text file on pad 2.
    velka::test::rescanAndWait (*window);
    ASSERT_EQ (dialogs->loadReports.size(), 1u);
    // Listed by name, "Good Kick.wav" goes to index 0 and "Notes.wav" to index 1, the only pad
    // refused.
    velka::test::expectOnly (dialogs->loadReports.front().unloadedSamples, 1, "Notes.wav", "not a sound file");
}

// The notices themselves: each waits until the window is on the screen (a
// load can land before the window shows: the start-up's did, refusing the
// workspace's text file), then they stand in front of it one at a time.
TEST_F (LoadReportsWindow, TheNoticesWaitForTheWindowToShow)
{
    velka::test::ScopedDisplayLock display;
    // This destroys the scripted dialogs of the fixture, so the member dialogs must not be used
    // from here on.
    window->documents->setDialogs (std::make_unique<zib::velka::NativeFileDialogs> (window.get()));
    const auto kit = pack.getChildFile ("Gone.zkit");
    ASSERT_TRUE (kit.replaceWithText (padsNaming ({ "Good Kick.wav", "Gone/snare.wav" })));
    window->documents->kits.askKitLoad (kit);
    window->documents->kits.backdrop()->card.onLoad ({ true, true });
    velka::test::waitForPadLoads (*window);
    // Time for a notice to come up too early; without it the check below could pass just because
    // nothing had been delivered yet.
    velka::test::pump (200);
    // Looked up anew on each call, because every alert goes away once it is answered. The result
    // is null if nothing is modal or if the modal component is not an alert.
    const auto shownAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    EXPECT_EQ (shownAlert(), nullptr) << "not before the window is on the screen";

    velka::test::ScopedDesktopPeer onScreen (*window);
    // The order matters: the start-up's notice has waited longest and comes first, then the one of
    // the kit loaded above. Both concern pad 2, so the sample's name tells them apart.
    for (const auto* line : { "Pad 2: Notes.wav - not a sound file", "Pad 2: Gone/snare.wav - not found" })
    {
        SCOPED_TRACE (line);
        ASSERT_TRUE (velka::test::pumpUntil ([&] { return shownAlert() != nullptr; }));
        EXPECT_EQ (shownAlert()->getName(), sf::kSamplesNotLoadedTitle);
        const auto message = velka::test::pack::messageOf (*shownAlert());
        EXPECT_TRUE (message.contains (line)) << message;
        // Answers the alert as a user would; the next notice comes only after that. The messages
        // must run for the dismissal to finish.
        shownAlert()->exitModalState (0);
        velka::test::pump (50);
    }
    // Waits long enough for a third notice or a repeated one to show itself.
    velka::test::pump (300);
    EXPECT_EQ (shownAlert(), nullptr);
}

TEST_F (LoadReportsWindow, AHostRestoreNamesWhatItsSamplesMet)
{
    // The report is made up here. The state handed over with it is the window's own and has
    // neither of these samples, so the words shown can only come from the report passed in.
    KitLoadReport met;
    met.missingSamples.add (3, "Kits/gone.wav");
    met.unloadedSamples.add (9, "Long/drone.flac", "longer than 10 minutes");
    window->takeHostState (window->documents->buildState(), met);
    ASSERT_EQ (dialogs->loadReports.size(), 1u);
    const auto& shown = dialogs->loadReports.front();
    EXPECT_EQ (sf::loadReportMessage (shown), "These pads were left without a sample:\n"
                                              "Pad 4: Kits/gone.wav - not found\n"
                                              "Pad 10: Long/drone.flac - longer than 10 minutes");
    dialogs->clearReports();

    // The same kind of state with an empty report: no notice is raised just because a restore took
    // place.
    window->takeHostState (window->documents->buildState(), {});
    EXPECT_TRUE (dialogs->loadReports.empty()) << "a restore that met nothing says nothing";
}
} // namespace
