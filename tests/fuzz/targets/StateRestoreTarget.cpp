#include "tests/fuzz/FuzzTarget.h"

#include "processor/HarmoraProcessor.h"
#include "processor/SavedState.h"

#include <cmath>
#include <limits>

namespace
{
// Made once, as a restore must work on a processor that has restored before, and never
// deleted: at exit the framework it needs may already be gone.
HarmoraProcessor& sharedProcessor()
{
    static auto* const processor = new HarmoraProcessor();
    return *processor;
}

// Another, that reads back what the first one writes.
HarmoraProcessor& readingProcessor()
{
    static auto* const processor = new HarmoraProcessor();
    return *processor;
}

std::vector<float> rawValues (HarmoraProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (processor.parameters.getRawParameterValue (ranged->getParameterID())->load());
    return values;
}

// Whatever state the processor writes, its own restore accepts, reads to the same values
// and writes again byte for byte.
bool writtenStateReadsBackEqual (HarmoraProcessor& processor)
{
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    if (readSavedStateXml (written.getData(), (int) written.getSize()) == nullptr)
        return false;

    auto& reader = readingProcessor();
    reader.setStateInformation (written.getData(), (int) written.getSize());
    juce::MemoryBlock rewritten;
    reader.getStateInformation (rewritten);
    return rawValues (reader) == rawValues (processor) && rewritten == written;
}

bool everyParameterIsFiniteAndInRange (HarmoraProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto value = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return false;
    }
    return true;
}

bool restoreState (const uint8_t* data, size_t size)
{
    auto& processor = sharedProcessor();
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    return everyParameterIsFiniteAndInRange (processor) && writtenStateReadsBackEqual (processor);
}

std::vector<juce::MemoryBlock> stateSeeds()
{
    HarmoraProcessor processor;
    std::vector<juce::MemoryBlock> seeds (2);
    processor.getStateInformation (seeds[0]);

    // Every parameter at its far end, so the seed holds other numbers than the defaults.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    processor.getStateInformation (seeds[1]);
    return seeds;
}
}

const FuzzTarget stateRestoreTarget { "state-restore", restoreState, stateSeeds };
