#pragma once

// Names of the sixteen pads and the General MIDI drum notes that play them.
// Constant tables; safe on any thread.

#include <cstdint>

namespace zib::velka
{
inline constexpr const char* kPadNames[16] = {
    "Kick",  "Snare",    "Clap",    "Closed Hat", "Open Hat", "Side Stick", "E-Snare", "Low Tom",
    "Hi Tom", "Lo Tom 2", "Mid Tom", "Crash",      "Ride",     "China",      "Splash",  "Crash 2",
};

struct PadMapEntry
{
    std::int32_t note;
    std::int32_t pad;
};

inline constexpr PadMapEntry kEntries[22] = {
    { 35, 0 },  { 36, 0 },  { 38, 1 },  { 39, 2 },  { 42, 3 },  { 46, 4 },  { 44, 3 },  { 37, 5 },
    { 40, 6 },  { 41, 7 },  { 43, 7 },  { 45, 8 },  { 50, 9 },  { 47, 9 },  { 48, 10 }, { 49, 11 },
    { 51, 12 }, { 53, 12 }, { 59, 12 }, { 52, 13 }, { 55, 14 }, { 57, 15 },
};

struct PadMap
{
    // The pad's name for 0..15, else "".
    static const char* padName (int index) noexcept;
    // The pad a General MIDI drum note plays, or -1.
    static int padForNote (int note) noexcept;
};
} // namespace zib::velka
