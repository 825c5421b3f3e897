/*
 * Exercises a four-ring step card at four levels: the values it stores, its layout numbers, its
 * rendered pixels and the repaint areas it asks for. Most tests build a fresh card, set its rings
 * or options, give it a size, then read back the rings, the per-ring controls or the cell bounds.
 * Edits made through the controls or the preset chooser are followed by a counter in onChange,
 * which separates silent setters from notifying ones. The drawing tests run inside a scoped theme,
 * because their expected colours are looked up by token in the active theme. The image written at
 * the end of many tests is not compared with anything there.
 */
#include "ui/widgets/RingStepCard.h"

#include "support/WidgetTestKit.h"
#include "widgets/RepaintProbe.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ZibLookAndFeel.h"
#include "ui/widgets/VelkaCircle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using zib::ui::RingStepCard;
using Rings = std::array<RingStepCard::Ring, 4>;

// Puts one ring in all four slots, so a test can check any single index. The fields run steps,
// hits, rotate, multiply.
Rings uniform (RingStepCard::Ring r) { return { r, r, r, r }; }

// Steps are held to 2..32 first, and the other limits follow from the result: hits 0..steps,
// rotate 0..steps - 1, multiply 1..steps - 1. So { -4, 3, 0, 1 } becomes 2 steps, and only then
// are its 3 hits cut to 2.
TEST (RingStepCardRings, SetRingsClampsEveryField)
{
    struct Case
    {
        RingStepCard::Ring given;
        RingStepCard::Ring expected;
    };
    // The rows take each field below and above its range, and the last row is a valid ring that
    // must pass through untouched. In { 2, 1, 1, 5 } the two steps leave 1 as the only possible
    // multiplier.
    const Case cases[] = {
        { { 1, 1, 0, 1 }, { 2, 1, 0, 1 } },
        { { 0, 0, 0, 1 }, { 2, 0, 0, 1 } },
        { { -4, 3, 0, 1 }, { 2, 2, 0, 1 } },
        { { 40, 40, 40, 40 }, { 32, 32, 31, 31 } },
        { { 16, -3, 0, 1 }, { 16, 0, 0, 1 } },
        { { 16, 4, 16, 1 }, { 16, 4, 15, 1 } },
        { { 16, 4, -2, 1 }, { 16, 4, 0, 1 } },
        { { 16, 4, 0, 0 }, { 16, 4, 0, 1 } },
        { { 2, 1, 1, 5 }, { 2, 1, 1, 1 } },
        { { 12, 5, 3, 7 }, { 12, 5, 3, 7 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.given.steps << "/" << c.given.hits << "/" << c.given.rotate << "/" << c.given.multiply);
        RingStepCard card;
        int changes = 0;
        // Attached before setRings, so the zero checked below shows that setting rings from code
        // does not notify, even when values had to be clamped.
        card.onChange = [&] { ++changes; };
        card.setRings (uniform (c.given));
        for (const auto& r : card.rings())
            EXPECT_EQ (r, c.expected);
        // The controls must show the clamped values as well. A stepper left on the given value
        // would disagree with the stored ring and start the next edit from the wrong number.
        EXPECT_EQ (card.stepsControl (1).value(), c.expected.steps);
        EXPECT_EQ (card.hitsControl (1).value(), c.expected.hits);
        EXPECT_EQ (card.rotateControl (1).value(), c.expected.rotate);
        EXPECT_EQ (card.multiplyControl (1).value(), c.expected.multiply);
        EXPECT_EQ (changes, 0);
        card.setMultiplyVisible (true);
        card.setSize (700, 640);
        // The pointer difference is the case's index, which gives each case its own image name.
        velka::test::renderToTestOutput (card, "widgets/ring_card_clamped_" + juce::String (&c - cases));
    }
}

TEST (RingStepCardRings, NewCardStartsOnNative)
{
    RingStepCard card;
    ASSERT_EQ (card.presets().size(), 4u);
    EXPECT_EQ (card.presets()[0].name, "Native");
    EXPECT_EQ (card.presetChooser().selectedIndex(), 0);
    const Rings native { { { 8, 3, 0, 1 }, { 12, 5, 0, 1 }, { 16, 5, 0, 1 }, { 24, 7, 0, 1 } } };
    EXPECT_EQ (card.rings(), native);
    // The cycle is the least common multiple of the ring lengths: 8, 12, 16 and 24 first line up
    // after 48 steps, which is three bars of 16.
    EXPECT_EQ (card.cycleSteps(), 48);
    EXPECT_EQ (RingStepCard::lengthName (card.cycleSteps(), 16), "3 Bars");
    EXPECT_TRUE (card.accent());
    EXPECT_FALSE (card.triplet());

    // The order matters as well as the names, since presets are applied by index throughout these
    // tests.
    const juce::StringArray names { "Native", "Prime", "Doubles", "All 16" };
    for (size_t i = 0; i < card.presets().size(); ++i)
        EXPECT_EQ (card.presets()[i].name, names[(int) i]);
    EXPECT_EQ (card.presets()[1].rings[3], (RingStepCard::Ring { 23, 9, 0, 1 }));
}

TEST (RingStepCardRings, LoweringStepsClampsHitsAndRotateAndClearsThePreset)
{
    RingStepCard card;
    card.setRings (uniform ({ 16, 7, 9, 12 }));
    card.applyPreset (3, juce::dontSendNotification);
    // The preset has just replaced the rings, so they are set again. Setting them from code leaves
    // preset 3 selected, which gives the edits below a selection to keep or clear.
    card.setRings (uniform ({ 16, 7, 9, 12 }));
    ASSERT_EQ (card.presetChooser().selectedIndex(), 3);

    int changes = 0;
    card.onChange = [&] { ++changes; };
    card.rotateControl (2).setValue (3, juce::sendNotification);
    card.multiplyControl (2).setValue (5, juce::sendNotification);
    EXPECT_EQ (card.presetChooser().selectedIndex(), 3); // neither clears the selection
    EXPECT_EQ (changes, 2);

    // Rotate goes back up to 9 so that lowering the steps has something to cut. With 5 steps the 7
    // hits become 5 and the rotation becomes 4, the last valid step.
    card.rotateControl (2).setValue (9, juce::sendNotification);
    card.stepsControl (2).setValue (5, juce::sendNotification);
    // Two more edits give two more notifications: the hits and rotation clamped along with the
    // steps do not notify separately.
    EXPECT_EQ (changes, 4);
    const auto& ring = card.rings()[2];
    EXPECT_EQ (ring.steps, 5);
    EXPECT_EQ (ring.hits, 5);
    EXPECT_EQ (ring.rotate, 4);
    EXPECT_EQ (card.presetChooser().selectedIndex(), -1);
    // Multiply is left for the owner to clamp; its stepper shows the narrowed range.
    EXPECT_EQ (ring.multiply, 5);
    // The stored multiplier and its stepper differ here on purpose: the ring keeps 5, while the
    // stepper can show at most steps - 1 = 4.
    EXPECT_EQ (card.multiplyControl (2).value(), 4);
    EXPECT_EQ (card.hitsControl (2).value(), 5);
    EXPECT_EQ (card.rotateControl (2).value(), 4);
    card.setMultiplyVisible (true);
    card.setSize (700, 640);
    velka::test::renderToTestOutput (card, "widgets/ring_card_steps_lowered");

    // Selects a preset again, so that the -1 below comes from the hits edit and not from the steps
    // edit before it.
    card.applyPreset (0, juce::sendNotification);
    card.hitsControl (0).setValue (1, juce::sendNotification);
    EXPECT_EQ (card.presetChooser().selectedIndex(), -1);
}

TEST (RingStepCardRings, PresetsAndNotification)
{
    RingStepCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };
    // A silent preset still replaces the rings; only the callback is held back.
    card.applyPreset (2, juce::dontSendNotification);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (card.rings()[3].steps, 32);
    card.applyPreset (1, juce::sendNotification);
    EXPECT_EQ (changes, 1);
    // Indices outside the list are ignored completely: no callback, and the selection stays on
    // preset 1.
    card.applyPreset (9, juce::sendNotification);
    card.applyPreset (-1, juce::sendNotification);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (card.presetChooser().selectedIndex(), 1);

    // Only the triplet change below adds to the count, as the accent is set silently.
    card.setAccent (false, juce::dontSendNotification);
    EXPECT_FALSE (card.accent());
    card.setTriplet (true, juce::sendNotification);
    EXPECT_TRUE (card.triplet());
    EXPECT_EQ (changes, 2);

    // An empty list hides the chooser but is not a reset: ring 3 keeps the 23 steps that preset 1
    // gave it.
    card.setPresets ({});
    EXPECT_FALSE (card.presetChooser().isVisible());
    EXPECT_EQ (card.rings()[3].steps, 23); // rings stay
    card.setSize (700, 600);
    velka::test::renderToTestOutput (card, "widgets/ring_card_no_presets");
}

