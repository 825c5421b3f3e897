#pragma once

// Whether the step from one snapshot of the state to the next holds an edit
// beyond the host's own: the host knows of its parameter changes, so values
// it set (and what they clamp) are left out, and so is what is only the
// instance's run-time (a stutter pad held), and what a save writes from
// elsewhere. Pure, allocation-free; any thread.

#include "plugin/StateSnapshot.h"

#include <cstdint>

namespace zib::velka::state_edits
{
// hostParameters: bit i, parameter i was taken from the host between the two.
bool changedBeyondHost (const StateSnapshot::Parts& before, const StateSnapshot::Parts& after,
                        std::uint64_t hostParameters) noexcept;
} // namespace zib::velka::state_edits
