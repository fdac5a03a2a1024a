#pragma once

#include <juce_core/juce_core.h>

// The most samples a take at sampleRate may hold, 15 minutes: a recording stops there and
// a load refuses a longer file, so every recording that reaches it still loads.
inline juce::int64 maximumTakeSamples (double sampleRate)
{
    constexpr double maximumTakeSeconds = 15.0 * 60.0;
    return (juce::int64) (sampleRate * maximumTakeSeconds);
}