// The name is steps / perBar in lowest terms: 12 / 16 gives 3/4, and 24 / 16 stays the improper
// 3/2 instead of becoming a mixed number. Only whole counts above one take the plural, so zero and
// fractions read "Bar".
TEST (RingStepCardNames, LengthNames)
{
    struct Case
    {
        int64_t steps;
        int perBar;
        const char* expected;
    };
    const Case cases[] = {
        { 16, 16, "1 Bar" },  { 48, 16, "3 Bars" }, { 12, 16, "3/4 Bar" }, { 24, 16, "3/2 Bar" },
        { 24, 24, "1 Bar" },  { 8, 24, "1/3 Bar" }, { 0, 16, "0 Bar" },
        { 960960, 16, "60060 Bars" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (RingStepCard::lengthName (c.steps, c.perBar), juce::String (c.expected));
    }
}

// One pitch serves all four strips, set by the longest ring, so equal step numbers stand under
// each other. In 300 px, 24 steps get 300 / 24 = 12.5 px each; in 3000 px they would get 125, but
// the pitch stops at 30.
TEST (RingStepCardStrips, CellsShareTheLongestRingsPitch)
{
    RingStepCard card;
    card.setStripBeside (false);
    card.setRings ({ { { 8, 3, 0, 1 }, { 12, 5, 0, 1 }, { 16, 5, 0, 1 }, { 24, 7, 0, 1 } } });
    EXPECT_FLOAT_EQ (card.stepPitch (300), 12.5f);
    EXPECT_FLOAT_EQ (card.stepPitch (3000), 30.0f);
    card.setSize (348, 900); // strips below: 348 - 28 - 20 wide
    ASSERT_EQ (card.stripBounds (0).getWidth(), 300);
    // Cell 3 starts 3 × 12.5 = 37.5 px into the strip. Its width is the pitch less a 2 px gap,
    // 10.5.
    const auto cell = card.cellBounds (0, 3);
    EXPECT_FLOAT_EQ (cell.getX(), (float) card.stripBounds (0).getX() + 37.5f);
    EXPECT_FLOAT_EQ (cell.getWidth(), 10.5f);
    EXPECT_FLOAT_EQ (cell.getHeight(), 24.0f);
    // Rings are numbered 0 to 3, so ring 4 yields an empty rectangle instead of another ring's
    // cell.
    EXPECT_TRUE (card.cellBounds (4, 0).isEmpty());
    velka::test::renderToTestOutput (card, "widgets/ring_card_strips_below");
}

TEST (RingStepCardStrips, LevelSourceIsCutOrPaddedToTheSteps)
{
    RingStepCard card;
    card.setRings (uniform ({ 8, 3, 0, 1 }));
    // Ring 0 gets too few levels and the others too many. Both must come out with exactly 8
    // entries, the short list filled up with zeros and the 20 cut off.
    card.levelSource = [] (int ring)
    {
        return ring == 0 ? std::vector<float> { 1.0f, 0.5f } : std::vector<float> (20, 0.25f);
    };
    const auto short_ = card.levels (0);
    ASSERT_EQ (short_.size(), 8u);
    EXPECT_FLOAT_EQ (short_[1], 0.5f);
    EXPECT_FLOAT_EQ (short_[2], 0.0f);
    EXPECT_EQ (card.levels (1).size(), 8u);
    card.setSize (700, 640);
    velka::test::renderToTestOutput (card, "widgets/ring_card_level_source");

    // Without a source the card falls back on its own pattern, where the accent switch decides the
    // downbeat: 1.0 with accents, a flat 0.82 without.
    card.levelSource = nullptr;
    const auto own = card.levels (0);
    ASSERT_EQ (own.size(), 8u);
    EXPECT_FLOAT_EQ (own[0], 1.0f); // the downbeat carries the full accent
    card.setAccent (false, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (card.levels (0)[0], 0.82f);
}

// A ring sounds when it is not muted and either no ring is soloed or it is soloed itself. The
// chips are toggled without notification, so audibility has to follow their current state and not
// a callback.
TEST (RingStepCardChips, MuteAndSoloDecideAudibility)
{
    RingStepCard card;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (card.audible (i));
    card.muteChip (1).setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (card.audible (1));
    card.soloChip (2).setToggleState (true, juce::dontSendNotification);
    // Ring 0 was never muted; the solo on ring 2 alone silences it.
    EXPECT_FALSE (card.audible (0));
    EXPECT_TRUE (card.audible (2));
    card.muteChip (2).setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (card.audible (2)); // mute wins over solo
    card.setSize (700, 640);
    velka::test::renderToTestOutput (card, "widgets/ring_card_chips");
    // A ring number past the end is held to the last ring, so the same chip comes back.
    EXPECT_EQ (&card.muteChip (9), &card.muteChip (3));
}

// With room to spare the head items share the title's line and the rings start at 42. Otherwise
// they move below it and the rings start at 80, plus 36 for each further line the items wrap onto.
TEST (RingStepCardLayout, NarrowCardPutsTheHeadItemsOnTheirOwnLine)
{
    RingStepCard card;
    card.setSize (1200, 700);
    EXPECT_TRUE (card.isHeaderInline());
    EXPECT_EQ (card.ringBounds (0).getY(), 42);

    card.setSize (300, 700);
    EXPECT_FALSE (card.isHeaderInline());
    EXPECT_GE (card.ringBounds (0).getY(), 80);
    EXPECT_EQ ((card.ringBounds (0).getY() - 80) % 36, 0);
    // The height asked for ends 14 px below the last ring, which makes the card exactly as tall as
    // its content.
    EXPECT_EQ (card.heightForWidth (300), card.ringBounds (3).getBottom() + 14);

    card.setPresets ({});
    card.setSize (300, 700);
    // With the chooser gone the remaining items may or may not fit beside the title, so either
    // start is accepted as long as it matches the reported header state.
    EXPECT_EQ (card.ringBounds (0).getY(), card.isHeaderInline() ? 42 : 80);
    velka::test::renderToTestOutput (card, "widgets/ring_card_narrow_no_presets");
}

TEST (RingStepCardLayout, FillHeightSpreadsTheRows)
{
    RingStepCard card;
    card.setPresets ({});
    card.setMultiplyVisible (true);
    card.setStripBeside (true);
    card.setCentreControls (true);
    card.setSize (700, 10);
    // Measured before filling is switched on, so it is the height of the unstretched rows, against
    // which the 90 spare pixels are counted.
    const int natural = card.heightForWidth (700);
    card.setFillHeight (true);
    card.setSize (700, natural + 90);
    // Filling also shrinks the bottom margin from 14 to 4, so 90 + 10 = 100 px are shared by four
    // gaps, one above each row: 25 each.
    EXPECT_EQ (card.rowGap(), 25);
    // The rows move down by spare + 10 - 3 gaps and the last ends 4 px above the bottom.
    EXPECT_EQ (card.ringBounds (0).getY() - 42, 25);
    EXPECT_EQ (card.ringBounds (3).getBottom(), natural + 90 - 4);
    EXPECT_TRUE (card.multiplyControl (0).isVisible());
    EXPECT_EQ (card.stripBounds (0).getHeight(), 28);
    velka::test::renderToTestOutput (card, "widgets/ring_card_fill_height");
}
} // namespace

// ---------------------------------------------------------------------------
// Drawing and repainting, with the test kit and its theme.

namespace
{
using namespace velka::test;

// The card as the main window configures it.
void configureLikeTheWindow (RingStepCard& card)
{
    card.setPresets ({});
    card.setMultiplyVisible (true);
    card.setTripletVisible (false);
    card.accentSwitch().setVisible (false);
    card.setStripBeside (true);
    card.setCentreControls (true);
    // Callers set the size after this, so the card is laid out with all of these options in place.
    card.setFillHeight (true);
}

TEST (RingStepCardDrawing, StripsDrawLevelsInTheRingColourAndMutedRingsGrey)
{
    ScopedTestTheme theme;
    RingStepCard card;
    card.setSize (700, 640);
    // Keeps the play position on step 5, away from cells 0, 1 and 8, whose plain colours are
    // sampled below.
    card.setTick (5);
    renderToTestOutput (card, "widgets/ring_card_default");

    // Ring 0 is Native's 8/3: the downbeat bar is full height in the ring colour.
    const auto downbeat = card.cellBounds (0, 0);
    const auto image = render (card);
    EXPECT_TRUE (sameColour (pixelAt (image, downbeat.getCentre()), token ("series.0")));
    const auto rest = card.cellBounds (0, 1);
    EXPECT_TRUE (sameColour (pixelAt (image, rest.getCentre()), ZIBColors::COLOR_SURFACE_HIGHER));
    // Cells past an 8-step ring's cycle repeat it at reduced alpha.
    const auto repeat = pixelAt (image, card.cellBounds (0, 8).getCentre());
    // Cell 8 repeats the downbeat, so its colour must lie between the full ring colour and the
    // empty cell's. The tolerance of 8 keeps a barely visible difference from passing.
    EXPECT_FALSE (sameColour (repeat, token ("series.0"), 8));
    EXPECT_FALSE (sameColour (repeat, ZIBColors::COLOR_SURFACE_HIGHER, 8));

    card.muteChip (0).setToggleState (true, juce::dontSendNotification);
    const auto grey = sampleAt (card, downbeat.getCentre());
    EXPECT_EQ (grey.getRed(), grey.getGreen());
    EXPECT_EQ (grey.getGreen(), grey.getBlue());
    renderToTestOutput (card, "widgets/ring_card_muted");

    // Moves from mute to solo: ring 0 is no longer muted, and ring 1, sampled next, never was, so
    // its grey can only come from the solo on ring 2.
    card.soloChip (2).setToggleState (true, juce::dontSendNotification);
    card.muteChip (0).setToggleState (false, juce::dontSendNotification);
    const auto soloImage = render (card);
    const auto ring1 = pixelAt (soloImage, card.cellBounds (1, 0).getCentre());
    EXPECT_EQ (ring1.getRed(), ring1.getBlue()); // not soloed: grey
    EXPECT_TRUE (sameColour (pixelAt (soloImage, card.cellBounds (2, 0).getCentre()), token ("series.2")));
    renderToTestOutput (card, "widgets/ring_card_solo");
}

// The embedded themes as the Standalone shows them: an inaudible ring's head,
// level bars and playhead ring are grey and sit closer to the window colour
// than the ring's own colour (never brighter, never white on a dark theme).
TEST (RingStepCardDrawing, InaudibleRingsAreDimmedGreyInEveryEmbeddedTheme)
{
    ScopedTestTheme restore; // the registry and design constants come back at the end
    zib::velka::installVelkaThemeSeams();
    // Held as a copy, so the theme switches below cannot change it before it is put back at the
    // end.
    const std::string start (ZibDesign::activeThemeId());
    // The ids are gathered first, so the loop does not walk the theme list while it is switching
    // themes.
    std::vector<std::string> ids;
    for (const auto& info : ZibDesign::allThemes())
        ids.push_back (info.id);
    ASSERT_FALSE (ids.empty());

    const auto isGrey = [] (juce::Colour c) { return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); };
    // Counted so that the brightness limit for dark themes cannot go untested unnoticed: the test
    // fails if no theme was dark.
    int darkThemes = 0;
    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        ZibDesign::setActiveTheme (id, &lookAndFeel());
        const auto window = token ("surface.window");
        const bool dark = window.getBrightness() < 0.5f;
        darkThemes += dark ? 1 : 0;
        // Dimmed means neutral grey with less contrast against the window than the ring's own
        // colour. Contrast works for light and dark windows alike, where comparing brightness
        // would need opposite signs. The extra limit of 0.75 rules out near-white on dark themes.
        const auto expectDimmed = [&] (juce::Colour shown, juce::Colour own) {
            EXPECT_TRUE (isGrey (shown)) << shown.toDisplayString (true);
            EXPECT_LT (ZIBColors::contrastRatio (shown, window), ZIBColors::contrastRatio (own, window))
                << shown.toDisplayString (true) << " for " << own.toDisplayString (true);
            if (dark)
            {
                EXPECT_LT (shown.getBrightness(), 0.75f) << shown.toDisplayString (true);
            }
        };

        // Ring 2 soloed: rings 0, 1 and 3 are silenced by it.
        RingStepCard card;
        card.setSize (700, 640);
        card.soloChip (2).setToggleState (true, juce::dontSendNotification);
        const auto image = render (card);
        for (const int ring : { 0, 1, 3 })
        {
            SCOPED_TRACE (ring);
            const auto own = token ("series." + std::to_string (ring));
            expectDimmed (pixelAt (image, card.cellBounds (ring, 0).getCentre()), own); // downbeat bar
        }
        EXPECT_TRUE (sameColour (pixelAt (image, card.cellBounds (2, 0).getCentre()), token ("series.2")));
        if (dark)
            renderToTestOutput (card, juce::String ("widgets/ring_card_solo_") + id);

        // The ring display in the window's dot style: the playhead ring of a
        // muted ring, just outside its step dot.
        zib::ui::VelkaCircle circle;
        circle.setSize (500, 500);
        zib::ui::VelkaCircle::State state;
        state.style = zib::ui::VelkaCircle::dots;
        state.rings[1].audible = false;
        circle.setState (state);
        const float s = circle.scale();
        const float dot = 2.0f * 1.55f * 0.85f * s, line = 1.6f * std::max (0.32f * s, 1.5f);
        const auto onPlayhead = circle.stepPosition (1, circle.playStep (1)).translated (0.0f, -(dot + line) / 2.0f);
        expectDimmed (sampleAt (circle, onPlayhead), token ("series.1"));
    }
    ZibDesign::setActiveTheme (start, &lookAndFeel());
    EXPECT_GT (darkThemes, 0);
}

