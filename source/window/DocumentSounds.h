#pragma once

// A change of many pads' samples (a kit or project loaded, an undo step,
// Random Fill, a rescan, a pad swap) whose sounds come in before it applies:
// each file its pads take is decoded once on the pad-load worker, or copied
// from a pad that plays it already; then the change applies in one step on
// the message thread, as one action for the host's saves, through actions
// whose loadWavIntoPad installs those sounds. A change that needs nothing
// decoded applies at once.
// Each change names the pads it replaces, and the later action wins on its
// own pads only: the user's offers still decoding for those pads are
// dropped, the others land. A change of many pads that replaces every pad of
// the one still loading supersedes it (its decodes stop between blocks, its
// sounds are dropped); anything else takes its pads out of the one loading
// (withdraw), which still lands on the rest and leaves those pads as they
// are then. While a change loads, its steps run on a copy of the state
// (goesTo) give what it goes to, which saves hold; the host hears of it as
// of any edit when it starts and whenever it changes. Message thread only.

#include "host/DrumUiHost.h"
#include "window/AwaitingKit.h"
#include "window/KitDocument.h"
#include "window/PadLoads.h"
#include "window/PreparedLoads.h"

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
        // A kit, a project, an undo step, Random Fill, a rescan: it
        // supersedes a change still loading whose pads it all replaces. A
        // swap is not: it takes its pads out of the one loading.
        bool manyPads = true;
        // The samples its pads will take, against the state as it is then,
        // leaving the pads kept (taken out of it since it started) as they
        // are: asked when it starts, and again just before it applies.
        std::function<std::vector<PadFile> (std::uint32_t kept)> wanted;
        // Applies it, the pads kept left as they are; the actions install
        // the sounds brought in.
        std::function<void (KitActions& actions, std::uint32_t kept)> apply;
        // After it applied (true), or when it was dropped (false).
        std::function<void (bool applied)> finished;
        // The same steps apply takes of the state, on a copy of it whose
        // loads are awaited: nothing of the window's own (its controls, its
        // history, its messages).
        std::function<void (AwaitingKit& state, std::uint32_t kept)> goesTo;
    };

    // Puts a sound on a pad as the window shows it; false with the reason
    // when the pad did not take it.
    using Install = PadInstall;

    // actions: the window's own (all but the loads go to them); pads and
    // engine: where sounds already playing are copied from.
    DocumentSounds (PadLoads& loads, KitActions& actions, const PadSamples& pads, const DrumEngine& engine, DrumUiHost& host,
                    Install install);
    ~DocumentSounds();

    // Tells the host it replaces the change's pads and drops the user's
    // offers for them, then loads it, or applies it at once.
    void start (Change change);
    // Drops the change still loading, if any.
    void drop();
    // Applies the change still loading now (the window closes): the sounds
    // in are installed, and each pad given one still on its way awaits it.
    // Its decodes stop.
    void applyAwaiting();
    // Runs the change still loading (if any) on the copy: what the state
    // goes to once it has applied. alsoKept: pads it is to leave as they are
    // besides those taken out of it already.
    void goesTo (AwaitingKit& state, std::uint32_t alsoKept = 0) const;
    // Moves whenever the change loading, its pads or its sounds change.
    std::uint64_t revision() const noexcept { return revision_; }
    // Something else replaces these pads now (a clear, a sound offered or
    // landed): the change still loading leaves them as they are when it
    // applies, and what only they needed is no longer decoded. When nothing
    // is left to decode, it applies now.
    void withdraw (std::uint32_t pads);

    bool isLoading() const noexcept { return pending_.has_value(); }
    // The pads the change still loading replaces (0 when none loads).
    std::uint32_t pendingPads() const noexcept { return pending_ ? pending_->change.pads : 0u; }
    // Whether the pad waits for a sound of the change being decoded.
    bool isLoading (int pad) const noexcept;
    // The pads a sound the user offered is on its way to (a drop, Load to Pad).
    std::uint32_t offeredPads() const;
    // How many files the change waits for.
    int soundsDecoding() const noexcept { return decoding_; }

    // Called whenever what is loading changed.
    std::function<void()> onLoadingChanged;
    // Around a change that loaded landing: before anything of it applies,
    // and after it applied.
    std::function<void()> onLanding, onLanded;

    // A pad a change gives a file that was not brought in first (it never
    // decodes on the message thread) is refused with this.
    static constexpr const char* kNotRead = PreparedLoads::kNotRead;

private:
    using PreparedSounds = std::vector<PreparedLoads::Sound>;

    struct Pending
    {
        Change change;
        std::uint32_t kept = 0; // pads taken out of it since it started
    };

    static bool holds (const PreparedSounds& sounds, const juce::File& file);
    std::vector<PadFile> wantedNow() const;
    // Whether every file wanted plays on a pad already, or is awaited there (nothing to decode).
    bool allPlaying (const std::vector<PadFile>& wanted) const;
    // The pending change leaves these pads as they are when it applies.
    void takeOut (std::uint32_t pads);
    void bringIn();
    void applyNow (const std::vector<PadFile>& wanted, std::vector<PreparedLoads::ComingLater> later = {});
    void applyChange (Change change, std::uint32_t kept, const std::vector<PadFile>& wanted, PreparedSounds sounds, bool wasLoading,
                      std::vector<PreparedLoads::ComingLater> later = {});
    void loadingChanged();
    // What a save holds moved: the host takes the state again.
    void goingToChanged();
    // drop, saves not told yet (a newer change follows at once).
    void dropUntold();

    PadLoads& loads_;
    KitActions& actions_;
    const PadSamples& pads_;
    const DrumEngine& engine_;
    DrumUiHost& host_;
    Install install_;

    std::optional<Pending> pending_;
    PreparedSounds sounds_;
    std::vector<juce::File> decodingFiles_; // of the set on the worker, still needed
    std::uint32_t loadingPads_ = 0;         // bit p: pad p waits for a decode
    int decoding_ = 0;
    std::uint64_t revision_ = 0;
};
} // namespace zib::velka
