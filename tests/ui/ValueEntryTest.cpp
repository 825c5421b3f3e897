// Typed value entry: the parser against the displays the cards use (times,
// frequencies, percentages, named values), and the single popup editor: a
// second one commits the first, Return commits once, Escape nothing, and an
// editor never calls back into (or outlives) a deleted control.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/ValueEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using zib::ui::ValueEntry;

// The displays of the cards' knobs, written out here rather than borrowed
// from the cards so the parser is checked against a known text.
juce::String millisecondsText (double seconds) { return juce::String (seconds * 1000.0) + " ms"; }
juce::String hertzText (double hz) { return juce::String (hz) + " Hz"; }
// The control holds a proportion while the text shows hundredths: 0.25 reads "25%".
juce::String percentText (double proportion) { return juce::String (proportion * 100.0) + "%"; }
// Exactly zero has a name instead of a number, which gives the parser a word to recognise.
juce::String offOrNumber (double v) { return v == 0.0 ? juce::String ("Off") : juce::String (v, 1); }

// Builds the range, current value and display the parser works from. An interval of 0 sets no
// grid; only the note-value test passes one.
ValueEntry::Spec spec (double min, double max, double value, std::function<juce::String (double)> format,
                       double interval = 0.0)
{
    ValueEntry::Spec s;
    s.min = min;
    s.max = max;
    s.interval = interval;
    s.value = value;
    s.format = std::move (format);
    return s;
}

// One typed text and the value it must give. An empty expected value means the parser has to
// refuse the text.
struct ParseCase
{
    const char* what;
    ValueEntry::Spec spec;
    const char* typed;
    std::optional<double> expected;
};
} // namespace

TEST (ValueEntryParse, ReadsTypedTextTheWayTheDisplayShowsIt)
{
    const auto time = spec (0.001, 2.0, 0.25, millisecondsText);
    const auto freq = spec (20.0, 20000.0, 440.0, hertzText);
    const auto percent = spec (0.0, 1.0, 0.5, percentText);
    const auto named = spec (0.0, 10.0, 3.0, offOrNumber);
    // The same time range with its ends exchanged; the parser must cope with min above max.
    const auto reversed = spec (2.0, 0.001, 0.25, millisecondsText);
    // No formatter at all: the typed number is the value, and there is no display unit to apply.
    const auto plain = spec (-12.0, 12.0, 0.0, nullptr);

    // A bare number takes the display's unit first; another unit is tried only if that lands far
    // outside the range. On the frequency control, 3 Hz is within a factor of 7 of the low end and
    // is clamped to 20, while 2 Hz is a factor of 10 below and becomes 2 kHz. A time typed there
    // is inverted: 1 ms gives 1 / 0.001 = 1000 Hz, but 250 ms gives 4 Hz, which is clamped to 20.
    const std::vector<ParseCase> cases {
        { "bare number in the display's milliseconds", time, "250", 0.25 },
        { "milliseconds", time, "250ms", 0.25 },
        { "seconds", time, "0.25s", 0.25 },
        { "decimal comma", time, "1,5s", 1.5 },
        { "unit after a space", time, "  750 ms ", 0.75 },
        { "every reading too large: the first is clamped", time, "5000", 2.0 },
        { "0.5 ms overran the low end: clamped, not 0.5 s", time, "0.5", 0.001 },
        { "far below the low end: read as seconds", time, "0.05", 0.05 },
        { "ends of the range swapped", reversed, "250", 0.25 },
        { "kilo", freq, "2k", 2000.0 },
        { "kilohertz", freq, "2kHz", 2000.0 },
        { "upper-case unit", freq, "2 KHZ", 2000.0 },
        { "bare 2: 2 Hz is far below 20, so 2 kHz", freq, "2", 2000.0 },
        { "bare 3: near 20, so clamped", freq, "3", 20.0 },
        { "a time on a frequency control is its reciprocal", freq, "250ms", 20.0 },
        { "a time whose reciprocal is in range", freq, "1ms", 1000.0 },
        { "percent without sign", percent, "25", 0.25 },
        { "percent with sign", percent, "25%", 0.25 },
        { "a fraction is still percent", percent, "0.25", 0.0025 },
        { "decibels on a percent control mean nothing", percent, "3dB", std::nullopt },
        { "name of a value", named, "off", 0.0 },
        { "name in another case with spaces", named, " O f F ", 0.0 },
        { "number beside a named value", named, "7.5", 7.5 },
        { "unknown word after a number", plain, "3 apples", 3.0 },
        { "negative number", plain, "-4.5", -4.5 },
        { "explicit plus", plain, "+2", 2.0 },
        { "exponent is no unit", plain, "1e3", 1.0 },
        { "leading separator", plain, ".5", 0.5 },
        { "second separator ends the number", plain, "1.2.3", 1.2 },
        { "out of range is clamped", plain, "99", 12.0 },
        { "zero", plain, "0", 0.0 },
        { "only a sign", plain, "-", std::nullopt },
        { "no digit", plain, "abc", std::nullopt },
        { "empty", plain, "   ", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ": \"" + c.typed + "\"");
        const auto result = ValueEntry::parse (c.typed, c.spec);
        // Both sides must agree on whether there is a value before either is dereferenced; the
        // ASSERT ends the test otherwise.
        ASSERT_EQ (result.has_value(), c.expected.has_value());
        if (c.expected)
        {
            // The tolerance grows with the expected value but never drops below 1e-9, so an
            // expected 0 still has some room.
            EXPECT_NEAR (*result, *c.expected, 1e-9 * std::max (1.0, std::abs (*c.expected)));
        }
    }
}