TEST (RingStepCardDrawing, LayoutVariantsRender)
{
    ScopedTestTheme theme;
    RingStepCard card;
    configureLikeTheWindow (card);
    card.setSize (600, 432);
    renderToTestOutput (card, "widgets/ring_card_window");

    RingStepCard triplet;
    triplet.setTriplet (true, juce::dontSendNotification);
    triplet.setRings ({ { { 24, 7, 0, 1 }, { 12, 5, 2, 1 }, { 6, 2, 0, 1 }, { 24, 9, 3, 5 } } });
    triplet.setSize (700, 640);
    renderToTestOutput (triplet, "widgets/ring_card_triplet");
    // A triplet bar has 24 steps, so the 24-step ring fills exactly one.
    EXPECT_EQ (RingStepCard::lengthName (triplet.rings()[0].steps, 24), "1 Bar");

    RingStepCard compact;
    compact.setLayout (zib::ui::RingCardLayout::Compact);
    compact.setMultiplyVisible (true);
    compact.setSize (1100, compact.heightForWidth (1100));
    renderToTestOutput (compact, "widgets/ring_card_compact");
    EXPECT_EQ (compact.ringBounds (1).getY(), compact.ringBounds (0).getY()); // four columns

    RingStepCard narrow;
    narrow.setSize (300, narrow.heightForWidth (300));
    renderToTestOutput (narrow, "widgets/ring_card_narrow");
    EXPECT_FALSE (narrow.isHeaderInline());
}

