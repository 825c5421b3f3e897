#pragma once

// Project (".zdrums") and rhythm (".zrythm") documents. A project is the
// model's preset text under "model" followed by every key of the kit object;
// a rhythm file is the preset text alone with CR LF line ends. The window
// supplies the kit part and applies it; this file handles the model part and
// the texts. Message thread only.

#include "core/Model.h"

#include <juce_core/juce_core.h>

namespace zib::velka
{
namespace project_files
{
inline constexpr const char* kProjectExtension = "zdrums";
inline constexpr const char* kRhythmExtension = "zrythm";

// A new object: "model" = the model's preset text, then the kit's keys in order.
juce::var buildState (const Model& model, const juce::var& kit);

// When doc's "model" is a string, the model becomes the saved one: what the
// text leaves out starts from a new instance's value, so a project or an
// undo point sounds as saved whatever the model held before (a text that
// does not parse leaves the model as it was). True when the model was replaced.
bool applyModel (Model& model, const juce::var& doc);

// The rhythm file's text before line-end conversion: the preset text.
juce::String rhythmText (const Model& model);

// Loads a rhythm file's whole text into the model; false (model unchanged)
// when it does not parse.
bool loadRhythmFile (Model& model, const juce::File& file);
} // namespace project_files
} // namespace zib::velka
