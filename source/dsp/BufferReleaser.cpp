#include "dsp/BufferReleaser.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace zib::dsp
{
namespace
{
using Destroy = void (*) (const void*) noexcept;

// The queue and the thread that empties it. The thread starts with the first
// hand-over and ends as the statics go, at exit or when a host unloads the
// plug-in; from then on nothing more is taken.
class Releaser
{
public:
    // Whether the object was taken: not once the releaser has ended, nor when
    // its thread or its queue needs memory there is not. Takes the lock.
    bool add (const void* object, Destroy destroy) noexcept
    {
        try
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (ended)
                return false;
            if (! thread.joinable())
                thread = std::thread ([this] { run(); });
            pending.push_back ({ object, destroy });
            ++handed;
        }
        catch (...)
        {
            return false;
        }
        wake.notify_all();
        return true;
    }

    void waitForAllHandedSoFar()
    {
        std::unique_lock<std::mutex> hold (lock);
        const std::uint64_t target = handed;
        done.wait (hold, [this, target] { return freed >= target; });
    }

    // Refuses every later hand-over, then frees what was taken before on the
    // thread and ends it. Marked under the lock before the join, so no
    // hand-over lands in a queue nobody empties.
    void end() noexcept
    {
        std::thread worker;
        {
            const std::lock_guard<std::mutex> hold (lock);
            ended = true;
            worker = std::move (thread);
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
        const std::lock_guard<std::mutex> hold (lock);
        std::vector<Pending>().swap (pending); // an unloaded library leaves no memory behind
    }

private:
    struct Pending
    {
        const void* object;
        Destroy destroy;
    };

    void run()
    {
        std::vector<Pending> batch;
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            wake.wait (hold, [this] { return ended || ! pending.empty(); });
            if (pending.empty())
                return; // ended, with nothing left
            batch.swap (pending);
            hold.unlock();
            for (const Pending& p : batch)
                p.destroy (p.object);
            const auto count = batch.size();
            batch.clear();
            hold.lock();
            freed += count;
            done.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<Pending> pending;
    std::uint64_t handed = 0, freed = 0;
    bool ended = false;
    std::thread thread;
};

// Never destroyed, so a buffer let go while the statics go (by another
// thread, or by a static destroyed after the releaser ended) finds it ended
// rather than gone. Built in static storage: a deleter allocates nothing for
// it, and an unloaded library takes it along.
Releaser& releaser() noexcept
{
    alignas (Releaser) static unsigned char storage[sizeof (Releaser)];
    static Releaser* const instance = ::new (storage) Releaser();
    return *instance;
}

// Ends the releaser's thread with the statics of the process or of the
// library, before its code goes.
struct EndWithTheStatics
{
    ~EndWithTheStatics() { releaser().end(); }
} endWithTheStatics;
} // namespace

void BufferReleaser::hand (const void* object, std::size_t bytes, Destroy destroy) noexcept
{
    if (bytes < kLaterFromBytes || ! releaser().add (object, destroy))
        destroy (object);
}

void BufferReleaser::waitUntilReleased()
{
    releaser().waitForAllHandedSoFar();
}
} // namespace zib::dsp
