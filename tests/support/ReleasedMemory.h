#pragma once

// Where a sound's memory goes back: the thread that lets go of a long one must
// not pay for the free (the buffer releaser's thread does), a short one is
// freed at once, and either is back once the releaser is done. Plain C++ with
// GoogleTest; needs the real-time guard's heap count (skip with
// ZIB_REQUIRE_REALTIME_GUARD first).

#include "dsp/BufferReleaser.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>

namespace zib::test
{
// What the heap holds for every thread of the process: a buffer freed on the
// releaser's thread shows here, where a HeapWatch, which counts this
// thread's frees alone, would go on holding it.
inline long long processHeapInUse()
{
    const auto heap = mallinfo2();
    return static_cast<long long> (heap.uordblks + heap.hblkhd);
}

// makeAndLetGo (frames) makes a sound of that many float frames on this thread
// and lets go of its last reference here; run for a short hit and for a take
// twice the releaser's threshold.
template <typename MakeAndLetGo>
void expectOnlyShortSoundsFreedHere (MakeAndLetGo&& makeAndLetGo)
{
    struct Case
    {
        const char* name;
        int frames;
        bool freedHere;
    };
    const Case cases[] {
        { "a short hit", 4800, true },
        { "a long take", static_cast<int> (zib::dsp::BufferReleaser::kLaterFromBytes / sizeof (float)) * 2, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = static_cast<long long> (c.frames) * static_cast<long long> (sizeof (float));
        const auto heldBefore = processHeapInUse();
        {
            const HeapWatch heap;
            makeAndLetGo (c.frames);
            if (c.freedHere)
                EXPECT_LT (heap.heldBytes(), bytes) << "freed where it was let go";
            else
                EXPECT_GE (heap.heldBytes(), bytes) << "freed on another thread";
        }
        zib::dsp::BufferReleaser::waitUntilReleased();
        EXPECT_LT (processHeapInUse() - heldBefore, bytes) << "freed at all";
    }
}
} // namespace zib::test
