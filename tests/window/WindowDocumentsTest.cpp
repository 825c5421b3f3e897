// The window's documents end to end, over a stand-in window (a component, the
// two choosers, the undo buttons) and real pads: a kit saved and loaded into
// a fresh window, a project round trip, bad files of every format, undo,
// missing samples and failed saves reported.

#include "window/WindowDocuments.h"

#include "DocumentTestKit.h"
#include "core/PresetDocument.h"
#include "support/HostileJson.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

using velka::test::ScriptedDialogs;
using velka::test::TestPads;
using zib::velka::WindowDocuments;

namespace
{
// Members are built in the order they are declared, so docs comes last: it is handed references to
// the pads, choosers and buttons above it, and it is destroyed before them. A member that docs
// uses must stay above it.
struct StandInWindow
{
    explicit StandInWindow (const juce::File& ws) : pads (ws)
    {
        // The model starts on the doubles configuration, which the ring chooser test later expects
        // to read as "Doubles".
        pads.model.applyConfig (zib::velka::configDoubles());
        for (int i = 0; i < 16; ++i)
            pads.pushPadParams (i);
        window.setBounds (0, 0, 1440, 932);
        auto d = std::make_unique<ScriptedDialogs>();
        // The raw pointer is taken before the move, since docs owns the dialogs afterwards. Tests
        // script answers and read reports through it, so it is usable only while docs keeps these
        // dialogs.
        dialogs = d.get();
        docs.setDialogs (std::move (d));
        // A fixed answer, so that a mouse button held on the machine running the tests cannot sway
        // the undo polls.
        docs.undo.mouseButtonHeld = [] { return false; };
        // Fills the choosers from the workspace as it is now. A file written before construction
        // is listed at once; one written later needs another call.
        docs.workspaceScanned();
    }

    TestPads pads;
    juce::Component window;
    juce::ComboBox kitChooser, ringChooser;
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };
    // Raised by the second and third callbacks given to docs. Construction may already have raised
    // them, so a test of one action compares with a count taken just before it.
    int syncs = 0, published = 0;
    ScriptedDialogs* dialogs = nullptr;
    // The workspace is read through a callback at each use, not copied here. The last two
    // callbacks stay empty.
    WindowDocuments docs { pads.model, pads.engine, pads.bench, pads,
                           { window, kitChooser, ringChooser, undoButton, redoButton },
                           { [this] { return pads.workspace; }, [this] { ++syncs; }, [this] { ++published; }, {}, {} } };
};
} // namespace

// The second window shares only the workspace folder with the first, so whatever matches at the
// end has travelled through the kit file.
TEST (WindowDocuments, AKitSavedAndLoadedIntoAFreshWindowGivesEqualPadsAndKitState)
{
    velka::test::TemporaryHome home;
    StandInWindow first (home.workspace());
    velka::test::fillDistinct (first.pads);
    // A fatal failure inside a helper returns only from the helper, so the test has to look for it
    // and stop itself.
    if (HasFatalFailure())
        return;

    // The answer has no extension; the save has to add it, as the next check for Dusty.zkit shows.
    first.dialogs->saveAnswer = home.workspace().getChildFile ("Dusty");
    first.docs.saveKit();
    ASSERT_TRUE (home.workspace().getChildFile ("Dusty.zkit").existsAsFile());
    EXPECT_EQ (first.kitChooser.getItemText (0), "Dusty") << "a save refills the chooser";

    StandInWindow fresh (home.workspace());
    ASSERT_EQ (fresh.kitChooser.getNumItems(), 1);
    // Sent synchronously, so the chooser's handler has run before the next line asks for the
    // backdrop.
    fresh.kitChooser.setSelectedItemIndex (0, juce::sendNotificationSync);
    // Choosing a kit loads nothing yet: it raises a card over the window, and the load waits for
    // the card's button.
    auto* backdrop = fresh.docs.kits.backdrop();
    ASSERT_NE (backdrop, nullptr);
    ASSERT_TRUE (backdrop->isVisible());
    backdrop->card.setOptions ({ true, true });
    velka::test::renderToTestOutput (fresh.window, "window/kit_load_over_window");
    // The position is in the card's own coordinates, taken from the button's bounds, so the click
    // follows the button if the card's layout changes.
    velka::test::click (backdrop->card, backdrop->card.loadButton().getBounds().getCentre().toFloat());

    EXPECT_FALSE (backdrop->isVisible());
    EXPECT_EQ (fresh.kitChooser.getSelectedId(), 1);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (fresh.pads.bench.pads.settings[static_cast<size_t> (i)] == first.pads.bench.pads.settings[static_cast<size_t> (i)]);
        EXPECT_EQ (fresh.pads.bench.pads.files[static_cast<size_t> (i)], first.pads.bench.pads.files[static_cast<size_t> (i)]);
    }
    EXPECT_EQ (fresh.pads.kitLine(), first.pads.kitLine());
    EXPECT_FALSE (fresh.pads.engine.getEffectsState().masterComp.enabled) << "the card never loads the master effects";
    EXPECT_EQ (fresh.dialogs->dialogCount(), 0);
}

