// A user's action whose sounds still decode (a kit, a project, Load to Pad,
// Random Fill, an undo, a redo) is in every save from the moment it is made,
// whole, as the state it goes to: its pads named, each still awaiting its
// sound. A new instance restored from such a save awaits the long sound
// (the pad shows it loading) and plays it once it lands. An action taken
// back or superseded before it landed is in no save. The decodes are held
// at a gate; saves are taken on the message thread and on a host's thread.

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

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;
using zib::velka::DrumPluginEditor;
using zib::velka::DrumWindow;

constexpr int kShortFrames = 3000;
// Longer than a restore reads at once: an instance restored from the save awaits it.
constexpr int kLongFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
constexpr int kPad = 2;
constexpr int kOtherPad = 3;
constexpr int kFillSounds = 16;

// Where a save is taken while the action loads.
enum class SavedOn
{
    messageThread,
    hostThread
};

class LoadingActions : public ::testing::Test
{
public:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        for (int pad = 0; pad < 4; ++pad)
            pack.add ("0" + juce::String (pad) + " hit.wav", kShortFrames + 100 * pad);
        longOne = pack.addOutside ("long.wav", kLongFrames);
        shortOne = pack.addOutside ("short.wav", kShortFrames + 7);
        other = pack.addOutside ("other.wav", kShortFrames + 11);
        for (int i = 0; i < kFillSounds - 1; ++i)
            pack.addOutside ("fill/fill " + juce::String (i).paddedLeft ('0', 2) + ".wav", kShortFrames + 13 * i);
        ASSERT_TRUE (longOne.copyFileTo (fillFolder().getChildFile ("long.wav")));
        if (! hasDisplay())
            GTEST_FAIL() << "no X display; the test command runs this under xvfb-run";
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        processor->addListener (&told);
        editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setVisible (true);
        window().library.setRootFolder (fillFolder());
        // The history's first polls only settle: every change from here on is a step.
        while (window().documents->undo.settlePollsLeft() > 0)
            window().documents->undo.poll();
    }

    void TearDown() override
    {
        gate.open();
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&told);
        processor.reset();
    }

    // The host's side: the notices that the project changed.
    struct Told final : juce::AudioProcessorListener
    {
        int notices = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++notices;
        }
    } told;

    juce::File fillFolder() const { return pack.outside().getChildFile ("fill"); }
    void onPad (int pad, const juce::File& file) { window().loadSampleOntoPad (pad, file); }

    DrumWindow& window() { return editor->window(); }

    // Set-up before the action, its sounds let through and landed.
    void beforehand (const std::function<void()>& steps)
    {
        gate.open();
        steps();
        velka::test::waitForPadLoads (window());
        gate.reset();
        gate.close();
    }

    std::string save (SavedOn where)
    {
        if (where == SavedOn::messageThread)
            return savedStateOf (*processor);
        std::string saved;
        std::thread ([this, &saved] { saved = savedStateOf (*processor); }).join();
        return saved;
    }

    // The sound files of the project's pads, as a save names them.
    static juce::String fileOn (const std::string& state, int pad)
    {
        return documentOf (state).getProperty ("pads", {})[pad].getProperty ("file", {}).toString();
    }

    // The pad a state gives the long sound, -1 for none.
    static int longPadIn (const std::string& state)
    {
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            if (fileOn (state, pad).endsWith ("long.wav"))
                return pad;
        return -1;
    }

    void applyKit (const std::function<void (juce::var& kit)>& edit)
    {
        auto kit = window().documents->buildKitState();
        edit (kit);
        window().documents->applyKitState (kit, {});
    }

    static void setCell (juce::var& document, int pad, const juce::File& file, int semitones)
    {
        auto* cell = document.getProperty ("pads", {})[pad].getDynamicObject();
        ASSERT_NE (cell, nullptr);
        cell->setProperty ("file", file.getFullPathName());
        cell->setProperty ("semitones", semitones);
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    PreparedProcessor processor;
    std::unique_ptr<DrumPluginEditor> editor;
    juce::File longOne, shortOne, other;
};

// ---------------------------------------------------------------------------
// Each action, held at the gate, and the saves made meanwhile.

struct Action
{
    const char* name;
    std::function<void (LoadingActions&)> before; // landed before the action
    std::function<void (LoadingActions&)> act;
    // What a save while it loads holds of it.
    std::function<void (const std::string& state)> expectHeld;
};

void PrintTo (const Action& action, std::ostream* os) { *os << action.name; }
void PrintTo (SavedOn where, std::ostream* os) { *os << (where == SavedOn::messageThread ? "message thread" : "host thread"); }

