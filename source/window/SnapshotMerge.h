#pragma once

// One change of a snapshot applied to another: what differs between before
// and after (keys, array elements, recursively, the model's preset text as
// the JSON it is) is set in base, everything else of base stays. An undo
// step made while an undo or redo still loaded was made on another state
// than the one the history goes on from: this is that step on it.
// Pure; message thread (JUCE's var).

#include <string>

namespace zib::velka::snapshot_merge
{
// base, before and after are snapshot texts (JSON objects); base as it is
// when one of them does not read as an object.
std::string withChange (const std::string& base, const std::string& before, const std::string& after);
} // namespace zib::velka::snapshot_merge