// Two kinds of file are checked: the project, which must bring back the whole snapshot, and the
// rhythm, which must bring back the model and leave the pads as they were.
TEST (WindowDocuments, AProjectRoundTripsByteForByteAndTheRhythmLeavesTheKitAlone)
{
    velka::test::TemporaryHome home;
    StandInWindow first (home.workspace());
    velka::test::fillDistinct (first.pads);
    if (HasFatalFailure())
        return;
    // Set after the pads are filled, so that the rhythm differs from a new window's too. The tempo
    // of 133 is looked for again once the rhythm file is loaded.
    first.pads.model.bpm = 133.0;
    first.pads.model.rings[1].rotate = 2;

    first.dialogs->saveAnswer = home.workspace().getChildFile ("song");
    first.docs.saveProject();
    const auto file = home.workspace().getChildFile ("song.zdrums");
    ASSERT_TRUE (file.existsAsFile());
    // The project file is the snapshot text itself, so the snapshot can stand for the file in the
    // comparison below.
    EXPECT_EQ (file.loadFileAsString(), juce::String (first.docs.snapshotText()));

    StandInWindow fresh (home.workspace());
    fresh.dialogs->openAnswer = file;
    fresh.docs.loadProject();
    EXPECT_EQ (fresh.docs.snapshotText(), first.docs.snapshotText());
    EXPECT_GT (fresh.syncs, 0);

    // The rhythm alone: the preset text with CR LF; loading it changes the model only.
    first.dialogs->saveAnswer = home.workspace().getChildFile ("beat.zrythm");
    first.docs.saveRhythm();
    // The replacement relies on the preset text using bare LF; a CR LF already in it would become
    // CR CR LF and no longer match the file.
    auto expected = juce::String (zib::velka::savePresetText (first.pads.model)).replace ("\n", "\r\n");
    EXPECT_EQ (home.workspace().getChildFile ("beat.zrythm").loadFileAsString(), expected);

    StandInWindow other (home.workspace());
    // Taken after construction and before the load, so it holds the new window's own kit and not
    // the filled one of the first window.
    const auto kitBefore = other.pads.kitLine();
    other.dialogs->openAnswer = home.workspace().getChildFile ("beat.zrythm");
    other.docs.loadRhythm();
    EXPECT_EQ (other.pads.model.bpm, 133.0);
    EXPECT_EQ (other.pads.kitLine(), kitBefore);
}

