#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

using zib::test::countRealtimeViolations;

namespace
{
// Keeps the optimiser from eliding the allocations under test.
void* volatile sink = nullptr;
}

TEST (RealtimeGuard, CatchesEveryKindOfAllocation)
{
    ZIB_REQUIRE_REALTIME_GUARD();

    struct Case
    {
        const char* what;
        void (*allocate)();
    };
    const Case cases[] = {
        { "operator new", [] { auto p = std::make_unique<int> (7); sink = p.get(); } },
        { "vector growth", [] { std::vector<float> v; v.push_back (1.0f); sink = v.data(); } },
        { "malloc", [] { void* p = std::malloc (64); sink = p; std::free (p); } },
        { "calloc", [] { void* p = std::calloc (4, 16); sink = p; std::free (p); } },
        { "aligned new", [] { struct alignas (64) Big { char c[64]; }; auto p = std::make_unique<Big>(); sink = p.get(); } },
    };
    for (const auto& c : cases)
        EXPECT_GE (countRealtimeViolations (c.allocate).allocations, 1u) << c.what;
}

TEST (RealtimeGuard, CatchesAMutexLock)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    std::mutex mutex;
    const auto counts = countRealtimeViolations ([&] { std::lock_guard<std::mutex> lock (mutex); });
    EXPECT_EQ (counts.locks, 1u);
    EXPECT_EQ (counts.allocations, 0u);
}

TEST (RealtimeGuard, CleanCodeCountsNothing)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    float buffer[256] {};
    const auto counts = countRealtimeViolations ([&] {
        for (int i = 0; i < 256; ++i)
            buffer[i] = static_cast<float> (i) * 0.5f;
    });
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
}

TEST (RealtimeGuard, OnlyCountsTheScopedThread)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    std::atomic<int> stage { 0 };
    std::thread other ([&] {
        while (stage.load (std::memory_order_acquire) != 1) {}
        std::vector<int> v (1000, 1);
        std::mutex m;
        std::lock_guard<std::mutex> lock (m);
        sink = v.data();
        stage.store (2, std::memory_order_release);
    });

    zib::test::RealtimeCounts counts;
    {
        zib::test::RealtimeScope scope;
        stage.store (1, std::memory_order_release);
        while (stage.load (std::memory_order_acquire) != 2) {}
        counts = scope.counts();
    }
    other.join();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
}

// The test-only switch that makes memory run out: on this thread, above the
// limit, malloc gives null and operator new throws; below it, and on other
// threads, allocations go through, and all of them again once it closes.
TEST (RealtimeGuard, FailsAllocationsAboveTheLimitOnTheScopedThreadOnly)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    constexpr std::size_t kLimit = 1 << 20;
    {
        const zib::test::FailAllocationsAbove noMemory (kLimit);
        void* refused = std::malloc (2 * kLimit);
        EXPECT_EQ (refused, nullptr);
        std::free (refused);
        EXPECT_THROW (std::vector<char> (2 * kLimit), std::bad_alloc);
        std::vector<char> small (kLimit);
        sink = small.data();
        bool otherAllocated = false;
        std::thread other ([&] {
            std::vector<char> big (2 * kLimit);
            sink = big.data();
            otherAllocated = true;
        });
        other.join();
        EXPECT_TRUE (otherAllocated);
    }
    std::vector<char> big (2 * kLimit);
    sink = big.data();
}

// The switch that makes memory run out part way through: the nth C++
// allocation throws, and with everyLater every one after it, until it
// closes; malloc, which JUCE's containers use unchecked, is left alone.
TEST (RealtimeGuard, FailsTheNthAllocationAndWithEveryLaterTheRest)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    for (const bool everyLater : { false, true })
    {
        SCOPED_TRACE (everyLater ? "every later" : "the nth alone");
        const zib::test::FailAllocation shortOfMemory (2, everyLater);
        auto first = std::make_unique<char[]> (16);
        EXPECT_FALSE (shortOfMemory.fired());
        EXPECT_THROW (std::make_unique<char[]> (16), std::bad_alloc);
        EXPECT_TRUE (shortOfMemory.fired());
        if (everyLater)
            EXPECT_THROW (std::vector<char> (16), std::bad_alloc);
        else
            EXPECT_NO_THROW (std::vector<char> (16));
        void* unchecked = std::malloc (16);
        EXPECT_NE (unchecked, nullptr);
        std::free (unchecked);
    }
    std::vector<char> after (64);
    sink = after.data();
}

// What the heap held for this thread: freed blocks no longer count, so the
// peak of two 3 MB blocks in turn is one of them, and of both at once both.
TEST (RealtimeGuard, HeapWatchSeesThePeakThisThreadHeld)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    constexpr std::size_t kBlock = 3 << 20;
    struct Seen
    {
        long long peak;
        std::size_t largest;
        unsigned long long allocated;
    };
    const auto seenOf = [] (auto&& allocate) {
        const zib::test::HeapWatch heap;
        allocate();
        return Seen { heap.peakBytes(), heap.largestBytes(), heap.allocatedBytes() };
    };
    const auto inTurn = seenOf ([] {
        for (int i = 0; i < 2; ++i)
        {
            std::vector<char> block (kBlock);
            sink = block.data();
        }
    });
    EXPECT_GE (inTurn.peak, static_cast<long long> (kBlock));
    EXPECT_LT (inTurn.peak, static_cast<long long> (2 * kBlock));
    EXPECT_EQ (inTurn.largest, kBlock);
    EXPECT_EQ (inTurn.allocated, 2 * kBlock) << "every allocation counts, freed or not";
    const auto together = seenOf ([] {
        std::vector<char> first (kBlock), second (kBlock);
        sink = first.data();
        sink = second.data();
    });
    EXPECT_GE (together.peak, static_cast<long long> (2 * kBlock));
    EXPECT_EQ (together.allocated, 2 * kBlock);
}
