// The libFuzzer program of one target; HARMORA_FUZZ_TARGET names it.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/LoopbackHome.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

// The two functions that libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // A home whose update service is a closed port on this machine, before the target
    // builds its first processor.
    static const LoopbackHome home;

    // Processors and file writers expect the framework's message manager. It is never shut
    // down: at exit the framework's own statics go first.
    static auto* const framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);

    // The target's own seeds go into the corpus folder, the first argument that is no option.
    for (int i = 1; i < *argc; ++i)
    {
        const juce::String argument ((*argv)[i]);
        if (argument.startsWith ("-"))
            continue;

        const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
        corpus.createDirectory();
        int n = 0;
        for (const auto& seed : HARMORA_FUZZ_TARGET.seeds())
            corpus.getChildFile ("seed-" + juce::String (++n)).replaceWithData (seed.getData(), seed.getSize());
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! HARMORA_FUZZ_TARGET.run (data, size))
        std::abort();
    return 0;
}
