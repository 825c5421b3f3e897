// What the user does while sounds still load is theirs: an edit made while
// an undo, a redo or the undo of a kit still brings its sounds in is a step
// of its own when it is made, empties Redo, is in every save from then on,
// and stays when the sounds land, which bring in nothing else; Undo and
// Redo then walk it as its own step. A sound a pad refuses leaves no step
// naming it, so an undo never empties a pad the state it goes to holds; an
// undo of another step lets a decode go on; a drag across a landing is one
// step; the Sampler card and the kit chooser show the state gone to; a swap
// moves a sound still on its way with its pad, and a swap that changes
// nothing is no step. The decodes are held at a gate.

#include "LoadingActionsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velka::test::loading;
using velka::test::pumpUntil;

class EditsWhileSoundsLoad : public LoadingActions
{
public:
    // Held at the gate: the sound is on its way.
    void expectHeld()
    {
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() > 0; })) << "nothing decodes";
        ASSERT_TRUE (window().padLoadsPending());
    }

    void select (int pad) { window().padGrid.onPadSelected (pad); }

    const juce::File& fileOnPad (int pad) { return window().kitBench.pads.files[static_cast<std::size_t> (pad)]; }
    int framesOnPad (int pad) { return processor->engine()->sampleFrames (pad); }

    static juce::var cellOf (const std::string& state, int pad) { return documentOf (state).getProperty ("pads", {})[pad]; }

    // How many times a file was decoded since the gate was last reset.
    int decodesOf (const juce::File& file) const
    {
        int count = 0;
        for (const auto& name : gate.decodedNames())
            count += name == file.getFileName() ? 1 : 0;
        return count;
    }

    int ringSteps = 0; // the ring edit's value
};

// ---------------------------------------------------------------------------
// What loads while the edit is made, and the edit.

struct Loading
{
    const char* name;
    std::function<void (EditsWhileSoundsLoad&)> before; // its sounds landed
    std::function<void (EditsWhileSoundsLoad&)> go;     // its sound held at the gate
    juce::File EditsWhileSoundsLoad::* landsOnThePad;   // the sound kPad takes once it lands
};

struct Edit
{
    const char* name;
    std::function<void (EditsWhileSoundsLoad&)> make;
    std::function<bool (EditsWhileSoundsLoad&)> shown;        // the window shows it
    std::function<bool (EditsWhileSoundsLoad&, const std::string& state)> saved; // a save holds it
};

const std::vector<Loading>& loadings()
{
    using T = EditsWhileSoundsLoad;
    static const std::vector<Loading> rows {
        { "an Undo",
          [] (T& t) {
              t.onPad (kPad, t.longOne);
              t.landEverything();
              t.onPad (kPad, t.shortOne);
              t.landEverything();
          },
          [] (T& t) { t.window().undoButton.onClick(); }, &T::longOne },
        { "a Redo",
          [] (T& t) {
              t.onPad (kPad, t.shortOne);
              t.landEverything();
              t.onPad (kPad, t.longOne);
              t.landEverything();
              t.window().undoButton.onClick();
              t.landEverything();
          },
          [] (T& t) { t.window().redoButton.onClick(); }, &T::longOne },
        { "the Undo of a kit",
          [] (T& t) {
              t.onPad (kPad, t.longOne);
              t.landEverything();
              t.chooseKitWithTheLongSound();
              t.landEverything();
              // The kit gave kOtherPad the short sound: the long one is kPad's.
              t.applyKit ([&t] (juce::var& kit) { t.setCell (kit, kPad, t.other, 2); });
              t.landEverything();
          },
          [] (T& t) { t.window().undoButton.onClick(); }, &T::longOne },
    };
    return rows;
}