class LoadingActionsSaved : public LoadingActions, public ::testing::WithParamInterface<std::tuple<Action, SavedOn>>
{
};

const std::vector<Action>& actions()
{
    using T = LoadingActions;
    static const std::vector<Action> rows {
        { "Kit",
          {},
          [] (LoadingActions& t) {
              t.applyKit ([&t] (juce::var& kit) {
                  T::setCell (kit, kPad, t.longOne, 5);
                  T::setCell (kit, kOtherPad, t.shortOne, -3);
              });
          },
          [] (const std::string& state) {
              EXPECT_TRUE (T::fileOn (state, kPad).endsWith ("long.wav")) << padLinesOf (state);
              EXPECT_TRUE (T::fileOn (state, kOtherPad).endsWith ("short.wav")) << padLinesOf (state);
              EXPECT_EQ (static_cast<int> (documentOf (state).getProperty ("pads", {})[kPad].getProperty ("semitones", {})), 5);
          } },
        { "Project",
          {},
          [] (LoadingActions& t) {
              auto doc = t.window().documents->buildState();
              T::setCell (doc, kPad, t.longOne, 0);
              auto model = modelOf (doc);
              model.bpm = 133.0;
              setModel (doc, model);
              t.window().documents->applyState (doc);
          },
          [] (const std::string& state) {
              EXPECT_TRUE (T::fileOn (state, kPad).endsWith ("long.wav")) << padLinesOf (state);
              EXPECT_EQ (modelOf (documentOf (state)).bpm, 133.0) << "the project's rhythm";
          } },
        { "LoadToPad",
          {},
          [] (LoadingActions& t) {
              t.window().selectedPad = kPad;
              t.window().library.onLoadToPad (t.longOne);
          },
          [] (const std::string& state) { EXPECT_TRUE (T::fileOn (state, kPad).endsWith ("long.wav")) << padLinesOf (state); } },
        { "RandomFill",
          {},
          [] (LoadingActions& t) { t.window().randomFill(); },
          [] (const std::string& state) {
              for (int pad = 0; pad < kFillSounds; ++pad)
                  EXPECT_TRUE (T::fileOn (state, pad).contains ("fill/")) << "pad " << pad << "\n" << padLinesOf (state);
              EXPECT_GE (T::longPadIn (state), 0) << padLinesOf (state);
          } },
        { "Undo",
          [] (LoadingActions& t) {
              t.onPad (kPad, t.longOne);
              velka::test::waitForPadLoads (t.window());
              t.onPad (kPad, t.shortOne);
          },
          [] (LoadingActions& t) { t.window().undoButton.onClick(); },
          [] (const std::string& state) { EXPECT_TRUE (T::fileOn (state, kPad).endsWith ("long.wav")) << padLinesOf (state); } },
        { "Redo",
          [] (LoadingActions& t) {
              t.onPad (kPad, t.shortOne);
              velka::test::waitForPadLoads (t.window());
              t.onPad (kPad, t.longOne);
              velka::test::waitForPadLoads (t.window());
              velka::test::undoAndWait (t.window());
          },
          [] (LoadingActions& t) { t.window().redoButton.onClick(); },
          [] (const std::string& state) { EXPECT_TRUE (T::fileOn (state, kPad).endsWith ("long.wav")) << padLinesOf (state); } },
    };
    return rows;
}

