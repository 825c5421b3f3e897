#pragma once

// Ring presets: the geometry of the four rings (steps, onsets, rotation,
// multiplier), the configuration name and the anchor, and nothing else. The
// ".zrings" file is one line of JSON; reading never rejects a file, it keeps
// what is missing and limits what is out of range. The header's chooser lists
// five built-in configurations (ids 1..5) and then the workspace's files
// (ids 6 up). Message thread only.

#include "core/Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace zib::velka
{
namespace ring_presets
{
inline constexpr const char* kExtension = "zrings";
inline constexpr int kBuiltInCount = 5;
inline constexpr int kFirstFileId = kBuiltInCount + 1;

struct BuiltIn
{
    const char* text;   // chooser item text
    const char* config; // configByName name
};

// In chooser order, ids 1..5.
const std::array<BuiltIn, kBuiltInCount>& builtIns();

// The preset object of the model: "config", "anchor", "rings".
juce::var buildState (const Model& model);

// Applies a parsed preset object to the model's rings, anchor and name (see
// the header comment); false, model untouched, when it is not an object.
bool applyState (Model& model, const juce::var& preset);

// Applies built-in 0..4; other indexes change nothing and give false.
bool applyBuiltIn (Model& model, int index);

// The chooser id that shows the model's configuration name: 1 "all8",
// 2 "all16", 4 "triple", 5 "allprime", 3 ("Doubles") for any other name.
int syncedId (const Model& model);

// Fills a chooser: the built-ins with ids 1..5, then the files from id 6,
// shown by name without extension; selects syncedId without notification.
void fillChooser (juce::ComboBox& chooser, const juce::Array<juce::File>& files, const Model& model);
} // namespace ring_presets
} // namespace zib::velka
