#pragma once

#include <cstddef>

// This program replaces the global operator new, the C allocator (aligned forms too) and
// pthread_mutex_lock, so that tests can see every heap allocation and every blocking lock
// on a path, and make large allocations fail.
namespace testalloc
{
// Counts heap allocations and blocking mutex locks while it lives; try-locks do not count.
class CountAllocations
{
public:
    enum class Threads
    {
        calling,  // only what the constructing thread does
        every     // what any thread does, for work that runs on a thread of its own
    };

    explicit CountAllocations (Threads threads = Threads::calling);
    ~CountAllocations();

    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;

    long count() const;
    long blockingLocks() const;

private:
    Threads threads;
};

// While it lives, allocations larger than maxBytes fail, except the first `allowed` of them.
class FailLargeAllocations
{
public:
    FailLargeAllocations (std::size_t maxBytes, int allowed);
    ~FailLargeAllocations();
};
}
