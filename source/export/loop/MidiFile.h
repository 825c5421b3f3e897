#pragma once

// Writes a standard MIDI file (format 1): a tempo track, then one note track
// per entry of the options' track list. Knows nothing of rhythms; pure
// functions without state, callable from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace zib::dsp::midi_file
{
struct Note
{
    double startQ = 0.0;  // quarter notes
    double lengthQ = 0.0;
    std::int32_t track = 0;
    std::int32_t channel = 1;   // 1..16
    std::int32_t note = 60;     // 0..127
    std::int32_t velocity = 100; // 1..127
};

struct Track
{
    std::string name; // empty: no name event
};

struct Options
{
    double bpm = 120.0;
    std::int32_t ppq = 480;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    double lengthQ = -1.0; // minimum length of every track; negative: none
    std::string title;     // name of the tempo track
    std::vector<Track> tracks { Track {} };
};

struct TickSpan
{
    std::uint32_t onTick = 0;
    std::uint32_t offTick = 0;
    bool dropped = false; // merged into a later note of the same pitch
};

// One span per note, in note order. Notes of one pitch on one channel and
// track never overlap: duplicates merge into the longest, an overlapping
// note ends where the next one starts.
std::vector<TickSpan> noteTicks (const std::vector<Note>& notes, int ppq);

// The whole file.
std::vector<std::uint8_t> write (const std::vector<Note>& notes, const Options& options);

namespace detail
{
struct Event
{
    std::uint32_t tick = 0;
    std::uint8_t on = 0; // 1 note-on, 0 note-off
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

void be32 (std::vector<std::uint8_t>& out, std::uint32_t value);
// 0xFF, type, the text's length as a variable-length quantity, the text.
void meta (std::vector<std::uint8_t>& out, std::uint8_t type, const std::string& text);
void varLen (std::vector<std::uint8_t>& out, std::uint32_t value);
// Microseconds per quarter note, limited to the three bytes of the event.
std::uint32_t tempoMicros (double bpm) noexcept;
} // namespace detail
} // namespace zib::dsp::midi_file