const std::vector<Edit>& edits()
{
    using T = EditsWhileSoundsLoad;
    static const std::vector<Edit> rows {
        { "a ring edit",
          [] (T& t) {
              t.ringSteps = t.processor->model().rings[0].n + 1;
              t.window().ringsCard.stepsControl (0).step (1, juce::sendNotification);
          },
          [] (T& t) { return t.processor->model().rings[0].n == t.ringSteps; },
          [] (T& t, const std::string& state) { return modelOf (documentOf (state)).rings[0].n == t.ringSteps; } },
        { "a mute",
          [] (T& t) { t.window().padGrid.onPadMuteChanged (kOtherPad, true); },
          [] (T& t) { return t.processor->model().padMute[kOtherPad] && t.processor->engine()->padConfig (kOtherPad).mute; },
          [] (T&, const std::string& state) { return modelOf (documentOf (state)).padMute[kOtherPad]; } },
        { "a pad setting of the loading pad",
          [] (T& t) {
              t.select (kPad);
              auto pad = t.window().kitBench.pads.settings[static_cast<std::size_t> (kPad)];
              pad.semitones = 7;
              t.window().padCard.onChange (pad);
          },
          [] (T& t) { return t.window().kitBench.pads.settings[static_cast<std::size_t> (kPad)].semitones == 7; },
          [] (T&, const std::string& state) { return static_cast<int> (T::cellOf (state, kPad).getProperty ("semitones", 0)) == 7; } },
        { "a Clear Pad of the loading pad",
          [] (T& t) { t.window().clearCell (kPad); },
          [] (T& t) { return t.fileOnPad (kPad) == juce::File() && ! t.processor->engine()->isPadLoaded (kPad); },
          [] (T&, const std::string& state) { return T::cellOf (state, kPad).getProperty ("file", {}).toString().isEmpty(); } },
    };
    return rows;
}

class AnEditWhileItLoads : public EditsWhileSoundsLoad, public ::testing::WithParamInterface<std::tuple<Loading, Edit>>
{
};

void PrintTo (const Loading& l, std::ostream* os) { *os << l.name; }
void PrintTo (const Edit& e, std::ostream* os) { *os << e.name; }

TEST_P (AnEditWhileItLoads, IsAStepOfItsOwnInEverySaveAndStaysWhenTheSoundLands)
{
    const auto& [loading, edit] = GetParam();
    loading.before (*this);
    ASSERT_FALSE (edit.shown (*this));
    holdDecodes();
    loading.go (*this);
    expectHeld();
    const auto stepsBefore = history().history.undoStack.size();

    edit.make (*this);
    history().poll();
    const auto expectTheEdit = [&] (const char* when) {
        SCOPED_TRACE (when);
        EXPECT_TRUE (edit.shown (*this)) << "the window shows the edit";
        for (const auto where : { SavedOn::messageThread, SavedOn::hostThread })
            EXPECT_TRUE (edit.saved (*this, save (where))) << "a save on the " << (where == SavedOn::messageThread ? "message" : "host") << " thread";
        EXPECT_EQ (history().history.undoStack.size(), stepsBefore + 1) << "the edit is a step of its own";
        EXPECT_FALSE (history().canRedo()) << "the edit emptied Redo";
        EXPECT_EQ (window().redoButton.isEnabled(), history().canRedo());
    };
    expectTheEdit ("while the sound loads");
    velka::test::renderToTestOutput (*editor, juce::String ("plugin/edit_while_loading_") + juce::String (edit.name).replaceCharacter (' ', '_'));

    landEverything();
    expectTheEdit ("once it landed");
    const bool cleared = std::string (edit.name).find ("Clear Pad") != std::string::npos;
    if (! cleared)
    {
        EXPECT_EQ (fileOnPad (kPad), this->*loading.landsOnThePad);
        EXPECT_GT (framesOnPad (kPad), 0) << "the sound landed";
    }

    // Undo takes the edit back alone, Redo brings it again.
    velka::test::undoAndWait (window());
    history().poll();
    EXPECT_FALSE (edit.shown (*this)) << "Undo took the edit back";
    EXPECT_EQ (fileOnPad (kPad), this->*loading.landsOnThePad) << "and left the pad as the step gave it";
    EXPECT_GT (framesOnPad (kPad), 0);
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore);
    velka::test::redoAndWait (window());
    history().poll();
    EXPECT_TRUE (edit.shown (*this)) << "Redo brought the edit back";
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P (EditsWhileSoundsLoad, AnEditWhileItLoads, ::testing::Combine (::testing::ValuesIn (loadings()), ::testing::ValuesIn (edits())),
                          [] (const auto& row) {
                              auto name = std::string (std::get<0> (row.param).name) + "_" + std::get<1> (row.param).name;
                              for (auto& c : name)
                                  if (! std::isalnum (static_cast<unsigned char> (c)))
                                      c = '_';
                              return name;
                          });

