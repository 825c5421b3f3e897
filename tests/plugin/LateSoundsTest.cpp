// What comes late acts on its own pad's sound alone. Every way a sound
// comes to a pad (Load to Pad, a drop, a kit, Random Fill, an Undo or a Redo
// that loads it) times everything the user does while it loads (choosing
// another pad, editing that pad or another, a mute, a swap, a knob drag, a
// second offer on the pad) times how it ends (it lands, or it is refused),
// the decodes held at the gate until the user is done. Afterwards: the
// selection is the user's; each pad holds what the user and the load left
// it (a refused offer leaves its pad as it was, an earlier load on its way
// lands; a refused sound a document named leaves its pad without one);
// every edit stays, in the window and in saves on the message thread and a
// host's thread; each undo step is the user's own, none names the refused
// file, and Undo walks to the start and Redo back to where it was.

#include "LoadingActionsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace velka::test::loading;
using velka::test::pumpUntil;
constexpr int kPads = zib::velka::kNumPads;

class LateSounds : public LoadingActions
{
public:
    void SetUp() override
    {
        LoadingActions::SetUp();
        if (HasFatalFailure())
            return;
        // Random Fill draws from sixteen sounds: the one it brings is on one pad.
        ASSERT_TRUE (fillFolder().getChildFile ("long.wav").deleteFile());
        late = pack.addOutside ("late.wav", kLongFrames);
        // The pad the sounds come to holds its own level, told from a load's.
        select (kPad);
        auto pad = settingsOf (kPad);
        pad.params.levelDb = -9.0f;
        window().padCard.onChange (pad);
        select (0);
        history().poll();
    }

    void select (int pad) { window().padGrid.onPadSelected (pad); }
    zib::ui::SamplePadCard::Pad settingsOf (int pad) { return window().kitBench.pads.settings[static_cast<std::size_t> (pad)]; }
    const juce::File& fileOnPad (int pad) { return window().kitBench.pads.files[static_cast<std::size_t> (pad)]; }
    int framesOnPad (int pad) { return processor->engine()->sampleFrames (pad); }

    // The sound no longer decodes: a pad given it refuses it.
    void spoil (const juce::File& file) { ASSERT_TRUE (file.replaceWithText ("no sound in here")); }

    void expectHeld() { ASSERT_TRUE (pumpUntil ([this] { return gate.held() > 0; })) << "nothing decodes"; }

    // Every pad's file, as the window holds them.
    std::array<juce::File, kPads> files()
    {
        std::array<juce::File, kPads> all;
        for (int pad = 0; pad < kPads; ++pad)
            all[static_cast<std::size_t> (pad)] = fileOnPad (pad);
        return all;
    }

    // The frames a file's sound has on a pad.
    int framesOf (const juce::File& file) const
    {
        if (file == juce::File())
            return 0;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        return reader != nullptr ? static_cast<int> (reader->lengthInSamples) : 0;
    }

    juce::File late;      // the sound the rows end with: long, or refused
    juce::File brought;   // the sound the offer brings (late, or for a second offer the long one)
    int loadingPad = kPad; // the pad the offer brought it to
};

// ---------------------------------------------------------------------------

struct Offer
{
    const char* name;
    // A refused sound leaves the pad as it was (else without a sample).
    bool givesBack;
    // The user chose the pad it comes to.
    bool choosesThePad;
    // Before the decodes are held; the sound not spoiled yet.
    std::function<void (LateSounds&)> setUp;
    // Brings t.brought to a pad, which it leaves in t.loadingPad.
    std::function<void (LateSounds&)> make;
    int stepsLanded, stepsRefused; // what it adds to the undo side
};

struct Doing
{
    const char* name;
    // Done while the sound is on its way; returns the pad the user chose last (-1: left as it was).
    std::function<int (LateSounds&)> act;
    int steps;                   // its own undo steps
    bool secondOffer = false;    // the row ends with the second offer's sound
    bool swaps = false;          // the loading pad and kOtherPad trade places
    bool edits = false;          // it set the semitones of the pad it chose to kSemitones
    bool mutes = false;
    // The ending comes in the middle of a drag: to a value, and the value.
    std::function<void (LateSounds&, double)> dragTo = {};
    std::function<double (LateSounds&)> dragged = {};
    bool dragsThePadsLevel = false;
};

constexpr int kSemitones = 7;

