#pragma once

#include "processor/HarmoraProcessor.h"
#include "processor/VoiceTable.h"

#include <algorithm>
#include <initializer_list>

inline void setParameter (HarmoraProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline void switchAllVoicesOn (HarmoraProcessor& processor)
{
    for (const auto& voice : VoiceTable)
        setParameter (processor, juce::String (voice.id) + "_on", 1.0f);
}

// Selects the section between the two fractions of the take and starts its preview.
inline void previewSelection (HarmoraProcessor& processor, float from, float to)
{
    processor.selectionStart = from;
    processor.selectionEnd = to;
    processor.startPreview();
}

inline void useMonoInput (HarmoraProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
}

// Runs input (one channel per input channel) through the processor in blocks whose
// sizes repeat the given pattern, and returns the stereo output. Bypassed runs it the
// way a host does while its bypass is on.
inline juce::AudioBuffer<float> runInBlocks (HarmoraProcessor& processor, const juce::AudioBuffer<float>& input,
                                             std::initializer_list<int> blockSizes, bool bypassed = false)
{
    const int length = input.getNumSamples();
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, std::max (blockSizes));
    juce::MidiBuffer midi;
    auto nextSize = blockSizes.begin();

    for (int offset = 0; offset < length;)
    {
        const int n = std::min (*nextSize, length - offset);
        if (++nextSize == blockSizes.end())
            nextSize = blockSizes.begin();
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
        {
            if (c < input.getNumChannels())
                block.copyFrom (c, 0, input, c, offset, n);
            else
                block.clear (c, 0, n);
        }

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, offset, block, c, 0, n);
        offset += n;
    }
    return output;
}
