#include "plugin/StateEdits.h"

#include <algorithm>
#include <cstring>

namespace zib::velka::state_edits
{
namespace
{
// What a save writes of the model: the stutter pad held is not, and the
// configuration's name ends at its terminator.
Model saved (Model model) noexcept
{
    model.heldRate = -1;
    const auto length = ::strnlen (model.config, kConfigNameSize);
    std::fill (model.config + length, model.config + kConfigNameSize, '\0');
    return model;
}

// What a save writes of a pad's Sampler settings: the level, the choke and
// the pan are written from the engine's gain and choke group and from the
// pans, so they are compared there (the Sampler shows the level limited to
// its range: selecting a pad may limit it without anything saved moving).
zib::ui::SamplePadCard::Pad savedPart (zib::ui::SamplePadCard::Pad pad) noexcept
{
    pad.params.levelDb = 0.0f;
    pad.choke = 0;
    pad.pan = 0.0f;
    return pad;
}

bool sameBench (const KitBench& a, const KitBench& b) noexcept
{
    // The waves and decoded rates follow the files; "looping" is the engine's run-time.
    if (! (a.assignments == b.assignments && a.multiSource == b.multiSource && a.multiInput == b.multiInput
           && a.playOnSelect == b.playOnSelect && a.pads.files == b.pads.files && a.padSends == b.padSends
           && a.padPans == b.padPans))
        return false;
    for (std::size_t pad = 0; pad < a.pads.settings.size(); ++pad)
        if (! (savedPart (a.pads.settings[pad]) == savedPart (b.pads.settings[pad])))
            return false;
    return true;
}
} // namespace

bool changedBeyondHost (const StateSnapshot::Parts& before, const StateSnapshot::Parts& after, const Model& hostOnly) noexcept
{
    if (! (before.engine == after.engine) || ! (before.delay == after.delay) || before.padNames != after.padNames
        || ! sameBench (before.bench, after.bench))
        return true;

    // A host value that replaced the user's leaves nothing of the user's to save.
    return ! (saved (hostOnly) == saved (after.model));
}
} // namespace zib::velka::state_edits
