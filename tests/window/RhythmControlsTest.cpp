// The rhythm controls as model edits: swing knob mapping, the transport
// switches and centre chips, the centre steppers' texts, the rings card
// clamping into the model, an edit of the card writing only what the user
// changed, and the pad assignments published and adopted.

#include "window/RhythmControls.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using zib::velka::Model;
using zib::velka::RhythmSwitch;

namespace
{
TEST (RhythmControls, SwingKnob)
{
    // The knob's 0 to 100 % spans a swing of 0.5 to 0.75, so swing is 0.5 + percent / 400, and 40
    // % gives 0.6.
    EXPECT_DOUBLE_EQ (zib::velka::swingFromPercent (0.0), 0.5);
    EXPECT_DOUBLE_EQ (zib::velka::swingFromPercent (100.0), 0.75);
    EXPECT_FLOAT_EQ (zib::velka::swingPercent (0.75), 100.0f);
    EXPECT_NEAR (zib::velka::swingPercent (0.6), 40.0f, 1e-4f);
    // The knob stands at 40 %. A swing of 0.601 is 40.4 % and leaves it there, while 0.6025 is 41
    // % and moves it, so small differences do not pull at the knob.
    EXPECT_FALSE (zib::velka::swingKnobFollows (40.0, 0.601)) << "0.4 % away stays";
    EXPECT_TRUE (zib::velka::swingKnobFollows (40.0, 0.6025)) << "1 % away follows";
}

TEST (RhythmControls, Switches)
{
    Model model;
    // Inner and Outer share this one value, 1 for Inner and 0 for Outer. A click sets the value
    // instead of toggling it, so exactly one of the two is lit.
    model.ringPriority = 1;
    zib::velka::clickSwitch (model, RhythmSwitch::inner);
    EXPECT_EQ (model.ringPriority, 1) << "Inner while lit stays";
    EXPECT_TRUE (zib::velka::switchLit (model, RhythmSwitch::inner));
    EXPECT_FALSE (zib::velka::switchLit (model, RhythmSwitch::outer));
    zib::velka::clickSwitch (model, RhythmSwitch::outer);
    EXPECT_EQ (model.ringPriority, 0);
    EXPECT_FALSE (zib::velka::switchLit (model, RhythmSwitch::inner));

    // The pointer to member lets one loop check each switch against the model flag it is meant to
    // flip.
    struct Case
    {
        RhythmSwitch control;
        bool Model::* flag;
    };
    const Case toggles[] = { { RhythmSwitch::monoRings, &Model::monoRings }, { RhythmSwitch::velocity, &Model::accentOn } };
    for (const auto& c : toggles)
    {
        SCOPED_TRACE (static_cast<int> (c.control));
        // Read first, so the check holds whichever way the flag is set by default.
        const bool before = model.*c.flag;
        zib::velka::clickSwitch (model, c.control);
        EXPECT_NE (model.*c.flag, before);
        EXPECT_EQ (zib::velka::switchLit (model, c.control), model.*c.flag);
        zib::velka::clickSwitch (model, c.control);
        EXPECT_EQ (model.*c.flag, before);
    }

    const bool mute = model.centre.mute;
    zib::velka::clickSwitch (model, RhythmSwitch::centreMute);
    EXPECT_NE (model.centre.mute, mute);
    zib::velka::clickSwitch (model, RhythmSwitch::centreMute);
    EXPECT_EQ (model.centre.mute, mute) << "two clicks restore the flag";
    zib::velka::clickSwitch (model, RhythmSwitch::centreSolo);
    // No earlier value is read here, so this line relies on a new model starting with the centre
    // solo off.
    EXPECT_TRUE (zib::velka::switchLit (model, RhythmSwitch::centreSolo));
}

TEST (RhythmControls, CentreRowTexts)
{
    // The index into this list is the value stored in centre.rate, so the valid rates run from 0
    // to 10.
    const char* expected[] { "1/16", "1/12", "1/8", "1/6", "1/4", "1/3", "1/2", "1x", "2x", "3x", "4x" };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (zib::velka::centreRateText (i), expected[i]) << "index " << i;
    // Pads count from 0 in the model and from 1 on the screen.
    EXPECT_EQ (zib::velka::centrePadText (0), "1");
    EXPECT_EQ (zib::velka::centrePadText (15), "16");

    Model model;
    // Rates out of range stop at the ends and do not wrap: 14 becomes 10, shown as 4x, and -2
    // becomes 0, shown as 1/16.
    zib::velka::setCentreRate (model, 14);
    EXPECT_EQ (model.centre.rate, 10);
    zib::velka::setCentreRate (model, -2);
    EXPECT_EQ (model.centre.rate, 0);
}

TEST (RhythmControls, RingsCardClampsIntoTheModel)
{
    Model model;
    // The model stores an index and the card shows the multiplier, which is the index plus one: 2
    // is shown as 3.
    model.rings[2].mult = 2;
    auto rings = zib::velka::cardRings (model);
    EXPECT_EQ (rings[2].multiply, 3) << "the card shows the multiplier itself";

    // The values are steps, hits, rotation and multiplier. Steps are limited first, because hits
    // and rotation may reach at most steps - 1: with 5 steps, 7 hits and rotation 6 both become 4.
    rings[0] = { 5, 7, 6, 1 };   // steps cut below hits and rotation
    // Hits are raised to 1. Multiplier 0 would be index -1 and is stored as 0.
    rings[1] = { 12, 0, 0, 0 };  // no hits, multiply 0
    // 40 steps become 32 and rotation -1 becomes 0. Multiplier 99 would be index 98 and stops at
    // 30.
    rings[2] = { 40, 3, -1, 99 }; // steps above 32, multiply beyond the choices
    rings[3] = { 1, 1, 0, 1 };    // steps below 2
    const std::array<bool, 4> mutes { false, true, false, false };
    const std::array<bool, 4> solos { false, false, false, true };
    zib::velka::applyCardRings (model, rings, mutes, solos);

    EXPECT_EQ (model.rings[0].n, 5);
    EXPECT_EQ (model.rings[0].k, 4);
    EXPECT_EQ (model.rings[0].rotate, 4);
    EXPECT_EQ (model.rings[1].k, 1);
    EXPECT_EQ (model.rings[1].mult, 0);
    EXPECT_EQ (model.rings[2].n, 32);
    EXPECT_EQ (model.rings[2].rotate, 0);
    EXPECT_EQ (model.rings[2].mult, 30) << "the last of the 31 multipliers";
    EXPECT_EQ (model.rings[3].n, 2);
    EXPECT_EQ (model.rings[3].k, 1);
    EXPECT_TRUE (model.rings[1].mute);
    EXPECT_TRUE (model.rings[3].solo);

    // Filling the card again shows the limited values, not what was typed; index 0 comes back as
    // multiplier 1.
    const auto shown = zib::velka::cardRings (model);
    EXPECT_EQ (shown[0], (zib::ui::RingStepCard::Ring { 5, 4, 4, 1 }));
}

// The host changed rings 0 and 1 since the card was filled; the user then
// edits one value of the card. Only that value goes in: the host's values
// stay, also on the edited ring, and an edit of the steps clamps the
// model's own onsets and rotation.
TEST (RhythmControls, ACardEditWritesOnlyWhatTheUserChanged)
{
    Model shownModel;
    shownModel.rings[0].k = 1;
    shownModel.rings[1].k = 3;
    // Ring 3 gets 5 hits and rotation 6 so that cutting it to 4 steps has to lower both to 3.
    shownModel.rings[3].k = 5;
    shownModel.rings[3].rotate = 6;
    const auto shown = zib::velka::cardShown (shownModel);

    // The edit acts on a copy of the card, the expectation on a copy of the host's model. The two
    // must agree once applyCardEdit has run.
    struct Case
    {
        const char* what;
        std::function<void (zib::velka::CardShown&)> edit;
        std::function<void (Model&)> expect; // applied to the host's model
    };
    // Rings 0 and 1 are edited in fields the host did not touch. A card written back whole would
    // reset their hits to the outdated 1 and 3.
    const std::vector<Case> cases {
        { "ring 2 hits +1", [] (auto& c) { c.rings[2].hits += 1; }, [] (Model& m) { m.rings[2].k += 1; } },
        { "ring 1 rotate", [] (auto& c) { c.rings[1].rotate = 2; }, [] (Model& m) { m.rings[1].rotate = 2; } },
        { "ring 0 mute", [] (auto& c) { c.mutes[0] = true; }, [] (Model& m) { m.rings[0].mute = true; } },
        { "ring 3 solo", [] (auto& c) { c.solos[3] = true; }, [] (Model& m) { m.rings[3].solo = true; } },
        { "ring 3 steps cut to 4", [] (auto& c) { c.rings[3].steps = 4; },
          [] (Model& m) {
              m.rings[3].n = 4;
              m.rings[3].k = 3;
              m.rings[3].rotate = 3;
          } },
        { "nothing", [] (auto&) {}, [] (Model&) {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Model host = shownModel;
        host.rings[0].k = 3; // what the host set since
        host.rings[1].k = 7;
        // Starts equal to what was shown, so the differences between the two are exactly the
        // user's edit, and the last case has none.
        auto edited = shown;
        c.edit (edited);
        // Copied after the host's changes and before the card edit, so it carries the host's
        // values and nothing applyCardEdit does.
        Model expected = host;
        c.expect (expected);
        zib::velka::applyCardEdit (host, shown, edited);
        // All four rings are compared, so a write that strays to a ring the user did not edit is
        // caught too.
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_EQ (host.rings[r].n, expected.rings[r].n) << r;
            EXPECT_EQ (host.rings[r].k, expected.rings[r].k) << r;
            EXPECT_EQ (host.rings[r].rotate, expected.rings[r].rotate) << r;
            EXPECT_EQ (host.rings[r].mult, expected.rings[r].mult) << r;
            EXPECT_EQ (host.rings[r].mute, expected.rings[r].mute) << r;
            EXPECT_EQ (host.rings[r].solo, expected.rings[r].solo) << r;
        }
    }
}

TEST (RhythmControls, RingPadsPublishAndAdopt)
{
    zib::velka::RingPads pads;
    // Bit i stands for pad i counted from zero: 0x8000 is pad 15, the last one, and 0x00f0 is pads
    // 4 to 7.
    pads.masks = { 0x0001, 0x8000, 0, 0x00f0 };
    pads.inverts = { 0, 0x0002, 0, 0 };
    // The -1 must reach the model as it is, without being limited to a pad number.
    pads.centrePad = -1;
    Model model;
    pads.publishTo (model);
    EXPECT_EQ (model.rings[1].pads, 0x8000u);
    EXPECT_EQ (model.rings[1].padInverts, 0x0002u);
    EXPECT_EQ (model.centre.pad, -1);

    // The return value tells whether anything differed, not whether the copy worked.
    EXPECT_FALSE (pads.adoptFrom (model)) << "the same assignments adopt nothing";

    // One ring value and the centre pad change together, and a single call has to take over both.
    model.rings[3].padInverts = 0x0100;
    model.centre.pad = 9;
    EXPECT_TRUE (pads.adoptFrom (model));
    EXPECT_EQ (pads.inverts[3], 0x0100);
    EXPECT_EQ (pads.centrePad, 9);
    // The call before copied everything that differed, so a second one finds nothing.
    EXPECT_FALSE (pads.adoptFrom (model));

    model.rings[0].pads |= 0x10000u; // no pad 16: nothing to adopt on every tick
    EXPECT_FALSE (pads.adoptFrom (model));
}
} // namespace