// ---------------------------------------------------------------------------

// Pad kOtherPad holds a sound; a file offered to it is refused after a later
// step was made. The pad keeps its sound, no step names the refused file,
// and Undo goes to the step before without emptying the pad.
TEST_F (EditsWhileSoundsLoad, ARefusedSoundLeavesNoStepNamingIt)
{
    const auto held = pack.addOutside ("held.wav", kShortFrames + 17);
    const auto refused = pack.outside().getChildFile ("refused.wav");
    ASSERT_TRUE (refused.replaceWithText ("not a sound at all"));
    onPad (kOtherPad, held);
    landEverything();
    const auto swingBefore = processor->model().swing;
    const auto stepsBefore = history().history.undoStack.size();

    holdDecodes();
    onPad (kOtherPad, refused);
    expectHeld();
    window().swingKnob.setValue (66.0, juce::sendNotificationSync);
    history().poll();
    ASSERT_EQ (history().history.undoStack.size(), stepsBefore + 2) << "the offer and the swing";
    landEverything();

    EXPECT_EQ (fileOnPad (kOtherPad), held) << "the refused offer left the pad as it was";
    EXPECT_EQ (framesOnPad (kOtherPad), kShortFrames + 17);
    const auto named = refused.getFileName().toStdString();
    for (const auto* stack : { &history().history.undoStack, &history().history.redoStack })
        for (const auto& e : *stack)
            EXPECT_EQ (e.text.find (named), std::string::npos) << "a step names the refused file";
    EXPECT_EQ (save (SavedOn::messageThread).find (named), std::string::npos) << "a save names the refused file";
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore + 1) << "the offer's step came to nothing";

    velka::test::undoAndWait (window());
    EXPECT_EQ (processor->model().swing, swingBefore) << "Undo took the swing back";
    EXPECT_EQ (fileOnPad (kOtherPad), held) << "Undo emptied the pad";
    EXPECT_EQ (framesOnPad (kOtherPad), kShortFrames + 17);
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore);
    velka::test::redoAndWait (window());
    EXPECT_NE (processor->model().swing, swingBefore);
    EXPECT_EQ (fileOnPad (kOtherPad), held);
}

// A long sound on its way to a pad, a swing edit, and an undo of the swing:
// the decode goes on, is never started again, and lands.
TEST_F (EditsWhileSoundsLoad, AnUndoOfAnotherStepLetsADecodeGoOn)
{
    holdDecodes();
    onPad (kPad, longOne);
    expectHeld();
    window().swingKnob.setValue (61.0, juce::sendNotificationSync);
    history().poll();
    window().undoButton.onClick();
    EXPECT_EQ (fileOnPad (kPad), longOne) << "the pad still awaits the sound";
    EXPECT_TRUE (window().padLoadsPending());
    EXPECT_EQ (gate.held(), 1) << "the decode is still held, not stopped";
    window().redoButton.onClick();
    window().undoButton.onClick();
    landEverything();
    EXPECT_EQ (decodesOf (longOne), 1) << "the sound was decoded again: " << gate.decodedNames().joinIntoString (", ");
    EXPECT_EQ (framesOnPad (kPad), kLongFrames);
}

