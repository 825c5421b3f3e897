/*
 * Answers requests for parsed kits from a map keyed by file, comparing a fresh stamp with the
 * stored one to decide whether to call the reader; pruning the map goes through the same check.
 */
#include "window/KitFileCache.h"

#include <sys/stat.h>

namespace zib::velka
{
KitFileCache::KitFileCache (Reader r) : read (std::move (r)) {}

void KitFileCache::keepOnly (const juce::Array<juce::File>& files)
{
    std::map<juce::File, Entry> kept;
    for (const auto& file : files)
    {
        contents (file);
        kept.insert (entries.extract (file));
    }
    entries = std::move (kept);
}

// The reference points into the map, so it holds only until keepOnly drops the entry.
const juce::var& KitFileCache::contents (const juce::File& file)
{
    // Taken before the read, so a change made during the read shows up as a different stamp on the
    // next call.
    const auto stamp = stampOf (file);
    auto [entry, added] = entries.try_emplace (file);
    if (added || entry->second.stamp != stamp)
        entry->second = { stamp, stamp.exists ? read (file) : juce::var() };
    return entry->second.kit;
}

KitFileCache::Stamp KitFileCache::stampOf (const juce::File& file)
{
    // One stat: size and the nanosecond time together, symbolic links followed
    // as the listing follows them.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
    return { true, static_cast<std::int64_t> (info.st_size),
             static_cast<std::int64_t> (info.st_mtim.tv_sec) * kNanosecondsPerSecond + info.st_mtim.tv_nsec };
}
} // namespace zib::velka