TEST (ValueEntryParse, ReadsTheCardFormattersDisplays)
{
    // The sound cards' own formatters switch units inside one range (Hz to
    // kHz, ms to s): a bare number follows what the display shows now.
    using zib::ui::sound::fmtHz;
    using zib::ui::sound::fmtMs;
    const auto cutoffLow = spec (20.0, 20000.0, 440.0, fmtHz);
    // Same range and formatter as the spec above; only the current value differs. At 5000 the
    // display shows kilohertz, so a bare "2" means 2000 Hz.
    const auto cutoffHigh = spec (20.0, 20000.0, 5000.0, fmtHz);
    const auto delayMs = spec (1.0, 2000.0, 250.0, fmtMs);
    // The range is in milliseconds, but at 1500 the display shows seconds, so a bare "0.5" is 500.
    const auto delayS = spec (1.0, 2000.0, 1500.0, fmtMs);
    const auto mix = spec (0.0, 100.0, 50.0, zib::ui::sound::fmtPercent);

    const std::vector<ParseCase> cases {
        { "hertz display, bare number", cutoffLow, "440", 440.0 },
        { "hertz display, kilohertz typed", cutoffLow, "2.5k", 2500.0 },
        { "kilohertz display, bare number", cutoffHigh, "2", 2000.0 },
        { "kilohertz display, hertz typed", cutoffHigh, "300 Hz", 300.0 },
        { "millisecond display, bare number", delayMs, "250", 250.0 },
        { "millisecond display, seconds typed", delayMs, "1.5s", 1500.0 },
        { "second display, bare number", delayS, "0.5", 500.0 },
        { "second display, milliseconds typed", delayS, "20ms", 20.0 },
        { "percent display", mix, "30", 30.0 },
        { "percent display with sign", mix, "30 %", 30.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ": \"" + c.typed + "\"");
        const auto result = ValueEntry::parse (c.typed, c.spec);
        ASSERT_TRUE (result.has_value());
        // A purely relative tolerance, which works because every expected value in this table is
        // above zero.
        EXPECT_NEAR (*result, *c.expected, 1e-6 * *c.expected);
    }
}

