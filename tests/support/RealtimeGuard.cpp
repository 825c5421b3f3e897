/*
 * Replaces the C allocation functions, C++ new and delete, and pthread_mutex_lock with versions
 * that consult per-thread state before forwarding to glibc, so a test can count, measure or refuse
 * what one thread does. The classes only set, read and restore that state; the replacements act on
 * it through the small helpers at the top. operator new goes through malloc or aligned_alloc, so
 * it meets its own nth-failure check first and then the size limit. Because the state is
 * thread_local, a scope or watch has to be opened, read and closed on the thread it is about.
 */
#include "RealtimeGuard.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

// Sanitizers intercept malloc and pthread themselves; interposing on top of
// them would break their bookkeeping, so the guard stands down there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZIB_RT_GUARD_ENABLED 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // Clang reports its sanitizers through __has_feature, where GCC defines the macros tested above.
  #define ZIB_RT_GUARD_ENABLED 0
 #endif
#endif
#ifndef ZIB_RT_GUARD_ENABLED
 #define ZIB_RT_GUARD_ENABLED 1
#endif

namespace
{
// initial-exec TLS: touching it never allocates, even from inside malloc.
thread_local bool scopeOpen __attribute__ ((tls_model ("initial-exec"))) = false;
thread_local std::size_t allocationCount __attribute__ ((tls_model ("initial-exec"))) = 0;
thread_local std::size_t lockCount __attribute__ ((tls_model ("initial-exec"))) = 0;

inline void noteAllocation() noexcept
{
    if (scopeOpen)
        ++allocationCount;
}

inline void noteLock() noexcept
{
    if (scopeOpen)
        ++lockCount;
}

thread_local std::size_t failAbove __attribute__ ((tls_model ("initial-exec"))) = SIZE_MAX;
thread_local bool heapWatchOpen __attribute__ ((tls_model ("initial-exec"))) = false;
thread_local long long heapHeld __attribute__ ((tls_model ("initial-exec"))) = 0;
thread_local long long heapPeak __attribute__ ((tls_model ("initial-exec"))) = 0;
thread_local std::size_t heapLargest __attribute__ ((tls_model ("initial-exec"))) = 0;
thread_local unsigned long long heapAllocated __attribute__ ((tls_model ("initial-exec"))) = 0;

thread_local std::size_t failCountdown __attribute__ ((tls_model ("initial-exec"))) = 0; // 0: off
thread_local bool failEveryLater __attribute__ ((tls_model ("initial-exec"))) = false;
thread_local bool failFired __attribute__ ((tls_model ("initial-exec"))) = false;

// A request of exactly the limit still passes, and the default of SIZE_MAX refuses nothing.
inline bool refused (std::size_t size) noexcept { return size > failAbove; }

// The nth operator new, and with failEveryLater the ones after it.
inline bool newRefused() noexcept
{
    if (failFired && failEveryLater)
        return true;
    // With a countdown of 3, the first two calls leave 2 and 1 and the third reaches 0 and fails.
    // At 0 the countdown is off, so later calls succeed unless failEveryLater is set; an nth of 0
    // never fires.
    if (failCountdown != 0 && --failCountdown == 0)
    {
        failFired = true;
        return true;
    }
    return false;
}

// What a block costs is what the allocator gave, which is never less than
// what was asked for.
inline void noteHeld (void* block, std::size_t asked) noexcept
{
    if (! heapWatchOpen || block == nullptr)
        return;
    heapHeld += static_cast<long long> (malloc_usable_size (block));
    // Held bytes use the usable size, the same measure noteFreed takes off, so a block's
    // allocation and free cancel out. The largest and total figures use the size asked for: on
    // 64-bit glibc, malloc (100) may add 104 to the held bytes but 100 to the total.
    heapPeak = heapHeld > heapPeak ? heapHeld : heapPeak;
    heapLargest = asked > heapLargest ? asked : heapLargest;
    heapAllocated += asked;
}

// Blocks allocated before the watch opened are subtracted too, so the held count can go below
// zero; the peak starts at 0 and only rises.
inline void noteFreed (void* block) noexcept
{
    if (heapWatchOpen && block != nullptr)
        heapHeld -= static_cast<long long> (malloc_usable_size (block));
}
} // namespace

namespace zib::test
{
// The counters are never reset. Each scope remembers where they stood and subtracts, so with 5
// allocations at opening and 7 now it reports 2, and an outer scope also sees what happened inside
// an inner one.
RealtimeScope::RealtimeScope()
    : start_ { allocationCount, lockCount }, outerWasOpen_ (scopeOpen)
{
    scopeOpen = true;
}

RealtimeScope::~RealtimeScope()
{
    // Closing an inner scope leaves counting on if an outer one is still open.
    scopeOpen = outerWasOpen_;
}

RealtimeCounts RealtimeScope::counts() const
{
    return { allocationCount - start_.allocations, lockCount - start_.locks };
}

bool RealtimeScope::available()
{
    return ZIB_RT_GUARD_ENABLED != 0;
}

FailAllocationsAbove::FailAllocationsAbove (std::size_t bytes) : outerLimit_ (failAbove)
{
    // Nesting can only tighten the limit: inside an outer 1000, an inner 4000 stays at 1000 and an
    // inner 200 gives 200 until it closes.
    failAbove = bytes < failAbove ? bytes : failAbove;
}

FailAllocationsAbove::~FailAllocationsAbove()
{
    failAbove = outerLimit_;
}

FailAllocation::FailAllocation (std::size_t nth, bool everyLater) : outerLimit_ (failAbove)
{
    failEveryLater = everyLater;
    failFired = false;
    failCountdown = nth;
}

FailAllocation::~FailAllocation()
{
    failCountdown = 0;
    failFired = false;
    failEveryLater = false;
    failAbove = outerLimit_;
}

bool FailAllocation::fired() const
{
    return failFired;
}

HeapWatch::HeapWatch()
{
    heapHeld = heapPeak = 0;
    heapLargest = 0;
    heapAllocated = 0;
    heapWatchOpen = true;
}

HeapWatch::~HeapWatch()
{
    heapWatchOpen = false;
}

long long HeapWatch::peakBytes() const
{
    return heapPeak;
}

long long HeapWatch::heldBytes() const
{
    return heapHeld;
}

std::size_t HeapWatch::largestBytes() const
{
    return heapLargest;
}

unsigned long long HeapWatch::allocatedBytes() const
{
    return heapAllocated;
}
} // namespace zib::test

