// The loop export card: cycle and length stepper, options in and out, keys,
// and its layout from roomy to cramped.

#include "export/LoopExportCard.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

using zib::ui::LoopExportCard;

namespace
{
// Checks the loop export card without a window. Each test gets a new card, sized so that clicks
// aimed at its children's bounds land on them, whose two callbacks count their calls and keep the
// options last handed out. Tests drive the card by setters, clicks or keys, then read its child
// controls, options() or those counters. Changes made by setters must leave both counters at zero;
// a button or key must raise just one.
struct LoopExportCardTest : ::testing::Test
{
    LoopExportCardTest()
    {
        velka::test::lookAndFeel();
        card.setBounds (0, 0, 460, card.naturalHeight());
        card.onExport = [this] (const LoopExportCard::Options& o) {
            ++exports;
            last = o;
        };
        card.onCancel = [this] { ++cancels; };
    }

    void snap (const juce::String& name) { velka::test::renderToTestOutput (card, "export/loop_export_card_" + name); }

    // Declared before the card, so the theme is set up before the card is built and outlives it.
    velka::test::ScopedTestTheme theme;
    LoopExportCard card;
    int exports = 0, cancels = 0;
    LoopExportCard::Options last;
};
} // namespace

// A length of 0 bars stands for the whole cycle. The stepper names a 2-bar cycle here although
// setCycleBars was not called.
TEST_F (LoopExportCardTest, StartsWithTheDefaultOptions)
{
    const auto o = card.options();
    EXPECT_EQ (o.loops, 3);
    EXPECT_EQ (o.lengthBars, 0);
    EXPECT_TRUE (o.withFx);
    EXPECT_TRUE (o.tail);
    EXPECT_FALSE (o.normalize);
    EXPECT_EQ (o.bitDepth, 24);
    EXPECT_TRUE (o.midiFile);
    EXPECT_EQ (card.lengthStepper.valueText(), "Cycle (2 Bars)");
    EXPECT_EQ (card.naturalHeight(), 366);
    EXPECT_TRUE (card.getWantsKeyboardFocus());
    snap ("default");
}

TEST_F (LoopExportCardTest, CycleBarsSetTheLengthRangeAndText)
{
    struct Case
    {
        double bars;
        int min, value;
        const char* text;
        bool tooLong;
    };
    // The cases run in order on one card. Up to 64 bars the value stays 0, the cycle itself; the
    // 65 row starts from that 0, loses it as the minimum rises to 1, and moves to the fallback of
    // 16. The 1e-10 above 64 must not count as too long, and cycles of zero or less read as 1 bar.
    const Case cases[] = {
        { 3.0, 0, 0, "Cycle (3 Bars)", false },
        { 1.5625, 0, 0, "Cycle (1.56 Bars)", false },
        { 1.0, 0, 0, "Cycle (1 Bar)", false },
        { 0.0, 0, 0, "Cycle (1 Bar)", false },
        { -4.0, 0, 0, "Cycle (1 Bar)", false },
        { 64.0, 0, 0, "Cycle (64 Bars)", false },
        { 64.0 + 1e-10, 0, 0, "Cycle (64 Bars)", false },
        { 65.0, 1, 16, "16 Bars", true },
        { 186.0, 1, 16, "16 Bars", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bars);
        int changes = 0;
        // Set before the call under test: a limit or value moved by the card, unlike a user's
        // click, must not be reported as a change.
        card.lengthStepper.onChange = [&] (int) { ++changes; };
        card.setCycleBars (c.bars, 64, 16);
        EXPECT_EQ (card.lengthStepper.minimum(), c.min);
        EXPECT_EQ (card.lengthStepper.maximum(), 64);
        EXPECT_EQ (card.lengthStepper.value(), c.value);
        EXPECT_EQ (card.lengthStepper.valueText(), c.text);
        EXPECT_EQ (card.cycleTooLong(), c.tooLong);
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (exports + cancels, 0);
    }
    EXPECT_EQ (card.lengthText (1), "1 Bar");
    EXPECT_EQ (card.lengthText (12), "12 Bars");
    // The true length of the last case is kept, not cut to the 64-bar maximum.
    EXPECT_EQ (card.cycleBars(), 186.0);

    // The fallback is itself held to 1..64, and replaces the value even when the stepper already
    // has a valid one: 16 becomes 64, then 1.
    card.setCycleBars (65.0, 64, 99);
    EXPECT_EQ (card.lengthStepper.value(), 64);
    card.setCycleBars (65.0, 64, -3);
    EXPECT_EQ (card.lengthStepper.value(), 1);
    snap ("long_cycle");
}

