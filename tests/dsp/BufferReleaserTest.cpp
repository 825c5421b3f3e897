// The releaser frees a large buffer on its own thread and a small one where it
// is let go; one it cannot take (short of memory, or once it has ended with
// the process) where it is let go too. A probe records the thread its
// destructor runs on.

#include "dsp/BufferReleaser.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using zib::dsp::BufferReleaser;

namespace
{
constexpr std::size_t kLong = BufferReleaser::kLaterFromBytes * 2;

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

// Each case below runs in a child process of its own, started afresh, so the
// releaser there has not run yet (and ends with that process).
class BufferReleaserChild : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};

// Lets go of one long buffer through a shared_ptr's deleter, as pads let go
// of their frames, while every C++ allocation on this thread fails; ends
// the child with 0 when it was freed before the deleter returned, here.
void letGoShortOfMemory (int handedBefore)
{
    std::thread::id freedOn;
    std::atomic<int> freed { 0 };
    if (handedBefore > 0)
    {
        for (int i = 0; i < handedBefore; ++i)
            BufferReleaser::release (new Probe { &freedOn, &freed }, kLong);
        BufferReleaser::waitUntilReleased();
        freed.store (0);
    }

    std::shared_ptr<const Probe> frames (new Probe { &freedOn, &freed },
                                         [] (const Probe* held) { BufferReleaser::release (held, kLong); });
    {
        const zib::test::FailAllocation shortOfMemory (1, true);
        frames.reset();
    }
    const bool here = freed.load() == 1 && freedOn == std::this_thread::get_id();
    std::fprintf (stderr, here ? "freed where it was let go\n" : "not freed before the deleter returned\n");
    std::exit (here ? 0 : 1);
}

TEST_F (BufferReleaserChild, AHandOverThatCannotBeMadeFreesTheBufferWhereItIsLetGo)
{
    // Running short of memory is survivable everywhere else: a deleter that
    // throws would end the host.
    ZIB_REQUIRE_REALTIME_GUARD();
    struct Case
    {
        const char* name;
        int handedBefore;
    };
    const Case cases[] {
        { "its thread cannot start", 0 },
        { "its queue cannot grow", 1 }, // its thread runs, its queue has no room yet
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EXIT (letGoShortOfMemory (c.handedBefore), ::testing::ExitedWithCode (0), "freed where it was let go");
    }
}

// What the child below counts; constant-initialised, so they outlive every
// static destructor that could read them.
std::atomic<bool> endingChild { false };
std::atomic<bool> stopLettingGo { false };
std::atomic<bool> stoppedLettingGo { false };
std::atomic<long> handedCount { 0 };
std::atomic<long> freedCount { 0 };

struct Counted
{
    ~Counted() { freedCount.fetch_add (1); }
};

// Runs after every static destructor of the program, the releaser's end
// among them: stops the thread that lets go, then checks that every buffer
// it let go was freed once, and that one let go now is freed at once.
__attribute__ ((destructor)) void checkBuffersLetGoAtTheEnd()
{
    if (! endingChild.load())
        return;
    stopLettingGo.store (true);
    while (! stoppedLettingGo.load())
        std::this_thread::yield();
    BufferReleaser::waitUntilReleased();
    const long before = freedCount.load();
    BufferReleaser::release (new Counted, kLong);
    const bool atOnce = freedCount.load() == before + 1;
    const bool once = freedCount.load() == handedCount.load() + 1;
    std::fprintf (stderr, "%s\n", atOnce && once ? "every buffer freed once" : "a buffer was lost or freed twice");
    if (! (atOnce && once))
        std::_Exit (1);
}

void letGoWhileTheProcessEnds()
{
    endingChild.store (true);
    std::thread ([] {
        while (! stopLettingGo.load())
        {
            BufferReleaser::release (new Counted, kLong);
            handedCount.fetch_add (1);
        }
        stoppedLettingGo.store (true);
    }).detach();
    while (handedCount.load() < 1000)
        std::this_thread::yield();
    std::exit (0);
}

TEST_F (BufferReleaserChild, BuffersLetGoWhileTheProcessEndsAreFreedOnce)
{
    // The releaser ends with the process (or with the library, when a host
    // unloads the plug-in) while another thread still lets go of long
    // takes: none may reach an ended releaser. ThreadSanitizer and
    // AddressSanitizer tell a touch of a destroyed one.
    EXPECT_EXIT (letGoWhileTheProcessEnds(), ::testing::ExitedWithCode (0), "every buffer freed once");
}
} // namespace