TEST_P (LoadingActionsSaved, FromTheMomentItIsMadeAndARestoreLoadsIt)
{
    const auto& [action, savedOn] = GetParam();
    if (action.before)
        beforehand ([&] { action.before (*this); });
    const auto before = save (savedOn);
    const int noticesBefore = told.notices;

    gate.reset();
    gate.close();
    action.act (*this);
    ASSERT_TRUE (pumpUntil ([this] { return gate.held() > 0; })) << "nothing decoded off the message thread";
    ASSERT_TRUE (window().padLoadsPending());
    const auto held = save (savedOn);
    action.expectHeld (held);
    EXPECT_NE (padLinesOf (held), padLinesOf (before));
    EXPECT_TRUE (pumpUntil ([&] { return told.notices > noticesBefore; })) << "the host did not hear of it while it loads";

    // A new instance from that save: the long sound is awaited on its pad,
    // shown loading, and plays once it lands.
    const int longPad = longPadIn (held);
    ASSERT_GE (longPad, 0);
    auto next = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ASSERT_NE (next, nullptr);
    restoreInto (*next, held);
    EXPECT_EQ (next->padsAwaitingSounds(), 1u << longPad) << "the long sound is not awaited";
    EXPECT_EQ (padLinesOf (savedStateOf (*next)), padLinesOf (held)) << "the restored instance saves another state";
    if (savedOn == SavedOn::messageThread)
    {
        auto shown = std::make_unique<DrumPluginEditor> (*next);
        shown->setVisible (true);
        EXPECT_TRUE (pumpUntil ([&] { return shown->window().padGrid.padState (longPad).label == DrumWindow::kLoadingLabel; }));
        velka::test::renderToTestOutput (*shown, juce::String ("plugin/restored_while_") + action.name + "_loaded");
    }
    gate.open();
    EXPECT_TRUE (pumpUntil ([&next, longPad] {
        next->applyEngineCommandsWithoutAudio();
        return next->engine()->sampleFrames (longPad) == kLongFrames;
    })) << "the long sound never landed on the restored instance";
    EXPECT_EQ (next->padsAwaitingSounds(), 0u);

    // The action itself lands where every save said it would.
    velka::test::waitForPadLoads (window());
    EXPECT_EQ (padLinesOf (save (savedOn)), padLinesOf (held));
}

INSTANTIATE_TEST_SUITE_P (Table, LoadingActionsSaved,
                          ::testing::Combine (::testing::ValuesIn (actions()), ::testing::Values (SavedOn::messageThread, SavedOn::hostThread)),
                          [] (const ::testing::TestParamInfo<std::tuple<Action, SavedOn>>& row) {
                              return std::string (std::get<0> (row.param).name)
                                     + (std::get<1> (row.param) == SavedOn::messageThread ? "_SavedOnTheMessageThread" : "_SavedOnAHostThread");
                          });

// ---------------------------------------------------------------------------
// Taken back or superseded while it loaded: in no save, before or after its
// sound would have landed.

TEST_F (LoadingActions, AnActionTakenBackOrSupersededIsInNoSave)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;  // ends with the long sound no longer wanted
        std::function<void (const std::string& state)> expect;
    };
    std::string restored;
    const Case cases[] = {
        { "a kit superseded by another",
          [this] {
              applyKit ([this] (juce::var& kit) { setCell (kit, kPad, longOne, 5); });
              applyKit ([this] (juce::var& kit) { setCell (kit, kPad, other, 2); });
          },
          [] (const std::string& state) { EXPECT_TRUE (fileOn (state, kPad).endsWith ("other.wav")) << padLinesOf (state); } },
        { "Load to Pad superseded by another offer",
          [this] {
              window().loadSampleOntoPad (kPad, longOne);
              window().loadSampleOntoPad (kPad, other);
          },
          [] (const std::string& state) { EXPECT_TRUE (fileOn (state, kPad).endsWith ("other.wav")) << padLinesOf (state); } },
        { "Load to Pad, then the pad cleared",
          [this] {
              window().loadSampleOntoPad (kPad, longOne);
              window().clearCell (kPad);
          },
          [] (const std::string& state) { EXPECT_EQ (fileOn (state, kPad), "") << padLinesOf (state); } },
        { "a kit whose pad is cleared while it loads",
          [this] {
              applyKit ([this] (juce::var& kit) {
                  setCell (kit, kPad, longOne, 5);
                  setCell (kit, kOtherPad, other, 1);
              });
              window().clearCell (kPad);
          },
          [] (const std::string& state) {
              EXPECT_EQ (fileOn (state, kPad), "") << padLinesOf (state);
              EXPECT_TRUE (fileOn (state, kOtherPad).endsWith ("other.wav")) << padLinesOf (state);
          } },
        { "a project the host's restore replaced",
          [this, &restored] {
              restored = savedStateOf (*processor);
              auto doc = window().documents->buildState();
              setCell (doc, kPad, longOne, 0);
              window().documents->applyState (doc);
              restoreInto (*processor, restored);
          },
          [&restored] (const std::string& state) { EXPECT_EQ (padLinesOf (state), padLinesOf (restored)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        gate.reset();
        gate.close();
        c.act();
        for (const auto where : { SavedOn::messageThread, SavedOn::hostThread })
        {
            const auto state = save (where);
            EXPECT_EQ (longPadIn (state), -1) << padLinesOf (state);
            c.expect (state);
        }
        gate.open();
        velka::test::waitForPadLoads (window());
        const auto landed = save (SavedOn::messageThread);
        EXPECT_EQ (longPadIn (landed), -1) << padLinesOf (landed);
        c.expect (landed);
    }
}
} // namespace
