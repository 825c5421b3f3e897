#include "window/DocumentSounds.h"

#include <algorithm>

namespace zib::velka
{
// The window's actions with loads that install the sounds brought in.
class DocumentSounds::Installing final : public KitActions
{
public:
    Installing (KitActions& inner, PreparedSounds& sounds, const Install& install) : inner_ (inner), sounds_ (sounds), install_ (install) {}

    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override
    {
        auto* prepared = find (sounds_, file);
        if (prepared == nullptr || prepared->uses <= 0)
        {
            if (refusal != nullptr)
                *refusal = kNotRead;
            return false;
        }
        // Each pad owns its samples: the last pad takes the sound, the others copies.
        if (--prepared->uses > 0)
            return install_ (pad, file, prepared->sound, refusal);
        return install_ (pad, file, std::move (prepared->sound), refusal);
    }

    juce::String sampleRef (const juce::File& file) const override { return inner_.sampleRef (file); }
    juce::File resolveSampleRef (const juce::String& reference) const override { return inner_.resolveSampleRef (reference); }
    void clearPadSample (int pad) override { inner_.clearPadSample (pad); }
    void padMuteSoloApplied (int pad, bool mute, bool solo) override { inner_.padMuteSoloApplied (pad, mute, solo); }
    double tempo() const override { return inner_.tempo(); }
    DelayTempo delayTempo() const override { return inner_.delayTempo(); }
    void setDelayTempo (DelayTempo delay) override { inner_.setDelayTempo (delay); }
    void mixerApplied() override { inner_.mixerApplied(); }
    void kitApplied() override { inner_.kitApplied(); }

private:
    KitActions& inner_;
    PreparedSounds& sounds_;
    const Install& install_;
};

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

DocumentSounds::Prepared* DocumentSounds::find (PreparedSounds& sounds, const juce::File& file)
{
    const auto it = std::find_if (sounds.begin(), sounds.end(), [&file] (const Prepared& p) { return p.file == file; });
    return it != sounds.end() ? &*it : nullptr;
}

bool DocumentSounds::isLoading (int pad) const noexcept
{
    return pad >= 0 && pad < PadSamples::kNumPads && (loadingPads_ & (1u << pad)) != 0;
}

std::vector<PadFile> DocumentSounds::wantedNow() const
{
    if (! pending_ || ! pending_->change.wanted)
        return {};
    return pending_->change.wanted (pending_->kept);
}

bool DocumentSounds::inHand (const std::vector<PadFile>& wanted, const PreparedSounds& sounds) const
{
    return std::all_of (wanted.begin(), wanted.end(), [this, &sounds] (const PadFile& want) {
        const bool prepared = std::any_of (sounds.begin(), sounds.end(), [&want] (const Prepared& p) { return p.file == want.file; });
        return prepared || pads_.padPlaying (engine_, want.file) >= 0;
    });
}

void DocumentSounds::start (Change change)
{
    // The user's offers made before this change for its pads, and the
    // host's own loads there: it replaces them. Offers for other pads land.
    if (change.pads != 0)
    {
        host_.replacingPads (change.pads);
        loads_.forgetPads (change.pads);
    }
    const bool supersedes = change.manyPads && pending_ && (pending_->change.pads & ~change.pads) == 0;
    if (pending_ && ! supersedes)
    {
        const auto wanted = change.wanted ? change.wanted (0) : std::vector<PadFile> {};
        if (inHand (wanted, {}))
        {
            // Some of the loading change's pads: they come out of it, this
            // applies now, and the loading one still lands on the rest.
            pending_->kept |= change.pads;
            pending_->change.pads &= ~change.pads;
            applyChange (std::move (change), 0, wanted, {}, false);
            bringIn();
            return;
        }
        // It needs sounds decoded too, and one change loads at a time (a
        // queue would have to order their pads against each other): the
        // older one is superseded whole.
    }
    drop();
    pending_ = Pending { std::move (change), 0 };
    bringIn();
}

void DocumentSounds::drop()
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
    loadingChanged();
    if (change.finished)
        change.finished (false);
}

void DocumentSounds::withdraw (std::uint32_t pads)
{
    if (! pending_ || pads == 0)
        return;
    pending_->kept |= pads;
    pending_->change.pads &= ~pads;
    bringIn();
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
        if (find (sounds_, want.file) != nullptr || pads_.padPlaying (engine_, want.file) >= 0)
            continue;
        if (std::find (toDecode.begin(), toDecode.end(), want.file) == toDecode.end())
            toDecode.push_back (want.file);
        if (PadSamples::validPad (want.pad))
            waiting |= 1u << want.pad;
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
            sounds_.push_back ({ d.file, std::move (d.sound), 0 });
        // The pads may have changed meanwhile: what else they want now comes in first.
        bringIn();
    });
    loadingChanged();
}

void DocumentSounds::applyNow (const std::vector<PadFile>& wanted)
{
    auto sounds = std::move (sounds_);
    sounds_.clear();
    auto pending = std::move (*pending_);
    pending_.reset();
    const bool wasLoading = loadingPads_ != 0 || decoding_ != 0;
    decodingFiles_.clear();
    loadingPads_ = 0;
    decoding_ = 0;
    applyChange (std::move (pending.change), pending.kept, wanted, std::move (sounds), wasLoading);
}

void DocumentSounds::applyChange (Change change, std::uint32_t kept, const std::vector<PadFile>& wanted, PreparedSounds sounds,
                                  bool wasLoading)
{
    // Copied before anything applies: the change may replace the pads they come from.
    for (const auto& want : wanted)
    {
        auto* prepared = find (sounds, want.file);
        if (prepared == nullptr)
        {
            const int pad = pads_.padPlaying (engine_, want.file);
            sounds.push_back ({ want.file, pads_.soundOf (engine_, pad), 0 });
            prepared = &sounds.back();
        }
        ++prepared->uses;
    }
    {
        const DrumUiHost::Action action (host_);
        Installing installing (actions_, sounds, install_);
        if (change.apply)
            change.apply (installing, kept);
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
