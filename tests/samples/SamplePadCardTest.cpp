// The Sampler card: the pad record round-trips through setPad and through
// every control's edit, setters limit and never report, the direction is
// shared with the inspector, the note chip, and the layout when cramped.

#include "samples/SampleInspectorTestKit.h"
#include "support/JuceTestEnvironment.h"
#include "ui/samples/SamplePadCard.h"

#include <gtest/gtest.h>

using zib::ui::SampleInspector;
using zib::ui::SamplePadCard;
using Pad = SamplePadCard::Pad;
namespace kit = zib::test::inspector;

namespace
{
// Drives one card both ways: records go in through the setters and are read back from the card,
// its controls and its inspector, while synthetic clicks go in as pixels and come back as whole
// records through onChange. GoogleTest builds a new fixture for each test, so the card starts
// fresh with a 48000-frame wave and an empty list of reports. The callback appends to that list,
// and tests count its entries to tell a user edit from a silent setter. Tests that make several
// edits must therefore clear the list or count on from the earlier ones.
class PadCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        card.setWave (kit::decayingTone (48000, 48000.0));
        card.onChange = [this] (const Pad& p)
        {
            reports.push_back (p);
            // Runs inside the callback, so the card and its inspector must both hold the new value
            // before the report goes out, not just after the click returns.
            EXPECT_EQ (p, card.pad()); // the whole record, as the card holds it
            EXPECT_EQ (p.params, card.inspector().params());
        };
    }

    void snapshot (const juce::String& name)
    {
        velka::test::renderToTestOutput (card, "samples/sample_pad_card_" + name);
    }

    // The segment's bounds are asked for at each click, so the click follows the card's current
    // layout.
    void clickSegment (zib::ui::SegmentedControl& control, int index)
    {
        velka::test::click (control, control.segmentBounds (index).getCentre());
    }

    // Clicks 10 pixels in from the right edge at mid-height. Modifiers pass through, as Shift
    // makes a larger step.
    void stepUp (zib::ui::ValueStepper& stepper, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> at (static_cast<float> (stepper.getWidth() - 10), stepper.getHeight() * 0.5f);
        velka::test::click (stepper, at, mods);
    }

    void stepDown (zib::ui::ValueStepper& stepper)
    {
        const juce::Point<float> at (10.0f, stepper.getHeight() * 0.5f);
        velka::test::click (stepper, at);
    }

    SamplePadCard card;
    std::vector<Pad> reports;
};

// Nothing is limited here, so a test can build an out-of-range record on purpose. Start and end
// are frames, the fades milliseconds; type is 0, 1 for loop or 2 for ping-pong.
Pad makePad (int start, int end, float db, double in, double out, bool reversed, int type, int semitones, int cents, int choke,
             bool voices, float pan)
{
    Pad p;
    p.params.startFrame = start;
    p.params.endFrame = end;
    p.params.levelDb = db;
    p.params.fadeInMs = in;
    p.params.fadeOutMs = out;
    p.params.reversed = reversed;
    p.params.playType = type;
    p.semitones = semitones;
    p.cents = cents;
    p.choke = choke;
    p.voices = voices;
    p.pan = pan;
    return p;
}
} // namespace

