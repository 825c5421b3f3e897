// The MIDI routing rules the live output and the loop export's file share:
// channels and their order, the note, a hit's time after its tick and the
// velocity byte.

#include "core/MidiRouting.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zib::velka
{
namespace
{
std::vector<int> channelList (const Model& m, int voice)
{
    const auto channels = midi_routing::channelsOf (m, voice);
    return { channels.begin(), channels.end() };
}

TEST (MidiRouting, ChannelsInSendingOrder)
{
    struct Case
    {
        const char* name;
        int voice;
        std::uint32_t sends;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "centre alone", -1, 0, { 1, 2 } },
        { "ring 0 alone", 0, 0, { 1, 3 } },
        { "ring 3 alone", 3, 0, { 1, 6 } },
        { "a voice past the last ring is the last ring", 7, 0, { 1, 6 } },
        { "any negative voice is the centre", -5, 1u << 6, { 1, 2, 7 } },
        { "sends in rising order", 1, (1u << 15) | (1u << 6) | (1u << 9), { 1, 4, 7, 10, 16 } },
        { "every send", 2, 0xFFC0u, { 1, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
        // Bits 0..5 would be the fixed channels and bits above 15 no channel.
        { "bits outside 6..15 add nothing", -1, 0x3Fu | (1u << 16) | (1u << 31), { 1, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model m;
        m.centre.sends = 0;
        for (auto& ring : m.rings)
            ring.sends = 0;
        if (c.voice < 0)
            m.centre.sends = c.sends;
        else
            m.rings[std::min (c.voice, kNumRings - 1)].sends = c.sends;
        EXPECT_EQ (channelList (m, c.voice), c.expected);
    }
}

TEST (MidiRouting, NotesAndVelocityBytes)
{
    Model m;
    struct NoteCase
    {
        int base, pad, expected;
    };
    for (const auto& c : { NoteCase { 36, 0, 36 }, NoteCase { 36, 15, 51 }, NoteCase { 120, 15, 127 },
                           NoteCase { 0, -3, 0 } })
    {
        m.padBaseNote = c.base;
        EXPECT_EQ (midi_routing::noteOf (m, c.pad), c.expected) << c.base << " + " << c.pad;
    }

    struct VelocityCase
    {
        float velocity;
        int expected;
    };
    const VelocityCase velocities[] = {
        { 0.0f, 1 },            // a hit always sounds
        { -0.5f, 1 },
        { 0.5f, 64 },           // 63.5 rounds away from zero
        { 1.0f, 127 },
        { 1.2f, 127 },
        { 0.3f, 38 },
        // Just below 1.5 / 127: the exact product is below 1.5; a float
        // product would round it to 1.5 and give 2.
        { 0x1.83060cp-7f, 1 },
        { 0x1.122448p-4f, 8 },
        { std::numeric_limits<float>::quiet_NaN(), 1 },
        { std::numeric_limits<float>::infinity(), 127 },
        { -std::numeric_limits<float>::infinity(), 1 },
    };
    for (const auto& c : velocities)
        EXPECT_EQ (midi_routing::velocityByte (c.velocity), c.expected) << c.velocity;
}

TEST (MidiRouting, CentreSubHitsSpreadOverTheGapToTheNextTick)
{
    Model m;
    m.swing = 0.75; // even ticks are followed by a gap of 0.375 quarters, odd ones by 0.125
    const Sequencer sequencer (m);
    struct Case
    {
        int tick, voice, sub, subCount;
        double offsetQ, expected;
    };
    const Case cases[] = {
        { 0, -1, 0, 3, 0.0, 0.0 },
        { 0, -1, 1, 3, 0.0, 0.125 },
        { 0, -1, 2, 3, 0.0, 0.25 },
        { 1, -1, 1, 2, 0.0, 0.0625 },
        { 1, -1, 0, 1, 0.0, 0.0 },
        { 2, -1, 3, 4, 0.01, 0.01 + 0.28125 },
        // A ring hit keeps its own offset, whatever its sub-hit fields say.
        { 0, 2, 1, 3, 0.0, 0.0 },
        { 1, 0, 0, 1, 0.125, 0.125 },
    };
    for (const auto& c : cases)
    {
        Sequencer::PadHit hit;
        hit.voice = c.voice;
        hit.sub = c.sub;
        hit.subCount = c.subCount;
        hit.offsetQ = c.offsetQ;
        EXPECT_DOUBLE_EQ (midi_routing::hitOffsetQ (sequencer, c.tick, hit), c.expected)
            << "tick " << c.tick << " voice " << c.voice << " sub " << c.sub << "/" << c.subCount;
    }
}

TEST (MidiRouting, RoutesWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    Model m;
    m.centre.sends = 0xFFC0u;
    const Sequencer sequencer (m);
    int sum = 0;
    zib::test::RealtimeScope scope;
    for (int voice = -1; voice < kNumRings; ++voice)
    {
        for (const int c : midi_routing::channelsOf (m, voice))
            sum += c;
        sum += midi_routing::noteOf (m, voice + 1) + midi_routing::velocityByte (0.5f);
        sum += static_cast<int> (midi_routing::hitOffsetQ (sequencer, voice + 1, {}));
    }
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
    EXPECT_GT (sum, 0);
}
} // namespace
} // namespace zib::velka
