#include "window/SoundClaims.h"

#include "window/SavedFiles.h"
#include "window/SnapshotDelta.h"

#include <algorithm>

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
    return snapshot_delta::takenBack (cell, ifRefused, given);
}

SoundClaim SoundClaim::withoutSample (int pad, const juce::File& file, const juce::var& cell)
{
    SoundClaim claim;
    claim.file = file;
    claim.reference = fileNamedBy (cell);
    claim.pad = claim.padGiven = pad;
    claim.given = cell.clone();
    claim.ifRefused = withFile (cell, {});
    return claim;
}

std::optional<std::string> textAfterRefusal (const std::string& text, std::uint64_t state, const std::vector<SoundClaim>& claims)
{
    if (claims.empty())
        return std::nullopt;
    // Only texts that name one of the references are read.
    std::vector<juce::String> named;
    for (const auto& claim : claims)
        if (const auto reference = fileNamedBy (claim.given);
            reference.isNotEmpty() && std::find (named.begin(), named.end(), reference) == named.end())
            named.push_back (reference);
    if (std::none_of (named.begin(), named.end(), [&text] (const juce::String& reference) {
            return text.find (juce::JSON::toString (juce::var (reference)).toStdString()) != std::string::npos;
        }))
        return std::nullopt;

    auto doc = zib::ui::json::parse (text.data(), text.size());
    auto* cells = doc.getProperty ("pads", {}).getArray();
    if (cells == nullptr)
        return std::nullopt;
    bool changed = false;
    for (int pad = 0; pad < cells->size(); ++pad)
    {
        const auto& cell = cells->getReference (pad);
        if (std::find (named.begin(), named.end(), fileNamedBy (cell)) == named.end())
            continue;
        const SoundClaim* by = nullptr;
        for (const auto& claim : claims)
        {
            if (claim.since >= state || fileNamedBy (claim.given) != fileNamedBy (cell))
                continue;
            if (by == nullptr || claim.pad == pad || claim.padGiven == pad)
                by = &claim;
            if (claim.pad == pad)
                break;
        }
        cells->set (pad, by != nullptr ? by->cellAfterRefusal (cell) : withFile (cell, {}));
        changed = true;
    }
    if (! changed)
        return std::nullopt;
    return saved_files::jsonLine (doc).toStdString();
}

std::optional<std::string> textAfterLanding (const std::string& text, const std::vector<LandedCell>& landed)
{
    std::vector<const LandedCell*> moved;
    for (const auto& l : landed)
        if (! snapshot_delta::same (l.before, l.after) && fileNamedBy (l.before).isNotEmpty()
            && text.find (juce::JSON::toString (juce::var (fileNamedBy (l.before))).toStdString()) != std::string::npos)
            moved.push_back (&l);
    if (moved.empty())
        return std::nullopt;
    auto doc = zib::ui::json::parse (text.data(), text.size());
    auto* cells = doc.getProperty ("pads", {}).getArray();
    if (cells == nullptr)
        return std::nullopt;
    bool changed = false;
    for (int pad = 0; pad < cells->size(); ++pad)
    {
        for (const auto* l : moved)
        {
            const auto& cell = cells->getReference (pad);
            if (fileNamedBy (cell) != fileNamedBy (l->before))
                continue;
            auto after = snapshot_delta::followed (cell, l->before, l->after);
            if (snapshot_delta::same (after, cell))
                continue;
            cells->set (pad, after);
            changed = true;
        }
    }
    if (! changed)
        return std::nullopt;
    return saved_files::jsonLine (doc).toStdString();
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
    for (auto& claim : claims_)
        claim.reset();
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const int from = source[static_cast<std::size_t> (pad)];
        if (! PadSamples::validPad (from) || ! before[static_cast<std::size_t> (from)])
            continue;
        auto& claim = claims_[static_cast<std::size_t> (pad)];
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
