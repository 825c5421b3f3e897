// Undo walks back the user's actions in the order they were made, also while
// their sounds still load: each action is a step from the moment it is made,
// to the state it goes to (what a save holds, its pads awaiting their
// sounds). Undo while it loads takes it back: its loads stop, the pads show
// what they showed before it and a save holds that; Redo brings it back,
// loading again. A landing is never a step and never empties Redo, and every
// pad and the Sampler card show the sound of the state the window goes to,
// "Loading" until it lands. The decodes are held at a gate.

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

// When the undo comes, against the action's sounds.
enum class UndoWhen
{
    atOnce,       // in the same turn of the message loop
    whileLoading, // the decode under way, held at the gate
    afterLanding  // everything landed
};

// What the window shows of its pads: every pad's label, then the Sampler
// card's sample name (its pad selected).
using Shown = std::vector<std::string>;

// A save's project as text.
std::string projectOf (const std::string& state) { return juce::JSON::toString (documentOf (state), true).toStdString(); }

// A save's project once the sounds a save made while they loaded named have
// landed: a pad that awaited its sound has its region limited by the sound
// only then (an "end" of 0, or past the sound, becomes the sound's length).
// Everything else as saved while they loaded.
std::string landedFrom (const std::string& whileLoading, const std::string& landed)
{
    auto document = copyOf (documentOf (landed));
    const auto before = documentOf (whileLoading).getProperty ("pads", {});
    if (auto* cells = document.getProperty ("pads", {}).getArray())
        for (int pad = 0; pad < cells->size(); ++pad)
        {
            auto* object = cells->getReference (pad).getDynamicObject();
            const auto& cell = before[pad];
            if (object == nullptr || cell.getProperty ("file", {}).toString().isEmpty()
                || cell.getProperty ("file", {}) != object->getProperty ("file"))
                continue;
            const int endBefore = static_cast<int> (cell.getProperty ("end", -1));
            const int endLanded = static_cast<int> (object->getProperty ("end"));
            if (endBefore == 0 || endBefore > endLanded)
                object->setProperty ("end", endBefore);
        }
    return juce::JSON::toString (document, true).toStdString();
}

class UndoWhileLoading : public LoadingActions
{
public:

    Shown shown()
    {
        Shown out;
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            out.push_back (window().padGrid.padState (pad).label.toStdString());
        out.push_back ("card: " + window().padCard.sampleName().toStdString());
        return out;
    }

    // Shows the pad on the Sampler card, as a click on it does.
    void select (int pad) { window().padGrid.onPadSelected (pad); }

    std::vector<std::string> labelsOfTheSteps()
    {
        std::vector<std::string> labels;
        for (const auto& e : history().history.undoStack)
            labels.push_back (e.label);
        return labels;
    }

    void expectButtonsFollowTheStacks()
    {
        EXPECT_EQ (window().undoButton.isEnabled(), history().canUndo());
        EXPECT_EQ (window().redoButton.isEnabled(), history().canRedo());
    }


    // Every pad shows the sound the saved state names there, or shows it
    // loading; the Sampler card the same of its pad: never a sound of a
    // state the window left.
    void expectShowsTheStateGoneTo (const std::string& state)
    {
        const auto pads = documentOf (state).getProperty ("pads", {});
        const auto nameOn = [&pads] (int pad) {
            const auto reference = pads[pad].getProperty ("file", {}).toString();
            return reference.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false).toStdString();
        };
        const auto s = shown();
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            EXPECT_TRUE (s[static_cast<std::size_t> (pad)] == nameOn (pad) || s[static_cast<std::size_t> (pad)] == DrumWindow::kLoadingLabel)
                << "pad " << pad << " shows \"" << s[static_cast<std::size_t> (pad)] << "\" going to \"" << nameOn (pad) << "\"";
        const auto card = window().padCard.sampleName().toStdString();
        EXPECT_TRUE (card == nameOn (window().selectedPad) || card == DrumWindow::kLoadingLabel)
            << "the Sampler card shows \"" << card << "\" going to \"" << nameOn (window().selectedPad) << "\"";
    }

    static bool anyLoading (const Shown& s)
    {
        return std::find (s.begin(), s.end(), DrumWindow::kLoadingLabel) != s.end()
               || std::find (s.begin(), s.end(), std::string ("card: ") + DrumWindow::kLoadingLabel) != s.end();
    }
};

struct Action
{
    const char* name;
    std::function<void (UndoWhileLoading&)> before; // made before the action, its decodes held as well
    std::function<void (UndoWhileLoading&)> act;
    // What the action's save holds once everything landed, beyond its step.
    std::function<void (UndoWhileLoading&, const std::string& landed)> check = {};
};

