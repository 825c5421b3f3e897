// A new instance's long default sound lands seconds after it starts, while
// the user plays and edits. A pad awaiting it holds its file and settings
// from the start; whatever the user does to that pad meanwhile (a kit, a
// project, an undo, a swap, a clear, Random Fill) is theirs, and the sound
// lands only where a pad still awaits it, a dropped change giving its pads
// back. Undo walks every step the user made, before, during and after the
// landing, and never takes a landed pad away. The decodes are held at a gate,
// each let through in the order a case needs.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"
#include "window/PadLoadWaits.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;
using zib::velka::DrumPluginEditor;
using zib::velka::DrumWindow;

constexpr int kKickFrames = 4000;
constexpr int kLongFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
constexpr int kSnareFrames = 3000;
constexpr int kHatFrames = 2000;
constexpr int kAwayFrames = 2500;
constexpr int kFillSounds = 16;

// The pack in pad order: the long sound waits on pad 1.
constexpr int kLongPad = 1;
constexpr int kSnarePad = 2;

class LateDefaultPads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        kick = pack.add ("00 kick.wav", kKickFrames);
        longOne = pack.add ("01 long.wav", kLongFrames);
        snare = pack.add ("02 snare.wav", kSnareFrames);
        hat = pack.add ("03 hat.wav", kHatFrames);
        away = pack.addOutside ("away.wav", kAwayFrames);
        awayToo = pack.addOutside ("away too.wav", kAwayFrames + 100);
        for (int i = 0; i < kFillSounds; ++i)
        {
            const auto file = pack.addOutside ("fill/fill " + juce::String (i).paddedLeft ('0', 2) + ".wav", 1000 + 10 * i);
            fillFrames[file.getFullPathName()] = 1000 + 10 * i;
        }
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        gate.releaseWhenAskedToStop();
        freshInstance();
    }

    void TearDown() override
    {
        gate.open();
        editor.reset();
        processor.reset();
    }

    // A new instance whose long sound is held at the gate, its window open.
    void freshInstance()
    {
        editor.reset();
        gate.open();
        processor.reset();
        gate.reset();
        gate.close();
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() == 1; })) << "the long sound decodes on a worker";
        openWindow();
    }

    void openWindow()
    {
        editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setVisible (true);
        window().library.setRootFolder (pack.outside().getChildFile ("fill"));
    }

    DrumWindow& window() { return editor->window(); }

    int framesOn (int pad)
    {
        processor->applyEngineCommandsWithoutAudio();
        return processor->engine()->sampleFrames (pad);
    }
    juce::File fileOn (int pad) { return window().kitBench.pads.files[static_cast<std::size_t> (pad)]; }
    int semitonesOn (int pad) { return window().kitBench.pads.settings[static_cast<std::size_t> (pad)].semitones; }

    // The default sound decodes and comes back; where it goes is the instance's business.
    void letTheDefaultIn()
    {
        gate.let (longOne);
        EXPECT_TRUE (pumpUntil ([this] { return ! processor->awaitedSoundsOnTheirWay(); })) << "the default sound did not come back";
    }

    // Nothing decodes, nothing waits: every sound went where it goes.
    void settle()
    {
        EXPECT_TRUE (pumpUntil ([this] {
            return ! processor->awaitedSoundsOnTheirWay() && (editor == nullptr || ! window().padLoadsPending())
                   && processor->padsAwaitingSounds() == 0;
        })) << "still loading";
    }

    // A change of the pads' document, as Load Kit and Load Project apply one.
    void applyKitChangingTheLongPad (const juce::String& file, int semitones)
    {
        auto kit = window().documents->buildKitState();
        setCell (kit, kLongPad, file, semitones);
        window().documents->applyKitState (kit, {});
    }
    static void setCell (juce::var& document, int pad, const juce::String& file, int semitones)
    {
        auto* cell = document.getProperty ("pads", {})[pad].getDynamicObject();
        ASSERT_NE (cell, nullptr);
        cell->setProperty ("file", file);
        cell->setProperty ("semitones", semitones);
    }

    std::string save() { return savedStateOf (*processor); }
    std::string snapshot() { return window().documents->snapshotText(); }
    // What a step of these tests changes: each pad's sample and the rings' pads.
    std::string padsShown()
    {
        const auto shown = documentOf (snapshot());
        std::string pads;
        for (const auto& cell : *shown.getProperty ("pads", {}).getArray())
            pads += cell.getProperty ("file", {}).toString().toStdString() + "|";
        return pads + juce::JSON::toString (shown.getProperty ("ringPadMasks", {}), true).toStdString();
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    PreparedProcessor processor;
    std::unique_ptr<DrumPluginEditor> editor;
    juce::File kick, longOne, snare, hat, away, awayToo;
    std::map<juce::String, int> fillFrames;
};

