#pragma once

// A change of many pads' samples (a kit or project loaded, an undo step,
// Random Fill, a rescan, a pad swap) applies at once, whole: every setting,
// and on each pad the sound it names where that sound is at hand (a pad
// plays it, or it was kept back from a pad a change replaced while sounds
// still load). A pad whose sound is not at hand takes its file and settings
// and awaits the sound, shown loading; saves and undo steps hold it so.
// A sound the user offers to a pad (a drop, Load to Pad) is such a change of
// that one pad.
// The sounds the window's own changes left pads awaiting are fetched here:
// each file decoded once on the pad-load worker and handed over as soon as
// it is in, to land on whichever pads still await it. A file no pad awaits
// any more stops decoding; one a pad still awaits goes on, whatever else
// changed. Sounds the instance brings in itself (for pads awaiting them that
// the window did not make wait) are left to it.
// Each pad a change left awaiting holds a claim (SoundClaims), which decides
// what the landing or the refusal of its sound may touch: that pad's sound
// alone. What a change's pads refused is told once, when the last of them
// has its sound or was replaced. Message thread only.

#include "host/DrumUiHost.h"
#include "window/KitDocument.h"
#include "window/PadLoads.h"
#include "window/PreparedLoads.h"
#include "window/SoundClaims.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zib::velka
{
class DocumentSounds
{
public:
    struct Change
    {
        // The pads it replaces, bit p for pad p.
        std::uint32_t pads = 0;
        // The samples its pads will take, against the state as it is now.
        std::function<std::vector<PadFile>()> wanted;
        // Applies it; the actions install the sounds at hand and have the
        // pads of the others await them.
        std::function<void (KitActions& actions)> apply;
        // After it applied.
        std::function<void (bool applied)> finished;
        // A pad whose sound is refused gets back what it held before (else
        // it is left empty).
        bool refusedPadsKeep = false;
        // The user offered the one sound to a pad: it is told as such when
        // refused, and the pad is played when it lands.
        juce::File offered;
        // The window's count of pad choices when the user offered it.
        int selection = -1;
        // A change that moves pads (a swap): the pad each pad's record came
        // from. A sound on its way travels with its claim.
        std::optional<std::array<int, PadSamples::kNumPads>> movedFrom;
    };

    // Puts a sound on a pad as the window shows it; false with the reason
    // when the pad did not take it.
    using Install = PadInstall;

    // actions: the window's own (all but the at-hand installs go to them);
    // pads and engine: where the sounds at hand are taken from.
    DocumentSounds (PadLoads& loads, KitActions& actions, PadSamples& pads, DrumEngine& engine, DrumUiHost& host, Install install);
    ~DocumentSounds();

    // Applies the change, and fetches what its pads await.
    void start (Change change);
    // The fetches follow what the window's pads await now: called after
    // anything that may change it (a clear, a landing).
    void follow();
    // Nothing of the window's lands any more (the host restored its state,
    // or the window closes): the decodes stop, and the pads still awaiting
    // await the sounds the instance brings in; nothing more is told.
    void stop();

    // While a change applies, what it met goes into the one report told of
    // it once its pads have their sounds: true when taken so.
    bool collect (const KitLoadReport& report);

    // The pads could not take the file's sound. Each goes by its claim (a
    // pad awaiting the instance's sound by one that leaves it without a
    // sample): the claim's cell is applied to the pad here, its sound what
    // the pad held before (or the sound it awaited, awaited again). The
    // refusal goes into the report of the change that made the claim.
    struct Refusal
    {
        // What the pads went by: the undo history's states go by them too.
        std::vector<SoundClaim> claims;
        // Refusals of sounds the instance brought, for the window to tell.
        KitLoadReport instancesOwn;
    };
    Refusal refuse (const std::vector<int>& pads, const juce::File& file, const juce::String& why);
    // The pad took the sound it awaited: the claim it landed by, if any.
    std::optional<SoundClaim> landed (int pad, const juce::File& file);
    // A sound that came in that no pad awaits now, but a pad would await
    // again should the sound on its way to it be refused: kept for that
    // (true), which hands it back through takeDue.
    bool keepForRefusal (PadLoads::Sound& sound);
    // Sounds kept so whose pads await them again.
    std::vector<PadLoads::Sound> takeDue();

    // Whether a sound the window fetches is on its way.
    bool isLoading() const noexcept { return ! fetching_.empty(); }
    // How many files it fetches.
    int soundsDecoding() const noexcept { return static_cast<int> (fetching_.size()); }
    // The pads a sound the user offered is on its way to.
    std::uint32_t offeredPads() const noexcept;
    // The history's state now (SnapshotHistory ids), which a claim names as
    // the state before its change; 0 without a history.
    std::function<std::uint64_t()> historyState;

    // Called whenever what is loading changed.
    std::function<void()> onLoadingChanged;
    // A fetched sound came in (or was refused): the window lands it on the
    // pads still awaiting its file.
    std::function<void (PadLoads::Sound sound)> onSoundIn;
    // What a change's pads refused, told once; offered: the file the user
    // offered to the one pad (none for a change of the pads).
    std::function<void (const KitLoadReport& report, const juce::File& offered)> onReport;

private:
    // A change whose pads still await sounds, and what they refused so far.
    struct Told
    {
        int change = 0;
        KitLoadReport report;
        juce::File offered;
    };

    // The claim's part that says what the pad held before the change.
    SoundClaim heldBefore (int pad) const;
    // The refused pad as its claim leaves it.
    void giveBack (const SoundClaim& claim);
    // Files awaited by pads the window's changes made wait, but for those
    // other pads await from the instance.
    std::vector<juce::File> filesToFetch() const;
    // Whether the pad still awaits what its claim names.
    bool stillAwaits (int pad) const noexcept;
    void keepBack (std::uint32_t pads);
    // Reports of changes none of whose pads await a sound any more.
    void tellWhatIsDue();
    void loadingChanged();

    class AwaitRecorder;
    class GiveBackActions;

    PadLoads& loads_;
    KitActions& actions_;
    PadSamples& pads_;
    DrumEngine& engine_;
    DrumUiHost& host_;
    Install install_;

    std::vector<juce::File> fetching_;
    std::vector<PreparedLoads::Sound> keptBack_;
    SoundClaims claims_;
    std::vector<Told> told_;
    std::vector<PadLoads::Sound> keptForRefusal_, due_;
    int changes_ = 0;
    int applying_ = 0; // the change applying now (0: none)
};
} // namespace zib::velka