#if ZIB_RT_GUARD_ENABLED

// glibc's own entry points, which the interposed functions forward to.
extern "C"
{
// Calling malloc or free by their usual names from the replacements would come straight back into
// them.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

extern "C"
{
__attribute__ ((visibility ("default"))) void* malloc (std::size_t size)
{
    // Counted before the limit is checked, so a refused request still shows up as an allocation.
    noteAllocation();
    if (refused (size))
        return nullptr;
    void* block = __libc_malloc (size);
    noteHeld (block, size);
    return block;
}

__attribute__ ((visibility ("default"))) void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    // Without this check count * size could wrap to a small number, slip under the limit and be
    // recorded wrongly. The test on size avoids dividing by zero.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    if (refused (count * size))
        return nullptr;
    void* block = __libc_calloc (count, size);
    noteHeld (block, count * size);
    return block;
}

__attribute__ ((visibility ("default"))) void* realloc (void* block, std::size_t size)
{
    noteAllocation();
    if (refused (size))
        return nullptr; // the block stays as it was, as when memory runs out
    // The old size has to be read now, since the block may be gone after the call.
    const auto before = heapWatchOpen && block != nullptr ? malloc_usable_size (block) : 0;
    void* moved = __libc_realloc (block, size);
    // A failed realloc leaves the old block alive, so its bytes stay counted. With size 0 glibc
    // frees the block and returns null, so the old bytes come off and noteHeld ignores the null.
    if (moved != nullptr || size == 0)
    {
        if (heapWatchOpen)
            heapHeld -= static_cast<long long> (before);
        noteHeld (moved, size);
    }
    return moved;
}

__attribute__ ((visibility ("default"))) void free (void* block)
{
    // Must come before the free, because the usable size is read from the live block.
    noteFreed (block);
    __libc_free (block);
}

__attribute__ ((visibility ("default"))) void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (refused (size))
        return nullptr;
    void* block = __libc_memalign (alignment, size);
    noteHeld (block, size);
    return block;
}

__attribute__ ((visibility ("default"))) void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    // Goes through memalign above, which does the counting, so the request is counted once.
    return memalign (alignment, size);
}

__attribute__ ((visibility ("default"))) int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // A power of two shares no bits with itself minus one: 32 & 31 is 0, while 24 & 23 is 16 and
    // is turned away. Errors come back as the return value and leave *out untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    if (refused (size))
        return 12; // ENOMEM
    void* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return 12; // ENOMEM
    noteHeld (block, size);
    *out = block;
    return 0;
}

}

// C++ allocations, so that one of them can be made to fail (FailAllocation).
namespace
{
void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    // Asked once per operator new, outside the loop, so retries after a new-handler don't use up
    // the countdown.
    if (newRefused())
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    for (;;)
    {
        // Sizes are rounded up to a multiple of the alignment, as aligned_alloc traditionally
        // requires: 100 bytes at 64 become 128. An alignment of 0, passed by the plain forms,
        // takes the malloc branch.
        void* block = alignment > alignof (std::max_align_t) ? aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                                                              : malloc (size);
        if (block != nullptr)
            return block;
        const auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        // The handler is expected to free memory, install another handler or throw; if it merely
        // returns, the allocation is tried again.
        handler();
    }
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size, 0); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size, 0); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateOrThrow (size, static_cast<std::size_t> (alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateOrThrow (size, static_cast<std::size_t> (alignment)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Every form of delete can use free, since both malloc and aligned_alloc blocks may be released
// that way.
void operator delete (void* block) noexcept { free (block); }
void operator delete[] (void* block) noexcept { free (block); }
void operator delete (void* block, std::size_t) noexcept { free (block); }
void operator delete[] (void* block, std::size_t) noexcept { free (block); }
void operator delete (void* block, std::align_val_t) noexcept { free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept { free (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept { free (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept { free (block); }

extern "C"
{
using MutexLockFn = int (*) (pthread_mutex_t*);

// Resolved before main so the lookup never happens inside a counted scope.
static MutexLockFn realMutexLock()
{
    // RTLD_NEXT finds the next definition after this one, which is the real function and not the
    // replacement below.
    static MutexLockFn fn = reinterpret_cast<MutexLockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return fn;
}

__attribute__ ((constructor)) static void resolveRealMutexLock()
{
    realMutexLock();
}

__attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock();
    return realMutexLock() (mutex);
}
}

#endif