TEST_F (LateDefaultPads, ItHoldsItsPadFromTheStartAndLandsThere)
{
    EXPECT_EQ (processor->padsAwaitingSounds(), 1u << kLongPad);
    EXPECT_EQ (fileOn (kLongPad), longOne) << "the pad holds its file while the sound is on its way";
    EXPECT_EQ (framesOn (kLongPad), 0);
    EXPECT_NE (padLinesOf (save()).find ("1=01 long.wav"), std::string::npos) << "a save meanwhile names it on its pad";
    EXPECT_TRUE (pumpUntil ([this] { return window().padGrid.padState (kLongPad).label == DrumWindow::kLoadingLabel; }));
    velka::test::renderToTestOutput (*editor, "plugin/late_default_pad_on_its_way");

    const auto before = save();
    const auto shown = snapshot();
    letTheDefaultIn();
    settle();
    EXPECT_EQ (framesOn (kLongPad), kLongFrames);
    EXPECT_EQ (window().padGrid.padState (kLongPad).label, "01 long");
    velka::test::renderToTestOutput (*editor, "plugin/late_default_pad_landed");
    EXPECT_EQ (differencesOf (save(), before), "") << "its landing changes nothing a save writes";
    EXPECT_EQ (snapshot(), shown) << "nor what undo records";
    EXPECT_FALSE (window().documents->undo.canUndo());
}

// Each change the user makes while the sound decodes, landing before or
// after it: the pad ends with what the change gave it, or with the default
// sound where the change gave the pad back.
TEST_F (LateDefaultPads, ALaterChangeOwnsThePadItNames)
{
    struct Change
    {
        const char* name;
        const char* picture; // the window once everything landed, in the test output
        std::function<void()> make;          // made while the default sound decodes
        std::vector<juce::File> decodes;     // the sounds the change decodes itself
        std::function<void()> expect;        // once everything landed
    };
    const auto expectOnLongPad = [this] (const juce::File& file, int frames, int semitones) {
        EXPECT_EQ (fileOn (kLongPad), file);
        EXPECT_EQ (framesOn (kLongPad), frames);
        EXPECT_EQ (semitonesOn (kLongPad), semitones);
        EXPECT_EQ (framesOn (0), kKickFrames) << "a pad nobody touched";
    };
    const Change changes[] = {
        { "a kit leaving the pad empty", "kit_left_it_empty", [this] { applyKitChangingTheLongPad ({}, 3); }, {},
          [&] { expectOnLongPad ({}, 0, 3); } },
        { "a kit naming a missing file there", "kit_named_a_missing_file", [this] { applyKitChangingTheLongPad ("/nowhere/gone.wav", 4); }, {},
          [&] { expectOnLongPad ({}, 0, 4); } },
        { "a project giving it a sound", "project_gave_it_a_sound",
          [this] {
              auto project = window().documents->buildState();
              setCell (project, kLongPad, away.getFullPathName(), 5);
              window().documents->applyState (project);
          },
          { away }, [&] { expectOnLongPad (away, kAwayFrames, 5); } },
        { "a sound loaded there, undone", "load_undone",
          [this] {
              window().padGrid.onSampleDropped (kLongPad, awayToo);
              gate.let (awayToo);
              ASSERT_TRUE (pumpUntil ([this] { return framesOn (kLongPad) == kAwayFrames + 100; }));
              window().undoButton.onClick();
          },
          { longOne }, [&] { expectOnLongPad (longOne, kLongFrames, 0); } },
        { "a swap with another pad", "swapped", [this] { window().swapPads (kLongPad, kSnarePad); }, {},
          [&] {
              EXPECT_EQ (fileOn (kSnarePad), longOne) << "the sound went where its pad went";
              EXPECT_EQ (framesOn (kSnarePad), kLongFrames);
              EXPECT_EQ (fileOn (kLongPad), snare);
              EXPECT_EQ (framesOn (kLongPad), kSnareFrames);
          } },
        { "Clear Pad", "cleared", [this] { window().clearCell (kLongPad); }, {}, [&] { expectOnLongPad ({}, 0, 0); } },
        { "Random Fill", "random_fill",
          [this] { window().randomFill(); },
          {},
          [&] {
              const auto it = fillFrames.find (fileOn (kLongPad).getFullPathName());
              ASSERT_NE (it, fillFrames.end()) << fileOn (kLongPad).getFullPathName();
              EXPECT_EQ (framesOn (kLongPad), it->second);
          } },
    };
    enum class Order
    {
        changeLandsFirst,
        defaultComesWhileTheChangeLoads
    };
    for (const auto& change : changes)
        for (const auto order : { Order::changeLandsFirst, Order::defaultComesWhileTheChangeLoads })
        {
            SCOPED_TRACE (std::string (change.name) + (order == Order::changeLandsFirst ? ", the change first" : ", the default first"));
            freshInstance();
            change.make();
            const auto letTheChangeIn = [&] {
                for (const auto& file : change.decodes)
                    gate.let (file);
                for (const auto& [path, frames] : fillFrames)
                    gate.let (juce::File (path));
            };
            if (order == Order::changeLandsFirst)
            {
                letTheChangeIn();
                EXPECT_TRUE (pumpUntil ([this] { return ! window().padLoadsPending(); }));
                letTheDefaultIn();
            }
            else
            {
                letTheDefaultIn();
                letTheChangeIn();
            }
            settle();
            change.expect();
            velka::test::renderToTestOutput (*editor, juce::String ("plugin/late_default_pad_") + change.picture
                                                          + (order == Order::changeLandsFirst ? "_change_first" : "_default_first"));
            EXPECT_EQ (differencesOf (save(), textOfDocument (window().documents->buildState())).find ("pads"), std::string::npos)
                << "a save holds the pads the window shows";
        }
}

