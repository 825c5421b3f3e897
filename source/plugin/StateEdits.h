#pragma once

// Whether the step from one snapshot of the state to the next holds an edit
// beyond the host's own: the host knows of its parameter changes, so the
// model is compared with what the host alone made of the one before (its
// values taken in as the model takes them, whatever they clamp or free),
// and what is only the instance's run-time (a stutter pad held) and what a
// save writes from elsewhere are left out. Pure, allocation-free; any thread.

#include "plugin/StateSnapshot.h"

namespace zib::velka::state_edits
{
// hostOnly: before's model with only the host's values taken in since.
bool changedBeyondHost (const StateSnapshot::Parts& before, const StateSnapshot::Parts& after, const Model& hostOnly) noexcept;
} // namespace zib::velka::state_edits