// A drag of a knob is one step, also when a sound lands in the middle of it:
// Undo takes the whole drag back and keeps the sound that landed.
TEST_F (EditsWhileSoundsLoad, ADragAcrossALandingIsOneStep)
{
    bool buttonHeld = false;
    history().mouseButtonHeld = [&buttonHeld] { return buttonHeld; };
    holdDecodes();
    onPad (kPad, longOne);
    expectHeld();
    const auto swingBefore = processor->model().swing;
    const auto stepsBefore = history().history.undoStack.size();

    buttonHeld = true;
    window().swingKnob.setValue (58.0, juce::sendNotificationSync);
    history().poll();
    gate.open();
    velka::test::waitForPadLoads (window());
    window().swingKnob.setValue (63.0, juce::sendNotificationSync);
    history().poll();
    buttonHeld = false;
    history().poll();
    const auto dragged = processor->model().swing;

    EXPECT_EQ (history().history.undoStack.size(), stepsBefore + 1) << "the drag is one step";
    EXPECT_EQ (framesOnPad (kPad), kLongFrames);
    window().undoButton.onClick();
    EXPECT_EQ (processor->model().swing, swingBefore) << "Undo took the whole drag back";
    EXPECT_EQ (framesOnPad (kPad), kLongFrames) << "and kept the sound that landed";
    EXPECT_FALSE (window().padLoadsPending());
    window().redoButton.onClick();
    EXPECT_NEAR (processor->model().swing, dragged, 1e-6) << "Redo brought the whole drag back";
}

// While a kit's sound loads the Sampler card shows the pad as the kit gives
// it (its settings, its file for "Show in Library"), and the kit chooser
// names the kit; an Undo while it loads shows the pad and the chooser as
// they were, a Redo the kit again.
TEST_F (EditsWhileSoundsLoad, TheSamplerCardAndTheKitChooserShowTheStateGoneTo)
{
    auto kit = window().documents->buildKitState();
    setCell (kit, kPad, longOne, 5);
    const auto kitFile = pack.folder().getChildFile ("Long Kit.zkit");
    ASSERT_TRUE (kitFile.replaceWithText (juce::JSON::toString (kit)));
    window().documents->workspaceScanned();
    const int listed = window().documents->kits.kitFiles().indexOf (kitFile);
    ASSERT_GE (listed, 0);
    select (kPad);
    const auto before = window().kitBench.pads.settings[static_cast<std::size_t> (kPad)];
    const auto fileBefore = fileOnPad (kPad);

    holdDecodes();
    window().documents->kits.askKitLoad (kitFile);
    window().documents->kits.load ({ true, true });
    expectHeld();
    window().tick();
    const auto& card = window().padCard;
    const auto expectCard = [&] (const char* name, int semitones, const juce::File& file) {
        EXPECT_EQ (card.sampleName(), name);
        EXPECT_EQ (card.pad().semitones, semitones) << "the card's settings";
        EXPECT_EQ (window().showInLibraryButton.isEnabled(), file.existsAsFile());
        EXPECT_EQ (fileOnPad (kPad), file) << "what Show in Library selects";
    };
    expectCard (DrumWindow::kLoadingLabel, 5, longOne);
    EXPECT_EQ (window().documents->kits.currentKitId(), listed + 1) << "the chooser names the kit";
    velka::test::renderToTestOutput (*editor, "plugin/sampler_card_while_a_kit_loads");

    window().undoButton.onClick();
    window().tick();
    expectCard (fileBefore.getFileNameWithoutExtension().toRawUTF8(), before.semitones, fileBefore);
    EXPECT_EQ (window().documents->kits.currentKitId(), 0) << "the chooser no longer names the kit";
    velka::test::renderToTestOutput (*editor, "plugin/sampler_card_after_undoing_a_loading_kit");

    window().redoButton.onClick();
    window().tick();
    expectCard (DrumWindow::kLoadingLabel, 5, longOne);
    EXPECT_EQ (window().documents->kits.currentKitId(), listed + 1) << "the chooser names the kit again";
    landEverything();
    expectCard ("long", 5, longOne);
}