// A kit that claimed the pad and is dropped (its window closed before its
// sounds were in) gives the pad back: the default sound lands there.
// The window closes while a change that names the pad still loads: the
// change is the user's, as every save since held it, so the pad awaits the
// change's sound from the instance, and the default sound goes nowhere.
TEST_F (LateDefaultPads, AChangeLoadingAsTheWindowClosesStaysTheUsers)
{
    for (const bool defaultFirst : { false, true })
    {
        SCOPED_TRACE (defaultFirst ? "the default came while the kit loaded" : "the default came after");
        freshInstance();
        applyKitChangingTheLongPad (away.getFullPathName(), 7);
        ASSERT_TRUE (window().padLoadsPending());
        const auto loading = save();
        EXPECT_NE (padLinesOf (loading).find ("away.wav"), std::string::npos) << padLinesOf (loading);
        if (defaultFirst)
            letTheDefaultIn();
        editor.reset();
        EXPECT_EQ (padLinesOf (save()), padLinesOf (loading)) << "the close changed what a save holds";
        EXPECT_EQ (processor->padsAwaitingSounds(), 1u << kLongPad);
        gate.let (away);
        if (! defaultFirst)
            gate.let (longOne);
        settle();
        EXPECT_EQ (framesOn (kLongPad), kAwayFrames);
        EXPECT_EQ (padLinesOf (save()), padLinesOf (loading)) << "its landing changed what a save holds";
        openWindow();
        EXPECT_EQ (fileOn (kLongPad), away);
        EXPECT_EQ (semitonesOn (kLongPad), 7);
        EXPECT_EQ (window().padGrid.padState (kLongPad).label, "away");
    }
}

// Steps before, during and after the landing: undo walks back to the start
// and redo to the end, each state once, the landed sound in every one.
TEST_F (LateDefaultPads, UndoWalksEveryStepAndKeepsTheLandedSound)
{
    auto& undo = window().documents->undo;
    undo.poll(); // the window's first polls only settle
    while (undo.settlePollsLeft() > 0)
        undo.poll();
    std::vector<std::string> states { padsShown() };
    const auto step = [&] (const std::function<void()>& edit) {
        edit();
        ASSERT_TRUE (pumpUntil ([this] { return ! window().padLoadsPending(); }));
        undo.poll();
        states.push_back (padsShown());
    };
    step ([this] { window().clearCell (3); });                                     // before
    step ([this] {
        window().padGrid.onSampleDropped (9, away);
        gate.let (away);
    });
    letTheDefaultIn();
    settle();
    ASSERT_EQ (framesOn (kLongPad), kLongFrames);
    step ([this] {
        window().padGrid.onSampleDropped (10, awayToo);
        gate.let (awayToo);
    });
    step ([this] { window().clearCell (0); });

    gate.open(); // undo and redo decode what no pad plays any more
    ASSERT_EQ (undo.history.undoStack.size(), states.size() - 1);
    for (auto i = states.size() - 1; i-- > 0;)
    {
        SCOPED_TRACE ("undo to state " + std::to_string (i));
        velka::test::undoAndWait (window());
        EXPECT_EQ (padsShown(), states[i]);
        EXPECT_EQ (framesOn (kLongPad), kLongFrames) << "undo took the landed sound away";
    }
    EXPECT_FALSE (undo.canUndo());
    for (std::size_t i = 1; i < states.size(); ++i)
    {
        SCOPED_TRACE ("redo to state " + std::to_string (i));
        velka::test::redoAndWait (window());
        EXPECT_EQ (padsShown(), states[i]);
        EXPECT_EQ (framesOn (kLongPad), kLongFrames);
    }
    EXPECT_FALSE (undo.canRedo());
}

