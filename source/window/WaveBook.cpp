#include "window/WaveBook.h"

namespace zib::velka
{
WaveBook& WaveBook::ofProcess()
{
    static WaveBook book;
    return book;
}

WaveBook::Wave WaveBook::liveWave (const Entry& entry) { return entry.frames.expired() ? nullptr : entry.wave.lock(); }

WaveBook::Wave WaveBook::remember (const SharedFrames& frames, Wave wave)
{
    if (frames == nullptr || wave == nullptr)
        return wave;
    const std::scoped_lock lock (mutex_);
    if (const auto at = entries_.find (frames.get()); at != entries_.end())
    {
        if (auto held = liveWave (at->second))
            return held;
        at->second = { frames, wave };
        return wave;
    }
    // Only new frames add an entry: the ones gone by then go first, so the
    // book holds about as many entries as there are sounds alive.
    // (Looked at, not locked: a wave is never let go of under the lock.)
    std::erase_if (entries_, [] (const auto& entry) { return entry.second.frames.expired() || entry.second.wave.expired(); });
    entries_.emplace (frames.get(), Entry { frames, wave });
    return wave;
}

WaveBook::Wave WaveBook::find (const SharedFrames& frames) const
{
    if (frames == nullptr)
        return nullptr;
    const std::scoped_lock lock (mutex_);
    const auto at = entries_.find (frames.get());
    return at != entries_.end() ? liveWave (at->second) : nullptr;
}

std::size_t WaveBook::size() const
{
    const std::scoped_lock lock (mutex_);
    return entries_.size();
}
} // namespace zib::velka
