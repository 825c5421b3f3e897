#include "window/DocumentSounds.h"

#include <algorithm>

namespace zib::velka
{
namespace
{
bool contains (const std::vector<juce::File>& files, const juce::File& file)
{
    return std::find (files.begin(), files.end(), file) != files.end();
}

const PreparedLoads::Sound* soundOf (const std::vector<PreparedLoads::Sound>& sounds, const juce::File& file)
{
    const auto it = std::find_if (sounds.begin(), sounds.end(), [&file] (const PreparedLoads::Sound& s) { return s.file == file; });
    return it != sounds.end() ? &*it : nullptr;
}
} // namespace

// The window's actions, with the pads a change has await their sounds noted.
class DocumentSounds::AwaitRecorder final : public ForwardingKitActions
{
public:
    using ForwardingKitActions::ForwardingKitActions;

    std::uint32_t given = 0;

    void awaitSound (int pad, const juce::File& file, int frames) override
    {
        inner_.awaitSound (pad, file, frames);
        if (PadSamples::validPad (pad))
            given |= padBit (pad);
    }
};

DocumentSounds::DocumentSounds (PadLoads& loads, KitActions& actions, PadSamples& pads, DrumEngine& engine, DrumUiHost& host,
                                Install install)
    : loads_ (loads), actions_ (actions), pads_ (pads), engine_ (engine), host_ (host), install_ (std::move (install))
{
}

DocumentSounds::~DocumentSounds()
{
    for (const auto& file : fetching_)
        loads_.stopFetching (file);
}

void DocumentSounds::start (Change change)
{
    const auto wanted = change.wanted ? change.wanted() : std::vector<PadFile> {};

    // What is not at hand comes later: its pads await it.
    std::vector<PreparedLoads::Sound> atHand;
    std::vector<PreparedLoads::ComingLater> later;
    for (const auto& want : wanted)
    {
        if (const auto* held = soundOf (keptBack_, want.file))
        {
            if (soundOf (atHand, want.file) == nullptr)
                atHand.push_back (*held);
            continue;
        }
        if (pads_.soundAtHand (engine_, want.file))
            continue;
        if (std::none_of (later.begin(), later.end(), [&want] (const PreparedLoads::ComingLater& c) { return c.file == want.file; }))
            later.push_back ({ want.file, 0 });
    }
    // While sounds load, what the change replaces stays at hand: an undo
    // then puts it back without decoding it again.
    if (! later.empty() || ! fetching_.empty())
        keepBack (change.pads);
    // What the pads given a sound still on its way hold now, for a refusal
    // to give back.
    std::array<std::optional<SoundClaim>, PadSamples::kNumPads> held;
    if (change.refusedPadsKeep)
        for (const auto& want : wanted)
            if (PadSamples::validPad (want.pad)
                && std::any_of (later.begin(), later.end(), [&want] (const PreparedLoads::ComingLater& c) { return c.file == want.file; }))
                held[static_cast<std::size_t> (want.pad)] = heldBefore (want.pad);

    // What the instance brings in now it goes on bringing, for whichever
    // pads await it afterwards (a swap moves such a pad's wait to another).
    std::vector<juce::File> instanceBrings;
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
    {
        const auto p = static_cast<std::size_t> (pad);
        if (pads_.awaits (pad) && ! pads_.fetchedByWindow[p] && ! contains (instanceBrings, pads_.files[p]))
            instanceBrings.push_back (pads_.files[p]);
    }

    const int id = ++changes_;
    const auto since = historyState ? historyState() : std::uint64_t { 0 };
    told_.push_back ({ id, {}, change.offered });
    told_.back().report.refusedPads = change.refusedPadsKeep ? KitLoadReport::RefusedPads::kept : KitLoadReport::RefusedPads::emptied;
    {
        const auto previous = std::exchange (applying_, id);
        // One action for the host: its save (taken as the action ends) sees
        // which pads the window brings sounds in for.
        const DrumUiHost::Action action (host_);
        AwaitRecorder recorder (actions_);
        {
            PreparedLoads loads (recorder, std::move (atHand), wanted, pads_, engine_, install_);
            loads.comingLater (std::move (later));
            if (change.apply)
                change.apply (loads);
        }
        if (change.movedFrom)
            claims_.moved (*change.movedFrom);
        // The pads given a sound still on its way fetch it from the window,
        // unless the instance brings it in already; each holds a claim.
        for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        {
            const auto p = static_cast<std::size_t> (pad);
            if ((recorder.given & padBit (pad)) == 0 || ! pads_.awaits (pad))
                continue;
            pads_.fetchedByWindow[p] = ! contains (instanceBrings, pads_.files[p]);
            // A claim that moved here with its sound stays as it was made.
            if (const auto* moved = claims_.on (pad); change.movedFrom && moved != nullptr && moved->file == pads_.files[p])
                continue;
            const auto named = std::find_if (wanted.begin(), wanted.end(), [pad] (const PadFile& w) { return w.pad == pad; });
            SoundClaim claim = held[p] ? std::move (*held[p]) : SoundClaim {};
            claim.file = pads_.files[p];
            claim.reference = named != wanted.end() && named->reference.isNotEmpty() ? named->reference : actions_.sampleRef (claim.file);
            claim.change = id;
            claim.pad = claim.padGiven = pad;
            claim.since = since;
            claim.given = kit_document::cellOf (pad, pads_, engine_, actions_);
            if (! held[p])
            {
                // A document's pad goes without a sample, its settings kept.
                claim.ifRefused = claim.given.clone();
                if (auto* cell = claim.ifRefused.getDynamicObject())
                    cell->setProperty ("file", juce::String());
            }
            claim.offered = change.offered != juce::File();
            claim.selection = change.selection;
            claims_.put (std::move (claim));
        }
        applying_ = previous;
    }
    if (change.finished)
        change.finished (true);
    follow();
}

bool DocumentSounds::collect (const KitLoadReport& report)
{
    if (applying_ == 0)
        return false;
    for (auto& t : told_)
        if (t.change == applying_)
            t.report.append (report);
    return true;
}

// What a claim's refusal gives back: the sound the pad held before, or the
// one it awaited, to await again. Everything else goes to the window's own.
class DocumentSounds::GiveBackActions final : public ForwardingKitActions
{
public:
    GiveBackActions (KitActions& inner, const SoundClaim& claim, const Install& install)
        : ForwardingKitActions (inner), claim_ (claim), install_ (install)
    {
    }

    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override
    {
        if (pad == claim_.pad && file == claim_.fileBefore)
        {
            if (claim_.awaitedBefore)
            {
                inner_.awaitSound (pad, file, 0);
                return true;
            }
            if (claim_.soundBefore.ok() && claim_.soundBefore.frames != nullptr && install_)
                return install_ (pad, file, claim_.soundBefore, refusal);
        }
        // Never decoded here: a sound that is not at hand is not given back.
        if (refusal != nullptr)
            *refusal = PreparedLoads::kNotRead;
        return false;
    }

private:
    const SoundClaim& claim_;
    const Install& install_;
};

DocumentSounds::Refusal DocumentSounds::refuse (const std::vector<int>& pads, const juce::File& file, const juce::String& why)
{
    Refusal refusal;
    for (const int pad : pads)
    {
        if (! PadSamples::validPad (pad) || ! pads_.awaits (pad) || pads_.files[static_cast<std::size_t> (pad)] != file)
            continue;
        auto claim = stillAwaits (pad) ? claims_.take (pad) : std::nullopt;
        if (! claim)
        {
            // The instance's own sound: the pad goes without it, in every state.
            claim = SoundClaim::withoutSample (pad, file, kit_document::cellOf (pad, pads_, engine_, actions_));
            refusal.instancesOwn.unloadedSamples.add (pad, claim->reference, why);
        }
        for (auto& t : told_)
            if (t.change == claim->change && claim->change != 0)
                t.report.unloadedSamples.add (pad, claim->reference, why);
        giveBack (*claim);
        refusal.claims.push_back (std::move (*claim));
    }
    return refusal;
}

void DocumentSounds::giveBack (const SoundClaim& claim)
{
    const int pad = claim.pad;
    const auto p = static_cast<std::size_t> (pad);
    const auto cell = claim.cellAfterRefusal (kit_document::cellOf (pad, pads_, engine_, actions_));
    GiveBackActions actions (actions_, claim, install_);
    KitLoadReport unused;
    kit_document::applyCell (cell, pad, true, pads_, engine_, actions, unused);
    if (! claim.awaitedBefore || ! pads_.awaits (pad))
        return;
    // It awaits the sound it awaited before the offer, by that claim.
    pads_.fetchedByWindow[p] = claim.fetchedBefore;
    if (claim.earlier != nullptr)
    {
        auto earlier = *claim.earlier;
        earlier.pad = pad;
        claims_.put (std::move (earlier));
    }
    // Its sound came in meanwhile: it lands now.
    const auto kept = std::find_if (keptForRefusal_.begin(), keptForRefusal_.end(),
                                    [&claim] (const PadLoads::Sound& s) { return s.file == claim.fileBefore; });
    if (kept != keptForRefusal_.end())
    {
        due_.push_back (std::move (*kept));
        keptForRefusal_.erase (kept);
    }
}

std::optional<SoundClaim> DocumentSounds::landed (int pad, const juce::File& file)
{
    const auto* claim = claims_.on (pad);
    if (claim == nullptr || claim->file != file)
        return std::nullopt;
    return claims_.take (pad);
}

bool DocumentSounds::keepForRefusal (PadLoads::Sound& sound)
{
    if (! claims_.aRefusalAwaits (sound.file))
        return false;
    keptForRefusal_.push_back (std::move (sound));
    return true;
}

std::vector<PadLoads::Sound> DocumentSounds::takeDue() { return std::exchange (due_, {}); }

std::uint32_t DocumentSounds::offeredPads() const noexcept
{
    std::uint32_t pads = 0;
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        if (stillAwaits (pad) && claims_.on (pad)->offered)
            pads |= padBit (pad);
    return pads;
}

bool DocumentSounds::stillAwaits (int pad) const noexcept
{
    const auto* claim = claims_.on (pad);
    return claim != nullptr && pads_.awaits (pad) && pads_.files[static_cast<std::size_t> (pad)] == claim->file;
}

SoundClaim DocumentSounds::heldBefore (int pad) const
{
    const auto p = static_cast<std::size_t> (pad);
    SoundClaim claim;
    claim.fileBefore = pads_.files[p];
    claim.awaitedBefore = pads_.awaits (pad);
    claim.fetchedBefore = pads_.fetchedByWindow[p];
    claim.ifRefused = kit_document::cellOf (pad, pads_, engine_, actions_);
    // Offered again while its sound is on its way, the pad goes back to
    // awaiting that sound, by its own claim.
    if (stillAwaits (pad))
        claim.earlier = std::make_shared<const SoundClaim> (*claims_.on (pad));
    if (! claim.awaitedBefore && claim.fileBefore != juce::File() && engine_.isPadLoaded (pad) && engine_.sampleData (pad) != nullptr)
        claim.soundBefore = pads_.soundOf (engine_, pad);
    return claim;
}

std::vector<juce::File> DocumentSounds::filesToFetch() const
{
    std::vector<juce::File> ours, theirs;
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
    {
        const auto p = static_cast<std::size_t> (pad);
        if (! pads_.awaits (pad))
            continue;
        auto& files = pads_.fetchedByWindow[p] ? ours : theirs;
        if (! contains (files, pads_.files[p]))
            files.push_back (pads_.files[p]);
    }
    std::erase_if (ours, [&theirs] (const juce::File& file) { return contains (theirs, file); });
    return ours;
}

void DocumentSounds::follow()
{
    const auto wanted = filesToFetch();
    bool moved = false;
    for (auto it = fetching_.begin(); it != fetching_.end();)
    {
        if (contains (wanted, *it))
        {
            ++it;
            continue;
        }
        loads_.stopFetching (*it);
        it = fetching_.erase (it);
        moved = true;
    }
    for (const auto& file : wanted)
    {
        if (contains (fetching_, file))
            continue;
        fetching_.push_back (file);
        loads_.fetch (file, [this] (PadLoads::Sound sound) {
            std::erase (fetching_, sound.file);
            if (onSoundIn)
                onSoundIn (std::move (sound));
            follow();
        });
        moved = true;
    }
    // A pad given something else no longer awaits what its claim names.
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        if (claims_.on (pad) != nullptr && ! stillAwaits (pad))
            claims_.drop (pad);
    // Nothing loads: an undo now finds what it puts back where it is.
    if (fetching_.empty())
        keptBack_.clear();
    std::erase_if (keptForRefusal_, [this] (const PadLoads::Sound& s) { return ! claims_.aRefusalAwaits (s.file); });
    tellWhatIsDue();
    if (moved)
        loadingChanged();
}

void DocumentSounds::tellWhatIsDue()
{
    std::vector<Told> due;
    for (auto it = told_.begin(); it != told_.end();)
    {
        const int change = it->change;
        const bool waiting = change == applying_ || claims_.anyOf (change);
        if (waiting)
        {
            ++it;
            continue;
        }
        due.push_back (std::move (*it));
        it = told_.erase (it);
    }
    for (auto& t : due)
    {
        if (t.report.isEmpty() || ! onReport)
            continue;
        t.report.missingSamples.sortByPad();
        t.report.unloadedSamples.sortByPad();
        onReport (t.report, t.offered);
    }
}

void DocumentSounds::stop()
{
    for (const auto& file : fetching_)
        loads_.stopFetching (file);
    const bool wasLoading = ! fetching_.empty();
    fetching_.clear();
    keptBack_.clear();
    claims_.clear();
    told_.clear();
    keptForRefusal_.clear();
    due_.clear();
    pads_.fetchedByWindow.fill (false);
    if (wasLoading)
        loadingChanged();
}

void DocumentSounds::keepBack (std::uint32_t pads)
{
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
    {
        if ((pads & padBit (pad)) == 0 || pads_.awaits (pad))
            continue;
        const auto& file = pads_.files[static_cast<std::size_t> (pad)];
        if (file == juce::File() || ! engine_.isPadLoaded (pad) || engine_.sampleData (pad) == nullptr || soundOf (keptBack_, file) != nullptr)
            continue;
        keptBack_.push_back ({ file, pads_.soundOf (engine_, pad) });
    }
}

void DocumentSounds::loadingChanged()
{
    if (onLoadingChanged)
        onLoadingChanged();
}
} // namespace zib::velka