// Two pad operations made while an undo loads its sound are two steps, made
// on the state the undo went to.
TEST_F (LateDefaultPads, OperationsWhileAnUndoLoadsAreOneStepEach)
{
    letTheDefaultIn();
    settle();
    auto& undo = window().documents->undo;
    while (undo.settlePollsLeft() > 0)
        undo.poll();
    gate.let (away);
    gate.let (awayToo);
    velka::test::dropAndWait (window(), 5, away);
    velka::test::dropAndWait (window(), 5, awayToo);
    gate.reset();
    gate.close(); // the undo decodes "away" again: nothing plays it now
    window().undoButton.onClick();
    ASSERT_TRUE (pumpUntil ([this] { return gate.decodedNames().contains ("away.wav"); }));
    window().clearCell (2);
    window().clearCell (3);
    gate.open();
    velka::test::waitForPadLoads (window());

    const auto expectPads = [this] (const juce::File& five, const juce::File& two, const juce::File& three) {
        EXPECT_EQ (fileOn (5), five);
        EXPECT_EQ (fileOn (2), two);
        EXPECT_EQ (fileOn (3), three);
        EXPECT_EQ (framesOn (kLongPad), kLongFrames);
    };
    expectPads (away, {}, {});
    velka::test::undoAndWait (window());
    expectPads (away, {}, hat);
    velka::test::undoAndWait (window());
    expectPads (away, snare, hat);
    velka::test::undoAndWait (window());
    expectPads ({}, snare, hat);
    EXPECT_FALSE (undo.canUndo());
}

// An undo still loading is a step from the moment it is made, as any
// action: one that something drops (a landing meanwhile or not) is where the
// step of the action after it starts, and every step is there once.
TEST_F (LateDefaultPads, ADroppedUndoWithALandingMeanwhileIsWhereTheNextStepStarts)
{
    auto& undo = window().documents->undo;
    while (undo.settlePollsLeft() > 0)
        undo.poll();
    std::vector<std::string> states { padsShown() };
    gate.let (away);
    gate.let (awayToo);
    velka::test::dropAndWait (window(), 5, away); // A
    states.push_back (padsShown());
    window().padGrid.onRingAssign (1, 0, 1); // B
    undo.poll();
    states.push_back (padsShown());
    velka::test::dropAndWait (window(), 5, awayToo); // C
    states.push_back (padsShown());

    gate.reset();
    gate.close();
    window().undoButton.onClick(); // waits for "away"
    ASSERT_TRUE (pumpUntil ([this] { return gate.decodedNames().contains ("away.wav"); }));
    letTheDefaultIn();
    ASSERT_TRUE (pumpUntil ([this] { return framesOn (kLongPad) == kLongFrames; }));
    window().rescanPack(); // drops the undo: its pads are the rescan's now
    gate.open();
    velka::test::waitForPadLoads (window());
    undo.poll();

    // The pack has no sound for the pad the drops went to: the rescan,
    // applied once its sounds landed, empties it, a step of its own.
    EXPECT_EQ (fileOn (5), juce::File());
    ASSERT_TRUE (undo.canUndo());
    EXPECT_EQ (undo.history.undoStack.back().label, "Rescan");
    EXPECT_FALSE (undo.canRedo()) << "the rescan is an action after the undo";
    // Back to where the undo went (B), then A and the start; C was undone.
    velka::test::undoAndWait (window());
    for (auto i = states.size() - 1; i-- > 0;)
    {
        SCOPED_TRACE ("state " + std::to_string (i));
        EXPECT_EQ (padsShown(), states[i]);
        if (i > 0)
            velka::test::undoAndWait (window());
    }
    EXPECT_FALSE (undo.canUndo());
}
} // namespace
