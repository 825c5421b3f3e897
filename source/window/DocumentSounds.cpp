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
    // What the pads given a sound still on its way hold now, for a refusal.
    std::array<std::optional<Before>, PadSamples::kNumPads> held;
    if (change.refusedPadsKeep)
        for (const auto& want : wanted)
            if (PadSamples::validPad (want.pad)
                && std::any_of (later.begin(), later.end(), [&want] (const PreparedLoads::ComingLater& c) { return c.file == want.file; }))
                held[static_cast<std::size_t> (want.pad)] = before (want.pad);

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
        // The pads given a sound still on its way fetch it from the window,
        // unless the instance brings it in already.
        for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        {
            const auto p = static_cast<std::size_t> (pad);
            if ((recorder.given & padBit (pad)) == 0 || ! pads_.awaits (pad))
                continue;
            pads_.fetchedByWindow[p] = ! contains (instanceBrings, pads_.files[p]);
            const auto named = std::find_if (wanted.begin(), wanted.end(), [pad] (const PadFile& w) { return w.pad == pad; });
            const auto reference = named != wanted.end() && named->reference.isNotEmpty() ? named->reference : actions_.sampleRef (pads_.files[p]);
            awaiting_[p] = Awaiting { pads_.files[p], id, reference, std::move (held[p]) };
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

std::optional<DocumentSounds::Refusal> DocumentSounds::refused (int pad, const juce::File& file, const juce::String& why)
{
    if (! stillAwaits (pad) || awaiting_[static_cast<std::size_t> (pad)]->file != file)
        return std::nullopt;
    auto awaiting = std::move (*awaiting_[static_cast<std::size_t> (pad)]);
    awaiting_[static_cast<std::size_t> (pad)].reset();
    Refusal refusal;
    for (auto& t : told_)
    {
        if (t.change != awaiting.change)
            continue;
        t.report.unloadedSamples.add (pad, awaiting.reference, why);
        refusal.offered = t.offered != juce::File();
    }
    if (awaiting.before)
    {
        putBack (pad, std::move (*awaiting.before));
        refusal.putBack = true;
    }
    return refusal;
}

bool DocumentSounds::landed (int pad, const juce::File& file)
{
    if (! PadSamples::validPad (pad))
        return false;
    auto& awaiting = awaiting_[static_cast<std::size_t> (pad)];
    if (! awaiting || awaiting->file != file)
        return false;
    const int change = awaiting->change;
    awaiting.reset();
    return offeredBy (change);
}

bool DocumentSounds::keepForPutBack (PadLoads::Sound& sound)
{
    if (! aPutBackAwaits (sound.file))
        return false;
    keptForPutBack_.push_back (std::move (sound));
    return true;
}

std::vector<PadLoads::Sound> DocumentSounds::takeDue() { return std::exchange (due_, {}); }

std::uint32_t DocumentSounds::offeredPads() const noexcept
{
    std::uint32_t pads = 0;
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
    {
        if (! stillAwaits (pad))
            continue;
        if (offeredBy (awaiting_[static_cast<std::size_t> (pad)]->change))
            pads |= padBit (pad);
    }
    return pads;
}

bool DocumentSounds::offeredBy (int change) const noexcept
{
    return std::any_of (told_.begin(), told_.end(), [change] (const Told& t) { return t.change == change && t.offered != juce::File(); });
}

bool DocumentSounds::aPutBackAwaits (const juce::File& file) const noexcept
{
    return std::any_of (awaiting_.begin(), awaiting_.end(), [&file] (const std::optional<Awaiting>& a) {
        return a && a->before && a->before->awaited && a->before->file == file;
    });
}

bool DocumentSounds::stillAwaits (int pad) const noexcept
{
    if (! PadSamples::validPad (pad))
        return false;
    const auto& awaiting = awaiting_[static_cast<std::size_t> (pad)];
    return awaiting.has_value() && pads_.awaits (pad) && pads_.files[static_cast<std::size_t> (pad)] == awaiting->file;
}

DocumentSounds::Before DocumentSounds::before (int pad) const
{
    const auto p = static_cast<std::size_t> (pad);
    // Given twice while its sound is on its way, the pad goes back to what
    // it held before the first.
    if (stillAwaits (pad) && awaiting_[p]->before)
        return *awaiting_[p]->before;
    Before b { pads_.files[p], pads_.awaits (pad), pads_.fetchedByWindow[p], {}, pads_.settings[p], pads_.looping[p],
               engine_.padConfig (pad).gain };
    if (! b.awaited && b.file != juce::File() && engine_.isPadLoaded (pad) && engine_.sampleData (pad) != nullptr)
        b.sound = pads_.soundOf (engine_, pad);
    return b;
}

void DocumentSounds::putBack (int pad, Before b)
{
    const auto p = static_cast<std::size_t> (pad);
    if (b.awaited)
    {
        actions_.awaitSound (pad, b.file, 0);
        // Its sound came in meanwhile: it lands now.
        const auto kept = std::find_if (keptForPutBack_.begin(), keptForPutBack_.end(), [&b] (const PadLoads::Sound& s) { return s.file == b.file; });
        if (kept != keptForPutBack_.end())
        {
            due_.push_back (std::move (*kept));
            keptForPutBack_.erase (kept);
        }
    }
    else if (b.file != juce::File() && b.sound.ok() && install_)
        install_ (pad, b.file, std::move (b.sound), nullptr);
    else
        actions_.clearPadSample (pad);
    pads_.settings[p] = b.settings;
    pads_.looping[p] = b.looping;
    pads_.pushPadParams (engine_, pad, false);
    engine_.setPadGain (pad, b.gain);
    pads_.fetchedByWindow[p] = b.awaited && b.fetchedByWindow;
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
    // A pad given something else no longer awaits what its change gave it.
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        if (awaiting_[static_cast<std::size_t> (pad)].has_value() && ! stillAwaits (pad))
            awaiting_[static_cast<std::size_t> (pad)].reset();
    // Nothing loads: an undo now finds what it puts back where it is.
    if (fetching_.empty())
        keptBack_.clear();
    std::erase_if (keptForPutBack_, [this] (const PadLoads::Sound& s) { return ! aPutBackAwaits (s.file); });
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
        const bool waiting = change == applying_
                             || std::any_of (awaiting_.begin(), awaiting_.end(),
                                             [change] (const std::optional<Awaiting>& a) { return a && a->change == change; });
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
    for (auto& a : awaiting_)
        a.reset();
    told_.clear();
    keptForPutBack_.clear();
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