const std::vector<Action>& actions()
{
    using T = UndoWhileLoading;
    static const std::vector<Action> rows {
        { "LoadToPad", {},
          [] (T& t) {
              t.window().selectedPad = kPad;
              t.window().library.onLoadToPad (t.longOne);
          } },
        { "Kit", {}, [] (T& t) { t.chooseKitWithTheLongSound(); } },
        { "Project", {}, [] (T& t) { t.loadProjectWithTheLongSound(); } },
        { "RandomFill", {}, [] (T& t) { t.window().randomFill(); } },
        { "ClearGridAfterLoadToPad",
          [] (T& t) {
              t.window().selectedPad = kPad;
              t.window().library.onLoadToPad (t.longOne);
          },
          [] (T& t) { t.window().clearGrid(); } },
        // The kit gives kOtherPad the short sound, still on its way: it goes
        // to pad 0 with the swap, and pad 0's hit to kOtherPad.
        { "SwapDuringALoadingKit", [] (T& t) { t.chooseKitWithTheLongSound(); }, [] (T& t) { t.window().swapPads (kOtherPad, 0); },
          [] (T& t, const std::string& landed) {
              EXPECT_EQ (T::fileOn (landed, 0), t.shortOne.getFullPathName());
              EXPECT_EQ (t.processor->engine()->sampleFrames (0), kShortFrames + 7);
              EXPECT_EQ (T::fileOn (landed, kOtherPad), "00 hit.wav");
              EXPECT_EQ (t.processor->engine()->sampleFrames (kOtherPad), kShortFrames);
              EXPECT_EQ (T::fileOn (landed, kPad), t.longOne.getFullPathName());
              EXPECT_EQ (t.processor->engine()->sampleFrames (kPad), kLongFrames);
          } },
    };
    return rows;
}

void PrintTo (const Action& action, std::ostream* os) { *os << action.name; }

class UndoAnAction : public UndoWhileLoading, public ::testing::WithParamInterface<std::tuple<Action, UndoWhen>>
{
};

TEST_P (UndoAnAction, TakesItBackAndRedoBringsItBack)
{
    const auto& [action, when] = GetParam();
    const juce::String picture = juce::String ("plugin/undo_while_loading_") + action.name + "_"
                                 + (when == UndoWhen::atOnce ? "at_once" : when == UndoWhen::whileLoading ? "while_loading" : "after_landing");
    select (kPad);
    holdDecodes();
    if (action.before)
        action.before (*this);
    const auto shownBefore = shown();
    const auto savedBefore = projectOf (save (SavedOn::messageThread));
    const auto stepsBefore = labelsOfTheSteps();

    action.act (*this);
    window().tick();
    const auto shownMade = shown();
    const auto savedMade = projectOf (save (SavedOn::hostThread));
    EXPECT_NE (savedMade, savedBefore) << "the action is not in the save";
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore.size() + 1) << "the action is not one step at once";
    EXPECT_FALSE (history().canRedo());
    expectButtonsFollowTheStacks();

    if (when == UndoWhen::whileLoading)
    {
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() > 0 || ! window().padLoadsPending(); }))
            << "the action's sounds neither decode nor are in";
    }
    if (when == UndoWhen::afterLanding)
    {
        landEverything();
        holdDecodes();
        EXPECT_EQ (history().history.undoStack.size(), stepsBefore.size() + 1) << "the landing was a step";
    }

    // Undo: the action taken back, its loads stopped.
    window().undoButton.onClick();
    window().tick();
    // Taken back before it landed, it leaves every pad as it was; landed, the
    // sounds before it come in again.
    if (! action.before && when != UndoWhen::afterLanding)
    {
        EXPECT_EQ (shown(), shownBefore) << "the pads do not show what they showed before the action";
    }
    expectShowsTheStateGoneTo (save (SavedOn::messageThread));
    EXPECT_EQ (landedFrom (savedBefore, save (SavedOn::hostThread)), savedBefore) << "the save does not hold the state before the action";
    EXPECT_EQ (labelsOfTheSteps(), stepsBefore);
    EXPECT_EQ (history().history.redoStack.size(), 1u);
    expectButtonsFollowTheStacks();
    velka::test::renderToTestOutput (*editor, picture + "_undone");

    // Whatever was on its way lands: nothing of the action, and Redo stays.
    landEverything();
    EXPECT_EQ (landedFrom (savedBefore, save (SavedOn::messageThread)), savedBefore);
    const auto shownUndone = shown();
    EXPECT_FALSE (anyLoading (shownUndone));
    EXPECT_EQ (history().history.redoStack.size(), 1u) << "a landing emptied Redo";
    EXPECT_EQ (labelsOfTheSteps(), stepsBefore);
    expectButtonsFollowTheStacks();

    // Redo: the action again, loading again, as it was made.
    holdDecodes();
    window().redoButton.onClick();
    window().tick();
    // Redone after it landed, the step is the landed form of the action.
    EXPECT_EQ (landedFrom (savedMade, save (SavedOn::hostThread)), savedMade) << "the redo goes elsewhere than the action";
    expectShowsTheStateGoneTo (save (SavedOn::messageThread));
    // What the action showed, but a sound that came in meanwhile (the
    // action's save names it) is shown instead of "Loading".
    {
        const auto redone = shown();
        const auto pads = documentOf (savedMade).getProperty ("pads", {});
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
        {
            const auto p = static_cast<std::size_t> (pad);
            const auto named = pads[pad].getProperty ("file", {}).toString();
            const auto name = named.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false).toStdString();
            EXPECT_TRUE (redone[p] == shownMade[p] || (shownMade[p] == DrumWindow::kLoadingLabel && redone[p] == name))
                << "pad " << pad << " shows \"" << redone[p] << "\", after the action \"" << shownMade[p] << "\"";
        }
    }
    EXPECT_FALSE (history().canRedo());
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore.size() + 1);
    expectButtonsFollowTheStacks();
    velka::test::renderToTestOutput (*editor, picture + "_redone");
    landEverything();
    const auto savedLanded = projectOf (save (SavedOn::messageThread));
    EXPECT_EQ (landedFrom (savedMade, save (SavedOn::messageThread)), savedMade) << "the action landed elsewhere than its step went";
    if (action.check)
        action.check (*this, save (SavedOn::messageThread));
    const auto shownLanded = shown();
    EXPECT_FALSE (anyLoading (shownLanded));
    EXPECT_EQ (history().history.undoStack.size(), stepsBefore.size() + 1) << "the landing was a step";

    // Landed, the same two steps are walked.
    velka::test::undoAndWait (window());
    window().tick();
    EXPECT_EQ (shown(), shownUndone);
    EXPECT_EQ (history().history.redoStack.size(), 1u);
    velka::test::redoAndWait (window());
    window().tick();
    EXPECT_EQ (shown(), shownLanded);
    EXPECT_EQ (projectOf (save (SavedOn::messageThread)), savedLanded);
    EXPECT_FALSE (history().canRedo());
    expectButtonsFollowTheStacks();
}

