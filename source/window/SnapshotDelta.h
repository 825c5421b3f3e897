#pragma once

// What moved between two snapshots of the project, carried over to a third:
// a sound landing changes a region only its length could limit, and the
// undo history's current state takes that change without taking in the
// user's edits not recorded yet (a drag under way). And the reverse: a
// change taken back out of a later state, keeping what was edited since (a
// refused sound's pad). Objects go key by key, arrays element by element
// where their lengths agree, anything else whole.

#include <juce_core/juce_core.h>

#include <string>

namespace zib::velka::snapshot_delta
{
// Whether two parsed values are the same JSON.
bool same (const juce::var& a, const juce::var& b);

// target, with every value that differs between from and to set as in to.
juce::var carried (const juce::var& target, const juce::var& from, const juce::var& to);
// target, with every value the change from -> to made that target holds as
// it was before the change (as in from) set as in to; what differs from
// from stays. A change followed into another state that shares its start.
juce::var followed (const juce::var& target, const juce::var& from, const juce::var& to);
// target, with every value the change from -> to made that target still
// holds as the change left it set back as in from; what differs from to was
// edited since and stays.
inline juce::var takenBack (const juce::var& target, const juce::var& from, const juce::var& to) { return followed (target, to, from); }
// The same on snapshot texts (single-line JSON); target as it is when any
// of them does not parse.
std::string carried (const std::string& target, const std::string& from, const std::string& to);
} // namespace zib::velka::snapshot_delta
