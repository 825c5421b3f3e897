/*
 * Serves the pad loads of one large change from sounds decoded beforehand. The constructor gathers
 * a sound for each wanted file and counts the pads that will take it, and comingLater adds files
 * whose sound is still due. Each loadWavIntoPad then makes the pad wait, hands the shared sound to
 * the installer and uses up one count, or refuses. landAwaited needs no instance: it passes sounds
 * that came in to the pads waiting for them.
 */
#include "window/PreparedLoads.h"

#include <algorithm>

namespace zib::velka
{
PreparedLoads::PreparedLoads (KitActions& inner, std::vector<Sound> sounds, const std::vector<PadFile>& wanted,
                              const PadSamples& pads, const DrumEngine& engine, PadInstall install)
    : ForwardingKitActions (inner), install_ (std::move (install))
{
    for (auto& s : sounds)
        if (find (s.file) == nullptr)
            prepared_.push_back ({ s.file, std::move (s.sound), 0 });
    // Taken before anything applies: the change may replace the pads they
    // come from. A share of the pad's frames, whatever their length.
    for (const auto& want : wanted)
    {
        auto* prepared = find (want.file);
        if (prepared == nullptr)
        {
            const int pad = pads.padPlaying (engine, want.file);
            if (pad < 0)
            {
                // Awaited by a pad: the pads given it await it too.
                if (pads.padAwaiting (want.file) >= 0 && later (want.file) == nullptr)
                    later_.push_back ({ want.file, 0 });
                // No sound, so nothing to count: a file in later_ will be awaited, and one in
                // neither list is refused when a pad asks for it.
                continue;
            }
            prepared_.push_back ({ want.file, pads.soundOf (engine, pad), 0 });
            // Taken only after push_back, which may move the entries.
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

void PreparedLoads::comingLater (std::vector<ComingLater> files)
{
    for (auto& f : files)
        if (later (f.file) == nullptr)
            later_.push_back (std::move (f));
}

const PreparedLoads::ComingLater* PreparedLoads::later (const juce::File& file) const
{
    const auto it = std::find_if (later_.begin(), later_.end(), [&file] (const ComingLater& c) { return c.file == file; });
    return it != later_.end() ? &*it : nullptr;
}

bool PreparedLoads::loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal)
{
    // Looked up before the prepared sounds, so a file in both lists is awaited, not installed.
    if (const auto* coming = later (file))
    {
        inner_.awaitSound (pad, file, coming->frames);
        return true;
    }
    auto* prepared = find (file);
    // With two pads counted, a third load of the file is refused here, as is a file brought in
    // that no wanted pad named.
    if (prepared == nullptr || prepared->uses <= 0)
    {
        if (refusal != nullptr)
            *refusal = kNotRead;
        return false;
    }
    // Pads share the sound; after the last one nothing here holds it.
    if (--prepared->uses > 0)
        return install_ (pad, file, prepared->sound, refusal);
    return install_ (pad, file, std::move (prepared->sound), refusal);
}

KitLoadReport PreparedLoads::landAwaited (std::vector<Sound> sounds, const PadSamples& pads, KitActions& actions)
{
    KitLoadReport report;
    for (auto& s : sounds)
    {
        std::vector<int> waiting;
        // Listed before any sound lands, because landing or clearing a pad ends its wait.
        for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
            if (pads.awaits (pad) && pads.files[static_cast<std::size_t> (pad)] == s.file)
                waiting.push_back (pad);
        for (const int pad : waiting)
        {
            juce::String refusal;
            if (! actions.landSound (pad, s.file, s.sound, &refusal))
            {
                report.unloadedSamples.add (pad, actions.sampleRef (s.file), refusal);
                // Ends the wait, else the pad would go on awaiting a sound already refused.
                actions.clearPadSample (pad);
            }
        }
    }
    return report;
}
} // namespace zib::velka
