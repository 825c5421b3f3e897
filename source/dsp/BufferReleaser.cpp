#include "dsp/BufferReleaser.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zib::dsp
{
namespace
{
// Set once the releaser's thread has ended at exit (or a library unload):
// a buffer let go by a static destroyed later is freed where it is let go.
// Constant-initialised, so it outlives every object that could read it.
std::atomic<bool> releaserEnded { false };

class Releaser
{
public:
    Releaser() : thread ([this] { run(); }) {}

    ~Releaser()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
        releaserEnded.store (true, std::memory_order_release);
    }

    void add (const void* object, void (*destroy) (const void*))
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            pending.push_back ({ object, destroy });
            ++handed;
        }
        wake.notify_all();
    }

    void waitForAllHandedSoFar()
    {
        std::unique_lock<std::mutex> hold (lock);
        const std::uint64_t target = handed;
        done.wait (hold, [this, target] { return freed >= target; });
    }

private:
    struct Pending
    {
        const void* object;
        void (*destroy) (const void*);
    };

    void run()
    {
        std::vector<Pending> batch;
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            wake.wait (hold, [this] { return stopping || ! pending.empty(); });
            if (pending.empty())
                return; // stopping, with nothing left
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
    bool stopping = false;
    std::thread thread; // last: it starts once the rest is ready
};

Releaser& releaser()
{
    static Releaser instance;
    return instance;
}
} // namespace

void BufferReleaser::hand (const void* object, std::size_t bytes, Destroy destroy)
{
    if (bytes < kLaterFromBytes || releaserEnded.load (std::memory_order_acquire))
        destroy (object);
    else
        releaser().add (object, destroy);
}

void BufferReleaser::waitUntilReleased()
{
    if (! releaserEnded.load (std::memory_order_acquire))
        releaser().waitForAllHandedSoFar();
}
} // namespace zib::dsp