const std::vector<Offer>& offers()
{
    using T = LateSounds;
    static const std::vector<Offer> rows {
        { "Load to Pad", true, true, {},
          [] (T& t) {
              t.select (kPad);
              t.window().library.onLoadToPad (t.brought);
              t.loadingPad = kPad;
          },
          1, 0 },
        { "a drop", true, true, {},
          [] (T& t) {
              t.window().padGrid.onSampleDropped (kPad, t.brought);
              t.loadingPad = kPad;
          },
          1, 0 },
        { "a kit", false, false, {},
          [] (T& t) {
              t.applyKit ([&t] (juce::var& kit) { t.setCell (kit, kPad, t.brought, 5); });
              t.loadingPad = kPad;
          },
          1, 1 },
        { "Random Fill", true, false, {},
          [] (T& t) {
              ASSERT_TRUE (t.brought.copyFileTo (t.fillFolder().getChildFile ("brought.wav")));
              t.window().randomFill();
              t.loadingPad = -1;
              for (int pad = 0; pad < kPads; ++pad)
                  if (t.fileOnPad (pad).getFileName() == "brought.wav")
                      t.loadingPad = pad;
              ASSERT_GE (t.loadingPad, 0) << "no pad took the sound";
          },
          1, 1 },
        { "an Undo that loads",
          false,
          false,
          [] (T& t) {
              t.onPad (kPad, t.brought);
              t.landEverything();
              t.onPad (kPad, t.other);
              t.landEverything();
              t.select (0);
          },
          [] (T& t) {
              t.window().undoButton.onClick();
              t.loadingPad = kPad;
          },
          -1, -1 },
        { "a Redo that loads",
          false,
          false,
          [] (T& t) {
              t.onPad (kPad, t.other);
              t.landEverything();
              t.onPad (kPad, t.brought);
              t.landEverything();
              t.window().undoButton.onClick();
              t.landEverything();
              t.select (0);
          },
          [] (T& t) {
              t.window().redoButton.onClick();
              t.loadingPad = kPad;
          },
          1, 1 },
    };
    return rows;
}

const std::vector<Doing>& doings()
{
    using T = LateSounds;
    const auto setSemitones = [] (T& t, int pad) {
        t.select (pad);
        auto settings = t.settingsOf (pad);
        settings.semitones = kSemitones;
        t.window().padCard.onChange (settings);
        return pad;
    };
    static const std::vector<Doing> rows {
        { .name = "chooses another pad",
          .act = [] (T& t) {
              t.select (kOtherPad == t.loadingPad ? kPad : kOtherPad);
              return t.window().selectedPad;
          },
          .steps = 0 },
        { .name = "edits that pad", .act = [setSemitones] (T& t) { return setSemitones (t, t.loadingPad); }, .steps = 1, .edits = true },
        { .name = "edits another pad",
          .act = [setSemitones] (T& t) { return setSemitones (t, t.loadingPad == kOtherPad ? kPad : kOtherPad); },
          .steps = 1,
          .edits = true },
        { .name = "mutes that pad",
          .act = [] (T& t) {
              t.window().padGrid.onPadMuteChanged (t.loadingPad, true);
              return -1;
          },
          .steps = 1,
          .mutes = true },
        { .name = "swaps that pad",
          .act = [] (T& t) {
              t.window().swapPads (t.loadingPad, t.loadingPad == kOtherPad ? kPad : kOtherPad);
              return t.window().selectedPad;
          },
          .steps = 1,
          .swaps = true },
        { .name = "drags a knob",
          .act = [] (T&) { return -1; },
          .steps = 1,
          .dragTo = [] (T& t, double value) { t.window().swingKnob.setValue (value, juce::sendNotificationSync); },
          .dragged = [] (T& t) { return t.window().swingKnob.value(); } },
        { .name = "drags that pad's level",
          .act = [] (T& t) {
              t.select (t.loadingPad);
              return t.loadingPad;
          },
          .steps = 1,
          .dragTo =
              [] (T& t, double value) {
                  auto settings = t.settingsOf (t.window().selectedPad);
                  settings.params.levelDb = static_cast<float> (value);
                  t.window().padCard.onChange (settings);
              },
          .dragged = [] (T& t) { return static_cast<double> (t.settingsOf (t.window().selectedPad).params.levelDb); },
          .dragsThePadsLevel = true },
        { .name = "offers it another sound",
          .act = [] (T& t) {
              t.onPad (t.loadingPad, t.late);
              return t.loadingPad;
          },
          .steps = 0,
          .secondOffer = true },
    };
    return rows;
}