TEST (RingStepCardMouse, ChoosingAPresetAndSteppingThroughTheCard)
{
    ScopedTestTheme theme;
    RingStepCard card;
    card.setSize (900, 640);
    int changes = 0;
    card.onChange = [&] { ++changes; };
    auto& chooser = card.presetChooser();
    EXPECT_EQ (chooser.options(), juce::StringArray ({ "Native", "Prime", "Doubles", "All 16" }));
    // The click below aims at a single segment, which needs the chooser laid out as segments.
    ASSERT_FALSE (chooser.isCollapsed());

    // Clicks are sent to the card, so a point in a child's coordinates has to be converted to the
    // card's first.
    const auto inCard = [&] (juce::Component& child, juce::Point<float> p) { return card.getLocalPoint (&child, p); };
    click (card, inCard (chooser, chooser.segmentBounds (1).getCentre()));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (chooser.selectedIndex(), 1);
    EXPECT_EQ (card.rings()[3], (RingStepCard::Ring { 23, 9, 0, 1 }));
    EXPECT_EQ (card.hitsControl (3).value(), 9);

    auto& steps = card.stepsControl (0);
    click (card, inCard (steps, steps.incrementBounds().getCentre()));
    EXPECT_EQ (changes, 2);
    // One press takes the preset's first ring from 7 to 8 steps, and as an edit of the steps it
    // also drops the preset selection.
    EXPECT_EQ (card.rings()[0].steps, 8);
    EXPECT_EQ (chooser.selectedIndex(), -1);

    click (card, inCard (card.muteChip (2), card.muteChip (2).getLocalBounds().toFloat().getCentre()));
    EXPECT_EQ (changes, 3);
    EXPECT_FALSE (card.audible (2));
    renderToTestOutput (card, "widgets/ring_card_edited");
}

