// The ring-preset chooser: built-ins and files chosen, stepping across the
// two, Save through the dialogs refreshing the list, Load from any file.

#include "window/RingPresetChooser.h"

#include "DocumentTestKit.h"

#include <gtest/gtest.h>

#include <cstring>

using zib::velka::Model;
using zib::velka::RingPresetChooser;

namespace
{
// The chooser and the model are declared before the RingPresetChooser that works on them, so they
// outlive it when the members are destroyed in reverse order.
struct Fixture
{
    velka::test::TemporaryHome home;
    Model model;
    juce::ComboBox chooser;
    std::unique_ptr<RingPresetChooser> presets;
    int changes = 0;

    Fixture()
    {
        model.applyConfig (zib::velka::configDoubles());
        presets = std::make_unique<RingPresetChooser> (chooser, model);
        presets->onModelChanged = [this] { ++changes; };
        // With this hook a selection made with sendNotificationSync is applied before
        // setSelectedId returns. One made with dontSendNotification moves only the box.
        chooser.onChange = [this] { presets->chooserChanged(); };
        writePreset ("Seven", R"({"config": "prime", "anchor": 2, "rings": [{"n": 7, "k": 3}]})");
        // Valid JSON but an array, so it is listed like any preset and then cannot be applied.
        writePreset ("broken", "[1]");
        // Comes after both files are written, since the list is read from the folder here.
        // Capitals sort first, which gives Seven id 6 and broken id 7.
        presets->refresh (home.workspace());
    }

    void writePreset (const juce::String& name, const char* text)
    {
        home.workspace().getChildFile (name + ".zrings").replaceWithText (text);
    }
};
} // namespace

TEST (RingPresetChooser, AtConstructionOnlyTheBuiltInsShowDoublesSelected)
{
    Model m;
    m.applyConfig (zib::velka::configDoubles());
    juce::ComboBox box;
    RingPresetChooser presets (box, m);
    // No refresh has run, so no folder has been listed yet.
    EXPECT_EQ (box.getNumItems(), 5);
    EXPECT_EQ (box.getSelectedId(), 3);
}

TEST (RingPresetChooser, ChoosingBuiltInsAndFiles)
{
    Fixture f;
    // Five built-ins and the two files from the fixture.
    ASSERT_EQ (f.chooser.getNumItems(), 7);
    f.chooser.setSelectedId (4, juce::sendNotificationSync); // Triple
    EXPECT_EQ (f.model.centre.rate, 5);
    EXPECT_EQ (f.changes, 1);

    f.chooser.setSelectedId (6, juce::sendNotificationSync); // Seven
    EXPECT_EQ (f.model.rings[0].n, 7);
    EXPECT_EQ (f.model.anchor, 2);
    EXPECT_EQ (f.chooser.getSelectedId(), 6) << "a file's entry stays shown";
    EXPECT_EQ (f.changes, 2);

    f.chooser.setSelectedId (7, juce::sendNotificationSync); // broken: ignored
    // The callback reports changes to the model, so choosing a file that cannot be applied does
    // not count.
    EXPECT_EQ (f.changes, 2);

    // A later re-synchronisation shows Doubles for "prime".
    f.presets->sync();
    // Syncing goes by the configuration name in the model, and "prime" from Seven is not a
    // built-in's name.
    EXPECT_EQ (f.chooser.getSelectedId(), 3);
}

TEST (RingPresetChooser, StepsFromAllPrimesToTheFirstFileAndFromTheLastFileToAll8)
{
    Fixture f;
    // Only sets the starting point; nothing is applied until step runs.
    f.chooser.setSelectedId (5, juce::dontSendNotification);
    f.presets->step (+1);
    EXPECT_EQ (f.chooser.getSelectedId(), 6);
    f.chooser.setSelectedId (7, juce::dontSendNotification);
    f.presets->step (+1);
    EXPECT_EQ (f.chooser.getSelectedId(), 1);
    EXPECT_STREQ (f.model.config, "all8");
    // Going back from the first entry wraps to the last. The step selects broken even though it
    // holds no usable preset.
    f.presets->step (-1);
    EXPECT_EQ (f.chooser.getSelectedId(), 7);
}

TEST (RingPresetChooser, SaveWritesTheRingsAndListsTheFileLoadReadsAnyFile)
{
    Fixture f;
    velka::test::ScriptedDialogs dialogs;
    // Given without an extension; the saved file is still named Mine.zrings.
    dialogs.saveAnswer = f.home.workspace().getChildFile ("Mine");
    f.model.rings[2].rotate = 5;
    int saved = 0;
    f.presets->onSaved = [&] { ++saved; };
    f.presets->save (dialogs, f.home.workspace());
    EXPECT_EQ (saved, 1);
    EXPECT_EQ (dialogs.saveTitles[0], "Save rings preset");
    EXPECT_EQ (dialogs.savePatterns[0], "*.zrings");
    ASSERT_EQ (f.presets->presetFiles().size(), 3);
    EXPECT_EQ (f.presets->presetFiles()[0].getFileName(), "Mine.zrings");
    // Item indexes count from 0, so 5 is the first entry after the five built-ins.
    EXPECT_EQ (f.chooser.getItemText (5), "Mine");

    Model other;
    other.applyConfig (zib::velka::configDoubles());
    juce::ComboBox box;
    RingPresetChooser loader (box, other);
    // This second chooser has its own model and was never refreshed, so the file loads without
    // being in its list.
    dialogs.openAnswer = f.presets->presetFiles()[0];
    loader.load (dialogs, f.home.workspace());
    EXPECT_EQ (other.rings[2].rotate, 5);
    EXPECT_EQ (box.getSelectedId(), 3) << "Load does not re-synchronise the chooser";

    dialogs.openAnswer = juce::File();
    loader.load (dialogs, f.home.workspace()); // cancelled
    EXPECT_EQ (other.rings[2].rotate, 5);
}
