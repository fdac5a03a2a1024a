/*
 * Replaces the C allocation functions, operator new and delete, and pthread_mutex_lock for the
 * whole program, so that tests can count allocations and locks or make large allocations fail.
 * Every replacement forwards to glibc's own functions, and each allocating one first passes
 * through a common check that counts the request and decides whether it is refused. Scope objects
 * switch this on and off, either for the calling thread through thread-local counters or for all
 * threads through atomics.
 */
#include "tests/alloc/CountingAllocator.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <pthread.h>

// These are glibc's internal entry points. Calling malloc from its own replacement would recurse
// without end.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void* __libc_valloc (size_t);
extern "C" void* __libc_pvalloc (size_t);
extern "C" void __libc_free (void*);

// glibc's own entry point under another name, so that the replacement below can forward to it.
extern "C" int libcMutexLock (pthread_mutex_t*);
// GLIBC_2.2.5 is the base symbol version on x86-64, which ties this line to that architecture.
__asm__ (".symver libcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;

std::atomic<bool> countingEverywhere { false };
std::atomic<long> allocationsEverywhere { 0 };
std::atomic<long> locksEverywhere { 0 };

// The size above which requests fail; 0 means no limit.
std::atomic<std::size_t> failAbove { 0 };
std::atomic<int> largeAllowed { 0 };

bool allocationFails (std::size_t size)
{
    // A request is counted before it is judged, so refused ones count too.
    if (counting)
        ++allocations;
    if (countingEverywhere.load (std::memory_order_relaxed))
        ++allocationsEverywhere;

    const auto limit = failAbove.load();
    if (limit == 0 || size <= limit)
        return false;

    // Only requests above the limit use up the allowance. With 2 allowed, the test sees 2, then 1,
    // and lets both through; the third sees 0 and fails, as do all later ones.
    return largeAllowed-- <= 0;
}

void* allocateOrThrow (std::size_t size)
{
    // A size of 0 is raised to 1 because operator new must return a non-null pointer even then.
    // Going straight to __libc_malloc keeps the request from being counted twice.
    if (! allocationFails (size))
        if (void* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t align)
{
    if (! allocationFails (size))
        if (void* p = __libc_memalign ((size_t) align, size == 0 ? 1 : size))
            return p;
    throw std::bad_alloc();
}
}

namespace testalloc
{
CountAllocations::CountAllocations (Threads t) : threads (t)
{
    if (threads == Threads::every)
    {
        // The counters are cleared before the switch goes on, so no allocation from another thread
        // is wiped out after being counted.
        allocationsEverywhere = 0;
        locksEverywhere = 0;
        countingEverywhere = true;
    }
    else
    {
        allocations = 0;
        locks = 0;
        counting = true;
    }
}

CountAllocations::~CountAllocations()
{
    // Only the switch is reset. It is a plain flag, so scopes of the same kind must not be nested:
    // the inner one would clear the counts and end the outer one's counting.
    if (threads == Threads::every)
        countingEverywhere = false;
    else
        counting = false;
}

// Without Threads::every the counters belong to the calling thread, so the object must be asked on
// the thread that made it.
long CountAllocations::count() const { return threads == Threads::every ? allocationsEverywhere.load() : allocations; }
long CountAllocations::blockingLocks() const { return threads == Threads::every ? locksEverywhere.load() : locks; }

FailLargeAllocations::FailLargeAllocations (std::size_t maxBytes, int allowed)
{
    // The allowance is set first, because a non-zero failAbove is what arms the limit.
    largeAllowed = allowed;
    failAbove = maxBytes;
}

FailLargeAllocations::~FailLargeAllocations() { failAbove = 0; }
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Each call counts, whether or not the mutex is free.
    if (counting)
        ++locks;
    if (countingEverywhere.load (std::memory_order_relaxed))
        ++locksEverywhere;
    return libcMutexLock (mutex);
}

extern "C" void* malloc (size_t size) { return allocationFails (size) ? nullptr : __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size) { return allocationFails (n * size) ? nullptr : __libc_calloc (n, size); }
// Every call counts as one allocation, even when the block could stay in place. A refused call
// leaves the old block valid, as callers of realloc expect.
extern "C" void* realloc (void* p, size_t size) { return allocationFails (size) ? nullptr : __libc_realloc (p, size); }
extern "C" void* memalign (size_t align, size_t size) { return allocationFails (size) ? nullptr : __libc_memalign (align, size); }
// Counted once, inside memalign.
extern "C" void* aligned_alloc (size_t align, size_t size) { return memalign (align, size); }
extern "C" void* valloc (size_t size) { return allocationFails (size) ? nullptr : __libc_valloc (size); }
extern "C" void* pvalloc (size_t size) { return allocationFails (size) ? nullptr : __libc_pvalloc (size); }
extern "C" void free (void* p) { __libc_free (p); }

extern "C" int posix_memalign (void** result, size_t align, size_t size)
{
    // The alignment must be a multiple of the pointer size and a power of two: 24 is a multiple of
    // 8, but 24 & 23 is 16, so it gives EINVAL.
    if (align % sizeof (void*) != 0 || (align & (align - 1)) != 0)
        return EINVAL;
    void* p = memalign (align, size);
    // Failure is told by the return value, and the caller's pointer is left as it was.
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocationFails (size) ? nullptr : __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t align) { return allocateAlignedOrThrow (size, align); }
void* operator new[] (std::size_t size, std::align_val_t align) { return allocateAlignedOrThrow (size, align); }
// Every form of new takes its memory from __libc_malloc or __libc_memalign, and __libc_free
// releases both, so size and alignment can be ignored.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