// A moving playhead should cost two small cells per ring, not the whole card. The test checks both
// sides: the requested area is small, and painting only that area gives the same picture as a full
// render.
TEST (RingStepCardRepaint, TickRepaintsOnlyThePlayFrames)
{
    RingStepCard card;
    configureLikeTheWindow (card);
    card.setSize (600, 432);
    // Created after the card is configured and sized, so the repaints caused by the setup are not
    // counted.
    RepaintProbe probe (card);

    card.setTick (0);
    EXPECT_EQ (probe.requests(), 0); // unchanged

    // Forwards, across a cycle's end, backwards, before the song's start.
    const struct { int64_t from, to; } moves[] = { { 0, 7 }, { 7, 8 }, { 15, 16 }, { 31, 0 }, { 5, -3 } };
    for (const auto& move : moves)
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (move.from) + " -> " + juce::String (move.to) + " at " + juce::String (scale) + "x");
            card.setTick (move.from);
            const auto shown = render (card, scale);
            // The order matters: the old frame is drawn and the requests of the first setTick are
            // dropped, so the probe holds only what the move itself asks for.
            probe.reset();
            card.setTick (move.to);

            // Each ring's old and new play cell, inside the strips.
            EXPECT_EQ (probe.requests(), 8);
            juce::Rectangle<int> strips;
            for (int ring = 0; ring < 4; ++ring)
                strips = strips.getUnion (card.stripBounds (ring).expanded (3));
            EXPECT_TRUE (strips.contains (probe.area()));
            // The requested pixels must stay under a tenth of the strips' area, which a repaint of
            // whole strips would exceed.
            EXPECT_LT (probe.pixels() * 10, (juce::int64) strips.getWidth() * strips.getHeight());
            // What was asked for is all that changed (JUCE cuts a shape at a
            // clip's border with a level of rounding of its own).
            EXPECT_EQ (differingPixels (repaintOnly (shown, card, probe.region(), scale), render (card, scale), 2), 0);
        }
    renderToTestOutput (card, "widgets/ring_card_play_frame_moved");
}
} // namespace
