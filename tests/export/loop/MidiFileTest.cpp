// The standard MIDI file writer and the loop's MIDI notes and tracks.

#include "export/loop/LoopExport.h"
#include "export/loop/MidiFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace zib::dsp;
using namespace zib::velka;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// Takes ints so that character literals and sums such as 0x90 plus a channel can be listed without
// narrowing errors; each is cut to a byte here.
Bytes bytesOf (std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back (static_cast<std::uint8_t> (v));
    return b;
}

void append (Bytes& b, const std::string& text) { b.insert (b.end(), text.begin(), text.end()); }

// A minimal reader: the data of each chunk, in file order.
std::vector<Bytes> chunksOf (const Bytes& file)
{
    std::vector<Bytes> chunks;
    size_t at = 0;
    // A chunk is a four-byte id, a four-byte length and then the data, so fewer than 8 bytes left
    // cannot start another one.
    while (at + 8 <= file.size())
    {
        // The length is big-endian. Each byte is widened before its shift, so a top byte of 0x80
        // or more cannot reach the sign bit of an int.
        const size_t length = (size_t { file[at + 4] } << 24) | (size_t { file[at + 5] } << 16) | (size_t { file[at + 6] } << 8) | file[at + 7];
        // The id is skipped and not kept: tests tell chunks apart by position, with the header at
        // 0, the tempo track at 1 and the note tracks from 2.
        chunks.emplace_back (file.begin() + static_cast<long> (at + 8), file.begin() + static_cast<long> (at + 8 + length));
        at += 8 + length;
    }
    // Fails if stray bytes, too few for a chunk header, follow the last chunk.
    EXPECT_EQ (at, file.size());
    return chunks;
}

struct TrackEvent
{
    // Counted from the start of the track: eventsOf adds up the deltas stored in the file.
    std::uint32_t tick;
    Bytes bytes; // status and data, or FF type text for meta events
};

std::vector<TrackEvent> eventsOf (const Bytes& data)
{
    std::vector<TrackEvent> events;
    size_t at = 0;
    std::uint32_t tick = 0;
    // Reads seven bits per byte, high bits first, until a byte without 0x80. For example 0xBC 0x00
    // gives 60 x 128 + 0 = 7680. It moves the shared position on, so calls must follow the order
    // of the bytes.
    const auto varLen = [&] {
        std::uint32_t v = 0;
        while (at < data.size())
        {
            const auto b = data[at++];
            v = (v << 7) | (b & 0x7Fu);
            if (! (b & 0x80))
                break;
        }
        return v;
    };
    while (at < data.size())
    {
        tick += varLen();
        TrackEvent e { tick, {} };
        if (data[at] == 0xFF)
        {
            e.bytes = { 0xFF, data[at + 1] };
            at += 2;
            // The length is used up here and not stored, so an end of track comes out as just FF
            // 2F.
            const auto length = varLen();
            e.bytes.insert (e.bytes.end(), data.begin() + static_cast<long> (at), data.begin() + static_cast<long> (at + length));
            at += length;
        }
        else
        {
            // Every other event is read as a status byte and two data bytes, which fits note on
            // and note off; a track that left out repeated status bytes would be misread.
            e.bytes.assign (data.begin() + static_cast<long> (at), data.begin() + static_cast<long> (at + 3));
            at += 3;
        }
        events.push_back (e);
    }
    return events;
}

// Skips FF and the type, so it suits only meta events.
std::string nameOf (const TrackEvent& e) { return std::string (e.bytes.begin() + 2, e.bytes.end()); }
} // namespace

