/*
 * Feeds kept and built-in inputs to the fuzz targets' own entry points as ordinary tests. Both
 * tests walk the same target table and go through feed, one with files from a folder named after
 * the target, the other with what seeds() returns.
 */
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/WrittenFiles.h"

namespace
{
const FuzzTarget* const targets[] { &stateRestoreTarget, &fileLoadingTarget, &updateAnswerTarget };

bool feed (const FuzzTarget& target, const void* data, size_t size)
{
    return target.run (static_cast<const uint8_t*> (data), size);
}
}

// Every input that once made a fuzz program fail, fed again to the same entry point.
TEST (FuzzRegressions, EveryKeptInputPassesItsTarget)
{
    TemporaryHome home;
    const juce::File regressions (HARMORA_FUZZ_REGRESSIONS_DIR);

    for (const auto* target : targets)
    {
        const auto folder = regressions.getChildFile (target->name);
        auto inputs = folder.findChildFiles (juce::File::findFiles, false);
        // findChildFiles promises no order, so sorting keeps the sequence of runs the same. A
        // target with no files here passes without a run.
        inputs.sort();

        for (const auto& input : inputs)
        {
            SCOPED_TRACE (juce::String (target->name) + "/" + input.getFileName());
            juce::MemoryBlock bytes;
            ASSERT_TRUE (input.loadFileAsData (bytes));
            EXPECT_TRUE (feed (*target, bytes.getData(), bytes.getSize()));
        }
    }
}

TEST (FuzzRegressions, EveryTargetAcceptsItsOwnSeeds)
{
    TemporaryHome home;
    for (const auto* target : targets)
    {
        SCOPED_TRACE (target->name);
        const auto seeds = target->seeds();
        // An empty list would let the loop below pass without running the target.
        EXPECT_FALSE (seeds.empty());
        for (const auto& seed : seeds)
            EXPECT_TRUE (feed (*target, seed.getData(), seed.getSize()));
    }
}