INSTANTIATE_TEST_SUITE_P (Table, UndoAnAction,
                          ::testing::Combine (::testing::ValuesIn (actions()),
                                              ::testing::Values (UndoWhen::atOnce, UndoWhen::whileLoading, UndoWhen::afterLanding)),
                          [] (const ::testing::TestParamInfo<std::tuple<Action, UndoWhen>>& row) {
                              const auto when = std::get<1> (row.param);
                              return std::string (std::get<0> (row.param).name)
                                     + (when == UndoWhen::atOnce         ? "_UndoneAtOnce"
                                        : when == UndoWhen::whileLoading ? "_UndoneWhileItLoads"
                                                                         : "_UndoneAfterItLanded");
                          });

// ---------------------------------------------------------------------------
// Several actions in a row, each still loading when the next is made.

TEST_F (UndoWhileLoading, ActionsInARowAreAsManyStepsEachWhatTheWindowShowed)
{
    struct Case
    {
        const char* name;
        std::vector<std::function<void()>> steps;
    };
    const auto kitGiving = [this] (const juce::File& onPad, const juce::File& onOther) {
        return [this, onPad, onOther] {
            applyKit ([&] (juce::var& kit) {
                setCell (kit, kPad, onPad, 1);
                setCell (kit, kOtherPad, onOther, 2);
            });
        };
    };
    const auto loadToPad = [this] (const juce::File& file) {
        return [this, file] {
            window().selectedPad = kPad;
            window().library.onLoadToPad (file);
        };
    };
    const Case cases[] = {
        { "two kits", { kitGiving (longOne, shortOne), kitGiving (other, longOne) } },
        { "Load to Pad twice onto one pad", { loadToPad (longOne), loadToPad (other) } },
        { "Load to Pad, a kit, Random Fill", { loadToPad (longOne), kitGiving (shortOne, other), [this] { window().randomFill(); } } },
        { "a kit, Clear Pad on one of its pads, Load to Pad onto it",
          { kitGiving (longOne, shortOne), [this] { window().clearCell (kPad); }, loadToPad (other) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        select (kPad);
        history().reset (false);
        while (history().settlePollsLeft() > 0)
            history().poll();
        holdDecodes();

        // What a save held before each action and after the last.
        std::vector<std::string> savedAt { projectOf (save (SavedOn::messageThread)) };
        for (const auto& step : c.steps)
        {
            step();
            window().tick();
            expectShowsTheStateGoneTo (save (SavedOn::messageThread));
            savedAt.push_back (projectOf (save (SavedOn::messageThread)));
        }
        ASSERT_EQ (history().history.undoStack.size(), c.steps.size());

        // Walked back and forth while they load, then once everything landed.
        for (const bool landed : { false, true })
        {
            SCOPED_TRACE (landed ? "landed" : "loading");
            // One press of the button, then the state of step i.
            const auto walkTo = [&] (juce::Button& button, std::size_t i) {
                SCOPED_TRACE ((&button == &window().undoButton ? "undo to step " : "redo to step ") + std::to_string (i));
                button.onClick();
                if (landed)
                    velka::test::waitForPadLoads (window());
                window().tick();
                const auto saved = save (SavedOn::hostThread);
                const auto got = landed ? landedFrom (savedAt[i], saved) : projectOf (saved);
                EXPECT_TRUE (got == savedAt[i]) << differencesOf (got, savedAt[i]);
                expectShowsTheStateGoneTo (save (SavedOn::messageThread));
                if (landed)
                {
                    EXPECT_FALSE (anyLoading (shown()));
                }
            };
            for (auto i = c.steps.size(); i-- > 0;)
                walkTo (window().undoButton, i);
            EXPECT_FALSE (history().canUndo());
            for (std::size_t i = 1; i <= c.steps.size(); ++i)
                walkTo (window().redoButton, i);
            EXPECT_FALSE (history().canRedo());
            landEverything();
            EXPECT_EQ (history().history.undoStack.size(), c.steps.size()) << "a landing was a step";
        }
    }
}

// ---------------------------------------------------------------------------
// Kit A, whose pad 1 takes a sound that kit B plays on pad 2, then kit B;
// an undo back to A while A's other sounds load, and a redo to B: every pad
// and the Sampler card show the state gone to, never the state left. A pad
// whose sound is at hand (another pad plays it) shows it, wave and all, at
// once; the others show "Loading" until theirs land.

TEST_F (UndoWhileLoading, EveryPadAndTheSamplerCardShowTheStateGoneTo)
{
    const auto take = pack.addOutside ("take.wav", kShortFrames + 21);
    const auto kitA = [&] (juce::var& kit) {
        setCell (kit, 0, longOne, 0);
        setCell (kit, 1, take, 0);
        setCell (kit, 2, other, 0);
    };
    const auto kitB = [&] (juce::var& kit) {
        setCell (kit, 0, shortOne, 0);
        setCell (kit, 1, pack.add ("snare.wav", kShortFrames + 33), 0);
        setCell (kit, 2, take, 0);
    };
    applyKit (kitA);
    landEverything();
    applyKit (kitB);
    landEverything();
    select (1);
    ASSERT_EQ (window().padCard.sampleName(), "snare");

    struct Walk
    {
        juce::Button& button;
        const char* what;
        std::array<const char*, 3> shownWhileLoading; // pads 0 to 2
        std::array<const char*, 3> landed;
        const char* picture;
    };
    const char* loading = DrumWindow::kLoadingLabel;
    const Walk walks[] = {
        { window().undoButton, "the undo to kit A", { loading, "take", loading }, { "long", "take", "other" }, "plugin/undo_to_a_kit_still_loading" },
        { window().redoButton, "the redo to kit B", { loading, loading, "take" }, { "short", "snare", "take" }, "plugin/redo_to_a_kit_still_loading" },
    };
    for (const auto& walk : walks)
    {
        SCOPED_TRACE (walk.what);
        holdDecodes();
        walk.button.onClick();
        window().tick();
        for (int pad = 0; pad < 3; ++pad)
            EXPECT_EQ (window().padGrid.padState (pad).label, walk.shownWhileLoading[static_cast<std::size_t> (pad)]) << "pad " << pad;
        const bool cardLoading = std::string (walk.shownWhileLoading[1]) == loading;
        EXPECT_EQ (window().padCard.sampleName(), walk.shownWhileLoading[1]) << "the Sampler card";
        EXPECT_EQ (window().padCard.inspector().wave() == nullptr, cardLoading) << "the Sampler card's wave";
        velka::test::renderToTestOutput (*editor, walk.picture);
        landEverything();
        for (int pad = 0; pad < 3; ++pad)
            EXPECT_EQ (window().padGrid.padState (pad).label, walk.landed[static_cast<std::size_t> (pad)]) << "pad " << pad;
        EXPECT_EQ (window().padCard.sampleName(), walk.landed[1]);
        EXPECT_NE (window().padCard.inspector().wave(), nullptr);
    }
}
} // namespace
