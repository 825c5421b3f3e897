#include "window/PreparedLoads.h"

#include <algorithm>

namespace zib::velka
{
PreparedLoads::PreparedLoads (KitActions& inner, std::vector<Sound> sounds, const std::vector<PadFile>& wanted,
                              const PadSamples& pads, const DrumEngine& engine, PadInstall install)
    : inner_ (inner), install_ (std::move (install))
{
    for (auto& s : sounds)
        if (find (s.file) == nullptr)
            prepared_.push_back ({ s.file, std::move (s.sound), 0 });
    // Copied before anything applies: the change may replace the pads they come from.
    for (const auto& want : wanted)
    {
        auto* prepared = find (want.file);
        if (prepared == nullptr)
        {
            const int pad = pads.padPlaying (engine, want.file);
            if (pad < 0)
                continue;
            prepared_.push_back ({ want.file, pads.soundOf (engine, pad), 0 });
            prepared = &prepared_.back();
        }
        ++prepared->uses;
    }
}

PreparedLoads::Prepared* PreparedLoads::find (const juce::File& file)
{
    const auto it = std::find_if (prepared_.begin(), prepared_.end(), [&file] (const Prepared& p) { return p.file == file; });
    return it != prepared_.end() ? &*it : nullptr;
}

bool PreparedLoads::loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal)
{
    if (std::find (later_.begin(), later_.end(), file) != later_.end())
    {
        inner_.clearPadSample (pad);
        return true;
    }
    auto* prepared = find (file);
    if (prepared == nullptr || prepared->uses <= 0)
    {
        if (refusal != nullptr)
            *refusal = kNotRead;
        return false;
    }
    // Each pad owns its samples: the last pad takes the sound, the others copies.
    if (--prepared->uses > 0)
        return install_ (pad, file, prepared->sound, refusal);
    return install_ (pad, file, std::move (prepared->sound), refusal);
}
} // namespace zib::velka