// A sound on its way to pad kPad (a kit, a project, Random Fill, Load to
// Pad), and that pad and pad 9 swapped at once: the sound lands on the pad
// it went to, the other takes what that one had, and every other pad is as
// it was.
TEST_F (EditsWhileSoundsLoad, ASwapMovesASoundOnItsWayWithItsPad)
{
    constexpr int kSwapped = 9;
    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        { "a kit", [this] { chooseKitWithTheLongSound(); } },
        { "a project", [this] { loadProjectWithTheLongSound(); } },
        { "Load to Pad", [this] { onPad (kPad, longOne); } },
        { "Random Fill", [this] { window().randomFill(); } },
    };
    const auto isLong = [] (const juce::File& file) { return file.getFileName() == "long.wav"; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        onPad (kSwapped, other);
        landEverything();
        holdDecodes();
        c.act();
        expectHeld();
        // Random Fill gives the long sound to some pad: that one is swapped.
        int from = -1;
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            if (isLong (fileOnPad (pad)))
                from = pad;
        ASSERT_GE (from, 0) << "no pad awaits the long sound";
        const auto longFile = fileOnPad (from);
        const int to = from == kSwapped ? kPad : kSwapped;
        std::array<juce::String, zib::velka::kNumPads> expected;
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            expected[static_cast<std::size_t> (pad)] = fileOnPad (pad).getFullPathName();
        std::swap (expected[static_cast<std::size_t> (from)], expected[static_cast<std::size_t> (to)]);

        window().swapPads (from, to);
        EXPECT_EQ (history().history.undoStack.back().label, "Swap Pads");
        EXPECT_EQ (fileOnPad (to), longFile) << "the pad it went to awaits the sound";
        EXPECT_EQ (window().padGrid.padState (to).label, DrumWindow::kLoadingLabel);
        landEverything();
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            EXPECT_EQ (fileOnPad (pad).getFullPathName(), expected[static_cast<std::size_t> (pad)]) << "pad " << pad;
        EXPECT_EQ (framesOnPad (to), kLongFrames) << "the sound on its way landed where its pad went";
        EXPECT_EQ (padLinesOf (save (SavedOn::hostThread)), padLinesOf (save (SavedOn::messageThread)));
        EXPECT_EQ (cellOf (save (SavedOn::messageThread), to).getProperty ("file", {}).toString(), longFile.getFullPathName());
    }
}

// Two emptied pads, swapped: nothing that means anything changes (a region
// of a pad without a sound is none), nothing is recorded, and Redo stays.
TEST_F (EditsWhileSoundsLoad, ASwapThatChangesNothingIsNoStep)
{
    window().clearCell (2);
    window().clearCell (3); // two held hits of different lengths
    window().swingKnob.setValue (57.0, juce::sendNotificationSync);
    history().poll();
    window().undoButton.onClick();
    ASSERT_TRUE (history().canRedo());
    const auto steps = history().history.undoStack.size();

    for (const auto& [a, b] : { std::pair { 2, 3 }, std::pair { 7, 8 } })
    {
        SCOPED_TRACE ("pads " + std::to_string (a) + " and " + std::to_string (b));
        const auto before = window().documents->snapshotText();
        window().swapPads (a, b);
        history().poll();
        EXPECT_EQ (history().history.undoStack.size(), steps) << "no step";
        EXPECT_TRUE (history().canRedo()) << "Redo stays";
        EXPECT_TRUE (window().documents->snapshotText() == before) << "the state changed";
    }
    // Two pads that differ swap, a step of their own.
    window().swapPads (2, 7);
    history().poll();
    EXPECT_EQ (history().history.undoStack.size(), steps + 1);
}
} // namespace
