/*
 * Feeds a rendered tone through a prepared engine in chunks of uneven size while voices and
 * humanize change, and expects the counter around that loop to report no heap allocation and no
 * blocking lock on the calling thread.
 */
#include "engine/HarmonyEngine.h"
#include "tests/SungTone.h"
#include "tests/alloc/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

TEST (HarmonyEngineAllocation, ProcessNeitherAllocatesNorLocksAfterPrepare)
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
    long allocations = 0, locks = 0;
    {
        testalloc::CountAllocations counting;
        size_t pos = 0;
        // The largest chunk is 256, so this condition leaves room for whichever size comes next
        // and no read passes the end of the input.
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
        // Both counts are read while the counter lives and checked after it, which keeps the test
        // framework's work out of them.
        allocations = counting.count();
        locks = counting.blockingLocks();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
