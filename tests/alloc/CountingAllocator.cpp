#include "tests/alloc/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

std::atomic<std::size_t> failAbove { 0 };
std::atomic<int> largeAllowed { 0 };

bool allocationFails (std::size_t size)
{
    if (counting)
        ++allocations;

    const auto limit = failAbove.load();
    if (limit == 0 || size <= limit)
        return false;

    return largeAllowed-- <= 0;
}

void* allocateOrThrow (std::size_t size)
{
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
CountAllocations::CountAllocations() { allocations = 0; counting = true; }
CountAllocations::~CountAllocations() { counting = false; }
long CountAllocations::count() const { return allocations; }

FailLargeAllocations::FailLargeAllocations (std::size_t maxBytes, int allowed)
{
    largeAllowed = allowed;
    failAbove = maxBytes;
}

FailLargeAllocations::~FailLargeAllocations() { failAbove = 0; }
}

extern "C" void* malloc (size_t size) { return allocationFails (size) ? nullptr : __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size) { return allocationFails (n * size) ? nullptr : __libc_calloc (n, size); }
extern "C" void* realloc (void* p, size_t size) { return allocationFails (size) ? nullptr : __libc_realloc (p, size); }
extern "C" void free (void* p) { __libc_free (p); }

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocationFails (size) ? nullptr : __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t align) { return allocateAlignedOrThrow (size, align); }
void* operator new[] (std::size_t size, std::align_val_t align) { return allocateAlignedOrThrow (size, align); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
