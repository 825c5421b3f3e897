// The kit-load card: its options and keys, its buttons, its layout at the
// natural size and when cramped, and how it looks.

#include "window/KitLoadCard.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

using zib::ui::KitLoadCard;

namespace
{
// Counts what a card reports and keeps a copy of the last options. attach() replaces both of the
// card's callbacks with lambdas that hold a pointer to this recorder, so the card must report
// nothing once the recorder has gone.
struct Recorder
{
    int loads = 0;
    int cancels = 0;
    KitLoadCard::Options last;

    void attach (KitLoadCard& card)
    {
        card.onLoad = [this] (const KitLoadCard::Options& o)
        {
            ++loads;
            last = o;
        };
        card.onCancel = [this] { ++cancels; };
    }
};
} // namespace

TEST (KitLoadCard, OptionsStartAsAskedAndSettersNeverReport)
{
    velka::test::ScopedTestTheme theme;
    KitLoadCard card;
    Recorder r;
    r.attach (card);
    EXPECT_EQ (card.options(), (KitLoadCard::Options { false, true }));
    EXPECT_TRUE (card.drumCellsSwitch().getToggleState());
    EXPECT_FALSE (card.drumCellsSwitch().isEnabled()) << "the cells always load";
    // The height is the layout added up: margin 14, title band 36, four rows of 30 with gaps of 8
    // between them (144), a gap of 16, buttons 28, margin 14.
    EXPECT_EQ (card.naturalHeight(), 252);
    EXPECT_TRUE (card.getWantsKeyboardFocus());

    card.setOptions ({ true, false });
    card.setKitName ("Dusty");
    EXPECT_EQ (card.options(), (KitLoadCard::Options { true, false }));
    // The counters only go up, so a sum of zero means that neither callback ran.
    EXPECT_EQ (r.loads + r.cancels, 0);
}

TEST (KitLoadCard, ReturnLoadsEscapeCancelsAndOtherKeysPassOn)
{
    velka::test::ScopedTestTheme theme;
    KitLoadCard card;
    card.setBounds (0, 0, KitLoadCard::kWidth, card.naturalHeight());
    Recorder r;
    r.attach (card);

    // Both options start on, so that the later click on the ring assignments switch shows up as a
    // change in what the card reports.
    card.setOptions ({ true, true });
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (r.loads, 1);
    EXPECT_EQ (r.last, (KitLoadCard::Options { true, true }));
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (r.cancels, 1);
    // False tells JUCE that the key was not used, which lets it travel on to the parent component.
    EXPECT_FALSE (card.keyPressed (juce::KeyPress ('a')));

    // The buttons and switches through the mouse.
    velka::test::click (card, card.ringAssignmentsSwitch().getBounds().getCentre().toFloat());
    velka::test::click (card, card.loadButton().getBounds().getCentre().toFloat());
    // Loading reports the switches as they stand at that moment: the click just before turned the
    // second option from true to false, while the first stays true.
    EXPECT_EQ (r.loads, 2);
    EXPECT_EQ (r.last, (KitLoadCard::Options { true, false }));
    velka::test::click (card, card.cancelButton().getBounds().getCentre().toFloat());
    EXPECT_EQ (r.cancels, 2);

    // Without callbacks nothing happens, and keys are still consumed.
    KitLoadCard bare;
    // Calling an empty std::function throws, so the card has to check each callback before it
    // reports. The return value must still be true with nothing attached.
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (KitLoadCard, LayoutAtItsNaturalSize)
{
    velka::test::ScopedTestTheme theme;
    velka::test::lookAndFeel();
    KitLoadCard card;
    card.setBounds (0, 0, 400, 252);

    // Inner area 14..386 x 14..238: title band 36, buttons the last 28.
    const auto load = card.loadButton().getBounds();
    const auto cancel = card.cancelButton().getBounds();
    EXPECT_EQ (load.getRight(), 386);
    EXPECT_EQ (load.getBottom(), 238);
    EXPECT_EQ (load.getHeight(), 28);
    // A button is as wide as its text asks for but never below 96, so the expected value follows
    // the font instead of being fixed.
    EXPECT_EQ (load.getWidth(), std::max (card.loadButton().naturalWidth(), 96));
    EXPECT_EQ (cancel.getRight(), load.getX() - 8);
    EXPECT_EQ (cancel.getWidth(), std::max (card.cancelButton().naturalWidth(), 96));

    // The first row starts at 14 + 36 = 50, and each next one is 38 lower: a row of 30 and a gap
    // of 8.
    const int rowTops[] = { 50, 88, 126, 164 };
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE (r);
        EXPECT_EQ (card.captionArea (r), juce::Rectangle<int> (14, rowTops[r], 96, 30));
    }
    // The name begins where the caption column ends, 14 + 96 = 110, and takes the rest of the
    // inner width: 386 - 110 = 276.
    EXPECT_EQ (card.kitNameArea(), juce::Rectangle<int> (110, 50, 276, 30));
    const auto sw = card.replaceMixerSwitch().getBounds();
    EXPECT_EQ (sw.getX(), 110);
    EXPECT_EQ (sw.getHeight(), 24);
    // A switch of 24 centred in a row of 30 leaves (30 - 24) / 2 = 3 above it.
    EXPECT_EQ (sw.getY(), 164 + 3);
    EXPECT_EQ (card.ringAssignmentsSwitch().getY(), 126 + 3);
}