TEST_F (PadCardTest, EveryFieldRoundTripsThroughSetPad)
{
    // Each record is already within the limits, so it must come back unchanged. They reach the
    // ends of the ranges: semitones ±24, cents ±100, pan ±1, level 6 dB and a region of one frame
    // (5 to 6). The 20 ms fade is 960 frames at 48 kHz, just inside its 1000-frame region.
    const Pad pads[] {
        makePad (0, 48000, 0.0f, 0.0, 0.0, false, 0, 0, 0, 0, false, 0.0f),
        makePad (100, 2000, -12.5f, 3.0, 10.0, true, 1, -24, 100, 4, true, -1.0f),
        makePad (47000, 48000, 6.0f, 20.0, 0.0, false, 2, 24, -100, 2, false, 1.0f),
        makePad (5, 6, -24.0f, 0.0, 0.0, true, 2, 7, -33, 1, true, 0.25f),
    };
    for (const auto& p : pads)
    {
        // The start frames all differ, so they identify the failing record here and keep the
        // snapshot names apart below.
        SCOPED_TRACE (p.params.startFrame);
        card.setPad (p);
        EXPECT_EQ (card.pad(), p);
        EXPECT_EQ (card.inspector().params(), p.params);
        EXPECT_EQ (card.typeControl().selectedIndex(), p.params.playType);
        EXPECT_EQ (card.directionControl().selectedIndex(), p.params.reversed ? 1 : 0);
        EXPECT_EQ (card.chokeControl().selectedIndex(), p.choke);
        EXPECT_EQ (card.voicesControl().selectedIndex(), p.voices ? 1 : 0);
        EXPECT_EQ (card.semitoneStepper().value(), p.semitones);
        EXPECT_EQ (card.centStepper().value(), p.cents);
        snapshot ("round_trip_" + juce::String (p.params.startFrame));
    }
    EXPECT_TRUE (reports.empty());
}

