#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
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