TEST (WindowDocuments, BadFilesOfEveryFormatNeverCrashOrShowADialog)
{
    velka::test::TemporaryHome home;
    // The last body is built with its length because it begins with a zero byte: read as a C
    // string it would be empty.
    std::vector<std::string> bodies { "junk", "{\"a\": 1}{\"b\": 2}", "[1, 2]", "", std::string ("\x00\xff\x13", 3),
                                      R"({"model": 7, "rings": "x", "pads": {}, "centrePad": [], "ringPadMasks": "y", "config": 5})",
                                      R"({"ringPads": [1, 5, 0, 20]})" };
    // Nesting deep enough to overflow a recursive parser, arrays, wrong types,
    // huge numbers and cut-off documents.
    for (const auto& c : velka::test::hostileJson (R"({"pads": [{"gain": 0.5}], "ringPads": [1, 2]})"))
        bodies.push_back (c.text);
    for (const auto& c : velka::test::wrongTypes ({ "model", "pads", "rings", "centrePad", "ringPadMasks", "ringPads", "fx",
                                                    "busReverb", "busDelay", "mixer", "config", "sendPreFader" }))
        bodies.push_back (c.text);
    const char* extensions[] = { "zdrums", "zrythm", "zkit", "zrings" };

    for (const auto* ext : extensions)
        for (const auto& body : bodies)
        {
            // Names the format and the first 30 bytes of the body, enough to find the failing pair
            // among all the combinations.
            SCOPED_TRACE (testing::Message() << ext << ": " << juce::String (body.substr (0, 30)).toStdString());
            // A new window for each pair, so that nothing a body changed is carried into the next
            // comparison.
            StandInWindow w (home.workspace());
            const auto file = home.workspace().getChildFile (juce::String ("bad.") + ext);
            // Raw bytes, so the zero byte reaches the disk unchanged. JUCE deletes the file when
            // asked to write no bytes, so the empty body is really the case of a chosen file that
            // does not exist.
            ASSERT_TRUE (file.replaceWithData (body.data(), body.size()));
            const auto before = w.docs.snapshotText();
            w.dialogs->openAnswer = file;

            const juce::String e (ext);
            if (e == "zdrums")
                w.docs.loadProject();
            else if (e == "zrythm")
                w.docs.loadRhythm();
            else if (e == "zkit")
            {
                // Picking a kit leaves the load to the card, so the load is also called directly,
                // with both options on, to get the body as far as the kit reader.
                w.docs.loadKit();
                w.docs.kits.load ({ true, true });
            }
            else
                w.docs.rings.load (*w.dialogs, home.workspace());

            EXPECT_EQ (w.dialogs->dialogCount(), 0);
            const auto after = w.docs.snapshotText();
            // An object may be taken in part, so a changed snapshot is allowed for it. Anything
            // else must change nothing: "[1, 2]" is valid JSON but no object, so it is ignored in
            // all four formats. The rhythm is stricter, and none of these bodies may alter it,
            // object or not.
            const bool isObject = zib::velka::saved_files::isObject (zib::velka::saved_files::parseSavedJson (file));
            if (! isObject || e == "zrythm")
            {
                EXPECT_EQ (after, before) << "ignored";
            }
        }
}

// Engine values, bench values and a sample are each taken back through the same history, first as
// a polled step and then as a recorded operation.
TEST (WindowDocuments, UndoThroughTheWindowRestoresEngineValuesAndAClearedSample)
{
    velka::test::TemporaryHome home;
    StandInWindow w (home.workspace());
    const auto wav = home.workspace().getChildFile ("snare.wav");
    ASSERT_TRUE (velka::test::writeSine (wav, 2400, 180.0));
    ASSERT_TRUE (w.pads.loadWavIntoPad (5, wav));

    // Starts with an empty history, so both the disabled button and its dimmed look can be checked
    // before any edit.
    w.docs.undo.reset (false);
    EXPECT_FALSE (w.undoButton.isEnabled());
    EXPECT_FLOAT_EQ (w.undoButton.getAlpha(), 0.4f);
    w.pads.engine.setPadGain (5, 0.8f); // still settling: no step
    // These polls take the gain of 0.8 into the starting state without making a step. That is the
    // value the first undo below must return to.
    for (int i = 0; i < zib::velka::UndoHistory::kSettlePolls; ++i)
        w.docs.undo.poll();
    EXPECT_FALSE (w.docs.undo.canUndo());

    // Two edits before one poll make a single step, one in the engine and one on the bench. One
    // undo therefore brings the gain from 0.4 back to 0.8 and the pan from -0.5 back to 0, and one
    // redo reapplies both.
    w.pads.engine.setPadGain (5, 0.4f);
    w.pads.bench.padPans[5] = -0.5f;
    w.docs.undo.poll();
    EXPECT_TRUE (w.undoButton.isEnabled());
    EXPECT_FLOAT_EQ (w.undoButton.getAlpha(), 1.0f);

    const int publishedBefore = w.published;
    w.docs.undo.undo();
    EXPECT_FLOAT_EQ (w.pads.engine.padConfig (5).gain, 0.8f);
    EXPECT_EQ (w.pads.bench.padPans[5], 0.0f);
    EXPECT_GT (w.published, publishedBefore);
    EXPECT_TRUE (w.redoButton.isEnabled());
    w.docs.undo.redo();
    EXPECT_FLOAT_EQ (w.pads.engine.padConfig (5).gain, 0.4f);
    EXPECT_EQ (w.pads.bench.padPans[5], -0.5f);

    // The pair around the clear records it as a named step at once, without waiting for a poll to
    // notice the change.
    w.docs.undo.beginOperation();
    w.pads.clearPadSample (5);
    w.docs.undo.recordOperation ("Clear Pad");
    // Counted with the clear already recorded, so after its undo the stack must be one shorter.
    const auto steps = w.docs.undo.history.undoStack.size();
    w.docs.undo.undo();
    EXPECT_TRUE (w.pads.engine.isPadLoaded (5));
    EXPECT_EQ (w.pads.bench.pads.files[5], wav);
    // The poll sees a state that differs from the one before the undo. Were it taken for a new
    // edit, the stack would grow again and the redo would be lost.
    w.docs.undo.poll();
    EXPECT_TRUE (w.docs.undo.canRedo()) << "the restore itself is no step";
    EXPECT_EQ (w.docs.undo.history.undoStack.size(), steps - 1);
}

