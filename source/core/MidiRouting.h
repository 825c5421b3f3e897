#pragma once

// Where a sequencer hit goes out as MIDI: its channels in sending order, its
// note, its time after the tick and its velocity byte. The one set of rules
// for the live MIDI output and the loop export's MIDI file, so the file plays
// what the host heard. Stateless and allocation-free; any thread.

#include "core/Model.h"
#include "core/Sequencer.h"

#include <array>
#include <cstdint>

namespace zib::velka::midi_routing
{
inline constexpr int kPadsChannel = 1;      // every hit and manual trigger
inline constexpr int kCentreChannel = 2;
inline constexpr int kFirstRingChannel = 3; // rings 0..3 on 3..6
inline constexpr int kFirstSendBit = 6;     // sends bits 6..15 add channels 7..16
inline constexpr int kLastSendBit = 15;
inline constexpr int kMaxChannels = 2 + (kLastSendBit - kFirstSendBit + 1);
inline constexpr int kMaxNote = 127;

// The channels of one hit, 1..16, in the order they are sent.
struct Channels
{
    std::array<int, kMaxChannels> list {};
    int count = 0;

    const int* begin() const noexcept { return list.data(); }
    const int* end() const noexcept { return list.data() + count; }
};

// Channel 1, the voice's own channel (2 for the centre, 3..6 for rings 0..3),
// then each send channel in rising order. voice: ring 0..3 (clamped), any
// negative value the centre.
Channels channelsOf (const Model& model, int voice) noexcept;

// Pad base note plus pad, kept to 0..127.
int noteOf (const Model& model, int pad) noexcept;

// Quarter notes from the tick's swung position to the hit: its own offset,
// plus for a centre sub-hit its share of the gap to the next tick.
double hitOffsetQ (const Sequencer& sequencer, int tick, const Sequencer::PadHit& hit) noexcept;

// The velocity clamped to 0..1 times 127, rounded half away from zero, at
// least 1; a NaN counts as 0. The product is taken in double, where it is
// exact, so a velocity just below a half step never rounds up.
std::uint8_t velocityByte (float velocity) noexcept;
} // namespace zib::velka::midi_routing
