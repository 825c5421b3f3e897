#pragma once

// An input stream over a regular file only, also through links: the file is
// opened without blocking (a FIFO can never hold the open up, even one
// swapped in after a check) and its type is checked on the open descriptor,
// so a FIFO, device or directory is never read. Reads stop at the size the
// file had when it was opened. For the sample reader, the ids of chunks a
// WAV reader need not see can be made to read as "JUNK", which every reader
// skips. One thread at a time.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zib::ui
{
class RegularFileStream final : public juce::InputStream
{
public:
    // Null when the file cannot be opened or is not a regular file.
    static std::unique_ptr<RegularFileStream> open (const juce::File& file);
    ~RegularFileStream() override;

    // The whole file, or nothing when it is not a regular file or holds more
    // than maxBytes (checked before anything is read).
    static std::optional<juce::MemoryBlock> readAll (const juce::File& file, juce::int64 maxBytes);

    // The four bytes at each offset (ascending) read as "JUNK" from now on.
    void hideChunkIds (std::vector<std::uint64_t> offsets);

    // Up to size bytes at the offset, whatever the stream's position; the
    // hidden ids are not applied. Returns how many were read.
    std::size_t readAt (std::uint64_t offset, void* into, std::size_t size) const;

    juce::int64 getTotalLength() override { return size_; }
    bool isExhausted() override { return position_ >= size_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition (juce::int64 position) override;
    int read (void* destination, int bytes) override;

private:
    RegularFileStream (int fd, juce::int64 size) : fd_ (fd), size_ (size) {}
    void hide (char* bytes, std::uint64_t start, std::size_t count) const;

    const int fd_;
    const juce::int64 size_;
    juce::int64 position_ = 0;
    std::vector<std::uint64_t> hidden_;
};
} // namespace zib::ui
