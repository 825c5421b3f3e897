#pragma once

// Loads served from sounds decoded beforehand, for a change of many pads
// that must not decode on the message thread: each file's sound is shared
// by the pads that take it, a file some pad plays already is shared from
// that pad (never copied: the change costs the same over ten-minute takes
// as over hits), and a file that was not brought in is refused. Everything
// else goes to the actions it wraps. Message thread only.

#include "window/KitDocument.h"
#include "window/KitLoadReport.h"
#include "window/PadLoads.h"
#include "window/PadSamples.h"

#include <functional>
#include <vector>

namespace zib::velka
{
// Puts a decoded sound on a pad as its owner shows one; false, with the reason, when refused.
using PadInstall = std::function<bool (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)>;

class PreparedLoads final : public ForwardingKitActions
{
public:
    // A file's sound, as the pad loads' worker decodes it.
    using Sound = PadLoads::Sound;

    // The refusal of a pad whose file was not brought in first.
    static constexpr const char* kNotRead = "not read in time";

    // wanted: the pads that will take each file, counted so the sound is
    // let go of once the last has it; a wanted file without a sound here is
    // taken from a pad of pads that plays it, when one does, as it is now.
    PreparedLoads (KitActions& inner, std::vector<Sound> sounds, const std::vector<PadFile>& wanted, const PadSamples& pads,
                   const DrumEngine& engine, PadInstall install);

    // A sound still on its way: a pad given its file awaits it, without a
    // refusal, and takes it when it comes in. A wanted file whose sound some
    // pad awaits already is one of these by itself.
    struct ComingLater
    {
        juce::File file;
        int frames = 0; // its length when the file tells it, else 0
    };
    void comingLater (std::vector<ComingLater> files);

    // Sounds that came in for the pads awaiting them: each goes to every
    // pad awaiting its file, shared; a refused one empties those pads and is
    // reported.
    static KitLoadReport landAwaited (std::vector<Sound> sounds, const PadSamples& pads, KitActions& actions);

    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override;

private:
    struct Prepared
    {
        juce::File file;
        PadSamples::PadSound sound;
        int uses = 0;
    };

    Prepared* find (const juce::File& file);

    std::vector<Prepared> prepared_;
    const ComingLater* later (const juce::File& file) const;

    std::vector<ComingLater> later_;
    PadInstall install_;
};
} // namespace zib::velka