TEST_F (PadCardTest, EveryControlEditsItsFieldAndReportsTheWholeRecord)
{
    // Every edit below ends on a value other than the one here. Choke starts at 1, for instance,
    // so both 3 and Off are real changes.
    const auto base = makePad (1000, 30000, -3.0f, 5.0, 8.0, false, 0, 2, -10, 1, false, 0.5f);
    card.setPad (base);

    struct Case
    {
        const char* name;
        std::function<void()> edit;
        // Applies the one expected change to a copy of the base, so an edit that also disturbs
        // another field fails the comparison.
        std::function<void (Pad&)> expect;
    };
    // Steps count from the base: semitones go from 2 to 3, or to 14 with Shift (a step of 12), and
    // cents from -10 to -11. Double-clicking the level handle takes -3 dB back to 0.
    const Case cases[] {
        { "TYPE Loop", [&] { clickSegment (card.typeControl(), 1); }, [] (Pad& p) { p.params.playType = 1; } },
        { "TYPE Ping-Pong", [&] { clickSegment (card.typeControl(), 2); }, [] (Pad& p) { p.params.playType = 2; } },
        { "DIRECTION Reverse", [&] { clickSegment (card.directionControl(), 1); }, [] (Pad& p) { p.params.reversed = true; } },
        { "CHOKE 3", [&] { clickSegment (card.chokeControl(), 3); }, [] (Pad& p) { p.choke = 3; } },
        { "CHOKE Off", [&] { clickSegment (card.chokeControl(), 0); }, [] (Pad& p) { p.choke = 0; } },
        { "VOICES Poly", [&] { clickSegment (card.voicesControl(), 1); }, [] (Pad& p) { p.voices = true; } },
        { "semitone up", [&] { stepUp (card.semitoneStepper()); }, [] (Pad& p) { p.semitones = 3; } },
        { "semitone Shift-up", [&] { stepUp (card.semitoneStepper(), juce::ModifierKeys::shiftModifier); },
          [] (Pad& p) { p.semitones = 14; } },
        { "cent down", [&] { stepDown (card.centStepper()); }, [] (Pad& p) { p.cents = -11; } },
        { "inspector level", [&] { velka::test::doubleClick (card.inspector(), card.inspector().handlePosition (SampleInspector::Handle::Level)); },
          [] (Pad& p) { p.params.levelDb = 0.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        card.setPad (base);
        // Drops the previous case's report, so the count below covers this edit alone.
        reports.clear();
        c.edit();
        auto expected = base;
        c.expect (expected);
        // Must be an ASSERT: back() on an empty vector is undefined behaviour. A failure here also
        // ends the loop, so later cases do not run.
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports.back(), expected);
        EXPECT_EQ (card.pad(), expected);
        snapshot ("edit_" + juce::String (c.name).replaceCharacter (' ', '_').toLowerCase());
    }
}

TEST_F (PadCardTest, SetPadLimitsAndMovesTheControlsSilently)
{
    auto p = makePad (0, 1000, 0.0f, 0.0, 0.0, false, 1, 30, -150, 7, true, 2.0f);
    card.setPad (p);
    EXPECT_EQ (card.pad().semitones, 24);
    EXPECT_EQ (card.pad().cents, -100);
    EXPECT_EQ (card.pad().choke, 4);
    EXPECT_FLOAT_EQ (card.pad().pan, 1.0f);
    EXPECT_TRUE (card.pad().voices);
    EXPECT_EQ (card.semitoneStepper().value(), 24);
    EXPECT_EQ (card.centStepper().value(), -100);
    EXPECT_EQ (card.chokeControl().selectedIndex(), 4);
    EXPECT_EQ (card.typeControl().selectedIndex(), 1);

    // The params are clamped by the inspector against the slice.
    p.params.startFrame = 90000;
    p.params.levelDb = 20.0f;
    card.setPad (p);
    // Start 90000 lies beyond the 48000 frames, so it becomes the last frame, 47999. The end was
    // 1000 and moves up to 48000, which keeps the region one frame long.
    EXPECT_EQ (card.pad().params.startFrame, 47999);
    EXPECT_EQ (card.pad().params.endFrame, 48000);
    EXPECT_FLOAT_EQ (card.pad().params.levelDb, 6.0f);
    snapshot ("limited");

    // The slice and the wave clamp the record's params as well.
    card.setSlice ({ 0, 20000 });
    // The inspector does the clamping, so the card's own record has to follow it even though no
    // report is sent.
    EXPECT_EQ (card.pad().params, card.inspector().params());
    EXPECT_EQ (card.pad().params.startFrame, 19999);
    card.setWave (kit::decayingTone (500, 44100.0));
    EXPECT_EQ (card.pad().params.endFrame, 500);

    card.setPadNumber (9);
    card.setSampleName ("Kick Deep");
    card.setPadNote (64);
    card.setPlayhead (100.0);
    // Covers the whole test: both setPad calls, the new slice and wave, and the four setters just
    // above.
    EXPECT_TRUE (reports.empty());
}

TEST_F (PadCardTest, DirectionIsSharedWithTheInspector)
{
    card.setPad (makePad (2000, 12000, 0.0f, 0.0, 0.0, false, 0, 0, 0, 0, false, 0.0f));
    card.setBounds (0, 0, 900, 330);

    clickSegment (card.directionControl(), 1);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports.back().params.reversed);
    EXPECT_TRUE (card.inspector().params().reversed);
    // Reversing leaves the region in source frames: the start stays 2000 and is not mirrored to
    // 36000.
    EXPECT_EQ (reports.back().params.startFrame, 2000);
    snapshot ("reverse_selected");

    // The inspector shows the region mirrored: the true end is on the left.
    auto& inspector = card.inspector();
    const float midY = inspector.waveArea().getCentreY();
    // Mirrored, true end 12000 is drawn at 48000 - 12000 = 36000, left of true start 2000 at
    // 46000. The handle found there is Start, so the name goes with the side on screen, not with
    // the record's field.
    EXPECT_EQ (kit::handleOnScreen (inspector, { inspector.frameToX (48000.0 - 12000.0), midY }), SampleInspector::Handle::Start);

    // Its direction button flips back; DIRECTION follows; one report.
    velka::test::click (inspector, kit::displayPosition (inspector, SampleInspector::Handle::Direction));
    // Two in total, one per click: moving DIRECTION to match must not send a report of its own.
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_FALSE (reports.back().params.reversed);
    EXPECT_EQ (card.directionControl().selectedIndex(), 0);
    snapshot ("direction_clicked_back");
}