TEST (KitLoadCard, NothingGetsANegativeSizeWhenCramped)
{
    velka::test::ScopedTestTheme theme;
    KitLoadCard card;
    // Each size starves the layout differently. At 20x20 the two margins of 14 already exceed the
    // card, 60x300 leaves 32 across for a caption of 96, and 400x40 leaves 12 down for a title
    // band of 36.
    for (auto size : { juce::Point<int> (0, 0), { 20, 20 }, { 60, 300 }, { 400, 40 }, { 150, 120 } })
    {
        SCOPED_TRACE (testing::Message() << size.x << "x" << size.y);
        card.setBounds (0, 0, size.x, size.y);
        for (auto* c : card.getChildren())
        {
            EXPECT_GE (c->getWidth(), 0);
            EXPECT_GE (c->getHeight(), 0);
            // A child squeezed to nothing may lie anywhere, as it shows nothing. One with an area
            // must be wholly inside the card.
            EXPECT_TRUE (card.getLocalBounds().contains (c->getBounds()) || c->getBounds().isEmpty());
        }
        for (int r = 0; r < 4; ++r)
            EXPECT_GE (card.captionArea (r).getWidth(), 0);
        velka::test::render (card, 2.0f);
    }
    card.setBounds (0, 0, 150, 120);
    card.setKitName ("A kit name far too long for such a small card");
    velka::test::renderToTestOutput (card, "window/kit_load_card_cramped");
}

TEST (KitLoadCard, DrawsItsFrameTitleCaptionsAndName)
{
    velka::test::ScopedTestTheme theme;
    KitLoadCard card;
    card.setBounds (0, 0, 400, 252);
    card.setKitName ("Mossbank Dusty Kit");
    const auto image = velka::test::render (card);

    // The point is below the buttons, which end at 238, and inside the bottom margin, so only the
    // card's own fill can be there.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 200, 244 }), ZIBColors::COLOR_SURFACE));
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 1, 1 }), ZIBColors::COLOR_BORDER));
    // The rectangle is the kit name area from the layout test. The count shows that something was
    // drawn there in the text colour, not which letters.
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_TEXT, juce::Rectangle<float> (110, 50, 276, 30), 1.0f, 40), 20)
        << "the kit name";
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_TEXT, juce::Rectangle<float> (14, 14, 150, 30), 1.0f, 40), 20)
        << "the title";
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_TEXT_DIM, juce::Rectangle<float> (14, 164, 96, 30), 1.0f, 40), 5)
        << "the Mixer caption";
    velka::test::renderToTestOutput (card, "window/kit_load_card_default");

    card.setOptions ({ true, false });
    card.setKitName ("A much longer kit name that has to be squeezed into its row");
    velka::test::renderToTestOutput (card, "window/kit_load_card_replace_mixer_long_name");
}