TEST (MidiFile, EmptyLoopGoldenBytes)
{
    const Model model;
    // Filled beforehand to show that midiNotes replaces the list rather than adding to it.
    std::vector<midi_file::Track> tracks { { "left over" }, { "x" } };
    const auto notes = loop_export::midiNotes (model, {}, tracks);
    EXPECT_TRUE (notes.empty());
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].name, "All Voices");

    const auto file = midi_file::write (notes, loop_export::midiOptions (model, 16.0, tracks));

    // Six bytes of header data: format 1, two tracks, and 0x01E0 = 480 ticks per quarter.
    Bytes expected = bytesOf ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0 });
    append (expected, "MTrk");
    // The 33 bytes are 13 for the name event, 7 for the tempo, 8 for the time signature and 5 for
    // the end of track.
    expected.insert (expected.end(), { 0, 0, 0, 33, 0x00, 0xFF, 0x03, 9 });
    append (expected, "ZIB Velka");
    // 0x07A120 is 500000 microseconds per quarter, or 120 BPM. The 4/4 signature stores its
    // denominator as a power of two, hence 0x02. The end waits 0xBC 0x00 = 7680 ticks, which is 16
    // quarters.
    expected.insert (expected.end(), { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                       0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                                       0xBC, 0x00, 0xFF, 0x2F, 0x00 });
    append (expected, "MTrk");
    expected.insert (expected.end(), { 0, 0, 0, 19, 0x00, 0xFF, 0x03, 10 });
    append (expected, "All Voices");
    expected.insert (expected.end(), { 0xBC, 0x00, 0xFF, 0x2F, 0x00 });
    EXPECT_EQ (file, expected);
}

TEST (MidiFile, RingLoopTracksNotesAndEnd)
{
    Model model;
    // The note is this base plus the pad, so pads 1 and 2 sound as 37 and 38.
    model.padBaseNote = 36;
    const std::vector<loop_export::PadEvent> events {
        { 0.0, 1, 0, 1.0f, 0.15 },
        { 1.0, 2, 0, 0.5f, 0.15 },
        { 2.5, 1, 0, 0.0f, 0.15 },
    };
    std::vector<midi_file::Track> tracks;
    const auto notes = loop_export::midiNotes (model, events, tracks);
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[0].name, "All Voices");
    EXPECT_EQ (tracks[1].name, "Ring 1");
    // Each of the three events is written twice, once for All Voices and once for its ring.
    ASSERT_EQ (notes.size(), 6u);

    const auto file = midi_file::write (notes, loop_export::midiOptions (model, 4.0, tracks));
    const auto chunks = chunksOf (file);
    ASSERT_EQ (chunks.size(), 4u); // header, tempo, two note tracks
    EXPECT_EQ (chunks[0], bytesOf ({ 0, 1, 0, 3, 0x01, 0xE0 }));

    struct Case
    {
        int chunk;
        int channelByte;
        const char* name;
    };
    for (const Case c : { Case { 2, 0, "All Voices" }, Case { 3, 2, "Ring 1" } })
    {
        SCOPED_TRACE (c.name);
        const auto ev = eventsOf (chunks[static_cast<size_t> (c.chunk)]);
        // The name, three pairs of note on and note off, and the end of track.
        ASSERT_EQ (ev.size(), 8u);
        EXPECT_EQ (nameOf (ev[0]), c.name);
        // The low four bits of the status hold the channel counted from zero, so 2 here is channel
        // 3.
        const int on = 0x90 + c.channelByte, off = 0x80 + c.channelByte;
        EXPECT_EQ (ev[1].tick, 0u);
        EXPECT_EQ (ev[1].bytes, bytesOf ({ on, 37, 127 }));
        EXPECT_EQ (ev[2].tick, 72u); // 0.15 x 480
        EXPECT_EQ (ev[2].bytes, bytesOf ({ off, 37, 0 }));
        EXPECT_EQ (ev[3].tick, 480u);
        EXPECT_EQ (ev[3].bytes, bytesOf ({ on, 38, 64 })); // 63.5 rounds up
        EXPECT_EQ (ev[5].tick, 1200u);
        EXPECT_EQ (ev[5].bytes, bytesOf ({ on, 37, 1 }));  // velocity 0 still sounds
        EXPECT_EQ (ev[7].tick, 1920u);                     // end of the loop
        EXPECT_EQ (ev[7].bytes, bytesOf ({ 0xFF, 0x2F }));
    }
}

