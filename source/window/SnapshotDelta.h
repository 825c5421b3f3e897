#pragma once

// What moved between two snapshots of the project, carried over to a third:
// a sound landing changes a region only its length could limit, and the
// undo history's current state takes that change without taking in the
// user's edits not recorded yet (a drag under way). Objects go key by key,
// arrays element by element where their lengths agree, anything else whole.

#include <juce_core/juce_core.h>

#include <string>

namespace zib::velka::snapshot_delta
{
// Whether two parsed values are the same JSON.
bool same (const juce::var& a, const juce::var& b);

// target, with every value that differs between from and to set as in to.
juce::var carried (const juce::var& target, const juce::var& from, const juce::var& to);
// The same on snapshot texts (single-line JSON); target as it is when any
// of them does not parse.
std::string carried (const std::string& target, const std::string& from, const std::string& to);
} // namespace zib::velka::snapshot_delta
