#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One entry point that takes arbitrary bytes, shared by its libFuzzer program and by the
// unit tests that replay the inputs which once made it fail.
struct FuzzTarget
{
    // Names the program and the folder of its regression inputs, tests/fuzz/regressions/<name>.
    const char* name;

    // Feeds one input to the code under test; false when the code broke a rule it must
    // keep for every input (a crash, a hang or a sanitizer report ends the run by itself).
    bool (*run) (const uint8_t* data, size_t size);

    // Valid inputs made by the code itself, from which the fuzzer starts.
    std::vector<juce::MemoryBlock> (*seeds)();
};

extern const FuzzTarget stateRestoreTarget;
extern const FuzzTarget fileLoadingTarget;
extern const FuzzTarget updateAnswerTarget;
