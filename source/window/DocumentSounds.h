#pragma once

// A change of many pads' samples (a kit or project loaded, an undo step,
// Random Fill, a rescan, a pad swap) whose sounds come in before it applies:
// each file its pads take is decoded once on the pad-load worker, or copied
// from a pad that plays it already; then the change applies in one step on
// the message thread, as one action for the host's saves, through actions
// whose loadWavIntoPad installs those sounds. A change that needs nothing
// decoded applies at once. A newer change supersedes an older one still
// loading (its decodes stop between blocks, its sounds are dropped), and so
// does drop(), for anything else that replaces the pads. Pad offers the user
// made before a change go with it; those made after it land after it.
// Message thread only.

#include "host/DrumUiHost.h"
#include "window/KitDocument.h"
#include "window/PadLoads.h"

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
        // The samples its pads will take, against the state as it is then:
        // asked when it starts, and again just before it applies.
        std::function<std::vector<PadFile>()> wanted;
        // Applies it; the actions install the sounds brought in.
        std::function<void (KitActions& actions)> apply;
        // After it applied (true), or when it was dropped (false).
        std::function<void (bool applied)> finished;
    };

    // Puts a sound on a pad as the window shows it; false with the reason
    // when the pad did not take it.
    using Install = std::function<bool (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)>;

    // actions: the window's own (all but the loads go to them); pads and
    // engine: where sounds already playing are copied from.
    DocumentSounds (PadLoads& loads, KitActions& actions, const PadSamples& pads, const DrumEngine& engine, DrumUiHost& host,
                    Install install);
    ~DocumentSounds();

    void start (Change change);
    // Drops the change still loading, if any.
    void drop();

    bool isLoading() const noexcept { return pending_.has_value(); }
    // Whether the pad waits for a sound of the change being decoded.
    bool isLoading (int pad) const noexcept;
    // How many files the change waits for.
    int soundsDecoding() const noexcept { return decoding_; }

    // Called whenever what is loading changed.
    std::function<void()> onLoadingChanged;

    // A pad a change gives a file that was not brought in first (it never
    // decodes on the message thread) is refused with this.
    static constexpr const char* kNotRead = "not read in time";

private:
    struct Prepared
    {
        juce::File file;
        PadSamples::PadSound sound;
        int uses = 0; // pads still to take it: the last one gets the sound itself, the others copies
    };
    using PreparedSounds = std::vector<Prepared>;
    class Installing;

    static Prepared* find (PreparedSounds& sounds, const juce::File& file);
    void bringIn();
    void applyNow (const std::vector<PadFile>& wanted);
    void loadingChanged();

    PadLoads& loads_;
    KitActions& actions_;
    const PadSamples& pads_;
    const DrumEngine& engine_;
    DrumUiHost& host_;
    Install install_;

    std::optional<Change> pending_;
    PreparedSounds sounds_;
    std::uint32_t loadingPads_ = 0; // bit p: pad p waits for a decode
    int decoding_ = 0;
};
} // namespace zib::velka
