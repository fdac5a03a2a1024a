#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The XML of state data in the framework's binary form ("VC2!", length, text), or null
// when the data is not in that form or its text is one that the framework's XML parser
// cannot be trusted with: invalid UTF-8, far larger than any state this processor
// writes, or XML of any other shape than a saved state's. Such text can make the parser
// loop forever or read past its end, so it never reaches it.
std::unique_ptr<juce::XmlElement> readSavedStateXml (const void* data, int sizeInBytes);

// Every parameter value in a state tree that is not a finite number becomes the
// parameter's default; every other one is clamped to the parameter's range.
void keepParameterValuesInRange (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);
