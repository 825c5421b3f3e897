// A user's action whose sounds still decode (a kit, a project, Load to Pad,
// Random Fill, an undo, a redo) is in every save from the moment it is made,
// whole, as the state it goes to: its pads named, each still awaiting its
// sound. A new instance restored from such a save awaits the long sound
// (the pad shows it loading) and plays it once it lands. An action taken
// back or superseded before it landed is in no save. The decodes are held
// at a gate; saves are taken on the message thread and on a host's thread.

#include "LoadingActionsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velka::test::loading;
using velka::test::pumpUntil;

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

class LoadingActionsSaved : public LoadingActions, public ::testing::WithParamInterface<std::tuple<Action, SavedOn>>
{
};

const std::vector<Action>& actions()
{
    using T = LoadingActions;
    static const std::vector<Action> rows {
        { "Kit",
          {},
          [] (LoadingActions& t) { t.chooseKitWithTheLongSound(); },
          [] (const std::string& state) {
              EXPECT_TRUE (T::fileOn (state, kPad).endsWith ("long.wav")) << padLinesOf (state);
              EXPECT_TRUE (T::fileOn (state, kOtherPad).endsWith ("short.wav")) << padLinesOf (state);
              EXPECT_EQ (static_cast<int> (documentOf (state).getProperty ("pads", {})[kPad].getProperty ("semitones", {})), 5);
          } },
        { "Project",
          {},
          [] (LoadingActions& t) { t.loadProjectWithTheLongSound(); },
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
    {
        // Opened over the restored instance, whichever thread saved it.
        auto shown = std::make_unique<DrumPluginEditor> (*next);
        shown->setVisible (true);
        EXPECT_TRUE (pumpUntil ([&] { return shown->window().padGrid.padState (longPad).label == DrumWindow::kLoadingLabel; }))
            << "the restored pad does not show its sound loading";
        velka::test::renderToTestOutput (*shown, juce::String ("plugin/restored_while_") + action.name + "_loaded"
                                                     + (savedOn == SavedOn::messageThread ? "" : "_saved_on_a_host_thread"));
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