TEST (WindowDocuments, MissingSamplesAndFailedSavesAreReported)
{
    velka::test::TemporaryHome home;
    StandInWindow w (home.workspace());
    const auto wav = home.workspace().getChildFile ("hat.wav");
    ASSERT_TRUE (velka::test::writeSine (wav, 900, 800.0));
    ASSERT_TRUE (w.pads.loadWavIntoPad (0, wav));
    w.dialogs->saveAnswer = home.workspace().getChildFile ("set");
    w.docs.saveProject();
    // Deleted only after the save, so the project names a sample that is no longer there.
    ASSERT_TRUE (wav.deleteFile());

    StandInWindow other (home.workspace());
    other.dialogs->openAnswer = home.workspace().getChildFile ("set.zdrums");
    other.docs.loadProject();
    ASSERT_EQ (other.dialogs->missingReports.size(), 1u);
    // Joined with a bar, so a second name in the same report would show up and fail the
    // comparison.
    EXPECT_EQ (other.dialogs->missingReports[0].joinIntoString ("|"), "hat.wav");
    // The lost name is not kept on the pad: a kit saved now would carry an empty file for it.
    EXPECT_EQ (other.docs.buildKitState()["pads"][0]["file"].toString(), "");

    // A plain file where a folder is needed: nothing can be created beneath it, whatever rights
    // the test runs with.
    const auto blocker = home.workspace().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    for (auto save : { &WindowDocuments::saveProject, &WindowDocuments::saveRhythm, &WindowDocuments::saveKit })
    {
        ScriptedDialogs* d = other.dialogs;
        // Cleared for each kind of save, so that each has to report exactly one failure of its
        // own.
        d->writeFailures.clear();
        d->saveAnswer = blocker.getChildFile ("name");
        (other.docs.*save)();
        EXPECT_EQ (d->writeFailures.size(), 1);
    }
    // The list still holds the failure of the kit save, the last of the loop, and the answer still
    // points below the blocker; the rings add the second entry.
    other.docs.rings.save (*other.dialogs, home.workspace());
    EXPECT_EQ (other.dialogs->writeFailures.size(), 2);
}

namespace
{
// The configuration name a saved rhythm file carries.
juce::String savedConfig (StandInWindow& w, const juce::File& file)
{
    w.dialogs->saveAnswer = file;
    w.docs.saveRhythm();
    // The extension is replaced here, so a name passed in must hold no dot of its own. A file that
    // is absent or unreadable gives an empty string, which matches no expected configuration.
    return juce::JSON::parse (file.withFileExtension ("zrythm").loadFileAsString()).getProperty ("config", {}).toString();
}
} // namespace

