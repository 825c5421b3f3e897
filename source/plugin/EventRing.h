#pragma once

// A fixed single-producer, single-consumer ring between the audio thread and
// the window. Each side owns one index: it stores its own with release order
// and reads the other's with acquire order. One slot always stays free, so a
// ring of N slots holds N - 1 entries; a push onto a full ring is dropped.

#include <array>
#include <atomic>
#include <cstddef>

namespace zib::velka
{
template <typename T, std::size_t N>
class EventRing
{
public:
    static_assert (N >= 2, "one slot always stays free");

    // Producer side; false when the ring was full and the entry was dropped.
    bool push (const T& entry) noexcept
    {
        const auto write = write_.load (std::memory_order_relaxed);
        const auto next = (write + 1) % N;
        if (next == read_.load (std::memory_order_acquire))
            return false;
        slots_[write] = entry;
        write_.store (next, std::memory_order_release);
        return true;
    }

    // Consumer side: pops the oldest entry into out; false when empty.
    bool pop (T& out) noexcept
    {
        const auto read = read_.load (std::memory_order_relaxed);
        if (read == write_.load (std::memory_order_acquire))
            return false;
        out = slots_[read];
        read_.store ((read + 1) % N, std::memory_order_release);
        return true;
    }

    // Consumer side: up to capacity entries, oldest first; returns the count.
    int popInto (T* out, int capacity) noexcept
    {
        int count = 0;
        while (out != nullptr && count < capacity && pop (out[count]))
            ++count;
        return count;
    }

    static constexpr std::size_t capacity() noexcept { return N - 1; }

private:
    std::array<T, N> slots_ {};
    alignas (64) std::atomic<std::size_t> write_ { 0 };
    alignas (64) std::atomic<std::size_t> read_ { 0 };
};
} // namespace zib::velka