class ALateSound : public LateSounds, public ::testing::WithParamInterface<std::tuple<Offer, Doing, bool>>
{
};

void PrintTo (const Offer& o, std::ostream* os) { *os << o.name; }
void PrintTo (const Doing& d, std::ostream* os) { *os << d.name; }

TEST_P (ALateSound, ActsOnItsOwnPadsSoundAlone)
{
    const auto& [offer, doing, refused] = GetParam();
    brought = doing.secondOffer ? longOne : late;
    if (offer.setUp)
        offer.setUp (*this);
    if (HasFatalFailure())
        return;
    if (refused)
        spoil (late);
    history().poll();
    const auto stepsBefore = static_cast<int> (history().history.undoStack.size());
    const auto before = files();
    std::array<float, kPads> levelsBefore {};
    for (int pad = 0; pad < kPads; ++pad)
        levelsBefore[static_cast<std::size_t> (pad)] = settingsOf (pad).params.levelDb;
    int chosen = window().selectedPad;

    holdDecodes();
    offer.make (*this);
    if (HasFatalFailure())
        return;
    if (offer.choosesThePad)
        chosen = loadingPad;
    EXPECT_EQ (window().selectedPad, chosen) << "a load onto a pad chooses it at once, and nothing else does";
    expectHeld();
    const auto afterOffer = files();

    // What the user does while it loads.
    bool buttonHeld = false;
    history().mouseButtonHeld = [&buttonHeld] { return buttonHeld; };
    const int choice = doing.act (*this);
    if (choice >= 0)
        chosen = choice;
    const int partner = loadingPad == kOtherPad ? kPad : kOtherPad;
    const int endPad = doing.swaps ? partner : loadingPad;
    // A drag: its start, a value in the middle, and where it ends.
    const bool drags = static_cast<bool> (doing.dragTo);
    const double dragMiddle = doing.dragsThePadsLevel ? -12.0 : 58.0;
    const double dragEnd = doing.dragsThePadsLevel ? -3.0 : 63.0;
    double dragStart = 0.0;
    if (drags)
    {
        buttonHeld = true;
        dragStart = doing.dragged (*this);
        doing.dragTo (*this, dragMiddle);
    }
    history().poll();

    // How it ends: everything on its way let through.
    landEverything();
    for (int i = 0; i < 3; ++i)
        window().tick();
    if (drags)
    {
        EXPECT_NEAR (doing.dragged (*this), dragMiddle, 0.01) << "the value under the user's hand changed";
        doing.dragTo (*this, dragEnd);
        history().poll();
        buttonHeld = false;
    }
    history().poll();
    if (std::string (offer.name) == "Load to Pad")
        velka::test::renderToTestOutput (*editor, juce::String ("plugin/late_sound_") + (refused ? "refused_" : "landed_")
                                                      + juce::String (doing.name).replaceCharacter (' ', '_'));

    // The selection is the user's.
    EXPECT_EQ (window().selectedPad, chosen) << "the landing or refusal moved the selection";
    EXPECT_EQ (window().padCard.padNumber(), chosen + 1);

    // Each pad's sound.
    const auto& offered = afterOffer[static_cast<std::size_t> (loadingPad)]; // the file the offer brought
    juce::File expectedOnEnd;
    if (doing.secondOffer)
        expectedOnEnd = refused ? offered : late; // a refused second offer lets the first land
    else if (! refused)
        expectedOnEnd = offered;
    else if (offer.givesBack)
        expectedOnEnd = before[static_cast<std::size_t> (loadingPad)];
    auto expected = afterOffer;
    if (doing.swaps)
        std::swap (expected[static_cast<std::size_t> (loadingPad)], expected[static_cast<std::size_t> (partner)]);
    expected[static_cast<std::size_t> (endPad)] = expectedOnEnd;
    for (int pad = 0; pad < kPads; ++pad)
    {
        SCOPED_TRACE ("pad " + std::to_string (pad));
        const auto& file = expected[static_cast<std::size_t> (pad)];
        EXPECT_EQ (fileOnPad (pad).getFullPathName(), file.getFullPathName());
        EXPECT_EQ (framesOnPad (pad), framesOf (file)) << "the sound it plays";
        EXPECT_FALSE (window().kitBench.pads.awaits (pad));
    }
    EXPECT_FALSE (window().padLoadsPending());

    // Every edit stays, in the window and in both saves.
    const int edited = doing.edits ? choice : -1;
    if (edited >= 0)
    {
        EXPECT_EQ (settingsOf (edited).semitones, kSemitones);
    }
    if (doing.mutes)
    {
        EXPECT_TRUE (processor->model().padMute[endPad]);
    }
    if (drags)
    {
        EXPECT_NEAR (doing.dragged (*this), dragEnd, 0.01);
    }
    const auto named = (doing.secondOffer ? late : offered).getFileName().toStdString(); // the sound refused
    for (const auto where : { SavedOn::messageThread, SavedOn::hostThread })
    {
        SCOPED_TRACE (where == SavedOn::messageThread ? "saved on the message thread" : "saved on a host's thread");
        const auto state = save (where);
        for (int pad = 0; pad < kPads; ++pad)
        {
            EXPECT_EQ (fileOn (state, pad), fileOnPad (pad) == juce::File() ? juce::String() : window().sampleRef (fileOnPad (pad)))
                << "pad " << pad;
        }
        if (refused)
        {
            EXPECT_EQ (state.find (named), std::string::npos) << "the save names the refused sound";
        }
        const auto cells = documentOf (state).getProperty ("pads", {});
        if (edited >= 0)
        {
            EXPECT_EQ (static_cast<int> (cells[edited].getProperty ("semitones", 0)), kSemitones);
        }
        if (doing.mutes)
        {
            EXPECT_TRUE (modelOf (documentOf (state)).padMute[endPad]);
        }
    }

    // The undo side: the load's step (none for a refused offer that was all
    // it changed) and the user's own.
    const int steps = static_cast<int> (history().history.undoStack.size()) - stepsBefore;
    const int offerSteps = doing.secondOffer ? offer.stepsLanded : refused ? offer.stepsRefused : offer.stepsLanded;
    const int doingSteps = doing.secondOffer ? (refused ? 0 : 1) : doing.steps;
    EXPECT_EQ (steps, offerSteps + doingSteps);
    if (refused)
    {
        for (const auto* stack : { &history().history.undoStack, &history().history.redoStack })
            for (const auto& e : *stack)
                EXPECT_EQ (e.text.find (named), std::string::npos) << "a step names the refused sound";
    }

    const auto end = window().documents->snapshotText();
    if (drags)
    {
        // The drag is one step, from the value it started at; a refusal of
        // an offer took back the level the offer gave, which the drag of
        // the pad's level started from.
        velka::test::undoAndWait (window());
        const bool tookBack = doing.dragsThePadsLevel && refused && offer.givesBack;
        EXPECT_NEAR (doing.dragged (*this), tookBack ? levelsBefore[static_cast<std::size_t> (loadingPad)] : dragStart, 0.01)
            << "Undo of the drag";
        velka::test::redoAndWait (window());
    }
    else if (edited >= 0 || doing.mutes)
    {
        // The user's edit is the newest step.
        velka::test::undoAndWait (window());
        if (edited >= 0)
        {
            EXPECT_NE (settingsOf (edited).semitones, kSemitones) << "Undo took back the edit";
        }
        if (doing.mutes)
        {
            EXPECT_FALSE (processor->model().padMute[endPad]) << "Undo took back the mute";
        }
        EXPECT_EQ (fileOnPad (endPad), expectedOnEnd) << "and left the pad's sound";
        velka::test::redoAndWait (window());
    }

    // Undo to the start and Redo back.
    const auto redoSteps = history().history.redoStack.size();
    int walked = 0;
    while (history().canUndo() && walked < 40)
    {
        velka::test::undoAndWait (window());
        ++walked;
        if (refused)
        {
            EXPECT_EQ (window().documents->snapshotText().find (named), std::string::npos) << "Undo went to a state naming the refused sound";
        }
    }
    while (history().canRedo() && walked-- > 0)
        velka::test::redoAndWait (window());
    EXPECT_EQ (history().history.redoStack.size(), redoSteps);
    EXPECT_EQ (window().documents->snapshotText(), end) << "Redo came back to another state";
}

INSTANTIATE_TEST_SUITE_P (LateSounds, ALateSound,
                          ::testing::Combine (::testing::ValuesIn (offers()), ::testing::ValuesIn (doings()), ::testing::Bool()),
                          [] (const auto& row) {
                              auto name = std::string (std::get<0> (row.param).name) + "_" + std::get<1> (row.param).name + "_"
                                          + (std::get<2> (row.param) ? "refused" : "landed");
                              for (auto& c : name)
                                  if (! std::isalnum (static_cast<unsigned char> (c)))
                                      c = '_';
                              return name;
                          });
} // namespace
