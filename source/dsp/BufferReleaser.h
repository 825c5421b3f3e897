#pragma once

// Lets go of large sample buffers on a thread of its own. Giving a long take's
// memory back to the system (close to a gigabyte for ten minutes at 192 kHz)
// takes tens of milliseconds, which neither the message thread nor a host's
// thread may spend; a small buffer goes at once, where the hand-over would
// cost more than the free. Any thread but the audio thread may release: the
// hand-over locks and may allocate. Releasing never throws, as a shared_ptr's
// deleter must not: a buffer the releaser cannot take (memory is short, its
// thread cannot start, or it has ended with the process or the library) is
// freed where it is let go.

#include <cstddef>

namespace zib::dsp
{
class BufferReleaser
{
public:
    // From this size on a buffer is freed on the releaser's thread: about a
    // millisecond's worth of giving memory back.
    static constexpr std::size_t kLaterFromBytes = std::size_t { 8 } << 20;

    // Deletes `object`, which holds `bytes` of buffers: now when that is less
    // than kLaterFromBytes (or the releaser cannot take it), else soon on the
    // releaser's thread. Null does nothing.
    template <typename T>
    static void release (const T* object, std::size_t bytes) noexcept
    {
        if (object != nullptr)
            hand (object, bytes, [] (const void* held) noexcept { delete static_cast<const T*> (held); });
    }

    // Returns once everything handed over before the call is freed: for
    // callers that measure memory, and tests.
    static void waitUntilReleased();

private:
    using Destroy = void (*) (const void*) noexcept;
    static void hand (const void* object, std::size_t bytes, Destroy destroy) noexcept;
};
} // namespace zib::dsp
