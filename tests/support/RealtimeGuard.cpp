#include "RealtimeGuard.h"

#include <cstdlib>
#include <new>
#include <dlfcn.h>
#include <pthread.h>

// Sanitizers intercept malloc and pthread themselves; interposing on top of
// them would break their bookkeeping, so the guard stands down there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZIB_RT_GUARD_ENABLED 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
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
} // namespace

namespace zib::test
{
RealtimeScope::RealtimeScope()
    : start_ { allocationCount, lockCount }, outerWasOpen_ (scopeOpen)
{
    scopeOpen = true;
}

RealtimeScope::~RealtimeScope()
{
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
} // namespace zib::test

#if ZIB_RT_GUARD_ENABLED

// glibc's own entry points, which the interposed functions forward to.
extern "C"
{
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
    noteAllocation();
    return __libc_malloc (size);
}

__attribute__ ((visibility ("default"))) void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

__attribute__ ((visibility ("default"))) void* realloc (void* block, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}

__attribute__ ((visibility ("default"))) void free (void* block)
{
    __libc_free (block);
}

__attribute__ ((visibility ("default"))) void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

__attribute__ ((visibility ("default"))) void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

__attribute__ ((visibility ("default"))) int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return 12; // ENOMEM
    *out = block;
    return 0;
}

using MutexLockFn = int (*) (pthread_mutex_t*);

// Resolved before main so the lookup never happens inside a counted scope.
static MutexLockFn realMutexLock()
{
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
