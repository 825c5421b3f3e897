/*
 * Turns a pad index into its name and a drum note into its pad, the latter through a table the
 * compiler fills from kEntries.
 */
#include "dsp/engine/PadMap.h"

namespace zib::velka
{
namespace
{
constexpr int kFirstNote = 35;
constexpr int kLastNote = 59;

// Note - 35 -> pad, built once from kEntries.
struct NoteTable
{
    int pad[kLastNote - kFirstNote + 1];

    constexpr NoteTable() : pad {}
    {
        // Notes without an entry, such as 54, must answer -1, since 0 is a pad.
        for (int& p : pad)
            p = -1;
        for (const auto& e : kEntries)
            pad[e.note - kFirstNote] = e.pad;
    }
};

constexpr NoteTable kNoteTable;
} // namespace

const char* PadMap::padName (int index) noexcept
{
    return index >= 0 && index < 16 ? kPadNames[index] : "";
}

int PadMap::padForNote (int note) noexcept
{
    if (note < kFirstNote || note > kLastNote)
        return -1;
    return kNoteTable.pad[note - kFirstNote];
}
} // namespace zib::velka
