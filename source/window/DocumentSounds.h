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
// it is in, to land on whichever pads still await it. A landing brings the
// sound in and nothing else, so whatever the user did meanwhile stands. A
// file no pad awaits any more stops decoding; one a pad still awaits goes
// on, whatever else changed. Sounds the instance brings in itself (for pads
// awaiting them that the window did not make wait) are left to it.
// A sound a pad refuses leaves the pad empty (a document named it there),
// or as it was before the change (an offer, Random Fill). What a change's
// pads refused is told once, when the last of them has its sound or was
// replaced. Message thread only.

#include "host/DrumUiHost.h"
#include "window/KitDocument.h"
#include "window/PadLoads.h"
#include "window/PreparedLoads.h"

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

    // What a pad's refused sound leaves it with.
    struct Refusal
    {
        bool putBack = false; // the pad gets back what it held before the change
        bool offered = false; // the user offered the sound to the pad
    };
    // The pad could not take the sound it awaited: the refusal goes into the
    // report of the change that gave it, and the pad is left as that change
    // wants it (putBack, which is done here, or emptied, which the caller
    // does). A pad awaiting a sound the instance brings gives nothing.
    std::optional<Refusal> refused (int pad, const juce::File& file, const juce::String& why);
    // The pad took the sound it awaited: whether the user offered it there.
    bool landed (int pad, const juce::File& file);
    // A sound the instance brought in that no pad awaits now, but a pad
    // awaited before a change whose refused pads get back what they held:
    // kept for such a refusal (true), which hands it back through takeDue.
    bool keepForPutBack (PadLoads::Sound& sound);
    // Sounds kept so whose pads await them again.
    std::vector<PadLoads::Sound> takeDue();

    // Whether a sound the window fetches is on its way.
    bool isLoading() const noexcept { return ! fetching_.empty(); }
    // How many files it fetches.
    int soundsDecoding() const noexcept { return static_cast<int> (fetching_.size()); }
    // The pads a sound the user offered is on its way to.
    std::uint32_t offeredPads() const noexcept;
    // The sounds kept back from replaced pads (for undo while sounds load).
    std::size_t soundsKeptBack() const noexcept { return keptBack_.size(); }

    // Called whenever what is loading changed.
    std::function<void()> onLoadingChanged;
    // A fetched sound came in (or was refused): the window lands it on the
    // pads still awaiting its file.
    std::function<void (PadLoads::Sound sound)> onSoundIn;
    // What a change's pads refused, told once; offered: the file the user
    // offered to the one pad (none for a change of the pads).
    std::function<void (const KitLoadReport& report, const juce::File& offered)> onReport;

private:
    // What a pad held before a change whose refused pads keep theirs.
    struct Before
    {
        juce::File file;
        bool awaited = false, fetchedByWindow = false;
        PadSamples::PadSound sound; // the sound it played (none when it awaited one or held none)
        zib::ui::SamplePadCard::Pad settings;
        bool looping = false;
        float gain = 1.0f; // the engine's, which the mixer may have set apart from the level
    };
    // A pad one of the window's changes left awaiting a sound.
    struct Awaiting
    {
        juce::File file;
        int change = 0;
        juce::String reference; // how the change named the sample
        std::optional<Before> before;
    };
    // A change whose pads still await sounds, and what they refused so far.
    struct Told
    {
        int change = 0;
        KitLoadReport report;
        juce::File offered;
    };

    Before before (int pad) const;
    void putBack (int pad, Before before);
    // Files awaited by pads the window's changes made wait, but for those
    // other pads await from the instance.
    std::vector<juce::File> filesToFetch() const;
    // Whether the pad still awaits what the change it records gave it.
    bool stillAwaits (int pad) const noexcept;
    // Whether the change was the user's offer of a sound to a pad.
    bool offeredBy (int change) const noexcept;
    // Whether a refused pad would go back to awaiting the file.
    bool aPutBackAwaits (const juce::File& file) const noexcept;
    void keepBack (std::uint32_t pads);
    // Reports of changes none of whose pads await a sound any more.
    void tellWhatIsDue();
    void loadingChanged();

    class AwaitRecorder;

    PadLoads& loads_;
    KitActions& actions_;
    PadSamples& pads_;
    DrumEngine& engine_;
    DrumUiHost& host_;
    Install install_;

    std::vector<juce::File> fetching_;
    std::vector<PreparedLoads::Sound> keptBack_;
    std::array<std::optional<Awaiting>, PadSamples::kNumPads> awaiting_;
    std::vector<Told> told_;
    std::vector<PadLoads::Sound> keptForPutBack_, due_;
    int changes_ = 0;
    int applying_ = 0; // the change applying now (0: none)
};
} // namespace zib::velka
