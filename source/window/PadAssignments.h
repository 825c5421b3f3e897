#pragma once

// Which pads the four rings fire, on their onsets and on their rests, and the
// centre voice's pad; the ring-dot rules of the "Multi-Source" and
// "Multi-Input" switches; and the exchange of two pads in a project document.
// Message thread only.

#include "core/Model.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace zib::velka
{
struct PadAssignments
{
    static constexpr int kNumRings = 4;
    static constexpr int kNumPads = 16;

    enum State
    {
        Off = 0,
        Onsets = 1,
        Rests = 2
    };

    std::array<std::uint32_t, kNumRings> onsets {}; // bit p: ring r fires pad p on its onsets
    std::array<std::uint32_t, kNumRings> rests {};  // bit p: on its rests
    int centrePad = -1;

    // A ring dot set to state (any other state acts as Off). multiSource off:
    // the ring keeps no other pad; multiInput off: the pad leaves the other
    // rings. Off touches only this ring and pad. Out-of-range numbers: nothing.
    void assign (int pad, int ring, int state, bool multiSource, bool multiInput);

    // Bit r: ring r fires the pad on its onsets (rests).
    int onsetRingsOf (int pad) const noexcept;
    int restRingsOf (int pad) const noexcept;

    // Exchanges the two pads' bits in every mask and the centre pad.
    void swapPads (int a, int b);

    // The rhythm model's copy of the assignments: its rings' pad masks and
    // the centre voice's pad.
    void writeTo (Model& model) const noexcept;
    void readFrom (const Model& model) noexcept;

    bool operator== (const PadAssignments&) const = default;
};

// Exchanges pads a and b in a project document: the elements of "pads",
// "sends" and "pans" (where both lie inside the array), their bits in every
// element of "ringPadMasks" and "ringPadInverts", and a "centrePad" (stored
// one-based) naming either. False, document untouched, unless a and b are
// different pads 0..15.
bool swapPadsInDocument (juce::var& document, int a, int b);
} // namespace zib::velka