TEST (ValueEntryParse, DisplayLabelsOnTheGridMatchBeforeNumbers)
{
    // A note-value display: the grid's own names are typed back to their values.
    const juce::StringArray names { "1/16", "1/8", "1/4", "1/2", "1 bar" };
    // The interval of 1 puts the grid on 0, 1, 2, 3 and 4, each an index into the names. The
    // leading :: reaches the helper function, which the local variable of the same name hides.
    const auto spec = ::spec (0.0, 4.0, 0.0, [names] (double v) { return names[juce::roundToInt (v)]; }, 1.0);
    // "1/4" is the third label, so its value is 2. Reading the number first would have stopped at
    // the slash and given 1.
    EXPECT_EQ (ValueEntry::parse ("1/4", spec), 2.0);
    // Labels match whatever their case, and the digit in this one must not be taken as the value
    // 1.
    EXPECT_EQ (ValueEntry::parse ("1 BAR", spec), 4.0);
    // A word that is no label and holds no number means nothing.
    EXPECT_FALSE (ValueEntry::parse ("whole", spec).has_value());
}

TEST (ValueEntryParse, NonLinearDisplayIsSolvedOnTheDisplay)
{
    // A display in decibels of a linear gain: typed decibels find the gain.
    const auto spec = ::spec (0.001, 1.0, 0.5,
                              [] (double g) { return juce::String (20.0 * std::log10 (g), 1) + " dB"; });
    const auto result = ValueEntry::parse ("-6 dB", spec);
    ASSERT_TRUE (result.has_value());
    // -6 dB is a gain of about 0.501. The display rounds to a tenth of a decibel, so a small band
    // of gains reads the same, and the result only has to land within 0.002.
    EXPECT_NEAR (*result, std::pow (10.0, -6.0 / 20.0), 0.002);
    // Above the display's top end (0 dB) nothing in range fits: clamped to 1.
    EXPECT_EQ (ValueEntry::parse ("+6 dB", spec), 1.0);
}

namespace
{
// A control stand-in: wants the keyboard focus like the knob and the stepper.
struct Host : juce::Component
{
    Host()
    {
        setWantsKeyboardFocus (true);
        // The placement test's expected rectangles depend on this size, 120 by 90.
        setSize (120, 90);
    }
};

// Finds the editor among the owner's direct children, or returns null if there is none. The
// pointer is borrowed: a finished editor deletes itself when messages run, so don't keep it across
// a pump.
ValueEntry::Editor* editorIn (juce::Component& owner)
{
    for (auto* child : owner.getChildren())
        if (auto* editor = dynamic_cast<ValueEntry::Editor*> (child))
            return editor;
    return nullptr;
}

// Two controls side by side in one window.
class ValueEntryEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds (0, 0, 300, 200);
        window.addAndMakeVisible (first);
        window.addAndMakeVisible (second);
        first.setTopLeftPosition (0, 0);
        second.setTopLeftPosition (150, 0);
    }

    void TearDown() override
    {
        // The open editor is shared by the whole program. It is closed without a commit while the
        // hosts still exist, so that no callback or editor reaches the next test.
        ValueEntry::cancelOpen();
        zib::test::pumpMessages (20); // finished editors delete themselves
    }

    juce::Component window;
    Host first;
    Host second;
};
} // namespace

TEST_F (ValueEntryEditor, OpensCentredOnTheAreaAndKeptInsideTheParent)
{
    struct Case
    {
        juce::Rectangle<int> area;
        juce::Rectangle<int> expected;
    };
    // The area is first grown about its centre, then pushed inside the 120 by 90 parent. { 110,
    // 80, 10, 10 } has its centre at (115, 85), so 48 by 20 would start at (91, 75) and run to 139
    // and 95; moving it back inside gives (72, 70).
    const Case cases[] {
        { { 40, 30, 64, 20 }, { 40, 30, 64, 20 } },  // big enough: as given
        { { 50, 40, 20, 10 }, { 36, 35, 48, 20 } },  // grown to 48 x 20 about its centre
        { { 0, 0, 10, 10 }, { 0, 0, 48, 20 } },      // would stick out left and top
        { { 110, 80, 10, 10 }, { 72, 70, 48, 20 } }, // would stick out right and bottom
        { { 0, 0, 500, 10 }, { 0, 0, 120, 20 } },    // wider than the parent: the parent's width
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        ValueEntry::open (first, c.area, "12", nullptr);
        auto* editor = editorIn (first);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getBounds(), c.expected);
        EXPECT_TRUE (editor->isVisible());
        EXPECT_EQ (editor->getText(), "12");
        // Closes this editor before the next round, since opening another one would commit it. Its
        // callback is null here.
        ValueEntry::cancelOpen();
    }
}