TEST_F (LoopExportCardTest, OptionsRoundTripWithLimits)
{
    struct Case
    {
        LoopExportCard::Options in;
        LoopExportCard::Options out;
    };
    // Loops are held to 1..8 and lengths to 0..64, while 16 and 32 bits pass through. Depths with
    // no choice of their own, 20 and 8, come back as 24.
    const Case cases[] = {
        { { 12, 8, false, false, true, 16, false }, { 8, 8, false, false, true, 16, false } },
        { { 0, 0, true, true, false, 20, true }, { 1, 0, true, true, false, 24, true } },
        { { 5, 99, true, false, true, 32, true }, { 5, 64, true, false, true, 32, true } },
        { { -2, -5, false, true, false, 8, false }, { 1, 0, false, true, false, 24, false } },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        card.setOptions (cases[i].in);
        const auto o = card.options();
        const auto& e = cases[i].out;
        EXPECT_EQ (o.loops, e.loops);
        EXPECT_EQ (o.lengthBars, e.lengthBars);
        EXPECT_EQ (o.withFx, e.withFx);
        EXPECT_EQ (o.tail, e.tail);
        EXPECT_EQ (o.normalize, e.normalize);
        EXPECT_EQ (o.bitDepth, e.bitDepth);
        EXPECT_EQ (o.midiFile, e.midiFile);
    }
    EXPECT_EQ (exports + cancels, 0);

    // Read from the controls this time, not through options(): the 20 bits must show as the 24-bit
    // entry, index 1, and effects off as index 1.
    card.setOptions ({ 12, 12, false, true, true, 20, true });
    EXPECT_EQ (card.loopsStepper.value(), 8);
    EXPECT_EQ (card.formatChooser.selectedIndex(), 1);
    EXPECT_EQ (card.effectsChooser.selectedIndex(), 1);
    snap ("loaded");
}

TEST_F (LoopExportCardTest, ButtonsAndKeysReportTheChoice)
{
    card.setOptions ({ 4, 2, false, true, true, 32, false });
    // Child bounds are relative to the card, which is also what the click is aimed at, so they
    // need no conversion.
    velka::test::click (card, card.exportButton.getBounds().getCentre().toFloat());
    ASSERT_EQ (exports, 1);
    EXPECT_EQ (last.loops, 4);
    EXPECT_EQ (last.lengthBars, 2);
    EXPECT_FALSE (last.withFx);
    EXPECT_EQ (last.bitDepth, 32);

    velka::test::click (card, card.cancelButton.getBounds().getCentre().toFloat());
    EXPECT_EQ (cancels, 1);

    // A user's edit shows in what Return exports.
    velka::test::click (card, card.loopsStepper.getBounds().toFloat().getTopLeft() + card.loopsStepper.incrementBounds().getCentre());
    // The click raised the loops from 4 to 5. Return must still be taken by the card itself after
    // a click on one of its children, and export the edited value.
    EXPECT_EQ (velka::test::pressKey (card, juce::KeyPress::returnKey), &card);
    EXPECT_EQ (exports, 2);
    EXPECT_EQ (last.loops, 5);
    EXPECT_EQ (velka::test::pressKey (card, juce::KeyPress::escapeKey), &card);
    EXPECT_EQ (cancels, 2);
    // A key the card has no use for must be left untaken, so that others can handle it.
    EXPECT_EQ (velka::test::pressKey (card, 'x'), nullptr);

    // With no callbacks set, both keys still count as used and must not call an empty function.
    LoopExportCard bare;
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (LoopExportCardTest, LayoutRowsAndButtons)
{
    // The seven rows take 14 + 36 + 7 x 38 = 316 px, and the buttons start at 366 - 14 - 28 = 324,
    // so 8 px stay free between them.
    card.setBounds (0, 0, 460, 366);
    // Export at the right of the inner area, Cancel 8 px to its left, both at the bottom.
    const auto exportBounds = card.exportButton.getBounds();
    EXPECT_EQ (exportBounds.getRight(), 460 - 14);
    EXPECT_EQ (exportBounds.getBottom(), 366 - 14);
    EXPECT_EQ (exportBounds.getHeight(), 28);
    EXPECT_GE (exportBounds.getWidth(), 96);
    EXPECT_EQ (card.cancelButton.getRight(), exportBounds.getX() - 8);

    // Rows of 30 + 8 below a 36-px title strip; controls right of the 104-px captions.
    const juce::Component* rows[] = { &card.loopsStepper, &card.lengthStepper, &card.effectsChooser, &card.tailSwitch,
                                      &card.levelSwitch, &card.formatChooser, &card.midiSwitch };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        const auto b = rows[i]->getBounds();
        EXPECT_EQ (b.getX(), 14 + 104);
        const int rowTop = 14 + 36 + i * 38;
        // Centres are compared because the controls differ in height. Row 0 starts at 50 and
        // centres on 65, which puts a 28-px stepper at 51 and a 24-px switch at 53.
        EXPECT_EQ (b.getCentreY(), rowTop + 15);
        EXPECT_LE (b.getRight(), 460 - 14);
    }
    EXPECT_EQ (card.loopsStepper.getHeight(), 28);
    EXPECT_EQ (card.tailSwitch.getHeight(), 24);
    EXPECT_EQ (card.lengthStepper.getWidth(), card.lengthStepper.naturalWidth());
}

TEST_F (LoopExportCardTest, NoNegativeSizesWhenCramped)
{
    for (const auto size : { juce::Point<int> { 460, 366 }, { 300, 200 }, { 120, 90 }, { 20, 20 }, { 0, 0 } })
    {
        SCOPED_TRACE (size.toString());
        card.setSize (size.x, size.y);
        for (auto* child : card.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // A card of no size has no picture to draw; its layout is still checked above.
        if (size.x > 0)
            velka::test::render (card);
    }
    // The loop ends at 0 x 0, so the card needs a size again before its picture.
    card.setSize (300, 200);
    snap ("cramped");
}