TEST_F (PadCardTest, NoteChipAndNoteNames)
{
    struct Case
    {
        int note;
        const char* text;
    };
    // The octave is note / 12 - 1, so 60 gives 4 and 0 gives -1. For 127, 10 - 1 gives octave 9
    // and the remainder 7 is G. A note of -1 has no text.
    for (const auto c : { Case { 60, "C4" }, Case { 0, "C-1" }, Case { 61, "C#4" }, Case { 127, "G9" }, Case { 35, "B1" },
                          Case { -1, "" } })
        EXPECT_EQ (SamplePadCard::noteText (c.note), c.text) << c.note;

    card.setPadNote (200);
    EXPECT_EQ (card.padNote(), 127);
    EXPECT_EQ (SamplePadCard::noteText (card.padNote()), "G9");
    velka::test::renderToTestOutput (card, "samples/sample_pad_card_note_127");
    // Negative notes all settle on -1, the value whose text is empty, rather than on note 0.
    card.setPadNote (-5);
    EXPECT_EQ (card.padNote(), -1);
}

TEST_F (PadCardTest, LayoutAndCrampedCard)
{
    card.setSize (SamplePadCard::kDesignWidth, SamplePadCard::kDesignHeight);
    // 560 - 28 = 532 of content: a 330 column and a 14 gap leave 188 for the inspector.
    EXPECT_EQ (card.inspector().getBounds(), juce::Rectangle<int> (14, 54, 188, 262));
    // The column starts at 14 + 188 + 14 = 216. Its captions are 72 wide, which puts the controls
    // at 288.
    EXPECT_EQ (card.captionArea (SamplePadCard::Caption::Type), juce::Rectangle<int> (216, 54, 72, 30));
    // Voices is the fifth row; rows are 30 high with a gap of 8, hence the pitch of 38.
    EXPECT_EQ (card.captionArea (SamplePadCard::Caption::Voices).getY(), 54 + 4 * 38);
    EXPECT_EQ (card.semitoneStepper().getX(), 288);
    EXPECT_EQ (card.centStepper().getX(), card.semitoneStepper().getRight() + 8);
    EXPECT_EQ (card.typeControl().getHeight(), 26);

    // Narrower than 330 + 28: no inspector, the column takes everything.
    card.setSize (340, 330);
    EXPECT_EQ (card.inspector().getWidth(), 0);
    // The column moves to the left margin, where the inspector was.
    EXPECT_EQ (card.captionArea (SamplePadCard::Caption::Type).getX(), 14);
    // Very cramped: nothing negative.
    snapshot ("column_only");
    // Smaller than the 28 pixels of side margins, so a plain subtraction would give a content
    // width of -8.
    card.setSize (20, 20);
    for (auto* child : card.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
    snapshot ("cramped");
}

TEST_F (PadCardTest, PaintsItsStates)
{
    velka::test::ScopedTestTheme theme;
    card.setSize (SamplePadCard::kDesignWidth, SamplePadCard::kDesignHeight);
    velka::test::renderToTestOutput (card, "samples/sample_pad_card_default");

    card.setPadNumber (12);
    card.setPadNote (71);
    card.setSampleName ("Snare Tight Long Name That Does Not Fit In The Title Row");
    card.setPad (makePad (4000, 30000, -4.5f, 12.0, 60.0, true, 2, -7, 25, 3, true, 0.0f));
    velka::test::renderToTestOutput (card, "samples/sample_pad_card_reversed_pingpong");

    card.setSize (900, 330);
    card.setPad (makePad (4000, 30000, -4.5f, 12.0, 60.0, false, 1, 12, 0, 0, false, 0.0f));
    velka::test::renderToTestOutput (card, "samples/sample_pad_card_wide_loop");

    card.setSize (340, 330);
    velka::test::renderToTestOutput (card, "samples/sample_pad_card_narrow");

    // The record set earlier stays in place while its wave goes away, so the card has to paint
    // with a region but no sound behind it.
    card.setWave (nullptr);
    card.setSampleName ({});
    card.setPadNote (-1);
    card.setSize (SamplePadCard::kDesignWidth, SamplePadCard::kDesignHeight);
    velka::test::renderToTestOutput (card, "samples/sample_pad_card_empty");
    EXPECT_TRUE (reports.empty());
}
