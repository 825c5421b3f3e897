#pragma once

// The parsed contents of kit files, each kept with the size and modification
// time its file had when it was read. Asking again costs a stat of the file,
// not a read: the file is read again only when its size or time changed, so
// an undo step that asks about every listed kit reads none. Message thread only.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>

namespace zib::velka
{
class KitFileCache
{
public:
    // Reads and parses one file; void when it cannot be read or parsed.
    using Reader = std::function<juce::var (const juce::File& file)>;

    explicit KitFileCache (Reader read);

    // Keeps these files and no others, reading those not read before or
    // changed since.
    void keepOnly (const juce::Array<juce::File>& files);
    // The file's contents, read again first when it changed on disk; void for
    // a file that is gone (nothing is read then).
    const juce::var& contents (const juce::File& file);

private:
    // What a stat tells of a file without opening it.
    struct Stamp
    {
        bool exists = false;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;

        bool operator== (const Stamp&) const = default;
    };

    struct Entry
    {
        Stamp stamp;
        juce::var kit;
    };

    static Stamp stampOf (const juce::File& file);

    Reader read;
    std::map<juce::File, Entry> entries;
};
} // namespace zib::velka
