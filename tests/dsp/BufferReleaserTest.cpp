// The releaser frees a large buffer on its own thread and a small one where it
// is let go. A probe records the thread its destructor runs on.

#include "dsp/BufferReleaser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

using zib::dsp::BufferReleaser;

namespace
{
struct Probe
{
    std::thread::id* freedOn;
    std::atomic<int>* freed;

    ~Probe()
    {
        *freedOn = std::this_thread::get_id();
        freed->fetch_add (1);
    }
};

TEST (BufferReleaser, FreesLargeBuffersOnItsOwnThreadAndSmallOnesAtOnce)
{
    struct Case
    {
        const char* name;
        std::size_t bytes;
        bool freedWhereLetGo;
    };
    const Case cases[] {
        { "a short hit", 64 * 1024, true },
        { "just under the threshold", BufferReleaser::kLaterFromBytes - 1, true },
        { "at the threshold", BufferReleaser::kLaterFromBytes, false },
        { "ten minutes at 192 kHz", std::size_t { 115'200'000 } * sizeof (float), false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::thread::id freedOn;
        std::atomic<int> freed { 0 };
        BufferReleaser::release (new Probe { &freedOn, &freed }, c.bytes);
        if (c.freedWhereLetGo)
        {
            EXPECT_EQ (freed.load(), 1) << "freed before release returned";
            EXPECT_EQ (freedOn, std::this_thread::get_id());
        }
        else
        {
            BufferReleaser::waitUntilReleased();
            EXPECT_EQ (freed.load(), 1);
            EXPECT_NE (freedOn, std::this_thread::get_id());
        }
    }
}

TEST (BufferReleaser, NullIsNothingToFree)
{
    BufferReleaser::release (static_cast<const Probe*> (nullptr), BufferReleaser::kLaterFromBytes);
    BufferReleaser::waitUntilReleased();
}

TEST (BufferReleaser, FreesEveryBufferHandedFromSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::atomic<int> freed { 0 };
    std::vector<std::thread::id> freedOn (kThreads * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < kEach; ++i)
                BufferReleaser::release (new Probe { &freedOn[static_cast<std::size_t> (t * kEach + i)], &freed },
                                         BufferReleaser::kLaterFromBytes);
        });
    for (auto& t : threads)
        t.join();
    BufferReleaser::waitUntilReleased();
    EXPECT_EQ (freed.load(), kThreads * kEach);
}
} // namespace
