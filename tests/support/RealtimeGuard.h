#pragma once

// Proves the real-time rules instead of trusting them: while a RealtimeScope is
// open on a thread, every heap allocation (malloc family, operator new) and
// every pthread mutex lock made *on that thread* is counted.
//
// The counting works by interposing the allocator and pthread_mutex_lock in the
// test executable, so it also sees what a dlopen'ed plug-in does on the thread
// that runs its audio callback. Sanitizer builds bring their own interceptors;
// there the guard is compiled out and available() returns false.

#include <cstddef>

namespace zib::test
{
struct RealtimeCounts
{
    std::size_t allocations = 0;
    std::size_t locks = 0;
};

class RealtimeScope
{
public:
    RealtimeScope();
    ~RealtimeScope();

    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;

    // What this thread did since the scope opened.
    RealtimeCounts counts() const;

    // False when the interposition is not compiled in (sanitizer builds).
    static bool available();

private:
    RealtimeCounts start_;
    bool outerWasOpen_ = false;
};

// Test-only, for what a decoder does when memory runs out: while one is open
// on a thread, every allocation of more than `bytes` made on that thread
// fails (malloc returns null, operator new throws std::bad_alloc). Compiled
// out with the rest of the guard (see RealtimeScope::available).
class FailAllocationsAbove
{
public:
    explicit FailAllocationsAbove (std::size_t bytes);
    ~FailAllocationsAbove();

    FailAllocationsAbove (const FailAllocationsAbove&) = delete;
    FailAllocationsAbove& operator= (const FailAllocationsAbove&) = delete;

private:
    std::size_t outerLimit_;
};

// Test-only, for a path that runs out of memory part way through: the
// nth operator new on this thread after this opens throws std::bad_alloc
// (1: the first), and with everyLater every one after it too, as when
// memory stays short. Only C++ allocations fail: JUCE's containers take
// their memory with malloc and do not check it, so a null there would end
// any program, this one's tests included. Compiled out with the rest of
// the guard.
class FailAllocation
{
public:
    FailAllocation (std::size_t nth, bool everyLater);
    ~FailAllocation();

    // Whether the nth allocation came.
    bool fired() const;

    FailAllocation (const FailAllocation&) = delete;
    FailAllocation& operator= (const FailAllocation&) = delete;

private:
    std::size_t outerLimit_;
};

// What the heap held for this thread while the watch is open, to show that a
// decode keeps no more than it may: the most it held above where it stood
// when the watch opened (allocated less freed on this thread), what it holds
// now by the same count (a buffer another thread freed still counts), the
// largest single allocation, and all it allocated (freed or not), to show
// that a step does no work that grows with its sounds' length. One watch at
// a time per thread.
class HeapWatch
{
public:
    HeapWatch();
    ~HeapWatch();

    HeapWatch (const HeapWatch&) = delete;
    HeapWatch& operator= (const HeapWatch&) = delete;

    long long peakBytes() const;
    long long heldBytes() const;
    std::size_t largestBytes() const;
    unsigned long long allocatedBytes() const;
};

// Runs fn with a scope open and returns what it counted.
template <typename Fn>
RealtimeCounts countRealtimeViolations (Fn&& fn)
{
    RealtimeScope scope;
    fn();
    return scope.counts();
}
} // namespace zib::test

// Skips the current GoogleTest when the build cannot count (sanitizers).
#define ZIB_REQUIRE_REALTIME_GUARD()                                                  \
    do                                                                                \
    {                                                                                 \
        if (! ::zib::test::RealtimeScope::available())                                \
            GTEST_SKIP() << "allocation/lock counting is compiled out in this build"; \
    } while (false)