TEST (WindowDocuments, UndoOfARingsPresetNamesTheRestoredRingsInTheChooser)
{
    velka::test::TemporaryHome home;
    StandInWindow w (home.workspace());
    // A file the window wrote: a configuration's name over rings of the user's own.
    ASSERT_TRUE (home.workspace().getChildFile ("Mine.zrings").replaceWithText (
        R"({"config": "prime", "anchor": 2, "rings": [{"n": 5, "k": 2}]})"));
    // The file was written after the window was built, so the chooser lists it only after this
    // second scan.
    w.docs.workspaceScanned();
    ASSERT_EQ (w.ringChooser.getText(), "Doubles");
    w.docs.undo.reset (false);
    for (int i = 0; i < zib::velka::UndoHistory::kSettlePolls; ++i)
        w.docs.undo.poll();

    // The name shown and the model's configuration are kept apart because they can differ: the
    // file's rings show as "Mine" while their configuration is "prime".
    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* shown;  // the chooser after the step
        const char* config; // the model's configuration, as a saved rhythm says it
    };
    // The steps share one window and each starts where the last ended: Doubles, Triple, back to
    // Doubles, Triple again, Mine, back to Triple. Reordering them changes what each undo and redo
    // reaches.
    const Step steps[] = {
        { "next preset", [&] { w.docs.rings.step (+1); }, "Triple", "triple" },
        { "undo", [&] { w.docs.undo.undo(); }, "Doubles", "doubles" },
        { "redo", [&] { w.docs.undo.redo(); }, "Triple", "triple" },
        { "a preset file", [&] { w.ringChooser.setSelectedId (6, juce::sendNotificationSync); }, "Mine", "prime" },
        { "undo to Triple", [&] { w.docs.undo.undo(); }, "Triple", "triple" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        // Records an edit as a step before the next action, and must add nothing after an undo or
        // redo, or the following redo would have nothing to bring back.
        w.docs.undo.poll();
        EXPECT_EQ (w.ringChooser.getText(), step.shown);
        EXPECT_EQ (savedConfig (w, home.workspace().getChildFile (juce::String ("after ") + step.what)), step.config);
    }

    // Redo brings the file's rings back: the file is named again.
    w.docs.undo.redo();
    EXPECT_EQ (w.ringChooser.getText(), "Mine");

    // A step that leaves the rings alone leaves what the chooser shows.
    w.pads.bench.padPans[5] = -0.5f;
    w.docs.undo.poll();
    // Without a notification no rings are loaded, so the text and the rings now disagree on
    // purpose. An undo that worked out the name afresh would put "Mine" back; the pan step must
    // not touch it.
    w.ringChooser.setSelectedId (5, juce::dontSendNotification); // shows "All Primes" over the file's rings
    w.docs.undo.undo();
    EXPECT_EQ (w.pads.bench.padPans[5], 0.0f);
    EXPECT_EQ (w.ringChooser.getText(), "All Primes");
}

TEST (WindowDocuments, TheKitChooserNamesTheKitJustSaved)
{
    velka::test::TemporaryHome home;
    StandInWindow w (home.workspace());
    ASSERT_TRUE (home.workspace().getChildFile ("Alpha.zkit").replaceWithText ("{}"));
    w.docs.workspaceScanned();
    // A scan lists the kits but selects none.
    ASSERT_EQ (w.kitChooser.getText(), "");

    w.dialogs->saveAnswer = home.workspace().getChildFile ("Dusty");
    w.docs.saveKit();
    EXPECT_EQ (w.kitChooser.getText(), "Dusty");
    // Ids count from 1 in list order: Alpha is 1 and Dusty 2.
    EXPECT_EQ (w.docs.kits.currentKitId(), 2);
    EXPECT_EQ (w.docs.kits.backdrop(), nullptr) << "naming it asks nothing";

    // Saved outside the workspace: not in the list, nothing named.
    const auto elsewhere = home.workspace().getSiblingFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    w.dialogs->saveAnswer = elsewhere.getChildFile ("Away");
    w.docs.saveKit();
    EXPECT_TRUE (elsewhere.getChildFile ("Away.zkit").existsAsFile());
    // The name of the kit saved before must go as well: "Dusty" left standing would claim the
    // wrong kit.
    EXPECT_EQ (w.kitChooser.getText(), "");

    // A failed write names nothing either.
    const auto blocker = home.workspace().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    w.dialogs->saveAnswer = blocker.getChildFile ("name");
    w.docs.saveKit();
    EXPECT_EQ (w.kitChooser.getText(), "");
}
