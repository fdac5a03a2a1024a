#pragma once

#include <cstddef>

// This program replaces the global operator new and the C allocator, so that tests can
// see every heap allocation and make large ones fail.
namespace testalloc
{
// Counts the heap allocations made on the calling thread while it lives.
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    long count() const;
};

// While it lives, allocations larger than maxBytes fail, except the first `allowed` of them.
class FailLargeAllocations
{
public:
    FailLargeAllocations (std::size_t maxBytes, int allowed);
    ~FailLargeAllocations();
};
}
