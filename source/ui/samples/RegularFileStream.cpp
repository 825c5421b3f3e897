/*
 * Opens a file, keeps its descriptor and the size it had at that moment, and serves bytes from
 * both. Reads end in readAt, which takes an explicit offset and leaves the stream's position
 * alone. read supplies that position, then overwrites the hidden ids in the caller's buffer;
 * readAll goes straight to readAt and so returns the bytes as stored.
 */
#include "ui/samples/RegularFileStream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zib::ui
{
namespace
{
constexpr char kHiddenId[4] = { 'J', 'U', 'N', 'K' };
} // namespace

std::unique_ptr<RegularFileStream> RegularFileStream::open (const juce::File& file)
{
    if (file == juce::File())
        return nullptr;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return nullptr;
    }
    // From here the object owns the descriptor and its destructor closes it.
    return std::unique_ptr<RegularFileStream> (new RegularFileStream (fd, static_cast<juce::int64> (info.st_size)));
}

RegularFileStream::~RegularFileStream() { ::close (fd_); }

std::optional<juce::MemoryBlock> RegularFileStream::readAll (const juce::File& file, juce::int64 maxBytes)
{
    const auto stream = open (file);
    if (stream == nullptr || stream->size_ > maxBytes)
        return std::nullopt;
    juce::MemoryBlock bytes (static_cast<std::size_t> (stream->size_));
    // Shrinks the block to what arrived, so a file cut short after opening leaves no unread bytes
    // at the end.
    bytes.setSize (stream->readAt (0, bytes.getData(), bytes.getSize()));
    return bytes;
}

void RegularFileStream::hideChunkIds (std::vector<std::uint64_t> offsets) { hidden_ = std::move (offsets); }

std::size_t RegularFileStream::readAt (std::uint64_t offset, void* into, std::size_t size) const
{
    const auto end = static_cast<std::uint64_t> (size_);
    if (offset >= end)
        return 0;
    size = static_cast<std::size_t> (std::min<std::uint64_t> (size, end - offset));
    std::size_t done = 0;
    while (done < size)
    {
        const auto got = ::pread (fd_, static_cast<char*> (into) + done, size - done, static_cast<off_t> (offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file now ends sooner than size_ says; then, as on an error, the caller
        // gets the bytes read so far.
        if (got <= 0)
            break;
        done += static_cast<std::size_t> (got);
    }
    return done;
}

bool RegularFileStream::setPosition (juce::int64 position)
{
    // Past the end is allowed, as for a file stream: reads there give nothing.
    position_ = std::max<juce::int64> (position, 0);
    return true;
}

int RegularFileStream::read (void* destination, int bytes)
{
    if (bytes <= 0)
        return 0;
    const auto start = static_cast<std::uint64_t> (position_);
    const auto got = readAt (start, destination, static_cast<std::size_t> (bytes));
    hide (static_cast<char*> (destination), start, got);
    position_ += static_cast<juce::int64> (got);
    return static_cast<int> (got);
}

void RegularFileStream::hide (char* bytes, std::uint64_t start, std::size_t count) const
{
    const auto end = start + count;
    // An id that starts up to three bytes earlier still reaches into this read: for a start of 10
    // the search begins at 7, and an id at 7 puts its K in bytes[0]. Below 3 the unsigned
    // subtraction would wrap.
    auto it = std::lower_bound (hidden_.begin(), hidden_.end(), start >= 3 ? start - 3 : 0);
    for (; it != hidden_.end() && *it < end; ++it)
        for (std::uint64_t k = 0; k < sizeof (kHiddenId); ++k)
            if (*it + k >= start && *it + k < end)
                bytes[*it + k - start] = kHiddenId[k];
}
} // namespace zib::ui
