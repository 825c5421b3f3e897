#pragma once

// The preset document ("format" "zib-ring-instrument"): the JSON text that
// stores one Model. Reading never rejects a document for a bad value: values
// are clamped, wrong types ignored, and what changes the outcome is reported
// as English warnings. Allocates: message thread and the host's state calls.

#include "core/JsonValue.h"
#include "core/Model.h"

#include <string>
#include <vector>

namespace zib::velka
{
inline constexpr const char* kPresetFormat = "zib-ring-instrument";
inline constexpr int kPresetVersion = 1;

struct PresetResult
{
    bool ok = false;                   // the document was accepted and applied
    std::vector<std::string> warnings; // in the order they arose
};

JsonValue modelToJson (const Model& model);
// Changes model in place; a refused document leaves it untouched.
PresetResult modelFromJson (Model& model, const JsonValue& document);

// modelToJson written with two-space indentation and LF line ends.
std::string savePresetText (const Model& model);
// Parses and applies text; a parse error gives ok false and "JSON error: ..."
// and leaves the model untouched. Merges: what the text leaves out keeps the
// model's value (ring presets, rhythm files, partial documents).
PresetResult loadPresetText (Model& model, const std::string& text);

// The model a new instance starts with: what a restored document's missing
// keys fall back to.
Model newInstanceModel() noexcept;

// Reads a whole saved model (a host restore, a project, an undo point): what
// the text leaves out takes start's value, not the model's, so the document
// sounds as saved whatever the model held before (a document with the
// default stutter leaves out "stutter"). The held stutter pad, which no
// document carries, stays. A refused text leaves the model untouched.
PresetResult restorePresetText (Model& model, const std::string& text, const Model& start = newInstanceModel());
} // namespace zib::velka
