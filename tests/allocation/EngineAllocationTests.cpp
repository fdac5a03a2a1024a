/*
 * Replaces the plain forms of operator new with a counting version, then runs a prepared engine
 * over a rendered tone in uneven chunks and expects the count to stay at zero.
 */
#include "engine/HarmonyEngine.h"
#include "tests/SungTone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// Every allocation in this program goes through here, so the audio path can be watched.
namespace
{
// Shared by all threads, so an allocation on any thread is counted while this is set.
std::atomic<bool> watching { false };
std::atomic<int> allocationsWhileWatching { 0 };

// Counts and then takes the memory from malloc, which is not replaced here, so nothing recurses
// and direct calls to malloc are not counted.
void* allocate (std::size_t size)
{
    if (watching.load())
        ++allocationsWhileWatching;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct WatchAllocations
{
    // The count is cleared before watching starts, so nothing from earlier can be left in it.
    WatchAllocations() { allocationsWhileWatching = 0; watching = true; }
    ~WatchAllocations() { watching = false; }
};
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (HarmonyEngineAllocation, ProcessAllocatesNothingAfterPrepare)
{
    constexpr double rate = 48000.0;
    const auto input = SungTone {}.render (rate, 2.0);
    std::vector<float> left (256), right (256);
    float* l[numVoices] { left.data(), left.data(), left.data(), left.data(), left.data() };
    float* r[numVoices] { right.data(), right.data(), right.data(), right.data(), right.data() };

    HarmonySettings settings;
    settings.humanize = 1.0f;
    for (int i = 0; i < numVoices; ++i)
        settings.volume[i] = 0.8f;

    HarmonyEngine engine;
    engine.prepare (rate);

    const int chunkSizes[] { 64, 1, 256, 37 };
    int allocations = 0;
    {
        WatchAllocations watch;
        size_t pos = 0;
        // Voices change every 40 chunks: 0 and 3 are off in chunks 0 to 39, voice 2 in 40 to 79,
        // voices 1 and 4 in 80 to 119.
        for (size_t c = 0; pos + 256 <= input.size(); ++c)
        {
            // Voices switch on, fade out and switch on again while the note moves.
            for (int i = 0; i < numVoices; ++i)
                settings.on[i] = ((c / 40) + (size_t) i) % 3 != 0;
            settings.humanize = (c / 100) % 2 == 0 ? 1.0f : 0.2f;

            const int n = chunkSizes[c % 4];
            engine.process (input.data() + pos, n, settings, l, r);
            pos += (size_t) n;
        }
        // Copied inside the scope, before the assertion can allocate.
        allocations = allocationsWhileWatching.load();
    }

    EXPECT_EQ (allocations, 0);
}