TEST_F (ValueEntryEditor, ASecondEditorCommitsTheFirstBeforeItShows)
{
    std::vector<juce::String> committed;
    // Starts as true, so the later EXPECT_FALSE holds only if the callback really ran and found no
    // second editor.
    bool secondShownWhenFirstCommitted = true;
    ValueEntry::open (first, { 0, 0, 60, 20 }, "1", [&] (const juce::String& text)
                      {
                          committed.push_back (text);
                          // Looks at the moment of the commit, the only time at which the order of
                          // committing and showing can be seen.
                          secondShownWhenFirstCommitted = editorIn (second) != nullptr;
                      });
    ASSERT_TRUE (ValueEntry::isOpen (&first));
    editorIn (first)->setText ("typed", juce::dontSendNotification);

    ValueEntry::open (second, { 0, 0, 60, 20 }, "2", [&] (const juce::String& text) { committed.push_back (text); });
    // No messages are pumped in between: the first editor commits inside the second open call,
    // with the typed text and not the one it opened with.
    ASSERT_EQ (committed.size(), 1u);
    EXPECT_EQ (committed[0], "typed");
    EXPECT_FALSE (secondShownWhenFirstCommitted);
    EXPECT_FALSE (ValueEntry::isOpen (&first));
    EXPECT_TRUE (ValueEntry::isOpen (&second));
    EXPECT_TRUE (ValueEntry::isOpen());
    // The finished editor has already left its control, though its deletion waits for a message.
    EXPECT_EQ (editorIn (first), nullptr);
}

TEST_F (ValueEntryEditor, ReturnThenTheFocusLossCommitsOnce)
{
    int commits = 0;
    ValueEntry::open (first, { 0, 0, 60, 20 }, "5", [&] (const juce::String&) { ++commits; });
    // A SafePointer turns null when the component dies, which lets the test check the deletion
    // without touching freed memory.
    juce::Component::SafePointer<ValueEntry::Editor> editor (editorIn (first));
    ASSERT_NE (editor.getComponent(), nullptr);
    EXPECT_EQ (editor->getHighlightedText(), "5"); // all selected

    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor may still exist at this point, so its handler has to notice that Return has
    // already finished the edit.
    editor->focusLost (juce::Component::focusChangedDirectly); // what leaving the window causes
    zib::test::pumpMessages (50); // the key's and the focus loss's messages, then the deletion
    EXPECT_EQ (commits, 1);
    EXPECT_FALSE (ValueEntry::isOpen());
    EXPECT_EQ (editorIn (first), nullptr);
    EXPECT_EQ (editor.getComponent(), nullptr);

    // Committing with nothing open must do nothing, above all not repeat the last callback.
    ValueEntry::commitOpen(); // nothing is open any more
    EXPECT_EQ (commits, 1);
}

