// The kit chooser through the window's Undo and Redo over a workspace of many
// kits: each step names the kit the pads hold from the kits as read when
// listed, reading no file, and follows a kit edited on disk meanwhile.

#include "window/WindowDocuments.h"

#include "DocumentTestKit.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using velka::test::TestPads;
using zib::velka::WindowDocuments;

namespace
{
constexpr int kKits = 100;
constexpr int kHeldKit = 50;

// The window's documents over real pads, a workspace of two sounds and many
// kits: one (Kit 050) has pad 1 take "a.wav", the others sounds never loaded.
struct KitWorkspace
{
    velka::test::TemporaryHome home;
    TestPads pads { home.workspace() };
    juce::Component window;
    juce::ComboBox kitChooser, ringChooser;
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };
    WindowDocuments docs { pads.model, pads.engine, pads.bench, pads,
                           { window, kitChooser, ringChooser, undoButton, redoButton },
                           { [this] { return pads.workspace; }, {}, {}, {}, {} } };
    int reads = 0;

    KitWorkspace()
    {
        window.setBounds (0, 0, 320, 60);
        window.addAndMakeVisible (kitChooser);
        kitChooser.setBounds (10, 10, 300, 40);
        docs.setDialogs (std::make_unique<velka::test::ScriptedDialogs>());
        docs.undo.mouseButtonHeld = [] { return false; };
        docs.kits.readKit = [this] (const juce::File& file)
        {
            ++reads;
            return zib::velka::saved_files::parseSavedJson (file);
        };
        for (int n = 0; n < kKits; ++n)
            writeKit (n, n == kHeldKit ? "a.wav" : "never " + juce::String (n) + ".wav");
    }

    juce::File kitFile (int n) const { return home.workspace().getChildFile ("Kit " + juce::String (n).paddedLeft ('0', 3) + ".zkit"); }
    juce::File sound (const char* name) const { return home.workspace().getChildFile (name); }

    bool writeKit (int n, const juce::String& firstPadSample)
    {
        return zib::velka::saved_files::writeText (kitFile (n), R"({"pads": [{"file": ")" + firstPadSample + R"("}]})");
    }
};
} // namespace

TEST (KitChooserUndo, UndoAndRedoOverManyKitsReadNoKitAndFollowAKitEditedOnDisk)
{
    KitWorkspace w;
    ASSERT_TRUE (velka::test::writeSine (w.sound ("a.wav"), 2400, 180.0));
    ASSERT_TRUE (velka::test::writeSine (w.sound ("b.wav"), 2400, 360.0));
    ASSERT_TRUE (w.pads.loadWavIntoPad (0, w.sound ("a.wav")));
    w.docs.workspaceScanned();
    ASSERT_EQ (w.reads, kKits) << "the scan reads each kit once";
    w.docs.undo.reset (false);

    // A sound dropped on the first pad: the pads hold no kit any more.
    w.docs.undo.beginOperation();
    ASSERT_TRUE (w.pads.loadWavIntoPad (0, w.sound ("b.wav")));
    w.docs.undo.recordOperation ("Drop Sample");
    ASSERT_TRUE (w.docs.undo.canUndo());

    struct Step
    {
        const char* what;
        void (zib::velka::UndoHistory::*act)();
        const char* heldSample;
        const char* shown;
    };
    const Step steps[] = {
        { "undo: back to the kit's sample", &zib::velka::UndoHistory::undo, "a.wav", "Kit 050" },
        { "redo: the dropped sound, no kit held", &zib::velka::UndoHistory::redo, "b.wav", "" },
        { "undo again", &zib::velka::UndoHistory::undo, "a.wav", "Kit 050" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        (w.docs.undo.*step.act)();
        EXPECT_EQ (w.pads.bench.pads.files[0], w.sound (step.heldSample));
        EXPECT_EQ (w.kitChooser.getText(), step.shown);
        EXPECT_EQ (w.reads, kKits) << "no kit file is read for an undo step";
    }
    {
        velka::test::ScopedTestTheme theme;
        velka::test::renderToTestOutput (w.window, "window/kit_chooser_after_undo");
    }

    // The kit edited on disk now names the dropped sound (a later time too,
    // so a file system with whole-second times tells it apart).
    ASSERT_TRUE (w.writeKit (kHeldKit, "b.wav"));
    const std::filesystem::path path = w.kitFile (kHeldKit).getFullPathName().toStdString();
    std::filesystem::last_write_time (path, std::filesystem::last_write_time (path) + std::chrono::seconds (2));

    w.docs.undo.redo();
    EXPECT_EQ (w.kitChooser.getText(), "Kit 050") << "the edited kit holds the dropped sound";
    EXPECT_EQ (w.reads, kKits + 1) << "the edited kit alone is read again";
    w.docs.undo.undo();
    EXPECT_EQ (w.kitChooser.getText(), "");
    EXPECT_EQ (w.reads, kKits + 1);
}
