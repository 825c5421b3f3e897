#pragma once

// A bound on one scope of a test: when the scope runs longer than its time or
// the process's resident memory grows by more than its bytes meanwhile, the
// watchdog prints what was running and ends the test process. A hang or a
// memory flood then fails its test (CTest runs each test as a process of its
// own) instead of stalling the run or the machine. The bounds are generous
// ceilings, not speed goals.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace velka::test
{
// The resident set of this process, in bytes (0 when it cannot be read).
inline long long residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (! (statm >> pages >> resident))
        return 0;
    return resident * static_cast<long long> (::sysconf (_SC_PAGESIZE));
}

// ThreadSanitizer runs the same code many times slower and keeps shadow
// memory beside every byte it touches: the ceilings stretch to match.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerTimeStretch = 20;
inline constexpr int kSanitizerMemoryStretch = 4;
#else
inline constexpr int kSanitizerTimeStretch = 1;
inline constexpr int kSanitizerMemoryStretch = 1;
#endif

class Watchdog
{
public:
    Watchdog (std::string what, std::chrono::milliseconds timeLimit, long long growthLimitBytes)
        : what_ (std::move (what)),
          start_ (residentBytes()),
          thread_ ([this, timeLimit = timeLimit * kSanitizerTimeStretch, growthLimitBytes = growthLimitBytes * kSanitizerMemoryStretch] {
              const auto deadline = std::chrono::steady_clock::now() + timeLimit;
              std::unique_lock<std::mutex> lock (mutex_);
              while (! done_)
              {
                  if (std::chrono::steady_clock::now() > deadline)
                      fail ("still running after " + std::to_string (timeLimit.count()) + " ms");
                  const auto grown = residentBytes() - start_;
                  if (grown > growthLimitBytes)
                      fail ("grew by " + std::to_string (grown / (1024 * 1024)) + " MB");
                  woken_.wait_for (lock, std::chrono::milliseconds (5));
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    [[noreturn]] void fail (const std::string& why) const
    {
        std::fprintf (stderr, "\nWATCHDOG: %s %s\n", what_.c_str(), why.c_str());
        std::fflush (stderr);
        std::_Exit (3);
    }

    const std::string what_;
    const long long start_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::thread thread_;
};
} // namespace velka::test