TEST (MidiFile, ChannelsOfVoicesAndSends)
{
    Model model;
    // Bit n sends to channel n + 1: bits 6 and 15 give Channel 7 and Channel 16.
    model.centre.sends = (1u << 6) | (1u << 15);
    model.rings[3].sends = 1u << 9;
    const std::vector<loop_export::PadEvent> events {
        { 0.0, 0, -1, 1.2f, 0.2 },
        { 0.5, 15, 3, 0.3f, 0.2 },
    };
    // Pad 15 would land on 135, so its note is held at 127, the highest in MIDI.
    model.padBaseNote = 120;
    std::vector<midi_file::Track> tracks;
    const auto notes = loop_export::midiNotes (model, events, tracks);

    std::vector<std::string> names;
    for (const auto& t : tracks)
        names.push_back (t.name);
    EXPECT_EQ (names, (std::vector<std::string> { "All Voices", "Centre", "Ring 4", "Channel 7", "Channel 10", "Channel 16" }));

    struct Expected
    {
        int channel, track, note, velocity;
    };
    // Each event goes to All Voices, then to its centre or ring, then to its sends in rising
    // order. Velocity 1.2 is held at 127, and 0.3 x 127 = 38.1 gives 38.
    const Expected expected[] = {
        { 1, 0, 120, 127 }, { 2, 1, 120, 127 }, { 7, 3, 120, 127 }, { 16, 5, 120, 127 },
        { 1, 0, 127, 38 }, { 6, 2, 127, 38 }, { 10, 4, 127, 38 },
    };
    ASSERT_EQ (notes.size(), std::size (expected));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (notes[i].channel, expected[i].channel);
        EXPECT_EQ (notes[i].track, expected[i].track);
        EXPECT_EQ (notes[i].note, expected[i].note);
        EXPECT_EQ (notes[i].velocity, expected[i].velocity);
    }
}

TEST (MidiFile, NoteTicksMergeAndCut)
{
    const std::vector<midi_file::Note> notes {
        { 0.0, 1.0, 0, 1, 40, 100 },   // same start as the next: merged away
        { 0.0, 0.5, 0, 1, 40, 100 },   // takes the later end (480)
        { 0.75, 1.0, 0, 1, 40, 100 },  // cuts the one before back to 360
        { 0.75, 0.0001, 0, 2, 40, 100 }, // another channel; shorter than a tick
        { 3.0, 1.0, 0, 1, 41, 100 },
    };
    const auto spans = midi_file::noteTicks (notes, 480);
    // A merged note keeps its slot and is only marked as dropped, so spans and notes share their
    // indices.
    ASSERT_EQ (spans.size(), 5u);
    EXPECT_TRUE (spans[0].dropped);
    EXPECT_FALSE (spans[1].dropped);
    EXPECT_EQ (spans[1].onTick, 0u);
    EXPECT_EQ (spans[1].offTick, 360u);
    EXPECT_EQ (spans[2].onTick, 360u);
    // 1.75 x 480; the note starting at the same tick on the other channel does not cut it.
    EXPECT_EQ (spans[2].offTick, 840u);
    EXPECT_EQ (spans[3].onTick, 360u);
    // 0.0001 x 480 rounds to no ticks at all, so the span is stretched to one.
    EXPECT_EQ (spans[3].offTick, 361u);
    EXPECT_EQ (spans[4].offTick, 1920u);
}

TEST (MidiFile, NoteOffBeforeNoteOnAtTheSameTick)
{
    const std::vector<midi_file::Note> notes {
        { 0.0, 0.5, 0, 1, 40, 100 },
        { 0.5, 0.5, 0, 1, 40, 90 },
    };
    midi_file::Options options;
    const auto chunks = chunksOf (midi_file::write (notes, options));
    const auto ev = eventsOf (chunks[2]);
    ASSERT_EQ (ev.size(), 5u); // no name: the default track is unnamed
    // Both events fall on 0.5 x 480. With the note on first, the note off after it would silence
    // the new note at once.
    EXPECT_EQ (ev[1].tick, 240u);
    EXPECT_EQ (ev[1].bytes[0], 0x80);
    EXPECT_EQ (ev[2].tick, 240u);
    EXPECT_EQ (ev[2].bytes, bytesOf ({ 0x90, 40, 90 }));
}