TEST_F (ValueEntryEditor, EscapeCommitsNothingAndFocusLossCommits)
{
    int commits = 0;
    ValueEntry::open (first, { 0, 0, 60, 20 }, "5", [&] (const juce::String&) { ++commits; });
    auto* editor = editorIn (first);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Leaving the field normally commits, so this checks that Escape has already closed the edit
    // for good.
    editor->focusLost (juce::Component::focusChangedDirectly);
    zib::test::pumpMessages (50);
    EXPECT_EQ (commits, 0);
    EXPECT_FALSE (ValueEntry::isOpen());

    juce::String text;
    ValueEntry::open (first, { 0, 0, 60, 20 }, "5", [&] (const juce::String& t) { text = t; ++commits; });
    // Fetched again, because the first editor was deleted during the pump.
    editor = editorIn (first);
    editor->setText ("7", juce::dontSendNotification);
    editor->focusLost (juce::Component::focusChangedByMouseClick); // a click elsewhere
    zib::test::pumpMessages (50);
    // Both editors count into the same variable, so 1 means that only the second one committed.
    EXPECT_EQ (commits, 1);
    EXPECT_EQ (text, "7");
}

TEST_F (ValueEntryEditor, OpenForHandsOverTheParsedValueOnly)
{
    std::vector<double> values;
    ValueEntry::Spec spec;
    spec.min = 20.0;
    spec.max = 20000.0;
    spec.value = 440.0;
    spec.format = hertzText;
    ValueEntry::openFor (first, { 0, 0, 60, 20 }, spec, [&] (double v) { values.push_back (v); });
    // The editor opens with the value as the display shows it, unit included.
    EXPECT_EQ (editorIn (first)->getText(), "440 Hz");
    editorIn (first)->setText ("2k", juce::dontSendNotification);
    ValueEntry::commitOpen();
    ValueEntry::openFor (first, { 0, 0, 60, 20 }, spec, [&] (double v) { values.push_back (v); });
    // Holds no number and names no value, so parsing fails and the callback is not called at all.
    editorIn (first)->setText ("loud", juce::dontSendNotification);
    ValueEntry::commitOpen();
    // One entry from two commits: 2k arrived as 2000, and the unreadable text left no trace.
    EXPECT_EQ (values, std::vector<double> { 2000.0 });
}

TEST_F (ValueEntryEditor, NoEditorOutlivesItsControl)
{
    // The control is deleted while its editor is open: the callback
    // (which would reach into the control) is dropped, and the editor goes
    // with the next message. Under AddressSanitizer any touch of the dead
    // control fails the run.
    auto doomed = std::make_unique<Host>();
    window.addAndMakeVisible (*doomed);
    bool called = false;
    // The callback gets a plain pointer, as a control's own callback would, so running it after
    // the deletion would touch freed memory.
    auto* raw = doomed.get();
    ValueEntry::open (*doomed, { 0, 0, 60, 20 }, "5", [&called, raw] (const juce::String&)
                      {
                          called = true;
                          raw->setName ("touched after deletion");
                      });
    juce::Component::SafePointer<ValueEntry::Editor> editor (editorIn (*doomed));
    ASSERT_NE (editor.getComponent(), nullptr);
    ASSERT_EQ (editor->getParentComponent(), doomed.get());

    // Deleting the control has to close the edit at once, without waiting for messages, as the
    // checks below run before any are pumped.
    doomed.reset();
    EXPECT_FALSE (ValueEntry::isOpen());
    // An ASSERT, because the next lines use the editor through this pointer.
    ASSERT_NE (editor.getComponent(), nullptr); // still there until the message queue runs
    EXPECT_EQ (editor->getParentComponent(), nullptr);
    EXPECT_FALSE (editor->isShowing());
    ValueEntry::commitOpen();
    // Finishing with a commit on an editor that has lost its control must neither call back nor
    // crash.
    editor->finish (true); // a late Return or focus loss

    zib::test::pumpMessages (50);
    EXPECT_EQ (editor.getComponent(), nullptr);
    // Checked after the pump, so a callback delayed by a message would be caught as well.
    EXPECT_FALSE (called);
}

namespace
{
namespace kit = velka::test;
} // namespace

