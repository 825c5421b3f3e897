#include "window/DocumentSounds.h"

#include <algorithm>

namespace zib::velka
{
DocumentSounds::DocumentSounds (PadLoads& loads, KitActions& actions, const PadSamples& pads, const DrumEngine& engine, DrumUiHost& host,
                                Install install)
    : loads_ (loads), actions_ (actions), pads_ (pads), engine_ (engine), host_ (host), install_ (std::move (install))
{
}

DocumentSounds::~DocumentSounds()
{
    // Nothing is told: the window that asked is going.
    if (pending_)
        loads_.forgetSet();
}

bool DocumentSounds::holds (const PreparedSounds& sounds, const juce::File& file)
{
    return std::any_of (sounds.begin(), sounds.end(), [&file] (const PreparedLoads::Sound& s) { return s.file == file; });
}

bool DocumentSounds::isLoading (int pad) const noexcept
{
    return pad >= 0 && pad < PadSamples::kNumPads && (loadingPads_ & padBit (pad)) != 0;
}

std::uint32_t DocumentSounds::offeredPads() const
{
    std::uint32_t pads = 0;
    for (int pad = 0; pad < PadSamples::kNumPads; ++pad)
        if (loads_.isLoading (pad))
            pads |= padBit (pad);
    return pads;
}

std::vector<PadFile> DocumentSounds::wantedNow() const
{
    if (! pending_ || ! pending_->change.wanted)
        return {};
    return pending_->change.wanted (pending_->kept);
}

bool DocumentSounds::allPlaying (const std::vector<PadFile>& wanted) const
{
    return std::all_of (wanted.begin(), wanted.end(), [this] (const PadFile& want) { return pads_.soundAtHand (engine_, want.file); });
}

void DocumentSounds::start (Change change)
{
    // The user's offers made before this change for its pads: it replaces
    // them. Offers for other pads land. A sound a pad awaits lands when the
    // change has applied (on the pads it left awaiting it) or was dropped.
    if (change.pads != 0)
        loads_.forgetPads (change.pads);
    const bool supersedes = change.manyPads && pending_ && (pending_->change.pads & ~change.pads) == 0;
    if (pending_ && ! supersedes)
    {
        const auto wanted = change.wanted ? change.wanted (0) : std::vector<PadFile> {};
        if (allPlaying (wanted))
        {
            // Some of the loading change's pads: they come out of it, this
            // applies now, and the loading one still lands on the rest.
            takeOut (change.pads);
            applyChange (std::move (change), 0, wanted, {}, false);
            bringIn();
            goingToChanged();
            return;
        }
        // It needs sounds decoded too, and one change loads at a time (a
        // queue would have to order their pads against each other): the
        // older one is superseded whole.
    }
    // Saves go from what the older one went to straight to what this one goes to.
    dropUntold();
    pending_ = Pending { std::move (change), 0 };
    bringIn();
    goingToChanged();
}

void DocumentSounds::drop()
{
    if (! pending_)
        return;
    dropUntold();
    // Saves no longer hold it.
    goingToChanged();
}

void DocumentSounds::dropUntold()
{
    if (! pending_)
        return;
    loads_.forgetSet();
    auto change = std::move (pending_->change);
    pending_.reset();
    sounds_.clear();
    decodingFiles_.clear();
    loadingPads_ = 0;
    decoding_ = 0;
    ++revision_;
    loadingChanged();
    if (change.finished)
        change.finished (false);
}

void DocumentSounds::applyAwaiting()
{
    if (! pending_)
        return;
    loads_.forgetSet();
    const auto wanted = wantedNow();
    std::vector<PreparedLoads::ComingLater> later;
    for (const auto& want : wanted)
    {
        const bool listed = std::any_of (later.begin(), later.end(), [&want] (const PreparedLoads::ComingLater& c) { return c.file == want.file; });
        if (! listed && ! holds (sounds_, want.file) && ! pads_.soundAtHand (engine_, want.file))
            later.push_back ({ want.file, 0 });
    }
    applyNow (wanted, std::move (later));
}

void DocumentSounds::goesTo (AwaitingKit& state, std::uint32_t alsoKept) const
{
    if (pending_ && pending_->change.goesTo)
        pending_->change.goesTo (state, pending_->kept | alsoKept);
}

void DocumentSounds::withdraw (std::uint32_t pads)
{
    if (! pending_ || pads == 0)
        return;
    takeOut (pads);
    bringIn();
    goingToChanged();
}

void DocumentSounds::takeOut (std::uint32_t pads)
{
    pending_->kept |= pads;
    pending_->change.pads &= ~pads;
    ++revision_;
}

void DocumentSounds::goingToChanged()
{
    ++revision_;
    host_.stateEdited();
}

void DocumentSounds::bringIn()
{
    if (! pending_)
        return;
    const auto wanted = wantedNow();

    // Only what no pad plays already is decoded, each file once.
    std::vector<juce::File> toDecode;
    std::uint32_t waiting = 0;
    for (const auto& want : wanted)
    {
        if (holds (sounds_, want.file) || pads_.soundAtHand (engine_, want.file))
            continue;
        if (std::find (toDecode.begin(), toDecode.end(), want.file) == toDecode.end())
            toDecode.push_back (want.file);
        if (PadSamples::validPad (want.pad))
            waiting |= padBit (want.pad);
    }

    if (loads_.isLoadingSet())
    {
        // Taken out of the change meanwhile: the set goes on without the
        // files nothing needs now; what else is needed comes in after it.
        std::vector<juce::File> stillNeeded;
        for (const auto& file : decodingFiles_)
        {
            if (std::find (toDecode.begin(), toDecode.end(), file) != toDecode.end())
                stillNeeded.push_back (file);
            else
                loads_.dropFromSet (file);
        }
        decodingFiles_ = std::move (stillNeeded);
        if (! decodingFiles_.empty())
        {
            loadingPads_ = waiting;
            decoding_ = static_cast<int> (toDecode.size());
            loadingChanged();
            return;
        }
        loads_.forgetSet();
    }

    if (toDecode.empty())
    {
        applyNow (wanted);
        return;
    }

    loadingPads_ = waiting;
    decoding_ = static_cast<int> (toDecode.size());
    decodingFiles_ = toDecode;
    loads_.loadSet (std::move (toDecode), [this] (std::vector<PadLoads::Sound> decoded) {
        decodingFiles_.clear();
        for (auto& d : decoded)
            sounds_.push_back (std::move (d));
        ++revision_;
        // The pads may have changed meanwhile: what else they want now comes in first.
        bringIn();
    });
    loadingChanged();
}

void DocumentSounds::applyNow (const std::vector<PadFile>& wanted, std::vector<PreparedLoads::ComingLater> later)
{
    const bool wasLoading = loadingPads_ != 0 || decoding_ != 0;
    if (wasLoading && onLanding)
        onLanding();
    // The host heard of it as it started: its landing is no edit of its own.
    std::optional<DrumUiHost::NotAnEdit> landing;
    if (wasLoading)
        landing.emplace (host_);
    // Opened while it still loads: a save on another thread meanwhile holds
    // what it goes to, before and after, never the state it left.
    const DrumUiHost::Action action (host_);
    ++revision_;
    auto sounds = std::move (sounds_);
    sounds_.clear();
    auto pending = std::move (*pending_);
    pending_.reset();
    decodingFiles_.clear();
    loadingPads_ = 0;
    decoding_ = 0;
    applyChange (std::move (pending.change), pending.kept, wanted, std::move (sounds), wasLoading, std::move (later));
    if (wasLoading && onLanded)
        onLanded();
}

void DocumentSounds::applyChange (Change change, std::uint32_t kept, const std::vector<PadFile>& wanted, PreparedSounds sounds,
                                  bool wasLoading, std::vector<PreparedLoads::ComingLater> later)
{
    {
        const DrumUiHost::Action action (host_);
        PreparedLoads loads (actions_, std::move (sounds), wanted, pads_, engine_, install_);
        loads.comingLater (std::move (later));
        if (change.apply)
            change.apply (loads, kept);
    }
    if (wasLoading)
        loadingChanged();
    if (change.finished)
        change.finished (true);
}

void DocumentSounds::loadingChanged()
{
    if (onLoadingChanged)
        onLoadingChanged();
}
} // namespace zib::velka
