/*
 * Turns notes given in quarter notes into the bytes of a MIDI file. write first has noteTicks fix
 * the tick span of every note, then takes both the common end tick and the events from those
 * spans. Each chunk is built in a vector of its own, because its byte count is written ahead of
 * its data. The helpers append, so the order of the calls is the order of the bytes.
 */
#include "export/loop/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace zib::dsp::midi_file
{
namespace
{
constexpr int kMinPpq = 24;
constexpr int kMaxPpq = 32767;
constexpr std::uint32_t kMaxTick = 0x0FFFFFFF; // the largest variable-length quantity
constexpr std::uint32_t kMaxTempo = 0xFFFFFF;
constexpr double kMicrosPerMinute = 60000000.0;
constexpr std::uint32_t kDefaultTempo = 500000;

// Rounds halves away from zero into 0..kMaxTick (ticks are unsigned).
std::uint32_t tickOf (double q, int ppq) noexcept
{
    const double t = q * ppq;
    // The negated test sends NaN to tick 0 along with negative positions.
    if (! (t > 0.0))
        return 0;
    return static_cast<std::uint32_t> (std::min (std::round (t), static_cast<double> (kMaxTick)));
}

// Gives the denominator as a power of two, rounding up between powers: 8 gives 3, 6 also gives 3,
// and anything above 64 gives 7.
std::uint8_t denominatorCode (int d) noexcept
{
    if (d < 2) return 0;
    if (d == 2) return 1;
    if (d <= 4) return 2;
    if (d <= 8) return 3;
    if (d <= 16) return 4;
    if (d <= 32) return 5;
    if (d <= 64) return 6;
    return 7;
}

void be16 (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back (static_cast<std::uint8_t> ((value >> 8) & 0xFF));
    out.push_back (static_cast<std::uint8_t> (value & 0xFF));
}

void chunk (std::vector<std::uint8_t>& out, const char* id, const std::vector<std::uint8_t>& data)
{
    out.insert (out.end(), id, id + 4);
    detail::be32 (out, static_cast<std::uint32_t> (data.size()));
    out.insert (out.end(), data.begin(), data.end());
}

void endOfTrack (std::vector<std::uint8_t>& out, std::uint32_t delta)
{
    detail::varLen (out, delta);
    out.insert (out.end(), { 0xFF, 0x2F, 0x00 });
}
} // namespace

namespace detail
{
void be32 (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<std::uint8_t> ((value >> shift) & 0xFF));
}

// Splits the value into groups of seven bits, lowest first, and writes them in reverse with the
// high bit set on all but the last byte: 480 becomes 0x83 0x60. The cap keeps the count within the
// four groups.
void varLen (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    value = std::min (value, kMaxTick);
    std::uint8_t groups[4];
    int count = 0;
    do
    {
        groups[count++] = static_cast<std::uint8_t> (value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back (static_cast<std::uint8_t> (groups[--count] | 0x80));
    out.push_back (groups[0]);
}

void meta (std::vector<std::uint8_t>& out, std::uint8_t type, const std::string& text)
{
    out.push_back (0xFF);
    out.push_back (type);
    varLen (out, static_cast<std::uint32_t> (std::min<size_t> (text.size(), kMaxTick)));
    out.insert (out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t> (std::min<size_t> (text.size(), kMaxTick)));
}

std::uint32_t tempoMicros (double bpm) noexcept
{
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return kDefaultTempo;
    // Below about 3.58 BPM a quarter note lasts longer than three bytes hold.
    const double micros = std::round (kMicrosPerMinute / bpm);
    // 120 BPM gives 500000; 1 BPM would give 60000000 and is held at 16777215. The lower bound
    // keeps extreme tempos from rounding to 0.
    return static_cast<std::uint32_t> (std::clamp (micros, 1.0, static_cast<double> (kMaxTempo)));
}
} // namespace detail

std::vector<TickSpan> noteTicks (const std::vector<Note>& notes, int ppq)
{
    std::vector<TickSpan> spans (notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        auto& s = spans[i];
        s.onTick = tickOf (n.startQ, ppq);
        // Rounds the end itself, not the length, so it meets a note that starts there: at 100
        // ticks per quarter, a start and length of 1/3 end at 67, where adding a rounded length
        // gives 66.
        s.offTick = tickOf (n.startQ + std::max (n.lengthQ, 0.0), ppq);
        // Without a tick of length, the note-off, sorted first at a shared tick, would come ahead
        // of its own note-on.
        if (s.offTick <= s.onTick)
            s.offTick = s.onTick + 1;
    }

    std::vector<size_t> order (notes.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    const auto key = [&] (size_t i) {
        return std::make_tuple (notes[i].track, notes[i].channel, notes[i].note, spans[i].onTick);
    };
    // Sorting indices leaves spans in note order while notes of one pitch become neighbours by
    // start. Stability makes the last duplicate in the input the survivor.
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return key (a) < key (b); });

    for (size_t k = 1; k < order.size(); ++k)
    {
        const auto& p = notes[order[k - 1]];
        const auto& c = notes[order[k]];
        auto& ps = spans[order[k - 1]];
        auto& cs = spans[order[k]];
        if (p.track != c.track || p.channel != c.channel || p.note != c.note)
            continue;
        // The survivor takes the longer end and hands it on to any further duplicate: ends of 480
        // and 240 at one start leave the second note, ending at 480.
        if (ps.onTick == cs.onTick)
        {
            ps.dropped = true;
            cs.offTick = std::max (cs.offTick, ps.offTick);
        }
        else if (ps.offTick > cs.onTick)
        {
            // Equal starts were handled above, so the shortened note still lasts at least one
            // tick.
            ps.offTick = cs.onTick;
        }
    }
    return spans;
}

std::vector<std::uint8_t> write (const std::vector<Note>& notes, const Options& options)
{
    // The upper limit keeps the top bit of the 16-bit division clear; a set bit would mean SMPTE
    // time instead of ticks per quarter.
    const int ppq = std::clamp (options.ppq, kMinPpq, kMaxPpq);
    const auto spans = noteTicks (notes, ppq);
    const int trackCount = std::max (1, static_cast<int> (options.tracks.size()));

    std::uint32_t endTick = 0;
    for (size_t i = 0; i < notes.size(); ++i)
        if (! spans[i].dropped)
            endTick = std::max (endTick, spans[i].offTick);
    if (options.lengthQ >= 0.0)
        endTick = std::max (endTick, tickOf (options.lengthQ, ppq));

    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> header;
    be16 (header, 1);
    be16 (header, static_cast<std::uint32_t> (1 + trackCount));
    be16 (header, static_cast<std::uint32_t> (ppq));
    chunk (file, "MThd", header);

    std::vector<std::uint8_t> tempo;
    if (! options.title.empty())
    {
        detail::varLen (tempo, 0);
        detail::meta (tempo, 0x03, options.title);
    }
    const auto micros = detail::tempoMicros (options.bpm);
    tempo.insert (tempo.end(), { 0x00, 0xFF, 0x51, 0x03,
                                 static_cast<std::uint8_t> ((micros >> 16) & 0xFF),
                                 static_cast<std::uint8_t> ((micros >> 8) & 0xFF),
                                 static_cast<std::uint8_t> (micros & 0xFF) });
    tempo.insert (tempo.end(), { 0x00, 0xFF, 0x58, 0x04,
                                 static_cast<std::uint8_t> (std::clamp (options.numerator, 1, 32)),
                                 denominatorCode (options.denominator), 0x18, 0x08 });
    // Everything in this track sits at tick 0, so the whole length goes into the closing delta.
    endOfTrack (tempo, endTick);
    chunk (file, "MTrk", tempo);

    for (int t = 0; t < trackCount; ++t)
    {
        std::vector<detail::Event> events;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = notes[i];
            // A track index out of range goes to the nearest track, so the note is written once
            // instead of being lost.
            if (spans[i].dropped || std::clamp (n.track, 0, trackCount - 1) != t)
                continue;
            const auto channel = static_cast<std::uint8_t> (std::clamp (n.channel - 1, 0, 15));
            const auto pitch = static_cast<std::uint8_t> (std::clamp (n.note, 0, 127));
            // Velocity starts at 1 because a note-on with velocity 0 is read as a note-off.
            const auto velocity = static_cast<std::uint8_t> (std::clamp (n.velocity, 1, 127));
            events.push_back ({ spans[i].onTick, 1, static_cast<std::uint8_t> (0x90 + channel), pitch, velocity });
            events.push_back ({ spans[i].offTick, 0, static_cast<std::uint8_t> (0x80 + channel), pitch, 0 });
        }
        // Note-offs first at a shared tick, so a repeated pitch restarts cleanly.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.on < b.on;
        });

        std::vector<std::uint8_t> data;
        if (t < static_cast<int> (options.tracks.size()) && ! options.tracks[static_cast<size_t> (t)].name.empty())
        {
            detail::varLen (data, 0);
            detail::meta (data, 0x03, options.tracks[static_cast<size_t> (t)].name);
        }
        std::uint32_t last = 0;
        for (const auto& e : events)
        {
            // The unsigned subtraction relies on the sort: ticks never fall from one event to the
            // next.
            detail::varLen (data, e.tick - last);
            data.insert (data.end(), { e.status, e.data1, e.data2 });
            last = e.tick;
        }
        // Carries the track on to the common end: a last event at 960 with endTick 1920 leaves a
        // delta of 960.
        endOfTrack (data, endTick > last ? endTick - last : 0);
        chunk (file, "MTrk", data);
    }
    return file;
}
} // namespace zib::dsp::midi_file