TEST (ValueEntryFocus, ReturnCommitsOnceAndTheFocusGoesBackToTheControl)
{
    kit::ScopedTestTheme theme;
    zib::ui::RingKnob knob ("Time");
    knob.setSize (72, 92);
    // The knob works in seconds while its formatter shows milliseconds, so 0.25 opens as "250 ms".
    knob.setRange (0.001, 2.0, 0.0, false);
    knob.setValue (0.25, juce::dontSendNotification);
    knob.setFormatter (millisecondsText);
    std::vector<double> reported;
    knob.onChange = [&] (double v) { reported.push_back (v); };

    juce::Component window;
    window.setSize (200, 120);
    window.addAndMakeVisible (knob);
    // Keyboard focus needs a native window behind the component, which the fixture above does
    // without. Here the real focus changes are what is tested.
    kit::ScopedDesktopPeer peer (knob);
    ASSERT_TRUE (peer.grabFocus());

    kit::pressKey (knob, juce::KeyPress::returnKey);
    auto* editor = editorIn (knob);
    ASSERT_NE (editor, nullptr);
    // Focus may arrive with a later message, so the test waits for it before checking the
    // selection or typing.
    ASSERT_TRUE (kit::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));
    EXPECT_EQ (editor->getHighlightedText(), "250 ms");
    kit::renderToTestOutput (knob, "ui/value_entry_open_on_knob");

    // Typed with a decimal comma and in another unit than the one displayed; it has to reach the
    // knob as 1.5 seconds.
    editor->setText ("1,5 s", juce::dontSendNotification);
    kit::pressKey (*editor, juce::KeyPress::returnKey); // Return, then the focus loss it causes
    kit::pumpUntil ([&] { return knob.hasKeyboardFocus (false); });
    kit::pump (100); // room for a second, wrong commit
    // The exact list is compared, so a second report from the focus loss would fail even with the
    // same value.
    EXPECT_EQ (reported, std::vector<double> { 1.5 });
    // Closing the editor returns the focus to the knob, so the keyboard goes on working there.
    EXPECT_TRUE (knob.hasKeyboardFocus (false));
    EXPECT_FALSE (ValueEntry::isOpen());
    EXPECT_EQ (editorIn (knob), nullptr);
}

TEST (ValueEntryFocus, ClickingAwayCommitsAndEscapeDoesNot)
{
    kit::ScopedTestTheme theme;
    juce::Component window;
    window.setSize (300, 100);
    Host first, second;
    window.addAndMakeVisible (first);
    window.addAndMakeVisible (second);
    second.setTopLeftPosition (150, 0);
    kit::ScopedDesktopPeer peer (first);
    ASSERT_TRUE (peer.grabFocus());

    std::vector<juce::String> committed;
    ValueEntry::open (first, { 10, 10, 60, 20 }, "5", [&] (const juce::String& t) { committed.push_back (t); });
    auto* editor = editorIn (first);
    ASSERT_TRUE (kit::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));
    editor->setText ("6", juce::dontSendNotification);
    // Moves the real focus to the neighbour, as a click there would; the editor has to commit from
    // its own focus loss.
    second.grabKeyboardFocus();
    kit::pumpUntil ([&] { return ! committed.empty(); });
    // The wait above stops at the first commit, so this gives a repeated one time to show up.
    kit::pump (100);
    EXPECT_EQ (committed, std::vector<juce::String> { "6" });

    // Puts the focus back on the first control, so the second half starts from the same situation
    // as the first.
    peer.grabFocus();
    ValueEntry::open (first, { 10, 10, 60, 20 }, "5", [&] (const juce::String& t) { committed.push_back (t); });
    editor = editorIn (first);
    ASSERT_TRUE (kit::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));
    kit::pressKey (*editor, juce::KeyPress::escapeKey);
    kit::pumpUntil ([&] { return first.hasKeyboardFocus (false); });
    kit::pump (100);
    // Still the one entry from the first half: neither Escape nor the focus loss after it added
    // another.
    EXPECT_EQ (committed.size(), 1u);
    EXPECT_TRUE (first.hasKeyboardFocus (false));
}
