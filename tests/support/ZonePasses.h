#pragma once

// Passes through a named zone of the interface profiler, as its statistics
// count them (zones of equal name summed, as the snapshot merges them). Turn
// the statistics on (and reset them) around what the test drives.

#include "ui/toolkit/Trace.h"

#include <cstdint>

namespace velka::test
{
inline std::uint64_t passesOf (const char* zone)
{
    for (const auto& line : zib::ui::trace::snapshot())
        if (line.name == zone)
            return line.count;
    return 0;
}
} // namespace velka::test
