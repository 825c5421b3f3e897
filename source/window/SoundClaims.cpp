/*
 * Holds at most one claim per pad and rewrites the cells of the "pads" array in snapshot texts
 * once a fetch has ended. Both rewrites search the raw text first, parse only on a hit, then let
 * withCells run an edit on each cell and write the text again if one changed. Where a claim or
 * landing applies, snapshot_delta decides what the cell takes, so values edited since stay. In the
 * table a claim's pad equals the index of its slot: put files it by that pad, and moved updates
 * it.
 */
#include "window/SoundClaims.h"

#include "window/SavedFiles.h"
#include "window/SnapshotDelta.h"

#include <algorithm>
#include <functional>

namespace zib::velka
{
namespace
{
juce::String fileNamedBy (const juce::var& cell) { return cell.getProperty ("file", {}).toString(); }

juce::var withFile (const juce::var& cell, const juce::String& file)
{
    auto copy = cell.clone();
    if (auto* object = copy.getDynamicObject())
        object->setProperty ("file", file);
    return copy;
}
} // namespace

juce::var SoundClaim::cellAfterRefusal (const juce::var& cell) const
{
    // The change is played backwards, from given to ifRefused: if given names a.wav and another
    // value of the cell was edited since, the file goes back and the edit stays.
    return snapshot_delta::takenBack (cell, ifRefused, given);
}

SoundClaim SoundClaim::withoutSample (int pad, const juce::File& file, const juce::var& cell)
{
    SoundClaim claim;
    claim.file = file;
    claim.reference = fileNamedBy (cell);
    claim.pad = claim.padGiven = pad;
    claim.given = cell.clone();
    // since keeps its 0, below the ids the history gives out, so the claim counts for each
    // recorded state.
    claim.ifRefused = withFile (cell, {});
    return claim;
}

namespace
{
// Whether the text names the reference (a cheap look before it is parsed).
bool names (const std::string& text, const juce::String& reference)
{
    // Searching for the quoted JSON form keeps a.wav from matching inside data.wav; a hit under
    // another key only costs a parse.
    return reference.isNotEmpty() && text.find (juce::JSON::toString (juce::var (reference)).toStdString()) != std::string::npos;
}

// The text with each pad's cell as edit leaves it (edit gives the new cell,
// or nothing to leave it); nothing when no cell changed.
using CellEdit = std::function<std::optional<juce::var> (int pad, const juce::var& cell)>;
std::optional<std::string> withCells (const std::string& text, const CellEdit& edit)
{
    auto doc = zib::ui::json::parse (text.data(), text.size());
    // The temporary var shares its array with doc, so the pointer outlives it and set writes into
    // doc itself.
    auto* cells = doc.getProperty ("pads", {}).getArray();
    if (cells == nullptr)
        return std::nullopt;
    bool changed = false;
    for (int pad = 0; pad < cells->size(); ++pad)
    {
        auto cell = edit (pad, cells->getReference (pad));
        if (! cell || snapshot_delta::same (*cell, cells->getReference (pad)))
            continue;
        cells->set (pad, *cell);
        changed = true;
    }
    if (! changed)
        return std::nullopt;
    return saved_files::jsonLine (doc).toStdString();
}
} // namespace

std::optional<std::string> textAfterRefusal (const std::string& text, std::uint64_t state, const std::vector<SoundClaim>& claims)
{
    if (std::none_of (claims.begin(), claims.end(), [&text] (const SoundClaim& c) { return names (text, fileNamedBy (c.given)); }))
        return std::nullopt;
    return withCells (text, [&] (int pad, const juce::var& cell) -> std::optional<juce::var> {
        const auto file = fileNamedBy (cell);
        if (file.isEmpty()
            || std::none_of (claims.begin(), claims.end(), [&file] (const SoundClaim& c) { return fileNamedBy (c.given) == file; }))
            return std::nullopt;
        // By the claim on this pad, else the first made before this state.
        const SoundClaim* by = nullptr;
        for (const auto& claim : claims)
        {
            // since is the id that was current before the change: with since 4, the claim counts
            // for states 5 and up, not for 4 and below.
            if (claim.since >= state || fileNamedBy (claim.given) != file)
                continue;
            // The first match is a fallback. A claim whose change gave the file to this pad
            // replaces it, which suits states from before a swap, and the claim now on the pad
            // ends the search.
            if (by == nullptr || claim.pad == pad || claim.padGiven == pad)
                by = &claim;
            if (claim.pad == pad)
                break;
        }
        return by != nullptr ? by->cellAfterRefusal (cell) : withFile (cell, {});
    });
}

std::optional<std::string> textAfterLanding (const std::string& text, const std::vector<LandedCell>& landed)
{
    std::vector<const LandedCell*> moved;
    for (const auto& l : landed)
        if (! snapshot_delta::same (l.before, l.after) && names (text, fileNamedBy (l.before)))
            moved.push_back (&l);
    if (moved.empty())
        return std::nullopt;
    return withCells (text, [&moved] (int, const juce::var& cell) -> std::optional<juce::var> {
        auto after = cell;
        // Tested on the running result, so one landing can follow another; a cell left as it was
        // is skipped by withCells.
        for (const auto* l : moved)
            if (fileNamedBy (after) == fileNamedBy (l->before))
                after = snapshot_delta::followed (after, l->before, l->after);
        return after;
    });
}

const SoundClaim* SoundClaims::on (int pad) const noexcept
{
    if (! PadSamples::validPad (pad) || ! claims_[static_cast<std::size_t> (pad)])
        return nullptr;
    return &*claims_[static_cast<std::size_t> (pad)];
}

void SoundClaims::put (SoundClaim claim)
{
    if (PadSamples::validPad (claim.pad))
        claims_[static_cast<std::size_t> (claim.pad)] = std::move (claim);
}

std::optional<SoundClaim> SoundClaims::take (int pad)
{
    if (! PadSamples::validPad (pad))
        return std::nullopt;
    return std::exchange (claims_[static_cast<std::size_t> (pad)], std::nullopt);
}

void SoundClaims::drop (int pad)
{
    if (PadSamples::validPad (pad))
        claims_[static_cast<std::size_t> (pad)].reset();
}

void SoundClaims::clear()
{
    for (auto& claim : claims_)
        claim.reset();
}

void SoundClaims::moved (const std::array<int, kNumPads>& source)
{
    auto before = std::move (claims_);
    // Moving from a std::optional leaves it engaged, so each slot has to be emptied before it is
    // refilled.
    for (auto& claim : claims_)
        claim.reset();
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const int from = source[static_cast<std::size_t> (pad)];
        if (! PadSamples::validPad (from) || ! before[static_cast<std::size_t> (from)])
            continue;
        auto& claim = claims_[static_cast<std::size_t> (pad)];
        // Copied, not moved, since source may name one pad for several; padGiven stays as it was.
        claim = before[static_cast<std::size_t> (from)];
        claim->pad = pad;
    }
}

bool SoundClaims::aRefusalAwaits (const juce::File& file) const noexcept
{
    return std::any_of (claims_.begin(), claims_.end(),
                        [&file] (const std::optional<SoundClaim>& c) { return c && c->awaitedBefore && c->fileBefore == file; });
}

bool SoundClaims::anyOf (int change) const noexcept
{
    return std::any_of (claims_.begin(), claims_.end(), [change] (const std::optional<SoundClaim>& c) { return c && c->change == change; });
}
} // namespace zib::velka