TEST (MidiFile, HeaderTempoAndMetaFields)
{
    struct Case
    {
        int ppq;
        double bpm;
        int num, den;
        Bytes division, tempo, signature;
    };
    // Tempo is 60000000 / BPM, so 4 BPM gives 15000000 = 0xE4E1C0, while zero or negative falls
    // back to 120. A ppq of 0 becomes 24 and a large one stops at 0x7FFF, since the top bit would
    // mean another time format. Numerators are held to 1..32, and a denominator of 100 is written
    // as 7, meaning 128.
    const Case cases[] = {
        { 480, 120.0, 4, 4, { 0x01, 0xE0 }, { 0x07, 0xA1, 0x20 }, { 0x04, 0x02, 0x18, 0x08 } },
        { 0, 60.0, 3, 8, { 0x00, 24 }, { 0x0F, 0x42, 0x40 }, { 0x03, 0x03, 0x18, 0x08 } },
        { 100000, 0.0, 0, 1, { 0x7F, 0xFF }, { 0x07, 0xA1, 0x20 }, { 0x01, 0x00, 0x18, 0x08 } },
        { 96, -5.0, 40, 100, { 0x00, 96 }, { 0x07, 0xA1, 0x20 }, { 0x20, 0x07, 0x18, 0x08 } },
        // Slower than about 3.58 BPM: the tempo stays within its three bytes.
        { 480, 1.0, 4, 4, { 0x01, 0xE0 }, { 0xFF, 0xFF, 0xFF }, { 0x04, 0x02, 0x18, 0x08 } },
        { 480, 3.0, 4, 4, { 0x01, 0xE0 }, { 0xFF, 0xFF, 0xFF }, { 0x04, 0x02, 0x18, 0x08 } },
        { 480, 4.0, 4, 4, { 0x01, 0xE0 }, { 0xE4, 0xE1, 0xC0 }, { 0x04, 0x02, 0x18, 0x08 } },
        { 480, 1e12, 4, 4, { 0x01, 0xE0 }, { 0x00, 0x00, 0x01 }, { 0x04, 0x02, 0x18, 0x08 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ppq " << c.ppq << " bpm " << c.bpm);
        midi_file::Options options;
        options.ppq = c.ppq;
        options.bpm = c.bpm;
        options.numerator = c.num;
        options.denominator = c.den;
        const auto chunks = chunksOf (midi_file::write ({}, options));
        // Skips the format and the track count.
        EXPECT_EQ (Bytes (chunks[0].begin() + 4, chunks[0].end()), c.division);
        const auto ev = eventsOf (chunks[1]);
        ASSERT_EQ (ev.size(), 3u);
        EXPECT_EQ (ev[0].bytes, ([&] { Bytes b { 0xFF, 0x51 }; b.insert (b.end(), c.tempo.begin(), c.tempo.end()); return b; }()));
        EXPECT_EQ (ev[1].bytes, ([&] { Bytes b { 0xFF, 0x58 }; b.insert (b.end(), c.signature.begin(), c.signature.end()); return b; }()));
    }
}

TEST (MidiFile, LengthMovesEveryEndOfTrack)
{
    std::vector<midi_file::Note> notes { { 1.0, 1.0, 0, 1, 40, 100 } };
    midi_file::Options options;
    options.lengthQ = 16.0;
    for (const auto& data : chunksOf (midi_file::write (notes, options)))
    {
        // Passes over the header chunk, whose six bytes hold no events.
        if (data.size() > 6)
        {
            EXPECT_EQ (eventsOf (data).back().tick, 7680u);
        }
    }

    // This note ends at 16.5 quarters, past the set length, so every track, the tempo track
    // included, now ends at 16.5 x 480 = 7920.
    notes.push_back ({ 15.5, 1.0, 0, 1, 41, 100 });
    for (const auto& data : chunksOf (midi_file::write (notes, options)))
    {
        if (data.size() > 6)
        {
            EXPECT_EQ (eventsOf (data).back().tick, 7920u);
        }
    }
}

TEST (MidiFile, LongNamesGetATwoByteLength)
{
    Bytes out;
    midi_file::detail::meta (out, 0x03, std::string (200, 'a'));
    ASSERT_EQ (out.size(), 2u + 2u + 200u);
    // 200 = 1 x 128 + 72, so the first byte is 1 with the continue bit and the second is 72 =
    // 0x48.
    EXPECT_EQ (out[2], 0x81);
    EXPECT_EQ (out[3], 0x48);
    out.clear();
    // 127 is the largest length that still fits in one byte.
    midi_file::detail::meta (out, 0x03, std::string (127, 'a'));
    EXPECT_EQ (out[2], 127);
    out.clear();
    midi_file::detail::be32 (out, 0x01020304u);
    EXPECT_EQ (out, bytesOf ({ 1, 2, 3, 4 }));
}
