/*
 * Keeps two bit masks per ring, one for onsets and one for rests, and edits them by pad and ring.
 * assign() applies a dot under the exclusivity switches, while the ring queries read the masks
 * sideways, from pad to rings. Swapping two pads exists twice, once for the live masks and once
 * for a saved document, and the two must stay in step when a per-pad record is added.
 */
#include "window/PadAssignments.h"

namespace zib::velka
{
namespace
{
bool validPad (int pad) noexcept { return pad >= 0 && pad < PadAssignments::kNumPads; }

// Equal bits need no exchange; differing ones are both flipped. With mask 0001, a = 0 and b = 2,
// the xor with 0101 gives 0100.
std::uint32_t swapBits (std::uint32_t mask, int a, int b) noexcept
{
    const auto bitA = (mask >> a) & 1u;
    const auto bitB = (mask >> b) & 1u;
    if (bitA == bitB)
        return mask;
    return mask ^ ((1u << a) | (1u << b));
}

// The var shares its array by reference, so this edits the document in place although the
// parameter is const. An array too short for either pad is left as it is.
void swapElements (const juce::var& array, int a, int b)
{
    auto* items = array.getArray();
    if (items == nullptr || a >= items->size() || b >= items->size())
        return;
    items->swap (a, b);
}

void swapMaskBits (const juce::var& array, int a, int b)
{
    auto* items = array.getArray();
    if (items == nullptr)
        return;
    // Elements that are not numbers stay untouched. A numeric one is cut to its low 32 bits and
    // written back as a 64-bit integer, whatever numeric type it had.
    for (auto& item : *items)
        if (item.isInt() || item.isInt64() || item.isDouble())
            item = static_cast<juce::int64> (swapBits (static_cast<std::uint32_t> (static_cast<juce::int64> (item)), a, b));
}
} // namespace

void PadAssignments::assign (int pad, int ring, int state, bool multiSource, bool multiInput)
{
    if (! validPad (pad) || ring < 0 || ring >= kNumRings)
        return;
    const auto bit = 1u << pad;
    const auto r = static_cast<std::size_t> (ring);
    // Both bits go first, so a pad is never on a ring's onsets and rests at once, and Off has
    // nothing more to do.
    onsets[r] &= ~bit;
    rests[r] &= ~bit;
    if (state != Onsets && state != Rests)
        return;

    // Clears the ring's rests as well as its onsets: if pads 1 and 2 were on the ring and pad 3 is
    // set, only pad 3 remains.
    if (! multiSource)
        onsets[r] = rests[r] = 0;
    if (! multiInput)
        for (std::size_t other = 0; other < kNumRings; ++other)
            if (other != r)
            {
                onsets[other] &= ~bit;
                rests[other] &= ~bit;
            }
    (state == Onsets ? onsets[r] : rests[r]) |= bit;
}

int PadAssignments::onsetRingsOf (int pad) const noexcept
{
    int rings = 0;
    if (validPad (pad))
        for (int r = 0; r < kNumRings; ++r)
            if ((onsets[static_cast<std::size_t> (r)] >> pad) & 1u)
                rings |= 1 << r;
    return rings;
}

int PadAssignments::restRingsOf (int pad) const noexcept
{
    int rings = 0;
    if (validPad (pad))
        for (int r = 0; r < kNumRings; ++r)
            if ((rests[static_cast<std::size_t> (r)] >> pad) & 1u)
                rings |= 1 << r;
    return rings;
}

void PadAssignments::swapPads (int a, int b)
{
    if (! validPad (a) || ! validPad (b) || a == b)
        return;
    for (std::size_t r = 0; r < kNumRings; ++r)
    {
        onsets[r] = swapBits (onsets[r], a, b);
        rests[r] = swapBits (rests[r], a, b);
    }
    if (centrePad == a)
        centrePad = b;
    else if (centrePad == b)
        centrePad = a;
}

bool swapPadsInDocument (juce::var& document, int a, int b)
{
    auto* object = document.getDynamicObject();
    if (object == nullptr || ! validPad (a) || ! validPad (b) || a == b)
        return false;

    for (const auto* key : { "pads", "sends", "pans" })
        swapElements (object->getProperty (key), a, b);
    swapMaskBits (object->getProperty ("ringPadMasks"), a, b);
    swapMaskBits (object->getProperty ("ringPadInverts"), a, b);

    const juce::Identifier centreKey ("centrePad");
    if (object->hasProperty (centreKey))
    {
        // Pad a is stored as a + 1: swapping pads 2 and 5 turns a stored 3 into 6 and a stored 6
        // into 3. Other values are kept.
        const auto centre = static_cast<int> (object->getProperty (centreKey));
        if (centre == a + 1)
            object->setProperty (centreKey, b + 1);
        else if (centre == b + 1)
            object->setProperty (centreKey, a + 1);
    }
    return true;
}

void PadAssignments::writeTo (Model& model) const noexcept
{
    for (int r = 0; r < kNumRings; ++r)
    {
        model.rings[r].pads = onsets[static_cast<std::size_t> (r)];
        model.rings[r].padInverts = rests[static_cast<std::size_t> (r)];
    }
    model.centre.pad = centrePad;
}

void PadAssignments::readFrom (const Model& model) noexcept
{
    for (int r = 0; r < kNumRings; ++r)
    {
        onsets[static_cast<std::size_t> (r)] = model.rings[r].pads;
        rests[static_cast<std::size_t> (r)] = model.rings[r].padInverts;
    }
    centrePad = model.centre.pad;
}
} // namespace zib::velka
