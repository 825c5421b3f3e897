// Ring dots under the "Multi-Source" and "Multi-Input" rules, and a pad swap
// moving every mask, the centre pad and the per-pad arrays of a project.

#include "window/PadAssignments.h"

#include <gtest/gtest.h>

using zib::velka::PadAssignments;

namespace
{
// Each mask belongs to one ring and bit n in it stands for pad n, so ring 0 has onsets from pads 0
// and 1 and a rest from pad 2. Pads 0, 1 and 2 each sit on two rings, which lets a case show
// whether a change on one ring reaches the pad's other ring.
PadAssignments busyRings()
{
    PadAssignments a;
    a.onsets = { 0b0011u, 0b0100u, 0b1000u, 0u };
    a.rests = { 0b0100u, 0u, 0b0010u, 0b0001u };
    return a;
}

TEST (PadAssignments, RingDotRulesPerSwitch)
{
    struct Case
    {
        const char* what;
        // State 1 puts the pad among the ring's onsets and 2 among its rests, clearing its bit in
        // the other mask; the remaining values tried, 0 and 7, clear both bits.
        int pad, ring, state;
        bool multiSource, multiInput;
        std::array<std::uint32_t, 4> onsets, rests;
    };
    // With both switches off, setting pad 2 as an onset of ring 2 clears pads 3 and 1 from that
    // ring and pad 2 from rings 0 and 1, while pad 0's rest on ring 3 stays. Exclusivity comes
    // only with setting a dot: pad 0 switched off on ring 0 keeps its rest on ring 3.
    const Case cases[] = {
        { "both on: adds to onsets", 1, 1, 1, true, true, { 0b0011u, 0b0110u, 0b1000u, 0u }, { 0b0100u, 0u, 0b0010u, 0b0001u } },
        { "both on: onsets to rests", 0, 0, 2, true, true, { 0b0010u, 0b0100u, 0b1000u, 0u }, { 0b0101u, 0u, 0b0010u, 0b0001u } },
        { "multi-source off: ring keeps only this pad", 3, 0, 1, false, true, { 0b1000u, 0b0100u, 0b1000u, 0u }, { 0u, 0u, 0b0010u, 0b0001u } },
        { "multi-input off: pad leaves other rings", 1, 3, 2, true, false, { 0b0001u, 0b0100u, 0b1000u, 0u }, { 0b0100u, 0u, 0u, 0b0011u } },
        { "both off", 2, 2, 1, false, false, { 0b0011u, 0u, 0b0100u, 0u }, { 0u, 0u, 0u, 0b0001u } },
        { "off touches only this ring and pad", 0, 0, 0, false, false, { 0b0010u, 0b0100u, 0b1000u, 0u }, { 0b0100u, 0u, 0b0010u, 0b0001u } },
        { "unknown state acts as off", 1, 0, 7, false, false, { 0b0001u, 0b0100u, 0b1000u, 0u }, { 0b0100u, 0u, 0b0010u, 0b0001u } },
        { "ring out of range", 0, 4, 1, false, false, { 0b0011u, 0b0100u, 0b1000u, 0u }, { 0b0100u, 0u, 0b0010u, 0b0001u } },
        { "pad out of range", 16, 0, 1, false, false, { 0b0011u, 0b0100u, 0b1000u, 0u }, { 0b0100u, 0u, 0b0010u, 0b0001u } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto a = busyRings();
        a.assign (c.pad, c.ring, c.state, c.multiSource, c.multiInput);
        EXPECT_EQ (a.onsets, c.onsets);
        EXPECT_EQ (a.rests, c.rests);
    }
}

// The masks read the other way round: in the result bit r stands for ring r, so pad 2, an onset of
// ring 1 alone, gives 0b0010. A pad outside the 16 gives 0.
TEST (PadAssignments, RingsOfAPadAsDots)
{
    const auto a = busyRings();
    EXPECT_EQ (a.onsetRingsOf (2), 0b0010);
    EXPECT_EQ (a.restRingsOf (0), 0b1000);
    EXPECT_EQ (a.restRingsOf (1), 0b0100);
    EXPECT_EQ (a.onsetRingsOf (16), 0);
}

TEST (PadAssignments, SwapMovesMasksAndCentrePad)
{
    auto a = busyRings();
    a.centrePad = 0;
    // Only the two pads' bits trade places: ring 0's onsets go from 0b0011 to 0b1010, pad 1
    // staying put. The centre pad is zero-based here, unlike in a project document.
    a.swapPads (0, 3);
    EXPECT_EQ (a.onsets, (std::array<std::uint32_t, 4> { 0b1010u, 0b0100u, 0b0001u, 0u }));
    EXPECT_EQ (a.rests, (std::array<std::uint32_t, 4> { 0b0100u, 0u, 0b0010u, 0b1000u }));
    EXPECT_EQ (a.centrePad, 3);

    const auto before = a;
    a.swapPads (2, 2);
    a.swapPads (2, 16);
    a.swapPads (-1, 2);
    EXPECT_EQ (a, before);
}

juce::var projectWithPads()
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the object, so the raw pointer stays usable for as long
    // as doc lives.
    juce::var doc (object);
    juce::Array<juce::var> pads, sends;
    for (int i = 0; i < 16; ++i)
    {
        pads.add (juce::String ("pad") + juce::String (i));
        sends.add (juce::Array<juce::var> { i * 0.01, i * 0.02 });
    }
    object->setProperty ("pads", pads);
    object->setProperty ("sends", sends);
    object->setProperty ("pans", juce::Array<juce::var> { -0.5, 0.25 }); // shorter than 16
    object->setProperty ("ringPadMasks", juce::Array<juce::var> { 0b0001, 0b0100, 0b1001, 0 });
    object->setProperty ("ringPadInverts", juce::Array<juce::var> { 0b1000, 0, 0, 0b0001 });
    object->setProperty ("centrePad", 4); // pad 3, one-based
    return doc;
}

TEST (PadAssignments, SwapInAProjectDocumentMovesEverythingOfBothPads)
{
    auto doc = projectWithPads();
    ASSERT_TRUE (zib::velka::swapPadsInDocument (doc, 0, 3));
    EXPECT_EQ (doc["pads"][0].toString(), "pad3");
    EXPECT_EQ (doc["pads"][3].toString(), "pad0");
    EXPECT_DOUBLE_EQ (static_cast<double> (doc["sends"][0][1]), 0.06);
    EXPECT_DOUBLE_EQ (static_cast<double> (doc["pans"][0]), -0.5) << "index 3 lies outside pans: untouched";
    // Ring 2 holds both swapped pads, so its 0b1001 reads the same afterwards, while ring 0 turns
    // from 0b0001 into 0b1000.
    const int masks[] = { 0b1000, 0b0100, 0b1001, 0 };
    const int inverts[] = { 0b0001, 0, 0, 0b1000 };
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE (r);
        EXPECT_EQ (static_cast<int> (doc["ringPadMasks"][r]), masks[r]);
        EXPECT_EQ (static_cast<int> (doc["ringPadInverts"][r]), inverts[r]);
    }
    // The stored 4 means pad 3, which becomes pad 0 and is written back as 1.
    EXPECT_EQ (static_cast<int> (doc["centrePad"]), 1);
}

TEST (PadAssignments, SwapWithItselfOrOutOfRangeChangesNothing)
{
    for (auto [a, b] : { std::pair { 2, 2 }, std::pair { 2, 16 }, std::pair { -1, 0 } })
    {
        SCOPED_TRACE (testing::Message() << a << " " << b);
        auto doc = projectWithPads();
        // The text is a true snapshot: a copied var would share the same object and change along
        // with doc.
        const auto before = juce::JSON::toString (doc);
        EXPECT_FALSE (zib::velka::swapPadsInDocument (doc, a, b));
        EXPECT_EQ (juce::JSON::toString (doc), before);
    }
}
} // namespace
