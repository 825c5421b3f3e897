// Operations made while an undo of several pads still loads (a swap, a
// clear, Load to Pad) are each a step of undo, and every step is exactly
// what the window showed: once the undo has landed, each operated pad has
// the whole cell the window showed right after its operation, setting by
// setting, and every other pad is the undo's own. Kit T puts a sound with
// its filter on where kit S puts one with it off; the decodes are held at a
// gate while the operations are made.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"
#include "window/DrumWindow.h"
#include "window/PadLoadWaits.h"

#include <gtest/gtest.h>

#include <array>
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

constexpr int kHitFrames = 3000;
constexpr int kPads = zib::velka::kNumPads;
using Cells = std::array<std::string, kPads>;

class StepsWhileAnUndoLoads : public ::testing::Test
{
public:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        for (int pad = 0; pad < 4; ++pad)
            pack.add ("0" + juce::String (pad) + " hit.wav", kHitFrames + 100 * pad);
        for (const auto* name : { "t3", "t5", "s3", "s5", "offer" })
            sounds[name] = pack.addOutside (juce::String (name) + ".wav", kHitFrames + 7 * static_cast<int> (sounds.size()));
        if (! hasDisplay())
            GTEST_FAIL() << "no X display; the test command runs this under xvfb-run";
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setVisible (true);
        // The history's first polls only settle: every change from here on is a step.
        while (window().documents->undo.settlePollsLeft() > 0)
            window().documents->undo.poll();
    }

    void TearDown() override
    {
        gate.open();
        editor.reset();
        processor.reset();
    }

    DrumWindow& window() { return editor->window(); }

    // A kit that gives pads 3 and 5 the named sounds, their filters on or off.
    void applyKit (const char* pad3, const char* pad5, bool filterOn)
    {
        auto kit = window().documents->buildKitState();
        for (const auto& [pad, name] : { std::pair { 3, pad3 }, std::pair { 5, pad5 } })
        {
            auto* cell = kit.getProperty ("pads", {})[pad].getDynamicObject();
            ASSERT_NE (cell, nullptr);
            cell->setProperty ("file", sounds[name].getFullPathName());
            cell->setProperty ("filterOn", filterOn);
            cell->setProperty ("filterCutoff", filterOn ? 800.0 : 20000.0);
        }
        window().documents->applyKitState (kit, {});
        velka::test::waitForPadLoads (window());
        window().documents->undo.poll();
    }

    void walk (const std::vector<struct Operation>& operations, bool offerMeanwhile);

    Cells cellsShown()
    {
        Cells cells;
        const auto pads = documentOf (window().documents->snapshotText()).getProperty ("pads", {});
        for (int pad = 0; pad < kPads; ++pad)
            cells[static_cast<std::size_t> (pad)] = juce::JSON::toString (pads[pad], true).toStdString();
        return cells;
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    PreparedProcessor processor;
    std::unique_ptr<DrumPluginEditor> editor;
    std::map<std::string, juce::File> sounds;
};

struct Operation
{
    const char* name;
    std::vector<int> pads; // the pads it changes
    std::function<void (StepsWhileAnUndoLoads&)> make;
};

const Operation swap { "swap pads 3 and 0", { 0, 3 }, [] (StepsWhileAnUndoLoads& t) { t.window().swapPads (3, 0); } };
const Operation clear { "clear pad 2", { 2 }, [] (StepsWhileAnUndoLoads& t) { t.window().clearCell (2); } };

// The operations made while the undo to T loads, then (when given) a sound
// offered to pad 6 meanwhile, which lands after the undo (one worker
// decodes in turn); then undo walks back through every step to T and redo
// forward again, each step the window as it showed it.
void StepsWhileAnUndoLoads::walk (const std::vector<Operation>& operations, bool offerMeanwhile)
{
    constexpr int kOfferPad = 6;
    applyKit ("t3", "t5", true); // T
    const auto undoTarget = cellsShown();
    applyKit ("s3", "s5", false); // S

    gate.reset();
    gate.close();
    window().undoButton.onClick(); // back to T: its two sounds are held
    ASSERT_TRUE (pumpUntil ([this] { return gate.held() > 0; }));

    // What the window shows right after each operation.
    std::vector<Cells> shown;
    for (const auto& operation : operations)
    {
        SCOPED_TRACE (operation.name);
        operation.make (*this);
        ASSERT_TRUE (window().padLoadsPending()) << "the undo landed before the operations were made";
        shown.push_back (cellsShown());
    }
    const auto beforeTheOffer = cellsShown()[kOfferPad];
    if (offerMeanwhile)
        window().loadSampleOntoPad (kOfferPad, sounds["offer"]);
    const auto picture = juce::String (operations.size() + (offerMeanwhile ? 1 : 0)) + "_operations";
    velka::test::renderToTestOutput (*editor, "plugin/steps_while_an_undo_loads_" + picture);
    gate.open();
    velka::test::waitForPadLoads (window());
    velka::test::renderToTestOutput (*editor, "plugin/steps_once_the_undo_landed_" + picture);

    // Step k: the pads of the operations up to k as shown after theirs, the
    // others the undo's; the offer's pad stays as it was until it lands.
    std::vector<Cells> steps;
    std::vector<std::string> names;
    Cells step = undoTarget;
    for (std::size_t k = 0; k < operations.size(); ++k)
    {
        for (const int pad : operations[k].pads)
            step[static_cast<std::size_t> (pad)] = shown[k][static_cast<std::size_t> (pad)];
        steps.push_back (step);
        names.push_back (std::string ("after ") + operations[k].name);
    }
    if (offerMeanwhile)
    {
        steps.back()[kOfferPad] = beforeTheOffer;
        steps.push_back (cellsShown());
        names.push_back ("after the offer landed");
        EXPECT_NE (steps.back()[kOfferPad], beforeTheOffer) << "the offer did not land";
    }
    const auto expectStep = [this] (const Cells& expected, const std::string& name) {
        const auto cells = cellsShown();
        for (int pad = 0; pad < kPads; ++pad)
            EXPECT_EQ (cells[static_cast<std::size_t> (pad)], expected[static_cast<std::size_t> (pad)]) << name << ", pad " << pad;
    };
    expectStep (steps.back(), "once everything landed");
    for (std::size_t k = steps.size() - 1; k-- > 0;)
    {
        velka::test::undoAndWait (window());
        expectStep (steps[k], "undone to " + names[k]);
    }
    velka::test::undoAndWait (window());
    expectStep (undoTarget, "undone to the undo's own state");
    for (std::size_t k = 0; k < steps.size(); ++k)
    {
        velka::test::redoAndWait (window());
        expectStep (steps[k], "redone to " + names[k]);
    }
    EXPECT_FALSE (window().documents->undo.canRedo());
}

TEST_F (StepsWhileAnUndoLoads, ASwapAndAClearAreStepsOfWhatTheWindowShowed)
{
    walk ({ swap, clear }, false);
}

TEST_F (StepsWhileAnUndoLoads, ASwapAClearAndLoadToPadAreStepsOfWhatTheWindowShowed)
{
    walk ({ swap, clear }, true);
}
} // namespace
