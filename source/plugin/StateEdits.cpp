#include "plugin/StateEdits.h"

#include "core/ParameterMirror.h"

#include <algorithm>
#include <cstring>

namespace zib::velka::state_edits
{
namespace
{
// The ring parameters clamp one another (fewer steps hold the onsets back):
// a host change of one of a ring's values counts for all of them.
std::uint64_t withWholeRings (std::uint64_t mask) noexcept
{
    constexpr std::uint64_t ringBlock = (std::uint64_t { 1 } << kParamsPerRing) - 1;
    for (int r = 0; r < kNumRings; ++r)
    {
        const auto block = ringBlock << (kFirstRingParam + r * kParamsPerRing);
        if ((mask & block) != 0)
            mask |= block;
    }
    return mask;
}

// What a save writes of the model: the stutter pad held is not, and the
// configuration's name ends at its terminator.
Model saved (Model model) noexcept
{
    model.heldRate = -1;
    const auto length = ::strnlen (model.config, kConfigNameSize);
    std::fill (model.config + length, model.config + kConfigNameSize, '\0');
    return model;
}

bool sameBench (const KitBench& a, const KitBench& b) noexcept
{
    // The waves and decoded rates follow the files; "looping" is the engine's run-time.
    return a.assignments == b.assignments && a.multiSource == b.multiSource && a.multiInput == b.multiInput
           && a.playOnSelect == b.playOnSelect && a.pads.files == b.pads.files && a.pads.settings == b.pads.settings
           && a.padSends == b.padSends && a.padPans == b.padPans;
}

// The kit as a save writes it. Some of the record is not written (a pad's
// level is the engine's gain, which the window's Sampler shows limited to
// its range): a change there is none.
juce::String savedKit (const StateSnapshot::Parts& parts)
{
    const auto kit = kit_document::build (parts.bench, parts.engine, parts.delay, [] (const juce::File& f) { return f.getFullPathName(); });
    return juce::JSON::toString (kit, true);
}
} // namespace

bool changedBeyondHost (const StateSnapshot::Parts& before, const StateSnapshot::Parts& after,
                        std::uint64_t hostParameters)
{
    if (before.padNames != after.padNames)
        return true;
    // Compared as records first, which costs next to nothing while nothing changes.
    if (! (before.engine == after.engine && before.delay == after.delay && sameBench (before.bench, after.bench))
        && savedKit (before) != savedKit (after))
        return true;

    // Both sides take the host's values, so only what else changed differs.
    auto a = saved (before.model);
    auto b = saved (after.model);
    const auto mask = withWholeRings (hostParameters);
    for (int i = 0; i < kNumParameters; ++i)
        if ((mask >> i) & 1u)
        {
            const float value = parameterValueFromModel (after.model, i);
            applyParameter (a, i, value);
            applyParameter (b, i, value);
        }
    return ! (a == b);
}
} // namespace zib::velka::state_edits
