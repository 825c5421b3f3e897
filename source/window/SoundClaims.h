#pragma once

// What a sound that comes late may touch. A change the window makes (a
// sound offered to a pad, Random Fill, a kit or project, an undo step, a
// swap) that leaves a pad awaiting a sound the window fetches leaves a claim
// on that pad: the file, the change, the pad's cell as the change left it
// and as it is to be should the sound be refused, and what the pad held. What
// comes of the fetch acts on the claim's pad alone, by one rule:
// - landed: the pad takes the sound and nothing else changes; a sound the
//   user offered is played, and its pad selected again only while the user
//   has chosen no other pad since the offer. Every undo state that awaited
//   the file takes the region its length limits (textAfterLanding);
// - refused: the pad takes back what the change set and keeps everything
//   edited since (cellAfterRefusal): an offer's or Random Fill's pad gets
//   back what it held or still awaited, a document's pad is left without a
//   sample. The same rule rewrites every undo state that names the file
//   (textAfterRefusal), so a step that held nothing but the refused sound
//   comes to nothing and every other stays.
// A claim travels with its pad (a swap), and a claim on a pad still awaiting
// an earlier offer holds that one, which a refusal gives back. Message
// thread only.

#include "window/PadSamples.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zib::velka
{
struct SoundClaim
{
    juce::File file;
    juce::String reference; // how the change named the sample
    int change = 0;         // the change that made it
    int pad = 0;            // the pad it is on now
    int padGiven = 0;       // the pad the change gave the file to
    // The undo history's state just before the change: states after it may
    // hold what the change gave the pad, wherever it moved.
    std::uint64_t since = 0;
    juce::var given;     // the pad's cell as the change left it
    juce::var ifRefused; // the same without the sound: as the pad was before (an offer), or without a sample (a document)

    // What the pad held before an offer, for a refusal to give back.
    juce::File fileBefore;
    PadSamples::PadSound soundBefore; // the sound it played (none when it awaited one or held none)
    bool awaitedBefore = false;       // it awaited fileBefore's sound
    bool fetchedBefore = false;       // by the window
    std::shared_ptr<const SoundClaim> earlier; // the claim of the sound it awaited

    bool offered = false; // the user offered the sound to the pad
    int selection = -1;   // the window's count of pad choices when it was offered

    // The pad's cell as a refusal leaves it: each value the change set that
    // the cell still holds as set goes back; what was edited since stays.
    juce::var cellAfterRefusal (const juce::var& cell) const;
    // A claim for a pad that awaited the sound without one of the window's
    // changes (the instance's own sound): refused, it is left without a
    // sample in every state.
    static SoundClaim withoutSample (int pad, const juce::File& file, const juce::var& cell);
};

// A project or kit text with every cell that names the refused file as the
// refusal leaves it: by the claim on that cell's pad, or else the first of
// them, where the state came after the claim's change; by no claim (left
// without a sample) where it did not. Nothing when the text names no such
// cell.
std::optional<std::string> textAfterRefusal (const std::string& text, std::uint64_t state, const std::vector<SoundClaim>& claims);

// A pad's cell just before and just after a sound landed on it.
struct LandedCell
{
    juce::var before, after;
};
// A project or kit text with every cell that names a landed file, and holds
// the values the landing changed as they were while the sound was awaited,
// as the landing left them: the region only the sound's length could limit.
// Nothing when the text names no such cell.
std::optional<std::string> textAfterLanding (const std::string& text, const std::vector<LandedCell>& landed);

// The claims on the sixteen pads.
class SoundClaims
{
public:
    static constexpr int kNumPads = PadSamples::kNumPads;

    // The claim on the pad (null for none).
    const SoundClaim* on (int pad) const noexcept;
    void put (SoundClaim claim);
    // Takes the claim off the pad, when there is one.
    std::optional<SoundClaim> take (int pad);
    void drop (int pad);
    void clear();

    // After a change that moved pads (bit by bit, source[p] is the pad p's
    // record came from): each claim goes where its pad went.
    void moved (const std::array<int, kNumPads>& source);

    // Whether a refusal of a claim would give some pad this file to await again.
    bool aRefusalAwaits (const juce::File& file) const noexcept;
    // Whether any claim was made by the change.
    bool anyOf (int change) const noexcept;

private:
    std::array<std::optional<SoundClaim>, kNumPads> claims_;
};
} // namespace zib::velka
